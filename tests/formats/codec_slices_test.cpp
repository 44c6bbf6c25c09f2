// The codec's fast paths against readers that did not write them: the
// word run-length coder (four literals a step, two joined buffers) against a
// reference coder written from the token rules; the slice-parallel zlib
// against plain zlib (inflate to the stream's end, the header compress2
// writes, adler32 of the tokens), on desktop-like screens; frames that decode
// to the same picture whatever the slice count or the number of threads; and
// the bitmap entry that encodes the pixels where they lie, against the
// bytes of the BMP file image the bitmap class saves.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "FrameCodec.h"
#include "FrameCodecDeflate.h"
#include "codec_fixtures.h"
#include "codec_screens.h"

namespace {

using codecscreens::Screen;
using codecscreens::screen;

// The token rules, word by word: word 0 a literal when asked, a word equal to
// the next one (or the last word) starts a run of at most 65535.
std::vector<uint16_t> referenceRle(const std::vector<uint16_t>& w, bool firstLiteral) {
  std::vector<uint16_t> t;
  std::size_t i = 0;
  const std::size_t n = w.size();
  if (firstLiteral && n > 0) t.push_back(w[i++]);
  while (i < n) {
    if (i + 1 == n || w[i] == w[i + 1]) {
      std::size_t j = i;
      while (j < n && j - i < 65535 && w[j] == w[i]) ++j;
      t.insert(t.end(), {0, 0, uint16_t(j - i), w[i]});
      i = j;
    } else {
      t.push_back(w[i++]);
    }
  }
  return t;
}

std::vector<uint16_t> wordsOf(const uint8_t* p, std::size_t bytes) {
  std::vector<uint16_t> w(bytes / 2);
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = uint16_t(p[2 * i] | p[2 * i + 1] << 8);
  return w;
}

Bytes tokenBytes(const Bytes& bmp) { return wordsToBytes(referenceRle(wordsOf(bmp.data(), bmp.size()), true)); }

// Inflates a zlib stream that must end exactly at the end of z.
Bytes inflateWhole(const Bytes& z, std::size_t expected) {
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

// A word-layout image of codec type 3 built around a given zlib stream.
Bytes wordLayoutImage(std::size_t rleLength, const Bytes& z) {
  Bytes image;
  put32(image, uint32_t(4 + z.size()));
  put32(image, uint32_t(rleLength));
  image.insert(image.end(), z.begin(), z.end());
  return image;
}

// Sets the deflate threads for a scope, then back to the process's own.
struct DeflateThreads {
  explicit DeflateThreads(int n) { setDeflateWorkers(n); }
  ~DeflateThreads() { setDeflateWorkers(0); }
};

Bytes screenBmp(int w, int h, int bits, bool moved = false) {
  const Screen& s = screen(w, h, bits);
  if (!moved) return s.bmp;
  Bytes b(s.bmp.begin(), s.bmp.begin() + s.headerLength);
  b.insert(b.end(), s.large.begin(), s.large.end());
  return b;
}

// A 32-bit screen's pixels in a bitmap.
void fillBitmap(TBitmap& pic, const Screen& s) {
  pic.SetPixelFormat(pf32bit);
  pic.SetSize(s.width, s.height);
  std::memcpy(pic.Bits(), s.pixels(), s.bmp.size() - s.headerLength);
}

TEST(CodecRle, FastPathsFollowTheTokenRules) {
  std::mt19937 rng(7);
  for (int repeatEvery : {0, 2, 5, 40}) {   // how often a word equals the one before
    for (std::size_t n = 0; n <= 70; ++n) {
      for (int round = 0; round < 4; ++round) {
        std::vector<uint16_t> w(n);
        for (std::size_t i = 0; i < n; ++i)
          w[i] = (i > 0 && repeatEvery && rng() % repeatEvery == 0) ? w[i - 1] : uint16_t(rng() % 5);
        const Bytes raw = wordsToBytes(w);
        SCOPED_TRACE(testing::Message() << "n " << n << " repeat 1/" << repeatEvery << " round " << round);
        for (bool first : {true, false}) {
          std::vector<uint16_t> got(rleMaxTokens(n));
          got.resize(rleEncodeWords(raw.data(), n, first, got.data()));
          ASSERT_EQ(got, referenceRle(w, first)) << "firstLiteral " << first;
        }
        // Joined at every cut, the two parts code as the whole sequence.
        for (std::size_t cut = 0; cut <= n; ++cut) {
          std::vector<uint16_t> got(rleMaxTokens(n));
          got.resize(rleEncodeJoined(raw.data(), cut, raw.data() + 2 * cut, n - cut, got.data()));
          ASSERT_EQ(got, referenceRle(w, true)) << "cut at " << cut;
        }
      }
    }
  }
  // A run that starts in the first part and is longer than one token.
  std::vector<uint16_t> w(70010, 0);
  w[0] = 9;
  const Bytes raw = wordsToBytes(w);
  std::vector<uint16_t> got(rleMaxTokens(w.size()));
  got.resize(rleEncodeJoined(raw.data(), 3, raw.data() + 6, w.size() - 3, got.data()));
  EXPECT_EQ(got, (std::vector<uint16_t>{9, 0, 0, 65535, 0, 0, 0, 4474, 0}));
}

TEST(CodecSlices, SliceCountFollowsTheLengthOnly) {
  const struct {
    std::size_t n;
    int slices;
  } cases[] = {{0, 1},
               {2 * kDeflateSliceBytes - 1, 1},
               {2 * kDeflateSliceBytes, 2},
               {3u << 20, 12},
               {64u << 20, kMaxDeflateSlices}};
  for (const auto& c : cases) EXPECT_EQ(deflateSliceCount(c.n), c.slices) << c.n;
}

TEST(CodecSlices, SlicesFormOneZlibStreamOfTheTokens) {
  const struct {
    int w, h, bits, level;
  } pictures[] = {{1024, 768, 32, 5}, {1024, 768, 16, 5}, {1920, 1080, 32, 9}};
  for (const auto& p : pictures) {
    const Bytes tokens = tokenBytes(screenBmp(p.w, p.h, p.bits));
    const Bytes single = zlibPack(tokens, p.level);
    const uLong adler = adler32(1, tokens.data(), uInt(tokens.size()));
    for (int slices : {1, 2, 5, 12, 16}) {
      SCOPED_TRACE(testing::Message() << p.w << "x" << p.h << "x" << p.bits << " level " << p.level
                                      << ", " << slices << " slices");
      Bytes z{0xAB};  // appended after what the caller had
      ASSERT_TRUE(deflateToZlibSlices(tokens.data(), tokens.size(), p.level, slices, z));
      ASSERT_EQ(z[0], 0xAB);
      z.erase(z.begin());
      if (slices == 1) {
        EXPECT_EQ(z, single) << "one slice is compress2's stream";
      }
      EXPECT_EQ(inflateWhole(z, tokens.size()), tokens);
      EXPECT_EQ(zlibUnpack(z.data(), z.size(), tokens.size()), tokens) << "plain uncompress";
      ASSERT_GE(z.size(), 6u);
      EXPECT_EQ(z[0], single[0]);
      EXPECT_EQ(z[1], single[1]) << "the level's class in the header";
      const uint32_t tail = uint32_t(z[z.size() - 4]) << 24 | uint32_t(z[z.size() - 3]) << 16 |
                            uint32_t(z[z.size() - 2]) << 8 | z[z.size() - 1];
      EXPECT_EQ(tail, uint32_t(adler));
      // Each slice sees the 32 KiB before it: hardly larger than one stream.
      EXPECT_LE(z.size(), single.size() + single.size() / 50 + 64u * slices);
    }
  }
}

TEST(CodecSlices, FramesDecodeIdenticallyAcrossSliceCounts) {
  for (const Bytes& bmp : {screenBmp(1024, 768, 32), screenBmp(1024, 768, 32, true),
                           screenBmp(1920, 1080, 16)}) {
    const Bytes tokens = tokenBytes(bmp);
    ASSERT_GT(deflateSliceCount(tokens.size()), 1) << "the automatic cut must be exercised";
    RecordingHost host;
    for (int slices : {1, 3, 12}) {
      Bytes z;
      ASSERT_TRUE(deflateToZlibSlices(tokens.data(), tokens.size(), 5, slices, z));
      const Bytes image = wordLayoutImage(tokens.size(), z);
      Bytes back;
      ASSERT_EQ(decodeFrameImageBytes(image.data() + 4, image.size() - 4, 3, back, host), 1);
      EXPECT_TRUE(back == bmp) << slices << " slices";
    }
    // The encoder's own image: the automatic cut, the same tokens.
    Bytes image;
    {
      DeflateThreads two(2);
      ASSERT_EQ(encodeFrameImageBytes(bmp.data(), bmp.size(), 3, image), 1);
    }
    EXPECT_EQ(i32at(image, 0), int32_t(image.size() - 4));
    EXPECT_EQ(i32at(image, 4), int32_t(tokens.size()));
    EXPECT_EQ(zlibUnpack(image.data() + 8, image.size() - 8, tokens.size()), tokens);
    Bytes back;
    ASSERT_EQ(decodeFrameImageBytes(image.data() + 4, image.size() - 4, 3, back, host), 1);
    EXPECT_TRUE(back == bmp);
    EXPECT_TRUE(host.messages.empty());
  }
  // The extended layout (mode 3, no colour reduction) takes the same road.
  const Screen& s = screen(1024, 768, 32);
  Bytes pixels(s.bmp.begin() + s.headerLength, s.bmp.end());
  Bytes image;
  ASSERT_EQ(encodeReducedFrameBytes(s.bmp.data(), s.headerLength, pixels.data(), 3, true, 0, image), 1);
  RecordingHost host;
  Bytes back;
  ASSERT_EQ(decodeFrameImageBytes(image.data() + 4, image.size() - 4, 1, back, host), 1);
  EXPECT_TRUE(back == s.bmp);
}

// A desktop screen with black sprinkled over it: zero words alone, in pairs
// and in runs, so that run tokens (and zero literals that look like their
// start) fall at every offset, also across the slices the decoder inflates
// its tokens through.
Bytes sprinkledBmp(int w, int h, int bits, uint32_t seed) {
  const Screen& s = screen(w, h, bits);
  Bytes b = s.bmp;
  std::mt19937 rng(seed);
  for (std::size_t at = std::size_t(s.headerLength); at + 8 <= b.size(); at += 2 + 2 * (rng() % 97)) {
    const std::size_t words = rng() % 4 == 0 ? 1 + rng() % 40 : 1 + rng() % 3;
    std::memset(b.data() + at, 0, std::min(2 * words, b.size() - at));
  }
  return b;
}

// A decoder whose buffers hold an earlier picture inflates the tokens a
// slice at a time straight into the picture: the same bytes as a fresh
// decoder, for pictures larger and smaller than the one before, 16 and 32
// bits, zlib (codec type 2) and the screen deflate encoder (type 3).
TEST(CodecSlices, WarmDecoderGivesTheFreshDecodersPicture) {
  const Bytes pictures[] = {sprinkledBmp(1024, 768, 32, 1), sprinkledBmp(1000, 700, 16, 2),
                            screenBmp(1024, 768, 32, true),  sprinkledBmp(333, 251, 32, 3),
                            sprinkledBmp(1024, 768, 16, 4),  sprinkledBmp(1030, 769, 32, 5)};
  FrameImageDecoder warm;
  Bytes reused;
  RecordingHost host;
  for (int type : {2, 3}) {
    for (const Bytes& bmp : pictures) {
      Bytes image;
      ASSERT_EQ(encodeFrameImageBytes(bmp.data(), bmp.size(), type, image), 1);
      for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(warm.decode(image.data() + 4, image.size() - 4, type, host), 1);
        EXPECT_TRUE(warm.bmp() == bmp) << "type " << type << ", " << bmp.size() << " bytes, pass " << pass;
        ASSERT_EQ(decodeFrameImageBytes(image.data() + 4, image.size() - 4, type, reused, host), 1);
        EXPECT_TRUE(reused == bmp) << "type " << type << ", " << bmp.size() << " bytes, pass " << pass;
      }
    }
  }
  EXPECT_TRUE(host.messages.empty());
}

// Whatever a warm decoder is given, it answers as a fresh one: the same
// result, message and picture, for a damaged check value, a wrong stored
// length, a stream cut short or with bytes after it, and bytes changed
// anywhere in the deflate data.
TEST(CodecSlices, WarmDecoderRefusesWhatAFreshOneRefuses) {
  const Bytes bmp = sprinkledBmp(640, 480, 32, 6);
  Bytes image;
  ASSERT_EQ(encodeFrameImageBytes(bmp.data(), bmp.size(), 3, image), 1);
  const Bytes good(image.begin() + 4, image.end());  // rleLength, then the zlib stream
  const int32_t rleLength = i32at(good, 0);
  struct Case {
    std::string name;
    Bytes image;
  };
  std::vector<Case> cases;
  auto damaged = [&](std::string name, const std::function<void(Bytes&)>& change) {
    Bytes d = good;
    change(d);
    cases.push_back({std::move(name), std::move(d)});
  };
  damaged("check value", [](Bytes& d) { d.back() ^= 1; });
  damaged("check value cut", [](Bytes& d) { d.resize(d.size() - 2); });
  damaged("bytes after the stream", [](Bytes& d) { d.insert(d.end(), {1, 2, 3}); });
  for (int delta : {-2, -1, 1, 2})
    damaged("rleLength " + std::to_string(delta), [&](Bytes& d) { putI32(d.data(), rleLength + delta); });
  for (std::size_t cut : {std::size_t(6), good.size() / 3, good.size() - 5})
    damaged("cut at " + std::to_string(cut), [&](Bytes& d) { d.resize(cut); });
  std::mt19937 rng(9);
  for (int round = 0; round < 150; ++round)
    damaged("byte changed, round " + std::to_string(round),
            [&](Bytes& d) { d[4 + rng() % (d.size() - 4)] ^= uint8_t(1 + rng() % 255); });

  int refused = 0;
  for (const Case& c : cases) {
    FrameImageDecoder warm, fresh;
    RecordingHost quiet, warmHost, freshHost;
    ASSERT_EQ(warm.decode(good.data(), good.size(), 3, quiet), 1);
    const int rc = warm.decode(c.image.data(), c.image.size(), 3, warmHost);
    EXPECT_EQ(rc, fresh.decode(c.image.data(), c.image.size(), 3, freshHost)) << c.name;
    EXPECT_EQ(warmHost.messages, freshHost.messages) << c.name;
    if (rc == 1) {
      EXPECT_TRUE(warm.bmp() == fresh.bmp()) << c.name;
    } else {
      ++refused;
    }
  }
  EXPECT_GE(refused, 12) << "the check value, lengths and cuts must be refused";
}

TEST(CodecSlices, OneThreadAndMoreWriteTheSameSlices) {
  const Bytes bmp = screenBmp(1024, 768, 32, true);
  const Bytes tokens = tokenBytes(bmp);
  const Bytes single = zlibPack(tokens, 5);
  Bytes sliced;
  for (int workers : {1, 2, 4, 3}) {
    DeflateThreads threads(workers);
    Bytes image;
    ASSERT_EQ(encodeFrameImageBytes(bmp.data(), bmp.size(), 3, image), 1);
    const Bytes z(image.begin() + 8, image.end());
    EXPECT_TRUE(z != single);
    if (sliced.empty())
      sliced = z;
    else
      EXPECT_TRUE(z == sliced) << workers << " threads: the cut does not depend on them";
  }
  EXPECT_EQ(zlibUnpack(sliced.data(), sliced.size(), tokens.size()), tokens);
}

TEST(CodecSlices, EncodersOnSeveralThreadsAtOnce) {
  // One encoder has the worker threads, the others deflate on their own.
  DeflateThreads four(4);
  const Bytes pictures[] = {screenBmp(1024, 768, 32), screenBmp(1024, 768, 32, true),
                            screenBmp(1920, 1080, 16), screenBmp(1920, 1080, 32)};
  bool ok[4] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      bool good = true;
      for (int round = 0; round < 3 && good; ++round) {
        Bytes image, back;
        RecordingHost host;
        good = encodeFrameImageBytes(pictures[t].data(), pictures[t].size(), 3, image) == 1 &&
               decodeFrameImageBytes(image.data() + 4, image.size() - 4, 3, back, host) == 1 &&
               back == pictures[t];
      }
      ok[t] = good;
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(ok[t]) << "picture " << t;
}

TEST(CodecSlices, RefusesWhatZlibWouldRefuse) {
  const Bytes tokens(1000, 7);
  for (const auto& bad : {std::make_pair(0, 1), std::make_pair(10, 1), std::make_pair(5, 0)}) {
    Bytes out{1, 2, 3};
    EXPECT_FALSE(deflateToZlibSlices(tokens.data(), tokens.size(), bad.first, bad.second, out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
  }
  // More slices than bytes: still one valid stream.
  Bytes z;
  ASSERT_TRUE(deflateToZlibSlices(tokens.data(), 3, 5, 8, z));
  EXPECT_EQ(zlibUnpack(z.data(), z.size(), 3), Bytes(3, 7));
}

// ---- the bitmap entry reads the pixels where they lie ----------------------------

TEST(CodecBitmapEntry, EncodesTheBmpFileImageTheBitmapSaves) {
  struct Case {
    const char* name;
    TPixelFormat pf;
    int w, h;
    bool black;  // all-zero pixels: the header's last zero words run on into them
  } cases[] = {
      {"16-bit odd width", pf16bit, 7, 5, false}, {"24-bit odd width", pf24bit, 5, 3, false},
      {"32-bit", pf32bit, 9, 4, false},           {"8-bit with palette", pf8bit, 6, 2, false},
      {"black 32-bit", pf32bit, 300, 2, true},    {"black 24-bit", pf24bit, 30000, 3, true},
  };
  std::mt19937 rng(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap pic;
    pic.SetPixelFormat(c.pf);
    pic.SetSize(c.w, c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < pic.Stride(); ++x) pic.ScanLine(y)[x] = c.black ? 0 : uint8_t(rng() % 3 ? x / 8 : rng());
    TMemoryStream saved;
    pic.SaveToStream(saved);
    Bytes want;
    ASSERT_EQ(encodeFrameImageBytes(saved.Memory(), std::size_t(saved.Size()), 3, want), 1);
    TMemoryStream out;
    RecordingHost host;
    ASSERT_EQ(encodeFrameImage(pic, out, 3, host), 1);
    EXPECT_TRUE(out.Bytes() == want);
  }
  // A full 32-bit screen: the sliced deflate through the bitmap entry.
  const Screen& s = screen(1024, 768, 32);
  TBitmap pic;
  fillBitmap(pic, s);
  TMemoryStream out;
  RecordingHost host;
  ASSERT_EQ(encodeFrameImage(pic, out, 3, host), 1);
  TMemoryStream saved;
  pic.SaveToStream(saved);
  Bytes want;
  ASSERT_EQ(encodeFrameImageBytes(saved.Memory(), std::size_t(saved.Size()), 3, want), 1);
  EXPECT_TRUE(out.Bytes() == want);
  Bytes back;
  ASSERT_EQ(decodeFrameImageBytes(want.data() + 4, want.size() - 4, 3, back, host), 1);
  EXPECT_TRUE(back == saved.Bytes());
}

}  // namespace

// ---- a recording's encoder keeps the bands that did not change -------------------

// Pictures of one recording in turn, as the .lx tick hands them over: each
// image inflates with plain zlib to the reference coder's tokens, decodes to
// its picture and is byte for byte the image a fresh encoder writes for it,
// on one thread or several; the bands taken over are those where nothing
// changed. A black picture's runs cross the bands (some bands then start no
// token at all); pictures of other sizes come in between, and 16-bit ones,
// whose bands zlib deflates.
TEST(CodecFrameEncoder, KeepsUnchangedBandsAndWritesWhatAFreshEncoderWrites) {
  const Screen& s = screen(1920, 1080, 32);
  auto withPixels = [](const Screen& on, const Bytes& pixels) {
    Bytes b(on.bmp.begin(), on.bmp.begin() + on.headerLength);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  };
  const Bytes desk = s.bmp, typed = withPixels(s, s.small), moved = withPixels(s, s.large);
  const Bytes black = withPixels(s, Bytes(s.small.size(), 0));
  const Bytes small32 = screenBmp(1024, 768, 32), small16 = screenBmp(1024, 768, 16);
  const Screen& s16 = screen(1920, 1080, 16);
  const Bytes typed16 = withPixels(s16, s16.small), moved16 = withPixels(s16, s16.large);
  // Any: bands of another size may hold the same tokens (flat background).
  enum Kept { All, AllButOneOrTwo, Some, None, Any };
  const struct {
    const char* name;
    const Bytes& bmp;
    int threads;
    Kept kept;
  } steps[] = {
      {"desktop", desk, 1, None},          {"the same again", desk, 1, All},
      {"a few words typed", typed, 1, AllButOneOrTwo}, {"back", desk, 3, AllButOneOrTwo},
      {"a window moved", moved, 1, Some},  {"black", black, 1, None},
      {"black again", black, 2, All},      {"desktop after black", desk, 1, None},
      {"1024x768", small32, 1, Any},       {"1024x768 again", small32, 1, All},
      {"16-bit", small16, 1, None},        {"1920x1080 again", typed, 1, Any},
      {"16-bit desktop", s16.bmp, 1, None}, {"16-bit, a few words typed", typed16, 1, AllButOneOrTwo},
      {"16-bit, the same again", typed16, 2, All}, {"16-bit, a window moved", moved16, 1, Some},
  };
  FrameImageEncoder encoder;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    DeflateThreads threads(step.threads);
    const Bytes& bmp = step.bmp;
    const int headerLength = bmp[10];
    Bytes image{0xAB};  // appended after what the caller had
    ASSERT_EQ(encoder.encode(bmp.data(), headerLength, bmp.data() + headerLength, bmp.size() - headerLength, 3,
                             image),
              1);
    ASSERT_EQ(image[0], 0xAB);
    image.erase(image.begin());
    const int bands = encoder.bands(), kept = encoder.bandsKept();
    if (step.kept == All) {
      EXPECT_EQ(kept, bands);
    } else if (step.kept == AllButOneOrTwo) {
      EXPECT_GE(kept, bands - 2);
      EXPECT_LT(kept, bands);
    } else if (step.kept == Some) {
      EXPECT_GT(kept, 0);
      EXPECT_LT(kept, bands - 2);
    } else if (step.kept == None) {
      EXPECT_EQ(kept, 0);
    }
    EXPECT_EQ(bands, int((bmp.size() - headerLength - 1) / kEncoderBandBytes + 1));

    FrameImageEncoder fresh;
    Bytes again;
    ASSERT_EQ(fresh.encode(bmp.data(), headerLength, bmp.data() + headerLength, bmp.size() - headerLength, 3, again),
              1);
    EXPECT_TRUE(image == again) << "the image depends on the bands kept";
    const Bytes tokens = tokenBytes(bmp);
    EXPECT_EQ(i32at(image, 0), int32_t(image.size() - 4));
    EXPECT_EQ(i32at(image, 4), int32_t(tokens.size()));
    EXPECT_TRUE(inflateWhole(Bytes(image.begin() + 8, image.end()), tokens.size()) == tokens);
    RecordingHost host;
    Bytes back;
    ASSERT_EQ(decodeFrameImageBytes(image.data() + 4, image.size() - 4, 3, back, host), 1);
    EXPECT_TRUE(back == bmp);
  }
}

// Changes at a band's edge, where the last token of one band reads into the
// next: a word that comes to equal the one before it across the cut (a
// literal becomes a run), a run across the cut that grows or shrinks, a
// change inside the words such a run covers, runs that start elsewhere in
// bands that did not change. Each picture, after the one
// before it, is written as a fresh encoder writes it and decodes to itself.
TEST(CodecFrameEncoder, ChangesAtTheCutBetweenBands) {
  const std::size_t cut = kEncoderBandBytes;  // byte offset of band 1 in the pixels
  Bytes base = screenBmp(256, 512, 32);       // four bands of flat colour, gradient and text
  const std::size_t header = base[10];
  auto at = [&](Bytes b, std::size_t from, std::size_t n, uint8_t v) {
    std::fill(b.begin() + header + from, b.begin() + header + from + n, v);
    return b;
  };
  Bytes equalAcross = base;  // the first word of band 1 equals the last of band 0
  equalAcross[header + cut] = base[header + cut - 2];
  equalAcross[header + cut + 1] = base[header + cut - 1];
  const Bytes runAcross = at(base, cut - 40, 80, 0x11);
  const Bytes longerRun = at(runAcross, cut + 40, 20, 0x11);
  const Bytes brokenRun = at(runAcross, cut + 10, 2, 0x22);
  const Bytes runFromBand0 = at(base, cut - 6, 6, 0x33);
  // Black: runs of 65535 words, each crossing into the next band; one word
  // set early moves where every later run, and band, starts.
  const Bytes black = at(base, 0, base.size() - header, 0);
  const Bytes shifted = at(black, 100, 2, 0x44);
  const struct {
    const char* name;
    const Bytes& bmp;
  } steps[] = {{"base", base},           {"equal across the cut", equalAcross}, {"base again", base},
               {"a run across", runAcross}, {"the run longer", longerRun},      {"the run broken", brokenRun},
               {"the run whole", runAcross}, {"a run up to the cut", runFromBand0}, {"base at last", base},
               {"black", black},             {"black, its runs moved", shifted},   {"black again", black}};
  FrameImageEncoder encoder;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const Bytes& bmp = step.bmp;
    Bytes image, fresh;
    ASSERT_EQ(encoder.encode(bmp.data(), header, bmp.data() + header, bmp.size() - header, 3, image), 1);
    FrameImageEncoder other;
    ASSERT_EQ(other.encode(bmp.data(), header, bmp.data() + header, bmp.size() - header, 3, fresh), 1);
    EXPECT_TRUE(image == fresh);
    RecordingHost host;
    Bytes back;
    ASSERT_EQ(decodeFrameImageBytes(image.data() + 4, image.size() - 4, 3, back, host), 1);
    EXPECT_TRUE(back == bmp);
  }
}

// The bitmap entry: the pixels where they lie, the image appended at the
// stream's end; a type the codec does not know writes nothing.
TEST(CodecFrameEncoder, BitmapEntryWritesTheImageOfTheSavedBitmap) {
  const Screen& s = screen(1024, 768, 32);
  TBitmap pic;
  fillBitmap(pic, s);
  TMemoryStream saved;
  pic.SaveToStream(saved);
  FrameImageEncoder encoder;
  RecordingHost host;
  TMemoryStream out;
  out.WriteBuffer("ab", 2);
  for (int round = 0; round < 2; ++round) {
    FrameImageEncoder fresh;
    Bytes want;
    const uint8_t* bmp = saved.Memory();
    const std::size_t headerLength = bmp[10];  // the bands are counted from the pixels
    ASSERT_EQ(fresh.encode(bmp, headerLength, bmp + headerLength, std::size_t(saved.Size()) - headerLength, 3, want),
              1);
    const int64_t at = out.Size();
    ASSERT_EQ(encoder.encode(pic, out, 3, host), 1);
    EXPECT_EQ(out.Position(), out.Size());
    EXPECT_TRUE(Bytes(out.Bytes().begin() + at, out.Bytes().end()) == want);
    EXPECT_EQ(encoder.bandsKept(), round ? encoder.bands() : 0);
  }
  const int64_t size = out.Size();
  EXPECT_EQ(encoder.encode(pic, out, 4, host), -1);
  EXPECT_EQ(out.Size(), size);
  EXPECT_TRUE(host.messages.empty());
}
