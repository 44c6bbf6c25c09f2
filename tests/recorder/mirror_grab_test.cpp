// The mirror driver's client without the driver: its reply of changed
// rectangles cut down (clipped, merged, the whole screen when too many or
// too large, even columns at 16 bits; checked on a table of cases and on
// random rectangles against a pixel map of what they cover), the changed
// bands of a grabbed rectangle against a brute-force diff of random
// pictures of odd widths at 16, 24 and 32 bits, and the grabber over a
// memory screen standing in for the driver and the screen: what it hands
// out and what its copy of the screen holds after each grab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "MirrorCapture.h"
#include "MirrorGrab.h"

namespace {

using Rects = std::vector<ChangedRect>;

// Compares all four edges; the random test uses it to recognise a result that is exactly the whole
// surface.
bool operator==(const ChangedRect& a, const ChangedRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Renders a list as "(left,top,right,bottom)" runs with nothing between them, so lists are
// compared as strings and a failing check prints both lists readably; an empty list gives an empty
// string.
std::string str(const Rects& rs) {
  std::string s;
  for (const ChangedRect& r : rs)
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
  return s;
}

// Builds a driver reply of kMirrorReplyBytes zeroed bytes: the count word at offset 0, then each
// rectangle as four signed 32-bit words, 16 bytes apart from offset 4, so the third rectangle
// starts at byte 36. The count is written apart from the list so a test can announce more
// rectangles than it lists; the list stops at kMirrorMaxRects.
std::vector<uint8_t> reply(const Rects& rs, uint32_t count) {
  std::vector<uint8_t> b(kMirrorReplyBytes, 0);
  putU32(b.data(), count);
  for (std::size_t i = 0; i < rs.size() && i < std::size_t(kMirrorMaxRects); ++i) {
    putI32(&b[4 + 16 * i], rs[i].left);
    putI32(&b[8 + 16 * i], rs[i].top);
    putI32(&b[12 + 16 * i], rs[i].right);
    putI32(&b[16 + 16 * i], rs[i].bottom);
  }
  return b;
}

// Both the reply's count word and the count passed beside it equal the list's size; the surface is
// 800 x 600 at 32 bits unless told otherwise.
MirrorChanges changes(const Rects& rs, int bits = 32, int w = 800, int h = 600) {
  const std::vector<uint8_t> b = reply(rs, uint32_t(rs.size()));
  return readMirrorChanges(b.data(), b.size(), uint32_t(rs.size()), MirrorSurface{w, h, bits});
}

// One table row: the rectangles given, the depth, the list expected back and the expected
// coverage. The coverage values fit a whole percentage of the surface rounded down: 800 x 580 is
// 464000 of 480000 pixels, 96.67 percent, so 96, while small rectangles give 0.
struct MergeCase {
  const char* name;
  Rects in;
  int bits;
  Rects out;
  int coverage;
};

TEST(MirrorRects, ReplyCutDown) {
  Rects separate;
  // Twenty-one 10 x 10 squares 30 columns apart: each pair's bounding box is far larger than their
  // two areas, so none merge; twenty survive as given and the twenty-first turns the list into the
  // whole screen.
  for (int i = 0; i < 21; ++i) separate.push_back({i * 30, 0, i * 30 + 10, 10});
  Rects twenty(separate.begin(), separate.begin() + 20);
  const Rects whole{{0, 0, 800, 600}};
  // "large" covers 240000 + 144000 = 384000 pixels, 80 percent, and becomes the whole screen,
  // while a single rectangle at 96 percent is kept as given. Zero-width and inverted rectangles
  // are dropped, and at 16 bits left edges round down and right edges up to even columns.
  const MergeCase cases[] = {
      {"none", {}, 32, {}, 0},
      // Bounding box 20 x 10 = 200 against 100 + 100: one.
      {"overlapping", {{0, 0, 10, 10}, {10, 0, 20, 10}}, 32, {{0, 0, 20, 10}}, 0},
      {"far apart", {{0, 0, 10, 10}, {500, 500, 510, 510}}, 32, {{0, 0, 10, 10}, {500, 500, 510, 510}}, 0},
      // The looser pass: 11 x 10 = 110 is within 1.2 x 100.
      {"a column apart", {{0, 0, 5, 10}, {6, 0, 11, 10}}, 32, {{0, 0, 11, 10}}, 0},
      {"contained", {{5, 5, 8, 8}, {0, 0, 10, 10}}, 32, {{0, 0, 10, 10}}, 0},
      {"empty ones", {{5, 5, 5, 8}, {9, 9, 3, 12}, {1, 1, 2, 2}}, 32, {{1, 1, 2, 2}}, 0},
      {"clipped before merging", {{-20, -5, 10, 10}, {790, 590, 900, 700}}, 32, {{0, 0, 10, 10}, {790, 590, 800, 600}}, 0},
      {"twenty stay", twenty, 32, twenty, 0},
      {"twenty-one become the screen", separate, 32, whole, 100},
      // Two rectangles over 70 percent of the surface.
      {"large", {{0, 0, 800, 300}, {0, 400, 800, 580}}, 32, whole, 100},
      {"one large stays", {{0, 0, 800, 580}}, 32, {{0, 0, 800, 580}}, 96},
      {"odd columns at 16 bits", {{3, 0, 7, 4}}, 16, {{2, 0, 8, 4}}, 0},
      {"even columns kept at 32 bits", {{3, 0, 7, 4}}, 32, {{3, 0, 7, 4}}, 0},
  };
  // Each case goes through changes(), so its count always matches its list; SCOPED_TRACE names the
  // failing row.
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MirrorChanges m = changes(c.in, c.bits);
    EXPECT_EQ(str(m.rects), str(c.out));
    EXPECT_EQ(m.coverage, c.coverage);
  }
  // A 16-bit rectangle reaching an odd right edge of the surface stays on it.
  EXPECT_EQ(str(changes({{796, 0, 799, 3}}, 16, 799, 600).rects), str(Rects{{796, 0, 799, 3}}));
}

TEST(MirrorRects, MoreThanTheReplyHoldsIsTheWholeScreen) {
  // A driver with more changes than its reply carries: grabbing only the
  // first thousand would leave the rest of the screen stale.
  const Rects few{{0, 0, 10, 10}};
  std::vector<uint8_t> b = reply(few, 1);
  const MirrorSurface s{800, 600, 32};
  // The caller's count of 1001 exceeds what the reply lists, so the result is the whole 800 x 600
  // surface at full coverage.
  MirrorChanges m = readMirrorChanges(b.data(), b.size(), 1001, s);
  EXPECT_EQ(str(m.rects), "(0,0,800,600)");
  EXPECT_EQ(m.coverage, 100);
  // Here the caller says 1 but the reply's own count word says 5000; that alone also gives the
  // whole screen.
  b = reply(few, 5000);
  m = readMirrorChanges(b.data(), b.size(), 1, s);
  EXPECT_EQ(str(m.rects), "(0,0,800,600)");
  // A reply shorter than its count gives what it holds.
  b = reply({{0, 0, 10, 10}, {400, 400, 410, 410}}, 2);
  // Only 27 bytes are offered: the count word, one full 16-byte rectangle and 7 bytes of the
  // second, so only the first is read.
  m = readMirrorChanges(b.data(), 4 + 16 + 7, 2, s);
  EXPECT_EQ(str(m.rects), "(0,0,10,10)");
  // Three bytes do not even hold the count word, and nothing comes back.
  EXPECT_TRUE(readMirrorChanges(b.data(), 3, 2, s).rects.empty());
}

// Seed 7 keeps the rounds repeatable. The 97 x 61 surface has an odd width, so a 16-bit result may
// end on column 97; coordinates from -20 to 120 fall on both sides of the surface, and sizes of -3
// to 27 make some rectangles empty or inverted. Every tenth round draws up to 40 rectangles so
// lists longer than twenty occur.
TEST(MirrorRects, RandomListsCoverWhatChangedInsideTheSurface) {
  std::mt19937 rng(7);
  const int W = 97, H = 61;
  for (int round = 0; round < 400; ++round) {
    const int bits = round % 2 ? 16 : 32;
    std::uniform_int_distribution<int> count(0, round % 10 == 0 ? 40 : 12);
    std::uniform_int_distribution<int> coord(-20, 120), size(0, 30);
    Rects in;
    for (int n = count(rng); n > 0; --n) {
      const int x = coord(rng), y = coord(rng);
      in.push_back({x, y, x + size(rng) - 3, y + size(rng) - 3});
    }
    const MirrorChanges m = changes(in, bits, W, H);
    const bool whole = m.rects.size() == 1 && m.rects[0] == ChangedRect{0, 0, W, H};
    // A result is either exactly the whole surface or at most twenty rectangles.
    EXPECT_TRUE(whole || m.rects.size() <= 20u) << str(m.rects);
    // One flag per surface pixel, set for each pixel some result rectangle covers.
    std::vector<int> covered(W * H, 0);
    for (const ChangedRect& r : m.rects) {
      ASSERT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= W && r.bottom <= H && r.left < r.right &&
                  r.top < r.bottom)
          << str(m.rects);
      // At 16 bits both edges are even, except a right edge on the surface's odd width.
      if (bits == 16) {
        EXPECT_TRUE(r.left % 2 == 0 && (r.right % 2 == 0 || r.right == W)) << str(m.rects);
      }
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) covered[y * W + x] = 1;
    }
    // Only the part of each input inside the surface must stay covered; what clipping removed is
    // not asked for.
    for (const ChangedRect& r : in)
      for (int y = std::max(0, r.top); y < std::min(H, r.bottom); ++y)
        for (int x = std::max(0, r.left); x < std::min(W, r.right); ++x)
          ASSERT_TRUE(covered[y * W + x]) << "(" << x << "," << y << ") of " << str(in) << " lost in "
                                          << str(m.rects);
  }
}

// ---- the changed bands of a grabbed rectangle ------------------------------------------

// A picture of the surface's size, bottom-up rows padded to 4 bytes.
struct Picture {
  MirrorSurface s;
  std::vector<uint8_t> bytes;
  Picture(int w, int h, int bits) : s{w, h, bits}, bytes(s.stride() * std::size_t(h)) {}
  // Rows are stored bottom-up, so row y sits at height - 1 - y: on a 77-row picture, y = 0 is the
  // last stored row.
  uint8_t* pixel(int x, int y) { return &bytes[std::size_t(s.height - 1 - y) * s.stride() + std::size_t(x) * (s.bitsPerPixel / 8)]; }
  // The rectangle's pixels as a grab hands them.
  std::vector<uint8_t> cut(const ChangedRect& r, uint8_t padding = 0) {
    // Each cut row is padded to rowBytes of the rectangle's own width and also stored bottom-up;
    // the padding value fills the spare bytes so a test can show that padding is never compared.
    const std::size_t st = MirrorSurface::rowBytes(r.right - r.left, s.bitsPerPixel);
    std::vector<uint8_t> out(st * std::size_t(r.bottom - r.top), padding);
    const int bpp = s.bitsPerPixel / 8;
    // Rectangle row y goes to output row bottom - 1 - y, the same flip as pixel() but within the
    // rectangle.
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(&out[std::size_t(r.bottom - 1 - y) * st], pixel(r.left, y), std::size_t(r.right - r.left) * bpp);
    return out;
  }
};

// The pixels of a surface buffer, its row padding zeroed (a copy of the
// screen may leave anything there).
std::vector<uint8_t> pixelsOf(std::vector<uint8_t> b, const MirrorSurface& s) {
  // Bytes of real pixels in a row; everything from there to the stride is zeroed in every row, so
  // width 123 at 24 bits keeps 369 bytes of a 372-byte row.
  const std::size_t used = std::size_t(s.width) * (s.bitsPerPixel / 8);
  for (int y = 0; y < s.height; ++y) std::fill(b.begin() + y * s.stride() + used, b.begin() + (y + 1) * s.stride(), 0);
  return b;
}

// The bands as the rule reads, pixel by pixel.
Rects bruteBands(Picture& before, Picture& after, const ChangedRect& r) {
  // Each row of the rectangle records whether any byte of any pixel differs, the first changed
  // column and one past the last, in surface columns.
  const int bpp = before.s.bitsPerPixel / 8;
  struct Row { bool changed; int first, end; };
  std::vector<Row> rows;
  for (int y = r.top; y < r.bottom; ++y) {
    Row row{false, 0, 0};
    for (int x = r.left; x < r.right; ++x)
      if (std::memcmp(before.pixel(x, y), after.pixel(x, y), std::size_t(bpp)) != 0) {
        if (!row.changed) row.first = x;
        row.changed = true;
        row.end = x + 1;
      }
    rows.push_back(row);
  }
  Rects out;
  int y = 0;
  const int h = int(rows.size());
  // A band opens at a changed row and takes in later changed rows while each lies at most 20 rows
  // below the last one taken; its columns span the widest of its rows and its bottom is one past
  // its last changed row. Changed rows 10 and 30 make one band from 10 to 31; rows 10 and 31 make
  // two.
  while (y < h) {
    if (!rows[y].changed) { ++y; continue; }
    int top = y, last = y, left = rows[y].first, right = rows[y].end;
    for (int k = y + 1; k < h && k - last <= 20; ++k)
      if (rows[k].changed) {
        last = k;
        left = std::min(left, rows[k].first);
        right = std::max(right, rows[k].end);
      }
    // Rows were counted from the rectangle's top, so r.top is added back; columns are already
    // surface columns.
    out.push_back({left, r.top + top, right, r.top + last + 1});
    // Rows up to last + 20 were already seen unchanged, so the scan resumes at last + 21.
    y = last + 21;
  }
  return out;
}

// Seed 11; widths run over odd values 31 to 55 and heights 50 to 89 at each depth, and random
// bytes fill the whole "before" buffer, padding included.
TEST(MirrorBands, RandomPicturesAgainstAPixelByPixelDiff) {
  std::mt19937 rng(11);
  for (int bits : {16, 24, 32}) {
    for (int round = 0; round < 60; ++round) {
      SCOPED_TRACE(std::to_string(bits) + " bits, round " + std::to_string(round));
      const int W = 31 + 2 * (round % 13), H = 50 + round % 40;  // odd widths
      Picture before(W, H, bits), after(W, H, bits);
      for (auto& b : before.bytes) b = uint8_t(rng());
      after.bytes = before.bytes;
      // Changes in a few rows, sometimes only one byte of a pixel.
      const int changedRows = int(rng() % 8);
      for (int i = 0; i < changedRows; ++i) {
        // x1 stays below W, since rng() % (W - x0) is at most W - x0 - 1.
        const int y = int(rng() % H), x0 = int(rng() % W), x1 = x0 + int(rng() % (W - x0));
        // The XOR value is 1 to 255, never zero, so each touched byte really changes; steps of 1
        // to 5 columns leave gaps inside a row.
        for (int x = x0; x <= x1; x += 1 + int(rng() % 5)) after.pixel(x, y)[rng() % (bits / 8)] ^= uint8_t(1 + rng() % 255);
      }
      std::uniform_int_distribution<int> cx(0, W - 1), cy(0, H - 1);
      int l = cx(rng), r = cx(rng), t = cy(rng), b = cy(rng);
      // Two random corners, sorted and made exclusive, give a rectangle of at least one pixel
      // anywhere on the surface.
      const ChangedRect rect{std::min(l, r), std::min(t, b), std::max(l, r) + 1, std::max(t, b) + 1};
      const std::vector<uint8_t> grabbed = after.cut(rect, 0xEE);  // padding unlike the screen's
      Rects got;
      // The grabbed pixels use the rectangle's own rows, while "before" is the full surface
      // buffer.
      findChangedBands(grabbed.data(), before.bytes.data(), before.s, rect, got);
      EXPECT_EQ(str(got), str(bruteBands(before, after, rect)));
    }
  }
}

// Two pixels change by one byte each, in rows 10 and 10 + gap; gaps 15 and 20 give one band over
// columns 3 to 10, gaps 21 and 25 give two one-pixel bands.
TEST(MirrorBands, RowsFifteenApartFormOneBandTwentyFiveApartTwo) {
  for (int gap : {15, 20, 21, 25}) {
    Picture before(40, 80, 16), after(40, 80, 16);
    after.pixel(3, 10)[0] = 1;
    after.pixel(9, 10 + gap)[1] = 1;
    const ChangedRect all{0, 0, 40, 80};
    Rects got;
    findChangedBands(after.cut(all).data(), before.bytes.data(), before.s, all, got);
    if (gap <= 20)
      EXPECT_EQ(str(got), str(Rects{{3, 10, 10, 11 + gap}})) << gap;
    else
      EXPECT_EQ(str(got), str(Rects{{3, 10, 4, 11}, {9, 10 + gap, 10, 11 + gap}})) << gap;
  }
  // Identical pictures give no bands at all.
  Picture same(40, 80, 24);
  Rects none;
  findChangedBands(same.cut({0, 0, 40, 80}).data(), same.bytes.data(), same.s, {0, 0, 40, 80}, none);
  EXPECT_TRUE(none.empty());
}

// Each channel keeps its high bits: 32-bit pixels are blue, green, red, spare, so 0x07, 0xFC, 0xF8
// give blue 0, green 63 and red 31.
TEST(MirrorBands, To565KeepsTheHighBits) {
  const uint8_t p32[8] = {0xFF, 0x00, 0x00, 0x00, 0x07, 0xFC, 0xF8, 0x12};  // blue; red+green
  std::vector<uint8_t> o = toRgb565(p32, 2, 1, 32);
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(getU16(&o[0]), 0x001F);
  EXPECT_EQ(getU16(&o[2]), 0xF800 | 0x07E0);
  // A 24-bit row of two pixels is six bytes padded to eight; 0x08, 0x04, 0x10 give blue 1, green 1
  // and red 2, that is 0x1021.
  const uint8_t p24[8] = {0x08, 0x04, 0x10, 0xFF, 0xFF, 0xFF, 0, 0};  // one row of 2, padded
  o = toRgb565(p24, 2, 1, 24);
  EXPECT_EQ(getU16(&o[0]), uint16_t((0x10 >> 3) << 11 | (0x04 >> 2) << 5 | (0x08 >> 3)));
  EXPECT_EQ(getU16(&o[2]), 0xFFFF);
}

// ---- the grabber over a memory screen --------------------------------------------------

class MemoryDriver : public MirrorPort {
public:
  // The screen is a Picture in surface layout; pending holds rectangles painted since the last
  // reply, and the counters and flags let tests see what the grabber asked for and make the driver
  // fail.
  MemoryDriver(int w, int h, int bits) : screen(w, h, bits) {}
  Picture screen;
  Rects pending;
  uint32_t extraPending = 0;  // count announced beyond the list
  bool failRects = false, failCopy = false;
  int mapped = 0, copies = 0;
  std::vector<std::string> reports;

  // Writes bytes that depend on seed, position and byte index, then lists the rectangle as
  // pending, as a driver reports a drawn area.
  void paint(const ChangedRect& r, uint32_t seed) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        for (int k = 0; k < screen.s.bitsPerPixel / 8; ++k) screen.pixel(x, y)[k] = uint8_t(seed * 31 + x * 7 + y * 3 + k);
    pending.push_back(r);
  }
  // The query answers only into at least 12 bytes; mapping takes exactly four input bytes and
  // records them; the count adds extraPending; the rectangle reply needs a buffer of exactly
  // kMirrorReplyBytes and empties pending, so each change is reported once. Other codes fail with
  // 0.
  int escape(int code, int inSize, const void* in, int outSize, void* out) override {
    uint8_t* o = static_cast<uint8_t*>(out);
    switch (code) {
      case MIRROR_ESC_QUERY_SURFACE:
        if (outSize < 12) return 0;
        putU32(o, uint32_t(screen.s.width));
        putU32(o + 4, uint32_t(screen.s.height));
        putU32(o + 8, uint32_t(screen.s.bitsPerPixel));
        return 1;
      case MIRROR_ESC_MAP_SURFACE:
        if (inSize != 4) return 0;
        mapped = getI32(static_cast<const uint8_t*>(in));
        return 1;
      case MIRROR_ESC_CHANGED_COUNT:
        putU32(o, uint32_t(pending.size()) + extraPending);
        return 1;
      case MIRROR_ESC_CHANGED_RECTS: {
        if (failRects || outSize != kMirrorReplyBytes) return 0;
        const std::vector<uint8_t> b = reply(pending, uint32_t(pending.size()) + extraPending);
        std::memcpy(o, b.data(), b.size());
        pending.clear();
        return 1;
      }
    }
    return 0;
  }
  // Fails on a depth other than the screen's; otherwise copies in the grab layout with 0xEE
  // padding and counts the copy.
  bool copyScreen(const ChangedRect& r, int bits, uint8_t* pixels) override {
    if (failCopy || bits != screen.s.bitsPerPixel) return false;
    ++copies;
    const std::vector<uint8_t> c = screen.cut(r, 0xEE);
    std::memcpy(pixels, c.data(), c.size());
    return true;
  }
  void report(const char* text) override { reports.push_back(text); }
};

// A 123 x 77 screen leaves row padding at 16 and 24 bits, 246 and 369 bytes of pixels per row.
TEST(MirrorGrabber, CopyOfTheScreenFollowsEachGrab) {
  for (int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    MemoryDriver d(123, 77, bits);
    MirrorGrabber g(d);
    std::vector<MirrorRegion> regions;
    // Before the surface is mapped there is no picture to compare with.
    d.paint({0, 0, 4, 4}, 1);
    // Before mapping, both kinds of grab fail.
    EXPECT_FALSE(g.grabChangedRegions(regions));
    EXPECT_FALSE(g.grabFrame(false));
    ASSERT_TRUE(g.mapSurface(2));
    EXPECT_EQ(d.mapped, 2);
    // Mapping a surface that is already mapped is refused.
    EXPECT_FALSE(g.mapSurface(2));
    // A full grab copies the whole screen and drains the pending list.
    ASSERT_TRUE(g.grabFrame(true));
    EXPECT_EQ(pixelsOf(g.frame(), d.screen.s), d.screen.bytes);
    EXPECT_TRUE(d.pending.empty());

    // Nothing reported: nothing handed, the copy unchanged.
    ASSERT_TRUE(g.grabChangedRegions(regions));
    EXPECT_TRUE(regions.empty());
    EXPECT_EQ(pixelsOf(g.frame(), d.screen.s), d.screen.bytes);

    // A reported rectangle whose pixels did not change gives nothing.
    d.pending.push_back({10, 10, 20, 20});
    ASSERT_TRUE(g.grabChangedRegions(regions));
    EXPECT_TRUE(regions.empty());

    d.paint({5, 6, 17, 9}, 2);
    d.paint({60, 40, 71, 70}, 3);
    // A snapshot of the copy before the grab, for replaying the regions onto it.
    const Picture before = [&] { Picture p(123, 77, bits); p.bytes = g.frame(); return p; }();
    ASSERT_TRUE(g.grabChangedRegions(regions));
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(pixelsOf(g.frame(), d.screen.s), d.screen.bytes);
    // Writing each handed region onto the earlier copy must rebuild the screen, so the regions
    // alone carry every change.
    Picture replayed = before;
    for (const MirrorRegion& r : regions) {
      // Regions are compared with a cut padded with zeros, though the driver's copies pad with
      // 0xEE.
      EXPECT_EQ(r.pixels, d.screen.cut(r.rect)) << str({r.rect});
      const int bpp = bits / 8, w = r.rect.right - r.rect.left;
      const std::size_t st = MirrorSurface::rowBytes(w, bits);
      for (int y = r.rect.top; y < r.rect.bottom; ++y)
        std::memcpy(replayed.pixel(r.rect.left, y), &r.pixels[std::size_t(r.rect.bottom - 1 - y) * st], std::size_t(w) * bpp);
    }
    EXPECT_EQ(pixelsOf(replayed.bytes, replayed.s), d.screen.bytes);

    // A key frame without the whole copy: the changes only.
    d.paint({100, 0, 123, 5}, 4);
    const int copies = d.copies;
    // Without the whole copy, the key frame copies only the pending rectangle: one more copy call.
    ASSERT_TRUE(g.grabFrame(false));
    EXPECT_EQ(pixelsOf(g.frame(), d.screen.s), d.screen.bytes);
    EXPECT_EQ(d.copies, copies + 1);
    // Unmapping records 0 as the mapped value, and a second unmap is refused.
    EXPECT_TRUE(g.unmapSurface());
    EXPECT_EQ(d.mapped, 0);
    EXPECT_FALSE(g.unmapSurface());
  }
}

TEST(MirrorGrabber, FailuresOfTheDriver) {
  MemoryDriver d(64, 48, 32);
  MirrorGrabber g(d);
  ASSERT_TRUE(g.mapSurface(2));
  ASSERT_TRUE(g.grabFrame(true));
  std::vector<MirrorRegion> regions;
  d.failRects = true;
  EXPECT_FALSE(g.grabChangedRegions(regions));
  // A failed rectangle reply fails the grab and leaves exactly this one report.
  EXPECT_EQ(d.reports, std::vector<std::string>{"gcrs error 2"});
  d.failRects = false;
  d.paint({0, 0, 3, 3}, 5);
  d.failCopy = true;
  // A failed copy fails the grab as well.
  EXPECT_FALSE(g.grabChangedRegions(regions));
  d.failCopy = false;
  // Over a thousand pending: the whole screen is grabbed and compared.
  d.paint({30, 30, 31, 31}, 6);
  // With one rectangle listed and 1200 more announced, the changes become the whole 64 x 48 screen
  // and the copy still matches it.
  d.extraPending = 1200;
  ASSERT_TRUE(g.grabChangedRegions(regions));
  EXPECT_EQ(str(g.changes().rects), "(0,0,64,48)");
  EXPECT_EQ(pixelsOf(g.frame(), d.screen.s), d.screen.bytes);
}

TEST(MirrorGrabber, SourceHandsWholePicturesAndChangesAs565) {
  MemoryDriver d(50, 30, 32);
  MirrorGrabber g(d);
  int attaches = 0;
  // The attach callback fails once, setting why, then succeeds, so the first start fails with that
  // text and the second works.
  MirrorGrabSource source(g, [&](AnsiString& why) {
    ++attaches;
    if (attaches == 1) why = "mirror load error6";
    return attaches > 1;
  });
  MirrorCapture capture(source, 3);
  AnsiString why;
  EXPECT_FALSE(capture.start(why));
  EXPECT_EQ(why, "mirror load error6");
  ASSERT_TRUE(capture.start(why));
  EXPECT_EQ(source.width(), 50);
  d.paint({0, 0, 50, 30}, 9);
  RecordedPicture p;
  // The first picture after starting is one whole region, the full screen narrowed to 5-6-5.
  ASSERT_TRUE(capture.capture(p, 0));
  ASSERT_EQ(p.pixels, RecordedPicture::Pixels::WholeRegion);
  EXPECT_EQ(p.regions[0].pixels, toRgb565(d.screen.bytes.data(), 50, 30, 32));
  d.paint({7, 8, 9, 10}, 10);
  // The next carries only the changed 2 x 2 rectangle, narrowed from its grabbed pixels.
  ASSERT_TRUE(capture.capture(p, 1));
  ASSERT_EQ(p.pixels, RecordedPicture::Pixels::ChangedRegions);
  ASSERT_EQ(p.regions.size(), 1u);
  EXPECT_EQ(str({p.regions[0].rect}), "(7,8,9,10)");
  EXPECT_EQ(p.regions[0].pixels, toRgb565(d.screen.cut({7, 8, 9, 10}).data(), 2, 2, 32));
  // Stopping unmaps the surface.
  capture.stop();
  EXPECT_EQ(d.mapped, 0);
}

}  // namespace
