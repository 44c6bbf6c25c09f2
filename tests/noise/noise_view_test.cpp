// The noise editor's view: the picture's colours at the x and y computed
// from the description (through a canvas that paints pixels as GDI would),
// the zooms and the scroll range, what the mouse does (select, Shift
// extending either way, grabbing and dragging an edge with the split
// cursor, deleting by the box), when "标记噪音" may be pressed, and the
// preview's line from the selection to its end.
#include <gtest/gtest.h>

#include "NoiseView.h"
#include "noise_wavs.h"
#include "test_files.h"

using noisewav::Kind;

namespace {

// Pixels painted as GDI paints them: rectangles without their right and
// bottom edges, lines without their last point, pens of width 2 one pixel
// either side to the right.
class PixelCanvas : public NoiseCanvas {
public:
  PixelCanvas(int w, int h) : w_(w), h_(h), px_(size_t(w * h), 0x123456) {}
  uint32_t at(int x, int y) const { return px_[size_t(y * w_ + x)]; }
  void fillRect(int l, int t, int r, int b, uint32_t c) override {
    for (int y = std::max(0, t); y < std::min(h_, b); ++y)
      for (int x = std::max(0, l); x < std::min(w_, r); ++x) put(x, y, c);
  }
  void rectangle(int l, int t, int r, int b, uint32_t pen, uint32_t brush) override {
    fillRect(l, t, r, b, brush);
    for (int x = l; x < r; ++x) put(x, t, pen), put(x, b - 1, pen);
    for (int y = t; y < b; ++y) put(l, y, pen), put(r - 1, y, pen);
  }
  void line(int x1, int y1, int x2, int y2, uint32_t c, int width) override {
    const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i < n; ++i) {
      const int x = x1 + (x2 - x1) * i / n, y = y1 + (y2 - y1) * i / n;
      for (int d = 0; d < width; ++d) put(x + (x1 == x2 ? d : 0), y + (x1 == x2 ? 0 : d), c);
    }
  }
  void polyline(const std::vector<std::pair<int, int>>& p, uint32_t c) override {
    ++polylines;
    for (size_t i = 1; i < p.size(); ++i) line(p[i - 1].first, p[i - 1].second, p[i].first, p[i].second, c, 1);
    if (!p.empty()) put(p.back().first, p.back().second, c);
  }
  void text(int x, int top, const AnsiString& t, uint32_t c) override { texts.push_back({x, t.str()}); }
  int polylines = 0;
  std::vector<std::pair<int, std::string>> texts;

private:
  void put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y * w_ + x)] = c;
  }
  int w_, h_;
  std::vector<uint32_t> px_;
};

struct Fixture {
  TempDir dir;
  std::unique_ptr<NoiseEditor> editor;
  std::unique_ptr<NoiseView> view;
  explicit Fixture(const Bytes& wav, int width = 600, int height = 300) {
    writeAll(dir.file("in.wav"), wav);
    editor = std::make_unique<NoiseEditor>(dir.path("in.wav"), dir.path("work.wav"));
    NoiseProgress quiet;
    editor->detectNoiseIntervals(quiet);
    view = std::make_unique<NoiseView>(*editor, width, height);
  }
};

// 8-bit, 8,000 Hz: a stretch at [1 s, 2.2 s); the tone swings 128 +/- 20.
Bytes eightBit() { return noisewav::wav(8000, 8, {{Kind::Tone, 1.0}, {Kind::Quiet, 1.2}, {Kind::Tone, 1.0}}, 20); }

}  // namespace

TEST(NoiseView, CoordinatesZoomAndScrollRange) {
  Fixture f(eightBit());
  NoiseView& v = *f.view;
  EXPECT_EQ(v.axisY, 150);
  EXPECT_DOUBLE_EQ(v.verticalScale, 150.0 / (2560.0 / 50));
  EXPECT_EQ(v.yOf(128), 150);
  EXPECT_EQ(v.yOf(148), int(20 * (150.0 / 51.2) + 150));
  EXPECT_EQ(v.bytesPerPixel(), 100);
  EXPECT_EQ(v.xOf(8000), 80);
  // Horizontal zoom: position 100 is one sample per pixel, 1 is 100.
  EXPECT_EQ(v.setHorizontalZoom(100).maximum, 25600 - 600 + 10);
  EXPECT_EQ(v.samplesPerPixel, 1);
  v.scrolled(1000);
  EXPECT_EQ(v.viewStart, 1000);
  const NoiseView::Scroll back = v.setHorizontalZoom(1);
  EXPECT_EQ(v.samplesPerPixel, 100);
  EXPECT_EQ(back.maximum, 0) << "256 pixels of data in 600";
  EXPECT_EQ(v.viewStart, 0);
  v.setVerticalZoom(100);
  EXPECT_DOUBLE_EQ(v.verticalScale, 150.0 / 25.6);
  // 16-bit: 655340, not 655360.
  Fixture g(noisewav::wav(22050, 16, {{Kind::Tone, 1.0}}));
  EXPECT_DOUBLE_EQ(g.view->verticalScale, 150.0 / (655340.0 / 50));
  EXPECT_EQ(g.view->yOf(-12000), int(-12000 * (150.0 / 13106.8) + 150));
  EXPECT_EQ(g.view->bytesPerPixel(), 200);
}

TEST(NoiseView, PictureShowsSelectionStretchWaveformBoxAndAxis) {
  Fixture f(eightBit());
  NoiseView& v = *f.view;
  NoiseEditor& e = *f.editor;
  ASSERT_EQ(e.intervals().size(), 1u);
  e.selStart = 200;
  e.selEnd = 3000;
  PixelCanvas c(600, 300);
  v.draw(c);
  const NoiseInterval iv = e.intervals()[0];
  const int yl = v.yOf(iv.level);
  const int xs = int(v.xOf(iv.start)), xe = int(v.xOf(iv.end)) + 1;
  EXPECT_EQ(c.at(10, 5), NoiseColours::kBlue) << "selection, whole height";
  EXPECT_EQ(c.at(int(v.xOf(3000)) + 2, 5), NoiseColours::kWhite);
  EXPECT_EQ(c.at((xs + xe) / 2, yl - 25), NoiseColours::kStretch) << "the stretch's band";
  EXPECT_EQ(c.at((xs + xe) / 2, yl - 40), NoiseColours::kWhite);
  EXPECT_EQ(c.at(xe - 13, yl - 22), NoiseColours::kRed) << "the delete box's left side";
  EXPECT_EQ(c.at(xe - 8, yl - 22), NoiseColours::kRed) << "where its diagonals cross";
  EXPECT_EQ(c.at(xe - 10, yl - 17), NoiseColours::kRed) << "its bottom side";
  EXPECT_EQ(c.at(xe - 11, yl - 24), NoiseColours::kStretch) << "inside the box";
  // The tone's columns reach from y(108) to y(148); the axis is red.
  EXPECT_EQ(c.at(50, v.yOf(108) + 2), NoiseColours::kWaveform);
  EXPECT_EQ(c.at(50, v.yOf(148) - 2), NoiseColours::kWaveform);
  EXPECT_EQ(c.at(50, v.yOf(148) + 3), NoiseColours::kWhite);
  EXPECT_EQ(c.at(300, 150), NoiseColours::kRed);
  // Marks: every 0.1 s (8 px) short, every second (80 px) long and numbered.
  EXPECT_EQ(c.at(8 * 3, 150 - 2), NoiseColours::kRed);
  EXPECT_NE(c.at(8 * 3, 150 - 5), NoiseColours::kRed);
  EXPECT_EQ(c.at(80, 150 - 8), NoiseColours::kRed);
  ASSERT_GE(c.texts.size(), 3u);
  EXPECT_EQ(c.texts[0], (std::pair<int, std::string>{0, "0"}));
  EXPECT_EQ(c.texts[1], (std::pair<int, std::string>{80, "1"}));

  // An empty selection is a line two pixels wide; a selection under a
  // millisecond collapses to one.
  e.selEnd = e.selStart + 7;
  PixelCanvas d(600, 300);
  v.draw(d);
  EXPECT_EQ(e.selEnd, e.selStart);
  EXPECT_EQ(d.at(2, 5), NoiseColours::kBlue);
  EXPECT_EQ(d.at(3, 5), NoiseColours::kBlue);
  EXPECT_EQ(d.at(4, 5), NoiseColours::kWhite);
  // One sample per pixel: a polyline from the axis.
  v.setHorizontalZoom(100);
  PixelCanvas p(600, 300);
  v.draw(p);
  EXPECT_EQ(p.polylines, 1);
}

TEST(NoiseView, MouseSelectsExtendsGrabsAndDeletes) {
  Fixture f(eightBit());
  NoiseView& v = *f.view;
  NoiseEditor& e = *f.editor;
  const NoiseInterval iv = e.intervals()[0];
  // A click on empty waveform starts an empty selection at the press.
  EXPECT_TRUE(v.mouseDown(30, 200, false).redraw);
  EXPECT_EQ(e.selStart, 3000);
  EXPECT_EQ(e.selEnd, 3000);
  bool redraw;
  v.mouseMove(20, 200, redraw);
  EXPECT_TRUE(redraw);
  EXPECT_EQ(e.selStart, 2000) << "a drag to the left spans the press and the mouse in order";
  EXPECT_EQ(e.selEnd, 3000);
  v.mouseUp();
  EXPECT_TRUE(v.markEnabled());
  // Shift extends either way and does nothing inside.
  v.mouseDown(40, 200, true);
  EXPECT_EQ(e.selEnd, 4000);
  v.mouseUp();
  v.mouseDown(5, 200, true);
  EXPECT_EQ(e.selStart, 500);
  v.mouseUp();
  v.mouseDown(30, 200, true);
  EXPECT_EQ(e.selStart, 500);
  EXPECT_EQ(e.selEnd, 4000);
  v.mouseUp();
  // The selection over a stretch's edge: "标记噪音" stays off.
  v.mouseDown(70, 10, false);
  v.mouseMove(120, 10, redraw);
  v.mouseUp();
  EXPECT_FALSE(v.markEnabled());

  // Near an edge, within 30 pixels of its level: the split cursor and a drag.
  const int xs = int(v.xOf(iv.start)), yl = v.yOf(iv.level);
  EXPECT_EQ(v.mouseMove(xs + 2, yl + 20, redraw), NoiseCursor::HSplit);
  EXPECT_EQ(v.mouseMove(xs + 2, yl + 40, redraw), NoiseCursor::Default);
  EXPECT_EQ(v.mouseMove(xs + 5, yl, redraw), NoiseCursor::Default);
  v.mouseDown(xs + 2, yl, false);
  EXPECT_EQ(v.dragMode, 2);
  EXPECT_EQ(v.dragOrigin, iv.start);
  EXPECT_EQ(v.mouseMove(xs - 10, yl, redraw), NoiseCursor::HSplit);
  EXPECT_EQ(e.intervals()[0].start, (xs - 10) * 100);
  EXPECT_EQ(v.mouseUp().edit, NoiseEditor::Edit::Done);
  EXPECT_EQ(v.dragMode, 0);
  EXPECT_EQ(e.intervals()[0].start, (xs - 10) * 100);

  // The delete box.
  const int xe = int(v.xOf(e.intervals()[0].end));
  const NoiseView::MouseResult del = v.mouseDown(xe - 8, yl - 22, false);
  EXPECT_TRUE(del.redraw);
  EXPECT_EQ(del.edit, NoiseEditor::Edit::Done);
  EXPECT_TRUE(e.intervals().empty());
}

TEST(NoiseView, PreviewRunsFromTheSelectionToItsEnd) {
  Fixture f(eightBit());
  NoiseView& v = *f.view;
  NoiseEditor& e = *f.editor;
  EXPECT_EQ(v.previewStartMs(), 0) << "no selection: from the start";
  e.selStart = 12000;
  e.selEnd = 12000 + 2400;
  EXPECT_EQ(v.previewStartMs(), 1500);
  v.startPreview();
  std::vector<int64_t> positions;
  NoiseView::PreviewTick t;
  do {
    t = v.previewTick();
    positions.push_back(t.position);
  } while (!t.stop && positions.size() < 100);
  EXPECT_EQ(positions, (std::vector<int64_t>{12800, 13600, 14400}));
  EXPECT_TRUE(t.inView);
  EXPECT_EQ(t.x, 144);
  // An empty selection plays to the end of the data, scrolling along.
  e.selEnd = e.selStart;
  v.startPreview();
  int ticks = 0;
  do {
    t = v.previewTick();
    ++ticks;
  } while (!t.stop);
  EXPECT_EQ(ticks, 17);  // 13,600 bytes to the end at 800 a tick
  v.setHorizontalZoom(100);
  v.startPreview();
  t = v.previewTick();
  EXPECT_FALSE(t.inView);
  EXPECT_EQ(t.scrollPosition, 12800);
}
