// The drawing board's rules: the pen a board starts with, the tool of a
// stroke, the tool panel's hot zone and place, and what a stroke draws (a
// straight line leaves its line and nothing of its rubber bands).
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "DrawingBoardRules.h"

namespace {

TEST(DrawingBoardRules, ThePenABoardStartsWith) {
  const struct { int kept, width; } widths[] = {{0, 4}, {1, 1}, {4, 4}, {8, 8}, {9, 4}, {-3, 4}};
  for (const auto& r : widths) EXPECT_EQ(boardPenWidth(r.kept), r.width) << "kept " << r.kept;
  EXPECT_EQ(boardTool(0), DrawTool::Pencil);
  EXPECT_EQ(boardTool(1), DrawTool::Line);
  EXPECT_EQ(boardTool(2), DrawTool::Pencil);
  // The width list "1" to "8"; no choice (-1) keeps the width.
  const struct { int item, current, width; } items[] = {
      {0, 4, 1}, {3, 1, 4}, {7, 2, 8}, {-1, 6, 6}, {8, 6, 6}, {-1, 0, 4}};
  for (const auto& r : items) EXPECT_EQ(penWidthFromItem(r.item, r.current), r.width) << "item " << r.item;
}

TEST(DrawingBoardRules, TheStrokeDrawsStraightOnlyWithTheLineButtonAlone) {
  EXPECT_EQ(strokeTool(true, false), DrawTool::Pencil);
  EXPECT_EQ(strokeTool(false, true), DrawTool::Line);
  EXPECT_EQ(strokeTool(false, false), DrawTool::Pencil);
  EXPECT_EQ(strokeTool(true, true), DrawTool::Pencil);
}

TEST(DrawingBoardRules, TheHotZoneIsAStripAtTheRightEdge) {
  const int w = 1024, h = 768;
  const struct { int x, y; bool hot; } rows[] = {
      {w - 10, 300, false}, {w - 9, 101, true}, {w - 9, 100, false}, {w - 1, h - 101, true},
      {w - 1, h - 100, false}, {w - 11, 300, false}, {w, 300, true}, {0, 300, false},
  };
  for (const auto& r : rows) EXPECT_EQ(inPanelHotZone(r.x, r.y, w, h), r.hot) << r.x << "," << r.y;
}

TEST(DrawingBoardRules, ThePanelComesInTheZoneAndGoesOutsideItAndItself) {
  const int w = 1024, h = 768;
  const struct {
    const char* name;
    bool shown, inside;
    int x, y;
    PanelMove move;
  } rows[] = {
      {"hidden, pointer in the zone", false, false, w - 5, 300, PanelMove::Show},
      {"hidden, pointer elsewhere", false, false, 500, 300, PanelMove::Keep},
      {"hidden, just left of the zone", false, false, w - 10, 300, PanelMove::Keep},
      {"shown, pointer on the panel", true, true, w - 60, 390, PanelMove::Keep},
      {"shown, pointer in the zone", true, false, w - 2, 120, PanelMove::Keep},
      {"shown, pointer away", true, false, 500, 300, PanelMove::Hide},
      {"shown, pointer above the zone at the edge", true, false, w - 2, 50, PanelMove::Hide},
  };
  for (const auto& r : rows) EXPECT_EQ(panelOnMove(r.shown, r.inside, r.x, r.y, w, h), r.move) << r.name;
  // The edges of the panel are not inside it.
  EXPECT_TRUE(strictlyInside(11, 21, 10, 20, 5, 5));
  EXPECT_FALSE(strictlyInside(10, 21, 10, 20, 5, 5));
  EXPECT_FALSE(strictlyInside(15, 21, 10, 20, 5, 5));
  EXPECT_FALSE(strictlyInside(11, 25, 10, 20, 5, 5));
  // Against the right edge, centred; an odd remainder is cut.
  const PanelPlace p = panelPlace(1024, 768, 97, 201);
  EXPECT_EQ(p.left, 927);
  EXPECT_EQ(p.top, 283);
  EXPECT_EQ(panelPlace(100, 50, 40, 61).top, -5) << "a taller panel than the surface: -5.5 truncated toward zero";
}

// Replays a stroke's lines: each rubber band XORs, so one drawn an even
// number of times is gone.
std::map<std::tuple<int, int, int, int>, int> Bands(const std::vector<BoardSegment>& all) {
  std::map<std::tuple<int, int, int, int>, int> bands;
  for (const auto& s : all)
    if (s.rubberBand) ++bands[std::make_tuple(s.x1, s.y1, s.x2, s.y2)];
  return bands;
}

TEST(DrawingBoardRules, AStraightLineLeavesTheLineAndNoBand) {
  BoardStroke stroke;
  std::vector<BoardSegment> all;
  auto add = [&](const std::vector<BoardSegment>& v) { all.insert(all.end(), v.begin(), v.end()); };
  stroke.press(DrawTool::Line, 100, 100);
  EXPECT_TRUE(stroke.drawing());
  add(stroke.move(150, 120));
  add(stroke.move(150, 120));  // no move: nothing drawn
  add(stroke.move(300, 200));
  add(stroke.move(100, 100));  // back to the start: the band has no length
  add(stroke.move(400, 250));
  add(stroke.release(420, 260));
  EXPECT_FALSE(stroke.drawing());
  for (const auto& b : Bands(all))
    EXPECT_EQ(b.second % 2, 0) << "a band stays at " << std::get<2>(b.first) << "," << std::get<3>(b.first);
  int solid = 0;
  for (const auto& s : all)
    if (!s.rubberBand) {
      ++solid;
      EXPECT_EQ(s, (BoardSegment{100, 100, 420, 260, false}));
    }
  EXPECT_EQ(solid, 1);
  EXPECT_EQ(all.back(), (BoardSegment{100, 100, 420, 260, false})) << "the line comes after the last band is gone";
  // A click without a move draws the line of no length and no band.
  stroke.press(DrawTool::Line, 5, 5);
  EXPECT_EQ(stroke.release(5, 5), (std::vector<BoardSegment>{{5, 5, 5, 5, false}}));
}

TEST(DrawingBoardRules, ThePencilFollowsThePointerAndAStrayReleaseDrawsNothing) {
  BoardStroke stroke;
  EXPECT_TRUE(stroke.move(10, 10).empty()) << "no stroke without a press";
  EXPECT_TRUE(stroke.release(10, 10).empty()) << "a release without a press (the press was on the panel)";
  stroke.press(DrawTool::Pencil, 1, 2);
  EXPECT_EQ(stroke.move(3, 4), (std::vector<BoardSegment>{{1, 2, 3, 4, false}}));
  EXPECT_EQ(stroke.move(5, 9), (std::vector<BoardSegment>{{3, 4, 5, 9, false}}));
  EXPECT_TRUE(stroke.release(6, 9).empty());
  // A straight line after a pencil stroke begins afresh.
  stroke.press(DrawTool::Line, 50, 50);
  EXPECT_TRUE(stroke.release(60, 70).back() == (BoardSegment{50, 50, 60, 70, false}));
}

}  // namespace
