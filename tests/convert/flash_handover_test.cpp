// The Flash export's hand-over files read back by a reader written here from
// their layout tables: lsflash.tmp rebuilds every frame of the recording
// (replayed by the EXE checker, not by the formats library), lsflash.set's
// fields and caption picture, and the tag runs of lsflashkzt.set walked as
// SWF tags and actions.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "FlashHandover.h"
#include "SysUtils.h"
#include "exe_scene.h"
#include "test_files.h"

namespace {

int32_t at32(const Bytes& b, std::size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

uint16_t as555(uint16_t p565) { return uint16_t((p565 >> 11) << 10 | ((p565 >> 6) & 31) << 5 | (p565 & 31)); }

// ---- the reader of lsflash.tmp --------------------------------------------------------

struct Region {
  int32_t left, top, right, bottom;
  Bytes bmp;
};
struct CursorBlock {
  int32_t x = 0, y = 0, length = 0;
  Bytes bitmap;
};
struct FlashTmp {
  int32_t dataStartWord = 0;
  Bytes lead;  // header, reserved bytes and caption
  std::vector<CursorBlock> cursors;
  Bytes first;
  std::vector<std::vector<Region>> regions;  // per frame; frame 0 empty
  std::vector<std::vector<int32_t>> events;
  Bytes settings, trailer;
};

// Reads the file as its tables lay it out; a failure names the first thing out of place.
::testing::AssertionResult readFlashTmp(const Bytes& b, bool cursor, bool mouse, FlashTmp& t) {
  std::size_t p = 0;
  auto need = [&](std::size_t n) { return p + n <= b.size(); };
  auto i32 = [&](int32_t& v) {
    if (!need(4)) return false;
    v = at32(b, p);
    p += 4;
    return true;
  };
  auto take = [&](std::size_t n, Bytes& out) {
    if (!need(n)) return false;
    out.assign(b.begin() + long(p), b.begin() + long(p + n));
    p += n;
    return true;
  };
  if (!i32(t.dataStartWord) || !take(160, t.lead)) return ::testing::AssertionFailure() << "short head";
  const int32_t frames = at32(t.lead, 12);
  for (int32_t n = 0; n < frames; ++n) {
    if (cursor) {
      CursorBlock c;
      if (!i32(c.x) || !i32(c.y) || !i32(c.length)) return ::testing::AssertionFailure() << "cursor " << n;
      if (c.length == 2102 && !take(2102, c.bitmap)) return ::testing::AssertionFailure() << "cursor bitmap " << n;
      if (c.length != 2102 && c.length > 0) return ::testing::AssertionFailure() << "cursor length " << c.length;
      t.cursors.push_back(c);
    }
    t.regions.emplace_back();
    if (n == 0) {
      int32_t len, end;
      if (!i32(len) || len < 0 || !take(std::size_t(len), t.first) || !i32(end) || end != 0)
        return ::testing::AssertionFailure() << "frame 0";
      continue;
    }
    for (;;) {
      int32_t v;
      if (!i32(v)) return ::testing::AssertionFailure() << "frame " << n << " ends early";
      if (v == -n) break;
      if (v != n) return ::testing::AssertionFailure() << "frame " << n << " region marked " << v;
      Region r;
      int32_t len;
      if (!i32(r.left) || !i32(r.top) || !i32(r.right) || !i32(r.bottom) || !i32(len) || len < 0 ||
          !take(std::size_t(len), r.bmp))
        return ::testing::AssertionFailure() << "region of frame " << n;
      t.regions.back().push_back(r);
    }
  }
  if (b.size() < p + 224) return ::testing::AssertionFailure() << "no tail";
  std::size_t eventBytes = b.size() - p - 224;
  if (mouse) {
    if (eventBytes < 4 || at32(b, b.size() - 228) != int32_t(eventBytes - 4))
      return ::testing::AssertionFailure() << "mouse event length";
    for (std::size_t e = 0; e + 32 <= eventBytes - 4; e += 32) {
      std::vector<int32_t> ev;
      for (int k = 0; k < 8; ++k) ev.push_back(at32(b, p + e + 4 * k));
      t.events.push_back(ev);
    }
  } else if (eventBytes != 0) {
    return ::testing::AssertionFailure() << "bytes where no mouse events belong";
  }
  t.settings.assign(b.end() - 224, b.end() - 44);
  t.trailer.assign(b.end() - 44, b.end());
  return ::testing::AssertionSuccess();
}

// A 16-bit BI_RGB (5-5-5) BMP file: width, height and its pixels, top row first.
struct Bmp555 {
  int w = 0, h = 0;
  std::vector<uint16_t> px;
};
::testing::AssertionResult readBmp555(const Bytes& b, Bmp555& out) {
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return ::testing::AssertionFailure() << "not a BMP";
  const uint32_t off = uint32_t(at32(b, 10));
  out.w = at32(b, 18);
  out.h = at32(b, 22);
  if (at32(b, 14) != 40 || (b[28] | b[29] << 8) != 16 || at32(b, 30) != 0)
    return ::testing::AssertionFailure() << "not a 5-5-5 picture";
  const std::size_t stride = (std::size_t(out.w) * 2 + 3) / 4 * 4;
  if (out.w <= 0 || out.h <= 0 || off + stride * out.h > b.size()) return ::testing::AssertionFailure() << "short";
  out.px.resize(std::size_t(out.w) * out.h);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      const std::size_t at = off + stride * (out.h - 1 - y) + 2 * x;
      out.px[std::size_t(y) * out.w + x] = uint16_t(b[at] | b[at + 1] << 8);
    }
  return ::testing::AssertionSuccess();
}

// zlib level 9 of the pixels with rows top first and each word high byte first.
std::size_t packedFlipped(const Bmp555& p) {
  Bytes rows;
  const std::size_t stride = (std::size_t(p.w) * 2 + 3) / 4 * 4;
  for (int y = 0; y < p.h; ++y) {
    Bytes row(stride, 0);
    for (int x = 0; x < p.w; ++x) {
      const uint16_t v = p.px[std::size_t(y) * p.w + x];
      row[2 * x] = uint8_t(v >> 8);
      row[2 * x + 1] = uint8_t(v);
    }
    rows.insert(rows.end(), row.begin(), row.end());
  }
  uLongf n = compressBound(rows.size());
  Bytes z(n);
  compress2(z.data(), &n, rows.data(), rows.size(), 9);
  return n;
}

struct PicturesRun {
  FlashPicturesResult result;
  Bytes out;
  std::vector<int> steps;
};
PicturesRun runPictures(const Bytes& exe, int cancelAt = -1) {
  PicturesRun r;
  SpanSource src(exe);
  VectorSink sink;
  struct : FormatsHost {
    void showMessage(const AnsiString&) override {}
  } host;
  r.result = writeFlashPictures(src, sink, host, [&](int n) {
    r.steps.push_back(n);
    return n != cancelAt;
  });
  r.out = sink.bytes;
  return r;
}

struct PictureCase {
  const char* name;
  scene::Recipe recipe;
  bool eightBit = false;
};

scene::Recipe with(std::function<void(scene::Recipe&)> change) {
  scene::Recipe r;
  change(r);
  return r;
}

}  // namespace

// Every frame rebuilt from frame 0 and the regions equals the recording's
// own picture; regions are an even number of pixels wide and grew until they
// pack to 60 bytes or cover the picture; the rest of the file is the
// recording's (cursor positions, lead, mouse events, settings with image
// codec 1, trailer).
TEST(FlashPictures, RegionsRebuildEveryFrame) {
  const PictureCase cases[] = {
      {"16-bit", scene::Recipe{}},
      {"8-bit onto a 16-bit working picture", scene::Recipe{}, true},
      {"odd width", with([](scene::Recipe& r) { r.w = 39; })},
      {"sound after the pictures, a key frame, rectangles past the edges", with([](scene::Recipe& r) {
         r.soundPacking = 2;
         r.keyFrame = 3;
         r.outside = true;
         r.frames = 6;
       })},
      {"sound first, noisy pictures, no cursor, no mouse list", with([](scene::Recipe& r) {
         r.soundPacking = 1;
         r.soundFirst = true;
         r.bigImages = true;
         r.cursor = false;
         r.mouse.clear();
       })},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const scene::Recipe& s = c.recipe;
    const Bytes exe = c.eightBit ? scene::buildEightBit(s) : scene::build(s);
    const std::vector<execheck::Picture> expected = scene::pictures(scene::build(s), s.soundFirst || !s.soundPacking);
    ASSERT_EQ(expected.size(), std::size_t(s.frames));
    const PicturesRun run = runPictures(exe);
    ASSERT_EQ(run.result.status, 1);
    FlashTmp t;
    ASSERT_TRUE(readFlashTmp(run.out, s.cursor, !s.mouse.empty(), t));

    const std::size_t soundAt = s.stubSize;
    EXPECT_EQ(t.dataStartWord, at32(exe, soundAt));
    const std::size_t H = t.dataStartWord > 0 ? std::size_t(t.dataStartWord) : soundAt + 4;
    EXPECT_EQ(t.lead, Bytes(exe.begin() + long(H), exe.begin() + long(H + 160)));

    Bmp555 canvas;
    ASSERT_TRUE(readBmp555(t.first, canvas));
    ASSERT_EQ(canvas.w, s.w);
    ASSERT_EQ(canvas.h, s.h);
    int pictures = 1;
    for (int n = 0; n < s.frames; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      for (const Region& r : t.regions[n]) {
        ++pictures;
        Bmp555 part;
        ASSERT_TRUE(readBmp555(r.bmp, part));
        ASSERT_EQ(part.w, r.right - r.left);
        ASSERT_EQ(part.h, r.bottom - r.top);
        EXPECT_EQ(part.w % 2, 0);
        ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.bottom <= s.h && r.right <= s.w + 1);
        const bool whole = r.left == 0 && r.top == 0 && r.right >= s.w && r.bottom >= s.h;
        EXPECT_TRUE(whole || packedFlipped(part) >= 60) << "a region that packs small was not grown";
        for (int y = 0; y < part.h; ++y)
          for (int x = 0; x < part.w && r.left + x < s.w; ++x)
            canvas.px[std::size_t(r.top + y) * s.w + r.left + x] = part.px[std::size_t(y) * part.w + x];
      }
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          ASSERT_EQ(canvas.px[std::size_t(y) * s.w + x], as555(expected[n].px[std::size_t(y) * s.w + x]))
              << "at " << x << "," << y;
      if (s.cursor) {
        EXPECT_EQ(t.cursors[n].x, scene::cursorX(n));
        EXPECT_EQ(t.cursors[n].y, scene::cursorY(n));
        EXPECT_EQ(t.cursors[n].length, n == 0 || n == 3 ? 2102 : 0);
      }
    }
    EXPECT_EQ(run.result.pictures, pictures);
    EXPECT_EQ(at32(t.settings, 80), 1);
    EXPECT_EQ(t.trailer, Bytes(exe.end() - 44, exe.end()));
    if (!s.mouse.empty()) {
      ASSERT_EQ(t.events.size(), 1u);
      EXPECT_EQ(t.events[0], (std::vector<int32_t>{2, 5, 6, 1, 0, 0, 0, 0}));
    }
    EXPECT_EQ(run.steps.size(), std::size_t(s.frames - 1));
  }
}

// A growing region stops once it covers a small picture whole.
TEST(FlashPictures, FlatPictureRegionsGrowToTheWholePicture) {
  scene::Recipe s;
  s.w = 24;
  s.h = 12;
  const PicturesRun run = runPictures(scene::build(s));
  ASSERT_EQ(run.result.status, 1);
  FlashTmp t;
  ASSERT_TRUE(readFlashTmp(run.out, true, true, t));
  for (int n = 1; n < s.frames; ++n)
    for (const Region& r : t.regions[n]) EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 24 && r.bottom == 12);
}

// The cursor as a 32 x 32 indexed BMP: the black entry is the transparent
// one, so an opaque black cursor pixel takes a near-black (1, 1, 1) entry
// at the first index the picture does not use.
TEST(FlashPictures, CursorBitmapKeepsOpaqueBlack) {
  uint8_t bmp[kFlashCursorBitmapSize];
  const Bytes black = lxwrite::solidIcon(0x000000);
  ASSERT_TRUE(cursorToIndexedBitmap(black.data(), black.size(), bmp));
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(at32(Bytes(bmp, bmp + 54), 18), 32);
  const uint8_t* palette = bmp + 54;
  EXPECT_EQ(palette[3], 0) << "entry 0, black, is the transparent one";
  // The picture uses index 0 (transparent and black pixels) only, so index 1 becomes (1, 1, 1).
  EXPECT_EQ(Bytes(palette + 4, palette + 8), (Bytes{1, 1, 1, 255}));
  const uint8_t* rows = bmp + 1078;
  EXPECT_EQ(rows[0], 1);       // top left: the icon's opaque black
  EXPECT_EQ(rows[33], 1);
  EXPECT_EQ(rows[2], 0);       // beside the 2 x 2 icon: transparent
  EXPECT_EQ(rows[32 * 31], 0);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(palette[4 * i + 3], 255);

  const Bytes white = lxwrite::solidIcon(0xFFFFFF);
  ASSERT_TRUE(cursorToIndexedBitmap(white.data(), white.size(), bmp));
  EXPECT_EQ(palette[4 * rows[0]], 255);
  EXPECT_EQ(palette[4 * rows[0] + 3], 255);
  EXPECT_FALSE(cursorToIndexedBitmap(white.data(), 10, bmp));
}

TEST(FlashPictures, CancelAndDamage) {
  const Bytes exe = scene::build(scene::Recipe{});
  EXPECT_EQ(runPictures(exe, 2).result.status, -1);
  for (std::size_t cut : {exe.size() / 2, exe.size() - 1, std::size_t(100)}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(runPictures(Bytes(exe.begin(), exe.begin() + long(cut))).result.status, 0);
  }
  // A frame image that does not decode.
  // A frame 0 image that does not decode (its token length made huge).
  Bytes broken = exe;
  const std::size_t image0 = 64 + 4 + 160 + 12 + std::size_t(at32(broken, 64 + 4 + 160 + 8)) + 4;
  broken[image0 + 3] = 0x7F;
  EXPECT_NE(runPictures(broken).result.status, 1);
}

// ---- lsflash.set ----------------------------------------------------------------------

namespace {

// Draws a 3 x 2 caption: the text colour in the top row, a blended pixel,
// the background elsewhere.
struct FakeRenderer : CaptionRenderer {
  uint32_t background = 0;
  bool render(const CustomCaption& c, uint32_t bg, CaptionPicture& out) override {
    background = bg;
    const uint32_t text = (uint32_t(c.fontColour) & 0xFF) << 16 | (uint32_t(c.fontColour) & 0xFF00) |
                          (uint32_t(c.fontColour) >> 16 & 0xFF);
    out.width = 3;
    out.height = 2;
    out.pixels = {text, text, text, 0x808080, bg, bg};
    return true;
  }
};

}  // namespace

TEST(FlashJobSettingsFile, FieldsAndCaption) {
  FlashJobSettings s;
  s.tempFolder = "C:\\work\\";
  s.outputPath = "C:\\out\\movie.swf";
  s.soundMode = 2;
  s.autoExpand = 1;
  s.expandFactor = 3;
  s.notOriginalSize = 1;
  s.loop = 1;
  s.bars = 2;
  CustomCaption caption;
  caption.text = "Hi";
  caption.x = 7;
  caption.y = 9;
  caption.fontColour = 0x0000FF;  // red
  FakeRenderer renderer;
  const std::vector<uint8_t> block = flashCaptionBlock(caption, renderer);
  std::vector<uint8_t> f;
  ASSERT_TRUE(flashJobSettingsBytes(s, block, f));
  ASSERT_EQ(f.size(), 2072u + 24 + 24);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.data()), "C:\\work\\");
  EXPECT_STREQ(reinterpret_cast<const char*>(f.data() + 1024), "C:\\out\\movie.swf");
  const Bytes b(f.begin(), f.end());
  const int32_t fields[] = {2, 1, 3, 1, 1, 2, 1, 7, 9, 10, 11, 24};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(at32(b, 2048 + 4 * i), fields[i]) << i;
  EXPECT_EQ(renderer.background, 0u);
  // Bottom row first: blend, background, background; then the red text row.
  const Bytes pixels(b.begin() + 2096, b.end());
  EXPECT_EQ(pixels, (Bytes{0x80, 0x80, 0x80, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255}));

  // A black caption is drawn on white: its text stays opaque, its background clear.
  caption.fontColour = 0;
  const std::vector<uint8_t> black = flashCaptionBlock(caption, renderer);
  EXPECT_EQ(renderer.background, 0xFFFFFFu);
  ASSERT_EQ(black.size(), 48u);
  EXPECT_EQ(black[24 + 4 + 3], 0);     // bottom row: white background
  EXPECT_EQ(black[24 + 12 + 3], 255);  // top row: the black text

  caption.text.clear();
  EXPECT_EQ(flashCaptionBlock(caption, renderer), std::vector<uint8_t>(4, 0));
  s.tempFolder = AnsiString(std::string(1024, 'x'));
  EXPECT_FALSE(flashJobSettingsBytes(s, block, f));
}

// ---- lsflashkzt.set ---------------------------------------------------------------------

namespace {

// Walks a run as SWF tags; at each offset of `marks` there must be the
// first byte of an ActionPush integer inside a DoAction body. Every tag
// must end exactly at the run's end.
::testing::AssertionResult walkRun(const std::vector<uint8_t>& run, std::vector<int>& codes,
                                   std::vector<std::size_t>& pushedInts) {
  std::size_t p = 0;
  while (p < run.size()) {
    if (p + 2 > run.size()) return ::testing::AssertionFailure() << "header cut at " << p;
    const uint16_t head = uint16_t(run[p] | run[p + 1] << 8);
    std::size_t len = head & 63, body = p + 2;
    if (len == 63) {
      if (p + 6 > run.size()) return ::testing::AssertionFailure() << "long header cut at " << p;
      len = uint32_t(at32(Bytes(run.begin() + long(p + 2), run.begin() + long(p + 6)), 0));
      body = p + 6;
    }
    if (body + len > run.size()) return ::testing::AssertionFailure() << "tag at " << p << " passes the end";
    const int code = head >> 6;
    codes.push_back(code);
    if (code == 12) {  // DoAction: actions up to ActionEnd, which must close the body
      std::size_t a = body;
      for (;;) {
        if (a >= body + len) return ::testing::AssertionFailure() << "actions pass their tag at " << a;
        const uint8_t op = run[a];
        if (op == 0) break;
        std::size_t alen = 0;
        if (op >= 0x80) alen = std::size_t(run[a + 1] | run[a + 2] << 8);
        const std::size_t data = a + (op >= 0x80 ? 3 : 1);
        if (data + alen > body + len) return ::testing::AssertionFailure() << "action passes its tag at " << a;
        if (op == 0x96) {
          for (std::size_t i = data; i < data + alen;) {
            const uint8_t type = run[i++];
            static const int sizes[] = {-1, 4, 0, 0, 1, 1, 8, 4, 1, 2};
            if (type > 9) return ::testing::AssertionFailure() << "push type " << int(type);
            if (type == 7) pushedInts.push_back(i);
            if (type == 0)
              while (i < data + alen && run[i] != 0) ++i, (void)0;
            i += type == 0 ? 1 : std::size_t(sizes[type]);
          }
        }
        a = data + alen;
      }
      if (a != body + len - 1) return ::testing::AssertionFailure() << "ActionEnd before the body ends";
    }
    p = body + len;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ControlBarFile, RunsAreWholeTagsWithThePercentInPushes) {
  const std::vector<int> loadingTags = {12, 2, 39, 26, 2, 39, 26, 2, 39, 26, 48, 37, 26, 1, 28, 28, 28, 28, 12, 1};
  const std::vector<int> barTags = {12, 32, 39, 32, 2, 34, 32, 2, 34, 39, 26, 2, 2, 39, 39, 26};
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    const std::vector<uint8_t> run = controlBarRun(kind, 100);
    ASSERT_EQ(run.size(), kind == 1 ? 1241u : 3247u);
    std::vector<int> codes;
    std::vector<std::size_t> ints;
    ASSERT_TRUE(walkRun(run, codes, ints));
    std::vector<int> want = loadingTags;
    if (kind == 2) want.insert(want.end(), barTags.begin(), barTags.end());
    EXPECT_EQ(codes, want);
    for (std::size_t at : {std::size_t(723), std::size_t(1211)}) {
      EXPECT_NE(std::find(ints.begin(), ints.end(), at), ints.end()) << at;
      EXPECT_EQ(run[at], 100);
    }
    // The template's 50 stays in the bytes above the low one.
    EXPECT_EQ(controlBarRun(kind, 50)[724], 0);
  }
  EXPECT_TRUE(controlBarRun(3, 30).empty());
  EXPECT_EQ(controlBarKind(true, true), 2);
  EXPECT_EQ(controlBarKind(true, false), 1);
  EXPECT_EQ(controlBarKind(false, false), 0);
}

TEST(ControlBarFile, WritesLengthAndRunOrNothing) {
  TempDir dir;
  const AnsiString path = dir.path("lsflashkzt.set");
  ASSERT_EQ(writeControlBarFile(path, 1, 30), 1);
  const Bytes one = readAll(path.str());
  ASSERT_EQ(one.size(), 4u + 1241);
  EXPECT_EQ(at32(one, 0), 1241);
  EXPECT_EQ(one[4 + 723], 30);
  EXPECT_EQ(one[4 + 1211], 30);
  ASSERT_EQ(writeControlBarFile(path, 2, 0), 1);
  EXPECT_EQ(readAll(path.str()).size(), 4u + 3247);
  EXPECT_EQ(writeControlBarFile(dir.path("other.set"), 0, 30), 0);
  EXPECT_FALSE(FileExists(dir.path("other.set")));
  EXPECT_EQ(writeControlBarFile(dir.path("no/such/folder/x.set"), 1, 30), 0);
}
