// The rules of "EXE转成WMV/ASF" apart from its forms: the refusals of the
// selected recording, the suggestions the settings form starts with, and
// the settings form's (TASFSetForm) showing, size presets, quick buttons
// and checks, whose result gives the job's settings (convert/WmvExport).
// Portable.
#pragma once

#include <cstdint>

#include "LxFile.h"
#include "System.h"
#include "ToolGates.h"

// ---- the export command ------------------------------------------------------------

// The first refusal of the selection, "" when it may be exported: no WMV
// support, no EXE selected (the extension compared without case), then the
// single-section EXE checks (not the latest version, multi-section,
// protected, lossy sound).
AnsiString wmvExportRefusal(const AnsiString& currentFile, bool wmvAvailable, ExeProbes& probes);
// The recording's header once read: "此录像的长宽不是偶数，不能转换" for an
// odd width or height, else "".
AnsiString wmvSizeRefusal(const LxHeader& header);

// The bit-rate step of a picture size and frame time: the screen codec's
// w x h x 600 / 786432 x 200 / ms, the video codec's w x h x 400 / 76800 x
// 66 / ms, each in whole-number steps (64-bit), then (a + 50) / 100 held
// to 1..9. A frame time below 1 counts as 1.
int32_t wmvBitRateStep(int32_t width, int32_t height, int32_t ms, bool videoCodec);
// What the form's bit rate starts at, kilobits a second: the screen codec's
// step x 100 for the recording.
int32_t wmvSuggestedKilobits(int32_t width, int32_t height, int32_t msPerFrame);
// The video codec is suggested when the file (less the player's 700 KiB)
// holds more than a tenth of its frames' raw 16-bit pixels.
bool wmvSuggestsVideoCodec(int64_t fileSize, int32_t width, int32_t height, int32_t frameCount);

// ---- the settings form --------------------------------------------------------------

// The controls the rules read and set; a new form holds the designer's
// defaults. The form is made once, so a second export starts from what the
// first one left, apart from what showing sets.
struct WmvSetForm {
  bool videoCodec = false;           // CheckBox1 (the export suggests it)
  int sizeChoice = 0;                // 0 "原始大小", 1 "按倍数缩小为", 2 "设置为 宽度:"
  int divisorIndex = 0;              // ComboBox1: "1/2", "1/3", "1/4", "1/5", "1/10"
  AnsiString widthText = "400";      // Edit1
  AnsiString heightText = "300";     // Edit3
  bool followMouse = false;          // RadioButton9 (else RadioButton8)
  bool placementEnabled = true;      // RadioButton8 and RadioButton9
  bool expand = false;               // CheckBox2 "自动扩帧"
  bool expandEnabled = true;         // CheckBox2 and Edit4
  AnsiString multiplierText = "5";   // Edit4
  AnsiString rateLabel;              // Label7
  bool cbr = false;                  // RadioButton7 (else RadioButton6): enables the bit-rate group
  bool manualBitRate = false;        // RadioButton2 (else RadioButton1)
  AnsiString bitRateText = "500";    // Edit2, kilobits a second (the export suggests it)
  bool antiFlicker = false;          // CheckBox3
  bool antiFlickerEnabled = true;
  bool speechCodec = false;          // CheckBox4
  // Kept by showing for the quick buttons.
  int fps = 0;
  bool suggestedVideoCodec = false;
};

// Showing for a recording: Label7 the frames a second (1000 / msPerFrame)
// + "帧/秒"; the multiplier 15 / fps in Edit4, 1 without a cursor or when a
// frame takes longer than a second; frame multiplication enabled only for
// a multiplier above 1; the window following the cursor only with a
// cursor (else the whole picture is scaled); anti-flicker cleared and
// disabled; CheckBox1 remembered as the suggestion.
void showWmvSetForm(WmvSetForm& f, int32_t msPerFrame, bool hasCursor);

struct WmvSizePreset {
  const char* item;  // as ComboBox2 lists it
  int32_t width, height;
};
constexpr int kWmvSizePresetCount = 11;
extern const WmvSizePreset kWmvSizePresets[kWmvSizePresetCount];
// Choosing a preset fills Edit1 and Edit3 and selects "设置为 宽度:"; an
// index outside the list changes nothing.
void chooseWmvSizePreset(WmvSetForm& f, int index);

enum class WmvQuickButton {
  PlayOnComputer,  // "用于在电脑上直接播放"
  BurnDvd,         // "用于刻录成DVD光盘"
  ShareOnline,     // "用于上传到视频分享网站"
  VideoSite,       // the fourth button: as PlayOnComputer
};
// Every button selects the variable bit rate, then its own choices, then,
// while frame multiplication is enabled, clears it and for 1 to 3 frames a
// second switches it on with 5, 3 or 2. The window following the cursor is
// chosen only where it is enabled (a recording with a cursor).
void pressWmvQuickButton(WmvSetForm& f, WmvQuickButton button);

enum class WmvSetField { None, Multiplier, Width, Height, BitRate, Divisor };
struct WmvSetResult {
  bool accepted = false;
  AnsiString message;  // shown when not accepted, then the field is focused
  WmvSetField focus = WmvSetField::None;
  bool screenCodec = false;
  int sizeMode = 0;
  int32_t outputWidth = 0, outputHeight = 0;  // even
  int32_t frameMultiplier = 1;
  bool manualBitRate = false;
  int32_t bitRate = 0;  // bit/s, 0 variable
  bool followMouse = false;
  int32_t frameWidth = 0, frameHeight = 0;  // the source size; the output size when following
  bool antiFlicker = false, speechCodec = false;
};
extern const char kWmvSetBadInput[];   // "输入有误,请修改"
extern const char kWmvSetTooFast[];    // "扩帧后不能大于25帧/秒"
// "确认(&O)" for a recording of the given size and frame time: the
// multiplier (an integer of at least 1, at most 25 frames a second in
// all), the set size (10 to 2000 each), the typed bit rate (10 to 1000),
// in that order; a scaled whole picture switches the video codec and
// anti-flicker on in the form; the output size rounded down to even (a
// divided size below 2 is refused); the bit rate; following the mouse only
// when the output differs from the source.
WmvSetResult confirmWmvSetForm(WmvSetForm& f, int32_t sourceWidth, int32_t sourceHeight, int32_t msPerFrame);
