// The rules of the WMV export's command and settings form; see the header.
#include "WmvExportRules.h"

#include <algorithm>

#include "FlashExportRules.h"
#include "OptionRules.h"
#include "SysUtils.h"
#include "SystemHelpers.h"

// Both messages go into WmvSetResult::message through the refuse lambda in confirmWmvSetForm; the
// header repeats their text beside the extern declarations.
const char kWmvSetBadInput[] = "输入有误,请修改";
const char kWmvSetTooFast[] = "扩帧后不能大于25帧/秒";

// The order is fixed by kDvdPreset and kSharePreset below, and the entry count must equal
// kWmvSizePresetCount, which chooseWmvSizePreset uses as its index bound.
const WmvSizePreset kWmvSizePresets[kWmvSizePresetCount] = {
    {"400*300", 400, 300},
    {"800*600", 800, 600},
    {"640*480", 640, 480},
    {"720*405(16:9 DVD)", 720, 405},
    {"720*540(4:3 DVD)", 720, 540},
    {"720*576(DVD)", 720, 576},
    {"352*288(VCD PAL)", 352, 288},
    {"320*240(MP4)", 320, 240},
    {"176*144(3GP)", 176, 144},
    {"480*360(视频分享网站)", 480, 360},
    {"464*348(视频网站)", 464, 348},
};

namespace {

// Indices into kWmvSizePresets: 3 is the 720*405 entry and 9 the 480*360 entry, so reordering the
// table changes what BurnDvd and ShareOnline select.
constexpr int kDvdPreset = 3, kSharePreset = 9;
// Listed in the order of divisorIndex (1/2, 1/3, 1/4, 1/5, 1/10); confirmWmvSetForm falls back to
// index 0 outside 0..4.
constexpr int32_t kDivisors[] = {2, 3, 4, 5, 10};
constexpr int32_t kMaxFps = 25;

// Integer division: 40 ms gives 25, 66 ms gives 15, and anything over 1000 ms gives 0; a zero or
// negative frame time also gives 0, never a division by zero.
int32_t framesPerSecond(int32_t msPerFrame) { return msPerFrame > 0 ? 1000 / msPerFrame : 0; }

// The text as an integer inside lo..hi.
bool integerIn(const AnsiString& text, int32_t lo, int32_t hi, int32_t& v) {
  // Text that fails the integer check is never passed to StrToInt; in-range text sets v and
  // returns true, while out-of-range text sets v but returns false.
  if (!isIntegerText(text)) return false;
  v = StrToInt(text);
  return v >= lo && v <= hi;
}

// Drops an odd unit toward zero: 401 becomes 400 and -3 becomes -2.
int32_t evenDown(int32_t v) { return v - v % 2; }

}  // namespace

// ---- the export command --------------------------------------------------------------

AnsiString wmvExportRefusal(const AnsiString& currentFile, bool wmvAvailable, ExeProbes& probes) {
  // The refusals are checked in order, and the EXE probes run only when the first two pass.
  if (!wmvAvailable) return OptionText::kWmvMissing;
  if (currentFile.IsEmpty() || ExtractFileExt(currentFile).LowerCase() != ".exe")
    return "请先在录像文件列表中选中一个EXE录像文件";
  return exeToolRefusal(probes);
}

AnsiString wmvSizeRefusal(const LxHeader& header) {
  // Either odd side refuses; the empty string means the recording may go on.
  if (header.width % 2 != 0 || header.height % 2 != 0) return "此录像的长宽不是偶数，不能转换";
  return AnsiString();
}

int32_t wmvBitRateStep(int32_t width, int32_t height, int32_t ms, bool videoCodec) {
  const int64_t area = int64_t(width) * height;
  const int64_t t = std::max<int32_t>(1, ms);
  // Each division truncates in turn, so the order of steps matters. Screen codec at 800x600 and
  // 100 ms: 480000*600/786432 = 366, then *200/100 = 732. Video codec at 320x240 and 66 ms:
  // 76800*400/76800 = 400, then *66/66 = 400.
  const int64_t a = videoCodec ? area * 400 / 76800 * 66 / t : area * 600 / 786432 * 200 / t;
  // Adding 50 rounds to the nearest hundred: 732 gives step 7 and 400 gives 4. A larger picture,
  // such as the video codec at 640x480 and 40 ms (2640), clamps to 9.
  return int32_t(std::clamp<int64_t>((a + 50) / 100, 1, 9));
}

int32_t wmvSuggestedKilobits(int32_t width, int32_t height, int32_t msPerFrame) {
  // The screen-codec step is used whatever codec the form later chooses; step 7 gives 700
  // kilobits.
  return wmvBitRateStep(width, height, msPerFrame, false) * 100;
}

bool wmvSuggestsVideoCodec(int64_t fileSize, int32_t width, int32_t height, int32_t frameCount) {
  return flashLooksLikeVideo(fileSize, width, height, frameCount);
}

// ---- the settings form ----------------------------------------------------------------

void showWmvSetForm(WmvSetForm& f, int32_t msPerFrame, bool hasCursor) {
  f.fps = framesPerSecond(msPerFrame);
  f.rateLabel = IntToStr(f.fps) + "帧/秒";
  // 15 / fps would divide by zero for a recording slower than a frame a second.
  const int32_t multiplier = hasCursor && f.fps > 0 ? 15 / f.fps : 1;
  f.expandEnabled = multiplier > 1;
  f.multiplierText = IntToStr(f.expandEnabled ? multiplier : 1);
  f.placementEnabled = hasCursor;
  // With a cursor, followMouse keeps whatever the reused form held from the last export.
  if (!hasCursor) f.followMouse = false;
  f.antiFlicker = false;
  f.antiFlickerEnabled = false;
  // This snapshot of CheckBox1 is what PlayOnComputer, VideoSite and ShareOnline restore the codec
  // to.
  f.suggestedVideoCodec = f.videoCodec;
}

void chooseWmvSizePreset(WmvSetForm& f, int index) {
  if (index < 0 || index >= kWmvSizePresetCount) return;
  f.widthText = IntToStr(kWmvSizePresets[index].width);
  f.heightText = IntToStr(kWmvSizePresets[index].height);
  // Choice 2 is "设置为 宽度:", so confirm reads the two texts just filled.
  f.sizeChoice = 2;
}

void pressWmvQuickButton(WmvSetForm& f, WmvQuickButton button) {
  // Every button starts from the variable bit rate before making its own choices.
  f.cbr = false;
  switch (button) {
    case WmvQuickButton::PlayOnComputer:
    case WmvQuickButton::VideoSite:
      f.videoCodec = f.suggestedVideoCodec;
      // Choice 0 is the original size, so the output equals the source.
      f.sizeChoice = 0;
      f.followMouse = false;
      f.antiFlicker = false;
      f.antiFlickerEnabled = false;
      break;
    case WmvQuickButton::BurnDvd:
      f.videoCodec = true;
      chooseWmvSizePreset(f, kDvdPreset);
      f.followMouse = false;
      f.antiFlicker = true;
      f.antiFlickerEnabled = true;
      break;
    case WmvQuickButton::ShareOnline:
      f.videoCodec = f.suggestedVideoCodec;
      chooseWmvSizePreset(f, kSharePreset);
      // Without a cursor there is nothing to follow: the whole picture is scaled.
      f.followMouse = f.placementEnabled;
      f.antiFlicker = false;
      f.antiFlickerEnabled = false;
      break;
  }
  if (!f.expandEnabled) return;
  f.expand = false;
  // A table indexed by fps, with index 0 unreachable under this guard: 1 fps gets 5, 2 gets 3, 3
  // gets 2. Any other rate leaves expand off and the multiplier text unchanged.
  if (f.fps >= 1 && f.fps <= 3) {
    static const int32_t kMultiplierOfFps[] = {0, 5, 3, 2};
    f.expand = true;
    f.multiplierText = IntToStr(kMultiplierOfFps[f.fps]);
  }
}

WmvSetResult confirmWmvSetForm(WmvSetForm& f, int32_t sourceWidth, int32_t sourceHeight, int32_t msPerFrame) {
  WmvSetResult r;
  // Returns a copy of r with accepted still false; the checks below return through it, so the
  // first failure wins.
  auto refuse = [&](WmvSetField field, const char* message) {
    r.message = message;
    r.focus = field;
    return r;
  };
  const int32_t fps = framesPerSecond(msPerFrame);
  // The multiplier text is read only while multiplication is enabled and checked; otherwise it is
  // 1 whatever Edit4 holds.
  if (f.expandEnabled && f.expand) {
    if (!integerIn(f.multiplierText, 1, INT32_MAX, r.frameMultiplier))
      return refuse(WmvSetField::Multiplier, kWmvSetBadInput);
    // The 64-bit product keeps a huge typed multiplier from overflowing. At 5 fps a multiplier of
    // 5 gives 25 and passes, while 6 gives 30 and is refused.
    if (int64_t(r.frameMultiplier) * fps > kMaxFps) return refuse(WmvSetField::Multiplier, kWmvSetTooFast);
  } else {
    r.frameMultiplier = 1;
  }
  int32_t setWidth = 0, setHeight = 0;
  // The size texts are checked only for choice 2, so malformed text is ignored under the other
  // choices.
  if (f.sizeChoice == 2) {
    if (!integerIn(f.widthText, 10, 2000, setWidth)) return refuse(WmvSetField::Width, kWmvSetBadInput);
    if (!integerIn(f.heightText, 10, 2000, setHeight)) return refuse(WmvSetField::Height, kWmvSetBadInput);
  }
  int32_t kilobits = 0;
  // kilobits stays 0 unless a constant, typed bit rate is chosen; only then is Edit2 checked.
  if (f.cbr && f.manualBitRate && !integerIn(f.bitRateText, 10, 1000, kilobits))
    return refuse(WmvSetField::BitRate, kWmvSetBadInput);

  r.sizeMode = f.sizeChoice;
  if (f.sizeChoice == 0) {
    r.outputWidth = sourceWidth, r.outputHeight = sourceHeight;
  } else if (f.sizeChoice == 1) {
    const int32_t d = kDivisors[f.divisorIndex >= 0 && f.divisorIndex < 5 ? f.divisorIndex : 0];
    // For example, a 802x600 source divided by 3 gives 267x200, which evenDown then makes 266x200.
    r.outputWidth = sourceWidth / d, r.outputHeight = sourceHeight / d;
  } else {
    r.outputWidth = setWidth, r.outputHeight = setHeight;
  }
  r.outputWidth = evenDown(r.outputWidth);
  r.outputHeight = evenDown(r.outputHeight);
  // A picture this small divided would leave the video without pixels.
  if (r.outputWidth < 2 || r.outputHeight < 2) return refuse(WmvSetField::Divisor, kWmvSetBadInput);

  // This writes into the form itself, so the switched-on codec and anti-flicker remain for the
  // next showing.
  if (f.sizeChoice != 0 && !f.followMouse) f.videoCodec = f.antiFlicker = true;
  r.manualBitRate = f.manualBitRate;
  r.screenCodec = !f.videoCodec;
  if (!f.cbr) {
    r.bitRate = 0;
  } else if (f.manualBitRate) {
    // Kilobits to bits a second: 500 gives 500000.
    r.bitRate = kilobits * 1000;
  } else {
    // The output frame time after multiplication: 66 ms with a multiplier of 3 gives 22 ms.
    const int32_t msOut = msPerFrame / r.frameMultiplier;
    // Each step is 100 kbit/s, so step 4 gives 400000.
    r.bitRate = wmvBitRateStep(r.outputWidth, r.outputHeight, msOut, f.videoCodec) * 100000;
  }
  const bool sameSize = r.outputWidth == sourceWidth && r.outputHeight == sourceHeight;
  r.followMouse = f.followMouse && !sameSize;
  // The frame size follows the form's choice rather than r.followMouse; when the output equals the
  // source, both give the same numbers.
  r.frameWidth = f.followMouse ? r.outputWidth : sourceWidth;
  r.frameHeight = f.followMouse ? r.outputHeight : sourceHeight;
  r.antiFlicker = f.antiFlicker;
  r.speechCodec = f.speechCodec;
  r.accepted = true;
  return r;
}
