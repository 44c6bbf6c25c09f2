// The direct WMV output (see WmvOutput.h).
#include "WmvOutput.h"

#include <cstring>

#include "AviOutput.h"
#include "StopRules.h"
#include "SysUtils.h"
#include "WavHelpers.h"
#include "WmvParams.h"

const char* const kWmvStartFailedMessage = "开始直接录制WMV失败";
const char* const kWmvHotfixAddress = "http://support.microsoft.com/kb/932390";

namespace {
// The library's error on the first frames of a system without the hot-fix.
constexpr int kMissingHotfixResult = -38;
constexpr int kHotfixFrames = 20;

// The library's working file: the output's name with its last letter "w".
AnsiString workingName(const AnsiString& wmvPath) {
  return AnsiString(wmvPath.str().substr(0, wmvPath.Length() - 1)) + "w";
}

// 5-6-5 pixels as the capture holds them to the 5-5-5 the library reads.
// Red and green's top five bits move down one place, blue stays; two
// pixels a step, as little-endian 32-bit words (the recorder's tick runs
// this over every 16-bit picture).
void to555(const uint8_t* in, uint8_t* out, int pixels) {
  int i = 0;
  for (; i + 2 <= pixels; i += 2) {
    uint32_t p;
    std::memcpy(&p, in + 2 * i, 4);
    p = (p & 0x001f001fu) | ((p >> 1) & 0x7fe07fe0u);
    std::memcpy(out + 2 * i, &p, 4);
  }
  if (i < pixels) {
    const unsigned p = in[2 * i] | unsigned(in[2 * i + 1]) << 8;
    const unsigned q = (p & 0x1f) | ((p >> 1) & 0x7fe0);
    out[2 * i] = static_cast<uint8_t>(q);
    out[2 * i + 1] = static_cast<uint8_t>(q >> 8);
  }
}
}  // namespace

AnsiString wmvFrameFailureText(int frame, int result) {
  if (result == kMissingHotfixResult && frame < kHotfixFrames)
    return AnsiString(
               "    录制过程发生错误,原因是你的电脑上安装的 Windows Media Player 11 "
               "软件有一个补丁(KB932390)没有打上,请到下面网址下载补丁安装后就可解决问题") +
           "\t\n    " + kWmvHotfixAddress;
  return AnsiString(
             "录制过程发生错误,可能是录制频率太高或要录制的画面尺寸太大而电脑性能无法满足要求造成的,"
             "请尝试降低录制频率,减小WMV输出图像的尺寸。如果还是无法解决,请和软件作者联系,错误编号:") +
         IntToStr(result);
}

WmvOutput::WmvOutput(const AnsiString& wmvPath, const WmvOutputOptions& options, WmvRecordingLibrary& library)
    : path_(wmvPath), soundPath_(options.soundPath), options_(options), library_(library) {}

WmvOutput::~WmvOutput() {
  if (started_) library_.stoplx();
  restoreSound();
}

void WmvOutput::restoreSound() {
  if (!soundForced_) return;
  *options_.soundRate = savedRate_;
  *options_.soundBits = savedBits_;
  soundForced_ = false;
}

bool WmvOutput::refuse() {
  restoreSound();
  failure_ = kWmvStartFailedMessage;
  return false;
}

bool WmvOutput::open(const LxHeader& header) {
  if (started_) return false;
  failure_ = AnsiString();
  bits_ = wmvBitsPerPixel(header.pixelFormat);  // 0: an 8-bit picture
  if (bits_ == 0 || header.width <= 0 || header.height <= 0 || header.msPerFrame <= 0) return refuse();
  header_ = header;
  std::vector<uint8_t> block;
  if (!buildWmvStartBlock(directWmvStartParams(options_.settings, header, path_, options_.withSound,
                                               soundPath_, bits_),
                          block))
    return refuse();
  if (options_.withSound) {
    if (options_.soundRate && options_.soundBits) {
      savedRate_ = *options_.soundRate;
      savedBits_ = *options_.soundBits;
      *options_.soundRate = kWmvSoundRate;
      *options_.soundBits = kWmvSoundBits;
      soundForced_ = true;
    }
    if (createWavFile(soundPath_, kWmvSoundRate, kWmvSoundBits) != 1) return refuse();
  }
  const int r = library_.startlx(block);
  if (options_.withSound) DeleteFile(soundPath_);
  if (r != 1) return refuse();
  started_ = true;
  if (bits_ == 16) buffer_.assign(static_cast<size_t>(wmvFrameBytes(header.width, header.height, 16)), 0);
  frames_ = dropped_ = 0;
  failed_ = false;
  owedTail_.clear();
  return true;
}

bool WmvOutput::writePicture(const RecordedPicture& picture, int framesInTime) {
  if (!started_ || failed_ || framesInTime < 1 || !picture.bitmap) return false;
  const TBitmap& bitmap = *picture.bitmap;
  if (bitmap.Width() != header_.width || bitmap.Height() != header_.height) return false;
  const size_t size = static_cast<size_t>(wmvFrameBytes(header_.width, header_.height, bits_));
  const uint8_t* bits = nullptr;
  if (bits_ == 16) {
    if (bitmap.BitsPerPixel() != 16 || size_t(bitmap.Stride()) * bitmap.Height() != size) return false;
    if (bitmap.PixelFormat() == pf15bit)
      std::memcpy(buffer_.data(), bitmap.Bits(), size);
    else
      for (int y = 0; y < header_.height; ++y)
        to555(bitmap.Bits() + size_t(y) * bitmap.Stride(), buffer_.data() + size_t(y) * bitmap.Stride(),
              header_.width);
    bits = buffer_.data();
  } else {
    if (bitmap.BitsPerPixel() != bits_ || size_t(bitmap.Stride()) * bitmap.Height() != size) return false;
    bits = bitmap.Bits();
  }
  const int r = library_.nowlx(frames_, bits);
  if (r != 1) {
    failure_ = wmvFrameFailureText(frames_, r);
    failed_ = true;
    return false;
  }
  if (framesInTime > 1)
    owedTail_.assign(bits, bits + size);
  else
    owedTail_.clear();
  frames_ += framesInTime;
  dropped_ += framesInTime - 1;
  return true;
}

bool WmvOutput::finish(bool finishNow) {
  restoreSound();
  if (!started_) return false;
  if (!failed_ && !owedTail_.empty()) library_.nowlx(frames_ - 1, owedTail_.data());
  owedTail_.clear();
  library_.stoplx();
  started_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  if (finishNow) report_ = directDropReport(frames_, dropped_, options_.camera, 0);
  if (options_.withSound && FileExists(soundPath_)) DeleteFile(soundPath_);
  if (!FileExists(path_)) {
    if (failure_.IsEmpty()) failure_ = "生成WMV失败";
    return false;
  }
  return true;
}

void WmvOutput::abandon() {
  restoreSound();
  if (!started_) return;
  library_.stoplx();
  started_ = false;
  DeleteFile(path_);
  DeleteFile(workingName(path_));
  buffer_.clear();
  owedTail_.clear();
  frames_ = dropped_ = 0;
}

int64_t WmvOutput::bytesWritten() const {
  const int64_t n = FileSizeOf(workingName(path_));
  return n > 0 ? n : 0;
}

OutputSpace WmvOutput::space(int64_t outputMiB, int64_t soundMiB) const {
  const int64_t sound = soundMiB >= kMaxOutputMiB ? soundMiB : 0;
  return {outputMiB + sound, outputMiB};
}
