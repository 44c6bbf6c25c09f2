// Portable cursor-icon blending for frames read without GDI. Every field of
// the icon is checked against its bytes before use; pixels outside the
// picture are skipped.
#include "LxFileCursor.h"

#include <algorithm>

#include "ByteReader.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

Rgb readPixel(const TBitmap& pic, const uint8_t* p) {
  switch (pic.BitsPerPixel()) {
    case 16: {
      const uint16_t v = getU16(p);
      if (pic.PixelFormat() == pf15bit)
        return Rgb{uint8_t((v >> 10 & 31) << 3), uint8_t((v >> 5 & 31) << 3), uint8_t((v & 31) << 3)};
      return Rgb{uint8_t((v >> 11) << 3), uint8_t((v >> 5 & 63) << 2), uint8_t((v & 31) << 3)};
    }
    default: return Rgb{p[2], p[1], p[0]};
  }
}

void writePixel(const TBitmap& pic, uint8_t* p, Rgb c) {
  switch (pic.BitsPerPixel()) {
    case 16:
      if (pic.PixelFormat() == pf15bit)
        putU16(p, uint16_t((c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3));
      else
        putU16(p, uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3));
      break;
    default:
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
  }
}

}  // namespace

// Only the directory's first entry is used: after reserved, type and count, its 8 bytes of width,
// height, colour count, reserved, planes and bit count are skipped, and only its byte size and
// offset are kept.
bool readIconImage(const uint8_t* ico, std::size_t size, IconImage& out) {
  ByteReader dir(ico, size);
  uint16_t reserved, type, count;
  uint32_t bytes, offset;
  if (!dir.u16(reserved) || !dir.u16(type) || !dir.u16(count) || count < 1 || !dir.skip(8) || !dir.u32(bytes) ||
      !dir.u32(offset))
    return false;
  // Compared as bytes > size - offset so that a huge offset plus size cannot wrap around and pass.
  if (offset > size || bytes > size - offset) return false;
  ByteReader dib(ico + offset, bytes);
  uint32_t headerSize, compression, used;
  int32_t w, h2;
  uint16_t planes, bits;
  if (!dib.u32(headerSize) || !dib.i32(w) || !dib.i32(h2) || !dib.u16(planes) || !dib.u16(bits) ||
      !dib.u32(compression))
    return false;
  // The DIB height counts the XOR and AND halves together, so h2 up to 512 allows 256 rows, and an
  // odd h2 rounds down.
  if (headerSize < 40 || compression != 0 || w <= 0 || w > 256 || h2 <= 0 || h2 > 512) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // The 12 bytes skipped are the image size and both resolutions; seeking to headerSize passes
  // over the rest of any header longer than 40 bytes.
  if (!dib.skip(12) || !dib.u32(used) || !dib.seek(headerSize)) return false;
  IconImage i;
  i.w = w;
  i.h = h2 / 2;
  i.bits = bits;
  // A colours-used value between 1 and 2^bits is taken as given; otherwise the full palette is
  // used, so a 4-bit icon with 0 gets 16 entries.
  i.colours = bits <= 8 ? (used && used <= (1u << bits) ? used : 1u << bits) : 0;
  i.palette = dib.here();
  if (!dib.skip(i.colours * 4)) return false;
  // Rows are padded to 4 bytes: with w = 30, 24-bit rows take (720 + 31) / 32 x 4 = 92 bytes, and
  // mask rows take 4 bytes.
  i.xorStride = ((std::size_t(w) * bits + 31) / 32) * 4;
  i.andStride = ((std::size_t(w) + 31) / 32) * 4;
  i.xorBits = dib.here();
  if (!dib.skip(i.xorStride * std::size_t(i.h))) return false;
  i.andBits = dib.here();
  // A file cut short before the mask still loads, with hasMask false, so every pixel is drawn in
  // its colour.
  i.hasMask = dib.skip(i.andStride * std::size_t(i.h));
  // The alpha channel counts only when some fourth byte is nonzero; an all-zero channel falls back
  // to the AND mask.
  if (bits == 32)
    for (int k = 0; k < w * i.h && !i.alpha; ++k) i.alpha = i.xorBits[4 * k + 3] != 0;
  out = i;
  return true;
}

bool IconImage::colour(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const {
  const uint8_t* row = xorRow(y);
  a = 255;
  if (bits <= 8) {
    const unsigned per = 8u / unsigned(bits);
    // The leftmost pixel sits in the high bits. For 4 bits and x = 3: per = 2, byte 1, shift 8 - 4
    // x 2 = 0, so the low nibble.
    const unsigned index = (row[x / per] >> (8 - bits * (1 + x % per))) & ((1u << bits) - 1);
    if (index >= colours) return false;
    r = palette[4 * index + 2], g = palette[4 * index + 1], b = palette[4 * index];
    return true;
  }
  const uint8_t* s = row + std::size_t(x) * std::size_t(bits / 8);
  r = s[2], g = s[1], b = s[0];
  if (bits == 32) a = s[3];
  return true;
}

// Pixels outside the picture are skipped. This still returns true when nothing lands on the
// picture.
bool blendCursorIcon(TBitmap& picture, const uint8_t* ico, std::size_t size, int x, int y) {
  const int bpp = picture.BitsPerPixel();
  if (bpp != 16 && bpp != 24 && bpp != 32) return false;
  IconImage icon;
  if (!readIconImage(ico, size, icon)) return false;
  const int step = bpp / 8;
  for (int iy = 0; iy < icon.h; ++iy) {
    const int py = y + iy;
    if (py < 0 || py >= picture.Height()) continue;
    uint8_t* row = picture.ScanLine(py);
    for (int ix = 0; ix < icon.w; ++ix) {
      const int px = x + ix;
      if (px < 0 || px >= picture.Width()) continue;
      Rgb c;
      uint8_t a;
      if (!icon.colour(ix, iy, c.r, c.g, c.b, a)) continue;
      uint8_t* d = row + std::size_t(px) * step;
      const Rgb under = readPixel(picture, d);
      if (icon.alpha) {
        // A weighted mean in integers: a = 128 over s = 255, t = 0 gives 32640 / 255 = 128.
        auto mix = [a](uint8_t s, uint8_t t) { return uint8_t((s * a + t * (255 - a)) / 255); };
        writePixel(picture, d, Rgb{mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)});
        continue;
      }
      // Where the mask is set, the colour is XORed onto the picture, so black leaves it unchanged
      // and white inverts it; elsewhere the colour replaces it.
      if (icon.masked(ix, iy))
        writePixel(picture, d, Rgb{uint8_t(under.r ^ c.r), uint8_t(under.g ^ c.g), uint8_t(under.b ^ c.b)});
      else
        writePixel(picture, d, c);
    }
  }
  return true;
}
