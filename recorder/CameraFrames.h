// A camera's frames between its streaming thread and the recording: the
// queue of at most two frames the streaming thread fills and the GUI thread
// empties, the turning of a frame into the capture bitmap by its kind (RGB
// rows copied, YUY2 and I420 converted with BT.601 studio-range tables,
// MJPG decoded), and the clock that tells which frame of the recording a
// camera picture is due as. Frames are untrusted bytes: a frame shorter than
// its format says is dropped, and nothing is written beyond the bitmap.
// Portable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Graphics.h"

enum class CameraFrameKind { Rgb, I420, Yuy2, Mjpg };

// One pixel of BT.601 studio range (Y 16..235, U and V 16..240) in 16.16
// fixed point, rounded to the nearest and clamped: Y 235 with U and V 128 is
// white (255, 255, 255), Y 16 black.
void yuvToBgr(int y, int u, int v, uint8_t& b, uint8_t& g, uint8_t& r);

// The frame into the bitmap, by kind:
// - Rgb: the bottom-up rows copied as they are, at most the bitmap's pixels;
// - Yuy2, I420: width x height (the bitmap's size, pf32bit) converted, each
//   pixel blue, green, red and a zero byte; a width that is not a multiple
//   of 4 is left unconverted (true, the bitmap keeps its pixels); a frame
//   shorter than the format needs is dropped;
// - Mjpg: a JPEG picture (FF D8 ... FF D9) drawn at the top-left corner,
//   cut at the bitmap's edges.
// False when nothing usable came of the frame.
bool cameraFrameToPicture(CameraFrameKind kind, const uint8_t* frame, std::size_t size, int width, int height,
                          TBitmap& into);

// The hand-over of frames: the streaming thread pushes, the GUI thread takes.
// A third frame that arrives while two wait is dropped. The lock is the
// caller's (the platform's named event), or a mutex of the queue's own.
class CameraFrameQueue {
public:
  class Lock {
  public:
    virtual ~Lock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
  };
  explicit CameraFrameQueue(Lock* lock = nullptr) : lock_(lock) {}

  // The streaming thread: a copy of the frame unless two wait. Gives the
  // number of frames waiting afterwards.
  int push(const uint8_t* data, std::size_t size);
  // The oldest frame; false when none waits.
  bool take(std::vector<uint8_t>& frame);
  void clear();
  int count() const { return count_.load(); }

private:
  void lock();
  void unlock();
  Lock* lock_;
  std::mutex own_;
  std::vector<uint8_t> slots_[2];
  std::atomic<int> count_{0};
};

// Which frame of the recording a camera picture taken at `now` is due as,
// with frame 0 due at `start` and one every `interval` ms: the picture
// stands for `frames` frames in time (those it is behind the clock are its
// repeats), or is skipped when the pictures ran more than one frame ahead.
struct CameraDue {
  bool skip = false;
  int frames = 1;
};
CameraDue cameraDue(int64_t now, int64_t start, int interval, int framesWritten);
