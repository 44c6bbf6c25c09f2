// The arithmetic of choosing a screen target (see TargetRules.h).
#include "TargetRules.h"

#include <climits>
#include <utility>

namespace {

// A plain decimal integer: an optional minus and at least one digit, nothing
// else, inside int's range.
bool plainInteger(const std::string& text, int& value) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // An empty text or a lone "-" has no digit and fails.
  if (i == text.size()) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // The bound INT_MAX + 1 lets "-2147483648" through and stops a long digit string before long
    // long could overflow.
    if (v > static_cast<long long>(INT_MAX) + 1) return false;
  }
  if (negative) v = -v;
  // "2147483648" arrives here as INT_MAX + 1 and fails, while its negative passes.
  if (v > INT_MAX || v < INT_MIN) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

bool parseRangeEdits(const std::string& x1, const std::string& y1, const std::string& x2, const std::string& y2,
                     int screenW, int screenH, ScreenRange& range) {
  ScreenRange r;
  if (!plainInteger(x1, r.left) || !plainInteger(y1, r.top) || !plainInteger(x2, r.right) ||
      !plainInteger(y2, r.bottom))
    return false;
  range = r;
  // Right and bottom are exclusive, so 0,0,1920,1080 on a 1920 x 1080 screen passes.
  return r.left >= 0 && r.top >= 0 && r.right <= screenW && r.bottom <= screenH && r.left < r.right &&
         r.top < r.bottom;
}

bool centreWholeScreenRange(ScreenRange& range, int screenW, int screenH) {
  if (!(range == ScreenRange{0, 0, screenW, screenH})) return false;
  // On a 1920 x 1080 screen the middle (960, 540) gives 800,420 to 1120,660.
  range = ScreenRange{screenW / 2 - 160, screenH / 2 - 120, screenW / 2 + 160, screenH / 2 + 120};
  return true;
}

void normaliseRect(int& left, int& top, int& right, int& bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
}

ScreenRange normaliseBand(int x0, int y0, int x1, int y1) {
  ScreenRange r{x0, y0, x1, y1};
  normaliseRect(r.left, r.top, r.right, r.bottom);
  // Widening follows the swap: a click at (100, 50) becomes 100,50 to 102,52.
  if (r.right - r.left < 2) r.right = r.left + 2;
  if (r.bottom - r.top < 2) r.bottom = r.top + 2;
  return r;
}

FrameRateAdvice frameRateAdvice(unsigned elapsedMs, bool fullScreen) {
  // The floor of 20 ms caps the rate at 50 per second. Example: 400 ms gives t = 80, rate 12.5 and
  // highest "13".
  unsigned t = elapsedMs / 5u;
  if (t < 20) t = 20;
  const float rate = 1000.0f / static_cast<float>(t);
  FrameRateAdvice a;
  if (rate > 25.0f)
    a.highest = "25";
  else if (rate > 5.0f)
    a.highest = std::to_string(static_cast<int>(rate + 0.5f));
  else
    a.highest = "5";
  const float v = rate / 3.0f + 0.5f;
  // A rate under 7.5 makes v under 3, and 3 is proposed for any target.
  if (v < 3.0f) {
    a.proposal = "3";
    return a;
  }
  const int n = static_cast<int>(v);
  int proposal = n;
  // In the example v = 4.67 gives n = 4: full screen proposes 4, other targets 5; n = 3 stays 3
  // for every target.
  if (fullScreen) {
    if (n > 5) proposal = 5;
  } else if (n > 12) {
    proposal = 15;
  } else if (n > 7) {
    proposal = 10;
  } else if (n > 3) {
    proposal = 5;
  }
  a.proposal = std::to_string(proposal);
  return a;
}

// Each form is 42 x 42 with its L-shaped bracket 8 pixels outside the range:
// the range's corner lies 8 or 32 pixels into the form.
namespace {
struct CornerOffset {
  int dx, dy;
};
CornerOffset offsetOf(Corner c) {
  switch (c) {
    case Corner::LeftTop: return {8, 8};
    case Corner::RightTop: return {32, 8};
    case Corner::RightBottom: return {32, 32};
    case Corner::LeftBottom: return {8, 32};
  }
  // Reached only with a value outside the four enumerators; the left-top offset is used then.
  return {8, 8};
}
}  // namespace

MarkerPlace markerPlace(Corner corner, const ScreenRange& range) {
  const CornerOffset o = offsetOf(corner);
  const bool right = corner == Corner::RightTop || corner == Corner::RightBottom;
  const bool bottom = corner == Corner::RightBottom || corner == Corner::LeftBottom;
  // Example: RightBottom of a range ending at (500, 400) places the form at (468, 368).
  return MarkerPlace{(right ? range.right : range.left) - o.dx, (bottom ? range.bottom : range.top) - o.dy};
}

bool moveRangeCorner(Corner corner, int formLeft, int formTop, int screenW, int screenH, ScreenRange& range) {
  ScreenRange r = range;
  const CornerOffset o = offsetOf(corner);
  // Adding the offset back undoes markerPlace, turning the form's position into the corner point.
  const int x = formLeft + o.dx, y = formTop + o.dy;
  switch (corner) {
    case Corner::LeftTop: r.left = x, r.top = y; break;
    case Corner::RightTop: r.right = x, r.top = y; break;
    case Corner::RightBottom: r.right = x, r.bottom = y; break;
    case Corner::LeftBottom: r.left = x, r.bottom = y; break;
  }
  // A corner dragged onto or past the opposite side is refused, so width and height stay at least
  // 1.
  if (r.left < 0 || r.top < 0 || r.right > screenW || r.bottom > screenH || r.left >= r.right || r.top >= r.bottom)
    return false;
  range = r;
  return true;
}

MarkerPlace draggedMarkerPlace(int pointerX, int pointerY, int grabX, int grabY, int formLeft, int formTop,
                               bool shift, bool alt) {
  if (shift) return MarkerPlace{pointerX - grabX, formTop};
  if (alt) return MarkerPlace{formLeft, pointerY - grabY};
  return MarkerPlace{pointerX - grabX, pointerY - grabY};
}

MarkerPlace rangeBarPlace(const ScreenRange& r, int barW, int barH, int screenW, int screenH) {
  const int L = r.left, T = r.top, R = r.right, B = r.bottom;
  // A range narrower than the bar plus a 10-pixel gap gets the bar beside it, centred vertically,
  // on the right when the right margin is at least the left one.
  if (R - L < barW + 10) {
    const int x = L <= screenW - R ? R + 10 : L - barW - 10;
    return MarkerPlace{x, (T + B) / 2 - barH / 2};
  }
  const int x = (L + R) / 2 - barW / 2;
  int y;
  // A range too short for the bar gets it 10 pixels below when the space below is at least the
  // space above, else 10 above.
  if (B - T < barH + 10 && T <= screenH - B)
    y = B + 10;
  else if (B - T < barH + 10)
    y = T - barH - 10;
  else
    y = (T + B) / 2 - barH / 2;
  return MarkerPlace{x, y};
}
