// The arithmetic of choosing a screen target: the range typed into the four
// edits (valid or not, the whole screen turned into a 320 x 240 range in the
// middle), a dragged band made a proper rectangle, the frame rate advised
// from the snapshot's measured time, a corner marker's move accepted or
// refused, and where the size bar stands beside the range. The forms that
// show all this are TargetPicking_win.cpp and CornerMarkers_win.cpp.
// Portable: no <windows.h>, no forms.
#pragma once

#include <string>

struct ScreenRange {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const ScreenRange& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// The four edits' texts (X1, Y1, X2, Y2) read as a range: true when each is a
// plain decimal integer and the range lies on a screen of screenW x screenH
// with left < right and top < bottom. `range` gets the numbers read (also
// when they do not make a valid range, as long as all four are integers).
bool parseRangeEdits(const std::string& x1, const std::string& y1, const std::string& x2, const std::string& y2,
                     int screenW, int screenH, ScreenRange& range);

// The whole screen is no range to record as one: it becomes 320 x 240 in the
// middle (halves rounded toward zero). True when it was replaced.
bool centreWholeScreenRange(ScreenRange& range, int screenW, int screenH);

// A band dragged in any direction as left <= right, top <= bottom; a band
// thinner than 2 pixels (a click) is widened to 2 to the right or down.
ScreenRange normaliseBand(int x0, int y0, int x1, int y1);
void normaliseRect(int& left, int& top, int& right, int& bottom);

// The frame-rate advice of a snapshot whose four timed copies took
// elapsedMs: the rate "建议不超过" shows and the frame rate proposed for
// "每秒帧数".
struct FrameRateAdvice {
  std::string highest;   // Label28
  std::string proposal;  // Edit9
};
FrameRateAdvice frameRateAdvice(unsigned elapsedMs, bool fullScreen);

// The four corner markers: which corner of the range each stands for, where
// each form stands for a range, and a marker's move to a new form position.
enum class Corner { LeftTop, RightTop, RightBottom, LeftBottom };
struct MarkerPlace {
  int left, top;
};
MarkerPlace markerPlace(Corner corner, const ScreenRange& range);
// The range after the marker's form moved to (formLeft, formTop), from the
// current range; false (range unchanged) when the result would leave the
// screen or have no width or height.
bool moveRangeCorner(Corner corner, int formLeft, int formTop, int screenW, int screenH, ScreenRange& range);
// Where a marker's form goes while dragged: Shift keeps its top (horizontal
// only), else Alt keeps its left (vertical only), else both follow.
MarkerPlace draggedMarkerPlace(int pointerX, int pointerY, int grabX, int grabY, int formLeft, int formTop,
                               bool shift, bool alt);

// Where the size bar (barW x barH) stands for a range on a screenW x screenH
// screen: beside a narrow range on its roomier side, else above, below or
// over the middle of it.
MarkerPlace rangeBarPlace(const ScreenRange& range, int barW, int barH, int screenW, int screenH);
