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

// One row of pixels from its terms, each pixel's blue, green and red bytes
// and a zero: a loop the compiler can run on several pixels at once.
void packRow(const int32_t* l, const int32_t* b, const int32_t* g, const int32_t* r, uint8_t* out, int w) {
  for (int x = 0; x < w; ++x) {
    const uint32_t p = channel(l[x] + b[x]) | channel(l[x] + g[x]) << 8 | channel(l[x] + r[x]) << 16;
    std::memcpy(out + 4 * x, &p, 4);
  }
}

// The terms of a row: luma per pixel, chroma per pair given to both.
struct RowTerms {
  std::vector<int32_t> l, b, g, r;
  explicit RowTerms(int w) : l(std::size_t(w)), b(std::size_t(w)), g(std::size_t(w)), r(std::size_t(w)) {}
  void chromaPair(int x, int u, int v) {
    b[std::size_t(x)] = b[std::size_t(x) + 1] = blueOf(u);
    g[std::size_t(x)] = g[std::size_t(x) + 1] = greenOf(u, v);
    r[std::size_t(x)] = r[std::size_t(x) + 1] = redOf(v);
  }
  void pack(uint8_t* out, int w) const { packRow(l.data(), b.data(), g.data(), r.data(), out, w); }
};

bool fits32(const TBitmap& into, int width, int height) {
  return width > 0 && height > 0 && into.PixelFormat() == pf32bit && into.Width() == width &&
         into.Height() == height;
}

bool convertYuy2(const uint8_t* f, std::size_t size, int w, int h, TBitmap& into) {
  if (!fits32(into, w, h)) return false;
  const std::size_t rowBytes = std::size_t(w) * 2;
  if (size < rowBytes * std::size_t(h)) return false;
  if (w % 4) return true;
  RowTerms t(w);
  for (int i = 0; i < h; ++i) {
    const uint8_t* s = f + std::size_t(i) * rowBytes;
    for (int x = 0; x < w; x += 2, s += 4) {
      t.l[std::size_t(x)] = luma(s[0]);
      t.l[std::size_t(x) + 1] = luma(s[2]);
      t.chromaPair(x, s[1], s[3]);
    }
    t.pack(into.ScanLine(i), w);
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
  RowTerms t(w);
  for (int i = 0; i < h; ++i) {
    // Each chroma row serves two luma rows.
    if (i % 2 == 0) {
      const uint8_t* us = uPlane + std::size_t(i / 2) * cw;
      const uint8_t* vs = vPlane + std::size_t(i / 2) * cw;
      for (int x = 0; x < w; x += 2) t.chromaPair(x, us[x / 2], vs[x / 2]);
    }
    const uint8_t* ys = f + std::size_t(i) * std::size_t(w);
    for (int x = 0; x < w; ++x) t.l[std::size_t(x)] = luma(ys[x]);
    t.pack(into.ScanLine(i), w);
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
