// The screen deflate encoder against zlib, which did not write it: every
// stream inflates with plain uncompress to the input and ends where the
// zlib stream ends, carries the level 5 header and zlib's adler32; its
// blocks cover the stored path (noise), the dynamic path across block and
// span cuts, matches that reach back over a cut, and the one-symbol
// alphabets; the bytes do not depend on the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "FrameCodec.h"
#include "FrameCodecDeflate.h"
#include "ScreenDeflate.h"
#include "codec_fixtures.h"
#include "codec_screens.h"

namespace {

struct DeflateThreads {
  explicit DeflateThreads(int n) { setDeflateWorkers(n); }
  ~DeflateThreads() { setDeflateWorkers(0); }
};

// Inflates a zlib stream that must end exactly at the end of z.
Bytes inflateExactly(const Bytes& z, std::size_t expected) {
  Bytes out(expected + 1);
  z_stream s = {};
  EXPECT_EQ(inflateInit(&s), Z_OK);
  s.next_in = const_cast<Bytef*>(z.data());
  s.avail_in = uInt(z.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&s, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(s.avail_in, 0u) << "bytes after the end of the zlib stream";
  out.resize(out.size() - s.avail_out);
  inflateEnd(&s);
  return out;
}

Bytes tokensOf(const codecscreens::Screen& s) {
  std::vector<uint16_t> t(rleMaxTokens(s.bmp.size() / 2));
  t.resize(rleEncodeWords(s.bmp.data(), s.bmp.size() / 2, true, t.data()));
  return wordsToBytes(t);
}

Bytes sample(const char* kind, std::size_t n) {
  std::mt19937 rng(11);
  Bytes b(n);
  const std::string k = kind;
  for (std::size_t i = 0; i < n; ++i) {
    if (k == "one byte value") b[i] = 0x5A;
    else if (k == "noise") b[i] = uint8_t(rng());
    else if (k == "pixels") b[i] = uint8_t(i % 4 == 3 ? 0 : (i / 4000) * 37 + i % 4);  // flat 32-bit
    else if (k == "four symbols") b[i] = uint8_t("aeio"[rng() % 4]);  // literals, many blocks
    else if (k == "text rows") b[i] = uint8_t(i % 7680 < 40 ? rng() % 2 : (i % 7680) / 9);
    else b[i] = uint8_t(i);  // a ramp: every byte value
  }
  return b;
}

TEST(ScreenDeflate, StreamsInflateToTheInputWithZlibsHeaderAndChecksum) {
  const struct {
    const char* kind;
    std::size_t n;
  } cases[] = {{"ramp", 0},          {"ramp", 1},           {"ramp", 3},         {"ramp", 4},
               {"ramp", 5},          {"ramp", 300},         {"one byte value", 9}, {"one byte value", 100000},
               {"noise", 70000},     {"noise", 200000},     {"pixels", 600000},  {"four symbols", 150000},
               {"text rows", 700000}};
  for (const auto& c : cases) {
    const Bytes in = sample(c.kind, c.n);
    const uint32_t adler = uint32_t(adler32(1, in.data(), uInt(in.size())));
    EXPECT_EQ(screenAdler32(1, in.data(), in.size()), adler) << c.kind << " " << c.n;
    for (int slices : {1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << c.kind << ", " << c.n << " bytes, " << slices << " slices");
      Bytes z{0xAB};  // appended after what the caller had
      ASSERT_TRUE(screenDeflateToZlib(in.data(), in.size(), slices, z));
      ASSERT_EQ(z[0], 0xAB);
      z.erase(z.begin());
      ASSERT_GE(z.size(), 6u);
      EXPECT_EQ(z[0], 0x78);
      EXPECT_EQ(z[1], 0x5E) << "the header compress2 writes at level 5";
      EXPECT_EQ(inflateExactly(z, in.size()), in);
      EXPECT_EQ(zlibUnpack(z.data(), z.size(), in.size()), in) << "plain uncompress";
      const uint32_t tail = uint32_t(z[z.size() - 4]) << 24 | uint32_t(z[z.size() - 3]) << 16 |
                            uint32_t(z[z.size() - 2]) << 8 | z[z.size() - 1];
      EXPECT_EQ(tail, adler);
      EXPECT_LE(z.size(), screenDeflateBound(in.size()) + 6);
    }
  }
  Bytes untouched{1, 2};
  EXPECT_FALSE(screenDeflateToZlib(nullptr, 0, 0, untouched));
  EXPECT_EQ(untouched, (Bytes{1, 2}));
}

TEST(ScreenDeflate, ChecksumAcrossLaneAndRoundEnds) {
  const Bytes in = sample("noise", 3 * 65536 + 21);
  for (std::size_t n : {std::size_t(15), std::size_t(16), std::size_t(17), std::size_t(65536),
                        std::size_t(65537 + 15), in.size()})
    for (uint32_t start : {1u, 0xFFF0FFF0u, 0x1234ABCDu})
      EXPECT_EQ(screenAdler32(start, in.data(), n), uint32_t(adler32(start, in.data(), uInt(n))))
          << n << " bytes from " << start;
}

TEST(ScreenDeflate, TheSameBytesOnOneThreadOrSeveral) {
  const Bytes tokens = tokensOf(codecscreens::screen(1920, 1080, 32));
  const int slices = deflateSliceCount(tokens.size());
  ASSERT_GT(slices, 1);
  Bytes first;
  for (int workers : {1, 2, 4, 3}) {
    DeflateThreads threads(workers);
    Bytes z;
    ASSERT_TRUE(screenDeflateToZlib(tokens.data(), tokens.size(), slices, z));
    if (first.empty())
      first = z;
    else
      EXPECT_TRUE(z == first) << workers << " threads";
  }
  EXPECT_EQ(zlibUnpack(first.data(), first.size(), tokens.size()), tokens);
  // Not much larger than zlib's own stream at the level.
  const Bytes zlib5 = zlibPack(tokens, 5);
  EXPECT_LE(first.size(), zlib5.size() * 5 / 4);
}

TEST(ScreenDeflate, ThirtyTwoBitFramesOfLevel5TakeItTheRestKeepCompress2) {
  const codecscreens::Screen& s = codecscreens::screen(1024, 768, 32);
  const Bytes tokens = tokensOf(s);
  Bytes want;
  ASSERT_TRUE(screenDeflateToZlib(tokens.data(), tokens.size(), deflateSliceCount(tokens.size()), want));
  DeflateThreads one(1);
  Bytes image;
  ASSERT_EQ(encodeFrameImageBytes(s.bmp.data(), s.bmp.size(), 3, image), 1);
  EXPECT_TRUE(Bytes(image.begin() + 8, image.end()) == want);
  image.clear();
  ASSERT_EQ(encodeFrameImageBytes(s.bmp.data(), s.bmp.size(), 2, image), 1);
  EXPECT_TRUE(Bytes(image.begin() + 8, image.end()) == zlibPack(tokens, 9)) << "level 9: compress2's stream";

  // A 16-bit picture keeps zlib at level 5 too: what the codec always wrote.
  const codecscreens::Screen& s16 = codecscreens::screen(1024, 768, 16);
  image.clear();
  ASSERT_EQ(encodeFrameImageBytes(s16.bmp.data(), s16.bmp.size(), 3, image), 1);
  EXPECT_TRUE(Bytes(image.begin() + 8, image.end()) == zlibPack(tokensOf(s16), 5))
      << "16-bit, level 5: compress2's stream";
}

}  // namespace
