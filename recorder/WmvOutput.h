// The direct WMV output of a recording: every captured picture is handed to
// the WMV helper library (morlek.dll), which encodes the file itself. The
// start hands it the parameter block (WmvParams.h) with the settings of the
// dialog "直接录制WMV设置"; each picture goes as bottom-up DIB rows at its
// frame number in time (numbers left out are filled by the library with the
// picture before); the stop lets the library add the recorded sound and
// close the file.
//
// While the output is open the sound is recorded at 22050 Hz, 16 bits: the
// main form's sound settings are forced to that and given back at the
// finish, at a refused start and when the output is abandoned.
//
// The library is reached through WmvRecordingLibrary, bound to morlek.dll in
// WmvOutput_win.cpp, so that the output runs against a stand-in in tests.
// Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "RecordingOutput.h"
#include "WmvSettings.h"

// The library's three recording entries.
class WmvRecordingLibrary {
public:
  virtual ~WmvRecordingLibrary() = default;
  // startlx with the parameter block, called with the program folder as the
  // current directory; 1 = started.
  virtual int startlx(const std::vector<uint8_t>& block) = 0;
  // nowlx with a frame's number in time and its bits; 1 = taken.
  virtual int nowlx(int32_t frame, const uint8_t* bits) = 0;
  virtual void stoplx() = 0;
};

// The sound format the library takes while recording.
inline constexpr int kWmvSoundRate = 22050;
inline constexpr int kWmvSoundBits = 16;

// Shown for a start that the library or the picture refuses.
extern const char* const kWmvStartFailedMessage;
// The support page of the Windows Media Player 11 hot-fix whose absence makes
// the library fail on the first frames (also shown in the settings dialog).
extern const char* const kWmvHotfixAddress;

// What stops a recording when nowlx answers `result` for frame number
// `frame`: the hot-fix advice for -38 on the first 20 frames, else the
// general advice ending in the result.
AnsiString wmvFrameFailureText(int frame, int result);

struct WmvOutputOptions {
  WmvSettings settings;      // the dialog's values at the start
  bool withSound = false;    // "同时录制声音"
  AnsiString soundPath;      // the live sound side file (with sound)
  bool camera = false;       // the dropped-frame report is milder
  // The main form's sound settings, forced to 22050 Hz and 16 bits while the
  // output is open; nullptr leaves them alone.
  int* soundRate = nullptr;
  int* soundBits = nullptr;
};

class WmvOutput : public RecordingOutput {
public:
  // wmvPath: folder + name + ".wmv".
  WmvOutput(const AnsiString& wmvPath, const WmvOutputOptions& options, WmvRecordingLibrary& library);
  ~WmvOutput() override;

  OutputKind kind() const override { return OutputKind::DirectWmv; }
  const AnsiString& path() const override { return path_; }
  // Refuses an 8-bit picture. With sound, creates the side file's 22050 Hz
  // 16-bit header for the library to find, and deletes it after startlx (the
  // sound server creates it again).
  bool open(const LxHeader& header) override;
  bool writePicture(const RecordedPicture& picture, int framesInTime) override;
  void takeClicks(const TStringList&) override {}
  void takeSound(const AnsiString& wavPath) override { soundPath_ = wavPath; }
  // stoplx; the sound side file is deleted (its sound is in the file). False
  // when the library left no file.
  bool finish(bool finishNow) override;
  void abandon() override;
  int framesInTime() const override { return frames_; }
  // The library's working file (".wmw") as it grows.
  int64_t bytesWritten() const override;
  // The sound counts only once it alone reaches the limit; the finish writes
  // the output once more.
  OutputSpace space(int64_t outputMiB, int64_t soundMiB) const override;
  bool splitsAtSizeLimit() const override { return true; }

  int droppedFrames() const { return dropped_; }
  int bitsPerPixel() const { return bits_; }
  // The frame bits handed over at 16 bits (empty at 24 and 32).
  const std::vector<uint8_t>& frameBuffer() const { return buffer_; }
  AnsiString failureText() const override { return failure_; }
  AnsiString report() const override { return report_; }

private:
  bool refuse();
  void restoreSound();

  AnsiString path_, soundPath_, failure_, report_;
  WmvOutputOptions options_;
  WmvRecordingLibrary& library_;
  LxHeader header_{};
  int bits_ = 0, frames_ = 0, dropped_ = 0;
  int savedRate_ = 0, savedBits_ = 0;
  bool soundForced_ = false, started_ = false, failed_ = false;
  std::vector<uint8_t> buffer_;
  // The last picture's bits when it stood for several frames: handed again
  // at the last of them at the finish, so the video lasts as long as its sound.
  std::vector<uint8_t> owedTail_;
};
