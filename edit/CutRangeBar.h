// The cut editors' timeline: a thin bar under the picture with the current
// frame (a red line), the chosen head and tail (a blue range on the track)
// and, while the user drags, the frame under the mouse (a blue line). One
// object per opened file, owned by its editor form, which reads and writes
// the fields directly and hands it the image's mouse events; the form draws
// it through CutBarCanvas on its image control.
//
// Positions are in 32-bit float as the bar has always placed them: the
// scale pixelsPerFrame is a float, frame f stands at trunc(f x scale + 1),
// and the frame under pixel x is trunc(x / scale + 0.5) with the sum
// rounded to a float first (ExtendedMath.h pins both, so every build agrees
// to the pixel). Portable.
#pragma once

#include <cstdint>
#include <string>

// What the bar draws with; colours are 0x00BBGGRR.
class CutBarCanvas {
public:
  virtual ~CutBarCanvas() = default;
  // A rectangle from (x1, y1) to (x2, y2), right and bottom exclusive,
  // outlined in pen (penWidth wide) and filled with brush.
  virtual void rectangle(int x1, int y1, int x2, int y2, uint32_t pen, int penWidth, uint32_t brush) = 0;
  virtual void line(int x1, int y1, int x2, int y2, uint32_t pen, int penWidth) = 0;
};

constexpr uint32_t kCutBarBlue = 0xFF0000;
constexpr uint32_t kCutBarRed = 0x0000FF;

class CutRangeBar {
public:
  // The image's size at creation; a bar with no file open has 1 frame.
  CutRangeBar(int imageWidth, int imageHeight, int frameCount, uint32_t backgroundColour);

  int imageWidth, imageHeight;
  int trackWidth;  // image width - 2
  int frameCount;
  uint32_t backgroundColour;
  uint8_t dragging = 0;
  int lastFrame;
  int headFrame = -1, tailFrame = -1;  // -1: not chosen
  int currentFrame = 0;
  int dragFrame = -1;  // -1: no drag shown
  uint8_t enabled = 1;  // 0: the mouse is ignored

  float pixelsPerFrame() const { return scale_; }
  // The x of frame f and the frame under pixel x (not clamped).
  int xOfFrame(int frame) const;
  int frameAtX(int x) const;

  void drawCutBar(CutBarCanvas& canvas) const;
  // Each returns true when the bar changed and is to be drawn again.
  bool mouseDown(int x);
  bool mouseMove(int x);
  bool mouseUp();

private:
  float scale_;
};

// The time label under the bar: the frame's time and the whole recording's,
// each frame x msPerFrame / 1000 whole seconds shown as a time of day,
// "hh:nn:ss/hh:nn:ss".
std::string cutTimeText(int64_t frame, int64_t frameCount, int64_t msPerFrame);
