// The overlay's arithmetic (see OverlayPicture.h).
#include "OverlayPicture.h"

namespace {

// value x coefficient, truncated toward zero: the BT.601 studio-range
// coefficients times 256.
struct YuyTables {
  int32_t yr[256], yg[256], yb[256], ur[256], ug[256], ub[256], vr[256], vg[256], vb[256];
  YuyTables() {
    for (int i = 0; i < 256; ++i) {
      yr[i] = static_cast<int32_t>(i * 65.737728);
      yg[i] = static_cast<int32_t>(i * 129.057024);
      yb[i] = static_cast<int32_t>(i * 25.063936);
      ur[i] = static_cast<int32_t>(i * -37.945088);
      ug[i] = static_cast<int32_t>(i * -74.494208);
      ub[i] = static_cast<int32_t>(i * 112.439296);
      vr[i] = static_cast<int32_t>(i * 112.439296);
      vg[i] = static_cast<int32_t>(i * -94.153728);
      vb[i] = static_cast<int32_t>(i * -18.285312);
    }
  }
};

const YuyTables& tables() {
  static const YuyTables t;
  return t;
}

// Rounds x to a multiple of a (a power of two), half up, in 32-bit two's
// complement.
int32_t roundTo(int32_t x, uint32_t a) {
  return static_cast<int32_t>((static_cast<uint32_t>(x) + a / 2) & (0u - a));
}

}  // namespace

void alignOverlay(const OverlayCaps& c, int frameWidth, OverlayRect& source, OverlayRect& dest) {
  const int64_t sourceWidth = int64_t(source.right) - source.left;
  if (sourceWidth > 0 && (c.caps & kOverlayCapsOverlayStretch)) {
    // Measured once, before either limit moves the destination.
    const int64_t ratio = (int64_t(dest.right) - dest.left) * 1000 / sourceWidth;
    const uint32_t r = static_cast<uint32_t>(ratio);
    if (c.minOverlayStretch && r < c.minOverlayStretch)
      dest.right = static_cast<int32_t>(dest.left + 2 * frameWidth +
                                        sourceWidth * (int64_t(c.minOverlayStretch) + 1) / 1000);
    if (c.maxOverlayStretch && r > c.maxOverlayStretch)
      dest.right = static_cast<int32_t>(dest.left + 2 * frameWidth +
                                        sourceWidth * (int64_t(c.maxOverlayStretch) + 999) / 1000);
  }
  if ((c.caps & kOverlayCapsAlignBoundarySrc) && c.alignBoundarySrc)
    source.left = roundTo(source.left, c.alignBoundarySrc);
  if ((c.caps & kOverlayCapsAlignSizeSrc) && c.alignSizeSrc) source.right = roundTo(source.right, c.alignSizeSrc);
  if ((c.caps & kOverlayCapsAlignBoundaryDest) && c.alignBoundaryDest)
    dest.left = roundTo(dest.left, c.alignBoundaryDest);
  if ((c.caps & kOverlayCapsAlignSizeDest) && c.alignSizeDest)
    dest.right = static_cast<int32_t>(static_cast<uint32_t>(dest.right) & (0u - c.alignSizeDest));
}

bool convertRgb565ToYuy2(const TBitmap& picture, uint8_t* out, int pitch) {
  const int w = picture.Width(), h = picture.Height();
  if (w % 2 || picture.PixelFormat() != pf16bit || !out || pitch < 2 * w) return false;
  const YuyTables& t = tables();
  for (int r = 0; r < h; ++r) {
    const uint8_t* row = picture.ScanLine(r);
    uint8_t* o = out + static_cast<std::ptrdiff_t>(r) * pitch;
    int u0 = 0, v0 = 0;
    for (int j = 0; j < w; ++j) {
      const unsigned p = unsigned(row[2 * j]) | unsigned(row[2 * j + 1]) << 8;
      const int R = int(p >> 11) << 3, G = int((p >> 5) & 63) << 2, B = int(p & 31) << 3;
      o[2 * j] = static_cast<uint8_t>(((t.yr[R] + t.yg[G] + t.yb[B]) >> 8) + 16);
      const int u = ((t.ur[R] + t.ug[G] + t.ub[B]) >> 8) + 128;
      const int v = ((t.vr[R] + t.vg[G] + t.vb[B]) >> 8) + 128;
      if (j % 2 == 0) {
        u0 = u;
        v0 = v;
      } else {
        o[2 * j - 1] = static_cast<uint8_t>((u0 + u) / 2);
        o[2 * j + 1] = static_cast<uint8_t>((v0 + v) / 2);
      }
    }
  }
  return true;
}
