// The pictures of an EXE-to-WMV export, one for each request of the
// encoder: which recorded frame is due, whether the picture changed since
// the one before (when not, the mapping gets the no-change marker), where
// the cursor stands (on the in-between pictures of frame multiplication it
// moves from one frame's position towards the next's), which mouse event
// marks the frame, and where the window that follows the cursor stands.
// The frames are decoded by the EXE frame walk (ExeFrameReplay); the
// Windows side draws the click mark, the cursor and the following window's
// caption with GDI, smooths, and copies the picture into the mapping.
// Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "ClickList.h"
#include "ExeContainer.h"
#include "ExeFrames.h"
#include "Graphics.h"
#include "Host.h"
#include "WmvExport.h"

// The click mark: a circle of radius 15 (kind 3: one of 20 first), pen
// width 2, no fill, yellow for a right click and red otherwise (TColor).
constexpr int32_t kWmvClickRadius = 15, kWmvClickOuterRadius = 20, kWmvClickPen = 2;
constexpr uint32_t kWmvClickYellow = 0x00FFFF, kWmvClickRed = 0x0000FF;

struct WmvClickMark {
  bool shown = false;     // a marked frame of a recording that asks for click reminders
  int32_t x = 0, y = 0;   // the centre, on the output picture
  int32_t kind = 0;       // 1 left, 2 right, 3 double
  uint32_t colour = 0;
  bool outerRing = false;  // the circle of radius 20 as well
};

// One decision. The output picture is `width` x `height`: the frame's part
// from (originX, originY) (wmvViewportPicture), then the click mark, then
// the cursor icon with its top-left corner at (cursorX, cursorY); all
// positions are on the output picture. Origin, cursor and click are set
// only for a changed picture.
struct WmvPicture {
  int32_t frame = 0;     // the recorded frame shown
  int32_t subFrame = 0;  // 0 the frame itself, then its in-between pictures
  bool changed = false;  // false: the no-change marker goes into the mapping
  bool marked = false;   // a mouse event belongs to the frame
  int32_t originX = 0, originY = 0;
  int32_t width = 0, height = 0;
  bool cursorShown = false;
  int32_t cursorX = 0, cursorY = 0;
  WmvClickMark click;
};

class WmvFrameProducer {
public:
  // recording: freshly opened. job: the settings written to lsasf.set
  // (multiplier, following the mouse, output size). drawCaption, when set,
  // draws the custom caption onto the frame picture after each recorded
  // frame's changes; it is not used while following the mouse (the caption
  // then goes onto the output picture, wmvFollowCaption).
  WmvFrameProducer(ExeRecording& recording, const WmvJobSettings& job, FormatsHost& host,
                   std::function<void(TBitmap&)> drawCaption = {});

  // 1 the next picture decided (frame() and icon() hold what it shows);
  // 0 every frame has been produced; -1 the recording is damaged.
  int next(WmvPicture& out);

  int32_t framesDone() const { return done_; }
  int32_t frameCount() const { return rec_.header.frameCount; }
  TBitmap& frame() { return replay_.picture(); }
  const TIcon& icon() const { return icon_; }

private:
  void decideViewport(bool cursorInside, int32_t x, int32_t y);

  ExeRecording& rec_;
  ExeFrameReplay replay_;
  std::function<void(TBitmap&)> drawCaption_;
  int32_t multiplier_;
  bool follow_;
  int32_t outputWidth_, outputHeight_;
  bool clickReminder_;
  std::unordered_map<int32_t, ClickEvent> marks_;  // the event drawn for each marked frame

  int32_t done_ = 0, sub_ = 0;
  bool pending_ = false;  // the next frame has been read ahead, not yet drawn
  int32_t curX_ = 0, curY_ = 0, nextX_ = 0, nextY_ = 0;
  int32_t originX_ = 0, originY_ = 0;
  TIcon icon_;
};

// The output picture's pixels: width x height in the frame's pixel format
// (and palette), showing the frame from (originX, originY); what lies
// outside the frame is left zero (black).
void wmvViewportPicture(const TBitmap& frame, const WmvPicture& p, TBitmap& out);

// The custom caption on the following window: its font size is the
// window's share of the frame's width x 20, at least 12; it stands 10
// pixels from the right edge, at the top (y 10) when its stored y lies in
// the upper half of the frame, else 10 pixels above the bottom.
constexpr int32_t kWmvCaptionMargin = 10;
struct WmvFollowCaption {
  int32_t fontSize = 12;
  bool atTop = true;
};
WmvFollowCaption wmvFollowCaption(int32_t captionY, int32_t frameWidth, int32_t frameHeight, int32_t outputWidth);
