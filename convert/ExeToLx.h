// An .lx recording made from a single-section self-playing EXE recording:
// the portable core of TEXE2LXForm. Every frame is rebuilt as a whole
// picture from the key picture and the changed rectangles (ExeFrameReplay)
// and stored as a full FrameRecord with codec type 3; each frame's cursor
// block carries its icon in full (an EXE frame that keeps the previous icon
// repeats its bytes); the mouse list is carried over unchanged and the
// custom caption is not. The header is the EXE's own but for frameCount,
// which is the number of frames written, so a run stopped early still gives
// a recording that reads to its end. The sound is the caller's step
// (ExeSound, into side file 1).
//
// Until the lists and the trailer are written the output reads as an
// unfinished recording; a run that fails leaves it so, for the caller to
// delete. Nothing here shows a window: progress and cancel come through a
// callback, messages of the frame decoder through FormatsHost. Portable.
#pragma once

#include <functional>

#include "Classes.h"
#include "ExeContainer.h"
#include "Host.h"

enum class ExeConversionStatus {
  Done,     // every frame written, the file complete
  Stopped,  // the callback asked to stop: the file is complete with the frames so far
  Failed,   // a frame did not read or decode, or a write failed: no recording
};

struct ExeConversionResult {
  ExeConversionStatus status = ExeConversionStatus::Failed;
  int framesWritten = 0;
};

// Called before frame n (1 .. frameCount - 1) is read; false stops there.
using ExeConversionProgress = std::function<bool(int frame, int frameCount)>;

// recording is freshly opened (ExeRecording::open); out is empty and stands
// at 0.
ExeConversionResult writeLxFromExe(ExeRecording& recording, TStream& out, FormatsHost& host,
                                   const ExeConversionProgress& progress = ExeConversionProgress());
