#include "GeneratePageRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "SysUtils.h"

namespace GenerateText {
const char* const kNotANumber = "输入的不是一个数值";
const char* const kNotAnInteger = "输入的不是一个整数";
const char* const kNotAboveZero = "数值必须大于零";
const char* const kTooLarge = "数值不能太大";
const char* const kRateTooSmall = "数值太小";
const char* const kNotAboveOne = "数值必须大于1";
const char* const kAboveThirty = "数值不能大于30";
const char* const kSoundFileMissing = "找不到需要使用的声音文件";
const char* const kOverwriteDubbed = "已经存在后期配音文件，是否覆盖?";
const char* const kOverwriteImported = "已经存在导入的声音文件，是否覆盖?";
const char* const kReadSoundFailed = "读取声音文件信息失败";
const char* const kStereoRefused = "不能使用双声道的声音文件";
const char* const kImportFailed = "导入声音文件失败";
const char* const kCannotReplace = "此文件无法覆盖";
const char* const kRecordingDamaged = "录像文件已损坏";
}  // namespace GenerateText

namespace {

bool readNumber(const AnsiString& text, double& value) {
  try {
    value = StrToFloat(Trim(text));
  } catch (const EConvertError&) {
    return false;
  }
  return std::isfinite(value);
}

EditVerdict refused(const char* message) {
  EditVerdict v;
  v.message = message;
  return v;
}

EditVerdict accepted(double value, const AnsiString& text) {
  EditVerdict v;
  v.ok = true;
  v.value = value;
  v.text = text;
  return v;
}

// trunc(value + 0.5) on the value taken as a 32-bit float, kept inside the
// int range (the callers have already bounded it from above or below).
int roundedHalfUp(double value) {
  const float f = static_cast<float>(value) + 0.5f;
  if (f >= 2147483647.0f) return std::numeric_limits<int>::max();
  return static_cast<int>(std::trunc(f));
}

}  // namespace

EditVerdict checkKeyFrameInterval(const AnsiString& text) {
  double value = 0;
  if (!readNumber(text, value)) return refused(GenerateText::kNotANumber);
  if (!(value > 0)) return refused(GenerateText::kNotAboveZero);
  const int k = std::max(roundedHalfUp(value), 1);
  return accepted(k, IntToStr(k));
}

EditVerdict checkPlayRate(const AnsiString& text, bool aviOutput) {
  double value = 0;
  if (!readNumber(text, value)) return refused(GenerateText::kNotANumber);
  if (!(value > 0)) return refused(GenerateText::kNotAboveZero);
  if (value > 50) return refused(GenerateText::kTooLarge);
  if (aviOutput) {
    const int r = std::min(std::max(roundedHalfUp(value), 1), 50);
    return accepted(r, IntToStr(r));
  }
  // The EXE stores trunc(1000 / rate) milliseconds a frame in an int32.
  if (1000.0 / static_cast<float>(value) >= 2147483647.0) return refused(GenerateText::kRateTooSmall);
  return accepted(value, text);
}

EditVerdict checkExpansionFactor(const AnsiString& text) {
  int value = 0;
  try {
    value = StrToInt(text);
  } catch (const EConvertError&) {
    return refused(GenerateText::kNotAnInteger);
  }
  if (value <= 1) return refused(GenerateText::kNotAboveOne);
  if (value > 30) return refused(GenerateText::kAboveThirty);
  return accepted(value, IntToStr(value));
}

bool readGenerateSource(TStream& in, LxHeader& header, TStringList& frameIndex, TStringList& mouseList) {
  frameIndex.Clear();
  mouseList.Clear();
  uint8_t head[kLxHeaderSize];
  try {
    if (in.Size() < kLxHeaderSize + 8 + kLxTrailerSize) return false;
    in.Seek(0, soFromBeginning);
    if (in.Read(head, kLxHeaderSize) != kLxHeaderSize) return false;
  } catch (const Exception&) {
    return false;
  }
  readLxHeader(head, header);
  return readLxFrameIndex(in, frameIndex) == 1 && readLxMouseList(in, mouseList) == 1;
}
