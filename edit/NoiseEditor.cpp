// The noise-removal engine; see NoiseEditor.h.
#include "NoiseEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ByteSource.h"
#include "SysUtils.h"
#include "WavHelpers.h"

namespace NoiseText {
const char* const kComputing = "正在进行去噪音计算";
const char* const kRemoving = "正在进行去噪音";
const char* const kStereo = "Error";
const char* const kUnreadable = "声音文件太短或已损坏，无法去噪音";
}  // namespace NoiseText

namespace {

constexpr double kPi = 3.14159265358979323846;

// The file system of the framework.
class SystemNoiseFiles : public NoiseFiles {
public:
  // Turns the stream error a missing or locked file raises into the null result that every caller
  // checks before reading or writing.
  std::unique_ptr<TStream> open(const AnsiString& path, uint16_t mode) override {
    try {
      return std::unique_ptr<TStream>(new TFileStream(path, mode));
    } catch (const EStreamError&) {
      return nullptr;
    }
  }
  bool remove(const AnsiString& path) override { return DeleteFile(path); }
};

// 8-bit samples are unsigned bytes (0..255, silence 128); 16-bit samples are little-endian signed,
// so bytes 0xFF 0xFF give -1.
int sampleOf(const uint8_t* p, int bits) {
  return bits == 8 ? int(p[0]) : int(int16_t(uint16_t(p[0] | (p[1] << 8))));
}

// Clamps before storing, so an overshooting ramp value saturates instead of wrapping: 40000 is
// stored as 32767 and -5 as 0 for 8-bit sound.
void putSample(uint8_t* p, int bits, int v) {
  if (bits == 8) {
    p[0] = uint8_t(std::clamp(v, 0, 255));
  } else {
    const int16_t s = int16_t(std::clamp(v, -32768, 32767));
    p[0] = uint8_t(uint16_t(s));
    p[1] = uint8_t(uint16_t(s) >> 8);
  }
}

// The ripple w(k) = trunc(-A sin(2 pi (k mod 100) 0.01)) of one period, A = 3
// for 8-bit sound and 300 for 16-bit. Each step is stored as a double, so
// that the x87 unit of the 32-bit build rounds as the native build does.
struct Ripple {
  // Row 0 serves 8-bit sound and row 1 16-bit; entries lie within -A..A, truncated toward zero,
  // and m = 0 gives 0.
  int w[2][100];
  Ripple() {
    for (int kind = 0; kind < 2; ++kind) {
      const double a = kind == 0 ? 3.0 : 300.0;
      for (int m = 0; m < 100; ++m) {
        volatile double angle = 2.0 * kPi * double(m);
        angle = angle * 0.01;
        volatile double v = -a * std::sin(angle);
        w[kind][m] = int(v);
      }
    }
  }
};
// Built once, on the first call, and shared by every later ramp.
const Ripple& ripple() {
  static const Ripple r;
  return r;
}

// Samples a window holds: the 550 before the anchor and the anchor.
constexpr int kWindowSamples = 551;

// The ramp in a window of kWindowSamples samples ending with the anchor.
int rampWindow(uint8_t* window, int bits) {
  const int b = bits / 8;
  // The anchor is sample 550 of the window, the level the ramp climbs to.
  const int t = sampleOf(window + 550 * b, bits);
  int p = 0;
  int v = sampleOf(window, bits);
  // Only the first 50 samples are searched; the strict comparison keeps the earliest minimum, and
  // p stays at most 49.
  for (int i = 1; i < 50; ++i) {
    const int s = sampleOf(window + i * b, bits);
    if (s < v) {
      v = s;
      p = i;
    }
  }
  if (std::abs(t - v) < (bits == 8 ? 2 : 10)) return 0;
  const int* w = ripple().w[bits == 8 ? 0 : 1];
  uint8_t* at = window + p * b;
  // The ramp starts at v + w[0] = v and rises by (t - v) / 500 per sample. With v = 100, t = 200
  // and k = 250, rise is 50 and the sample is 150 + w[50]. The highest index written is p + 499 ≤
  // 548, below the anchor.
  for (int k = 0; k < 500; ++k) {
    volatile double rise = double(k * (t - v)) * 0.002;
    volatile double r = rise + double(v + w[k % 100]);
    putSample(at + k * b, bits, int(r));
  }
  // Fills from the ramp's end up to index 549, so the anchor sample itself is never rewritten.
  for (int j = 500; j < 550 - p; ++j) putSample(at + j * b, bits, t);
  return 1;
}

// For 16-bit sound the window starts 1100 bytes before a, so a ≥ 2044 keeps it at 944 or more,
// past the 44-byte header. The upper bound leaves the anchor sample inside the file.
bool rampAnchorFits(int64_t fileSize, int64_t a) { return a >= 2044 && a + 2000 < fileSize; }

// trunc(rate x seconds) in samples, kept inside the int32 range.
int64_t samplesOfSeconds(int32_t rate, float seconds) {
  volatile double exact = double(rate) * double(seconds);
  const double v = exact;
  if (!(v > -2147483648.0)) return std::isnan(v) ? 0 : -2147483647LL;
  if (!(v < 2147483647.0)) return 2147483647LL;
  return int64_t(v);
}

}  // namespace

NoiseFiles& systemNoiseFiles() {
  static SystemNoiseFiles files;
  return files;
}

int writeBoundaryRamp(uint8_t* file, int64_t fileSize, int64_t a, int bits) {
  if ((bits != 8 && bits != 16) || !rampAnchorFits(fileSize, a)) return 0;
  // The window begins 550 samples before the anchor, in the caller's buffer.
  return rampWindow(file + a - 550 * (bits / 8), bits);
}

int writeBoundaryRamp(TStream& work, int64_t a, int bits) {
  if ((bits != 8 && bits != 16) || !rampAnchorFits(work.Size(), a)) return 0;
  const int b = bits / 8;
  // Sized for 16-bit sound; 8-bit sound uses half of it.
  uint8_t window[kWindowSamples * 2];
  const int64_t from = a - 550 * b;
  try {
    work.Seek(from, soFromBeginning);
    work.ReadBuffer(window, kWindowSamples * b);
    if (!rampWindow(window, bits)) return 0;
    work.Seek(from, soFromBeginning);
    // Only the 550 samples before the anchor go back; the anchor is unchanged.
    work.WriteBuffer(window, 550 * b);
  } catch (const EStreamError&) {
    return 0;
  }
  return 1;
}

// ---- opening ------------------------------------------------------------------------

NoiseEditor::NoiseEditor(const AnsiString& source, const AnsiString& work, NoiseFiles& files)
    : sourcePath(source), workPath(work), files_(files) {
  // The old working copy is removed first, so a copy from an earlier session never stands in for
  // this source.
  files_.remove(workPath);
  source_ = files_.open(sourcePath, fmOpenRead | fmShareDenyNone);
  // An early return leaves usable_ false, and every edit then refuses.
  if (!source_) return;
  StreamSource src(*source_);
  uint8_t h[kHeaderSize];
  if (!src.readAt(0, h, kHeaderSize)) return;
  // Reads a little-endian 32-bit field of the header.
  auto i32 = [&](int at) { return int32_t(uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 |
                                          uint32_t(h[at + 3]) << 24); };
  // Channels, rate, byte rate and bit depth are read from the canonical 44-byte WAV header
  // offsets; the data is taken to run from byte 44 to the end of the file.
  channels = int(uint16_t(h[22] | h[23] << 8));
  sampleRate = i32(24);
  byteRate = i32(28);
  bitsPerSample = int(uint16_t(h[34] | h[35] << 8));
  dataLength = src.size() - kHeaderSize;
  // Overrides the field's default by bit depth.
  threshold = bitsPerSample == 16 ? 0.006f : 0.012f;
  baseline = meanSampleValue(src, bitsPerSample, dataLength);
  // Positions are int32 and a delete reaches 1,208 samples past them.
  usable_ = dataLength > 0 && dataLength < 0x7F000000 && (bitsPerSample == 8 || bitsPerSample == 16) &&
            byteRate > 0 && sampleRate > 0;
}

NoiseEditor::~NoiseEditor() { destroy(); }

void NoiseEditor::destroy() {
  source_.reset();
  intervals_.clear();
}

// Requires the whole sample inside work_. b is 0 for a bit depth under 8, and an empty work_ also
// falls through to silence.
int NoiseEditor::workSample(int64_t position) const {
  const int b = bytesPerSample();
  if (position < 0 || b == 0 || kHeaderSize + position + b > int64_t(work_.size())) return silenceByte();
  return sampleOf(work_.data() + kHeaderSize + position, bitsPerSample);
}

// ---- detection ----------------------------------------------------------------------

int NoiseEditor::detectNoiseIntervals(NoiseProgress& progress) {
  // A NaN threshold or noise minimum fails these comparisons and is refused too.
  if (!usable_ || !source_ || !(threshold > 0 && threshold <= 1) || !(noiseMinSeconds >= 0)) return 0;
  progress.begin(NoiseText::kComputing, 100);
  progress.position(0);
  // Ends the progress window on every return, the early failures included.
  struct EndProgress {
    NoiseProgress& p;
    ~EndProgress() { p.end(); }
  } ender{progress};

  const int b = bytesPerSample();
  const int64_t noiseMin = samplesOfSeconds(sampleRate, noiseMinSeconds);
  const int64_t voiceMin = samplesOfSeconds(sampleRate, voiceMinSeconds);
  const int64_t n = dataLength;
  // For fewer than 100 bytes step is 0 and report never moves the bar.
  const int64_t step = n / 100;

  // The image holds the header too: reading from -kHeaderSize starts at file offset 0.
  std::vector<uint8_t> file(static_cast<std::size_t>(kHeaderSize + n));
  if (!readSource(-kHeaderSize, n, file.data())) return 0;
  const uint8_t* d = file.data() + kHeaderSize;

  std::vector<NoiseInterval> found;
  // Empty runs are dropped. The int32 casts hold because usable_ keeps dataLength below
  // 0x7F000000.
  auto add = [&](int64_t from, int64_t to) {
    if (to > from) found.push_back({int32_t(from), int32_t(to), int32_t(baseline)});
  };
  // The progress position is r / step at each multiple of step.
  int64_t nextMark = step;
  // With step 1000, r = 1000 sets position 1 and the next mark to 2000. The 16-bit loop steps r by
  // 2 and can pass a mark, which is then caught at the first r beyond it.
  auto report = [&](int64_t r) {
    if (step > 0 && r >= nextMark) {
      progress.position(int(r / step));
      nextMark = (r / step + 1) * step;
    }
  };
  // c is the start of the current quiet run, and moves past each loud sample.
  int64_t c = 0;
  if (bitsPerSample == 8) {
    volatile double scaled = double(threshold) * 255.0;
    // 0.012 × 255 = 3.06 gives a limit of 3, so a byte more than 3 from the baseline ends the run.
    const int limit = int(scaled);
    for (int64_t r = 0; r < n; ++r) {
      if (std::abs(int(d[r]) - baseline) > limit) {
        if (r - c >= noiseMin) add(c, r);
        c = r + 1;
      }
      report(r);
    }
    if (n - c >= noiseMin) add(c, n);
  } else {
    volatile double scaled = double(threshold) * 65535.0;
    // 0.006 × 65535 = 393.21 gives 393.
    const int limit = int(scaled);
    // A run counts once it is a tenth of the noise minimum; the merge below
    // joins the runs and drops what stays short.
    const int64_t tenth = noiseMin / 10;
    // r + 1 < n stops before an odd trailing byte, which only the final run can include.
    for (int64_t r = 0; r + 1 < n; r += 2) {
      if (std::abs(int(int16_t(uint16_t(d[r] | d[r + 1] << 8))) - baseline) > limit) {
        if ((r - c) / 2 >= tenth) add(c, r);
        c = r + 2;
      }
      report(r);
    }
    if ((n - c) / 2 >= tenth) add(c, n);
  }
  intervals_.swap(found);
  // Both thresholds are converted to bytes, the unit of the stretch positions.
  mergeNoiseIntervals(voiceMin * b, noiseMin * b);

  progress.relabel(NoiseText::kRemoving, int(intervals_.size()));
  // The gate: silence over every stretch, then a ramp at each boundary.
  uint8_t* data = file.data() + kHeaderSize;
  // Every stretch is silenced before any ramp is written, so each ramp reads the gated sound
  // around its boundary.
  for (const NoiseInterval& iv : intervals_) std::memset(data + iv.start, silenceByte(), size_t(iv.end - iv.start));
  const int64_t size = int64_t(file.size());
  int done = 0;
  for (const NoiseInterval& iv : intervals_) {
    // Anchors sit 250 samples past each edge. An anchor too near either end of the file gets no
    // ramp.
    writeBoundaryRamp(file.data(), size, kHeaderSize + iv.start + samples(kRampAfterSamples), bitsPerSample);
    writeBoundaryRamp(file.data(), size, kHeaderSize + iv.end + samples(kRampAfterSamples), bitsPerSample);
    progress.position(++done);
  }

  files_.remove(workPath);
  std::unique_ptr<TStream> out = files_.open(workPath, fmCreate);
  bool written = false;
  if (out) {
    try {
      for (int64_t at = 0; at < size;) {
        // Written in pieces of at most 16 MiB, since WriteBuffer takes an int count.
        const int chunk = int(std::min<int64_t>(size - at, 1 << 24));
        out->WriteBuffer(file.data() + at, chunk);
        at += chunk;
      }
      written = true;
    } catch (const EStreamError&) {
    }
  }
  // The stream is closed before the result is checked, so the file can be removed on failure.
  out.reset();
  work_.swap(file);
  // The whole file has just been written, so no earlier hand edit is left to flush.
  dirtyFrom_ = dirtyTo_ = -1;
  if (!written) {
    // No working copy behind what the view shows: hand edits fail until a
    // detection writes one.
    files_.remove(workPath);
    work_.clear();
    return 0;
  }
  return 1;
}

void NoiseEditor::mergeNoiseIntervals(int64_t voiceMinBytes, int64_t noiseMinBytes) {
  std::vector<NoiseInterval> merged;
  for (const NoiseInterval& iv : intervals_) {
    // Runs arrive in ascending order. With 16-bit sound at 44100 Hz the voice minimum is 8820
    // bytes, so [0, 10000) and [15000, 40000), 5000 apart, become [0, 40000) under the first run's
    // level.
    if (!merged.empty() && int64_t(iv.start) - merged.back().end <= voiceMinBytes)
      merged.back().end = iv.end;
    else
      merged.push_back(iv);
  }
  // Stretches still shorter than the noise minimum are dropped only after joining.
  intervals_.clear();
  for (const NoiseInterval& iv : merged)
    if (int64_t(iv.end) - iv.start >= noiseMinBytes) intervals_.push_back(iv);
}

// ---- the list -----------------------------------------------------------------------

bool NoiseEditor::addNoiseInterval(int32_t start, int32_t end, int32_t level) {
  if (end <= start) return false;
  std::size_t at = 0;
  while (at < intervals_.size() && intervals_[at].start < start) ++at;
  // A stretch before that reaches into this one, or one from here on that
  // starts inside it.
  if (at > 0 && intervals_[at - 1].end >= start) return false;
  // Touching stretches are refused as well: with [100, 200) in the list, [200, 300) fails the
  // check above.
  if (at < intervals_.size() && intervals_[at].start <= end) return false;
  intervals_.insert(intervals_.begin() + std::ptrdiff_t(at), NoiseInterval{start, end, level});
  return true;
}

// Both bounds are inclusive. A stretch that encloses [a, b] with both edges outside it still
// counts as free.
bool NoiseEditor::selectionIsFree(int64_t a, int64_t b) const {
  for (const NoiseInterval& iv : intervals_) {
    if (iv.start >= a && iv.start <= b) return false;
    if (iv.end >= a && iv.end <= b) return false;
  }
  return true;
}

// ---- hand edits ---------------------------------------------------------------------

bool NoiseEditor::readSource(int64_t from, int64_t to, uint8_t* out) {
  // An empty range succeeds even without a source.
  if (!source_ || to <= from) return to == from;
  StreamSource src(*source_);
  try {
    return src.readAt(kHeaderSize + from, out, size_t(to - from));
  } catch (const EStreamError&) {
    return false;
  }
}

// Keeps one span covering every change since the last flush. touch(0, 100) followed by touch(500,
// 600) gives file positions 44..644, and the unchanged gap between them is rewritten too.
void NoiseEditor::touch(int64_t from, int64_t to) {
  from += kHeaderSize;
  to += kHeaderSize;
  if (dirtyFrom_ < 0) {
    dirtyFrom_ = from;
    dirtyTo_ = to;
  } else {
    dirtyFrom_ = std::min(dirtyFrom_, from);
    dirtyTo_ = std::max(dirtyTo_, to);
  }
}

// Callers check that work_ is non-empty before any hand edit, because the span is written directly
// into it.
bool NoiseEditor::silence(int64_t from, int64_t to) {
  from = std::max<int64_t>(0, from);
  to = std::min(dataLength, to);
  if (to <= from) return true;
  std::memset(work_.data() + kHeaderSize + from, silenceByte(), size_t(to - from));
  touch(from, to);
  return true;
}

bool NoiseEditor::restore(int64_t from, int64_t to) {
  from = std::max<int64_t>(0, from);
  to = std::min(dataLength, to);
  if (to <= from) return true;
  // A failed read sets a flag, so flush reports FileError even after writing the other changes.
  if (!readSource(from, to, work_.data() + kHeaderSize + from)) {
    editFailed_ = true;
    return false;
  }
  touch(from, to);
  return true;
}

void NoiseEditor::ramp(int64_t position) {
  const int64_t a = kHeaderSize + position;
  // The touched span runs from the window start to the anchor, matching what the ramp rewrites.
  if (writeBoundaryRamp(work_.data(), int64_t(work_.size()), a, bitsPerSample))
    touch(a - kHeaderSize - samples(550), position);
}

NoiseEditor::Edit NoiseEditor::flush() {
  // The flag and the dirty span are cleared before writing, so a failure is never reported again
  // for a later edit.
  const bool failed = editFailed_;
  editFailed_ = false;
  if (dirtyFrom_ < 0) return failed ? Edit::FileError : Edit::Done;
  const int64_t from = dirtyFrom_, to = dirtyTo_;
  dirtyFrom_ = dirtyTo_ = -1;
  // Only the dirty span is written, at the same offsets it has in work_.
  std::unique_ptr<TStream> out = files_.open(workPath, fmOpenReadWrite | fmShareDenyWrite);
  if (!out) return Edit::FileError;
  try {
    out->Seek(from, soFromBeginning);
    for (int64_t at = from; at < to;) {
      const int chunk = int(std::min<int64_t>(to - at, 1 << 24));
      out->WriteBuffer(work_.data() + at, chunk);
      at += chunk;
    }
  } catch (const EStreamError&) {
    return Edit::FileError;
  }
  return failed ? Edit::FileError : Edit::Done;
}

void NoiseEditor::clipToNeighbours(int index, int64_t& from, int64_t& to) const {
  // Keeps from at or after the previous stretch's anchor, and to at least 300 samples before the
  // next stretch, where that stretch's ramp window begins.
  if (index > 0) from = std::max(from, int64_t(intervals_[size_t(index) - 1].end) + samples(kRampAfterSamples));
  if (size_t(index) + 1 < intervals_.size())
    to = std::min(to, int64_t(intervals_[size_t(index) + 1].start) - samples(kRampBeforeSamples));
}

NoiseEditor::Edit NoiseEditor::markNoise() {
  if (work_.empty() || selStart < 0 || selEnd <= selStart || selEnd > dataLength) return Edit::Refused;
  // The stretch is inserted first so its index, and with it its neighbours, can be found.
  if (!addNoiseInterval(selStart, selEnd, baseline)) return Edit::Refused;
  std::size_t at = 0;
  while (intervals_[at].start != selStart) ++at;
  const int64_t spacing = samples(kSpacingSamples);
  // For 16-bit sound the spacing is 1200 bytes: the length and both gaps must each reach it.
  const bool spaced = int64_t(selEnd) - selStart >= spacing &&
                      (at == 0 || int64_t(selStart) - intervals_[at - 1].end >= spacing) &&
                      (at + 1 == intervals_.size() || int64_t(intervals_[at + 1].start) - selEnd >= spacing);
  if (!spaced) {
    // The insertion is undone, so a refused selection leaves the list as it was.
    intervals_.erase(intervals_.begin() + std::ptrdiff_t(at));
    return Edit::Refused;
  }
  silence(selStart, selEnd);
  ramp(selStart + samples(kRampAfterSamples));
  ramp(selEnd + samples(kRampAfterSamples));
  return flush();
}

bool NoiseEditor::edgeRange(int index, bool startEdge, int64_t& lo, int64_t& hi) const {
  const NoiseInterval& iv = intervals_[size_t(index)];
  const int64_t spacing = samples(kSpacingSamples);
  if (startEdge) {
    // The first stretch's start may go down to 0, and the last stretch's end up to dataLength.
    lo = index > 0 ? intervals_[size_t(index) - 1].end + spacing : 0;
    hi = int64_t(iv.end) - spacing;
  } else {
    lo = int64_t(iv.start) + spacing;
    hi = size_t(index) + 1 < intervals_.size() ? intervals_[size_t(index) + 1].start - spacing : dataLength;
  }
  return lo <= hi;
}

void NoiseEditor::dragIntervalEdge(int index, bool startEdge, int64_t position) {
  if (index < 0 || size_t(index) >= intervals_.size()) return;
  int64_t lo, hi;
  if (!edgeRange(index, startEdge, lo, hi)) return;  // no room to move within the rule
  NoiseInterval& iv = intervals_[size_t(index)];
  (startEdge ? iv.start : iv.end) = int32_t(std::clamp(position, lo, hi));
}

NoiseEditor::Edit NoiseEditor::applyIntervalEdge(int index, bool startEdge, int32_t origin) {
  if (work_.empty() || index < 0 || size_t(index) >= intervals_.size()) return Edit::Refused;
  NoiseInterval& iv = intervals_[size_t(index)];
  int32_t& edge = startEdge ? iv.start : iv.end;
  // The drag has already moved the edge, and origin is where it started. An unmoved edge writes
  // nothing.
  if (edge == origin) return Edit::Done;
  int64_t lo, hi;
  if (!edgeRange(index, startEdge, lo, hi)) {
    edge = origin;  // a stretch already closer to its neighbour than the rule keeps its edge
    return Edit::Done;
  }
  const int64_t after = samples(kRampAfterSamples);
  int64_t p = std::clamp<int64_t>(edge, lo, hi);
  if (startEdge) {
    if (p < after) p = 0;
    iv.start = int32_t(p);
    if (p < origin) {
      // When the start moves earlier, silence reaches 252 samples past the old start, over the old
      // ramp up to its anchor, but never past the stretch's end.
      silence(p, std::min<int64_t>({dataLength, int64_t(origin) + samples(252), iv.end}));
    } else if (p > origin) {
      // When the start moves later, the source comes back from 302 samples before the old start,
      // covering the old ramp window.
      int64_t from = std::max<int64_t>(0, int64_t(origin) - samples(302)), to = p;
      clipToNeighbours(index, from, to);
      restore(from, to);
    }
  } else {
    if (p > dataLength - after) p = dataLength;
    iv.end = int32_t(p);
    if (p > origin) {
      // When the end moves later, the silence covers the old ramp window before the old end, but
      // never the area before the stretch's start.
      silence(std::max<int64_t>({0, int64_t(origin) - samples(302), iv.start}), p);
    } else if (p < origin) {
      int64_t from = p, to = std::min(dataLength, int64_t(origin) + samples(252));
      clipToNeighbours(index, from, to);
      restore(from, to);
    }
  }
  // A ramp is written at the moved edge's anchor even when the edge snapped to 0 or to dataLength,
  // where it fails the anchor check and writes nothing.
  ramp(p + after);
  return flush();
}

NoiseEditor::Edit NoiseEditor::removeNoiseIntervalAt(int index) {
  if (work_.empty() || index < 0 || size_t(index) >= intervals_.size()) return Edit::Refused;
  const NoiseInterval iv = intervals_[size_t(index)];
  // The span reaches well past both edges so that both ramp windows are restored, and is then
  // clipped against the neighbours.
  int64_t from = std::max<int64_t>(0, int64_t(iv.start) - samples(1208));
  int64_t to = std::min(dataLength, int64_t(iv.end) + samples(1008));
  clipToNeighbours(index, from, to);
  restore(from, to);
  // The stretch is erased only after clipping, because clipToNeighbours finds the neighbours by
  // index.
  intervals_.erase(intervals_.begin() + index);
  return flush();
}
