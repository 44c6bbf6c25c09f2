// The option pages' portable rules (OptionRules.h).
#include "OptionRules.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "ByteReader.h"
#include "ByteSource.h"
#include "Classes.h"
#include "LxFile.h"
#include "SysUtils.h"

namespace OptionText {
const char* const kSelectLxRecording =
    "请选中一个录像(.lx)文件。此功能是旧版本遗留功能，已经不建议使用，也没有必要使用。具体操作方法见“帮助”中“实战操作-先录制再生成方式”。";
const char* const kRecordThenGenerate =
    "先录制再生成是旧版本遗留功能，已经不建议使用，也没有必要使用。一般都应该选中直接录制生成。";
const char* const kCompressorAdvice =
    "    如果现在的压缩方法已经是下面推荐的一种，就不要改动。\r\n"
    "    建议使用\"Xvid MPEG-4 Codec\"或\"Microsoft MPEG-4\"压缩方法；电脑上没有安装MPEG-4压缩方法时，"
    "系统会使用\"Microsoft Video 1\"，这时如果图像看起来不清楚，可以把压缩质量调高一些。\r\n"
    "    其它压缩方法请在熟悉它们以后再使用。";
const char* const kWmvMissing = "此电脑上还没有安装wmv支持文件,本软件的wmv格式功能无法使用";
const char* const kCaptureLayered =
    "选中此选项会占用更多的资源,录制时光标可能会闪(播放时不会),建议有需要时再选中";
const char* const kScratchAviFailed = "创建AVI文件失败";
const char* const kCompressedStreamFailed = "未能创建压缩流,请选择其它压缩方法";
}  // namespace OptionText

namespace {
constexpr int64_t kSoundSourceOffset = 32;  // LxHeader.soundSource
constexpr int kFirstSoundSourceVersion = 6;
}  // namespace

bool isLxRecordingName(const AnsiString& path) {
  return !path.IsEmpty() && LowerCase(ExtractFileExt(path)) == ".lx";
}

bool writeLxSoundSource(const AnsiString& path, int source) {
  // Checked before the file is opened, so a wrong source or a non-.lx name never opens anything.
  if (source < 1 || source > 3 || !isLxRecordingName(path)) return false;
  std::unique_ptr<TFileStream> f;
  try {
    // A file that cannot be opened for reading and writing throws here and gives false.
    f.reset(new TFileStream(path, fmOpenReadWrite));
  } catch (const EStreamError&) {
    return false;
  }
  StreamSource src(*f);
  const int64_t size = src.size();
  // A header, the two list lengths and the trailer at the least.
  if (size < kLxHeaderSize + 8 + kLxTrailerSize) return false;
  uint8_t trailer[kLxTrailerSize];
  if (!src.readAt(size - kLxTrailerSize, trailer, kLxTrailerSize)) return false;
  // The version is read from the file's last kLxTrailerSize bytes; below 6 the file is left alone.
  if (lxTrailerVersion(trailer) < kFirstSoundSourceVersion) return false;
  // A file that already reads as this source is left as it is: showing a
  // recording checks its button, and that must not rewrite the file.
  uint8_t now[4];
  if (!src.readAt(kSoundSourceOffset, now, 4)) return false;
  if (lxSoundSideKind(getI32(now)) == source) return true;
  uint8_t bytes[4];
  putI32(bytes, source);
  // A seek that does not land exactly on byte 32, or a short write, answers false.
  if (f->Seek(kSoundSourceOffset, soFromBeginning) != kSoundSourceOffset) return false;
  return f->Write(bytes, 4) == 4;
}

int compressorTestRate(const AnsiString& text) {
  double value = 0;
  try {
    value = StrToFloat(Trim(text));
  } catch (const EConvertError&) {
    return 1;
  }
  // Written as a negation, so a NaN also falls to 1; "0.5" and "-3" both give 1.
  if (!(value >= 1)) return 1;
  // Clamped before the cast, which could not hold a larger value; "25.9" floors to 25.
  if (value >= 2147483647.0) return 2147483647;
  return static_cast<int>(std::floor(value));
}

AnsiString scratchAviPath(const AnsiString& folder, const AnsiString& name,
                          const std::function<bool(const AnsiString&)>& exists) {
  const AnsiString planned = folder + name + ".avi";
  if (!exists(planned)) return planned;
  // Example: folder "D:\rec\" and name "a" try "D:\rec\a.avi", then "a~1.avi" up to "a~999.avi";
  // the folder is joined without adding a separator.
  for (int n = 1; n < 1000; ++n) {
    const AnsiString other = folder + name + "~" + IntToStr(n) + ".avi";
    if (!exists(other)) return other;
  }
  return AnsiString();
}
