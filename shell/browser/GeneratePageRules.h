// The generate page's checks of its edits before a trial play, a dub or an
// output: the key-frame interval, the playback rate and the AVI's frame
// expansion, each with the message the page shows and the text the edit
// is given back (rounded). Portable.
#pragma once

#include "Classes.h"
#include "LxFile.h"
#include "System.h"

namespace GenerateText {
extern const char* const kNotANumber;        // "输入的不是一个数值"
extern const char* const kNotAnInteger;      // "输入的不是一个整数"
extern const char* const kNotAboveZero;      // "数值必须大于零"
extern const char* const kTooLarge;          // "数值不能太大"
extern const char* const kRateTooSmall;      // a rate whose frame time is out of range
extern const char* const kNotAboveOne;       // "数值必须大于1"
extern const char* const kAboveThirty;       // "数值不能大于30"
extern const char* const kSoundFileMissing;  // followed by the side file's path
extern const char* const kOverwriteDubbed;
extern const char* const kOverwriteImported;
extern const char* const kReadSoundFailed;
extern const char* const kStereoRefused;
extern const char* const kImportFailed;
extern const char* const kCannotReplace;     // "此文件无法覆盖"
extern const char* const kRecordingDamaged;  // "录像文件已损坏"
}  // namespace GenerateText

// One edit's verdict: ok with the text the edit takes and the value, or the
// message to show (the page then puts the focus on the edit).
struct EditVerdict {
  bool ok = false;
  AnsiString message;
  AnsiString text;
  double value = 0;
};

// "关键帧": a number above 0, rounded to trunc(value + 0.5) as a 32-bit
// float, at least 1.
EditVerdict checkKeyFrameInterval(const AnsiString& text);

// "回放频率": a number above 0 and at most 50. For the AVI output the edit
// takes trunc(value + 0.5) within 1..50; the EXE output keeps the fraction,
// so a rate so small that 1000 / rate leaves the 32-bit range is refused.
EditVerdict checkPlayRate(const AnsiString& text, bool aviOutput);

// "扩帧": an integer from 2 to 30.
EditVerdict checkExpansionFactor(const AnsiString& text);

// The recording as "输出" reads it before either writer: its 40-byte header
// and its two lists (the frame index's length at end - 44, the mouse
// list's before the index), every length checked against the file. False
// when the file is too short for them or a length points outside it.
bool readGenerateSource(TStream& in, LxHeader& header, TStringList& frameIndex, TStringList& mouseList);
