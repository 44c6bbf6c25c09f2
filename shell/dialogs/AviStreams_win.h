// What the AVI writers of the generate page (LxToAvi_win) and of the EXE
// tool (ExeToAvi_win) share of AVIFile: the objects of one run released in
// order, the sound of a WAV copied into an audio stream of the AVI in
// 100,000-byte blocks under the progress window, the sound header's length
// set as samples afterwards, and the compressor options of the settings as
// the platform's dialog takes them. Windows only.
//
// The sound stream is created before the first video sample and filled
// after the last: the platform adds no stream to a file that already holds
// samples. The WAV is therefore opened and checked before the frames.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <vector>

#include "LxToAviPlan.h"
#include "SettingsFile.h"
#include "System.h"

// The AVIFile objects of one run; release() lets go of the output file so
// that it can be deleted or patched.
struct AviFiles {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, sound = nullptr, wav = nullptr;
  bool initialised = false;
  AviFiles();
  ~AviFiles() { release(); }
  AviFiles(const AviFiles&) = delete;
  AviFiles& operator=(const AviFiles&) = delete;
  void release();
};

// A WAV as far as it could be read before the frames, and its copy.
class AviSoundCopy {
public:
  enum State { NotAsked, Missing, Unreadable, Ready };
  enum class Copied { Done, Stopped, Failed };

  // Opens the WAV (its header read first: the platform's reader divides by
  // the block alignment without a look) into files.wav.
  void open(const AnsiString& wavPath, AviFiles& files);
  State state() const { return state_; }
  // The audio stream in files.file with the WAV's information and format;
  // true when there is nothing to create.
  bool createStream(AviFiles& files);
  // The blocks, with "正在处理声音" in the progress window; Stopped once the
  // window is closed.
  Copied copy(AviFiles& files);
  // After files.release(): the sound header's length as samples, whatever
  // the platform wrote there. False when the file could not be patched.
  bool finishLength(const AnsiString& aviPath) const;
  // After files.release(): a sound stream that was made and got nothing
  // taken out of the file again. False when one was there and stays.
  bool dropUnfilled(const AnsiString& aviPath) const;

private:
  State state_ = NotAsked;
  AVISTREAMINFOW info_{};
  std::vector<uint8_t> format_;
  AviSoundCopyPlan plan_;
  LONG written_ = 0;
};

// The compressor dialog's options from the kept settings: no format or
// state buffers, only their sizes.
AVICOMPRESSOPTIONS aviDialogOptions(const AviCompressValues& v);
