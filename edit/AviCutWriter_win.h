// The AVI cut writer: frames first .. last of an open AVI into a new file.
// The frames before the range's first key frame are decompressed and
// compressed again with the source's own codec (the first of them written
// as a key frame), every later frame is copied as stored with its key flag,
// and the audio of the same span is copied in whole minutes (AviCut.h).
// A cut that fails or is cancelled deletes what it wrote. Windows only.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <functional>
#include <string>

#include "AviCut.h"

// What the editor has open.
struct AviCutSource {
  PAVISTREAM video = nullptr;
  PAVISTREAM audio = nullptr;  // null: the file has no audio
  PGETFRAME frames = nullptr;  // the editor's frame decompressor
  AVISTREAMINFOA videoInfo{};
  const AviKeyFrames* keys = nullptr;  // counted from the stream's first frame
};

// Where the platform puts frame 0 of the video stream: the frames of a
// stream that starts later than 0 run from its start on (AVIStreamStart).
// Wine's AVIFile counts them from 0 whatever the start, refuses those before
// it and ends the program on one past its last chunk: there frame 0 is at 0.
LONG aviFirstFramePosition(PAVISTREAM video, const AVISTREAMINFOA& info);

// position 0 .. 100; false once the user cancelled.
using AviCutProgress = std::function<bool(int position)>;

// True when the whole cut was written to path (a name in the ANSI code
// page). first and last count from the stream's first frame, as the editor
// shows them. With startAtKeyFrame the cut starts at the key frame at or
// before first.
bool writeAviCut(const AviCutSource& source, const std::string& path, int32_t first, int32_t last,
                 bool startAtKeyFrame, const AviCutProgress& progress);

// Frames first .. e re-encoded into out at positions 0 .. e - first; n is
// the cut's frame count (for the progress).
bool reencodeAviHead(const AviCutSource& source, PAVISTREAM out, int32_t first, int32_t e, int32_t n,
                     const AviCutProgress& progress);
