// The row scan that finds the changed rectangles of a delta frame when an
// .lx recording becomes a self-playing EXE: whole rows are compared from the
// top; a run of changed rows, with gaps of up to 20 unchanged rows bridged,
// is one region from its leftmost to its rightmost changed unit. Regions
// narrower or lower than 10 are widened symmetrically, and each is given as
// (L, T, R + 2, B + 2) with B the first unchanged row after the run (or the
// last row): the rectangles are NOT clipped and may begin before 0 or end
// past the picture. Players draw an update at its stored corner and clip, so
// these exact rectangles are part of the files written; keep them.
//
// Different from ChangedRegions (the recorder's tightened grid): this is the
// generator's own rule. A pure function of the pixels. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ChangedRegions.h"  // ChangedRect

// Rows a bridged gap may hold, and the side below which a region is widened.
constexpr int kRowScanBridge = 20;
constexpr int kRowScanMinSide = 10;

// prevTop and curTop point at row 0 (the top row) of two pictures of the
// same layout; row y starts rowStep * y bytes further (negative for the
// bitmap class's bottom-up rows). Each row holds width units of unitBytes
// bytes (the pixel size: 1, 2, 3 or 4); only those bytes are compared.
// Appends the regions to out in the order they close (top to bottom).
void scanChangedRows(const uint8_t* prevTop, const uint8_t* curTop, std::ptrdiff_t rowStep,
                     int width, int height, int unitBytes, std::vector<ChangedRect>& out);
