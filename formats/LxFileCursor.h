// A portable blend of a cursor icon (.ico file bytes, first image, DIB form)
// onto a 16-, 24- or 32-bit picture: the AND mask and XOR colours as GDI draws
// them, or the alpha channel of a 32-bit icon that has one. Used where there
// is no GDI (the native tools); pictures of other formats are left alone. Its
// reader of the icon's image serves the Flash export's cursor pictures too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Graphics.h"

// The first image of an icon file as its DIB gives it, every offset checked
// against the bytes: 1-, 4-, 8-, 24- or 32-bit colours (the palette's entries
// blue, green, red, reserved), the AND mask when the bytes hold it, and
// whether a 32-bit image carries an alpha channel.
struct IconImage {
  int w = 0, h = 0, bits = 0;
  std::size_t colours = 0;  // palette entries, when bits <= 8
  const uint8_t* palette = nullptr;
  const uint8_t* xorBits = nullptr;
  const uint8_t* andBits = nullptr;
  std::size_t xorStride = 0, andStride = 0;
  bool hasMask = false, alpha = false;

  // The colour at (x, y), y from the top; false for a palette index past the
  // palette (the pixel is not drawn). a is 255 unless the image has alpha.
  bool colour(int x, int y, uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const;
  // Whether the AND mask marks (x, y), y from the top.
  bool masked(int x, int y) const { return hasMask && (andRow(y)[x / 8] >> (7 - x % 8) & 1); }

private:
  const uint8_t* xorRow(int y) const { return xorBits + std::size_t(h - 1 - y) * xorStride; }
  const uint8_t* andRow(int y) const { return andBits + std::size_t(h - 1 - y) * andStride; }
};

// False when the bytes hold no such image.
bool readIconImage(const uint8_t* ico, std::size_t size, IconImage& out);

// False when the bytes are not an icon this can draw (nothing is changed).
bool blendCursorIcon(TBitmap& picture, const uint8_t* ico, std::size_t size, int x, int y);
