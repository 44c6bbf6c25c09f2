// The rules of "EXE转成FLASH" apart from its forms: the refusals of the
// selected recording, the two questions, the options form's (TMakeFlashForm)
// enabling and checks, and the HTML page beside the SWF. Portable.
#pragma once

#include <cstdint>
#include <string>

#include "System.h"
#include "ToolGates.h"

// The first refusal of the selection, "" when it may be exported: no EXE
// selected (the extension compared without case), not the latest version or
// multi-section, protected, lossy sound, JPEG frames (image codec 0). The
// image codec is asked last, only when the other checks passed.
class FlashExeProbes : public ExeProbes {
public:
  virtual int imageCodec() = 0;
};
AnsiString flashExportRefusal(const AnsiString& currentFile, FlashExeProbes& probes);

// More frames than the maker is known to take: ask first.
bool flashAsksLength(int32_t frameCount);
// The file holds much more than its pictures would (a film): ask first.
bool flashLooksLikeVideo(int64_t fileSize, int32_t width, int32_t height, int32_t frameCount);
extern const char kFlashLengthQuestion[];
extern const char kFlashVideoQuestion[];

// ---- the options form -------------------------------------------------------------

// The sound radio buttons after "附带声音" changed: both follow the check box;
// without an MP3 coder the stream is disabled and event sound checked.
struct FlashSoundChoices {
  bool streamEnabled = false, eventEnabled = false;
  bool checkEvent = false;  // "使用事件声音" becomes checked
};
FlashSoundChoices flashSoundChoices(bool withSound, bool mp3Available);

struct FlashOptionsInput {
  AnsiString percentText;  // Edit1
  bool percentEnabled = true;
  bool withSound = false;   // CheckBox1
  bool autoExpand = false;  // CheckBox2
  AnsiString factorText;   // Edit2
  int sourceFps = 0;
};
enum class FlashOptionsField { None, Percent, Factor };
struct FlashOptionsVerdict {
  bool accepted = false;
  AnsiString message;
  FlashOptionsField focus = FlashOptionsField::None;
  int expandFactor = 1;
};
// "确定(&Y)": the preload percent (0 to 100, checked only while its edit is
// enabled), then with sound and expansion the factor (above 1, at most 30
// frames a second in all).
FlashOptionsVerdict checkFlashOptions(const FlashOptionsInput& in);

// ---- the HTML page ------------------------------------------------------------------

// The SWF path with its last three characters replaced by "htm".
AnsiString flashPagePath(const AnsiString& swfPath);
// The 14 lines of the page that plays the SWF at its own size, each ended
// by CR LF.
std::string flashPageText(const AnsiString& swfPath, int32_t width, int32_t height);
