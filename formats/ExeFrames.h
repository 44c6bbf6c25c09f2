// Pictures of a self-playing EXE recording: decoding one update's image
// (JPEG or the program's own codec) and composing the whole picture of a
// frame from the nearest key frame and the updates after it. For tools that
// turn EXE frames into pictures; the player draws the same way with GDI.
// Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "ExeContainer.h"
#include "Graphics.h"
#include "Host.h"

// Decodes one update's image: JPEG for image codec 0 (unless the image is in
// the extended layout, which every reader recognises), else the word layout
// of that codec type. False, with the bitmap unspecified, on damage.
bool decodeExeUpdateImage(const std::vector<uint8_t>& image, int imageCodec, TBitmap& out,
                          FormatsHost& host);

// Draws a decoded update onto the picture: the image belongs at the stored
// corner, so only its part inside the picture is copied. The image is
// brought to the picture's pixel format first.
void drawExeUpdate(TBitmap& picture, const ExeFrameUpdate& update, TBitmap& image);

// A recording's frames in order from frame 0, as a converter reads them:
// the whole picture after each frame (in the pixel format frame 0 decodes
// to), the cursor block of the frame, and the icon in use (an icon length
// below 1 keeps the previous one). The recording must be freshly opened.
class ExeFrameReplay {
public:
  ExeFrameReplay(ExeRecording& recording, FormatsHost& host) : rec_(recording), host_(host) {}

  // Reads the next frame (frame 0 first) without drawing it: its cursor
  // block is in frame(); apply() then draws its updates. False at the end or
  // on damage.
  bool read();
  // Draws the updates of the frame just read onto the picture; false for an
  // image that does not decode (or a frame 0 of another size than the
  // header's).
  bool apply();
  bool next() { return read() && apply(); }

  const ExeFrame& frame() const { return frame_; }  // the frame last read
  TBitmap& picture() { return picture_; }
  // The icon of the frame last read (the last one stored up to it).
  const std::vector<uint8_t>& icon() const { return icon_; }

private:
  ExeRecording& rec_;
  FormatsHost& host_;
  ExeFrame frame_;
  TBitmap picture_, image_;
  std::vector<uint8_t> icon_;
};

// The picture of frame n (cursor not drawn): walks from the last key frame at
// or before n. The recording must be freshly opened or positioned by the
// caller's last call; 1 done, -1 when n is out of range or the file is damaged.
int composeExeFrame(ExeRecording& recording, int n, TBitmap& picture, FormatsHost& host);
