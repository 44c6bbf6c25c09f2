// Fuzz target: any bytes as a camera frame of any kind into the capture
// bitmap, at a size and depth the first bytes choose, through the two-frame
// queue as the camera hands frames over. Nothing may be read or written
// outside the frame and the bitmap (the sanitizers watch), and the bitmap
// keeps its size and format.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CameraFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const CameraFrameKind kind = static_cast<CameraFrameKind>(data[0] % 4);
  const int width = 1 + data[1] % 96, height = 1 + data[2] % 64;
  static const TPixelFormat formats[] = {pf32bit, pf24bit, pf16bit, pf32bit};
  const TPixelFormat format = formats[data[3] % 4];
  TBitmap into;
  into.SetPixelFormat(format);
  // Sometimes a bitmap of another size than the frame's.
  into.SetSize(data[3] & 4 ? width + 1 : width, height);
  CameraFrameQueue queue;
  queue.push(data + 4, size - 4);
  queue.push(data, size);
  std::vector<uint8_t> frame;
  while (queue.take(frame)) {
    cameraFrameToPicture(kind, frame.data(), frame.size(), width, height, into);
    if (into.Height() != height || into.PixelFormat() != format) __builtin_trap();
  }
  return 0;
}
