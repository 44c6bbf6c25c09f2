// The mirror driver's changes as a recording grabs them (see MirrorGrab.h).
#include "MirrorGrab.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ByteReader.h"
#include "PixelRows.h"

namespace {

// Width times height in 64 bits, so the sums of several areas on a surface of up to 16384 a side
// stay exact.
int64_t area(const ChangedRect& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); }

// Edges are inclusive, so a rectangle equal to another counts as contained by it.
bool contains(const ChangedRect& outer, const ChangedRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

ChangedRect boundingBox(const ChangedRect& a, const ChangedRect& b) {
  return ChangedRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

// One merging pass: a pair whose bounding box stays within factor x their
// areas becomes that box in the later one's place.
void mergePass(std::vector<ChangedRect>& r, double factor) {
  // After a merge i is not advanced, because the entry now at i is the one after the erased one.
  // The merged box sits at j-1, so later steps of the pass can merge it again. For example,
  // A(0,0,10,10) and B(10,0,20,10) give the box (0,0,20,10): 200 <= 100+100, so B becomes that box
  // and A is erased.
  for (std::size_t i = 0; i < r.size();) {
    bool merged = false;
    for (std::size_t j = i + 1; j < r.size(); ++j) {
      const ChangedRect u = boundingBox(r[i], r[j]);
      const int64_t sum = area(r[i]) + area(r[j]);
      // At factor 1.0 the comparison stays in integers, so an exact fit is never lost to
      // floating-point rounding.
      const bool fits = factor == 1.0 ? area(u) <= sum : double(area(u)) <= factor * double(sum);
      if (fits) {
        r[j] = u;
        r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
        merged = true;
        break;
      }
    }
    if (!merged) ++i;
  }
}

// The first differing byte and one past the last of two rows of n bytes;
// false when they are equal. Whole words first, then the bytes inside the
// word that differs (the tail of a row that is no whole word byte by byte).
bool rowSpan(const uint8_t* a, const uint8_t* b, std::size_t n, std::size_t& first, std::size_t& end) {
  // Words are read through memcpy, so the rows need no alignment.
  const std::size_t words = n / 4;
  std::size_t i = 0;
  for (; i < words; ++i) {
    uint32_t x, y;
    std::memcpy(&x, a + 4 * i, 4);
    std::memcpy(&y, b + 4 * i, 4);
    if (x != y) break;
  }
  // f starts at the first differing word, or at the tail if every word matched, and moves to the
  // first differing byte.
  std::size_t f = 4 * i;
  while (f < n && a[f] == b[f]) ++f;
  if (f >= n) return false;
  // e first scans the tail bytes back down to the word boundary. Only if the tail is all equal are
  // words searched from the end, then the bytes inside the last differing one. Trace: n=10,
  // difference only at byte 5: f=5, the tail bytes 8 and 9 are equal, word 1 differs, and e steps
  // down from 8 to 6, giving [5,6).
  std::size_t e = n;
  while (e > 4 * words && a[e - 1] == b[e - 1]) --e;
  if (e == 4 * words) {
    std::size_t j = words;
    for (; j > 0; --j) {
      uint32_t x, y;
      std::memcpy(&x, a + 4 * (j - 1), 4);
      std::memcpy(&y, b + 4 * (j - 1), 4);
      if (x != y) break;
    }
    e = 4 * j;
    while (e > f && a[e - 1] == b[e - 1]) --e;
  }
  first = f;
  end = e;
  return true;
}

// Empty rectangles fail this too, because left must be below right and top below bottom.
bool insideSurface(const ChangedRect& r, const MirrorSurface& s) {
  return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height && r.left < r.right &&
         r.top < r.bottom;
}

}  // namespace

void mergeMirrorRects(std::vector<ChangedRect>& r) {
  r.erase(std::remove_if(r.begin(), r.end(),
                         [](const ChangedRect& x) { return x.right <= x.left || x.bottom <= x.top; }),
          r.end());
  // A rectangle is dropped only when a later one contains it. An earlier big one with a smaller
  // one inside it is left to mergePass instead: their box equals the big one, which is within the
  // sum of both areas.
  for (std::size_t i = 0; i < r.size();) {
    bool inside = false;
    for (std::size_t j = i + 1; j < r.size() && !inside; ++j) inside = contains(r[j], r[i]);
    if (inside)
      r.erase(r.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
  mergePass(r, 1.0);
  mergePass(r, 1.2);
}

MirrorChanges readMirrorChanges(const uint8_t* reply, std::size_t size, uint32_t pending,
                                const MirrorSurface& s) {
  MirrorChanges c;
  // A zero surface gives no changes and coverage 0, and the division below never sees a zero area.
  if (s.width < 1 || s.height < 1) return c;
  ByteReader in(reply, size);
  uint32_t count = 0;
  // A reply too short to hold the count gives no changes.
  if (!in.u32(count)) return c;
  const bool overflow = pending > uint32_t(kMirrorMaxRects) || count > uint32_t(kMirrorMaxRects);
  bool whole = overflow;
  if (!overflow) {
    for (uint32_t i = 0; i < count; ++i) {
      ChangedRect r;
      // A reply that ends early stops the reading; the rectangles already read are kept.
      if (!in.i32(r.left) || !in.i32(r.top) || !in.i32(r.right) || !in.i32(r.bottom)) break;
      // Clipping to the surface turns rectangles lying fully outside it into empty ones, which
      // mergeMirrorRects removes.
      r.left = std::min(std::max(r.left, 0), s.width);
      r.right = std::min(std::max(r.right, 0), s.width);
      r.top = std::min(std::max(r.top, 0), s.height);
      r.bottom = std::min(std::max(r.bottom, 0), s.height);
      c.rects.push_back(r);
    }
    mergeMirrorRects(c.rects);
    int64_t covered = 0;
    for (const ChangedRect& r : c.rects) covered += area(r);
    // Merged rectangles can still overlap, and the overlap is counted once for each of them.
    // Example: on 1920x1080 (2,073,600 pixels), rectangles summing to 1,100,000 give 53, which
    // with six or more rectangles means the whole screen.
    c.coverage = static_cast<int>(covered * 100 / (int64_t(s.width) * s.height));
    const std::size_t n = c.rects.size();
    whole = (c.coverage > 70 && n > 1) || (c.coverage > 50 && n > 5) || (c.coverage > 40 && n > 10) ||
            n > std::size_t(kMirrorMaxMerged);
  }
  if (whole) {
    c.rects.assign(1, ChangedRect{0, 0, s.width, s.height});
    c.coverage = 100;
  }
  // Example: left 5 and right 9 become 4 and 10, or 4 and 9 on a surface 9 wide.
  if (s.bitsPerPixel == 16) {
    // Two pixels to a word: the rows are copied and compared in whole words.
    for (ChangedRect& r : c.rects) {
      r.left &= ~1;
      r.right = std::min(s.width, (r.right + 1) & ~1);
    }
  }
  return c;
}

void findChangedBands(const uint8_t* region, const uint8_t* frame, const MirrorSurface& s, const ChangedRect& rect,
                      std::vector<ChangedRect>& out) {
  // A rectangle outside the surface or empty gives no bands.
  if (!insideSurface(rect, s)) return;
  const int bpp = s.bitsPerPixel / 8;
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  // The grabbed buffer holds the rectangle alone, so its rows have their own padded stride, apart
  // from the surface's.
  const std::size_t regionStride = MirrorSurface::rowBytes(w, s.bitsPerPixel);
  const std::size_t frameStride = s.stride();
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(bpp);
  // Row k of the rectangle, counted from its top, in both bottom-up buffers.
  auto span = [&](int k, int& first, int& end) {
    const uint8_t* a = region + static_cast<std::size_t>(h - 1 - k) * regionStride;
    const uint8_t* b = frame + static_cast<std::size_t>(s.height - 1 - (rect.top + k)) * frameStride +
                       static_cast<std::size_t>(rect.left) * static_cast<std::size_t>(bpp);
    std::size_t f, e;
    if (!rowSpan(a, b, n, f, e)) return false;
    // A byte span becomes a pixel span, and a partly differing pixel counts whole. With 3 bytes a
    // pixel, bytes [4,7) become pixels [1,3).
    first = static_cast<int>(f / static_cast<std::size_t>(bpp));
    end = static_cast<int>((e - 1) / static_cast<std::size_t>(bpp)) + 1;
    return true;
  };
  const int kBridge = 20;  // unchanged rows a band goes on across
  for (int y = 0; y < h;) {
    int first, end;
    if (!span(y, first, end)) {
      ++y;
      continue;
    }
    const int top = y;
    int last = y, left = first, right = end;
    for (;;) {
      int found = -1;
      // The search looks at most kBridge rows beyond the band's last changed row. Each row it
      // finds widens the band's columns and moves its end down.
      for (int k = last + 1; k <= last + kBridge && k < h && found < 0; ++k)
        if (span(k, first, end)) found = k;
      if (found < 0) break;
      left = std::min(left, first);
      right = std::max(right, end);
      last = found;
    }
    out.push_back(ChangedRect{rect.left + left, rect.top + top, std::min(rect.left + right, rect.right),
                              std::min(rect.top + last + 1, rect.bottom)});
    // The search stopped because rows last+1 to last+kBridge were all equal, so scanning resumes
    // just after them.
    y = last + kBridge + 1;
  }
}

std::vector<uint8_t> toRgb565(const uint8_t* pixels, int width, int height, int bitsPerPixel) {
  const std::size_t inStride = MirrorSurface::rowBytes(width, bitsPerPixel);
  const std::size_t outStride = MirrorSurface::rowBytes(width, 16);
  std::vector<uint8_t> out(outStride * static_cast<std::size_t>(height));
  if (bitsPerPixel == 16) {
    // At 16 bits both strides are equal, so one copy moves every row.
    std::memcpy(out.data(), pixels, out.size());
    return out;
  }
  const int step = bitsPerPixel / 8;
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + static_cast<std::size_t>(y) * inStride;
    uint8_t* o = out.data() + static_cast<std::size_t>(y) * outStride;
    if (bitsPerPixel == 32) {
      rowTo565(in, o, width);
      continue;
    }
    for (int x = 0; x < width; ++x, in += step) {
      // A 24-bit pixel is blue, green and red in that order. The shifts take red's top 5 bits,
      // green's top 6 and blue's top 5. Example: red FF, green 80, blue 40 gives F800|0400|0008 =
      // 0xFC08.
      const uint32_t p = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16;
      putU16(o + 2 * x, static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F)));
    }
  }
  return out;
}

bool MirrorGrabber::querySurface() {
  uint8_t reply[12] = {};
  // An escape result below 1 is a refusal. The surface is set only after every check below, so a
  // rejected reply leaves it as it was.
  if (port_.escape(MIRROR_ESC_QUERY_SURFACE, 0, nullptr, sizeof reply, reply) < 1) return false;
  const uint32_t w = getU32(reply), h = getU32(reply + 4), bits = getU32(reply + 8);
  // The surface is copied and kept whole by these figures.
  if (w < 1 || w > uint32_t(kMirrorMaxSide) || h < 1 || h > uint32_t(kMirrorMaxSide) ||
      (bits != 16 && bits != 24 && bits != 32))
    return false;
  surface_.width = static_cast<int>(w);
  surface_.height = static_cast<int>(h);
  surface_.bitsPerPixel = static_cast<int>(bits);
  return true;
}

bool MirrorGrabber::mapSurface(int mode) {
  // The surface is queried again on each mapping, so the buffer is sized for the current screen.
  if (mapMode_ || !querySurface()) return false;
  int32_t m = mode;
  if (port_.escape(MIRROR_ESC_MAP_SURFACE, sizeof m, &m, 0, nullptr) <= 0) return false;
  changes_ = MirrorChanges();
  try {
    frame_.assign(surface_.stride() * static_cast<std::size_t>(surface_.height), 0);
  } catch (const std::bad_alloc&) {
    // If the buffer cannot be allocated, the driver's mapping is stopped again, so it is not left
    // running without a buffer.
    int32_t stop = 0;
    port_.escape(MIRROR_ESC_MAP_SURFACE, sizeof stop, &stop, 0, nullptr);
    return false;
  }
  // The mode is set last, so every failure above leaves the grabber unmapped.
  mapMode_ = mode;
  return true;
}

bool MirrorGrabber::unmapSurface() {
  if (!mapMode_) return false;
  // Swapping with an empty vector gives back the buffer's memory, not just its contents.
  std::vector<uint8_t>().swap(frame_);
  // The mode is cleared before the stop escape, so the grabber counts as unmapped even when the
  // driver refuses the stop.
  mapMode_ = 0;
  int32_t stop = 0;
  return port_.escape(MIRROR_ESC_MAP_SURFACE, sizeof stop, &stop, 0, nullptr) > 0;
}

bool MirrorGrabber::fetchChangedRects() {
  // The changes are cleared first, so a failed escape leaves none behind.
  changes_ = MirrorChanges();
  uint8_t count[4] = {};
  if (port_.escape(MIRROR_ESC_CHANGED_COUNT, 0, nullptr, sizeof count, count) <= 0) return false;
  // Bytes the driver leaves unwritten read as zero, not as the previous reply's.
  std::fill(reply_.begin(), reply_.end(), 0);
  if (port_.escape(MIRROR_ESC_CHANGED_RECTS, 0, nullptr, kMirrorReplyBytes, reply_.data()) <= 0) {
    port_.report("gcrs error 2");
    return false;
  }
  changes_ = readMirrorChanges(reply_.data(), reply_.size(), getU32(count), surface_);
  return true;
}

bool MirrorGrabber::grabChangedRegions(std::vector<MirrorRegion>& out) {
  if (!fetchChangedRects()) return false;
  // Without a mapped surface there is no picture before to compare with.
  if (mapMode_ != 2 || frame_.empty()) return false;
  const int bits = surface_.bitsPerPixel, bpp = bits / 8;
  // out may already hold regions; only those appended from here on are written into the frame
  // buffer.
  const std::size_t first = out.size();
  std::vector<uint8_t> grabbed;
  std::vector<ChangedRect> bands;
  for (const ChangedRect& r : changes_.rects) {
    if (!insideSurface(r, surface_)) continue;
    const int w = r.right - r.left, h = r.bottom - r.top;
    const std::size_t stride = MirrorSurface::rowBytes(w, bits);
    grabbed.assign(stride * static_cast<std::size_t>(h), 0);
    // A failed copy returns at once: out keeps what was appended so far, and frame_ stays as it
    // was.
    if (!port_.copyScreen(r, bits, grabbed.data())) return false;
    bands.clear();
    // Every band is compared with frame_ as it was before this grab, because frame_ is updated
    // only after all rectangles. An area shared by overlapping rectangles can therefore appear in
    // more than one region.
    findChangedBands(grabbed.data(), frame_.data(), surface_, r, bands);
    for (const ChangedRect& b : bands) {
      MirrorRegion region;
      region.rect = b;
      const int bw = b.right - b.left, bh = b.bottom - b.top;
      const std::size_t bandStride = MirrorSurface::rowBytes(bw, bits);
      region.pixels.assign(bandStride * static_cast<std::size_t>(bh), 0);
      for (int k = 0; k < bh; ++k) {
        // Row k of the band from the top, bottom-up in both buffers.
        const uint8_t* from = grabbed.data() + static_cast<std::size_t>(r.bottom - 1 - (b.top + k)) * stride +
                              static_cast<std::size_t>(b.left - r.left) * bpp;
        std::memcpy(region.pixels.data() + static_cast<std::size_t>(bh - 1 - k) * bandStride, from,
                    static_cast<std::size_t>(bw) * bpp);
      }
      out.push_back(std::move(region));
    }
  }
  const std::size_t frameStride = surface_.stride();
  // Each region's rows go back into the whole-surface buffer at their screen position, so the next
  // grab compares against the new picture.
  for (std::size_t i = first; i < out.size(); ++i) {
    const MirrorRegion& region = out[i];
    const ChangedRect& b = region.rect;
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    const std::size_t bandStride = MirrorSurface::rowBytes(bw, bits);
    for (int k = 0; k < bh; ++k)
      std::memcpy(frame_.data() + static_cast<std::size_t>(surface_.height - 1 - (b.top + k)) * frameStride +
                      static_cast<std::size_t>(b.left) * bpp,
                  region.pixels.data() + static_cast<std::size_t>(bh - 1 - k) * bandStride,
                  static_cast<std::size_t>(bw) * bpp);
  }
  return true;
}

bool MirrorGrabber::grabFrame(bool wholeScreen) {
  if (wholeScreen) {
    // What the driver still holds is in the whole copy.
    fetchChangedRects();
    if (mapMode_ != 2 || frame_.empty()) return false;
    return port_.copyScreen(ChangedRect{0, 0, surface_.width, surface_.height}, surface_.bitsPerPixel,
                            frame_.data());
  }
  // The regions are thrown away; only the update of frame_ is wanted.
  std::vector<MirrorRegion> dropped;
  return grabChangedRegions(dropped);
}
