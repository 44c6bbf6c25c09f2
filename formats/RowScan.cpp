// The generator's row scan (see RowScan.h). A row is first settled by one
// memcmp; only a changed row is searched, from both ends, for its first and
// last differing unit, which is all the region's left and right need.
#include "RowScan.h"

#include <cstring>

namespace {

struct Rows {
  const uint8_t* prev;
  const uint8_t* cur;
  std::ptrdiff_t step;
  std::size_t unit;
  std::size_t bytes;  // width x unit

  bool differs(int y) const {
    return std::memcmp(prev + step * y, cur + step * y, bytes) != 0;
  }
  // The first and last differing unit of a row that differs.
  void extent(int y, int& first, int& last) const {
    const uint8_t* a = prev + step * y;
    const uint8_t* b = cur + step * y;
    std::size_t i = 0;
    while (std::memcmp(a + i, b + i, unit) == 0) i += unit;
    std::size_t j = bytes - unit;
    while (std::memcmp(a + j, b + j, unit) == 0) j -= unit;
    first = int(i / unit);
    last = int(j / unit);
  }
};

// Widens [lo, hi] to about the minimum side, half on each side.
void widen(int32_t& lo, int32_t& hi) {
  if (hi - lo < kRowScanMinSide) {
    const int32_t d = (kRowScanMinSide - (hi - lo)) / 2;
    lo -= d;
    hi += d;
  }
}

}  // namespace

void scanChangedRows(const uint8_t* prevTop, const uint8_t* curTop, std::ptrdiff_t rowStep,
                     int width, int height, int unitBytes, std::vector<ChangedRect>& out) {
  if (width <= 0 || height <= 0 || unitBytes <= 0) return;
  const Rows rows{prevTop, curTop, rowStep, std::size_t(unitBytes),
                  std::size_t(width) * std::size_t(unitBytes)};
  int32_t left = width + 1, right = -1, top = height + 1;
  bool open = false;
  int y = 0;
  while (y < height) {
    const bool changed = rows.differs(y);
    if (changed) {
      int first, last;
      rows.extent(y, first, last);
      if (first < left) left = first;
      if (last > right) right = last;
      if (!open) {
        top = y;
        open = true;
      }
      if (y < height - 1) {
        ++y;
        continue;
      }
    }
    if (!open) {
      ++y;
      continue;
    }
    // The run ended at an unchanged row y (or reached the last row): a
    // changed row among the next 20 continues it.
    int j = y + 1;
    while (j < height && j - y - 1 < kRowScanBridge && !rows.differs(j)) ++j;
    if (j < height && j - y - 1 < kRowScanBridge) {
      y = j;
      continue;
    }
    int32_t bottom = y;
    widen(left, right);
    widen(top, bottom);
    out.push_back(ChangedRect{left, top, right + 2, bottom + 2});
    left = width + 1;
    right = -1;
    top = height + 1;
    open = false;
    y = j;  // rows y + 1 .. j - 1 were seen unchanged
  }
}
