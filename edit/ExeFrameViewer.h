// Any frame of a single-section EXE recording, for the EXE cut editor: a
// recording stores most frames as rectangles changed since the frame
// before, so frame n is rebuilt from the last key frame at or before it
// (showFrame). The updates from there to n are gathered first and an
// update that lies wholly inside a later one is never decoded (it would be
// painted over), so a frame just before a key frame costs about one whole
// picture, not a hundred. Stepping to the next frame (stepFrame) draws only
// that frame's updates. The result is the picture a replay from frame 0
// shows (the cursor is not drawn into it; its position and the icon in
// force at the frame are kept beside it).
//
// The recording is checked when opened: the layout (ExeRecording), a
// picture codec the program writes (0 to 3), a key-frame list that starts
// at frame 0, runs forward and names the records a walk from frame 0 finds
// at those frames; a listed key frame that turns out not to hold a whole
// picture is passed over for the one before it, and an image that does not
// cover its rectangle is damage. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "ByteSource.h"
#include "ExeContainer.h"
#include "Graphics.h"
#include "Host.h"

class ExeFrameViewer {
public:
  explicit ExeFrameViewer(FormatsHost& host) : host_(host) {}

  // The source must outlive the viewer. False for a damaged recording or one
  // without frames or frame time.
  bool open(ByteSource& src);
  ExeRecording& recording() { return rec_; }
  const ExeRecording& recording() const { return rec_; }
  int frameCount() const { return rec_.header.frameCount; }
  int keyCount() const { return int(rec_.keyFrames.size()); }

  // Key frame k of the list; false out of range or on damage.
  bool showKeyFrame(int k);
  // Frame n rebuilt; progress(i, u) after each of the u updates decoded.
  // False out of range or on damage (the picture is then unspecified).
  bool showFrame(int n, const std::function<void(int done, int count)>& progress = {});
  // Frame n when it follows the frame shown: its updates drawn on the
  // picture; any other n goes through showFrame.
  bool stepFrame(int n);

  TBitmap& picture() { return picture_; }
  int shownFrame() const { return shown_; }
  // The cursor of the frame shown: its block's position and the icon in
  // force (the last one stored up to it). No cursor is shown when the
  // recording has none or the position is (-1000, -1000).
  bool cursorShown() const;
  int cursorX() const { return cursorX_; }
  int cursorY() const { return cursorY_; }
  const std::vector<uint8_t>& icon() const { return icon_; }
  // The updates showFrame decoded and gathered the last time (for tests).
  int lastDecoded() const { return decoded_; }
  int lastGathered() const { return gathered_; }

private:
  bool walkFrom(int key, int n, const std::function<void(int, int)>& progress);
  bool isWhole(const ExeFrame& f) const;
  bool iconBeforeKey(int key, std::vector<uint8_t>& icon);
  void newPicture();
  bool draw(const ExeFrameUpdate& u);
  void takeCursor(const ExeFrame& f);

  FormatsHost& host_;
  ExeRecording rec_;
  TBitmap picture_, image_;
  int shown_ = -1;
  int cursorX_ = -1000, cursorY_ = -1000;
  std::vector<uint8_t> icon_;
  std::map<int, std::vector<uint8_t>> iconCache_;
  int decoded_ = 0, gathered_ = 0;
};
