// The EXE branch of the generate page's "输出": the playback settings asked
// for in TEXESetForm (new-EXE mode), then a self-playing EXE written from an
// open .lx recording: the player stub through NewExeFile (convert/NewOutput),
// the sound head with its progress label, and the frames by
// generateExeFromLx (convert/ExeFromLx) through the progress window, whose
// closing ends the frames early (the file is still completed and holds the
// frames written). Every failure, and a cancel while the sound is packed,
// deletes the output. Windows only.
#pragma once

#include "Classes.h"
#include "ExeLayout.h"
#include "FrameCaptions.h"
#include "Host.h"
#include "LxFile.h"
#include "System.h"

// Shows TEXESetForm for a new EXE (existingExe and directRecording 0) over
// the main form's template. jpegLocked (an 8-bit recording, or "256色"):
// the template's imageCodec becomes 1 first and "JPG压缩（有损）" cannot be
// chosen (a cancel gives the template its codec back). True when "确定(&Y)"
// stored the settings.
bool chooseNewExeSettings(bool jpegLocked);

// What the generate page's controls chose.
struct LxToExeOptions {
  int keyFrameInterval = 100;  // the page's "关键帧" edit, >= 1
  double rate = 5;             // Edit7, 0 < rate <= 50, fractions kept
  bool eightBit = false;       // RadioButton18 "256色": lossless images of 8 bits
  bool showCaption = false;    // CheckBox10 "显示自设信息"
  CustomInfo caption;          // the main form's custom caption, placed for the picture
  bool withSound = false;      // CheckBox4 "附带配音"
  AnsiString soundFile;        // the side file chosen on the page's sound tab
  AnsiString stubPath;         // the program folder's play.dat
  ExePlaySettings playSettings;  // the main form's template after the dialog
  ExeTrailer trailer;            // the main form's template
};

enum class LxToExeResult {
  Done,     // every frame written
  Stopped,  // the progress window was closed in the frames: the EXE holds those written
  Failed,   // a message was shown (or the sound's packing was cancelled): no file
};

// Writes exePath (an existing file there has been deleted) from the
// recording open in lx, whose header and lists the caller has read; the
// caller keeps and frees them. The progress window is renewed at the end.
LxToExeResult writeExeFromLx(TStream& lx, const LxHeader& header, const TStringList& frameIndex,
                             const TStringList& mouseList, const AnsiString& exePath, const LxToExeOptions& options,
                             FormatsHost& host);
