// The AVI cut's rules: the key-frame list as the platform's search builds
// it, what a cut re-encodes and copies, the audio samples spanning it by the
// audio stream's own time base, where a decoded frame's pixels start, and
// the editor's frame box, question and time label.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AviCut.h"

namespace {

AviKeyFrames keysOf(std::vector<int32_t> k) {
  AviKeyFrames keys;
  keys.frames = std::move(k);
  return keys;
}

}  // namespace

TEST(AviCut, KeyFrameListFromTheSearch) {
  // Key frames every 10 of 35; a search that answers below f or at the end
  // stops the walk instead of looping.
  AviKeyFrames keys;
  keys.build(35, [](int32_t f) { return f <= 30 ? (f + 9) / 10 * 10 : -1; });
  EXPECT_EQ(keys.frames, (std::vector<int32_t>{0, 10, 20, 30}));
  keys.build(35, [](int32_t f) { return f == 0 ? 0 : 0; });  // always 0: goes backwards
  EXPECT_EQ(keys.frames, (std::vector<int32_t>{0}));
  keys.build(5, [](int32_t) { return 7; });  // past the end
  EXPECT_TRUE(keys.frames.empty());

  const AviKeyFrames k = keysOf({0, 10, 20});
  struct Row {
    int32_t n, prev, next;
  } rows[] = {{-1, -1, 0}, {0, 0, 0}, {1, 0, 10}, {10, 10, 10}, {19, 10, 20}, {20, 20, 20}, {21, 20, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(k.prev(r.n), r.prev);
    EXPECT_EQ(k.next(r.n), r.next);
  }
  EXPECT_EQ(keysOf({}).prev(5), -1);
  EXPECT_EQ(keysOf({5}).prev(4), -1);
}

TEST(AviCut, PlanReencodesOnlyTheHeadBeforeTheFirstKeyFrame) {
  const AviKeyFrames k = keysOf({0, 10, 20, 30});
  struct Row {
    const char* what;
    int32_t first, last;
    bool atKey;
    bool ok;
    int32_t planFirst, reencodeLast, copyFirst;
  } rows[] = {
      {"head on a key frame: a pure copy", 10, 25, false, true, 10, -1, 10},
      {"between key frames, No: head re-encoded up to the next key", 13, 25, false, true, 13, 19, 20},
      {"between key frames, Yes: moved back, a pure copy", 13, 25, true, true, 10, -1, 10},
      {"no key frame in the range: all re-encoded", 21, 28, false, true, 21, 28, -1},
      {"the range ends on the next key frame", 13, 20, false, true, 13, 19, 20},
      {"last frame of the stream", 31, 34, false, true, 31, 34, -1},
      {"reversed", 5, 4, false, false, 0, 0, 0},
      {"past the end", 5, 35, false, false, 0, 0, 0},
      {"below 0", -1, 4, false, false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const AviCutPlan p = planAviCut(k, r.first, r.last, r.atKey, 35);
    ASSERT_EQ(p.ok, r.ok);
    if (!r.ok) continue;
    EXPECT_EQ(p.first, r.planFirst);
    EXPECT_EQ(p.last, r.last);
    EXPECT_EQ(p.reencodeLast, r.reencodeLast);
    EXPECT_EQ(p.copyFirst, r.copyFirst);
  }
  // Yes with no key frame at or before the head: no cut.
  EXPECT_FALSE(planAviCut(keysOf({5}), 2, 8, true, 10).ok);
}

TEST(AviCut, AudioSpansTheCutInTheAudioStreamsTimeBase) {
  const AviStreamTiming video{15, 1, 0, 300};  // 15 frames a second, 20 s
  struct Row {
    const char* what;
    AviStreamTiming audio;
    int32_t first, frames;
    std::vector<AviAudioChunk> chunks;
  } rows[] = {
      // PCM 22050 Hz (rate/scale as the stream header gives them): frame 15
      // is at 1 s.
      {"PCM", {22050, 1, 0, 22050 * 20}, 15, 30, {{22050, 44100, 0}}},
      // Frame 1 at 1/15 s: 1470 samples exactly; frame 7 at 10290.
      {"PCM, off the second", {22050, 1, 0, 22050 * 20}, 1, 6, {{1470, 8820, 0}}},
      // MP3 blocks: 44100/1152 blocks a second; 1 s is 38.28 blocks, the
      // block at or before it is 38; 3 s is 114.84 -> 114. Not by the
      // samples per second.
      {"MP3 blocks", {44100, 1152, 0, 800}, 15, 30, {{38, 76, 0}}},
      // The audio ends 1.5 s in: the cut from 1 s takes what is there.
      {"audio shorter than the cut", {8000, 1, 0, 12000}, 15, 60, {{8000, 4000, 0}}},
      {"audio ends before the cut", {8000, 1, 0, 4000}, 15, 60, {}},
      {"no rate", {0, 1, 0, 4000}, 15, 60, {}},
      // Two minutes and a bit at 8000 Hz: two whole minutes, then the rest;
      // exactly two minutes leave no empty remainder.
      {"minutes", {8000, 1, 0, 8000 * 200}, 0, 15 * 125, {{0, 480000, 0}, {480000, 480000, 480000}, {960000, 40000, 960000}}},
      {"exact minutes", {8000, 1, 0, 8000 * 200}, 0, 15 * 120, {{0, 480000, 0}, {480000, 480000, 480000}}},
      // Audio that starts 1 s late: the cut from 0 takes it from its start.
      {"audio starts late", {8000, 1, 8000, 16000}, 0, 30, {{8000, 8000, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<AviAudioChunk> got = planAviCutAudio(video, r.audio, r.first, r.frames);
    ASSERT_EQ(got.size(), r.chunks.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].source, r.chunks[i].source) << i;
      EXPECT_EQ(got[i].count, r.chunks[i].count) << i;
      EXPECT_EQ(got[i].target, r.chunks[i].target) << i;
    }
  }
  // 29.97 frames a second against 44100 Hz, far into a long file: exact.
  EXPECT_EQ(aviAudioSampleAt({30000, 1001, 0, 0}, {44100, 1, 0, 0}, 1000000), 1471470000);
  // Large rates and scales do not overflow.
  EXPECT_EQ(aviAudioSampleAt({4000000000u, 4000000000u, 0, 0}, {4000000000u, 1, 0, 0}, 3), 12000000000);
}

namespace {

std::vector<uint8_t> dib(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                         uint32_t used, std::size_t tail) {
  std::vector<uint8_t> d(headerSize + tail, 0);
  auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&d[at], &v, 4); };
  put32(0, headerSize);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  d[12] = 1;
  std::memcpy(&d[14], &bits, 2);
  put32(16, compression);
  put32(32, used);
  return d;
}

}  // namespace

TEST(AviCut, PixelsStartBehindHeaderMasksAndColourTable) {
  struct Row {
    const char* what;
    uint32_t headerSize;
    int32_t w, h;
    uint16_t bits;
    uint32_t compression, used;
    std::size_t tail;
    int64_t offset;
  } rows[] = {
      {"8 bits, full table", 40, 4, 2, 8, 0, 0, 1024 + 8, 1064},
      {"8 bits, 16 colours used", 40, 4, 2, 8, 0, 16, 64 + 8, 104},
      {"4 bits, rows padded", 40, 3, 2, 4, 0, 0, 64 + 8, 104},
      {"24 bits, no table", 40, 3, 2, 24, 0, 0, 24, 40},
      {"24 bits with an optional table", 40, 3, 2, 24, 0, 2, 8 + 24, 48},
      {"16 bits, bit fields behind a 40-byte header", 40, 2, 2, 16, 3, 0, 12 + 8, 52},
      {"32 bits, bit fields inside a V5 header", 124, 2, 2, 32, 3, 0, 16, 124},
      {"top-down", 40, 2, -2, 32, 0, 0, 16, 40},
      {"pixels cut short", 40, 4, 2, 8, 0, 0, 1024 + 7, -1},
      {"more colours than 8 bits hold", 40, 4, 2, 8, 0, 257, 257 * 4 + 8, -1},
      {"header size below 40", 12, 4, 2, 8, 0, 0, 2000, -1},
      {"bit fields on 8 bits", 40, 4, 2, 8, 3, 0, 2000, -1},
      {"compressed", 40, 4, 2, 8, 1, 0, 2000, -1},
      {"odd bit count", 40, 4, 2, 7, 0, 0, 2000, -1},
      {"no width", 40, 0, 2, 8, 0, 0, 2000, -1},
      {"height of INT32_MIN", 40, 1, INT32_MIN, 8, 0, 0, 2000, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<uint8_t> d = dib(r.headerSize < 40 ? 40 : r.headerSize, r.w, r.h, r.bits, r.compression,
                                       r.used, r.tail);
    std::vector<uint8_t> e = d;
    if (r.headerSize < 40) e[0] = uint8_t(r.headerSize);
    EXPECT_EQ(dibPixelOffset(e.data(), e.size()), r.offset);
  }
  // A header size beyond the data.
  std::vector<uint8_t> big = dib(40, 1, 1, 32, 0, 0, 4);
  big[0] = 200;
  EXPECT_EQ(dibPixelOffset(big.data(), big.size()), -1);
  EXPECT_EQ(dibPixelOffset(big.data(), 39), -1);
}

TEST(AviCut, WaveFormatNeedsFourteenBytes) {
  const uint8_t pcm[16] = {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0};
  AviWaveFormat w;
  ASSERT_TRUE(readAviWaveFormat(pcm, 14, w));
  EXPECT_EQ(w.formatTag, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.samplesPerSec, 22050u);
  EXPECT_EQ(w.avgBytesPerSec, 88200u);
  EXPECT_EQ(w.blockAlign, 4);
  EXPECT_FALSE(readAviWaveFormat(pcm, 13, w));
  uint8_t noAlign[14] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 0, 0};
  EXPECT_FALSE(readAviWaveFormat(noAlign, 14, w));
}

TEST(AviCut, FrameBoxQuestionAndTimeLabel) {
  const int32_t count = 35;
  struct Row {
    std::string text;
    int32_t frame;
  } rows[] = {{"0", -1},  {"1", 0},       {"35", 34}, {"36", -1}, {" 7 ", 6},          {"-3", -1},
              {"", -1},   {"abc", -1},    {"1.5", -1}, {"+2", 1}, {"99999999999", -1}};
  for (const Row& r : rows) EXPECT_EQ(aviTypedFrame(r.text, count), r.frame) << "'" << r.text << "'";

  EXPECT_EQ(aviCutQuestionSeconds(13, 10, 15.0), 1);   // 0.2 s still shows 1
  EXPECT_EQ(aviCutQuestionSeconds(32, 10, 15.0), 1);   // 1.47 s
  EXPECT_EQ(aviCutQuestionSeconds(33, 10, 15.0), 2);   // 1.53 s
  EXPECT_EQ(aviCutQuestionSeconds(3000, 0, 29.97), 100);

  EXPECT_EQ(aviCutTimeText(0, 300, 15.0), "00:00:00/00:00:20");
  EXPECT_EQ(aviCutTimeText(14, 300, 15.0), "00:00:00/00:00:20");
  EXPECT_EQ(aviCutTimeText(15, 300, 15.0), "00:00:01/00:00:20");
  EXPECT_EQ(aviCutTimeText(15 * 3725, 15 * 90000, 15.0), "01:02:05/01:00:00");  // 25 h shown as a time of day
  EXPECT_EQ(aviCutTimeText(3, 10, 0.0), "00:00:00/00:00:00");
}
