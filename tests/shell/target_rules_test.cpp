// The arithmetic of choosing a screen target, checked against worked
// figures: the range edits, the centred range, a dragged band, the
// frame-rate advice from a measured time, the corner markers' moves and
// refusals, and the size bar's place.
#include <gtest/gtest.h>

#include "TargetRules.h"

namespace {

constexpr int W = 1024, H = 768;

// Accepted only when all four are plain decimal integers with 0 <= left < right <= W and 0 <= top
// < bottom <= H. An equal or reversed pair is refused, and so are an empty string, a leading
// space, a trailing letter, a decimal point, a lone minus and a number past int range; only the
// returned flag is checked.
TEST(TargetRules, RangeEditsAreValidOnlyAsIntegersOnTheScreen) {
  struct Row {
    const char *x1, *y1, *x2, *y2;
    bool valid;
  };
  const Row rows[] = {
      {"0", "0", "1024", "768", true},   {"10", "20", "30", "40", true},
      {"0", "0", "1025", "768", false},  {"0", "0", "1024", "769", false},
      {"-1", "0", "10", "10", false},    {"0", "-1", "10", "10", false},
      {"5", "0", "5", "10", false},      {"0", "7", "10", "7", false},
      {"9", "0", "5", "10", false},      {"", "0", "10", "10", false},
      {"1a", "0", "10", "10", false},    {" 1", "0", "10", "10", false},
      {"1.0", "0", "10", "10", false},   {"0", "0", "99999999999", "10", false},
      {"-", "0", "10", "10", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.x1) + "," + r.y1 + "," + r.x2 + "," + r.y2);
    ScreenRange range;
    EXPECT_EQ(parseRangeEdits(r.x1, r.y1, r.x2, r.y2, W, H, range), r.valid);
  }
}

// The whole screen becomes the 320 x 240 range at its middle: (1024 - 320) / 2 = 352 and (768 -
// 240) / 2 = 264 give 352..672 by 264..504, and on 801 x 601 the halves 240.5 and 180.5 drop to
// 240 and 180.
TEST(TargetRules, TheWholeScreenBecomesTheMiddle320By240) {
  ScreenRange r{0, 0, W, H};
  EXPECT_TRUE(centreWholeScreenRange(r, W, H));
  EXPECT_EQ(r, (ScreenRange{352, 264, 672, 504}));
  // Odd screens: halves toward zero.
  r = ScreenRange{0, 0, 801, 601};
  EXPECT_TRUE(centreWholeScreenRange(r, 801, 601));
  EXPECT_EQ(r, (ScreenRange{240, 180, 560, 420}));
  // Anything smaller stays.
  r = ScreenRange{0, 0, W - 1, H};
  EXPECT_FALSE(centreWholeScreenRange(r, W, H));
  EXPECT_EQ(r, (ScreenRange{0, 0, W - 1, H}));
}

// Points are ordered so the smaller x and y are the left and top, whatever the drag direction. A
// side of 0 or 1 pixel becomes 2 from the smaller coordinate, so x 50 to 49 gives 49..51.
TEST(TargetRules, ABandIsNormalisedAndAClickIsTwoByTwo) {
  struct Row {
    int x0, y0, x1, y1;
    ScreenRange want;
  };
  const Row rows[] = {
      {10, 20, 110, 220, {10, 20, 110, 220}},  // top-left to bottom-right
      {110, 220, 10, 20, {10, 20, 110, 220}},  // bottom-right to top-left
      {110, 20, 10, 220, {10, 20, 110, 220}},  // top-right to bottom-left
      {50, 60, 50, 60, {50, 60, 52, 62}},      // a click
      {50, 60, 49, 200, {49, 60, 51, 200}},    // one pixel wide, leftwards
  };
  for (const Row& r : rows) EXPECT_EQ(normaliseBand(r.x0, r.y0, r.x1, r.y1), r.want);
}

// The advice is compared as text, so rounding counts: 12.5 frames a second reads 13. A measured 0
// ms advises as 100 ms does, and in these rows full-screen capture proposes no more than
// part-screen for the same time.
TEST(TargetRules, FrameRateAdviceFromTheMeasuredTime) {
  struct Row {
    unsigned ms;
    bool fullScreen;
    const char *highest, *proposal;
  };
  const Row rows[] = {
      {100, true, "25", "5"},    {100, false, "25", "15"},  // t 20, rate 50, v 17.17
      {400, true, "13", "4"},    {400, false, "13", "5"},   // t 80, rate 12.5, v 4.67
      {0, false, "25", "15"},                               // t at least 20
      {250, false, "20", "5"},                              // t 50, rate 20, v 7.17
      {200, false, "25", "10"},                             // t 40, rate 25, v 8.83
      {1000, false, "5", "3"},                              // t 200, rate 5, v 2.17
      {1500, true, "5", "3"},                               // rate 3.33
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.ms) + (r.fullScreen ? " full" : " part"));
    const FrameRateAdvice a = frameRateAdvice(r.ms, r.fullScreen);
    EXPECT_EQ(a.highest, r.highest);
    EXPECT_EQ(a.proposal, r.proposal);
  }
}

// Markers sit 8 pixels before a left or top edge and 32 before a right or bottom one, so the
// right-top marker of 352..672 by 264..504 is at (672 - 32, 264 - 8) = (640, 256).
TEST(TargetRules, MarkersStandJustOutsideTheRange) {
  const ScreenRange r{352, 264, 672, 504};
  struct Row {
    Corner c;
    int left, top;
  };
  const Row rows[] = {{Corner::LeftTop, 344, 256},
                      {Corner::RightTop, 640, 256},
                      {Corner::RightBottom, 640, 472},
                      {Corner::LeftBottom, 344, 472}};
  for (const Row& row : rows) {
    const MarkerPlace p = markerPlace(row.c, r);
    EXPECT_EQ(p.left, row.left);
    EXPECT_EQ(p.top, row.top);
    // Putting a marker back where it stands changes nothing.
    ScreenRange same = r;
    // This holds because moveRangeCorner adds back the same 8 or 32 that markerPlace took off.
    EXPECT_TRUE(moveRangeCorner(row.c, p.left, p.top, W, H, same));
    EXPECT_EQ(same, r);
  }
}

// A marker move sets both coordinates of its corner: form left or top + 8 for a left or top edge,
// + 32 for a right or bottom one. The move is refused, with the range untouched, if either value
// leaves 0..W or 0..H or meets or passes the opposite edge: left-top at 292 gives left 300, equal
// to the right, and fails, while 291 gives 299 and passes.
TEST(TargetRules, AMarkerMoveChangesItsCornerOrIsRefused) {
  const ScreenRange start{100, 100, 300, 200};
  struct Row {
    const char* what;
    Corner c;
    int formLeft, formTop;
    bool accepted;
    ScreenRange want;
  };
  const Row rows[] = {
      {"left-top inwards", Corner::LeftTop, 142, 92, true, {150, 100, 300, 200}},
      {"right-top", Corner::RightTop, 300, 50, true, {100, 58, 332, 200}},
      {"right-bottom", Corner::RightBottom, 200, 170, true, {100, 100, 232, 202}},
      {"left-bottom", Corner::LeftBottom, 0, 300, true, {8, 100, 300, 332}},
      {"left-top one short of right", Corner::LeftTop, 291, 92, true, {299, 100, 300, 200}},
      {"left-top onto right", Corner::LeftTop, 292, 92, false, start},
      {"left-top past right", Corner::LeftTop, 400, 92, false, start},
      {"top onto bottom", Corner::RightTop, 268, 192, false, start},
      {"left off the screen", Corner::LeftTop, -9, 92, false, start},
      {"left at the screen's edge", Corner::LeftBottom, -8, 168, true, {0, 100, 300, 200}},
      {"top off the screen", Corner::RightTop, 268, -9, false, start},
      {"right at the screen's edge", Corner::RightBottom, W - 32, 168, true, {100, 100, W, 200}},
      {"right past the screen's edge", Corner::RightBottom, W - 31, 168, false, start},
      {"bottom past the screen's edge", Corner::LeftBottom, 92, H - 31, false, start},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScreenRange r = start;
    EXPECT_EQ(moveRangeCorner(row.c, row.formLeft, row.formTop, W, H, r), row.accepted);
    EXPECT_EQ(r, row.want);
  }
}

// The form follows the pointer less the grab offset, (500 - 3, 400 - 4) = (497, 396). With Shift
// only the left follows and the top stays at 200, with Alt only the top follows and the left stays
// at 100, and with both Shift wins.
TEST(TargetRules, ShiftDragsAcrossAltDragsDownBothDragAcross) {
  // Pointer at (500, 400), grabbed at (3, 4) in a form at (100, 200).
  struct Row {
    bool shift, alt;
    int left, top;
  };
  const Row rows[] = {{false, false, 497, 396}, {true, false, 497, 200}, {false, true, 100, 396},
                      {true, true, 497, 200}};
  for (const Row& r : rows) {
    const MarkerPlace p = draggedMarkerPlace(500, 400, 3, 4, 100, 200, r.shift, r.alt);
    EXPECT_EQ(p.left, r.left);
    EXPECT_EQ(p.top, r.top);
  }
}

// A range narrower than bw + 10 = 170 gets the bar 10 pixels off the side with more room, right on
// a tie, centred down it (100..400 gives 250 - 86 = 164). One lower than bh + 10 = 182 gets it 10
// pixels below or above, below on a tie, centred across. Otherwise the bar is centred over the
// range, at (512 - 80, 384 - 86) = (432, 298).
TEST(TargetRules, TheSizeBarStandsBesideANarrowRangeElseOverOrNextToIt) {
  constexpr int bw = 160, bh = 172;
  struct Row {
    const char* what;
    ScreenRange r;
    int x, y;
  };
  const Row rows[] = {
      {"narrow, more room right", {100, 100, 200, 400}, 210, 164},
      {"narrow, tie goes right", {462, 100, 562, 400}, 572, 164},
      {"narrow, more room left", {800, 100, 900, 400}, 630, 164},
      {"narrow by one pixel", {100, 100, 269, 400}, 279, 164},
      {"just wide enough", {100, 100, 270, 400}, 105, 164},
      {"low, room below", {100, 100, 500, 281}, 220, 291},
      {"low, tie goes below", {100, 300, 500, 468}, 220, 478},
      {"low, more room above", {100, 500, 500, 600}, 220, 318},
      {"large", {352, 264, 672, 504}, 432, 298},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const MarkerPlace p = rangeBarPlace(row.r, bw, bh, W, H);
    EXPECT_EQ(p.left, row.x);
    EXPECT_EQ(p.top, row.y);
  }
}

}  // namespace
