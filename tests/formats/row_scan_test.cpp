// The generator's row scan against the rectangles its rule gives by hand:
// one pixel widens to 12 x 11 around it, nothing is clipped at any edge, a
// gap of 20 unchanged rows is bridged and one of 21 is not, and changes are
// found in whatever unit the picture's pixels have.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "RowScan.h"

namespace {

struct Change {
  int x0, y0, x1, y1;  // inclusive block of changed pixels
};

struct Case {
  const char* name;
  int width, height;
  std::vector<Change> changes;
  std::vector<ChangedRect> want;
};

std::vector<ChangedRect> scan(int width, int height, int unit, const std::vector<Change>& changes,
                              int changedByte = 0, bool bottomUp = false) {
  const std::size_t stride = (std::size_t(width) * unit + 3) / 4 * 4;
  std::vector<uint8_t> prev(stride * height, 0x5A), cur = prev;
  for (const Change& c : changes)
    for (int y = c.y0; y <= c.y1; ++y)
      for (int x = c.x0; x <= c.x1; ++x) {
        const int row = bottomUp ? height - 1 - y : y;
        cur[std::size_t(row) * stride + std::size_t(x) * unit + changedByte] ^= 0x81;
      }
  // Row padding differs too: it must never count.
  for (int y = 0; y < height; ++y)
    for (std::size_t i = std::size_t(width) * unit; i < stride; ++i) cur[y * stride + i] ^= 0xFF;
  std::vector<ChangedRect> out;
  if (bottomUp)
    scanChangedRows(prev.data() + (height - 1) * stride, cur.data() + (height - 1) * stride,
                    -std::ptrdiff_t(stride), width, height, unit, out);
  else
    scanChangedRows(prev.data(), cur.data(), std::ptrdiff_t(stride), width, height, unit, out);
  return out;
}

bool same(const std::vector<ChangedRect>& a, const std::vector<ChangedRect>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right ||
        a[i].bottom != b[i].bottom)
      return false;
  return true;
}

std::string show(const std::vector<ChangedRect>& v) {
  std::string s;
  for (const ChangedRect& r : v)
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom) + ") ";
  return s;
}

const Case kCases[] = {
    {"nothing changed", 64, 48, {}, {}},
    {"one pixel inside", 64, 48, {{30, 20, 30, 20}}, {{25, 16, 37, 27}}},
    {"one pixel in row 0", 64, 48, {{30, 0, 30, 0}}, {{25, -4, 37, 7}}},
    {"one pixel in column 0", 64, 48, {{0, 20, 0, 20}}, {{-5, 16, 7, 27}}},
    {"one pixel at the right edge", 64, 48, {{63, 20, 63, 20}}, {{58, 16, 70, 27}}},
    // The run reaches the last row: B is that row itself.
    {"one pixel in the last row", 64, 48, {{30, 47, 30, 47}}, {{25, 42, 37, 54}}},
    {"a block in the bottom right corner", 64, 48, {{50, 40, 63, 47}}, {{50, 39, 65, 50}}},
    {"the whole picture", 64, 48, {{0, 0, 63, 47}}, {{0, 0, 65, 49}}},
    {"a wide, tall block keeps its size", 64, 48, {{10, 5, 40, 30}}, {{10, 5, 42, 33}}},
    // R - L = 9: (10 - 9) / 2 = 0, no widening.
    {"nine columns apart", 64, 48, {{3, 20, 12, 31}}, {{3, 20, 14, 34}}},
    {"gap of 20 rows bridged", 64, 80, {{30, 10, 30, 10}, {30, 31, 30, 31}}, {{25, 10, 37, 34}}},
    {"gap of 21 rows splits", 64, 80, {{30, 10, 30, 10}, {30, 32, 30, 32}},
     {{25, 6, 37, 17}, {25, 28, 37, 39}}},
    {"columns of both rows of a bridged run", 64, 80, {{5, 10, 5, 10}, {50, 25, 50, 25}},
     {{5, 10, 52, 28}}},
    {"bridged into the last row", 64, 40, {{30, 20, 30, 20}, {31, 39, 31, 39}}, {{26, 20, 37, 41}}},
};

TEST(RowScan, RectanglesOfTheRule) {
  for (const Case& c : kCases) {
    for (bool bottomUp : {false, true}) {
      const auto got = scan(c.width, c.height, 2, c.changes, 0, bottomUp);
      EXPECT_TRUE(same(got, c.want)) << c.name << (bottomUp ? " (bottom-up)" : "") << ": got "
                                     << show(got) << " want " << show(c.want);
    }
  }
}

// A change in any byte of a pixel is found at that pixel, for every pixel
// size, up to the last pixel of the row (the right third of a 24-bit row
// included).
TEST(RowScan, UnitIsThePixelSize) {
  for (int unit : {1, 2, 3, 4}) {
    for (int byte = 0; byte < unit; ++byte) {
      const auto got = scan(90, 30, unit, {{85, 12, 89, 12}}, byte);
      const std::vector<ChangedRect> want = {{82, 8, 94, 19}};
      EXPECT_TRUE(same(got, want)) << unit << " bytes, byte " << byte << ": " << show(got);
    }
  }
}

}  // namespace
