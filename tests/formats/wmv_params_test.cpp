// The startlx parameter block: its bytes laid out here field by field from the
// block's table (never through the builder), read back by the checked parser,
// every damaged form of it refused with its own message, and the frame rows
// nowlx takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "WmvParams.h"
#include "test_files.h"

namespace {

// The block as the table lists it; lengths are stored as given, so a case can
// make them lie.
struct RawBlock {
  int32_t pathLength;
  std::string path;
  int32_t header[10];  // captureTarget, width, height, frameCount, pixelFormat,
                       // msPerFrame, two reserved, soundSource, hasCursor
  int32_t withSound;
  int32_t soundPathLength;
  std::string soundPath;
  int32_t contentType, bitRate, outputWidth, outputHeight, bitsPerPixel, speechCodec;

  Bytes bytes() const {
    Bytes b;
    put32(b, uint32_t(pathLength));
    b.insert(b.end(), path.begin(), path.end());
    for (int32_t v : header) put32(b, uint32_t(v));
    put32(b, uint32_t(withSound));
    if (withSound == 1) {
      put32(b, uint32_t(soundPathLength));
      b.insert(b.end(), soundPath.begin(), soundPath.end());
    }
    for (int32_t v : {contentType, bitRate, outputWidth, outputHeight, bitsPerPixel, speechCodec})
      put32(b, uint32_t(v));
    return b;
  }
};

// A 16-bit 1024 x 768 full-screen recording at 5 frames a second with sound.
const char kPath[] = "D:\\录像\\录像12.wmv";
const char kSound[] = "D:\\录像\\录像121.wav";

RawBlock rawWithSound() {
  return {int32_t(sizeof kPath - 1), kPath, {1, 1024, 768, 0, 5, 200, 0, 0, 1, 1}, 1,
          int32_t(sizeof kSound - 1), kSound, 0, 600000, 1024, 768, 16, 0};
}

WmvStartParams paramsWithSound() {
  WmvStartParams p;
  p.path = kPath;
  p.header = LxHeader{1, 1024, 768, 0, 5, 200, 0, 0, 1, 1};
  p.withSound = true;
  p.soundPath = kSound;
  p.contentType = 0;
  p.bitRate = 600000;
  p.outputWidth = 1024;
  p.outputHeight = 768;
  p.bitsPerPixel = 16;
  p.speechCodec = 0;
  return p;
}

void expectSameParams(const WmvStartParams& a, const WmvStartParams& b) {
  EXPECT_EQ(a.path, b.path);
  Bytes ha(40), hb(40);
  writeLxHeader(a.header, ha.data());
  writeLxHeader(b.header, hb.data());
  EXPECT_EQ(ha, hb);
  EXPECT_EQ(a.withSound, b.withSound);
  EXPECT_EQ(a.soundPath, b.soundPath);
  EXPECT_EQ(a.contentType, b.contentType);
  EXPECT_EQ(a.bitRate, b.bitRate);
  EXPECT_EQ(a.outputWidth, b.outputWidth);
  EXPECT_EQ(a.outputHeight, b.outputHeight);
  EXPECT_EQ(a.bitsPerPixel, b.bitsPerPixel);
  EXPECT_EQ(a.speechCodec, b.speechCodec);
}

TEST(WmvStartBlock, BytesFollowTheTableAndReadBack) {
  struct Case {
    const char* name;
    std::function<void(WmvStartParams&, RawBlock&)> change;
  } cases[] = {
      {"with sound", [](WmvStartParams&, RawBlock&) {}},
      // without sound neither the sound path nor its length is stored
      {"without sound",
       [](WmvStartParams& p, RawBlock& r) {
         p.withSound = false;
         r.withSound = 0;
       }},
      // a reduced video-content recording at 32 bits with the speech codec
      {"reduced video",
       [](WmvStartParams& p, RawBlock& r) {
         p.header.pixelFormat = r.header[4] = 7;
         p.contentType = r.contentType = 1;
         p.bitRate = r.bitRate = 0;
         p.outputWidth = r.outputWidth = 340;
         p.outputHeight = r.outputHeight = 256;
         p.bitsPerPixel = r.bitsPerPixel = 32;
         p.speechCodec = r.speechCodec = 1;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WmvStartParams p = paramsWithSound();
    RawBlock raw = rawWithSound();
    c.change(p, raw);
    Bytes block;
    ASSERT_TRUE(buildWmvStartBlock(p, block));
    EXPECT_EQ(block, raw.bytes());

    WmvStartParams back;
    std::string why;
    ASSERT_TRUE(parseWmvStartBlock(block.data(), block.size(), back, why)) << why;
    if (!p.withSound) p.soundPath = "";
    expectSameParams(back, p);
  }
}

TEST(WmvStartBlock, DamagedBlocksAreRefusedWithTheirReason) {
  const std::string cut = "WMV参数块不完整";
  struct Case {
    const char* name;
    std::function<void(RawBlock&)> damage;
    std::string why;
  } cases[] = {
      {"path length 0", [](RawBlock& r) { r.pathLength = 0; r.path = ""; },
       "WMV参数块中的输出文件名长度无效"},
      {"path length negative", [](RawBlock& r) { r.pathLength = -1; },
       "WMV参数块中的输出文件名长度无效"},
      {"path length past the block", [](RawBlock& r) { r.pathLength = 0x7FFFFFFF; },
       "WMV参数块中的输出文件名长度无效"},
      {"NUL in the path", [](RawBlock& r) { r.path[3] = '\0'; },
       "WMV参数块中的输出文件名含有空字符"},
      {"no width", [](RawBlock& r) { r.header[1] = 0; }, "WMV参数块中的录像头无效"},
      {"negative height", [](RawBlock& r) { r.header[2] = -768; }, "WMV参数块中的录像头无效"},
      {"no frame time", [](RawBlock& r) { r.header[5] = 0; }, "WMV参数块中的录像头无效"},
      // 32768 x 32768 x 2 bytes is 2 GiB: a frame no int32 counts
      {"frame beyond int32",
       [](RawBlock& r) { r.header[1] = 32768; r.header[2] = 32768; },
       "WMV参数块中的录像头无效"},
      {"sound flag 2", [](RawBlock& r) { r.withSound = 2; }, "WMV参数块中的声音标志无效"},
      {"sound path length past the block", [](RawBlock& r) { r.soundPathLength = 1000; },
       "WMV参数块中的声音文件名长度无效"},
      {"empty sound path", [](RawBlock& r) { r.soundPathLength = 0; r.soundPath = ""; },
       "WMV参数块中的声音文件名长度无效"},
      {"NUL in the sound path", [](RawBlock& r) { r.soundPath.back() = '\0'; },
       "WMV参数块中的声音文件名含有空字符"},
      {"content type 2", [](RawBlock& r) { r.contentType = 2; }, "WMV参数块中的内容类型无效"},
      {"negative bit rate", [](RawBlock& r) { r.bitRate = -100000; }, "WMV参数块中的比特率无效"},
      {"odd output width", [](RawBlock& r) { r.outputWidth = 801; }, "WMV参数块中的输出尺寸无效"},
      {"no output height", [](RawBlock& r) { r.outputHeight = 0; }, "WMV参数块中的输出尺寸无效"},
      {"8 bits", [](RawBlock& r) { r.bitsPerPixel = 8; }, "WMV参数块中的颜色位数无效"},
      {"speech flag -1", [](RawBlock& r) { r.speechCodec = -1; }, "WMV参数块中的语音编码标志无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawBlock raw = rawWithSound();
    c.damage(raw);
    const Bytes b = raw.bytes();
    WmvStartParams out;
    out.bitRate = 12345;
    std::string why;
    EXPECT_FALSE(parseWmvStartBlock(b.data(), b.size(), out, why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(out.bitRate, 12345) << "a refused block leaves the result alone";
  }

  // Bytes after the last field: one more, or the sound fields left in the
  // block behind a flag of 0.
  const Bytes good = rawWithSound().bytes();
  const std::size_t pathEnd = 4 + sizeof kPath - 1;
  Bytes longer = good;
  longer.push_back(0);
  Bytes soundBehindNoFlag = good;
  std::fill_n(soundBehindNoFlag.begin() + long(pathEnd + 40), 4, uint8_t(0));
  WmvStartParams out;
  std::string why;
  for (const Bytes& b : {longer, soundBehindNoFlag}) {
    EXPECT_FALSE(parseWmvStartBlock(b.data(), b.size(), out, why));
    EXPECT_EQ(why, "WMV参数块末尾有多余的数据");
  }

  // Every cut of a good block.
  const std::size_t soundStart = pathEnd + 40 + 4;
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    // A cut inside a path leaves its length running past the block.
    const bool inPath =
        (n >= 4 && n < pathEnd) || (n >= soundStart + 4 && n < soundStart + 4 + sizeof kSound - 1);
    Bytes part(good.begin(), good.begin() + long(n));
    EXPECT_FALSE(parseWmvStartBlock(part.data(), part.size(), out, why));
    if (!inPath) {
      EXPECT_EQ(why, cut);
    }
  }
  EXPECT_FALSE(parseWmvStartBlock(nullptr, 0, out, why));
  EXPECT_EQ(why, cut);
}

TEST(WmvFrameRows, RowsArePaddedToFourBytes) {
  struct Case {
    int64_t width;
    int bits;
    int64_t row;
  } cases[] = {
      {800, 16, 1600}, {801, 16, 1604}, {799, 16, 1600}, {1, 16, 4},
      {801, 24, 2404}, {1, 24, 4},      {801, 32, 3204},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wmvFrameRowBytes(c.width, c.bits), c.row) << c.width << " x " << c.bits;
    EXPECT_EQ(wmvFrameBytes(c.width, 600, c.bits), c.row * 600) << c.width << " x " << c.bits;
  }
  // 1600 x 600 bytes for a 16-bit 800 x 600 recording; a 32768 x 32768
  // 32-bit frame counts in 64 bits.
  EXPECT_EQ(wmvFrameBytes(800, 600, 16), 960000);
  EXPECT_EQ(wmvFrameBytes(32768, 32768, 32), int64_t(4) << 30);
}

}  // namespace
