// The EXE merge (TEXEhcForm): 2 to 10 single-section EXE recordings of one
// picture size and image codec joined in list order into a new self-playing
// EXE behind a fresh stub (NewExeFile):
//
//   header      the first added file's, frameCount the sum, hasCursor 1
//               when any input has cursors; its caption the first input's;
//   frames      numbered on over the whole; each input's frame 0 becomes
//               one whole-picture update (the first input's stays frame
//               0); an input without cursors in a join with some gets the
//               position (-1000, -1000) and, at its frame 0, the first
//               cursor input's frame-0 icon;
//   lists       each input's key frames and (inputs with cursors) mouse
//               events, renumbered; the mouse list only when the first
//               file's settings have one;
//   sound       one WAV joined from the inputs' unpacked sounds (ExeSound,
//               fitted to their pictures) in the format of the first one
//               that unpacks: an input without sound, whose sound does not
//               unpack, or whose format differs contributes silence of its
//               playing time (silenceBytes); packed with the first file's
//               packing after the pictures;
//   settings    the first file's, denoise and lowQuality kept only when
//               every input has them; the trailer the template's.
//
// The output is never an input ("无法覆盖 " and the path, before anything is
// deleted). Every input is read and checked before the output exists; a
// damaged one, or one that no longer matches the first in size or codec, or
// that is protected or packs its sound lossily, writes nothing. A cancel,
// a failed packing or write leaves no output and no temporary WAV.
// Portable.
#pragma once

#include <vector>

#include "EditJob.h"
#include "ExeLayout.h"
#include "LxFile.h"
#include "LxMerge.h"
#include "System.h"

// Adding to the list after the file's own checks (the menu's EXE checks):
// another image codec or picture size refuses, another frame rate asks.
MergeAddCheck checkExeMergeAddition(bool listEmpty, const LxHeader& firstHeader, const ExePlaySettings& firstSettings,
                                    const LxHeader& header, const ExePlaySettings& settings);
// "必须加入两个以上的EXE文件进行合成", "加入的EXE文件不能超过10个", or "".
AnsiString exeMergeCountRefusal(int count);

// The picture header and settings of a single-section EXE; false (nothing
// said) when they do not read.
bool readExeHeaderAndSettings(const AnsiString& path, LxHeader& header, ExePlaySettings& settings);

struct ExeMergeRequest {
  std::vector<AnsiString> inputs;
  LxHeader firstHeader{};
  ExePlaySettings firstSettings;
  AnsiString target;
  AnsiString stubPath;
  ExeTrailer templ;
  AnsiString unpackWav;  // one input's sound ("exehcwavtmp.wav")
  AnsiString joinedWav;  // the joined sound ("exehcallwavtmp.wav")
};

EditResult mergeExeRecordings(const ExeMergeRequest& request, FormatsHost& host,
                              const ExeJobProgress& progress = ExeJobProgress());
