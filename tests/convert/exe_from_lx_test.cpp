// The EXE generator against the independent EXE checker: every frame of the
// written EXE, replayed, is the .lx frame it came from (lossless codecs byte
// for byte in 5-6-5, JPEG within a tolerance); whole pictures stand exactly
// at multiples of k; cursor icons are stored only when they change; the
// header, lists, settings and trailer are where the layout puts them; a
// cancelled run is a shorter complete file; a damaged recording is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "exe_fixtures.h"

namespace {

using exefix::Depth;
using exefix::Scene;

// The recording: records 0..n-1 of the scene; lines[i] names the record of
// frame i. Record r's cursor: at (r, 2r) with an icon that changes every
// third record; record 4 has no cursor block, record 7 a block without icon.
Bytes recording(const Scene& s, Depth d, const std::vector<int>& lines, bool cursor = true,
                const std::string& mouse = "3\r\n10\r\n12\r\n1\r\n0\r\n0\r\n0\r\n0\r\n") {
  int records = 0;
  for (int l : lines) records = std::max(records, l + 1);
  std::vector<lxwrite::Record> rs;
  for (int r = 0; r < records; ++r) {
    lxwrite::Record rec;
    rec.bmp = s.bmp(r, d);
    rec.cursorBlock = cursor && r != 4;
    rec.x = r;
    rec.y = 2 * r;
    if (r != 7) rec.icon = lxwrite::solidIcon(exefix::kRgb[2 + r / 3 % 6]);
    rs.push_back(rec);
  }
  lxwrite::Header h;
  h.width = s.w;
  h.height = s.h;
  h.hasCursor = cursor ? 1 : 0;
  h.pixelFormat = exefix::pixelFormatOf(d);
  h.soundSource = 2;
  return lxwrite::build(h, rs, lines, mouse);
}

std::vector<int> heldLines(int frames) {  // frames 5..7 hold record 5
  std::vector<int> l;
  for (int i = 0, r = 0; i < frames; ++i) l.push_back(i >= 5 && i < 8 ? 5 : (r = i < 8 ? i : i - 2));
  return l;
}

ExeFromLxOptions options(int codec, int k, TPixelFormat work = pf16bit) {
  ExeFromLxOptions o;
  o.keyFrameInterval = k;
  o.msPerFrame = 333;
  o.workFormat = work;
  o.playSettings.imageCodec = codec;
  o.playSettings.soundCodec = 1;
  o.caption.text = "caption";
  o.caption.x = 7;
  o.caption.fontName = "SimSun";
  return o;
}

// Mean difference of the 8-bit channels of two 5-6-5 pictures over the
// whole picture and over its worst 8 x 8 block.
void difference(const execheck::Picture& a, const execheck::Picture& b, double& mean, double& worstBlock) {
  std::vector<double> blocks(std::size_t((a.w + 7) / 8 * ((a.h + 7) / 8)), 0), counts(blocks.size(), 0);
  double sum = 0;
  for (int y = 0; y < a.h && a.px.size() == b.px.size(); ++y)
    for (int x = 0; x < a.w; ++x) {
      const std::size_t i = std::size_t(y) * a.w + x;
      const uint32_t p = framecheck::from565(a.px[i]), q = framecheck::from565(b.px[i]);
      double d = 0;
      for (int sh : {0, 8, 16}) d += std::abs(int(p >> sh & 255) - int(q >> sh & 255)) / 3.0;
      sum += d;
      const std::size_t blk = std::size_t(y / 8 * ((a.w + 7) / 8) + x / 8);
      blocks[blk] += d;
      counts[blk] += 1;
    }
  mean = a.px.empty() ? 0 : sum / double(a.px.size());
  worstBlock = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (counts[i] > 0) worstBlock = std::max(worstBlock, blocks[i] / counts[i]);
}

struct GenRun {
  const char* name;
  Depth depth;
  int codec;
  int k;
  TPixelFormat work;
  int frames;
};

// JPEG: mean channel error at most 4 of 255 over the picture and 24 over
// any 8 x 8 block (single saturated pixels lose most to chroma
// subsampling; a block left out would be about 60).
constexpr double kJpegMean = 4.0;
constexpr double kJpegBlock = 24.0;

const GenRun kRuns[] = {
    {"16-bit, codec 3, k 4", Depth::Bits16, 3, 4, pf16bit, 14},
    {"16-bit, codec 1, k 1", Depth::Bits16, 1, 1, pf16bit, 10},
    {"16-bit, codec 2, k 100", Depth::Bits16, 2, 100, pf16bit, 14},
    {"16-bit as 256 colours, codec 3", Depth::Bits16, 3, 5, pf8bit, 12},
    {"8-bit, codec 1, k 100", Depth::Bits8, 1, 100, pf8bit, 12},
    {"8-bit, codec 3 in 16-bit work", Depth::Bits8, 3, 6, pf16bit, 12},
    {"24-bit (a JPEG-made recording), codec 3", Depth::Bits24, 3, 100, pf16bit, 14},
    {"16-bit, JPEG, k 4", Depth::Bits16, 0, 4, pf16bit, 12},
    {"8-bit, JPEG: every frame whole", Depth::Bits8, 0, 100, pf16bit, 8},
    {"one frame", Depth::Bits16, 3, 100, pf16bit, 1},
};

TEST(ExeFromLx, EveryFrameReplaysItsRecordingFrame) {
  const Scene scene;
  for (const GenRun& run : kRuns) {
    SCOPED_TRACE(run.name);
    const std::vector<int> lines = heldLines(run.frames);
    const exefix::Made m = exefix::make(recording(scene, run.depth, lines), options(run.codec, run.k, run.work));
    ASSERT_EQ(m.result.status, ExeFromLxStatus::Done);
    EXPECT_EQ(m.result.framesWritten, run.frames);
    EXPECT_TRUE(m.messages.empty());
    const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.dataStart, 0);
    EXPECT_EQ(p.pictures, exefix::stub().size() + 4);
    EXPECT_EQ(p.header[3], run.frames);
    EXPECT_EQ(p.header[4], exefix::pixelFormatOf(run.depth)) << "the recording's own format";
    EXPECT_EQ(p.header[5], 333);
    EXPECT_EQ(p.header[8], 2) << "other fields copied";
    const std::vector<execheck::Picture> replayed = execheck::replay(p);
    ASSERT_EQ(replayed.size(), std::size_t(run.frames));
    for (int n = 0; n < run.frames; ++n) {
      const execheck::Picture want = scene.picture(lines[std::size_t(n)]);
      if (run.codec == 0) {
        double mean;
        double worst;
        difference(replayed[std::size_t(n)], want, mean, worst);
        EXPECT_LE(mean, kJpegMean) << "frame " << n;
        EXPECT_LE(worst, kJpegBlock) << "frame " << n;
      } else {
        EXPECT_EQ(replayed[std::size_t(n)].px, want.px) << "frame " << n;
      }
    }
    // Whole pictures at multiples of k (every frame for 8-bit JPEG), each
    // listed with its offset; nothing else is whole.
    const bool everyFrame = run.codec == 0 && run.depth == Depth::Bits8;
    std::vector<std::string> keys;
    for (int n = 0; n < run.frames; ++n) {
      const execheck::Frame& f = p.frames[std::size_t(n)];
      const bool key = n == 0 || n % run.k == 0 || everyFrame;
      if (key) {
        keys.push_back(std::to_string(n));
        keys.push_back(std::to_string(f.offset - p.pictures));
      }
      if (n == 0) continue;
      const bool whole = f.updates.size() == 1 && f.updates[0].left == 0 && f.updates[0].top == 0 &&
                         f.updates[0].right == scene.w && f.updates[0].bottom == scene.h;
      EXPECT_EQ(whole, key) << "frame " << n;
      if (!key && lines[std::size_t(n)] == lines[std::size_t(n) - 1]) {
        EXPECT_TRUE(f.updates.empty()) << "held frame " << n << " stores no picture";
      }
    }
    EXPECT_EQ(execheck::lines(p.frameListText), keys);
    EXPECT_EQ(keys[1], "160");
  }
}

// Cursor blocks: the recording's position, the icon in full at frame 0, at
// key frames and where it changed, else 0; a record without a block or
// without icon keeps the frame before's.
TEST(ExeFromLx, CursorIconsStoredOnlyOnChange) {
  const Scene scene;
  const std::vector<int> lines = heldLines(14);
  const exefix::Made m = exefix::make(recording(scene, Depth::Bits16, lines), options(3, 10));
  const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
  ASSERT_TRUE(p.ok);
  int x = -1000, y = -1000;
  Bytes icon, written;
  for (int n = 0; n < 14; ++n) {
    const int r = lines[std::size_t(n)];
    if (r != 4) x = r, y = 2 * r;
    if (r != 4 && r != 7) icon = lxwrite::solidIcon(exefix::kRgb[2 + r / 3 % 6]);
    const execheck::Frame& f = p.frames[std::size_t(n)];
    EXPECT_EQ(f.cursorX, x) << "frame " << n;
    EXPECT_EQ(f.cursorY, y) << "frame " << n;
    const bool full = n % 10 == 0 || icon != written;
    if (full) {
      EXPECT_EQ(f.icon, icon) << "frame " << n;
      written = icon;
    } else {
      EXPECT_EQ(f.iconLength, 0) << "frame " << n;
    }
  }
  // Without cursor blocks the records start with the picture.
  const exefix::Made bare = exefix::make(recording(scene, Depth::Bits16, lines, false), options(3, 10));
  const execheck::ParsedExe q = execheck::parseExe(bare.file, false, false);
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.header[9], 0);
}

// A frame whose own record repeats the picture before: its record is the
// cursor block (the icon unchanged: 0) and the end marker.
TEST(ExeFromLx, UnchangedFrameStoresOnlyItsCursor) {
  const Scene scene;
  std::vector<lxwrite::Record> rs(2);
  for (int r = 0; r < 2; ++r) {
    rs[std::size_t(r)].bmp = scene.bmp(0, Depth::Bits16);
    rs[std::size_t(r)].cursorBlock = true;
    rs[std::size_t(r)].x = 3 + r;
    rs[std::size_t(r)].icon = lxwrite::solidIcon(0x00FF00);
  }
  lxwrite::Header h;
  h.width = scene.w;
  h.height = scene.h;
  h.hasCursor = 1;
  const exefix::Made m = exefix::make(lxwrite::build(h, rs, {0, 1}), options(3, 100));
  const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.frames[1].size, 16u) << "x, y, icon length 0, -1";
  EXPECT_EQ(p.frames[1].cursorX, 4);
  EXPECT_TRUE(p.frames[1].updates.empty());
}

// 8-bit frames with the same indices under another colour table changed
// every pixel.
TEST(ExeFromLx, NewColourTableChangesTheWholePicture) {
  const Scene scene;
  std::vector<uint32_t> table(exefix::kRgb, exefix::kRgb + 8), swapped = table;
  std::swap(swapped[0], swapped[1]);
  std::vector<lxwrite::Record> rs(2);
  rs[0].bmp = lxwrite::bmp8(scene.w, scene.h, table, [&](int x, int y) { return uint8_t(scene.at(x, y, 0)); });
  rs[1].bmp = lxwrite::bmp8(scene.w, scene.h, swapped, [&](int x, int y) { return uint8_t(scene.at(x, y, 0)); });
  lxwrite::Header h;
  h.width = scene.w;
  h.height = scene.h;
  h.pixelFormat = 3;
  const exefix::Made m = exefix::make(lxwrite::build(h, rs, {0, 1}), options(1, 100, pf8bit));
  const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
  ASSERT_TRUE(p.ok);
  const auto replayed = execheck::replay(p);
  ASSERT_EQ(replayed.size(), 2u);
  execheck::Picture want = scene.picture(0);
  for (uint16_t& px : want.px) px = px == 0x0000 ? 0xFFFF : px == 0xFFFF ? 0x0000 : px;
  EXPECT_EQ(replayed[1].px, want.px);
}

TEST(ExeFromLx, RatesGiveMillisecondsPerFrame) {
  const struct { double rate; int ms; } rows[] = {{0.5, 2000}, {3, 333}, {12.5, 80}, {50, 20}, {7, 142}};
  for (const auto& r : rows) EXPECT_EQ(exeMsPerFrame(r.rate), r.ms) << r.rate;
  ExeFromLxOptions o = options(3, 100);
  o.msPerFrame = exeMsPerFrame(0.5);
  const exefix::Made m = exefix::make(recording(Scene(), Depth::Bits16, {0, 1}), o);
  EXPECT_EQ(execheck::parseExe(m.file, false, false).header[5], 2000);
  EXPECT_EQ(exeFrameLabel(120, 0).str(), std::string("共120帧"));
  EXPECT_EQ(exeFrameLabel(120, 4).str(), std::string("共120帧,正在处理第5帧"));
}

TEST(ExeFromLx, MouseListOnlyWhenKept) {
  const std::string mouse = "1\r\n5\r\n6\r\n2\r\n0\r\n0\r\n0\r\n0\r\n";
  const Bytes lx = recording(Scene(), Depth::Bits16, {0, 1, 2}, true, mouse);
  for (int keep : {0, 1}) {
    ExeFromLxOptions o = options(3, 100);
    o.playSettings.hasMouseList = keep;
    const exefix::Made m = exefix::make(lx, o);
    const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
    ASSERT_TRUE(p.ok) << keep;  // frames end exactly where the lists begin
    EXPECT_EQ(p.mouseText, keep ? mouse : std::string());
  }
}

// Closing the progress window at frame 6: frames 0..5 are stored, the
// header says 6, and the file ends in its lists, settings and trailer.
TEST(ExeFromLx, CancelGivesAShorterCompleteFile) {
  const Scene scene;
  const std::vector<int> lines = heldLines(14);
  const exefix::Made m = exefix::make(recording(scene, Depth::Bits16, lines), options(3, 4), 6);
  EXPECT_EQ(m.result.status, ExeFromLxStatus::Cancelled);
  EXPECT_EQ(m.result.framesWritten, 6);
  const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.header[3], 6);
  const auto replayed = execheck::replay(p);
  ASSERT_EQ(replayed.size(), 6u);
  EXPECT_EQ(replayed[5].px, scene.picture(lines[5]).px);
  EXPECT_EQ(execheck::lines(p.frameListText).size(), 4u) << "key frames 0 and 4";
  EXPECT_EQ(p.imageCodec, 3);
}

// The caption: 40 bytes of text keep at most 39 bytes of whole CP936
// characters and a NUL; the font name at most 19 bytes and a NUL.
TEST(ExeFromLx, CaptionFieldsAreCutToWholeCharacters) {
  ExeFromLxOptions o = options(3, 100);
  std::string text = "a";
  for (int i = 0; i < 20; ++i) text += "\xC4\xE3";  // 41 bytes: "a" and 20 double-byte characters
  o.caption.text = text;
  o.caption.fontName = std::string(25, 'F');
  o.caption.y = -3;
  o.caption.fontColour = 0x123456;
  o.caption.bold = 1;
  const exefix::Made m = exefix::make(recording(Scene(), Depth::Bits16, {0}), o);
  const execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
  ASSERT_TRUE(p.ok);
  Bytes clear = p.caption;
  for (int i = 0; i < 40; ++i) clear[std::size_t(i)] ^= uint8_t(100 - 4 * i);
  EXPECT_EQ(std::string(clear.begin(), clear.begin() + 39), text.substr(0, 39));
  EXPECT_EQ(clear[39], 0);
  for (const Bytes& cut : {exefix::make(recording(Scene(), Depth::Bits16, {0}), [&] {
         ExeFromLxOptions q = o;
         q.caption.text = "b" + text;  // 42 bytes: the 39th byte would split a character
         return q;
       }()).file}) {
    const execheck::ParsedExe pc = execheck::parseExe(cut, false, false);
    Bytes c = pc.caption;
    for (int i = 0; i < 40; ++i) c[std::size_t(i)] ^= uint8_t(100 - 4 * i);
    EXPECT_EQ(std::string(c.begin(), c.begin() + 38), ("b" + text).substr(0, 38));
    EXPECT_EQ(c[38], 0);
    EXPECT_EQ(c[39], 0);
  }
  EXPECT_EQ(get32(p.caption, 40), 7);
  EXPECT_EQ(get32(p.caption, 44), -3);
  EXPECT_EQ(std::string(p.caption.begin() + 52, p.caption.begin() + 72), std::string(19, 'F') + '\0');
  EXPECT_EQ(get32(p.caption, 72), 0x123456);
  EXPECT_EQ(p.caption[76], 1);
}

TEST(ExeFromLx, SoundHeadPlacesThePictures) {
  TempDir dir;
  Bytes wav = {'R', 'I', 'F', 'F'};
  for (int i = 0; i < 3000; ++i) wav.push_back(uint8_t(i * 7));
  writeAll(dir.file("s.wav"), wav);
  const Bytes lx = recording(Scene(), Depth::Bits16, {0, 1, 2});
  for (int codec : {1, 2}) {
    const exefix::Made m = exefix::make(lx, options(3, 100), -1, dir.path("s.wav"), codec);
    EXPECT_EQ(m.soundHead, 1);
    ExeFromLxOptions o = options(3, 100);
    execheck::ParsedExe p = execheck::parseExe(m.file, false, false);
    ASSERT_TRUE(p.ok);
    EXPECT_GT(p.dataStart, 0);
    p.soundCodec = codec;
    EXPECT_EQ(execheck::unpackSound(m.file, p), wav);
    EXPECT_EQ(execheck::replay(p).size(), 3u);
  }
  const exefix::Made none = exefix::make(lx, options(3, 100), -1, dir.path("missing.wav"));
  EXPECT_EQ(none.soundHead, 1);
  EXPECT_EQ(get32(none.file, exefix::stub().size()), 0);
}

// Damaged recordings: Failed, one message, and nothing after the sound head.
TEST(ExeFromLx, DamagedRecordingsAreRefused) {
  const Scene scene;
  const Bytes good = recording(scene, Depth::Bits16, heldLines(10));
  auto setLine = [&](Bytes b, int line, const std::string& value) {
    // Rebuilds the index with one line replaced (the trailer and length follow it).
    const std::size_t len = std::size_t(get32(b, b.size() - 44));
    const std::size_t at = b.size() - 44 - len;
    std::vector<std::string> ls = execheck::lines(std::string(b.begin() + at, b.begin() + (b.size() - 44)));
    ls[std::size_t(line)] = value;
    std::string text;
    for (const auto& l : ls) text += l + "\r\n";
    Bytes tail(b.end() - 40, b.end());
    b.resize(at);
    b.insert(b.end(), text.begin(), text.end());
    put32(b, uint32_t(text.size()));
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  auto setI32 = [](Bytes b, std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    return b;
  };
  const std::size_t rec1 = std::size_t(std::stoll(execheck::lines(std::string(
      good.begin() + long(good.size() - 44 - std::size_t(get32(good, good.size() - 44))),
      good.begin() + long(good.size() - 44)))[1]));
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"index line past the data", setLine(good, 3, std::to_string(good.size() + 100))},
      {"index line inside the header", setLine(good, 2, "12")},
      {"index line not a number", setLine(good, 1, "abc")},
      {"more frames than index lines", setI32(good, 12, 11)},
      {"no frames", setI32(good, 12, 0)},
      {"width not the pictures'", setI32(good, 4, 41)},
      {"height negative", setI32(good, 8, -30)},
      {"icon length past the data", setI32(good, rec1 + 12, 0x7FFFFFF0)},
      {"image length past the data", setI32(good, rec1 + 16 + std::size_t(get32(good, rec1 + 12)), 1 << 30)},
      {"image bytes garbled", [&] {
         Bytes b = good;
         const std::size_t img = rec1 + 20 + std::size_t(get32(good, rec1 + 12));
         for (std::size_t i = img + 6; i < img + 40; ++i) b[i] ^= 0x5A;
         return b;
       }()},
  };
  std::mt19937 random(7);
  for (int i = 0; i < 12; ++i) {
    const std::size_t cut = 40 + random() % (good.size() - 40);
    Bytes b(good.begin(), good.begin() + long(cut));
    cases.push_back({"cut at " + std::to_string(cut), b});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const exefix::Made m = exefix::make(c.second, options(3, 4));
    EXPECT_EQ(m.result.status, ExeFromLxStatus::Failed);
    EXPECT_EQ(m.messages.size(), 1u);
    EXPECT_EQ(m.file.size(), exefix::stub().size() + 4) << "nothing left after the sound head";
  }
}

}  // namespace
