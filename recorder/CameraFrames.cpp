// A camera's frames (see CameraFrames.h).
#include "CameraFrames.h"

#include <algorithm>
#include <cstring>

#include "Classes.h"
#include "Jpeg.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// BT.601 studio range in 16.16 fixed point: Y' = 76309 (y - 16), and the
// chroma terms 132201 (u - 128), -25674 (u - 128) - 53278 (v - 128) and
// 104597 (v - 128), each with the rounding half added (so that Y 235 reaches
// 255).
inline int32_t luma(int y) { return 76309 * (y - 16); }
inline int32_t blueOf(int u) { return 132201 * (u - 128) + 32768; }
inline int32_t greenOf(int u, int v) { return -25674 * (u - 128) - 53278 * (v - 128) + 32768; }
inline int32_t redOf(int v) { return 104597 * (v - 128) + 32768; }

// Clamped explicitly: full-range input gives sums far outside 0..255.
inline uint32_t channel(int32_t sum) {
  int32_t v = sum >> 16;
  v = v < 0 ? 0 : v;
  return static_cast<uint32_t>(v > 255 ? 255 : v);
}

// The frame converters give exactly channel()'s bytes, on 16-bit numbers
// so that the compiler can work on eight pixels at once. Every sum is
// luma(y) + term, with luma(y) = 76309 y once the -76309 * 16 is moved into
// the chroma term, and 76309 y = 65536 y + 10773 y. Split each side into
// its high half (floor) and low 16 bits:
//   (L + C) >> 16 = Lh + Ch + carry of (Ll + Cl),
// where Lh = y + (10773 y >> 16) and Ll = 10773 y mod 65536 (one 16 x 16
// multiplication, both halves of its product), and the carry is the wrapped
// low sum coming out below Cl.
constexpr int32_t kLumaOffset = -76309 * 16;

// The carry is kept as a comparison: Ll + Cl passes 16 bits when Ll is
// above 65535 - Cl, that is (both sides with the top bit flipped, to compare
// as signed numbers) when Ll ^ 0x8000 is above Cl ^ 0x7FFF, which is what
// the row keeps for the low half.
inline int16_t highOf(int32_t term) { return static_cast<int16_t>(term >> 16); }
inline int16_t lowOf(int32_t term) { return static_cast<int16_t>((term & 0xFFFF) ^ 0x7FFF); }

#if defined(__SSE2__)
// 32-bit numbers in eight 16-bit lanes as their halves: high * 65536 + low
// (the low half unsigned).
struct Halves {
  __m128i high, low;
};
// The product of d (-128 .. 127) and m * 65536 + c (c a 16-bit signed
// number): both halves of the 16 x 16 product, the high half plus m d.
inline Halves product(__m128i d, int m, int16_t c) {
  const __m128i k = _mm_set1_epi16(c);
  __m128i high = _mm_mulhi_epi16(d, k);
  for (int i = 0; i < (m < 0 ? -m : m); ++i) high = m < 0 ? _mm_sub_epi16(high, d) : _mm_add_epi16(high, d);
  return {high, _mm_mullo_epi16(d, k)};
}
// a + b, the low halves' carry taken into the high ones as above (a.low
// above 65535 - b.low).
inline Halves add(Halves a, Halves b) {
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000)), keep = _mm_set1_epi16(0x7FFF);
  const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(a.low, flip), _mm_xor_si128(b.low, keep));
  return {_mm_sub_epi16(_mm_add_epi16(a.high, b.high), carry), _mm_add_epi16(a.low, b.low)};
}
inline Halves constant(int32_t v) {
  return {_mm_set1_epi16(highOf(v)), _mm_set1_epi16(static_cast<int16_t>(v & 0xFFFF))};
}
#endif

// The chroma terms of a row, one entry for each pair of pixels (which share
// their U and V), split into halves.
struct ChromaRow {
  std::vector<int16_t> high[3];  // blue, green, red
  std::vector<int16_t> low[3];   // the low half ^ 0x7FFF
  explicit ChromaRow(int w) {
    for (int c = 0; c < 3; ++c) high[c].resize(std::size_t(w) / 2), low[c].resize(std::size_t(w) / 2);
  }
  // From the U and V bytes of `pairs` pairs.
  void set(const uint8_t* __restrict u, const uint8_t* __restrict v, int pairs) {
    int16_t *__restrict bh = high[0].data(), *__restrict gh = high[1].data(), *__restrict rh = high[2].data();
    int16_t *__restrict bl = low[0].data(), *__restrict gl = low[1].data(), *__restrict rl = low[2].data();
    int p = 0;
#if defined(__SSE2__)
    // Eight pairs a step: 132201 = 2 * 65536 + 1129, -25674 = 0 * 65536 -
    // 25674, -53278 = -65536 + 12258, 104597 = 2 * 65536 - 26475.
    const __m128i zero = _mm_setzero_si128(), middle = _mm_set1_epi16(128), keep = _mm_set1_epi16(0x7FFF);
    const Halves offset = constant(32768 + kLumaOffset);
    auto store = [&](int16_t* high, int16_t* low, Halves t) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(high + p), t.high);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(low + p), _mm_xor_si128(t.low, keep));
    };
    for (; p + 8 <= pairs; p += 8) {
      const __m128i du =
          _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + p)), zero), middle);
      const __m128i dv =
          _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + p)), zero), middle);
      store(bh, bl, add(product(du, 2, 1129), offset));
      store(gh, gl, add(add(product(du, 0, -25674), product(dv, -1, 12258)), offset));
      store(rh, rl, add(product(dv, 2, -26475), offset));
    }
#endif
    for (; p < pairs; ++p) {
      const int32_t b = blueOf(u[p]) + kLumaOffset, g = greenOf(u[p], v[p]) + kLumaOffset,
                    r = redOf(v[p]) + kLumaOffset;
      bh[p] = highOf(b);
      bl[p] = lowOf(b);
      gh[p] = highOf(g);
      gl[p] = lowOf(g);
      rh[p] = highOf(r);
      rl[p] = lowOf(r);
    }
  }
};

// lumaLow is the luma's low half ^ 0x8000, termLow the row's kept low half.
inline int16_t channel16(int16_t lumaHigh, int16_t lumaLow, int16_t termHigh, int16_t termLow) {
  int16_t v = static_cast<int16_t>(lumaHigh + termHigh + (lumaLow > termLow ? 1 : 0));
  v = v < 0 ? 0 : v;
  return v > 255 ? 255 : v;
}

// One row of pixels from its luma bytes and chroma terms: blue, green, red
// and a zero byte each, stored as two 16-bit halves (blue and green, red
// and zero) in the machine's order, which is little-endian on every target.
void packRow(const uint8_t* __restrict ys, const ChromaRow& c, uint16_t* __restrict out, int w) {
  const int16_t *__restrict bh = c.high[0].data(), *__restrict gh = c.high[1].data(),
                 *__restrict rh = c.high[2].data();
  const int16_t *__restrict bl = c.low[0].data(), *__restrict gl = c.low[1].data(), *__restrict rl = c.low[2].data();
  int x = 0;
#if defined(__SSE2__)
  // Eight pixels a step, the sums as above, each pair's terms doubled;
  // packing to bytes with unsigned saturation is the clamp to 0..255.
  const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(10773),
                flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  for (; x + 8 <= w; x += 8) {
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ys + x)), zero);
    const __m128i lumaLow = _mm_xor_si128(_mm_mullo_epi16(y, factor), flip);
    const __m128i lumaHigh = _mm_add_epi16(y, _mm_mulhi_epu16(y, factor));
    auto pairs = [&](const int16_t* t) {
      const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + x / 2));
      return _mm_unpacklo_epi16(four, four);
    };
    auto sum = [&](const int16_t* high, const int16_t* low) {
      return _mm_sub_epi16(_mm_add_epi16(lumaHigh, pairs(high)), _mm_cmpgt_epi16(lumaLow, pairs(low)));
    };
    const __m128i br = _mm_packus_epi16(sum(bh, bl), sum(rh, rl));  // 8 blues, 8 reds
    const __m128i g0 = _mm_packus_epi16(sum(gh, gl), zero);          // 8 greens, 8 zeros
    const __m128i bg = _mm_unpacklo_epi8(br, g0), r0 = _mm_unpackhi_epi8(br, g0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi16(bg, r0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 8), _mm_unpackhi_epi16(bg, r0));
  }
#endif
  for (; x < w; ++x) {
    const uint16_t y = ys[x];
    const int16_t lumaLow = static_cast<int16_t>((y * 10773u & 0xFFFF) ^ 0x8000);
    const int16_t lumaHigh = static_cast<int16_t>(y + static_cast<uint16_t>((uint32_t(y) * 10773u) >> 16));
    const int p = x / 2;
    const uint16_t b = static_cast<uint16_t>(channel16(lumaHigh, lumaLow, bh[p], bl[p]));
    const uint16_t g = static_cast<uint16_t>(channel16(lumaHigh, lumaLow, gh[p], gl[p]));
    out[2 * x] = static_cast<uint16_t>(b | g << 8);
    out[2 * x + 1] = static_cast<uint16_t>(channel16(lumaHigh, lumaLow, rh[p], rl[p]));
  }
}

// A 32-bit picture's row as the 16-bit halves packRow writes.
uint16_t* halves(TBitmap& into, int row) { return reinterpret_cast<uint16_t*>(into.ScanLine(row)); }

bool fits32(const TBitmap& into, int width, int height) {
  return width > 0 && height > 0 && into.PixelFormat() == pf32bit && into.Width() == width &&
         into.Height() == height;
}

bool convertYuy2(const uint8_t* f, std::size_t size, int w, int h, TBitmap& into) {
  if (!fits32(into, w, h)) return false;
  const std::size_t rowBytes = std::size_t(w) * 2;
  if (size < rowBytes * std::size_t(h)) return false;
  if (w % 4) return true;
  ChromaRow c(w);
  // Each row's bytes Y0 U Y1 V ... parted into its Y, U and V.
  std::vector<uint8_t> parted(std::size_t(w) * 2);
  uint8_t *__restrict ys = parted.data(), *__restrict us = ys + w, *__restrict vs = us + w / 2;
  for (int i = 0; i < h; ++i) {
    const uint8_t* __restrict s = f + std::size_t(i) * rowBytes;
    for (int p = 0; p < w / 2; ++p) {
      ys[2 * p] = s[4 * p];
      us[p] = s[4 * p + 1];
      ys[2 * p + 1] = s[4 * p + 2];
      vs[p] = s[4 * p + 3];
    }
    c.set(us, vs, w / 2);
    packRow(ys, c, halves(into, i), w);
  }
  return true;
}

bool convertI420(const uint8_t* f, std::size_t size, int w, int h, TBitmap& into) {
  if (!fits32(into, w, h)) return false;
  const std::size_t cw = std::size_t(w) / 2, ch = (std::size_t(h) + 1) / 2;
  const std::size_t lumaBytes = std::size_t(w) * std::size_t(h);
  if (size < lumaBytes + 2 * cw * ch) return false;
  if (w % 4) return true;
  const uint8_t* uPlane = f + lumaBytes;
  const uint8_t* vPlane = uPlane + cw * ch;
  ChromaRow c(w);
  // Each chroma row serves a pair of luma rows (the last row alone when the
  // height is odd).
  for (int i = 0; i < h; i += 2) {
    const uint8_t* us = uPlane + std::size_t(i / 2) * cw;
    const uint8_t* vs = vPlane + std::size_t(i / 2) * cw;
    c.set(us, vs, w / 2);
    for (int k = i; k < i + 2 && k < h; ++k) packRow(f + std::size_t(k) * std::size_t(w), c, halves(into, k), w);
  }
  return true;
}

bool drawJpeg(const uint8_t* f, std::size_t size, TBitmap& into) {
  if (size < 4 || f[0] != 0xFF || f[1] != 0xD8 || f[size - 2] != 0xFF || f[size - 1] != 0xD9) return false;
  const int bits = into.BitsPerPixel();
  if (bits != 24 && bits != 32) return false;
  TBitmap picture;
  try {
    TMemoryStream stream;
    if (size > 0x7FFFFFFF) return false;
    stream.WriteBuffer(f, static_cast<int>(size));
    stream.SetPosition(0);
    TJPEGImage jpeg;
    jpeg.LoadFromStream(stream);
    jpeg.DecodeTo(picture);
  } catch (const Exception&) {
    return false;
  }
  const int w = std::min(picture.Width(), into.Width()), h = std::min(picture.Height(), into.Height());
  const int step = bits / 8;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = picture.ScanLine(y);
    uint8_t* d = into.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 3, d += step) std::memcpy(d, s, 3);
  }
  return true;
}

}  // namespace

void yuvToBgr(int y, int u, int v, uint8_t& b, uint8_t& g, uint8_t& r) {
  y &= 255, u &= 255, v &= 255;
  b = static_cast<uint8_t>(channel(luma(y) + blueOf(u)));
  g = static_cast<uint8_t>(channel(luma(y) + greenOf(u, v)));
  r = static_cast<uint8_t>(channel(luma(y) + redOf(v)));
}

bool cameraFrameToPicture(CameraFrameKind kind, const uint8_t* frame, std::size_t size, int width, int height,
                          TBitmap& into) {
  if (!frame) return false;
  switch (kind) {
    case CameraFrameKind::Rgb: {
      if (into.Empty()) return false;
      const std::size_t room = std::size_t(into.Stride()) * std::size_t(into.Height());
      std::memcpy(into.Bits(), frame, std::min(size, room));
      return true;
    }
    case CameraFrameKind::Yuy2: return convertYuy2(frame, size, width, height, into);
    case CameraFrameKind::I420: return convertI420(frame, size, width, height, into);
    case CameraFrameKind::Mjpg: return drawJpeg(frame, size, into);
  }
  return false;
}

void CameraFrameQueue::lock() {
  if (lock_)
    lock_->lock();
  else
    own_.lock();
}

void CameraFrameQueue::unlock() {
  if (lock_)
    lock_->unlock();
  else
    own_.unlock();
}

int CameraFrameQueue::push(const uint8_t* data, std::size_t size) {
  if (count_.load() >= 2) return 2;
  // The copy is made before the queue is locked: the GUI thread waits for
  // no longer than one change of the queue.
  std::vector<uint8_t> copy(data, data + size);
  lock();
  int n = count_.load();
  if (n < 2) {
    slots_[n].swap(copy);
    count_.store(++n);
  }
  unlock();
  return n;
}

bool CameraFrameQueue::take(std::vector<uint8_t>& frame) {
  if (count_.load() == 0) return false;
  lock();
  const int n = count_.load();
  if (n > 0) {
    frame.swap(slots_[0]);
    slots_[0].swap(slots_[1]);
    std::vector<uint8_t>().swap(slots_[1]);
    count_.store(n - 1);
  }
  unlock();
  return n > 0;
}

void CameraFrameQueue::clear() {
  lock();
  for (auto& s : slots_) std::vector<uint8_t>().swap(s);
  count_.store(0);
  unlock();
}

CameraDue cameraDue(int64_t now, int64_t start, int interval, int framesWritten) {
  CameraDue d;
  if (interval < 1) interval = 1;
  int64_t e = (now + interval / 3 - start) / interval;
  if (e < 0) e = 0;
  if (framesWritten + 1 < e) {
    d.frames = static_cast<int>(std::min<int64_t>(e - framesWritten + 1, 1 << 30));
  } else if (e != framesWritten && e + 1 < framesWritten) {
    d.skip = true;
  }
  return d;
}
