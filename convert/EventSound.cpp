// The event-sound cut of the Flash export.
#include "EventSound.h"

#include <memory>

#include "ByteReader.h"
#include "ByteSource.h"
#include "Classes.h"
#include "SysUtils.h"

namespace {

// Turns the stream's open exception into a null pointer so each caller tests one value; only
// EStreamError is caught, and any other exception passes through.
std::unique_ptr<TFileStream> openFile(const AnsiString& path, uint16_t mode) {
  try {
    return std::unique_ptr<TFileStream>(new TFileStream(path, mode));
  } catch (const EStreamError&) {
    return nullptr;
  }
}

// The samples are taken to begin at this fixed offset; the header is never parsed for chunks, only
// copied whole and patched at its size fields (offsets 4 and 40).
constexpr int64_t kHeader = 44;

// N counts from 0, and deleteEventSoundFiles stops at the first missing N, so segment files must
// be numbered without gaps.
AnsiString segmentName(const AnsiString& folder, std::size_t n) {
  return folder + "lsflashqz" + IntToStr(int64_t(n)) + ".wav";
}

}  // namespace

bool findSoundRuns(const uint8_t* data, std::size_t n, int bits, std::vector<EventSoundSegment>& runs,
                   const EventSoundScanProgress& progress) {
  runs.clear();
  // Any other width returns true with no runs, so planEventSounds yields an empty plan rather than
  // a cancel.
  if (bits != 8 && bits != 16) return true;
  const std::size_t step = bits == 8 ? 1 : 2;
  // For example, n = 7 at 16 bits gives end = 6: the odd last byte is never scanned, which keeps
  // data[i + 1] inside n.
  const std::size_t end = n / step * step;  // whole samples only
  auto silent = [&](std::size_t i) {
    return bits == 8 ? data[i] == 128 : (data[i] == 0 && data[i + 1] == 0);
  };
  // When n < 100, every is 0 and nothing is reported; with n = 5000, every = 50, and at i = 120
  // the percent is 2 and the next report falls at 150.
  const std::size_t every = n / 100;
  std::size_t nextReport = every;
  std::size_t segStart = 0, i = 0;
  while (i < end) {
    if (every && progress && i >= nextReport) {
      if (!progress(static_cast<int>(i / every))) return false;
      nextReport = (i / every + 1) * every;
    }
    if (!silent(i)) {
      i += step;
      continue;
    }
    // A silent sample at segStart means no sound has begun, so segStart moves along with it and
    // leading silence never enters a run.
    if (i == segStart) {  // no sound since segStart
      i += step;
      segStart = i;
      continue;
    }
    std::size_t j = i;
    while (j < end && silent(j)) j += step;
    // A silent stretch shorter than kEventSoundMinSilence that stops before the end stays inside
    // the current run. For example, sound over bytes 0..499 followed by 1200 silent bytes gives
    // the run {0, 500} and segStart 1700.
    if (j == end || j - i >= std::size_t(kEventSoundMinSilence)) {
      runs.push_back({int64_t(segStart), int64_t(i - segStart)});
      segStart = j;
    }
    i = j;
  }
  // The sound still open at the end becomes the last run; after trailing silence segStart equals
  // end, so no run is added.
  if (end > segStart) runs.push_back({int64_t(segStart), int64_t(end - segStart)});
  return true;
}

void mergeCloseSegments(std::vector<EventSoundSegment>& s) {
  std::size_t k = 0;
  while (k + 1 < s.size()) {
    // The gap is the next start minus this segment's end: {0, 500} and {1200, 100} have a gap of
    // 700, so they become {0, 1300}. k stays put, so the merged segment is also tested against the
    // one after it.
    if (s[k + 1].start - s[k].start - s[k].length < kEventSoundMinSilence) {
      s[k].length = s[k + 1].start + s[k + 1].length - s[k].start;
      s.erase(s.begin() + std::ptrdiff_t(k + 1));
    } else {
      ++k;
    }
  }
}

void alignSegmentsToFrames(std::vector<EventSoundSegment>& s, float bytesPerMovieFrame, int bits) {
  // The negated test also rejects NaN.
  if (!(bytesPerMovieFrame > 0)) return;
  std::vector<EventSoundSegment> out;
  for (EventSoundSegment g : s) {
    // For example, 1102.5 bytes per frame and start 3000 at 16 bits: f = 2 and w = 2205, which is
    // odd, so the new start is 2206.
    const int64_t f = static_cast<int64_t>(double(g.start) / bytesPerMovieFrame);
    const int64_t w = static_cast<int64_t>(double(f) * bytesPerMovieFrame);
    const int64_t start = bits == 16 && w % 2 == 0 ? w + 2 : w + 1;
    // The end (old start plus length) stays fixed; a segment whose end falls at or before its new
    // start is dropped.
    g.length = g.start + g.length - start;
    g.start = start;
    if (g.length > 0) out.push_back(g);
  }
  s.swap(out);
}

int64_t eventSoundMaxLength(int32_t msPerFrame, int32_t bytesPerSecond, int blockAlign) {
  if (msPerFrame <= 0 || bytesPerSecond <= 0) return 0;
  // For example, 70 ms at 22050 bytes/s with blockAlign 2: frames = 428, len = 428 * 70 * 22.05 =
  // 660618, already even.
  const int64_t frames = int64_t(kMaxEventSoundSeconds * 1000) / msPerFrame;
  int64_t len = static_cast<int64_t>(double(frames) * msPerFrame * bytesPerSecond * 0.001);
  if (blockAlign > 1) len -= len % blockAlign;
  return len;
}

void limitSegmentLengths(std::vector<EventSoundSegment>& s, int64_t maxLen) {
  if (maxLen < 1) return;
  // Bounding the loop to the segments present at entry keeps appended pieces, one of which may
  // carry an added rest, from being cut again.
  const std::size_t present = s.size();
  for (std::size_t k = 0; k < present; ++k) {
    const EventSoundSegment g = s[k];
    if (g.length <= maxLen) continue;
    const int64_t d = g.length / maxLen;
    s[k].length = maxLen;
    // For example, length 2500 with maxLen 1000: the segment keeps 1000, {start+1000, 1000} is
    // appended, and since the rest of 500 is at least 100, {start+2000, 500} is appended too. A
    // length of 1050 instead leaves d = 1, and the rest of 50 goes back to the segment itself.
    for (int64_t p = 1; p < d; ++p) s.push_back({g.start + p * maxLen, maxLen});
    const int64_t rem = g.length - d * maxLen;
    if (rem < maxLen / 10) {
      (d == 1 ? s[k] : s.back()).length += rem;
    } else {
      s.push_back({g.start + d * maxLen, rem});
    }
  }
}

bool planEventSounds(const uint8_t* data, std::size_t n, int bits, int channels, int32_t bytesPerSecond,
                     int32_t msPerFrame, EventSoundPlan& plan, const EventSoundScanProgress& progress) {
  plan = EventSoundPlan();
  if (!findSoundRuns(data, n, bits, plan.segments, progress)) return false;
  // 70 ms at 22050 bytes/s gives 1543.5; the product is formed in double before narrowing to
  // float.
  const float bytesPerMovieFrame = static_cast<float>(msPerFrame * double(bytesPerSecond) * 0.001);
  mergeCloseSegments(plan.segments);
  alignSegmentsToFrames(plan.segments, bytesPerMovieFrame, bits);
  // Alignment can move a start earlier, which shrinks the gap before it below
  // kEventSoundMinSilence; this second merge catches that.
  mergeCloseSegments(plan.segments);
  // Bytes per sample frame: 2 for mono 16-bit or stereo 8-bit, 4 for stereo 16-bit; any channel
  // count other than 2 counts as mono.
  const int blockAlign = (channels == 2 ? 2 : 1) * bits / 8;
  limitSegmentLengths(plan.segments, eventSoundMaxLength(msPerFrame, bytesPerSecond, blockAlign));
  for (const EventSoundSegment& g : plan.segments)
    plan.startFrames.push_back(
        bytesPerMovieFrame > 0 ? static_cast<int32_t>(double(g.start) / bytesPerMovieFrame) : 0);
  return true;
}

int copyWavSegment(const AnsiString& sourceWav, const AnsiString& targetWav, int64_t start, int64_t length) {
  // The bound keeps length + 36 inside int32 for the RIFF size field.
  if (start < 0 || length < 0 || length > INT32_MAX - 36) return 0;
  auto in = openFile(sourceWav, fmOpenRead | fmShareDenyNone);
  if (!in) return 0;
  StreamSource src(*in);
  std::vector<uint8_t> head, body;
  if (!src.readVec(0, std::size_t(kHeader), head) || start > src.size() - kHeader ||
      !src.readVec(kHeader + start, std::size_t(length), body))
    return 0;
  // RIFF size = data bytes + 36, i.e. the 44-byte header less its first 8 bytes (the chunk id and
  // this size field).
  putI32(head.data() + 4, int32_t(length + 36));
  putI32(head.data() + 40, int32_t(length));
  bool ok = false;
  {
    // The scope closes the output before DeleteFile, so a half-written target can be removed.
    auto out = openFile(targetWav, fmCreate);
    if (!out) return 0;
    StreamSink sink(*out);
    ok = sink.write(head.data(), head.size()) && sink.write(body.data(), body.size());
  }
  if (!ok) DeleteFile(targetWav);
  return ok ? 1 : 0;
}

void deleteEventSoundFiles(const AnsiString& folder, const AnsiString& keep) {
  auto remove = [&](const AnsiString& name) {
    if (name != keep) DeleteFile(name);
  };
  remove(folder + "lsflashqz.set");
  // keep spares the input WAV when it carries one of these names.
  for (std::size_t n = 0; FileExists(segmentName(folder, n)); ++n) remove(segmentName(folder, n));
}

int writeFlashEventSounds(const AnsiString& wavPath, const AnsiString& folder, int32_t msPerFrame,
                          EventSoundProgress* progress) {
  // The scale of 100 matches the percent that the scan reports.
  if (progress) progress->begin("正在处理声音", 100);
  std::vector<uint8_t> wav;
  {
    auto in = openFile(wavPath, fmOpenRead | fmShareDenyNone);
    if (!in) return -1;
    StreamSource src(*in);
    // The whole file is read into memory; the INT32_MAX bound keeps the size within int.
    if (src.size() < kHeader || src.size() > INT32_MAX ||
        !src.readVec(0, std::size_t(src.size()), wav))
      return -1;
  }
  // These are fixed offsets into a canonical 44-byte header: channels at 22, byte rate at 28, bits
  // per sample at 34.
  const int channels = getU16(wav.data() + 22);
  const int32_t bytesPerSecond = getI32(wav.data() + 28);
  const int bits = getU16(wav.data() + 34);
  if ((bits != 8 && bits != 16) || bytesPerSecond <= 0 || msPerFrame <= 0) return -1;

  EventSoundPlan plan;
  EventSoundScanProgress scan;
  // Without a window, scan stays empty and the scan reports nothing.
  if (progress) scan = [progress](int percent) { return progress->step(percent); };
  if (!planEventSounds(wav.data() + kHeader, wav.size() - std::size_t(kHeader), bits, channels,
                       bytesPerSecond, msPerFrame, plan, scan))
    return -1;

  // An earlier export's files are removed only after planning succeeds, so a failed read or a
  // cancelled scan leaves them in place.
  deleteEventSoundFiles(folder, wavPath);
  if (progress) progress->begin("正在处理声音", int(plan.segments.size()));
  for (std::size_t n = 0; n < plan.segments.size(); ++n) {
    // Segment n goes to file n, in the same order as the n-th int32 of the set file.
    copyWavSegment(wavPath, segmentName(folder, n), plan.segments[n].start, plan.segments[n].length);
    if (progress && !progress->step(int(n))) return -1;
  }
  std::vector<uint8_t> set(plan.startFrames.size() * 4);
  for (std::size_t k = 0; k < plan.startFrames.size(); ++k) putI32(set.data() + 4 * k, plan.startFrames[k]);
  bool ok = false;
  {
    auto out = openFile(folder + "lsflashqz.set", fmCreate);
    if (out) {
      StreamSink sink(*out);
      // An empty plan still counts as written and leaves an empty set file.
      ok = set.empty() || sink.write(set.data(), set.size());
    }
  }
  if (!ok) {
    DeleteFile(folder + "lsflashqz.set");
    return -1;
  }
  // The input is deleted only once the set file has been written.
  DeleteFile(wavPath);
  return 1;
}
