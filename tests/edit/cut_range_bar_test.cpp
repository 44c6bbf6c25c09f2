// The cut-range bar: its scale in 32-bit float, the pixel of a frame and
// the frame under a pixel (one row where only the float rounding of the sum
// gives the frame the bar has always given), the mouse rules, and what it
// draws.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CutRangeBar.h"

namespace {

struct Drawn : CutBarCanvas {
  std::vector<std::string> ops;
  void rectangle(int x1, int y1, int x2, int y2, uint32_t pen, int w, uint32_t brush) override {
    ops.push_back("rect " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                  std::to_string(y2) + " pen " + std::to_string(pen) + "/" + std::to_string(w) + " brush " +
                  std::to_string(brush));
  }
  void line(int x1, int y1, int x2, int y2, uint32_t pen, int w) override {
    ops.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) + "," +
                  std::to_string(y2) + " pen " + std::to_string(pen) + "/" + std::to_string(w));
  }
};

}  // namespace

TEST(CutRangeBar, ScaleAndPositionsInFloat) {
  struct Row {
    int frames, x, frameUnder;
  } rows[] = {
      {1, 1, 0},     {1, 607, 1},       {2, 0, 0},           {2, 303, 0},         {2, 304, 1},
      {100, 3, 0},   {100, 4, 1},       {100, 608, 99},      // the track's last pixel
      {36000, 576, 34161},  // x / scale + 0.5 lies just below 34161; as a float it is 34161
      {65536, 448, 48369},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.frames) + " frames, x " + std::to_string(r.x));
    CutRangeBar bar(609, 25, r.frames, 0xF0F0F0);
    EXPECT_EQ(bar.trackWidth, 607);
    EXPECT_EQ(bar.lastFrame, r.frames - 1);
    const float want = r.frames >= 2 ? float(607.0 / double(r.frames - 1)) : 607.0f;
    EXPECT_EQ(bar.pixelsPerFrame(), want);
    EXPECT_EQ(bar.frameAtX(r.x), r.frameUnder);
  }
  // Every pixel of a 100-frame bar against the formula in double: no sum
  // lies near enough to a whole number there for the float to matter.
  CutRangeBar bar(609, 25, 100, 0);
  for (int x = 0; x < 609; ++x)
    EXPECT_EQ(bar.frameAtX(x), int(std::trunc(double(x) / double(bar.pixelsPerFrame()) + 0.5))) << x;
  EXPECT_EQ(bar.xOfFrame(0), 1);
  EXPECT_EQ(bar.xOfFrame(99), 608);
  EXPECT_EQ(bar.xOfFrame(50), int(50 * double(bar.pixelsPerFrame()) + 1));
  CutRangeBar one(609, 25, 1, 0);
  EXPECT_EQ(one.xOfFrame(0), 1);
  EXPECT_EQ(one.xOfFrame(1), 608);
}

TEST(CutRangeBar, MouseDownMoveUp) {
  CutRangeBar bar(609, 25, 100, 0);
  // One frame: any x is clamped to frame 0.
  CutRangeBar one(609, 25, 1, 0);
  EXPECT_TRUE(one.mouseDown(500));
  EXPECT_EQ(one.dragFrame, 0);

  EXPECT_FALSE(bar.mouseMove(300)) << "no drag before the button goes down";
  EXPECT_TRUE(bar.mouseDown(4));
  EXPECT_EQ(bar.dragging, 1);
  EXPECT_EQ(bar.dragFrame, 1);
  EXPECT_TRUE(bar.mouseMove(307));
  EXPECT_EQ(bar.dragFrame, 50);
  // Past the end: the last frame, nothing drawn; before the start: frame 0.
  EXPECT_FALSE(bar.mouseMove(700));
  EXPECT_EQ(bar.dragFrame, 99);
  EXPECT_FALSE(bar.mouseMove(0));
  EXPECT_EQ(bar.dragFrame, 0);
  EXPECT_TRUE(bar.mouseMove(608));
  EXPECT_EQ(bar.dragFrame, 99);
  EXPECT_TRUE(bar.mouseUp());
  EXPECT_EQ(bar.currentFrame, 99);
  EXPECT_EQ(bar.dragFrame, -1);
  EXPECT_EQ(bar.dragging, 0);
  // A drag that ends where it began leaves the frame.
  bar.mouseDown(bar.xOfFrame(99));
  bar.mouseUp();
  EXPECT_EQ(bar.currentFrame, 99);
  // A button released over the bar without a press on it changes nothing.
  EXPECT_FALSE(bar.mouseUp());
  EXPECT_EQ(bar.currentFrame, 99);
  bar.enabled = 0;
  EXPECT_FALSE(bar.mouseDown(100));
  EXPECT_EQ(bar.dragFrame, -1);
}

TEST(CutRangeBar, DrawsTrackRangeAndLines) {
  CutRangeBar bar(609, 25, 100, 0xF0F0F0);
  bar.currentFrame = 10;
  Drawn plain;
  bar.drawCutBar(plain);
  const int x10 = bar.xOfFrame(10);
  EXPECT_EQ(plain.ops, (std::vector<std::string>{
                           "rect -1,-1,610,26 pen 15790320/1 brush 15790320",
                           "rect 1,5,608,10 pen 16711680/1 brush 15790320",
                           "line " + std::to_string(x10) + ",1," + std::to_string(x10) + ",15 pen 255/2",
                       }));
  // Head equal to tail, or only one chosen: no range.
  bar.headFrame = bar.tailFrame = 20;
  Drawn same;
  bar.drawCutBar(same);
  EXPECT_EQ(same.ops.size(), 3u);
  bar.tailFrame = 40;
  bar.mouseDown(bar.xOfFrame(70));
  Drawn full;
  bar.drawCutBar(full);
  ASSERT_EQ(full.ops.size(), 5u);
  EXPECT_EQ(full.ops[2], "rect " + std::to_string(bar.xOfFrame(20)) + ",5," + std::to_string(bar.xOfFrame(40)) +
                             ",10 pen 16711680/1 brush 16711680");
  EXPECT_EQ(full.ops[4], "line " + std::to_string(bar.xOfFrame(70)) + ",1," + std::to_string(bar.xOfFrame(70)) +
                             ",15 pen 16711680/2");
}

TEST(CutRangeBar, TimeLabel) {
  EXPECT_EQ(cutTimeText(0, 0, 100), "00:00:00/00:00:00");
  EXPECT_EQ(cutTimeText(25, 36000, 100), "00:00:02/01:00:00");
  EXPECT_EQ(cutTimeText(14, 15, 66), "00:00:00/00:00:00");  // 924 ms and 990 ms: whole seconds
  EXPECT_EQ(cutTimeText(900000, 900001, 100), "01:00:00/01:00:00");
}
