// The arithmetic of an AVI made from an .lx recording: sample counts and
// rates, the in-between cursor positions of frame expansion (moving, held
// after a click, hidden), and the blocks of the sound copy, as tables of
// cases worked out by hand from the rules.
#include <gtest/gtest.h>

#include <vector>

#include "LxToAviPlan.h"

using Bytes = std::vector<uint8_t>;

namespace {

TEST(LxAviPlan, SamplesAndRate) {
  struct Case {
    int frames, m;
    int64_t samples;
    int rate, fps;
  } cases[] = {
      {1, 1, 1, 10, 10},  {1, 4, 1, 40, 10},    // one frame: never expanded
      {5, 1, 5, 25, 25},  {5, 4, 17, 20, 5},    // 1 + 4 x 4
      {10, 3, 28, 30, 10},                      // r = 10, m = 3: rate 30
      {0, 4, 0, 4, 1},    {3, 30, 61, 1500, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lxAviSampleCount(c.frames, c.m), c.samples) << c.frames << "x" << c.m;
    EXPECT_EQ(lxAviStreamRate(c.fps, c.m), c.rate);
  }
  EXPECT_EQ(lxAviFrameSample(0, 4), 0);
  EXPECT_EQ(lxAviFrameSample(3, 4), 12);
  EXPECT_EQ(lxAviFrameSample(3, 1), 3);
}

TEST(LxAviPlan, HoldAfterAMouseEvent) {
  TStringList mouse;
  // Two events: frames 2 and 7 (x, y, kind, hot spot, "0", "0" after each).
  for (const char* line : {"2", "10", "20", "1", "0", "0", "0", "0", "7", "5", "5", "2", "0", "0", "0", "0"})
    mouse.Add(line);
  struct Case {
    int frame, m, hold;
  } cases[] = {
      {2, 2, 1}, {2, 4, 2}, {2, 5, 2}, {7, 30, 15},
      {3, 4, 0},   // no event of frame 3
      {10, 4, 0},  // "10" is x of an event, not a frame number
      {5, 4, 0},   // "5" is a coordinate line only
  };
  for (const Case& c : cases) EXPECT_EQ(lxAviHoldCount(mouse, c.frame, c.m), c.hold) << c.frame;

  TStringList damaged;
  for (const char* line : {"x", "1", "1", "1", "0", "0", "0", "0", " 3 "}) damaged.Add(line);
  EXPECT_EQ(lxAviHoldCount(damaged, 0, 4), 0);
  EXPECT_EQ(lxAviHoldCount(damaged, 3, 4), 2);  // a short tail still names its frame
  EXPECT_EQ(lxAviHoldCount(TStringList(), 0, 4), 0);
}

TEST(LxAviPlan, InBetweenCursors) {
  const LxCursorAt origin{true, 0, 0}, target{true, 100, 40}, hidden{true, -1000, -1000}, none{};
  struct Case {
    LxCursorAt from, to;
    int i, m, hold;
    LxCursorAt want;
  } cases[] = {
      {origin, target, 1, 4, 0, {true, 25, 10}},
      {origin, target, 2, 4, 0, {true, 50, 20}},
      {origin, target, 3, 4, 0, {true, 75, 30}},
      // held after a click: the first m / 2 stay, then the path resumes
      {origin, target, 1, 4, 2, {true, 0, 0}},
      {origin, target, 2, 4, 2, {true, 0, 0}},
      {origin, target, 3, 4, 2, {true, 75, 30}},
      {origin, target, 1, 2, 1, {true, 0, 0}},
      // truncation towards zero, both directions
      {{true, 0, 0}, {true, 10, -10}, 1, 3, 0, {true, 3, -3}},
      {{true, 10, 10}, {true, 0, 0}, 1, 3, 0, {true, 7, 7}},
      // the next frame shows no cursor: it stays where it was
      {origin, hidden, 2, 4, 0, {true, 0, 0}},
      {origin, none, 2, 4, 0, {true, 0, 0}},
      // this frame shows none, or has no cursor block: none drawn
      {hidden, target, 2, 4, 0, {false, 0, 0}},
      {none, target, 2, 4, 0, {false, 0, 0}},
      // positions far apart do not overflow
      {{true, -2000000000, 0}, {true, 2000000000, 0}, 1, 2, 0, {true, 0, 0}},
  };
  for (const Case& c : cases) {
    const LxCursorAt at = lxAviInBetweenCursor(c.from, c.to, c.i, c.m, c.hold);
    EXPECT_EQ(at.shown, c.want.shown) << c.i << "/" << c.m;
    if (c.want.shown) {
      EXPECT_EQ(at.x, c.want.x) << c.i << "/" << c.m;
      EXPECT_EQ(at.y, c.want.y) << c.i << "/" << c.m;
    }
  }
}

TEST(LxAviPlan, SoundBlocks) {
  struct Case {
    int64_t length;
    int32_t size;
    int32_t perBlock;
    int64_t full;
    int barMax;
    int64_t restStart;
    int32_t restSamples, restBytes;
  } cases[] = {
      // shorter than one block: everything is the rest
      {1000, 2, 50000, 0, 1, 0, 1000, 2000},
      // exactly one block: no rest
      {50000, 2, 50000, 1, 1, 50000, 0, 0},
      {125000, 2, 50000, 2, 1, 100000, 25000, 50000},
      {1000000, 1, 100000, 10, 9, 1000000, 0, 0},
      {330000, 4, 25000, 13, 12, 325000, 5000, 20000},
      // a size that does not divide the buffer: blocks of 16666 samples,
      // contiguous, and the rest starts where the last block ended
      {50000, 6, 16666, 3, 2, 49998, 2, 12},
      {0, 2, 50000, 0, 1, 0, 0, 0},
      {7, 100000, 1, 7, 6, 7, 0, 0},
  };
  for (const Case& c : cases) {
    AviSoundCopyPlan p;
    ASSERT_TRUE(planAviSoundCopy(c.length, c.size, p)) << c.length;
    EXPECT_EQ(p.samplesPerBlock, c.perBlock);
    EXPECT_EQ(p.fullBlocks, c.full) << c.length << "/" << c.size;
    EXPECT_EQ(p.progressMaximum, c.barMax) << c.length << "/" << c.size;
    int64_t next = 0;
    for (int64_t b = 0; b < p.fullBlocks; ++b) {
      const AviSoundBlock k = p.block(b);
      EXPECT_EQ(k.firstSample, next);
      EXPECT_EQ(k.bytes, int64_t(k.samples) * c.size);
      EXPECT_LE(k.bytes, kAviSoundBlockBytes);
      next += k.samples;
    }
    const AviSoundBlock r = p.rest();
    EXPECT_EQ(r.firstSample, c.restStart);
    EXPECT_EQ(r.firstSample, next);
    EXPECT_EQ(r.samples, c.restSamples);
    EXPECT_EQ(r.bytes, c.restBytes);
    EXPECT_EQ(next + r.samples, c.length);
  }
}

TEST(LxAviPlan, SoundFiguresThatCannotBeCopied) {
  AviSoundCopyPlan p;
  EXPECT_FALSE(planAviSoundCopy(1000, 0, p));  // a broken side file reads so
  EXPECT_FALSE(planAviSoundCopy(1000, -4, p));
  EXPECT_FALSE(planAviSoundCopy(1000, kAviSoundBlockBytes + 1, p));
  EXPECT_FALSE(planAviSoundCopy(-1, 2, p));
  // A side file of more than 2 GB of samples: no overflow in the count.
  ASSERT_TRUE(planAviSoundCopy(int64_t(0x7FFFFFFF), 4, p));
  EXPECT_EQ(p.fullBlocks, int64_t(0x7FFFFFFF) / 25000);
  EXPECT_EQ(p.rest().firstSample + p.rest().samples, int64_t(0x7FFFFFFF));
}

// A 44-byte header of the given block alignment and channels, 8 samples.
Bytes wav(uint16_t align, uint16_t channels = 1, uint32_t rate = 8000) {
  Bytes b{'R', 'I', 'F', 'F'};
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  put32(36 + 8);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(channels);
  put32(rate);
  put32(rate * 2);
  put16(align);
  put16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(8);
  b.resize(b.size() + 8, 0);
  return b;
}

TEST(LxAviPlan, SideFilesTheWavReaderMayTake) {
  const Bytes plain = wav(2);
  struct Case {
    const char* what;
    Bytes bytes;
    bool usable;
  } cases[] = {
      {"plain", wav(2), true},
      {"block alignment 0", wav(0), false},
      {"no channels", wav(2, 0), false},
      {"rate 0", wav(2, 1, 0), false},
      {"not RIFF", Bytes(300, 0x5A), false},
      {"header only", Bytes(plain.begin(), plain.begin() + 36), false},
      {"empty", Bytes(), false},
  };
  for (const Case& c : cases) {
    SpanSource src(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(lxAviSoundFileUsable(src), c.usable) << c.what;
  }
}

TEST(LxAviPlan, ProgressLabels) {
  EXPECT_EQ(lxAviFramesLabel(120), AnsiString("共120帧"));
  EXPECT_EQ(lxAviFrameLabel(120, 0), AnsiString("共120帧,正在处理第1帧"));
  EXPECT_EQ(lxAviFrameLabel(120, 119), AnsiString("共120帧,正在处理第120帧"));
}

}  // namespace
