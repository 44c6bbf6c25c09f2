// Fuzz target: a reply of the mirror driver's changed rectangles as the
// client reads it, on a surface the first bytes choose. What comes out must
// lie inside the surface, be at most twenty rectangles or the whole screen,
// have even columns at 16 bits, and cover every rectangle of the reply
// after clipping (checked on a coarse grid of the small surfaces).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteReader.h"
#include "MirrorGrab.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  MirrorSurface s;
  s.width = 1 + int(getU16(data) % 2048);
  s.height = 1 + int(getU16(data + 2) % 2048);
  s.bitsPerPixel = 16 + 8 * (data[4] % 3);
  const uint32_t pending = data[5] & 1 ? getU16(data + 6) : 0;
  const uint8_t* reply = data + 8;
  const std::size_t replySize = size - 8;
  const MirrorChanges c = readMirrorChanges(reply, replySize, pending, s);
  const bool whole = c.rects.size() == 1 && c.rects[0].left == 0 && c.rects[0].top == 0 &&
                     c.rects[0].right == s.width && c.rects[0].bottom == s.height;
  if (!whole && c.rects.size() > std::size_t(kMirrorMaxMerged)) __builtin_trap();
  for (const ChangedRect& r : c.rects) {
    if (r.left < 0 || r.top < 0 || r.right > s.width || r.bottom > s.height || r.left >= r.right ||
        r.top >= r.bottom)
      __builtin_trap();
    if (s.bitsPerPixel == 16 && (r.left % 2 || (r.right % 2 && r.right != s.width))) __builtin_trap();
  }
  // Coverage of the reply's clipped rectangles on a grid of 16 x 16 cells.
  ByteReader in(reply, replySize);
  uint32_t count = 0;
  if (whole || !in.u32(count) || count > 1000 || pending > 1000) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    ChangedRect r;
    if (!in.i32(r.left) || !in.i32(r.top) || !in.i32(r.right) || !in.i32(r.bottom)) break;
    r.left = std::min(std::max(r.left, 0), s.width);
    r.right = std::min(std::max(r.right, 0), s.width);
    r.top = std::min(std::max(r.top, 0), s.height);
    r.bottom = std::min(std::max(r.bottom, 0), s.height);
    for (int64_t y = r.top; y < r.bottom; y += 16)
      for (int64_t x = r.left; x < r.right; x += 16) {
        bool covered = false;
        for (const ChangedRect& m : c.rects)
          covered = covered || (x >= m.left && x < m.right && y >= m.top && y < m.bottom);
        if (!covered) __builtin_trap();
      }
  }
  return 0;
}
