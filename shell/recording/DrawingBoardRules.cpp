// The drawing board's portable rules (see DrawingBoardRules.h).
#include "DrawingBoardRules.h"

// Only a kept 1 gives the straight line; 0, 2 or -1 all give the pencil.
DrawTool boardTool(int kept) { return kept == 1 ? DrawTool::Line : DrawTool::Pencil; }

// A kept 0 or 9 gives 4, while 1 and 8 are kept as they are.
int boardPenWidth(int kept) { return kept >= 1 && kept <= 8 ? kept : 4; }

int penWidthFromItem(int itemIndex, int current) {
  // Item 0 gives width 1 and item 7 gives 8; -1 (no selection) keeps the current width, but passed
  // through boardPenWidth so that a width outside 1 to 8 still becomes 4.
  return itemIndex >= 0 && itemIndex < 8 ? itemIndex + 1 : boardPenWidth(current);
}

DrawTool strokeTool(bool pencilDown, bool lineDown) {
  return !pencilDown && lineDown ? DrawTool::Line : DrawTool::Pencil;
}

// On a 1024 x 768 surface the zone is x 1015 to 1023 with y 101 to 667.
bool inPanelHotZone(int x, int y, int w, int h) { return x > w - 10 && y > 100 && y < h - 100; }

bool strictlyInside(int x, int y, int left, int top, int width, int height) {
  return x > left && x < left + width && y > top && y < top + height;
}

PanelMove panelOnMove(bool shown, bool pointerInsidePanel, int x, int y, int w, int h) {
  const bool hot = inPanelHotZone(x, y, w, h);
  // An open panel stays while the pointer is over it or in the hot zone; a closed one opens only
  // from the hot zone.
  if (shown) return pointerInsidePanel || hot ? PanelMove::Keep : PanelMove::Hide;
  return hot ? PanelMove::Show : PanelMove::Keep;
}

PanelPlace panelPlace(int w, int h, int panelWidth, int panelHeight) {
  // C++ division truncates toward zero, as the placement asks.
  return PanelPlace{w - panelWidth, (h - panelHeight) / 2};
}

void BoardStroke::press(DrawTool tool, int x, int y) {
  drawing_ = true;
  tool_ = tool;
  penX_ = x, penY_ = y;
  // Start and end both sit at the press point, so bandShown stays false until a move changes the
  // end.
  startX_ = endX_ = x;
  startY_ = endY_ = y;
}

std::vector<BoardSegment> BoardStroke::move(int x, int y) {
  std::vector<BoardSegment> out;
  if (!drawing_) return out;
  if (tool_ == DrawTool::Pencil) {
    out.push_back({penX_, penY_, x, y, false});
    penX_ = x, penY_ = y;
  } else if (x != endX_ || y != endY_) {
    if (bandShown()) out.push_back({startX_, startY_, endX_, endY_, true});
    endX_ = x, endY_ = y;
    if (bandShown()) out.push_back({startX_, startY_, endX_, endY_, true});
  }
  return out;
}

std::vector<BoardSegment> BoardStroke::release(int x, int y) {
  std::vector<BoardSegment> out;
  if (!drawing_) return out;
  drawing_ = false;
  if (tool_ == DrawTool::Line) {
    // The final line runs to the release point, not to the band's last end. A pencil release
    // returns nothing, since its last segment came with the last move.
    if (bandShown()) out.push_back({startX_, startY_, endX_, endY_, true});
    out.push_back({startX_, startY_, x, y, false});
  }
  return out;
}
