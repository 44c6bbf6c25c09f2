// The AVI branch of the generate page's "输出": an AVI written from an open
// .lx recording through the AVIFile interface. Every recorded frame with its
// cursor (and the custom caption when asked), in-between samples in which
// only the cursor moves when frames are expanded, the frames raw or through
// the codec chosen in the platform's compressor dialog, and the chosen sound
// side file copied into an audio stream. Progress and cancel through
// TWaitForm; messages through the host. The arithmetic lives in
// formats/LxToAviPlan.h. Windows only.
//
// A failure after the file was created deletes it: a half-written AVI never
// stays behind looking finished. Closing the progress window ends the frames
// early; the file then keeps the samples written so far.
#pragma once

#include "Classes.h"
#include "FrameCaptions.h"
#include "Host.h"
#include "LxFile.h"
#include "System.h"

// What the generate page's controls chose.
struct LxToAviOptions {
  int framesPerSecond = 10;   // Edit7, rounded by the page to 1 .. 50
  int expansion = 1;          // 1; Edit13 (2 .. 30) when "扩帧" (CheckBox14) is checked
  int keyFrameEvery = 1;      // Edit8: the codec's key-frame distance
  bool compress = false;      // CheckBox9 "压缩AVI": the compressor dialog, else raw frames
  bool eightBit = false;      // RadioButton18 "256色"; else "16位"
  bool showCaption = false;   // CheckBox10 "显示自设信息"
  CustomInfo caption;         // infoText, infoX, infoY and the font of TInfoForm's Label5
  bool withSound = false;     // CheckBox4 "附带配音"
  AnsiString soundFile;       // the side file chosen on the page's sound tab
  void* ownerWindow = nullptr;  // the compressor dialog's owner (the main window's HWND)
};

enum class LxToAviResult {
  Done,            // every frame, and the sound when asked and found
  Stopped,         // the progress window was closed: the samples so far are kept
  CodecCancelled,  // the compressor dialog was cancelled: no file
  Failed,          // a message was shown; no file
};

// Writes aviPath (an existing file there has been deleted by the caller)
// from the recording open in lx, whose header and two lists the caller has
// read. The caller keeps and frees the stream and the lists.
LxToAviResult writeAviFromLx(TStream& lx, const LxHeader& header, const TStringList& frameIndex,
                             const TStringList& mouseList, const AnsiString& aviPath,
                             const LxToAviOptions& options, FormatsHost& host);
