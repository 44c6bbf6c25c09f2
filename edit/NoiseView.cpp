// The noise-removal editor's view; see NoiseView.h.
#include "NoiseView.h"

#include <algorithm>
#include <cstdlib>

#include "SysUtils.h"

namespace {

// Keeps far-off coordinates in a range GDI draws without surprises.
int clampX(int64_t x, int width) { return int(std::clamp<int64_t>(x, -16, int64_t(width) + 16)); }

}  // namespace

// verticalScale depends on height and on the editor's bitsPerSample as it is at this moment, so
// setVerticalZoom must run again if the width of the sound changes.
NoiseView::NoiseView(NoiseEditor& e, int w, int h) : editor(e), width(w), height(h) {
  axisY = height / 2;
  setVerticalZoom(verticalZoom);
}

int64_t NoiseView::xOf(int64_t position) const {
  const int bpp = bytesPerPixel();
  // A zero bytesPerPixel, which happens below 8 bits per sample, maps every position to 0 instead
  // of dividing by zero. Example: 16-bit sound at 100 samples per pixel gives 200 bytes per pixel,
  // so viewStart + 4000 lies at x 20.
  return bpp > 0 ? (position - viewStart) / bpp : 0;
}

int NoiseView::yOf(int sample) const {
  // 8-bit samples are unsigned around 128 and are centred first; 16-bit samples are already
  // signed.
  const int s = editor.bitsPerSample == 8 ? sample - 128 : sample;
  volatile double y = double(s) * verticalScale + double(axisY);
  return int(y);
}

int64_t NoiseView::positionAt(int x) const {
  const int64_t p = int64_t(x) * samplesPerPixel * editor.bytesPerSample() + viewStart;
  // Inverse of xOf: x 20 with 100 samples per pixel, 2 bytes per sample and viewStart 0 gives
  // 4000. The result is clamped to 0..dataLength, and a negative dataLength counts as 0.
  return std::clamp<int64_t>(p, 0, std::max<int64_t>(0, editor.dataLength));
}

// ---- scrolling and zoom ---------------------------------------------------------------

NoiseView::Scroll NoiseView::scrollRange() {
  Scroll s;
  const int bpp = bytesPerPixel();
  if (bpp <= 0) return s;
  // Measured in pixels: the data's width in columns, less the view's width, plus 10. Example:
  // 2,000,000 bytes at 200 bytes per pixel is 10000 columns, so a width of 800 gives a maximum of
  // 9210.
  const int64_t maximum = editor.dataLength / bpp - width + 10;
  if (maximum < 0) {
    // When the data is narrower than the view it starts at the left edge, and the maximum stays 0.
    viewStart = 0;
  } else {
    s.maximum = int(std::min<int64_t>(maximum, 0x7FFFFFFF));
  }
  s.position = int(std::min<int64_t>(viewStart / bpp, 0x7FFFFFFF));
  return s;
}

NoiseView::Scroll NoiseView::setHorizontalZoom(int position) {
  // Bar position 100 gives 1 sample per pixel, the most detail; position 1 and below gives 100.
  samplesPerPixel = std::clamp(101 - position, 1, 100);
  return scrollRange();
}

void NoiseView::setVerticalZoom(int position) {
  verticalZoom = std::clamp(position, 1, 100);
  const double full = editor.bitsPerSample == 8 ? 2560.0 : 655340.0;
  // Computed as scale = (height / 2) x zoom / full, where height / 2 is integer division. A higher
  // zoom stretches the waveform vertically.
  verticalScale = double(height / 2) / (full / double(verticalZoom));
}

void NoiseView::scrolled(int position) {
  // Turns pixels back into bytes, the same factor as bytesPerPixel. Negative bar positions count
  // as 0.
  viewStart = int64_t(std::max(position, 0)) * samplesPerPixel * editor.bitsPerSample / 8;
}

// ---- drawing --------------------------------------------------------------------------

void NoiseView::draw(NoiseCanvas& c) {
  NoiseEditor& e = editor;
  const int bpp = bytesPerPixel();
  // A selection shorter than one millisecond collapses to a caret, so draw changes the editor's
  // state. Example: 88 bytes at 88200 bytes/s gives 88 x 1000 / 88200 = 0.
  if (e.selStart >= 0 && e.byteRate > 0 && int64_t(e.selEnd - e.selStart) * 1000 / e.byteRate < 1)
    e.selEnd = e.selStart;
  c.fillRect(0, 0, width, height, NoiseColours::kWhite);
  // The white background is always painted, even when there is no data to show.
  if (viewStart >= e.dataLength || bpp <= 0) return;
  const int64_t viewEnd = viewStart + int64_t(width) * bpp;

  if (e.selStart >= 0) {
    const int xs = clampX(xOf(e.selStart), width);
    // A caret is drawn 2 pixels wide. A range runs one pixel past its clamped end x, because the
    // right edge is excluded.
    if (e.selEnd == e.selStart)
      c.fillRect(xs, 0, xs + 2, height, NoiseColours::kBlue);
    else
      c.fillRect(xs, 0, clampX(xOf(e.selEnd), width) + 1, height, NoiseColours::kBlue);
  }

  for (const NoiseInterval& iv : e.intervals()) {
    if (iv.start >= viewEnd || iv.end <= viewStart) continue;
    const int yl = yOf(iv.level);
    const int xe = clampX(xOf(iv.end), width) + 1;
    // Each stretch gets a band 60 pixels tall centred on its level. The box and cross drawn at its
    // top right are the delete box that mouseDown hits with the same coordinates.
    c.rectangle(clampX(xOf(iv.start), width), yl - 30, xe, yl + 30, NoiseColours::kStretch, NoiseColours::kStretch);
    c.rectangle(xe - 13, yl - 27, xe - 2, yl - 16, NoiseColours::kRed, NoiseColours::kStretch);
    c.line(xe - 13, yl - 27, xe - 3, yl - 17, NoiseColours::kRed, 1);
    c.line(xe - 13, yl - 17, xe - 3, yl - 27, NoiseColours::kRed, 1);
  }

  // The waveform of the working copy.
  const int b = e.bytesPerSample();
  const int64_t available = (e.dataLength - viewStart) / b;
  const int64_t count = std::min<int64_t>(int64_t(width) * samplesPerPixel, available);
  // At one sample per pixel a polyline joins the samples, starting from (0, axisY); the first
  // sample also lies at x 0.
  if (samplesPerPixel == 1) {
    std::vector<std::pair<int, int>> points;
    points.reserve(size_t(count) + 1);
    points.push_back({0, axisY});
    for (int64_t i = 0; i < count; ++i) points.push_back({int(i), yOf(e.workSample(viewStart + i * b))});
    c.polyline(points, NoiseColours::kWaveform);
  } else {
    // Otherwise each whole column becomes a vertical line from its minimum to its maximum, and a
    // partial last column is not drawn. Example: 1050 samples at 100 per pixel give 10 columns.
    const int64_t columns = count / samplesPerPixel;
    for (int64_t x = 0; x < columns; ++x) {
      int lo = 0, hi = 0;
      for (int i = 0; i < samplesPerPixel; ++i) {
        const int s = e.workSample(viewStart + (x * samplesPerPixel + i) * b);
        if (i == 0 || s < lo) lo = s;
        if (i == 0 || s > hi) hi = s;
      }
      // y grows with the sample: the minimum's y is the top.
      c.line(int(x), yOf(lo), int(x), yOf(hi) + 1, NoiseColours::kWaveform, 1);
    }
  }

  // Time marks: every tenth of a second, every second longer and numbered.
  const int64_t tenth = e.byteRate / 10;
  if (tenth > 0) {
    // Starts at the first mark at or after viewStart, rounding up. Example: 88200 bytes/s gives
    // marks every 8820 bytes, so viewStart 10000 starts at m 2, which is byte 17640.
    for (int64_t m = (viewStart + tenth - 1) / tenth; m * tenth < viewEnd; ++m) {
      const int x = int(xOf(m * tenth));
      // Every tenth mark is a whole second; it is taller and labelled with its seconds below the
      // axis.
      if (m % 10 == 0) {
        c.line(x, axisY - 10, x, axisY + 10, NoiseColours::kRed, 2);
        c.text(x, axisY + 10, IntToStr(int(m / 10)), NoiseColours::kRed);
      } else {
        c.line(x, axisY - 3, x, axisY + 3, NoiseColours::kRed, 1);
      }
    }
  }
  // The axis is drawn last, so it lies over the waveform and the bands.
  c.line(0, axisY, width, axisY, NoiseColours::kRed, 1);
}

// ---- the mouse ------------------------------------------------------------------------

bool NoiseView::hitIntervalEdge(int x, int y, int& index, bool& startEdge) const {
  const auto& list = editor.intervals();
  for (size_t i = 0; i < list.size(); ++i) {
    for (bool start : {true, false}) {
      const int64_t xe = xOf(start ? list[i].start : list[i].end);
      // Edges off the picture, or more than 3 pixels away from x, are passed over.
      if (xe < 0 || xe >= width || std::llabs(xe - x) > 3) continue;
      // The first edge near x decides.
      if (std::abs(y - yOf(list[i].level)) > 30) return false;
      index = int(i);
      startEdge = start;
      return true;
    }
  }
  return false;
}

NoiseView::MouseResult NoiseView::mouseDown(int x, int y, bool shift) {
  MouseResult r;
  NoiseEditor& e = editor;
  // pressPosition is unclamped here. Each selection branch below overwrites it, but a grab or a
  // delete returns with this value.
  pressPosition = int64_t(x) * samplesPerPixel * e.bytesPerSample() + viewStart;
  const int64_t clamped = std::clamp<int64_t>(pressPosition, 0, std::max<int64_t>(0, e.dataLength));
  // A plain press, or any press with no selection, tries an edge first, then a delete box, and
  // only then starts a new selection.
  if (e.selStart < 0 || !shift) {
    int index;
    bool start;
    if (hitIntervalEdge(x, y, index, start)) {
      // dragOrigin keeps the edge's position from before the drag, so that mouseUp can hand it to
      // applyIntervalEdge.
      dragMode = start ? 2 : 3;
      dragIndex = index;
      dragOrigin = start ? e.intervals()[size_t(index)].start : e.intervals()[size_t(index)].end;
      return r;
    }
    const auto& list = e.intervals();
    for (size_t i = 0; i < list.size(); ++i) {
      const int64_t xe = xOf(list[i].end);
      const int yl = yOf(list[i].level);
      const bool inView = list[i].start < viewStart + int64_t(width) * bytesPerPixel() && list[i].end > viewStart;
      // The same box that draw paints, taken with open bounds. Only stretches within the view
      // count, because off-screen boxes are not drawn.
      if (inView && xe - 13 < x && x < xe - 3 && yl - 27 < y && y < yl - 17) {
        r.edit = e.removeNoiseIntervalAt(int(i));
        r.redraw = true;
        return r;
      }
    }
    // The press becomes a caret and the anchor for the drag that follows.
    e.selStart = e.selEnd = int32_t(clamped);
    pressPosition = clamped;
  } else if (clamped > e.selEnd) {
    // Shift extends the selection; a drag that follows moves the extended
    // side, the other staying where it was.
    e.selEnd = int32_t(clamped);
    pressPosition = e.selStart;
  } else if (clamped < e.selStart) {
    e.selStart = int32_t(clamped);
    pressPosition = e.selEnd;
  } else {
    // A Shift-press inside the selection anchors at the press, so the next move replaces the
    // selection from there.
    pressPosition = clamped;
  }
  dragMode = 1;
  r.redraw = true;
  return r;
}

NoiseCursor NoiseView::mouseMove(int x, int y, bool& redraw) {
  redraw = false;
  NoiseEditor& e = editor;
  switch (dragMode) {
    // With no button down, only the cursor changes: HSplit over an edge a press would grab.
    case 0: {
      int index;
      bool start;
      return hitIntervalEdge(x, y, index, start) ? NoiseCursor::HSplit : NoiseCursor::Default;
    }
    case 1: {
      // The selection runs from the anchor to the clamped position, ordered either way round.
      const int64_t m = positionAt(x);
      e.selStart = int32_t(std::min(pressPosition, m));
      e.selEnd = int32_t(std::max(pressPosition, m));
      redraw = true;
      return NoiseCursor::Default;
    }
    default:
      // The edge follows the unclamped position under x; dragMode 2 means the start edge.
      e.dragIntervalEdge(dragIndex, dragMode == 2, int64_t(x) * samplesPerPixel * e.bytesPerSample() + viewStart);
      redraw = true;
      return NoiseCursor::HSplit;
  }
}

NoiseView::MouseResult NoiseView::mouseUp() {
  MouseResult r;
  // Only an edge drag is committed on release; a selection needs nothing more. Both kinds of drag
  // are reset.
  if (dragMode == 2 || dragMode == 3) {
    r.edit = editor.applyIntervalEdge(dragIndex, dragMode == 2, dragOrigin);
    r.redraw = true;
  }
  dragMode = 0;
  dragIndex = -1;
  return r;
}

bool NoiseView::markEnabled() const {
  return editor.selEnd - editor.selStart > 0 && editor.selectionIsFree(editor.selStart, editor.selEnd);
}

// ---- the preview ----------------------------------------------------------------------

int64_t NoiseView::previewStartMs() const {
  // No selection (-1) or a start at 0 plays from the beginning.
  if (editor.selStart <= 0 || editor.byteRate <= 0) return 0;
  volatile double seconds = double(editor.selStart) / double(editor.byteRate);
  volatile double ms = seconds * 1000.0;
  // Example: selStart 88200 at 88200 bytes/s gives 1 s, which is 1000 ms.
  return int64_t(ms);
}

NoiseView::PreviewTick NoiseView::previewTick() {
  PreviewTick t;
  const NoiseEditor& e = editor;
  // The preview ends at the selection's end when there is a range, otherwise at the end of the
  // data.
  const int64_t end = e.selStart < e.selEnd ? e.selEnd : e.dataLength;
  // Tick n, counting from 0 after startPreview, lies (n + 1) x 100 ms after the start. Example:
  // tick 0 at 88200 bytes/s from selStart 0 gives 0.1 x 88200 = 8820.
  volatile double at = double(previewCount_ * 100 + 100) * 0.001;
  at = at * double(e.byteRate);
  at = at + double(std::max<int32_t>(e.selStart, 0));
  t.position = int64_t(at);
  ++previewCount_;
  const int64_t x = xOf(t.position);
  if (x >= 0 && x < width) {
    t.inView = true;
    t.x = int(x);
  } else if (bytesPerPixel() > 0) {
    // When out of view, the scroll position puts the play position at the left edge.
    t.scrollPosition = int(std::min<int64_t>(t.position / bytesPerPixel(), 0x7FFFFFFF));
  }
  t.stop = t.position >= end;
  return t;
}
