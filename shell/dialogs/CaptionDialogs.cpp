// The caption dialogs' decisions; see CaptionDialogs.h.
#include "CaptionDialogs.h"

#include "ByteWriter.h"
#include "SysUtils.h"

namespace {

// StrToInt throws on text that is not a number, read as a failure; the range is inclusive at both
// ends, and value is left untouched unless the text passes.
bool integerAtLeast(const AnsiString& text, int low, int high, int& value) {
  int v = 0;
  try {
    v = StrToInt(text);
  } catch (const Exception&) {
    return false;
  }
  if (v < low || v > high) return false;
  value = v;
  return true;
}

// The largest int, so the coordinate checks reject only negatives and non-numbers.
constexpr int kIntMax = 2147483647;

}  // namespace

AnsiString fitInfoText(const AnsiString& typed) {
  const std::string& s = typed.str();
  // Cuts the text to the byte count cp936FitBytes allows within kInfoTextMaxBytes rather than
  // blindly at that byte.
  return AnsiString(s.substr(0, cp936FitBytes(s, kInfoTextMaxBytes)));
}

InfoDialogAnswer checkInfoDialog(const InfoDialogEntry& e) {
  InfoDialogAnswer a;
  int x = 0, y = 0, mx = 0, my = 0;
  // The free corner checks only X and then Y; placed stays false because the typed coordinates are
  // used as they are.
  if (e.corner == kInfoFree) {
    if (!integerAtLeast(e.x, 0, kIntMax, x)) a.wrong = InfoEdit::X;
    else if (!integerAtLeast(e.y, 0, kIntMax, y)) a.wrong = InfoEdit::Y;
    return a;
  }
  if (!integerAtLeast(e.marginX, 0, kInfoMarginMax, mx)) {
    a.wrong = InfoEdit::MarginX;
    return a;
  }
  if (!integerAtLeast(e.marginY, 0, kInfoMarginMax, my)) {
    a.wrong = InfoEdit::MarginY;
    return a;
  }
  // A frame width of 0 means no frame size is known, so the margins pass but no position is worked
  // out.
  if (e.frameWidth != 0) {
    const CaptionPoint p =
        customInfoPosition(e.corner, mx, my, e.textWidth, e.textHeight, e.frameWidth, e.frameHeight, {0, 0});
    a.placed = true;
    a.x = p.x;
    a.y = p.y;
  }
  return a;
}

InfoEdit checkTimeCaptionPosition(const AnsiString& xText, const AnsiString& yText, int& x, int& y) {
  int vx = 0, vy = 0;
  if (!integerAtLeast(xText, 0, kIntMax, vx)) return InfoEdit::X;
  if (!integerAtLeast(yText, 0, kIntMax, vy)) return InfoEdit::Y;
  // Both outputs change only when both texts pass, so a wrong Y leaves a valid X unwritten too.
  x = vx;
  y = vy;
  return InfoEdit::None;
}

// Frame coordinates scaled to the preview: infoX 100, textWidth 40, scale 0.5 give left 50 and
// right 70.
CaptionDragBox captionDragBox(int infoX, int infoY, int textWidth, int textHeight, float scale) {
  CaptionDragBox b;
  b.left = float(infoX) * scale;
  b.top = float(infoY) * scale;
  b.right = b.left + scale * float(textWidth);
  b.bottom = b.top + scale * float(textHeight);
  return b;
}

bool insideCaptionBox(const CaptionDragBox& box, int x, int y) {
  const float fx = float(x), fy = float(y);
  // Strict comparisons: a point on the box edge counts as outside.
  return fx > box.left && fx < box.right && fy > box.top && fy < box.bottom;
}

CaptionPoint droppedCaption(int infoX, int infoY, float scale, int startX, int startY, int x, int y) {
  CaptionPoint p;
  // A zero, negative or NaN scale leaves the caption where it was instead of dividing by it.
  if (!(scale > 0)) return CaptionPoint{infoX, infoY};
  // The drag's screen offset divided by the scale: infoX 100, scale 0.5, startX 60, x 80 give (80
  // + 50 - 60) / 0.5 = 140, with the fraction truncated toward zero.
  p.x = static_cast<int>((float(x) + float(infoX) * scale - float(startX)) / scale);
  p.y = static_cast<int>((float(y) + float(infoY) * scale - float(startY)) / scale);
  return p;
}
