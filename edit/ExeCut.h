// The EXE cut (TEXEjqForm's "截取"): frames head .. tail of a single-section
// EXE recording written as a new self-playing EXE behind a fresh stub
// (NewExeFile):
//
//   frame 0     the head frame rebuilt (ExeFrameViewer) and stored whole in
//               the recording's image codec (JPEG at quality 90 for codec
//               0), with the head frame's cursor position and the icon in
//               force there;
//   frames      head + 1 .. tail copied as they are stored, renumbered from
//               1; a copied frame that holds a whole-picture update and,
//               in a recording with cursors, an icon, is a key frame of the
//               new list;
//   mouse list  the events of head .. tail renumbered from 0, when the
//               recording has one (hasMouseList);
//   sound       the recording's unpacked WAV sliced (WavSlice) from head x
//               msPerFrame to (tail + 1) x msPerFrame ms and packed with
//               its packing after the pictures (dataStartWord negative);
//   settings    the source's; the trailer the template's, playerSize the
//               new stub's size.
//
// The target is never the source or its unpacked sound ("无法覆盖 " and the
// path). A damaged source, a sound slice that cannot be written ("截取声音失败,"
// and the target's path), a failed or cancelled sound packing, a closed
// progress window or a failed write leave no target and no temporary WAV.
// Portable.
#pragma once

#include "EditJob.h"
#include "ExeLayout.h"
#include "System.h"

struct ExeCutRequest {
  AnsiString source;
  int head = 0, tail = 0;
  AnsiString target;
  AnsiString stubPath;   // play.dat
  ExeTrailer templ;      // the main window's trailer template
  AnsiString soundWav;   // the source's sound unpacked, or "" without sound
  AnsiString cutWav;     // the sliced sound's temporary name
};

EditResult cutExeRecording(const ExeCutRequest& request, FormatsHost& host,
                           const ExeJobProgress& progress = ExeJobProgress());
