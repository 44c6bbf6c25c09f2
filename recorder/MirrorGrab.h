// The mirror display driver's side of a full-screen recording: the driver
// tells which rectangles of the screen changed since it was last asked; this
// unit reads that reply, cuts the list down to a few merged rectangles (the
// whole screen when the changes are many or large), copies the screen only
// there, narrows each copy to the rows and columns whose pixels really
// differ from the picture before, and keeps a copy of the whole current
// picture. The driver and the screen are reached through MirrorPort: the
// driver's escapes and BitBlt on Windows (shell/devices/MirrorDriver_win), a
// memory screen in tests and benchmarks. Pixel buffers are bottom-up rows at
// the surface's depth (16-bit: 5-6-5), each row padded to 4 bytes. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ChangedRegions.h"

// Escapes of the driver.
constexpr int MIRROR_ESC_QUERY_SURFACE = 0x8003;  // out: uint32 width, height, bits per pixel
constexpr int MIRROR_ESC_MAP_SURFACE = 0x8020;    // in: int32 mode (2 start, 0 stop)
constexpr int MIRROR_ESC_CHANGED_COUNT = 0x8010;  // out: uint32 rectangles pending
constexpr int MIRROR_ESC_CHANGED_RECTS = 0x8011;  // out: uint32 count, then that many rectangles
constexpr int kMirrorMaxRects = 1000;
constexpr int kMirrorReplyBytes = 4 + 16 * kMirrorMaxRects;  // 16004
// More merged rectangles than this are grabbed as the whole screen.
constexpr int kMirrorMaxMerged = 20;
// The largest side of a surface the client maps and copies.
constexpr int kMirrorMaxSide = 16384;

struct MirrorSurface {
  int width = 0, height = 0, bitsPerPixel = 0;  // 16, 24 or 32
  // Bytes per row of a buffer of this depth and the given width.
  static std::size_t rowBytes(int width, int bitsPerPixel) {
    return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel / 8) + 3) & ~std::size_t(3);
  }
  std::size_t stride() const { return rowBytes(width, bitsPerPixel); }
};

// The driver's changes as a grab takes them.
struct MirrorChanges {
  std::vector<ChangedRect> rects;
  int coverage = 0;  // percent of the surface the rectangles cover (100 for the whole screen)
};

// Removes empty rectangles, those another later one contains, and merges
// pairs whose bounding box is not larger than their areas together (then
// 1.2 times that); order kept, merged entries take the later one's place.
void mergeMirrorRects(std::vector<ChangedRect>& rects);

// The reply of MIRROR_ESC_CHANGED_RECTS (uint32 count, then the rectangles)
// clipped to the surface, merged, and replaced by the whole screen when
// they are too many or cover too much; on a 16-bit surface the columns are
// widened to even ones. pending: the count MIRROR_ESC_CHANGED_COUNT gave. A
// driver that reports more than it can hand over (above 1000) has changes
// this list would leave out: the whole screen then, so that nothing stale
// stays. The reply may be any bytes: what it does not hold is not read.
MirrorChanges readMirrorChanges(const uint8_t* reply, std::size_t size, uint32_t pending,
                                const MirrorSurface& surface);

// The changed bands of one grabbed rectangle: `region` holds the rectangle's
// new pixels, `frame` the whole surface as it was. Rows are compared from
// the top down; a band goes on across up to 20 unchanged rows; each band
// gives one rectangle from its leftmost to its rightmost changed pixel.
// Appended to out, in screen coordinates. The rectangle must lie inside the
// surface.
void findChangedBands(const uint8_t* region, const uint8_t* frame, const MirrorSurface& surface,
                      const ChangedRect& rect, std::vector<ChangedRect>& out);

// Pixels of 24 or 32 bits (width x height, rows as above) as 5-6-5 rows:
// each colour keeps its high bits. 16-bit pixels are copied.
std::vector<uint8_t> toRgb565(const uint8_t* pixels, int width, int height, int bitsPerPixel);

// A rectangle of the screen with its pixels at the surface's depth.
struct MirrorRegion {
  ChangedRect rect{0, 0, 0, 0};
  std::vector<uint8_t> pixels;
};

class MirrorPort {
public:
  virtual ~MirrorPort() = default;
  // The driver's escape: its result (above 0 for success).
  virtual int escape(int code, int inSize, const void* in, int outSize, void* out) = 0;
  // Copies the screen rectangle into pixels (rows as above, the surface's
  // depth). False when the copy failed.
  virtual bool copyScreen(const ChangedRect& rect, int bitsPerPixel, uint8_t* pixels) = 0;
  // A fault of the driver the user is told of ("gcrs error 2").
  virtual void report(const char* text) {}
};

class MirrorGrabber {
public:
  explicit MirrorGrabber(MirrorPort& port) : port_(port) {}

  // Escape MIRROR_ESC_QUERY_SURFACE: a surface of 1 to 16384 pixels a side
  // and 16, 24 or 32 bits.
  bool querySurface();
  // Starts the driver's mapping (mode 2) and makes the whole-surface buffer
  // (zero); false when mapped already or refused.
  bool mapSurface(int mode);
  // Stops the mapping; true when the driver took the stop.
  bool unmapSurface();
  // The driver's changes since it was last asked (a failed escape: false,
  // nothing kept).
  bool fetchChangedRects();
  // The changed parts of the driver's rectangles with their pixels, which
  // also go into the whole-surface buffer. False when the surface is not
  // mapped for grabbing, the driver failed or a copy failed.
  bool grabChangedRegions(std::vector<MirrorRegion>& out);
  // Brings the whole-surface buffer up to date: wholeScreen copies it all
  // (after dropping the driver's pending list), otherwise the changes.
  bool grabFrame(bool wholeScreen);

  const MirrorSurface& surface() const { return surface_; }
  int mapMode() const { return mapMode_; }
  const MirrorChanges& changes() const { return changes_; }
  const std::vector<uint8_t>& frame() const { return frame_; }

private:
  MirrorPort& port_;
  MirrorSurface surface_;
  int mapMode_ = 0;
  MirrorChanges changes_;
  std::vector<uint8_t> reply_ = std::vector<uint8_t>(kMirrorReplyBytes);
  std::vector<uint8_t> frame_;
};
