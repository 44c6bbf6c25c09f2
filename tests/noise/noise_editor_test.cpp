// The noise engine on synthetic WAVs whose quiet stretches have known
// lengths: what the detection finds (8-bit runs against the noise minimum,
// 16-bit tenth-runs merged across short sounds and then weighed), the
// working copy byte for byte against the gate and the ramp computed here
// from their description, the ramp's rules and clamping, the hand edits'
// spacing rule and what each leaves in the file, and damaged or refused
// input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NoiseEditor.h"
#include "noise_wavs.h"
#include "test_files.h"

using noisewav::Kind;
using noisewav::Segment;

namespace {

// Counts begin and end calls, keeps every label from begin and relabel in order, the last maximum
// given to relabel (-1 if relabel never ran), and every position.
class RecordingProgress : public NoiseProgress {
public:
  void begin(const AnsiString& label, int maximum) override {
    ++begun;
    labels.push_back(label.str());
  }
  void relabel(const AnsiString& label, int maximum) override {
    labels.push_back(label.str());
    relabelMax = maximum;
  }
  void position(int value) override { positions.push_back(value); }
  void end() override { ++ended; }
  int begun = 0, ended = 0, relabelMax = -1;
  std::vector<std::string> labels;
  std::vector<int> positions;
};

// A WAV in a temporary folder with an editor on it.
struct Fixture {
  TempDir dir;
  Bytes source;
  // Created in the constructor body, after in.wav has been written, because the editor already
  // reads the source (for example its baseline) while it is being constructed.
  std::unique_ptr<NoiseEditor> editor;
  RecordingProgress progress;

  explicit Fixture(const Bytes& wav) : source(wav) {
    writeAll(dir.file("in.wav"), wav);
    editor = std::make_unique<NoiseEditor>(dir.path("in.wav"), dir.path("work.wav"));
  }
  // Read from disk on every call, so it shows what the editor actually wrote and not its in-memory
  // state.
  Bytes work() const { return readAll(dir.file("work.wav")); }
  int b() const { return editor->bytesPerSample(); }
};

// Returns the stretches as byte offsets into the data, in the editor's order.
std::vector<std::pair<int64_t, int64_t>> spans(const NoiseEditor& e) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const NoiseInterval& iv : e.intervals()) out.push_back({iv.start, iv.end});
  return out;
}

// Outside every stretch and its ramps ([start - 300, end + 250) samples)
// the working copy is the source; well inside a stretch it is silence.
void expectGateShape(const Bytes& work, const Bytes& source, const NoiseEditor& e) {
  // Gating and ramps rewrite bytes in place; the copy never changes length.
  ASSERT_EQ(work.size(), source.size());
  const int64_t b = e.bytesPerSample();
  // 8-bit samples are unsigned with 128 as silence; 16-bit samples are signed with 0 as silence.
  const int silence = e.bitsPerSample == 8 ? 128 : 0;
  std::vector<char> covered(source.size(), 0), quiet(source.size(), 0);
  for (const NoiseInterval& iv : e.intervals()) {
    for (int64_t p = std::max<int64_t>(0, iv.start - 300 * b); p < std::min<int64_t>(e.dataLength, iv.end + 250 * b); ++p)
      covered[size_t(44 + p)] = 1;
    // Only the middle of a stretch, clear of both ramp windows, has to be pure silence.
    for (int64_t p = iv.start + 250 * b; p < iv.end - 300 * b; ++p) quiet[size_t(44 + p)] = 1;
  }
  int64_t differ = -1, loud = -1;
  for (size_t i = 0; i < source.size(); ++i) {
    // Only the first offending byte is recorded, so a failure names a single file position.
    if (!covered[i] && work[i] != source[i] && differ < 0) differ = int64_t(i);
    if (quiet[i] && work[i] != (b == 1 ? silence : 0) && loud < 0) loud = int64_t(i);
  }
  EXPECT_EQ(differ, -1) << "the copy differs from the source outside the stretches, at file byte " << differ;
  EXPECT_EQ(loud, -1) << "sound left inside a stretch at file byte " << loud;
}

// What the working copy must hold after a detection: the source gated over
// the stretches, then the ramps at start + 250 and end + 250 samples of each
// in order, computed from their description.
Bytes expectedWork(const Bytes& source, const NoiseEditor& e) {
  Bytes w = source;
  const int b = e.bytesPerSample();
  for (const NoiseInterval& iv : e.intervals())
    for (int64_t p = iv.start; p < iv.end; ++p) w[size_t(44 + p)] = b == 1 ? 128 : 0;
  for (const NoiseInterval& iv : e.intervals()) {
    // For a 16-bit stretch starting at data byte 44100, the anchor is file byte 44 + 44100 + 500 =
    // 44644.
    noisewav::referenceRamp(w, 44 + iv.start + 250 * b, e.bitsPerSample);
    noisewav::referenceRamp(w, 44 + iv.end + 250 * b, e.bitsPerSample);
  }
  return w;
}

struct DetectCase {
  const char* name;
  int rate, bits;
  std::vector<Segment> segments;
  // Stretches as [first segment, segment after the last).
  std::vector<std::pair<int, int>> expected;
};

}  // namespace

TEST(NoiseDetection, FindsTheQuietStretchesOfKnownLength) {
  // One second of tone on each side keeps every pause well clear of both ends of the file.
  const double tone = 1.0;
  const DetectCase cases[] = {
      {"8-bit pause of 0.6 s", 8000, 8, {{Kind::Tone, tone}, {Kind::Quiet, 0.6}, {Kind::Tone, tone}}, {{1, 2}}},
      {"8-bit pause of 0.4 s", 8000, 8, {{Kind::Tone, tone}, {Kind::Quiet, 0.4}, {Kind::Tone, tone}}, {}},
      {"8-bit noise within the limit",
       8000, 8, {{Kind::Tone, tone}, {Kind::Noise, 0.6}, {Kind::Tone, tone}}, {{1, 2}}},
      {"8-bit runs under the minimum are never collected",
       8000, 8, {{Kind::Tone, tone}, {Kind::Quiet, 0.3}, {Kind::Tone, 0.05}, {Kind::Quiet, 0.3}, {Kind::Tone, tone}}, {}},
      {"8-bit pauses 0.05 s apart merge",
       8000, 8, {{Kind::Tone, tone}, {Kind::Quiet, 0.6}, {Kind::Tone, 0.05}, {Kind::Quiet, 0.6}, {Kind::Tone, tone}},
       {{1, 4}}},
      {"16-bit tenth-runs merge across a 0.05 s sound",
       22050, 16, {{Kind::Tone, 0.5}, {Kind::Quiet, 0.3}, {Kind::Tone, 0.05}, {Kind::Quiet, 0.3}, {Kind::Tone, 0.5}},
       {{1, 4}}},
      {"16-bit merged runs still short are dropped",
       22050, 16, {{Kind::Tone, 0.5}, {Kind::Quiet, 0.2}, {Kind::Tone, 0.05}, {Kind::Quiet, 0.2}, {Kind::Tone, 0.5}},
       {}},
      {"16-bit run under a tenth is not collected",
       22050, 16, {{Kind::Tone, 0.5}, {Kind::Quiet, 0.04}, {Kind::Tone, 0.05}, {Kind::Quiet, 0.5}, {Kind::Tone, 0.5}},
       {{3, 4}}},
      {"16-bit run over a tenth joins the next",
       22050, 16, {{Kind::Tone, 0.5}, {Kind::Quiet, 0.06}, {Kind::Tone, 0.05}, {Kind::Quiet, 0.5}, {Kind::Tone, 0.5}},
       {{1, 4}}},
      {"16-bit sound longer than the voice minimum keeps two",
       22050, 16, {{Kind::Tone, 0.5}, {Kind::Quiet, 0.6}, {Kind::Tone, 0.15}, {Kind::Quiet, 0.6}, {Kind::Tone, 0.5}},
       {{1, 2}, {3, 4}}},
      {"16-bit quiet at both ends", 22050, 16, {{Kind::Quiet, 0.6}, {Kind::Tone, 1.0}, {Kind::Noise, 0.7}},
       {{0, 1}, {2, 3}}},
  };
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(noisewav::wav(c.rate, c.bits, c.segments));
    ASSERT_TRUE(f.editor->usable());
    ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
    // The boundaries are multiplied by bits / 8 below, so they are sample offsets. For a 16-bit
    // 0.5 s tone at 22050 Hz, the boundary is sample 11025, which is byte 22050.
    const auto at = noisewav::bounds(c.rate, c.segments);
    std::vector<std::pair<int64_t, int64_t>> want;
    for (auto [from, to] : c.expected) want.push_back({at[size_t(from)] * c.bits / 8, at[size_t(to)] * c.bits / 8});
    EXPECT_EQ(spans(*f.editor), want);
    // Detected stretches carry the baseline as their level.
    for (const NoiseInterval& iv : f.editor->intervals()) EXPECT_EQ(iv.level, f.editor->baseline);
    const Bytes work = f.work();
    EXPECT_EQ(work, expectedWork(f.source, *f.editor)) << "gate and ramps as described";
    expectGateShape(work, f.source, *f.editor);
    EXPECT_EQ(f.progress.begun, 1);
    EXPECT_EQ(f.progress.ended, 1);
    // Exactly one begin with the computing label, then one relabel for the removing phase.
    EXPECT_EQ(f.progress.labels, (std::vector<std::string>{NoiseText::kComputing, NoiseText::kRemoving}));
    // The removing phase counts one step per stretch found.
    EXPECT_EQ(f.progress.relabelMax, int(want.size()));
  }
}

TEST(NoiseDetection, BaselineAndParametersFromTheHeader) {
  struct Case {
    int bits;
    std::vector<Segment> segments;
    float threshold;
  } cases[] = {
      {8, {{Kind::Noise, 2.0}}, 0.012f},
      {16, {{Kind::Tone, 0.01}, {Kind::Quiet, 1.0}}, 0.006f},
  };
  for (const Case& c : cases) {
    // Only the header fields and the baseline are checked here; detection is never run.
    const Bytes wav = noisewav::wav(11025, c.bits, c.segments, -1, 3);
    Fixture f(wav);
    // The mean of the first 10,000 (8-bit) or 1,000 (16-bit) samples, truncated.
    const int64_t data = int64_t(wav.size()) - 44;
    // For 16-bit, 1.01 s at 11025 Hz gives over 11,000 samples, so n is 1000. A 2 s 8-bit file
    // gives n = 10000.
    const int64_t n = c.bits == 8 ? std::min<int64_t>(data, 10000) : std::min<int64_t>(data / 2, 1000);
    int64_t sum = 0;
    for (int64_t i = 0; i < n; ++i) sum += noisewav::sampleAt(wav, 44 + i * c.bits / 8, c.bits);
    // C++ integer division truncates toward zero, which matters for a negative 16-bit sum.
    EXPECT_EQ(f.editor->baseline, int(sum / n));
    // The default threshold differs by depth: 0.012 for 8-bit and 0.006 for 16-bit.
    EXPECT_EQ(f.editor->threshold, c.threshold);
    EXPECT_EQ(f.editor->noiseMinSeconds, 0.5f);
    EXPECT_EQ(f.editor->voiceMinSeconds, 0.1f);
    EXPECT_EQ(f.editor->sampleRate, 11025);
    EXPECT_EQ(f.editor->byteRate, 11025 * c.bits / 8);
    EXPECT_EQ(f.editor->dataLength, data);
    // A new editor starts with selStart at -1.
    EXPECT_EQ(f.editor->selStart, -1);
    EXPECT_FALSE(f.editor->stereo());
  }
}

TEST(NoiseDetection, ProgressMovesByHundredthsAndRefusalsLeaveNothingUp) {
  Fixture f(noisewav::wav(8000, 8, {{Kind::Tone, 1.0}, {Kind::Quiet, 0.6}, {Kind::Tone, 1.0}}));
  ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
  ASSERT_GE(f.progress.positions.size(), 100u);
  // The first hundred positions are 0 to 99 in order, one per hundredth of the work.
  for (int i = 0; i <= 99; ++i) EXPECT_EQ(f.progress.positions[size_t(i)], i);
  const auto found = spans(*f.editor);
  const Bytes work = f.work();

  struct Refused {
    float threshold, noiseMin;
  } refused[] = {{0.0f, 0.5f}, {1.5f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {0.01f, -0.1f}};
  for (const Refused& r : refused) {
    RecordingProgress p;
    f.editor->threshold = r.threshold;
    f.editor->noiseMinSeconds = r.noiseMin;
    EXPECT_EQ(f.editor->detectNoiseIntervals(p), 0);
    // Begun equals ended whether or not a window was ever opened.
    EXPECT_EQ(p.begun, p.ended) << "no progress window left up";
    EXPECT_EQ(spans(*f.editor), found);
    EXPECT_EQ(f.work(), work);
  }
  // Under 100 bytes of data: no progress positions at all (the step is 0).
  TempDir dir;
  Bytes data = noisewav::header(8000, 8, 60);
  // Sixty 8-bit samples of silence at 8000 Hz last far less than the 0.5 s minimum, so no stretch
  // is found and the copy equals the source.
  data.resize(44 + 60, 128);
  writeAll(dir.file("in.wav"), data);
  NoiseEditor small(dir.path("in.wav"), dir.path("work.wav"));
  RecordingProgress p;
  EXPECT_EQ(small.detectNoiseIntervals(p), 1);
  EXPECT_EQ(p.labels.front(), NoiseText::kComputing);
  EXPECT_EQ(p.positions, std::vector<int>{0});
  EXPECT_EQ(readAll(dir.file("work.wav")), data);
}

TEST(NoiseDetection, DamagedOrUnusableFilesAreRefusedWithoutAWorkingCopy) {
  // Writes bits per sample at header bytes 34 and 35 and the byte rate at bytes 28 to 31, least
  // significant byte first, then pads the data with 128.
  auto withHeader = [](int bits, int rate, int64_t dataBytes, int16_t bitsField, int32_t byteRate) {
    Bytes h = noisewav::header(rate, bits, dataBytes);
    h[34] = uint8_t(bitsField);
    h[35] = uint8_t(bitsField >> 8);
    for (int i = 0; i < 4; ++i) h[size_t(28 + i)] = uint8_t(uint32_t(byteRate) >> (8 * i));
    h.resize(size_t(44 + dataBytes), 128);
    return h;
  };
  struct Case {
    const char* name;
    Bytes file;
    bool exists;
  } cases[] = {
      {"missing", {}, false},
      {"empty", {}, true},
      {"shorter than a header", Bytes(10, 0x52), true},
      {"header without data", noisewav::header(8000, 8, 0), true},
      {"24-bit", withHeader(8, 8000, 3000, 24, 24000), true},
      {"0-bit", withHeader(8, 8000, 3000, 0, 8000), true},
      {"no byte rate", withHeader(8, 8000, 3000, 8, 0), true},
      {"no sample rate", noisewav::header(0, 8, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.exists) writeAll(dir.file("in.wav"), c.file);
    // Written before opening so the test shows that even a refused source leaves no working copy.
    writeAll(dir.file("work.wav"), Bytes(5, 1));  // an old working copy is deleted at opening
    NoiseEditor e(dir.path("in.wav"), dir.path("work.wav"));
    EXPECT_FALSE(e.usable());
    RecordingProgress p;
    EXPECT_EQ(e.detectNoiseIntervals(p), 0);
    // An unusable file must refuse before any progress window is begun.
    EXPECT_EQ(p.begun, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("work.wav")));
    // A selection covering everything is still refused once the file is unusable.
    e.selStart = 0;
    e.selEnd = 100000;
    EXPECT_EQ(e.markNoise(), NoiseEditor::Edit::Refused);
    EXPECT_EQ(e.removeNoiseIntervalAt(0), NoiseEditor::Edit::Refused);
  }
}

TEST(NoiseDetection, StereoIsCleanedAsMonoBytes) {
  Bytes wav = noisewav::wav(8000, 8, {{Kind::Tone, 1.0}, {Kind::Quiet, 1.2}, {Kind::Tone, 1.0}});
  // Byte 22 is the channel count; the data bytes are left unchanged.
  wav[22] = 2;  // the same bytes said to be two channels
  Fixture f(wav);
  EXPECT_TRUE(f.editor->stereo());
  ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
  // Read as one stream of bytes, the file yields the same single stretch as mono.
  EXPECT_EQ(f.editor->intervals().size(), 1u);
}

// ---- the ramp ---------------------------------------------------------------------------

namespace {

// A file of n samples of value fill, with the window before the anchor a
// (file position) set to v and the samples from a on set to t.
Bytes rampFile(int bits, int64_t samples, int64_t a, int v, int t, int fill) {
  // 1 for 8-bit, 2 for 16-bit.
  const int b = bits / 8;
  Bytes file = noisewav::header(8000, bits, samples * b);
  file.resize(size_t(44 + samples * b));
  // Writes 16-bit values little-endian; the masks keep the low bytes of a negative value, which is
  // its two's complement.
  auto put = [&](int64_t at, int value) {
    if (b == 1) {
      file[size_t(at)] = uint8_t(value);
    } else {
      file[size_t(at)] = uint8_t(value & 0xFF);
      file[size_t(at) + 1] = uint8_t((value >> 8) & 0xFF);
    }
  };
  for (int64_t i = 0; i < samples; ++i) put(44 + i * b, fill);
  for (int64_t i = 0; i < 50; ++i)
    if (a - (550 - i) * b >= 44) put(a - (550 - i) * b, v + (i == 7 ? 0 : 1));  // first minimum at 7
  // Every sample from a to the end of the file is set to t.
  for (int64_t at = a; at + b <= int64_t(file.size()); at += b) put(at, t);
  return file;
}

}  // namespace

TEST(NoiseRamp, WrittenOnlyAwayFromTheEndsAndWhereTheSoundRises) {
  struct Case {
    const char* name;
    int bits;
    int64_t samples, a;
    int v, t;
    bool written;
  } cases[] = {
      {"8-bit rise of 2", 8, 8000, 4044, 128, 130, true},
      {"8-bit within 2 of the silence", 8, 8000, 4044, 128, 129, false},
      {"16-bit rise of 10", 16, 8000, 6044, 0, 10, true},
      {"16-bit within 10", 16, 8000, 6044, 0, 9, false},
      {"anchor at 2043", 8, 8000, 2043, 100, 200, false},
      {"anchor at 2044", 8, 8000, 2044, 100, 200, true},
      {"anchor 2000 bytes from the end", 8, 8000, 44 + 8000 - 2000, 100, 200, false},
      {"anchor 2001 bytes from the end", 8, 8000, 44 + 8000 - 2001, 100, 200, true},
      {"8-bit clamped at the top", 8, 8000, 4044, 253, 255, true},
      {"16-bit clamped at the top", 16, 8000, 6044, 32700, 32767, true},
      {"16-bit clamped at the bottom", 16, 8000, 6044, -32768, -32740, true},
      {"16-bit full rise", 16, 8000, 6044, -32768, 32767, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = rampFile(c.bits, c.samples, c.a, c.v, c.t, c.bits == 8 ? 128 : 0);
    Bytes mine = file, reference = file;
    // The pointer form returns 1 when it writes and 0 when it does not.
    EXPECT_EQ(writeBoundaryRamp(mine.data(), int64_t(mine.size()), c.a, c.bits), c.written ? 1 : 0);
    EXPECT_EQ(noisewav::referenceRamp(reference, c.a, c.bits), c.written);
    EXPECT_EQ(mine, reference);
    if (!c.written) {
      // A ramp that is not written leaves every byte unchanged.
      EXPECT_EQ(mine, file);
    }
    // The stream form writes the same bytes.
    TMemoryStream s;
    s.WriteBuffer(file.data(), int(file.size()));
    // Run on a fresh copy of the file in a memory stream, so it starts from the same bytes as the
    // pointer form.
    EXPECT_EQ(writeBoundaryRamp(s, c.a, c.bits), c.written ? 1 : 0);
    EXPECT_EQ(s.Bytes(), reference);
    if (c.written) {
      // It starts at the window's first minimum (index 7) and ends just before a.
      const int b = c.bits / 8;
      // The window's minimum at index 7 lies 550 - 7 = 543 samples before a.
      const int64_t from = c.a - (550 - 7) * b;
      EXPECT_EQ(noisewav::sampleAt(mine, from, c.bits), c.v) << "r(0) is v";
      EXPECT_EQ(noisewav::sampleAt(mine, c.a - b, c.bits), c.t);
      // Samples before the minimum in the window are left untouched.
      for (int64_t at = c.a - 550 * b; at < from; at += b)
        EXPECT_EQ(noisewav::sampleAt(mine, at, c.bits), noisewav::sampleAt(file, at, c.bits));
    }
  }
  // Unclamped, the 8-bit top case would reach 253 + 0.3 + 3 = 256 at k = 75.
  Bytes top = rampFile(8, 8000, 4044, 253, 255, 128);
  writeBoundaryRamp(top.data(), int64_t(top.size()), 4044, 8);
  // 4044 - 543 + 75 = 3576 is file byte 3576; clamping holds it at 255.
  EXPECT_EQ(top[size_t(4044 - 543 + 75)], 255);
}

// ---- hand edits -----------------------------------------------------------------------

namespace {

// 16-bit, 22,050 Hz: stretches at [1 s, 3 s) and [4 s, 6 s).
const std::vector<Segment> kTwoPauses = {
    {Kind::Tone, 1.0}, {Kind::Quiet, 2.0}, {Kind::Tone, 1.0}, {Kind::Quiet, 2.0}, {Kind::Tone, 1.0}};
// 22050 samples times 2 bytes is 44100 bytes per second of 16-bit mono.
constexpr int64_t kSecond = 22050 * 2;

// Positions are data offsets; the start is clipped at 0.
void silence(Bytes& w, int64_t from, int64_t to, int b) {
  for (int64_t p = std::max<int64_t>(0, from); p < to; ++p) w[size_t(44 + p)] = b == 1 ? 128 : 0;
}
// Copies source bytes over the range, clipped to the data.
void restore(Bytes& w, const Bytes& src, int64_t from, int64_t to) {
  for (int64_t p = std::max<int64_t>(0, from); p < std::min<int64_t>(to, int64_t(src.size()) - 44); ++p)
    w[size_t(44 + p)] = src[size_t(44 + p)];
}

}  // namespace

TEST(NoiseHandEdits, MarkKeepsSixHundredSamplesOfSpacing) {
  Fixture f(noisewav::wav(22050, 16, kTwoPauses));
  ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
  ASSERT_EQ(f.editor->intervals().size(), 2u);
  // The first stretch ends at 3 s, which is byte 132300.
  const int64_t end1 = 3 * kSecond;  // the first stretch's end
  struct Case {
    const char* name;
    int64_t from, length;  // samples after the first stretch's end, samples long
    bool accepted;
  } cases[] = {
      {"500 samples long", 600, 500, false},
      {"500 samples from the neighbour", 500, 600, false},
      {"600 long, 600 away", 600, 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = f.work();
    // Offsets and lengths are in samples, so they are doubled to give bytes.
    f.editor->selStart = int32_t(end1 + c.from * 2);
    f.editor->selEnd = int32_t(f.editor->selStart + c.length * 2);
    const auto result = f.editor->markNoise();
    if (!c.accepted) {
      EXPECT_EQ(result, NoiseEditor::Edit::Refused);
      EXPECT_EQ(f.editor->intervals().size(), 2u);
      EXPECT_EQ(f.work(), before);
      continue;
    }
    ASSERT_EQ(result, NoiseEditor::Edit::Done);
    ASSERT_EQ(f.editor->intervals().size(), 3u);
    // The new stretch goes in at index 1, between the two detected ones, so the list stays sorted.
    EXPECT_EQ(f.editor->intervals()[1].start, f.editor->selStart);
    EXPECT_EQ(f.editor->intervals()[1].level, f.editor->baseline);
    Bytes want = before;
    silence(want, f.editor->selStart, f.editor->selEnd, 2);
    // The ramps are anchored 500 bytes (250 samples) after the new start and after the new end,
    // and both must be written.
    EXPECT_TRUE(noisewav::referenceRamp(want, 44 + f.editor->selStart + 500, 16));
    EXPECT_TRUE(noisewav::referenceRamp(want, 44 + f.editor->selEnd + 500, 16));
    EXPECT_EQ(f.work(), want);
    expectGateShape(f.work(), f.source, *f.editor);
  }
  // A range that holds an existing edge is refused.
  EXPECT_FALSE(f.editor->addNoiseInterval(int32_t(end1 - 10), int32_t(end1 + 10), 0)) << "an edge inside";
  EXPECT_FALSE(f.editor->addNoiseInterval(int32_t(kSecond + 10), int32_t(kSecond + 20), 0)) << "inside a stretch";
  EXPECT_FALSE(f.editor->selectionIsFree(end1 - 2, end1));
  // A range starting one sample after a stretch's end is expected to count as free.
  EXPECT_TRUE(f.editor->selectionIsFree(end1 + 2, end1 + 1000));
}

TEST(NoiseHandEdits, EdgeMovesRewriteTheCopyFromWhereTheEdgeWas) {
  struct Case {
    const char* name;
    int index;
    bool startEdge;
    // Each case moves the edge by 3000 samples in one direction.
    int64_t to;  // where the drag leaves the edge (bytes)
  } cases[] = {
      {"start left", 1, true, 4 * kSecond - 3000 * 2},
      {"start right", 1, true, 4 * kSecond + 3000 * 2},
      {"end left", 0, false, 3 * kSecond - 3000 * 2},
      {"end right", 0, false, 3 * kSecond + 3000 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(noisewav::wav(22050, 16, kTwoPauses));
    ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
    const Bytes before = f.work();
    const NoiseInterval iv = f.editor->intervals()[size_t(c.index)];
    const int32_t origin = c.startEdge ? iv.start : iv.end;
    f.editor->dragIntervalEdge(c.index, c.startEdge, c.to);
    ASSERT_EQ(f.editor->applyIntervalEdge(c.index, c.startEdge, origin), NoiseEditor::Edit::Done);
    const NoiseInterval now = f.editor->intervals()[size_t(c.index)];
    EXPECT_EQ(c.startEdge ? now.start : now.end, c.to);
    Bytes want = before;
    // Moving a start left silences from the new start through origin + 252 samples, over the old
    // start's ramp.
    if (c.startEdge && c.to < origin) silence(want, c.to, origin + 252 * 2, 2);
    // Moving a start right brings the source back from 302 samples before the old start up to the
    // new start.
    if (c.startEdge && c.to > origin) restore(want, f.source, origin - 302 * 2, c.to);
    // Moving an end right silences from 302 samples before the old end, over its ramp window.
    if (!c.startEdge && c.to > origin) silence(want, origin - 302 * 2, c.to, 2);
    // Moving an end left restores the source up to 252 samples past the old end, removing that
    // ramp.
    if (!c.startEdge && c.to < origin) restore(want, f.source, c.to, origin + 252 * 2);
    // The moved edge then gets its ramp at its anchor, 250 samples after it.
    noisewav::referenceRamp(want, 44 + c.to + 500, 16);
    EXPECT_EQ(f.work(), want);
    expectGateShape(f.work(), f.source, *f.editor);
  }
}

TEST(NoiseHandEdits, DragsKeepTheSpacingAndSnapToTheEnds) {
  // A stretch starting 0.25 s in, so that a start can be dragged near 0, and
  // one ending 220 samples before the end.
  const std::vector<Segment> segs = {
      {Kind::Tone, 0.25}, {Kind::Quiet, 2.0}, {Kind::Tone, 1.0}, {Kind::Quiet, 2.0}, {Kind::Tone, 0.01}};
  Fixture f(noisewav::wav(22050, 16, segs));
  ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
  ASSERT_EQ(f.editor->intervals().size(), 2u);
  const Bytes before = f.work();
  const int32_t origin = f.editor->intervals()[0].start;
  // 200 bytes is 100 samples from the start of the data.
  f.editor->dragIntervalEdge(0, true, 200);  // 100 samples
  EXPECT_EQ(f.editor->intervals()[0].start, 200);
  ASSERT_EQ(f.editor->applyIntervalEdge(0, true, origin), NoiseEditor::Edit::Done);
  // The drag itself keeps 200; the snap to 0 happens only when it is applied.
  EXPECT_EQ(f.editor->intervals()[0].start, 0) << "a start below 250 samples becomes 0";
  Bytes want = before;
  // The anchor at 500 bytes into the data is file byte 544, which is under 2044, so no ramp is
  // written.
  silence(want, 0, origin + 252 * 2, 2);  // no ramp within 2044 bytes of the start
  EXPECT_EQ(f.work(), want);

  // The spacing while dragging: 600 samples from the other edge and the neighbour.
  const NoiseInterval second = f.editor->intervals()[1];
  f.editor->dragIntervalEdge(1, true, second.end);
  // A start dragged onto its own end stops 600 samples (1200 bytes) short of it.
  EXPECT_EQ(f.editor->intervals()[1].start, second.end - 1200);
  f.editor->dragIntervalEdge(1, true, 0);
  // A start dragged to 0 stops 600 samples after the previous stretch's end.
  EXPECT_EQ(f.editor->intervals()[1].start, f.editor->intervals()[0].end + 1200);
  // Puts the second start back so that the first stretch's end can be dragged toward it.
  f.editor->dragIntervalEdge(1, true, second.start);
  f.editor->dragIntervalEdge(0, false, second.start);
  EXPECT_EQ(f.editor->intervals()[0].end, second.start - 1200);
  // An end within 250 samples of the data's end becomes the end.
  const int32_t endOrigin = second.end;
  // dataLength - 100 bytes is 50 samples before the end, within 250 samples, so applying the drag
  // snaps the end to dataLength.
  f.editor->dragIntervalEdge(1, false, f.editor->dataLength - 100);
  ASSERT_EQ(f.editor->applyIntervalEdge(1, false, endOrigin), NoiseEditor::Edit::Done);
  EXPECT_EQ(f.editor->intervals()[1].end, f.editor->dataLength);
  const Bytes w = f.work();
  // Near the end no ramp is written, so everything from 302 samples before the old end onward is
  // silence.
  for (int64_t p = endOrigin - 302 * 2; p < f.editor->dataLength; ++p) ASSERT_EQ(w[size_t(44 + p)], 0) << p;
}

TEST(NoiseHandEdits, DeletingRestoresTheSourceButNeverTheNeighbours) {
  Fixture f(noisewav::wav(22050, 16, kTwoPauses));
  ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
  const int64_t end1 = 3 * kSecond;
  // Two marks 600 samples apart after the first stretch: M and N.
  for (int64_t from : {600, 1800}) {
    f.editor->selStart = int32_t(end1 + from * 2);
    f.editor->selEnd = int32_t(f.editor->selStart + 600 * 2);
    ASSERT_EQ(f.editor->markNoise(), NoiseEditor::Edit::Done);
  }
  ASSERT_EQ(f.editor->intervals().size(), 4u);
  const Bytes before = f.work();
  // The stretch at index 2 is mark N, since mark M sits at index 1.
  const NoiseInterval first = f.editor->intervals()[0], n = f.editor->intervals()[2];
  // Index 1 is mark M, which lies within ramp reach of both the first stretch and N.
  ASSERT_EQ(f.editor->removeNoiseIntervalAt(1), NoiseEditor::Edit::Done);
  ASSERT_EQ(f.editor->intervals().size(), 3u);
  const Bytes after = f.work();
  // The neighbours' stretches and ramps are as they were.
  for (const NoiseInterval& iv : {first, n})
    for (int64_t p = iv.start - 300 * 2; p < iv.end + 250 * 2; ++p)
      ASSERT_EQ(after[size_t(44 + p)], before[size_t(44 + p)]) << "neighbour byte " << p;
  expectGateShape(after, f.source, *f.editor);

  // A stretch without close neighbours comes back whole.
  ASSERT_EQ(f.editor->removeNoiseIntervalAt(2), NoiseEditor::Edit::Done);
  const Bytes whole = f.work();
  // The restored range reaches 1208 samples before the start and 1008 samples past the end, and is
  // clipped to the file.
  for (int64_t p = 4 * kSecond - 1208 * 2; p < 6 * kSecond + 1008 * 2 && 44 + p < int64_t(whole.size()); ++p)
    ASSERT_EQ(whole[size_t(44 + p)], f.source[size_t(44 + p)]) << p;
  expectGateShape(whole, f.source, *f.editor);
}

TEST(NoiseHandEdits, AWorkingCopyThatWentAwayIsAFileError) {
  Fixture f(noisewav::wav(22050, 16, kTwoPauses));
  ASSERT_EQ(f.editor->detectNoiseIntervals(f.progress), 1);
  // Deleting the file on disk makes the next edit's rewrite fail, which shows up as FileError
  // rather than Refused.
  std::filesystem::remove(f.dir.file("work.wav"));
  EXPECT_EQ(f.editor->removeNoiseIntervalAt(0), NoiseEditor::Edit::FileError);
}
