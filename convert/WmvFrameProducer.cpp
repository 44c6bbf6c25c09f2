// The WMV export's pictures, one per request (see WmvFrameProducer.h).
#include "WmvFrameProducer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ExeToAvi.h"
#include "LxFile.h"

namespace {

// A position worked out in floats back to pixels, towards zero; values
// from a damaged file stay inside int32.
int32_t truncated(float v) {
  if (!(v > -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return int32_t(v);
}

// The window's corner along one axis: it jumps to centre the cursor once
// the cursor is more than a third of the window away from the centre, and
// never leaves the frame; a window wider than the frame stands at 0.
int32_t followAxis(int32_t cursor, int32_t origin, int32_t window, int32_t frame) {
  const int64_t half = window / 2;
  int64_t o = origin;
  const int64_t d = int64_t(cursor) - o - half;
  if ((d < 0 ? -d : d) > window / 3) o = cursor - half;
  const int64_t last = std::max<int64_t>(0, int64_t(frame) - window);
  return int32_t(std::clamp<int64_t>(o, 0, last));
}

}  // namespace

WmvFrameProducer::WmvFrameProducer(ExeRecording& recording, const WmvJobSettings& job, FormatsHost& host,
                                   std::function<void(TBitmap&)> drawCaption)
    : rec_(recording),
      replay_(recording, host),
      drawCaption_(std::move(drawCaption)),
      multiplier_(std::max<int32_t>(1, job.frameMultiplier)),
      follow_(job.followMouse == 1),
      outputWidth_(job.outputWidth),
      outputHeight_(job.outputHeight),
      clickReminder_(recording.settings.clickReminder == 1) {
  if (recording.header.hasCursor != 1 || recording.settings.hasMouseList != 1) return;
  TStringList lines;
  lines.SetText(AnsiString(recording.mouseList));
  const std::vector<ClickEvent> events = readClickEvents(lines);
  // The first event of a frame marks it; when the event after it belongs
  // to the same frame, that one is drawn instead.
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (marks_.count(events[i].frame)) continue;
    const bool second = i + 1 < events.size() && events[i + 1].frame == events[i].frame;
    marks_.emplace(events[i].frame, events[second ? i + 1 : i]);
  }
}

void WmvFrameProducer::decideViewport(bool cursorInside, int32_t x, int32_t y) {
  if (rec_.header.hasCursor != 1) {
    originX_ = originY_ = 0;
    return;
  }
  if (!cursorInside) return;  // a cursor off the frame leaves the window where it was
  originX_ = followAxis(x, originX_, outputWidth_, rec_.header.width);
  originY_ = followAxis(y, originY_, outputHeight_, rec_.header.height);
}

int WmvFrameProducer::next(WmvPicture& p) {
  const int32_t count = rec_.header.frameCount;
  if (done_ >= count) return 0;
  const bool cursor = rec_.header.hasCursor == 1;
  bool changed = false;

  if (sub_ == 0) {  // a recorded frame is due
    if (!pending_ && !replay_.read()) return -1;
    pending_ = false;
    const ExeFrame& f = replay_.frame();
    if (done_ == 0) {
      changed = true;
      curX_ = f.cursorX;
      curY_ = f.cursorY;
    } else {
      if (cursor) {
        if (curX_ != nextX_ || curY_ != nextY_) changed = true;
        curX_ = nextX_;
        curY_ = nextY_;
        if (!f.icon.empty()) changed = true;
      }
      if (!f.updates.empty()) changed = true;
    }
    if (!replay_.apply()) return -1;
    if (replay_.icon() != icon_.Bytes()) icon_.SetBytes(replay_.icon());
    if (!follow_ && drawCaption_) drawCaption_(replay_.picture());
    // The next frame's cursor, read ahead; the last frame has none to read.
    nextX_ = curX_;
    nextY_ = curY_;
    if (cursor && done_ + 1 < count) {
      if (!replay_.read()) return -1;
      pending_ = true;
      nextX_ = replay_.frame().cursorX;
      nextY_ = replay_.frame().cursorY;
      if (multiplier_ > 1 && (nextX_ != curX_ || nextY_ != curY_)) changed = true;
    }
  }

  const auto mark = marks_.find(done_);
  const bool marked = mark != marks_.end();
  if (marked) changed = true;

  int32_t x = curX_, y = curY_;
  if (multiplier_ > 1 && sub_ > 0) {
    if (marked) {
      changed = false;  // the cursor stays on the click for the whole frame
    } else {
      // A cursor that appears or hides is not slid in from its hidden position.
      const ExeAviCursor at = exeAviInBetween({float(curX_), float(curY_)}, {float(nextX_), float(nextY_)}, sub_,
                                              multiplier_, 0);
      x = truncated(at.x);
      y = truncated(at.y);
      changed = x != curX_ || y != curY_;
    }
  }

  p = WmvPicture();
  p.frame = done_;
  p.subFrame = sub_;
  p.changed = changed;
  p.marked = marked;
  p.width = follow_ ? outputWidth_ : rec_.header.width;
  p.height = follow_ ? outputHeight_ : rec_.header.height;
  if (changed) {
    if (follow_) {
      const bool inside = x >= 0 && y >= 0 && x < rec_.header.width && y < rec_.header.height;
      decideViewport(inside, x, y);
      p.originX = originX_;
      p.originY = originY_;
    }
    const bool hidden = x == kNoCursorPos && y == kNoCursorPos;
    p.cursorShown = cursor && !icon_.Empty() && !hidden;
    p.cursorX = int32_t(int64_t(x) - p.originX);
    p.cursorY = int32_t(int64_t(y) - p.originY);
    if (marked && clickReminder_) {
      const ClickEvent& e = mark->second;
      p.click.shown = true;
      p.click.x = int32_t(int64_t(e.x) - p.originX);
      p.click.y = int32_t(int64_t(e.y) - p.originY);
      p.click.kind = e.kind;
      p.click.colour = e.kind == 2 ? kWmvClickYellow : kWmvClickRed;
      p.click.outerRing = e.kind == 3;
    }
  }

  if (multiplier_ < 2) {
    ++done_;
  } else if (++sub_ == multiplier_) {
    ++done_;
    sub_ = 0;
  }
  return 1;
}

void wmvViewportPicture(const TBitmap& frame, const WmvPicture& p, TBitmap& out) {
  out.SetSize(0, 0);
  out.SetPixelFormat(frame.PixelFormat());
  if (frame.PixelFormat() == pf8bit) out.Palette() = frame.Palette();
  out.SetSize(p.width, p.height);
  const int bytes = out.BitsPerPixel() / 8;
  const int64_t left = std::max<int64_t>(0, -int64_t(p.originX));
  const int64_t n = std::min<int64_t>(int64_t(frame.Width()) - p.originX, p.width) - left;
  for (int y = 0; y < out.Height(); ++y) {
    uint8_t* row = out.ScanLine(y);
    std::memset(row, 0, std::size_t(out.Width()) * std::size_t(bytes));
    const int64_t fy = int64_t(y) + p.originY;
    if (fy < 0 || fy >= frame.Height() || n <= 0) continue;
    std::memcpy(row + left * bytes, frame.ScanLine(int(fy)) + (left + p.originX) * bytes,
                std::size_t(n) * std::size_t(bytes));
  }
}

WmvFollowCaption wmvFollowCaption(int32_t captionY, int32_t frameWidth, int32_t frameHeight, int32_t outputWidth) {
  WmvFollowCaption c;
  if (frameWidth > 0) c.fontSize = int32_t(std::max<int64_t>(12, int64_t(outputWidth) * 20 / frameWidth));
  c.atTop = int64_t(captionY) * 2 < frameHeight;
  return c;
}
