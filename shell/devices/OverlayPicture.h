// The arithmetic of the record-video overlay (Overlay_win): where the
// overlay may be shown on a display with stretch and alignment limits, and
// its 16-bit picture turned into YUY2 for a display that takes only that.
// Portable: the display's capabilities come in as plain numbers.
#pragma once

#include <cstdint>

#include "Graphics.h"

// The display's overlay capabilities that placing depends on (the fields of
// the same names in DirectDraw's DDCAPS).
struct OverlayCaps {
  uint32_t caps = 0;  // DDCAPS flags
  uint32_t minOverlayStretch = 0, maxOverlayStretch = 0;  // x 1000
  uint32_t alignBoundarySrc = 0, alignSizeSrc = 0, alignBoundaryDest = 0, alignSizeDest = 0;
};
constexpr uint32_t kOverlayCapsAlignBoundaryDest = 0x2;
constexpr uint32_t kOverlayCapsAlignSizeDest = 0x4;
constexpr uint32_t kOverlayCapsAlignBoundarySrc = 0x8;
constexpr uint32_t kOverlayCapsAlignSizeSrc = 0x10;
constexpr uint32_t kOverlayCapsOverlay = 0x800;
constexpr uint32_t kOverlayCapsOverlayStretch = 0x4000;

struct OverlayRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Fits the source and destination to the display: the destination widened
// or narrowed into the stretch limits (frameWidth: the window frame's width,
// two of which are added), then the edges moved to the alignments asked for.
void alignOverlay(const OverlayCaps& caps, int frameWidth, OverlayRect& source, OverlayRect& dest);

// The picture (pf16bit, 5-6-5, even width) as YUY2: rows from the top, pitch
// bytes apart, each pair of pixels Y0 U Y1 V with BT.601 studio-range values
// (the pair's U and V averaged). False, nothing written, for an odd width or
// another pixel format. out must hold height x pitch bytes, pitch at least
// width x 2.
bool convertRgb565ToYuy2(const TBitmap& picture, uint8_t* out, int pitch);
