// The direct-WMV settings: their set.dat values and what a recording derives
// from them.
#include "WmvSettings.h"

#include <algorithm>

#include "Graphics.h"
#include "SysUtils.h"

namespace {

// Keeps a value only inside [min, max] and turns anything else into 0, the stored "not set" value,
// so the edit shows its designed text; for example within(5, 10, 2000) gives 0.
int32_t within(int32_t v, int32_t min, int32_t max) { return v >= min && v <= max ? v : 0; }

// Negatives become 0 and the low bit is cleared, so 641 gives 640 and -3 gives 0.
int32_t even(int64_t v) { return static_cast<int32_t>(std::max<int64_t>(v, 0) & ~int64_t(1)); }

}  // namespace

const WmvReduction& WmvSettings::chosenReduction() const {
  // Nothing chosen stands for the first item.
  return kWmvReductions[reduction >= 0 && reduction < kWmvReductionCount ? reduction : 0];
}

// Any sizeMode other than the reduced or typed one falls to the header's size. Reduced example: a
// 1025 x 769 header at 1/3 divides to 341 x 256, and rounding to even gives 340 x 256.
WmvSize WmvSettings::outputSize(const LxHeader& header) const {
  switch (sizeMode) {
    case reducedSize: {
      const int d = chosenReduction().divisor;
      return {even(header.width / d), even(header.height / d)};
    }
    // Typed sizes that are not set (0) use the designed 400 x 300, the same numbers the edits
    // show.
    case typedSize: return {even(editWidth()), even(editHeight())};
    default: return {even(header.width), even(header.height)};
  }
}

int32_t WmvSettings::bitRate(const LxHeader& header) const {
  if (bitRateMode == variableBitRate) return 0;
  if (bitRateMode == typedBitRateMode) return editBitRate() * 1000;
  // The automatic rate, in the program's integer steps; w x h x 600 passes
  // 2^31 at about 1900 x 1900, so every step is 64-bit.
  const WmvSize out = outputSize(header);
  const int64_t pixels = int64_t(out.width) * out.height;
  // Screen-content example: 800 x 600 gives 480000 pixels; 480000 x 600 / 786432 = 366 and 366 x
  // 200 = 73200.
  int64_t a = screenContent ? pixels * 600 / 786432 * 200 : pixels * 400 / 76800 * 66;
  // The frame time divides, and +50 then /100 rounds to the nearest step. A frame time of 0 or
  // less counts as 1. Continuing at 100 ms: 73200 / 100 = 732, and (732 + 50) / 100 = 7, so the
  // rate is 700000.
  a = (a / std::max(header.msPerFrame, 1) + 50) / 100;
  // Video example: 640 x 480 at 40 ms gives 1600 x 66 = 105600, then 2640, then 26 steps, which
  // clamps to 9 (900000).
  return static_cast<int32_t>(std::clamp<int64_t>(a, 1, 9) * 100000);
}

WmvSettings readWmvSettingsLines(const int lines[kWmvSettingsLines]) {
  WmvSettings s;
  s.screenContent = lines[0] != 0 ? 1 : 0;
  // A mode outside -1..1 leaves the default automatic rate; a size mode outside 0..2 leaves the
  // source size.
  if (lines[1] >= WmvSettings::variableBitRate && lines[1] <= WmvSettings::typedBitRateMode)
    s.bitRateMode = lines[1];
  s.typedBitRate = within(lines[2], WmvSettings::kMinTypedBitRate, WmvSettings::kMaxTypedBitRate);
  if (lines[3] >= WmvSettings::sourceSize && lines[3] <= WmvSettings::typedSize) s.sizeMode = lines[3];
  s.typedWidth = within(lines[4], WmvSettings::kMinTypedSize, WmvSettings::kMaxTypedSize);
  s.typedHeight = within(lines[5], WmvSettings::kMinTypedSize, WmvSettings::kMaxTypedSize);
  return s;
}

// reduction and speechCodec are not written, so the next read gives them their defaults.
void writeWmvSettingsLines(const WmvSettings& s, int lines[kWmvSettingsLines]) {
  lines[0] = s.screenContent;
  lines[1] = s.bitRateMode;
  lines[2] = s.typedBitRate;
  lines[3] = s.sizeMode;
  lines[4] = s.typedWidth;
  lines[5] = s.typedHeight;
}

namespace {
// out is written only on success. A text that is not a whole number makes StrToInt raise, which is
// caught here.
bool wholeNumberIn(const AnsiString& text, int32_t lo, int32_t hi, int32_t& out) {
  try {
    const int v = StrToInt(Trim(text));
    if (v < lo || v > hi) return false;
    out = v;
    return true;
  } catch (const Exception&) {
    return false;
  }
}
}  // namespace

// Checks run width, then height, then rate. The first failure returns a refused verdict that names
// its edit and holds before's settings. accepted stays false.
WmvDialogVerdict acceptWmvDialog(const WmvSettings& before, const WmvDialogInput& in) {
  WmvDialogVerdict v;
  v.settings = before;
  // This is decided before any check, so a refused verdict still reports the checkbox state.
  v.videoContent = in.videoContent || in.sizeMode != WmvSettings::sourceSize;
  WmvSettings& s = v.settings;
  if (in.sizeMode == WmvSettings::typedSize) {
    if (!wholeNumberIn(in.widthText, WmvSettings::kMinTypedSize, WmvSettings::kMaxTypedSize, s.typedWidth)) {
      v.settings = before;
      v.focus = WmvDialogField::Width;
      return v;
    }
    if (!wholeNumberIn(in.heightText, WmvSettings::kMinTypedSize, WmvSettings::kMaxTypedSize, s.typedHeight)) {
      // Width may already have been parsed into s at this point, so the settings are reset to
      // before.
      v.settings = before;
      v.focus = WmvDialogField::Height;
      return v;
    }
  }
  // The rate text is parsed only for a typed constant rate; otherwise before's typedBitRate is
  // kept as it was.
  if (in.constantRate && in.typedRate &&
      !wholeNumberIn(in.rateText, WmvSettings::kMinTypedBitRate, WmvSettings::kMaxTypedBitRate, s.typedBitRate)) {
    v.settings = before;
    v.focus = WmvDialogField::BitRate;
    return v;
  }
  s.screenContent = v.videoContent ? 0 : 1;
  s.bitRateMode = !in.constantRate ? WmvSettings::variableBitRate
                  : in.typedRate   ? WmvSettings::typedBitRateMode
                                   : WmvSettings::automaticBitRate;
  s.sizeMode = in.sizeMode;
  v.accepted = true;
  return v;
}

int scaleCaptionFontSize(const WmvSettings& s, const LxHeader& header, int size) {
  switch (s.sizeMode) {
    // At 1/10 the factor is 7, so a size of 12 becomes 84.
    case WmvSettings::reducedSize: return size * s.chosenReduction().captionFactor;
    case WmvSettings::typedSize:
      // The header width over the typed width: 800 x 12 / 400 gives 24. editWidth is never 0, and
      // the product is taken in 64 bits.
      return static_cast<int>(int64_t(header.width) * size / s.editWidth());
    default: return size;
  }
}

int wmvBitsPerPixel(int pixelFormat) {
  switch (pixelFormat) {
    case pf16bit: return 16;
    case pf24bit: return 24;
    case pf32bit: return 32;
    default: return 0;
  }
}

WmvStartParams directWmvStartParams(const WmvSettings& s, const LxHeader& header,
                                    const AnsiString& outputPath, bool withSound,
                                    const AnsiString& soundPath, int bitsPerPixel) {
  WmvStartParams p;
  p.path = outputPath;
  p.header = header;
  p.withSound = withSound;
  // soundPath stays empty unless sound is recorded.
  if (withSound) p.soundPath = soundPath;
  p.contentType = s.isVideoContent();
  p.bitRate = s.bitRate(header);
  const WmvSize out = s.outputSize(header);
  p.outputWidth = out.width;
  p.outputHeight = out.height;
  p.bitsPerPixel = bitsPerPixel;
  p.speechCodec = s.speechCodec ? 1 : 0;
  return p;
}
