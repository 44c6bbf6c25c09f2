// The noise-removal editor's view of one NoiseEditor: where a data
// position and a sample value lie on the picture, the scroll range and the
// two zooms, what the picture shows (drawn through NoiseCanvas, which the
// form implements with GDI and the tests with a recorder), what the mouse
// does on it (select, Shift-extend, grab and drag a stretch's edge, delete
// a stretch by its box) and where the preview's moving line is on each tick.
//
// Coordinates: B bytes per sample, bytesPerPixel = B x samplesPerPixel;
// x(p) = (p - viewStart) / bytesPerPixel; y(s) = trunc((s - 128) x scale +
// axisY) for 8-bit sound, trunc(s x scale + axisY) for 16-bit. Portable.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "NoiseEditor.h"
#include "System.h"

// Colours as GDI takes them (0x00BBGGRR).
namespace NoiseColours {
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;      // the selection
constexpr uint32_t kRed = 0x0000FF;       // axis, delete box, time marks, preview line
constexpr uint32_t kStretch = 15132390;   // a quiet stretch's band, light grey
constexpr uint32_t kWaveform = 9868950;   // grey
}  // namespace NoiseColours

// What the view draws with; rectangles as GDI's: right and bottom excluded.
class NoiseCanvas {
public:
  virtual ~NoiseCanvas() = default;
  virtual void fillRect(int left, int top, int right, int bottom, uint32_t colour) = 0;
  // An outline in pen, filled with brush.
  virtual void rectangle(int left, int top, int right, int bottom, uint32_t pen, uint32_t brush) = 0;
  // From (x1, y1) to (x2, y2), the end point not drawn.
  virtual void line(int x1, int y1, int x2, int y2, uint32_t colour, int width) = 0;
  virtual void polyline(const std::vector<std::pair<int, int>>& points, uint32_t colour) = 0;
  // Text on a transparent background, centred on centreX, its top at top.
  virtual void text(int centreX, int top, const AnsiString& text, uint32_t colour) = 0;
};

enum class NoiseCursor { Default, HSplit };

class NoiseView {
public:
  NoiseView(NoiseEditor& editor, int width, int height);

  NoiseEditor& editor;
  const int width, height;
  int samplesPerPixel = 100;  // 1 .. 100
  int verticalZoom = 50;      // 1 .. 100
  double verticalScale = 0;
  int64_t viewStart = 0;      // the data position at the left edge
  int axisY = 0;
  // Drag state: 0 none, 1 selecting, 2 a start edge, 3 an end edge.
  int dragMode = 0;
  int dragIndex = -1;
  int32_t dragOrigin = 0;
  int64_t pressPosition = 0;

  int bytesPerPixel() const { return editor.bitsPerSample * samplesPerPixel / 8; }
  int64_t xOf(int64_t position) const;
  int yOf(int sample) const;
  // The data position under x, clamped to the data.
  int64_t positionAt(int x) const;

  // The horizontal scroll bar after a zoom change: its maximum and the
  // position to show (a change event it causes is not the user's).
  struct Scroll {
    int maximum = 0;
    int position = 0;
  };
  Scroll scrollRange();
  // ScrollBar2: samplesPerPixel = 101 - position; the new scroll range.
  Scroll setHorizontalZoom(int position);
  // ScrollBar3.
  void setVerticalZoom(int position);
  // A user's change of the horizontal scroll bar.
  void scrolled(int position);

  void draw(NoiseCanvas& canvas);

  // The mouse on the picture. down and up answer whether to redraw and,
  // when a stretch was deleted or an edge applied, how the working copy
  // took it.
  struct MouseResult {
    bool redraw = false;
    NoiseEditor::Edit edit = NoiseEditor::Edit::Done;
  };
  MouseResult mouseDown(int x, int y, bool shift);
  // The cursor to show; redraw says whether the picture changed.
  NoiseCursor mouseMove(int x, int y, bool& redraw);
  MouseResult mouseUp();
  // "标记噪音" can be pressed: a non-empty selection with no stretch's edge
  // inside it.
  bool markEnabled() const;

  // The edge near (x, y) that a press would grab: true with its stretch and
  // which edge.
  bool hitIntervalEdge(int x, int y, int& index, bool& startEdge) const;

  // The preview: where play starts (ms into the file) and, on each tick,
  // where it is, the x of its line when that is in view (else the scroll
  // position that brings it in), and whether it has reached its end.
  int64_t previewStartMs() const;
  struct PreviewTick {
    int64_t position = 0;
    bool inView = false;
    int x = 0;
    int scrollPosition = 0;
    bool stop = false;
  };
  void startPreview() { previewCount_ = 0; }
  PreviewTick previewTick();

private:
  int64_t previewCount_ = 0;
};
