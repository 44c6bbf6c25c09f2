// The direct-WMV recording settings as plain values: what the settings
// dialog "直接录制WMV设置" holds for the whole run, how its six stored values
// map to set.dat lines 101-106 (the settings file reads and writes the lines;
// this unit gives them their meaning), and what the recorder derives from
// them at the start of a direct WMV recording: the output size, the bit rate,
// the caption font size and the startlx parameters. Sizes and rates are
// computed in 64 bits: a large picture overflows 32 on the way. Portable; no
// dialog, no platform.
#pragma once

#include <cstdint>

#include "LxFile.h"
#include "System.h"
#include "WmvParams.h"

// The reductions of the "按倍数缩小为" list, in its order: the item, the
// divisor of the output size, and the factor of the caption font (7 for a
// tenth, not 10).
struct WmvReduction {
  const char* item;
  int divisor;
  int captionFactor;
};
inline constexpr WmvReduction kWmvReductions[] = {
    {"1/2", 2, 2}, {"1/3", 3, 3}, {"1/4", 4, 4}, {"1/5", 5, 5}, {"1/10", 10, 7}};
inline constexpr int kWmvReductionCount = sizeof kWmvReductions / sizeof kWmvReductions[0];

// The six values of set.dat lines 101-106, in line order.
inline constexpr int kWmvSettingsLines = 6;

struct WmvSize {
  int32_t width = 0, height = 0;
};

struct WmvSettings {
  enum : int32_t { variableBitRate = -1, automaticBitRate = 0, typedBitRateMode = 1 };
  enum : int32_t { sourceSize = 0, reducedSize = 1, typedSize = 2 };
  // What the dialog's edits show while their value is not set (0).
  static constexpr int32_t kDesignedBitRate = 500, kDesignedWidth = 400, kDesignedHeight = 300;
  // What its OK accepts in the edits.
  static constexpr int32_t kMinTypedSize = 10, kMaxTypedSize = 2000;
  static constexpr int32_t kMinTypedBitRate = 10, kMaxTypedBitRate = 1000;

  int32_t screenContent = 1;            // line 101: 1 screen content, 0 video content
  int32_t bitRateMode = automaticBitRate;  // line 102
  int32_t typedBitRate = 0;             // line 103: kbit/s, 0 not set
  int32_t sizeMode = sourceSize;        // line 104
  int32_t typedWidth = 0;               // line 105: 0 not set
  int32_t typedHeight = 0;              // line 106: 0 not set
  int reduction = 0;                    // index into kWmvReductions; not stored
  bool speechCodec = false;             // the speech-codec box; not stored

  int isVideoContent() const { return screenContent == 0 ? 1 : 0; }
  // The numbers the edits hold: the typed value, or the designed text.
  int32_t editBitRate() const { return typedBitRate ? typedBitRate : kDesignedBitRate; }
  int32_t editWidth() const { return typedWidth ? typedWidth : kDesignedWidth; }
  int32_t editHeight() const { return typedHeight ? typedHeight : kDesignedHeight; }
  const WmvReduction& chosenReduction() const;

  // The picture the library writes: the header's size, that size reduced, or
  // the typed size; each rounded down to even.
  WmvSize outputSize(const LxHeader& header) const;
  // bit/s: 0 for the variable rate, the typed kbit/s x 1000, or the automatic
  // rate from the output size and the frame time, 100000 to 900000 in steps
  // of 100000.
  int32_t bitRate(const LxHeader& header) const;
};

// The settings from the six line values as the settings file reads them. A
// value the dialog never stores reads as its default: a mode outside its
// choices, a typed size or bit rate outside what the OK accepts (so the edit
// shows its designed text); any non-zero content flag is screen content.
WmvSettings readWmvSettingsLines(const int lines[kWmvSettingsLines]);
void writeWmvSettingsLines(const WmvSettings& s, int lines[kWmvSettingsLines]);

// The dialog's OK: what its controls hold, and what it makes of them.
struct WmvDialogInput {
  bool videoContent = false;  // CheckBox1
  bool constantRate = false;  // RadioButton7 (CBR) rather than RadioButton6 (VBR)
  bool typedRate = false;     // RadioButton2 "设置为" rather than RadioButton1 "自动"
  AnsiString rateText;        // Edit2
  int32_t sizeMode = WmvSettings::sourceSize;  // RadioButton3, 4 or 5
  AnsiString widthText, heightText;            // Edit1, Edit3
};
enum class WmvDialogField { None, Width, Height, BitRate };
struct WmvDialogVerdict {
  bool accepted = false;
  WmvDialogField focus = WmvDialogField::None;  // the edit to correct
  bool videoContent = false;  // CheckBox1 as it is left (on for any size but the source's)
  WmvSettings settings;       // the stored values once accepted
};
// Any size but the source's marks the content as video; typed sizes must be
// whole numbers from 10 to 2000, a typed constant rate one from 10 to 1000.
// A refusal shows "输入有误,请修改" and keeps `before` unchanged.
WmvDialogVerdict acceptWmvDialog(const WmvSettings& before, const WmvDialogInput& in);

// The caption font size for a picture the library reduces: unchanged at the
// source size, times the reduction's caption factor, or scaled by the header
// width over the typed width.
int scaleCaptionFontSize(const WmvSettings& s, const LxHeader& header, int size);

// The pixel depth handed to the library for a picture format (TPixelFormat
// ordinal): 16, 24 or 32; 0 for a format it does not take (8 bits).
int wmvBitsPerPixel(int pixelFormat);

// The startlx parameters of a recording with these settings.
WmvStartParams directWmvStartParams(const WmvSettings& s, const LxHeader& header,
                                    const AnsiString& outputPath, bool withSound,
                                    const AnsiString& soundPath, int bitsPerPixel);
