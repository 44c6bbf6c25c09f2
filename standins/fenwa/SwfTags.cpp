/*
 * Builds SWF records in memory: a Bits writer packs fields most significant bit first into a byte
 * vector, and rect, matrix and the shape records are written through it with widths taken from
 * signedBits. Each record function ends by handing its finished body to tag, which puts the record
 * header in front, so placeObject2, removeObject2, bitmapRectShape and circlesShape each return
 * one whole tag ready to append.
 */
#include "SwfTags.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace swf {

// Writes the low n bits of value, highest first; when free_ is 0 a new zero byte is opened and
// each 1 bit is set at position free_, so ub(5, 3) on an empty writer gives the byte 0b10100000.
void Bits::ub(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (free_ == 0) {
      bytes.push_back(0);
      free_ = 8;
    }
    --free_;
    if ((value >> i) & 1u) bytes.back() |= uint8_t(1u << free_);
  }
}

// Only sets free_ to 0, so the next bit opens a fresh byte while the unused bits of the last one
// stay zero.
void Bits::align() { free_ = 0; }

void Bits::raw(const void* p, std::size_t n) {
  align();
  const auto* q = static_cast<const uint8_t*>(p);
  bytes.insert(bytes.end(), q, q + n);
}

// Widens need until -2^(need-1) <= x < 2^(need-1) holds for each value: 20 needs 6 bits (-32 to
// 31), -1 needs 1, and an empty list still gives 1.
int signedBits(std::initializer_list<int32_t> values) {
  int n = 1;
  for (int32_t v : values) {
    int need = 1;
    int64_t x = v;
    while (!(x >= -(int64_t(1) << (need - 1)) && x < (int64_t(1) << (need - 1)))) ++need;
    if (need > n) n = need;
  }
  return n;
}

void rect(Bits& b, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
  b.align();
  // One width for all four fields, stored in a 5-bit count, so widths run up to 31.
  const int n = signedBits({xmin, xmax, ymin, ymax});
  b.ub(uint32_t(n), 5);
  b.sb(xmin, n);
  b.sb(xmax, n);
  b.sb(ymin, n);
  b.sb(ymax, n);
  b.align();
}

void matrix(Bits& b, int32_t tx, int32_t ty, int32_t scale16) {
  b.align();
  // A non-zero scale16 is written as both the x and the y scale, so 20 << 16 means 20.0 on each
  // axis.
  if (scale16 != 0) {
    const int n = signedBits({scale16});
    b.ub(1, 1);
    b.ub(uint32_t(n), 5);
    b.sb(scale16, n);
    b.sb(scale16, n);
  } else {
    b.ub(0, 1);
  }
  b.ub(0, 1);  // no rotation
  // A zero translation is stored as a width of 0 with no fields after it.
  if (tx == 0 && ty == 0) {
    b.ub(0, 5);
  } else {
    const int n = signedBits({tx, ty});
    b.ub(uint32_t(n), 5);
    b.sb(tx, n);
    b.sb(ty, n);
  }
  b.align();
}

std::vector<uint8_t> tag(uint16_t code, const std::vector<uint8_t>& body, bool longForm) {
  std::vector<uint8_t> out;
  const std::size_t n = body.size();
  // The short header keeps the length in its low 6 bits and 0x3F marks the long form, so bodies of
  // 63 bytes or more get a 32-bit little-endian length; code 26 with 10 bytes gives 26 << 6 | 10 =
  // 0x068A, bytes 0x8A 0x06.
  if (!longForm && n < 0x3F) {
    const uint16_t h = uint16_t(code << 6 | n);
    out = {uint8_t(h), uint8_t(h >> 8)};
  } else {
    const uint16_t h = uint16_t(code << 6 | 0x3F);
    out = {uint8_t(h), uint8_t(h >> 8), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> placeObject2(uint8_t flags, uint16_t depth, uint16_t character, int32_t tx, int32_t ty,
                                  uint16_t ratio) {
  Bits b;
  b.u8(flags);
  b.u16(depth);
  // Fields follow in flag order; tx, ty and ratio are ignored unless their flag is set.
  if (flags & HasCharacter) b.u16(character);
  if (flags & HasMatrix) matrix(b, tx, ty);
  if (flags & HasRatio) b.u16(ratio);
  return tag(PlaceObject2, b.bytes);
}

std::vector<uint8_t> removeObject2(uint16_t depth) {
  Bits b;
  b.u16(depth);
  return tag(RemoveObject2, b.bytes);
}

namespace {

// A straight edge from the pen's place by (dx, dy), twips.
void straight(Bits& b, int32_t dx, int32_t dy) {
  // The width is stored as n - 2 in 4 bits, so it is at least 2; the general-line flag writes both
  // deltas.
  const int n = std::max(2, signedBits({dx, dy}));
  b.ub(1, 1);  // edge
  b.ub(1, 1);  // straight
  b.ub(uint32_t(n - 2), 4);
  b.ub(1, 1);  // general line
  b.sb(dx, n);
  b.sb(dy, n);
}

// Control point delta from the pen, then anchor delta from the control point.
void curved(Bits& b, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
  const int n = std::max(2, signedBits({cx, cy, ax, ay}));
  b.ub(1, 1);
  b.ub(0, 1);
  b.ub(uint32_t(n - 2), 4);
  b.sb(cx, n);
  b.sb(cy, n);
  b.sb(ax, n);
  b.sb(ay, n);
}

// Style change: move to (x, y) and choose fill style 1 and line style.
void moveTo(Bits& b, int32_t x, int32_t y, int fill1, int line, int fillBits, int lineBits) {
  // A negative fill1 or line leaves that style unchanged and writes no index; the index widths
  // must match the counts in the shape header.
  b.ub(0, 1);  // non-edge
  b.ub(0, 1);  // no new styles
  b.ub(line >= 0 ? 1 : 0, 1);
  b.ub(fill1 >= 0 ? 1 : 0, 1);
  b.ub(0, 1);  // fill style 0 unchanged
  b.ub(1, 1);  // move
  const int n = signedBits({x, y});
  b.ub(uint32_t(n), 5);
  b.sb(x, n);
  b.sb(y, n);
  if (fill1 >= 0) b.ub(uint32_t(fill1), fillBits);
  if (line >= 0) b.ub(uint32_t(line), lineBits);
}

}  // namespace

std::vector<uint8_t> bitmapRectShape(uint16_t shapeId, uint16_t bitmapId, int32_t w, int32_t h) {
  // Pixels to twips at 20 each; the four edges sum to zero, so the outline closes exactly at the
  // origin.
  const int32_t W = w * 20, H = h * 20;
  Bits b;
  b.u16(shapeId);
  rect(b, 0, W, 0, H);
  b.u8(1);     // one fill style
  b.u8(0x41);  // clipped bitmap
  b.u16(bitmapId);
  matrix(b, 0, 0, 20 << 16);  // one bitmap pixel = 20 twips
  b.u8(0);                    // no line styles
  // One bit holds fill index 1, and no bits are needed with no line styles; moveTo is given the
  // same widths.
  b.ub(1, 4);                 // fill bits
  b.ub(0, 4);                 // line bits
  moveTo(b, 0, 0, 1, -1, 1, 0);
  straight(b, W, 0);
  straight(b, 0, H);
  straight(b, -W, 0);
  straight(b, 0, -H);
  b.ub(0, 6);  // end of shape
  b.align();
  return tag(DefineShape, b.bytes);
}

std::vector<uint8_t> circlesShape(uint16_t shapeId, const std::vector<int32_t>& radii, uint8_t r, uint8_t g,
                                  uint8_t bl) {
  int32_t maxR = 0;
  for (int32_t v : radii) maxR = std::max(maxR, v);
  // Bounds reach 2 pixels past the largest radius to hold the stroke; an empty list gives plus or
  // minus 40 twips.
  const int32_t edge = (maxR + 2) * 20;
  Bits b;
  b.u16(shapeId);
  rect(b, -edge, edge, -edge, edge);
  b.u8(0);  // no fill styles
  b.u8(1);  // one line style: 2 pixels
  b.u16(40);
  b.u8(r);
  b.u8(g);
  b.u8(bl);
  b.ub(0, 4);
  b.ub(1, 4);
  const double pi = 3.14159265358979323846;
  for (int32_t radius : radii) {
    const double R = radius * 20.0;
    // Eight quadratic arcs; every point rounded once, so each circle closes exactly.
    int32_t px = int32_t(std::lround(R)), py = 0;
    moveTo(b, px, py, -1, 1, 0, 1);
    // Control points lie on each arc's middle angle at R / cos(pi/8), where the tangents at both
    // ends of the 45-degree arc meet.
    const double c = R / std::cos(pi / 8);
    for (int i = 0; i < 8; ++i) {
      const double a0 = i * pi / 4, a1 = (i + 1) * pi / 4, am = (a0 + a1) / 2;
      const int32_t cx = int32_t(std::lround(c * std::cos(am))), cy = int32_t(std::lround(c * std::sin(am)));
      const int32_t ax = i == 7 ? int32_t(std::lround(R)) : int32_t(std::lround(R * std::cos(a1)));
      const int32_t ay = i == 7 ? 0 : int32_t(std::lround(R * std::sin(a1)));
      // Deltas are taken from the rounded previous point and the last anchor is forced to the
      // start, so rounding never accumulates.
      curved(b, cx - px, cy - py, ax - cx, ay - cy);
      px = ax;
      py = ay;
    }
  }
  b.ub(0, 6);
  b.align();
  return tag(DefineShape, b.bytes);
}

}  // namespace swf
