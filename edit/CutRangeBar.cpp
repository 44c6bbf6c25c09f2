// The cut-range bar (see CutRangeBar.h).
#include "CutRangeBar.h"

#include <cmath>
#include <cstdio>

#include "ExtendedMath.h"

// Maps frames to the bar's pixels and back through a float scale fixed at construction, then draws
// the track, the chosen range, the current frame and the dragged frame. Mouse down starts a drag
// at a clamped frame, moves update dragFrame, and mouse up makes it the current frame. X87Extended
// pins the precision during each computation so the truncations land on the same pixels in every
// build.
CutRangeBar::CutRangeBar(int width, int height, int frames, uint32_t background)
    : imageWidth(width), imageHeight(height), trackWidth(width - 2), frameCount(frames),
      backgroundColour(background), lastFrame(frames - 1) {
  X87Extended pin;
  // Example: width 402 and 101 frames give a track of 400 and a scale of 4.0. With fewer than 2
  // frames the scale is the whole track width.
  scale_ = frames >= 2 ? strictFloat(static_cast<long double>(trackWidth) / static_cast<long double>(frames - 1))
                       : strictFloat(trackWidth);
}

int CutRangeBar::xOfFrame(int frame) const {
  X87Extended pin;
  // volatile forces the product to be stored, fixing its rounding before trunc.
  volatile long double v = static_cast<long double>(frame) * static_cast<long double>(scale_) + 1.0L;
  const long double t = std::trunc(static_cast<long double>(v));
  // Clamping to ±2e9 keeps the conversion to int in range.
  return t > 2e9L ? 2000000000 : t < -2e9L ? -2000000000 : static_cast<int>(t);
}

int CutRangeBar::frameAtX(int x) const {
  X87Extended pin;
  if (scale_ <= 0) return 0;  // an image narrower than its frame
  // Example with scale 4: x 401 gives 100.25 + 0.5 = 100.75, so frame 100.
  volatile long double q = static_cast<long double>(x) / static_cast<long double>(scale_) + 0.5L;
  const float sum = strictFloat(q);
  const float t = std::trunc(sum);
  return t > 2e9f ? 2000000000 : t < -2e9f ? -2000000000 : static_cast<int>(t);
}

void CutRangeBar::drawCutBar(CutBarCanvas& c) const {
  c.rectangle(-1, -1, imageWidth + 1, imageHeight + 1, backgroundColour, 1, backgroundColour);
  c.rectangle(1, 5, imageWidth - 1, 10, kCutBarBlue, 1, backgroundColour);
  // The range is filled only when both ends are chosen and the head is before the tail.
  if (headFrame >= 0 && tailFrame >= 0 && headFrame < tailFrame)
    c.rectangle(xOfFrame(headFrame), 5, xOfFrame(tailFrame), 10, kCutBarBlue, 1, kCutBarBlue);
  const int xc = xOfFrame(currentFrame);
  c.line(xc, 1, xc, 15, kCutBarRed, 2);
  if (dragFrame >= 0) {
    const int xd = xOfFrame(dragFrame);
    c.line(xd, 1, xd, 15, kCutBarBlue, 2);
  }
}

bool CutRangeBar::mouseDown(int x) {
  if (!enabled) return false;
  dragging = 1;
  int f = frameAtX(x);
  if (f < 0) f = 0;
  if (f > frameCount - 1) f = frameCount - 1;
  dragFrame = f;
  return true;
}

bool CutRangeBar::mouseMove(int x) {
  if (!enabled || !dragging) return false;
  // Outside the track the frame moves to its end, but the drawn line stays
  // where it was until the mouse comes back.
  if (x <= 0) {
    dragFrame = 0;
    return false;
  }
  // Past the track's right edge the drag takes the last frame.
  if (x > trackWidth + 1) {
    dragFrame = frameCount - 1;
    return false;
  }
  int f = frameAtX(x);
  if (f > frameCount - 1) f = frameCount - 1;
  dragFrame = f;
  return true;
}

bool CutRangeBar::mouseUp() {
  // A button pressed elsewhere and released over the bar is no drag.
  if (!enabled || !dragging) return false;
  dragging = 0;
  // A drag left at -1 makes frame 0 current.
  if (dragFrame != currentFrame) currentFrame = dragFrame < 0 ? 0 : dragFrame;
  dragFrame = -1;
  return true;
}

namespace {
std::string clock(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char b[16];
  // The time wraps at a day: 90000 seconds shows 01:00:00.
  const int s = int(seconds % 86400);
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return b;
}
}  // namespace

std::string cutTimeText(int64_t frame, int64_t frameCount, int64_t msPerFrame) {
  // Example: frame 1500 at 40 ms a frame is 60 seconds, 00:01:00.
  return clock(frame * msPerFrame / 1000) + "/" + clock(frameCount * msPerFrame / 1000);
}
