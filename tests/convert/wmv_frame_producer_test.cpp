// The WMV export's pictures, decided over EXE recordings written here from
// the layout tables: which pictures change and which go as the no-change
// marker, the cursor on the in-between pictures, the click marks (the
// second of two events of a frame), the last frame (nothing read past it),
// the window that follows the cursor (also one larger than the recording),
// the caption drawn after each frame's changes, and the pictures themselves
// against the checker's replay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WmvFrameProducer.h"
#include "exe_checker.h"
#include "exe_writer.h"

namespace {

uint16_t board(int x, int y) { return ((x / 5 + y / 5) % 2) ? 0xFFFF : 0x001F; }

Bytes wholeImage(int w, int h) { return exewrite::wordImage(3, w, h, board); }
exewrite::Update block(int left, int top, int right, int bottom, uint16_t colour) {
  return {left, top, right, bottom, exewrite::wordImage(3, right - left, bottom - top, [=](int, int) { return colour; })};
}

std::string event(int frame, int x, int y, int kind) {
  std::string s;
  for (int v : {frame, x, y, kind, 0, 0, 0, 0}) s += std::to_string(v) + "\r\n";
  return s;
}

const Bytes kIconA = lxwrite::solidIcon(0xFFFFFF), kIconB = lxwrite::solidIcon(0x00FF00);

// Eight frames of 40 x 30: the cursor rests, moves, takes a new shape, is
// held over a changed block and two clicks, hides, and comes back.
exewrite::Recipe eightFrames(int clickReminder) {
  exewrite::Recipe r;
  r.width = 40, r.height = 30, r.msPerFrame = 200;
  r.clickReminder = clickReminder;
  const int32_t cursor[8][2] = {{4, 6}, {4, 6}, {10, 7}, {10, 7}, {10, 7}, {10, 7}, {-1000, -1000}, {20, 12}};
  for (int n = 0; n < 8; ++n) {
    exewrite::Frame f;
    f.x = cursor[n][0], f.y = cursor[n][1];
    if (n == 0) f.icon = kIconA, f.whole = wholeImage(40, 30);
    if (n == 3) f.icon = kIconB;
    if (n == 4) f.updates.push_back(block(0, 0, 8, 8, 0xF800));
    r.frames.push_back(f);
  }
  r.mouseList = event(4, 30, 20, 3) + event(5, 11, 7, 1) + event(5, 12, 8, 2) + event(9, 1, 1, 1);
  return r;
}

std::vector<uint16_t> pixelsOf(const TBitmap& b) {
  std::vector<uint16_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(uint16_t(b.ScanLine(y)[2 * x] | b.ScanLine(y)[2 * x + 1] << 8));
  return out;
}

// The part of a replayed picture a window shows; zero outside the picture.
std::vector<uint16_t> windowOf(const execheck::Picture& p, int ox, int oy, int w, int h) {
  std::vector<uint16_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int px = ox + x, py = oy + y;
      out.push_back(px < p.w && py < p.h ? p.px[std::size_t(py) * p.w + px] : 0);
    }
  return out;
}

WmvJobSettings jobFor(int multiplier, bool follow = false, int outW = 0, int outH = 0) {
  WmvJobSettings j;
  j.frameMultiplier = multiplier;
  j.followMouse = follow ? 1 : 0;
  j.outputWidth = outW, j.outputHeight = outH;
  return j;
}

struct Expect {
  int frame, sub;
  bool changed;
  bool shown = false;
  int x = 0, y = 0;
  bool click = false;
  int cx = 0, cy = 0;
  uint32_t colour = 0;
  bool outer = false;
};

}  // namespace

TEST(WmvFrameProducer, ChangesCursorAndClicksOfEveryPicture) {
  const bool C = true, U = false;
  const uint32_t red = 0x0000FF, yellow = 0x00FFFF;
  struct Run {
    int multiplier;
    std::vector<Expect> rows;
  } runs[] = {
      {1,
       {{0, 0, C, true, 4, 6},
        {1, 0, U},
        {2, 0, C, true, 10, 7},
        {3, 0, C, true, 10, 7},
        {4, 0, C, true, 10, 7, true, 30, 20, red, true},
        {5, 0, C, true, 10, 7, true, 12, 8, yellow},  // the second event of the frame
        {6, 0, C, false},
        {7, 0, C, true, 20, 12}}},
      {3,
       {{0, 0, C, true, 4, 6}, {0, 1, U}, {0, 2, U},
        {1, 0, C, true, 4, 6},  // the next frame's cursor is elsewhere
        {1, 1, C, true, 6, 6},  // a third of the way: 6, 6.33
        {1, 2, C, true, 8, 6},  // two thirds: 8, 6.67
        {2, 0, C, true, 10, 7}, {2, 1, U}, {2, 2, U},
        {3, 0, C, true, 10, 7}, {3, 1, U}, {3, 2, U},
        {4, 0, C, true, 10, 7, true, 30, 20, red, true}, {4, 1, U}, {4, 2, U},
        {5, 0, C, true, 10, 7, true, 12, 8, yellow}, {5, 1, U}, {5, 2, U},  // held on the click
        {6, 0, C, false}, {6, 1, U}, {6, 2, U},  // not slid in from the hidden position
        {7, 0, C, true, 20, 12}, {7, 1, U}, {7, 2, U}}},  // the last frame: nothing ahead
  };
  for (const Run& run : runs) {
    for (int reminder : {1, 0}) {
      SCOPED_TRACE("multiplier " + std::to_string(run.multiplier) + " reminder " + std::to_string(reminder));
      const Bytes exe = exewrite::build(eightFrames(reminder));
      const std::vector<execheck::Picture> replay = execheck::replay(execheck::parseExe(exe));
      SpanSource src(exe);
      ExeRecording rec;
      ASSERT_TRUE(rec.open(src));
      SilentHost host;
      WmvFrameProducer producer(rec, jobFor(run.multiplier), host);
      for (const Expect& e : run.rows) {
        WmvPicture p;
        ASSERT_EQ(producer.next(p), 1);
        SCOPED_TRACE("frame " + std::to_string(e.frame) + "." + std::to_string(e.sub));
        EXPECT_EQ(p.frame, e.frame);
        EXPECT_EQ(p.subFrame, e.sub);
        EXPECT_EQ(p.changed, e.changed);
        EXPECT_EQ(p.marked, e.frame == 4 || e.frame == 5);
        if (!p.changed) continue;
        EXPECT_EQ(p.width, 40);
        EXPECT_EQ(p.height, 30);
        EXPECT_EQ(p.originX, 0);
        EXPECT_EQ(p.originY, 0);
        EXPECT_EQ(p.cursorShown, e.shown);
        if (e.shown) {
          EXPECT_EQ(p.cursorX, e.x);
          EXPECT_EQ(p.cursorY, e.y);
        }
        EXPECT_EQ(producer.icon().Bytes(), e.frame < 3 ? kIconA : kIconB);
        EXPECT_EQ(p.click.shown, e.click && reminder == 1);
        if (p.click.shown) {
          EXPECT_EQ(p.click.x, e.cx);
          EXPECT_EQ(p.click.y, e.cy);
          EXPECT_EQ(p.click.colour, e.colour);
          EXPECT_EQ(p.click.outerRing, e.outer);
        }
        EXPECT_EQ(pixelsOf(producer.frame()), replay[std::size_t(e.frame)].px);
      }
      WmvPicture p;
      EXPECT_EQ(producer.next(p), 0);
      EXPECT_EQ(producer.framesDone(), 8);
    }
  }
}

TEST(WmvFrameProducer, CaptionGoesOnEachFrameAfterItsChanges) {
  const Bytes exe = exewrite::build(eightFrames(1));
  for (bool follow : {false, true}) {
    SpanSource src(exe);
    ExeRecording rec;
    ASSERT_TRUE(rec.open(src));
    SilentHost host;
    int calls = 0;
    WmvFrameProducer producer(rec, jobFor(2, follow, 20, 16), host, [&](TBitmap& b) {
      ++calls;
      b.ScanLine(0)[0] = 0xE0, b.ScanLine(0)[1] = 0x07;
    });
    WmvPicture p;
    while (producer.next(p) == 1) {
      if (!follow) {
        EXPECT_EQ(pixelsOf(producer.frame())[0], 0x07E0) << "frame " << p.frame;
      }
    }
    EXPECT_EQ(calls, follow ? 0 : 8);  // once a recorded frame, not for the in-between pictures
  }
}

TEST(WmvFrameProducer, WindowFollowsTheCursorInsideTheFrame) {
  // 100 x 80 seen through 40 x 30: the window moves when the cursor is more
  // than 13 (10) pixels from its centre, and stays inside the frame.
  exewrite::Recipe r;
  r.width = 100, r.height = 80;
  r.clickReminder = 1;
  struct Step {
    int32_t x, y;
    int ox, oy;
  } steps[] = {
      {10, 10, 0, 0},   {50, 40, 30, 25}, {55, 45, 30, 25}, {99, 79, 60, 50},
      {-1000, -1000, 60, 50},  // hidden: the window stays
      {100, 5, 60, 50},        // just off the frame: stays
      {0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    exewrite::Frame f;
    f.x = s.x, f.y = s.y;
    if (r.frames.empty()) f.icon = kIconA, f.whole = wholeImage(100, 80);
    r.frames.push_back(f);
  }
  r.mouseList = event(2, 56, 46, 1);
  const Bytes exe = exewrite::build(r);
  const std::vector<execheck::Picture> replay = execheck::replay(execheck::parseExe(exe));
  SpanSource src(exe);
  ExeRecording rec;
  ASSERT_TRUE(rec.open(src));
  SilentHost host;
  WmvFrameProducer producer(rec, jobFor(1, true, 40, 30), host);
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& s = steps[n];
    SCOPED_TRACE("frame " + std::to_string(n));
    WmvPicture p;
    ASSERT_EQ(producer.next(p), 1);
    ASSERT_TRUE(p.changed);
    EXPECT_EQ(p.originX, s.ox);
    EXPECT_EQ(p.originY, s.oy);
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.height, 30);
    EXPECT_EQ(p.cursorShown, s.x != -1000);
    if (p.cursorShown) {
      EXPECT_EQ(p.cursorX, s.x - s.ox);
      EXPECT_EQ(p.cursorY, s.y - s.oy);
    }
    EXPECT_EQ(p.click.shown, n == 2);
    if (n == 2) {
      EXPECT_EQ(p.click.x, 56 - 30);
      EXPECT_EQ(p.click.y, 46 - 25);
    }
    TBitmap out;
    wmvViewportPicture(producer.frame(), p, out);
    EXPECT_EQ(pixelsOf(out), windowOf(replay[n], s.ox, s.oy, 40, 30));
  }
}

TEST(WmvFrameProducer, WindowLargerThanTheRecordingStaysAtTheCorner) {
  exewrite::Recipe r;
  r.width = 40, r.height = 30;
  for (int32_t c : {0, 39, 20}) {
    exewrite::Frame f;
    f.x = c, f.y = c * 29 / 39;
    if (r.frames.empty()) f.icon = kIconA, f.whole = wholeImage(40, 30);
    r.frames.push_back(f);
  }
  const Bytes exe = exewrite::build(r);
  const execheck::Picture picture = execheck::replay(execheck::parseExe(exe))[0];
  SpanSource src(exe);
  ExeRecording rec;
  ASSERT_TRUE(rec.open(src));
  SilentHost host;
  WmvFrameProducer producer(rec, jobFor(1, true, 60, 40), host);
  WmvPicture p;
  while (producer.next(p) == 1) {
    EXPECT_EQ(p.originX, 0) << "frame " << p.frame;
    EXPECT_EQ(p.originY, 0) << "frame " << p.frame;
    TBitmap out;
    wmvViewportPicture(producer.frame(), p, out);
    EXPECT_EQ(pixelsOf(out), windowOf(picture, 0, 0, 60, 40)) << "frame " << p.frame;
  }
  EXPECT_EQ(producer.framesDone(), 3);
}

TEST(WmvFrameProducer, RecordingWithoutCursorOrWithDamage) {
  // Without a cursor: no cursor, no click marks, the window at the corner;
  // only changed pictures change.
  exewrite::Recipe r;
  r.width = 40, r.height = 30;
  r.hasCursor = 0;
  r.clickReminder = 1;
  r.mouseList = event(1, 5, 5, 1) + event(2, 5, 5, 1);
  for (int n = 0; n < 3; ++n) {
    exewrite::Frame f;
    if (n == 0) f.whole = wholeImage(40, 30);
    if (n == 2) f.updates.push_back(block(30, 20, 40, 30, 0xF800));
    r.frames.push_back(f);
  }
  {
    const Bytes exe = exewrite::build(r);
    SpanSource src(exe);
    ExeRecording rec;
    ASSERT_TRUE(rec.open(src));
    SilentHost host;
    WmvFrameProducer producer(rec, jobFor(1, true, 20, 16), host);
    const bool changes[3] = {true, false, true};
    for (bool changed : changes) {
      WmvPicture p;
      ASSERT_EQ(producer.next(p), 1);
      EXPECT_EQ(p.changed, changed) << "frame " << p.frame;
      EXPECT_FALSE(p.marked || p.click.shown || p.cursorShown) << "frame " << p.frame;
      EXPECT_EQ(p.originX, 0);
      EXPECT_EQ(p.originY, 0);
    }
  }
  // An image that does not decode stops the walk at its frame; the frame
  // before it, whose cursor was read ahead of it, is still produced.
  r.hasCursor = 1;
  r.frames[0].icon = kIconA;
  r.frames[2].updates[0].image = Bytes{'x', 'y', 'z'};
  const Bytes exe = exewrite::build(r);
  SpanSource src(exe);
  ExeRecording rec;
  ASSERT_TRUE(rec.open(src));
  SilentHost host;
  WmvFrameProducer producer(rec, jobFor(1), host);
  WmvPicture p;
  EXPECT_EQ(producer.next(p), 1);
  EXPECT_EQ(producer.next(p), 1);
  EXPECT_EQ(producer.next(p), -1);
}

TEST(WmvFrameProducer, CaptionOfTheFollowingWindow) {
  struct Row {
    int32_t y, frameW, frameH, outW;
    int32_t size;
    bool top;
  } rows[] = {
      {10, 800, 600, 400, 12, true},  // 400 x 20 / 800 = 10, at least 12
      {299, 800, 600, 640, 16, true},
      {300, 800, 600, 640, 16, false},  // the lower half
      {5, 400, 300, 400, 20, true},
      {-3, 1000, 700, 1000, 20, true},
  };
  for (const Row& r : rows) {
    const WmvFollowCaption c = wmvFollowCaption(r.y, r.frameW, r.frameH, r.outW);
    EXPECT_EQ(c.fontSize, r.size) << r.y << " " << r.frameW << " " << r.outW;
    EXPECT_EQ(c.atTop, r.top) << r.y << " " << r.frameH;
  }
}
