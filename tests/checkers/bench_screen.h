// The screen the recording benchmarks share: a grey checkerboard where a
// 120 x 40 block (a typing cursor or a menu) moves every picture, painted
// into a 16-bit (5-6-5) picture as picture number t shows it.
#pragma once

#include <cstdint>

#include "ByteReader.h"
#include "Graphics.h"

inline void paintBenchScreen(TBitmap& b, int t) {
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      uint16_t c = uint16_t((x / 64 + y / 48) % 2 ? 0x39E7 : 0x7BEF);
      const int bx = (t * 7) % 900, by = 300 + (t % 5) * 10;
      if (x >= bx && x < bx + 120 && y >= by && y < by + 40) c = 0xF800;
      putU16(row + 2 * x, c);
    }
  }
}
