// The screen drawing board's decisions that need no window: the pen it
// starts with, the tool a stroke uses, where the tool panel appears and when
// it goes, and the lines a stroke draws. Portable: the board (TTmDrawForm)
// feeds it the pointer and draws what it returns; it never touches a canvas.
#pragma once

#include <vector>

enum class DrawTool { Pencil = 0, Line = 1 };

// The pen as the main form keeps it (set.dat lines 94 to 96) made fit for a
// board: any tool but the straight line is the pencil; a width outside 1 to
// 8 (a main form whose settings were never read holds 0) is 4.
DrawTool boardTool(int kept);
int boardPenWidth(int kept);
// The width a choice of the width list ("1" to "8") gives; no choice keeps
// the width there is.
int penWidthFromItem(int itemIndex, int current);
// A stroke draws straight lines only when the line button is down and the
// pencil's is not.
DrawTool strokeTool(bool pencilDown, bool lineDown);

// The hot zone, a strip at the right edge of a w x h surface: x > w - 10 and
// 100 < y < h - 100.
bool inPanelHotZone(int x, int y, int w, int h);
// Strictly inside a rectangle (its edges are outside).
bool strictlyInside(int x, int y, int left, int top, int width, int height);

// What a pointer move while no stroke runs does to the tool panel.
enum class PanelMove { Keep, Show, Hide };
PanelMove panelOnMove(bool shown, bool pointerInsidePanel, int x, int y, int w, int h);
// Where the panel shows: against the right edge, centred on the height.
struct PanelPlace {
  int left, top;
};
PanelPlace panelPlace(int w, int h, int panelWidth, int panelHeight);

// One line a stroke draws: in the pen's colour and width, or the rubber band
// of a straight line, drawn in XOR white so that drawing it again erases it.
struct BoardSegment {
  int x1, y1, x2, y2;
  bool rubberBand;
  bool operator==(const BoardSegment& o) const {
    return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && rubberBand == o.rubberBand;
  }
};

// One stroke from the button's press to its release. The pencil draws from
// point to point as the pointer moves; the straight line shows a rubber band
// from where it began to the pointer and, at the release, erases the last
// band and draws the line. A release or move without a press draws nothing.
class BoardStroke {
public:
  void press(DrawTool tool, int x, int y);
  std::vector<BoardSegment> move(int x, int y);
  std::vector<BoardSegment> release(int x, int y);
  bool drawing() const { return drawing_; }
  DrawTool tool() const { return tool_; }

private:
  // A band of no length was never drawn, so there is none to erase.
  bool bandShown() const { return endX_ != startX_ || endY_ != startY_; }
  bool drawing_ = false;
  DrawTool tool_ = DrawTool::Pencil;
  int penX_ = 0, penY_ = 0;        // the pencil's last point
  int startX_ = 0, startY_ = 0;    // where the straight line began
  int endX_ = 0, endY_ = 0;        // the end of the band drawn last
};
