// A camera's frames (see CameraFrames.h).
#include "CameraFrames.h"

#include <algorithm>
#include <cstring>

#include "Classes.h"
#include "Jpeg.h"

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

// The chroma terms of a row, each pixel's split into halves; each pair of
// pixels shares its U and V.
struct ChromaRow {
  std::vector<int16_t> high[3];  // blue, green, red
  std::vector<uint16_t> low[3];
  explicit ChromaRow(int w) {
    for (int c = 0; c < 3; ++c) high[c].resize(std::size_t(w)), low[c].resize(std::size_t(w));
  }
  // From the U and V bytes of `pairs` pairs.
  void set(const uint8_t* __restrict u, const uint8_t* __restrict v, int pairs) {
    split(u, v, pairs, high[0].data(), low[0].data(), high[1].data(), low[1].data(), high[2].data(), low[2].data());
  }
  static void split(const uint8_t* __restrict u, const uint8_t* __restrict v, int pairs, int16_t* __restrict bh,
                    uint16_t* __restrict bl, int16_t* __restrict gh, uint16_t* __restrict gl, int16_t* __restrict rh,
                    uint16_t* __restrict rl) {
    for (int p = 0; p < pairs; ++p) {
      const int32_t b = blueOf(u[p]) + kLumaOffset, g = greenOf(u[p], v[p]) + kLumaOffset,
                    r = redOf(v[p]) + kLumaOffset;
      bh[2 * p] = bh[2 * p + 1] = static_cast<int16_t>(b >> 16);
      bl[2 * p] = bl[2 * p + 1] = static_cast<uint16_t>(b & 0xFFFF);
      gh[2 * p] = gh[2 * p + 1] = static_cast<int16_t>(g >> 16);
      gl[2 * p] = gl[2 * p + 1] = static_cast<uint16_t>(g & 0xFFFF);
      rh[2 * p] = rh[2 * p + 1] = static_cast<int16_t>(r >> 16);
      rl[2 * p] = rl[2 * p + 1] = static_cast<uint16_t>(r & 0xFFFF);
    }
  }
};

inline int16_t channel16(int16_t lumaHigh, uint16_t lumaLow, int16_t termHigh, uint16_t termLow) {
  const uint16_t lowSum = static_cast<uint16_t>(lumaLow + termLow);
  int16_t v = static_cast<int16_t>(lumaHigh + termHigh + (lowSum < termLow ? 1 : 0));
  v = v < 0 ? 0 : v;
  return v > 255 ? 255 : v;
}

// One row of pixels from its luma bytes and chroma terms: blue, green, red
// and a zero byte each, stored as two 16-bit halves (blue and green, red
// and zero) in the machine's order, which is little-endian on every target.
void packRow(const uint8_t* __restrict ys, const ChromaRow& c, uint16_t* __restrict out, int w) {
  const int16_t *__restrict bh = c.high[0].data(), *__restrict gh = c.high[1].data(),
                 *__restrict rh = c.high[2].data();
  const uint16_t *__restrict bl = c.low[0].data(), *__restrict gl = c.low[1].data(), *__restrict rl = c.low[2].data();
  for (int x = 0; x < w; ++x) {
    const uint16_t y = ys[x];
    const uint16_t lumaLow = static_cast<uint16_t>(y * 10773u);
    const int16_t lumaHigh = static_cast<int16_t>(y + static_cast<uint16_t>((uint32_t(y) * 10773u) >> 16));
    const uint16_t b = static_cast<uint16_t>(channel16(lumaHigh, lumaLow, bh[x], bl[x]));
    const uint16_t g = static_cast<uint16_t>(channel16(lumaHigh, lumaLow, gh[x], gl[x]));
    out[2 * x] = static_cast<uint16_t>(b | g << 8);
    out[2 * x + 1] = static_cast<uint16_t>(channel16(lumaHigh, lumaLow, rh[x], rl[x]));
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
