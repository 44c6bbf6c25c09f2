// A self-playing EXE written from an .lx recording: the portable core of the
// generate page's EXE output. The Windows side copies the player stub,
// opens the copy, shows the progress window, and drives the two steps here:
//
//   writeExeSoundHead   at the stub's end (S): dataStartWord and, with
//                       sound, the SoundTrackBlock; gives H, where the
//                       picture part starts;
//   generateExeFromLx   at H: the recording's header (its msPerFrame
//                       replaced), the reserved fields, the custom caption,
//                       one frame record per frame (a whole picture every k
//                       frames, else the rectangles the row scan finds),
//                       the mouse list, the key-frame list, the playback
//                       settings and the trailer.
//
// Nothing here shows a window or touches the file system beyond the sound
// file: progress and cancel come through a callback, messages through
// FormatsHost. A run that fails leaves the output truncated to where the
// picture part began and reports Failed: the caller deletes the file, which
// is never a finished EXE. Portable.
#pragma once

#include <cstdint>
#include <functional>

#include "Classes.h"
#include "ExeLayout.h"
#include "Graphics.h"
#include "Host.h"
#include "LxFile.h"
#include "System.h"

struct ExeFromLxOptions {
  int keyFrameInterval = 100;       // k >= 1: frames n with n mod k = 0 are whole pictures
  int msPerFrame = 200;             // exeMsPerFrame(rate)
  TPixelFormat workFormat = pf16bit;  // pf8bit for "256色": the lossless images' format
  CustomCaption caption;            // text empty when the caption is off; stored scrambled,
                                    // cut to 39 bytes of whole CP936 characters
  ExePlaySettings playSettings;     // imageCodec 0 JPEG, 1..3 the frame codec; hasMouseList
  ExeTrailer trailer;               // written whole: playerSize is already the stub's size
};

// trunc(1000 / rate) for a playback rate of frames per second, 0 < rate <= 50.
int exeMsPerFrame(double rate);

// The progress window's label: "共N帧" before the frames, then
// "共N帧,正在处理第n+1帧" while frame n is written (frame >= 1).
AnsiString exeFrameLabel(int frameCount, int frame);

enum class ExeFromLxStatus {
  Done,       // every frame written; the file is complete
  Cancelled,  // the callback asked to stop: the file is complete with the frames so far
  Failed,     // damaged recording, bad options or a failed encoder: not an EXE
};

struct ExeFromLxResult {
  ExeFromLxStatus status = ExeFromLxStatus::Failed;
  int framesWritten = 0;  // also stored as the EXE's LxHeader.frameCount
};

// Called before frame n (1 .. frameCount - 1) is read; false stops the run
// there, and the file is completed with frames 0 .. n - 1.
using ExeFrameProgress = std::function<bool(int frame, int frameCount)>;

// out stands at H. lx is the open recording, header its 40-byte LxHeader,
// frameIndex and mouseList its two lists as read (readLxFrameIndex,
// readLxMouseList). Every offset and length of the recording is checked;
// a damaged recording gives Failed after "录像文件已损坏" (or the frame
// decoder's own message). The comparison unit of the row scan is the decoded
// frames' own pixel size, so recordings of 8-, 16- and 24-bit frames are all
// compared whole.
ExeFromLxResult generateExeFromLx(TStream& lx, const LxHeader& header, const TStringList& frameIndex,
                                  const TStringList& mouseList, const ExeFromLxOptions& options,
                                  TStream& out, FormatsHost& host,
                                  const ExeFrameProgress& progress = ExeFrameProgress());

// out stands at S, the end of the copied stub. Writes dataStartWord (0) and,
// when wavPath is not empty and the file exists, packs it with soundCodec
// (packSoundTrack, whose progress and cancel go through host) and sets
// dataStartWord to H. Leaves out at H, stored in pictureStart.
// 1 done; -1 the sound could not be packed (after "压缩声音文件失败");
// -2 cancelled while packing (no message). After -1 or -2 the file holds
// what was written so far.
int writeExeSoundHead(TStream& out, const AnsiString& wavPath, int soundCodec, FormatsHost& host,
                      int64_t& pictureStart);
