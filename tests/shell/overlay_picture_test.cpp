// The record-video overlay's arithmetic: placing it within a display's
// stretch and alignment limits, and its 16-bit picture as YUY2, on the
// values the overlay is known to give.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OverlayPicture.h"

namespace {

std::string str(const OverlayRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(OverlayAlign, StretchAndAlignment) {
  struct Row {
    const char* name;
    OverlayCaps caps;
    OverlayRect source, dest;
    const char* sourceAfter;
    const char* destAfter;
  };
  const uint32_t S = kOverlayCapsOverlayStretch;
  const Row rows[] = {
      {"no limits", {S}, {0, 0, 40, 20}, {100, 50, 140, 70}, "0,0,40,20", "100,50,140,70"},
      // Ratio 1000 under a minimum of 2000: two frame widths plus 40 x 2.001.
      {"minimum stretch", {S, 2000}, {0, 0, 40, 20}, {100, 50, 140, 70}, "0,0,40,20", "100,50,188,70"},
      {"maximum stretch", {S, 0, 500}, {0, 0, 40, 20}, {100, 50, 140, 70}, "0,0,40,20", "100,50,167,70"},
      {"limits without the stretch bit", {0, 2000, 500}, {0, 0, 40, 20}, {100, 50, 140, 70}, "0,0,40,20",
       "100,50,140,70"},
      {"within the limits", {S, 500, 2000}, {0, 0, 40, 20}, {100, 50, 140, 70}, "0,0,40,20", "100,50,140,70"},
      {"source boundary", {kOverlayCapsAlignBoundarySrc, 0, 0, 8}, {3, 0, 40, 20}, {0, 0, 40, 20}, "0,0,40,20",
       "0,0,40,20"},
      {"source boundary half up", {kOverlayCapsAlignBoundarySrc, 0, 0, 8}, {4, 0, 40, 20}, {0, 0, 40, 20},
       "8,0,40,20", "0,0,40,20"},
      {"source size", {kOverlayCapsAlignSizeSrc, 0, 0, 0, 16}, {0, 0, 41, 20}, {0, 0, 40, 20}, "0,0,48,20",
       "0,0,40,20"},
      {"destination boundary", {kOverlayCapsAlignBoundaryDest, 0, 0, 0, 0, 4}, {0, 0, 40, 20}, {101, 5, 141, 25},
       "0,0,40,20", "100,5,141,25"},
      {"destination size rounds down", {kOverlayCapsAlignSizeDest, 0, 0, 0, 0, 0, 16}, {0, 0, 40, 20},
       {100, 5, 147, 25}, "0,0,40,20", "100,5,144,25"},
      {"bits without values", {kOverlayCapsAlignSizeDest | kOverlayCapsAlignBoundarySrc}, {3, 0, 40, 20},
       {100, 5, 147, 25}, "3,0,40,20", "100,5,147,25"},
      {"empty source", {S, 2000}, {0, 0, 0, 20}, {100, 50, 140, 70}, "0,0,0,20", "100,50,140,70"},
  };
  for (const Row& r : rows) {
    OverlayRect s = r.source, d = r.dest;
    alignOverlay(r.caps, 4, s, d);
    EXPECT_EQ(str(s), r.sourceAfter) << r.name;
    EXPECT_EQ(str(d), r.destAfter) << r.name;
  }
}

TBitmap& picture(TBitmap& b, int w, int h, uint16_t colour) {
  b.SetPixelFormat(pf16bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      b.ScanLine(y)[2 * x] = uint8_t(colour);
      b.ScanLine(y)[2 * x + 1] = uint8_t(colour >> 8);
    }
  return b;
}

TEST(OverlayYuy2, KnownPairs) {
  struct Row {
    uint16_t colour;
    uint8_t y, u, v;
  };
  const Row rows[] = {{0x0000, 16, 128, 128}, {0xFFFF, 230, 126, 126}, {0xF800, 79, 91, 236}};
  for (const Row& r : rows) {
    TBitmap b;
    std::vector<uint8_t> out(3 * 12, 0xEE);
    ASSERT_TRUE(convertRgb565ToYuy2(picture(b, 4, 3, r.colour), out.data(), 12));
    for (int row = 0; row < 3; ++row) {
      const uint8_t* o = &out[row * 12];
      EXPECT_EQ(std::vector<uint8_t>(o, o + 8), (std::vector<uint8_t>{r.y, r.u, r.y, r.v, r.y, r.u, r.y, r.v}))
          << std::hex << r.colour;
      EXPECT_EQ(o[8], 0xEE);  // the pitch's spare bytes are not written
    }
  }
  // A pair of different pixels shares their averaged U and V.
  TBitmap b;
  picture(b, 2, 1, 0x0000);
  b.ScanLine(0)[2] = 0x00;
  b.ScanLine(0)[3] = 0xF8;
  std::vector<uint8_t> out(4);
  ASSERT_TRUE(convertRgb565ToYuy2(b, out.data(), 4));
  EXPECT_EQ(out, (std::vector<uint8_t>{16, (128 + 91) / 2, 79, (128 + 236) / 2}));
}

TEST(OverlayYuy2, OddWidthOrOtherFormatWritesNothing) {
  TBitmap b;
  std::vector<uint8_t> out(64, 0);
  EXPECT_FALSE(convertRgb565ToYuy2(picture(b, 3, 2, 0xFFFF), out.data(), 8));
  b.SetPixelFormat(pf24bit);
  b.SetSize(4, 2);
  EXPECT_FALSE(convertRgb565ToYuy2(b, out.data(), 8));
  EXPECT_EQ(out, std::vector<uint8_t>(64, 0));
}

}  // namespace
