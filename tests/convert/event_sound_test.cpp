// The Flash export's event-sound cut: sound runs between long silences,
// starts moved to movie frames, the 30-second limit, and the files written
// for the SWF maker. Expected segments were worked out by hand.
#include <gtest/gtest.h>

#include "ByteReader.h"
#include "EventSound.h"
#include "test_files.h"

namespace {

using Segments = std::vector<EventSoundSegment>;

// Samples built as runs of one byte value (8-bit) or one sample value (16-bit).
struct Samples {
  int bits;
  Bytes bytes;
  Samples& run(std::size_t n, int value) {
    for (std::size_t i = 0; i < n; i += std::size_t(bits / 8)) {
      bytes.push_back(uint8_t(value));
      if (bits == 16) bytes.push_back(uint8_t(value >> 8));
    }
    return *this;
  }
  Samples& silence(std::size_t n) { return run(n, bits == 8 ? 128 : 0); }
  Samples& sound(std::size_t n) { return run(n, bits == 8 ? 100 : 0x1234); }
};

Bytes wavFile(const Samples& s, int channels, int rate) {
  const int align = channels * s.bits / 8;
  Bytes b = {'R', 'I', 'F', 'F'};
  put32(b, uint32_t(s.bytes.size() + 36));
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  put32(b, 16);
  b.push_back(1); b.push_back(0);
  b.push_back(uint8_t(channels)); b.push_back(0);
  put32(b, uint32_t(rate));
  put32(b, uint32_t(rate * align));
  b.push_back(uint8_t(align)); b.push_back(0);
  b.push_back(uint8_t(s.bits)); b.push_back(0);
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  put32(b, uint32_t(s.bytes.size()));
  b.insert(b.end(), s.bytes.begin(), s.bytes.end());
  return b;
}

}  // namespace

TEST(EventSound, Plans) {
  struct Row {
    const char* name;
    Samples samples;
    int32_t bytesPerSecond, msPerFrame;
    Segments segments;
    std::vector<int32_t> frames;
  };
  const Row rows[] = {
      {"all silent", Samples{16, {}}.silence(50000), 2000, 100, {}, {}},
      // 8-bit starts move to one byte after their frame's first byte
      {"no silence", Samples{8, {}}.sound(5000), 8000, 100, {{1, 4999}}, {0}},
      // 100-byte movie frames: a sound at a frame's first byte starts one later
      {"999 silent bytes join", Samples{8, {}}.silence(800).sound(2000).silence(999).sound(2000).silence(500),
       1000, 100, {{801, 4998}}, {8}},
      {"1000 silent bytes part", Samples{8, {}}.silence(800).sound(2000).silence(1000).sound(2000).silence(500),
       1000, 100, {{801, 1999}, {3801, 1999}}, {8, 38}},
      // 1455.3-byte movie frames: frame 2 begins at 2910 (even: start 2912),
      // frame 4 at 5821 (odd: start 5822); the ends stay
      {"even starts", Samples{16, {}}.silence(3000).sound(1000).silence(2000).sound(1000).silence(2000),
       44100, 33, {{2912, 1088}, {5822, 1178}}, {2, 4}},
      // a sound of which the alignment leaves less than the gap to the next:
      // the two come within 1000 bytes and join again
      {"joined after alignment", Samples{8, {}}.silence(800).sound(2000).silence(1000).sound(2000),
       8000, 100, {{801, 4999}}, {1}},
      // 1000 ms frames of 8000 bytes: 30 s is 240,000 bytes
      {"65 s", Samples{8, {}}.sound(520000), 8000, 1000,
       {{1, 240000}, {240001, 240000}, {480001, 39999}}, {0, 30, 60}},
      {"61 s", Samples{8, {}}.sound(488000), 8000, 1000, {{1, 240000}, {240001, 247999}}, {0, 30}},
      // 333 ms frames at 44,100 B/s: 90 frames are 1,321,677 bytes, odd; cut
      // at 1,321,676 so that the second piece starts on a sample
      {"an odd 30 s at 16 bits", Samples{16, {}}.sound(2700002), 44100, 333,
       {{2, 1321676}, {1321678, 1378324}}, {0, 90}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EventSoundPlan plan;
    ASSERT_TRUE(planEventSounds(r.samples.bytes.data(), r.samples.bytes.size(), r.samples.bits, 1,
                                r.bytesPerSecond, r.msPerFrame, plan));
    EXPECT_EQ(plan.segments, r.segments);
    EXPECT_EQ(plan.startFrames, r.frames);
  }
}

TEST(EventSound, LimitAppendsPiecesAtTheEnd) {
  // maxLen 20: a rest of 5 (not below 2) is a piece; a rest of 1 joins the last piece.
  Segments s = {{0, 25}, {100, 5}, {200, 41}};
  limitSegmentLengths(s, 20);
  EXPECT_EQ(s, (Segments{{0, 20}, {100, 5}, {200, 20}, {20, 5}, {220, 21}}));
  EXPECT_EQ(eventSoundMaxLength(333, 44100, 1), 1321677);
  EXPECT_EQ(eventSoundMaxLength(333, 88200, 4), 2643352);
  EXPECT_EQ(eventSoundMaxLength(40000, 8000, 1), 0);  // a frame longer than 30 s: no limit
}

TEST(EventSound, ScanReportsProgressAndCancels) {
  const Samples s = Samples{8, {}}.sound(1000);
  std::vector<int> seen;
  Segments runs;
  EXPECT_TRUE(findSoundRuns(s.bytes.data(), s.bytes.size(), 8, runs, [&](int p) {
    seen.push_back(p);
    return true;
  }));
  ASSERT_EQ(seen.size(), 99u);  // every 10 bytes after the first 10
  EXPECT_EQ(seen.front(), 1);
  EXPECT_EQ(seen.back(), 99);
  EXPECT_FALSE(findSoundRuns(s.bytes.data(), s.bytes.size(), 8, runs, [](int p) { return p < 50; }));
  // fewer than 100 bytes: no steps
  EXPECT_TRUE(findSoundRuns(s.bytes.data(), 99, 8, runs, [](int) { return false; }));
}

namespace {

class FakeProgress : public EventSoundProgress {
public:
  std::size_t closeInPhase = 0;  // 1 while scanning, 2 while writing, 0 never
  std::vector<std::pair<std::string, int>> begun;
  void begin(const AnsiString& label, int maximum) override { begun.emplace_back(label.c_str(), maximum); }
  bool step(int) override { return begun.size() != closeInPhase; }
};

}  // namespace

TEST(EventSound, WritesSegmentFiles) {
  TempDir dir;
  const Samples s = Samples{16, {}}.silence(3000).sound(1000).silence(2000).sound(1000).silence(2000);
  const Bytes wav = wavFile(s, 1, 22050);
  writeAll(dir.file("lsflash.wav"), wav);
  // an earlier export's files: four segments and their list; a fifth beyond
  // a gap was never part of one
  for (int n : {0, 1, 2, 3, 5}) writeAll(dir.file("lsflashqz" + std::to_string(n) + ".wav"), {1, 2, 3});
  writeAll(dir.file("lsflashqz.set"), Bytes(40, 7));

  FakeProgress progress;
  ASSERT_EQ(writeFlashEventSounds(dir.path("lsflash.wav"), AnsiString(dir.folder()), 33, &progress), 1);
  // 1455.3-byte movie frames: the segments of the "even starts" plan
  const Segments want = {{2912, 1088}, {5822, 1178}};
  for (std::size_t n = 0; n < want.size(); ++n) {
    SCOPED_TRACE(n);
    Bytes expect(wav.begin(), wav.begin() + 44);
    putI32(expect.data() + 4, int32_t(want[n].length + 36));
    putI32(expect.data() + 40, int32_t(want[n].length));
    expect.insert(expect.end(), wav.begin() + 44 + want[n].start, wav.begin() + 44 + want[n].start + want[n].length);
    EXPECT_EQ(readAll(dir.file("lsflashqz" + std::to_string(n) + ".wav")), expect);
  }
  Bytes set;
  put32(set, 2);
  put32(set, 4);
  EXPECT_EQ(readAll(dir.file("lsflashqz.set")), set);
  EXPECT_FALSE(std::filesystem::exists(dir.file("lsflashqz2.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("lsflashqz3.wav")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("lsflashqz5.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("lsflash.wav")));
  ASSERT_EQ(progress.begun.size(), 2u);
  EXPECT_EQ(progress.begun[0], std::make_pair(std::string("正在处理声音"), 100));
  EXPECT_EQ(progress.begun[1], std::make_pair(std::string("正在处理声音"), 2));
}

TEST(EventSound, FailuresKeepTheInput) {
  struct Row {
    const char* name;
    Bytes wav;
    int32_t msPerFrame;
    std::size_t closeInPhase;
  };
  Samples s16{16, {}};
  s16.silence(3000).sound(1000).silence(2000).sound(1000).silence(2000);
  Bytes wide = wavFile(s16, 1, 22050);
  wide[34] = 24;
  Bytes noRate = wavFile(s16, 1, 22050);
  putI32(noRate.data() + 28, 0);
  const Row rows[] = {
      {"24-bit", wide, 33, 0},
      {"no byte rate", noRate, 33, 0},
      {"no movie frame length", wavFile(s16, 1, 22050), 0, 0},
      {"shorter than its header", Bytes(30, 0), 33, 0},
      {"closed while scanning", wavFile(s16, 1, 22050), 33, 1},
      {"closed while writing", wavFile(s16, 1, 22050), 33, 2}
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    writeAll(dir.file("lsflash.wav"), r.wav);
    FakeProgress progress;
    progress.closeInPhase = r.closeInPhase;
    EXPECT_EQ(writeFlashEventSounds(dir.path("lsflash.wav"), AnsiString(dir.folder()), r.msPerFrame, &progress), -1);
    EXPECT_EQ(readAll(dir.file("lsflash.wav")), r.wav);
    EXPECT_FALSE(std::filesystem::exists(dir.file("lsflashqz.set")));
  }
  TempDir dir;
  EXPECT_EQ(writeFlashEventSounds(dir.path("missing.wav"), AnsiString(dir.folder()), 33, nullptr), -1);
}

TEST(EventSound, CopyRefusesRangesOutsideTheSamples) {
  TempDir dir;
  writeAll(dir.file("in.wav"), wavFile(Samples{8, {}}.sound(100), 1, 8000));
  struct Row {
    int64_t start, length;
    int result;
  } rows[] = {{0, 100, 1}, {60, 40, 1}, {60, 41, 0}, {-1, 10, 0}, {0, -1, 0}, {101, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.start) + "+" + std::to_string(r.length));
    std::filesystem::remove(dir.file("out.wav"));
    EXPECT_EQ(copyWavSegment(dir.path("in.wav"), dir.path("out.wav"), r.start, r.length), r.result);
    EXPECT_EQ(std::filesystem::exists(dir.file("out.wav")), r.result == 1);
    if (r.result == 1) {
      EXPECT_EQ(readAll(dir.file("out.wav")).size(), std::size_t(44 + r.length));
    }
  }
  EXPECT_EQ(copyWavSegment(dir.path("missing.wav"), dir.path("out.wav"), 0, 1), 0);
}
