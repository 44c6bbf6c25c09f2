// A camera's frames (see CameraFrames.h).
#include "CameraFrames.h"

#include <algorithm>
#include <cstring>

#include "Classes.h"
#include "Jpeg.h"

namespace {

// BT.601 studio range in 16.16 fixed point, built once.
struct YuvTables {
  int32_t y[256], bu[256], gu[256], gv[256], rv[256];
  YuvTables() {
    for (int i = 0; i < 256; ++i) {
      y[i] = 76309 * (i - 16);
      bu[i] = 132201 * (i - 128);
      gu[i] = -25674 * (i - 128);
      gv[i] = -53278 * (i - 128);
      rv[i] = 104597 * (i - 128);
    }
  }
};
const YuvTables kYuv;

// Rounded to the nearest (so that Y 235 reaches 255) and clamped: full-range
// input gives sums far outside 0..255.
inline uint8_t channel(int32_t sum) {
  const int32_t v = (sum + 32768) >> 16;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline void pixel(int y, int u, int v, uint8_t* out) {
  const int32_t luma = kYuv.y[y];
  out[0] = channel(luma + kYuv.bu[u]);
  out[1] = channel(luma + kYuv.gu[u] + kYuv.gv[v]);
  out[2] = channel(luma + kYuv.rv[v]);
}

bool fits32(const TBitmap& into, int width, int height) {
  return width > 0 && height > 0 && into.PixelFormat() == pf32bit && into.Width() == width &&
         into.Height() == height;
}

bool convertYuy2(const uint8_t* f, std::size_t size, int w, int h, TBitmap& into) {
  if (!fits32(into, w, h)) return false;
  const std::size_t rowBytes = std::size_t(w) * 2;
  if (size < rowBytes * std::size_t(h)) return false;
  if (w % 4) return true;
  for (int i = 0; i < h; ++i) {
    const uint8_t* s = f + std::size_t(i) * rowBytes;
    uint8_t* d = into.ScanLine(i);
    for (int x = 0; x < w; x += 2, s += 4, d += 8) {
      pixel(s[0], s[1], s[3], d);
      pixel(s[2], s[1], s[3], d + 4);
    }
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
  for (int i = 0; i < h; ++i) {
    const uint8_t* ys = f + std::size_t(i) * std::size_t(w);
    const uint8_t* us = uPlane + std::size_t(i / 2) * cw;
    const uint8_t* vs = vPlane + std::size_t(i / 2) * cw;
    uint8_t* d = into.ScanLine(i);
    for (int x = 0; x < w; ++x, d += 4) pixel(ys[x], us[x / 2], vs[x / 2], d);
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
  uint8_t p[3];
  pixel(y & 255, u & 255, v & 255, p);
  b = p[0];
  g = p[1];
  r = p[2];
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
