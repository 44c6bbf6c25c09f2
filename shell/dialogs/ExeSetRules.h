// The EXE playback settings form's decisions: how the settings block fills
// the controls and how the controls fill it back, which controls a mode lets
// the user change, and what each control's click does to the others. The
// form's controls are a plain record (ExeSetControls) that the Windows side
// (ExeSetForm_win.cpp) copies from and back to its controls, so that every
// rule runs and is tested here.
//
// What it guarantees: storing checks the window position first and leaves
// the settings untouched when it is not a number; the title never exceeds
// the 23 bytes of whole characters that the block's 24-byte field holds.
// Portable: no <windows.h>, no dialogs.
#pragma once

#include <cstdint>

#include "ExeLayout.h"
#include "System.h"

// One check box or radio button.
struct ExeSetBox {
  bool checked = false;
  bool enabled = true;
};

struct ExeSetControls {
  int32_t colour = 0;                      // Shape1 "背景色："
  ExeSetBox maximised, normal;             // RadioButton1 "最大化" / RadioButton2 "普通"
  ExeSetBox positionGiven, centred;        // RadioButton5 "指定" / RadioButton6 "居中"
  AnsiString x, y;                         // Edit1 "X:", Edit2 "Y:"
  ExeSetBox standardFrame, borderless;     // RadioButton3 "标准" / RadioButton4 "无边框"
  ExeSetBox loopPlay;                      // CheckBox1 "循环播放"
  ExeSetBox autoZoom;                      // CheckBox3 "自动缩放"
  ExeSetBox exitAtEnd;                     // CheckBox2 "播放结束自动退出"
  ExeSetBox showPlayTime;                  // CheckBox4 "显示播放时间"
  ExeSetBox contextMenu;                   // CheckBox5 "允许使用右键菜单"
  ExeSetBox controlWindow;                 // CheckBox6 "允许使用播放控制窗体"
  AnsiString title;                        // Edit3 "标题："
  ExeSetBox fullScreen;                    // CheckBox7 "全屏播放"
  ExeSetBox controlWindowAtStart;          // CheckBox8 "开始时显示控制窗体"
  ExeSetBox imageLossless, imageJpeg;      // RadioButton7 "无损压缩" / RadioButton8 "JPG压缩（有损）"
  ExeSetBox imageHigh, imageMedium;        // RadioButton11 "高度无损压缩" / RadioButton12 "中度无损压缩"
  ExeSetBox initProgress;                  // CheckBox9 "包含初始化进度窗体"
  ExeSetBox soundRaw, soundZlib;           // RadioButton9 "不压缩" / RadioButton10 "无损压缩"
  ExeSetBox soundMp3, soundTrueSpeech;     // RadioButton13 / RadioButton14, the lossy kinds
  ExeSetBox clickReminder;                 // CheckBox10 "鼠标点击提醒"
  ExeSetBox denoise;                       // CheckBox16 "去噪音"
  ExeSetBox qualityHigh, qualityLow;       // RadioButton15 "高(文件大)" / RadioButton16 "低(文件小)"
};

// Who shows the form and for what.
struct ExeSetMode {
  bool existingExe = false;      // the settings of an EXE already written
  bool directRecording = false;  // the defaults of EXEs recorded directly
  bool exeHasSound = false;      // existing EXE only
  bool mp3Available = false;     // an MP3 encoder was found at start-up
};

namespace ExeSetText {
// "高度无损压缩" chosen for direct recording.
extern const char* const kHighLosslessWarning;
}  // namespace ExeSetText

// The controls' checks, texts and colour from the settings; any non-zero
// flag checks its box and each radio pair gets the complement. A codec
// value of no known kind checks none of its radios. Full screen then locks
// the start state: maximised and borderless, the four radios disabled;
// without it they are enabled. Other enables are left as they are.
void loadExeSetControls(ExeSetControls& c, const ExePlaySettings& s);

// Which controls the mode lets the user change, set when the form is shown.
// An existing EXE may go to another lossless picture codec, lower quality,
// lossy sound and removed noise, but never back; a new EXE has high quality
// without noise removal and no lossy sound of the form's choosing.
void applyExeSetEnables(ExeSetControls& c, const ExeSetMode& mode);

// What closing leaves for a later showing of an existing EXE's settings.
void releaseExeSetControls(ExeSetControls& c, const ExeSetMode& mode);

// Storing the controls into the settings.
enum class ExeSetField { none, x, y };
struct ExeSetStoreResult {
  ExeSetField bad = ExeSetField::none;  // the edit to focus
  AnsiString message;                   // what to tell the user
};
// X and Y are checked first: when either is not an integer the settings are
// left exactly as they were. Otherwise every control is stored; a codec
// field keeps its value when none of its radios is checked; the title is
// cut to the longest run of whole CP936 characters within 23 bytes.
ExeSetStoreResult storeExeSetControls(const ExeSetControls& c, ExePlaySettings& s);

// True when "确定(&Y)" must write a new file: an existing EXE whose noise
// removal, quality, sound codec or picture codec changed.
bool exeSetWritesNewFile(const ExeSetMode& mode, const ExePlaySettings& atShow, const ExePlaySettings& now);

// The click rules, applied after the clicked control has changed.
void fullScreenClicked(ExeSetControls& c);  // CheckBox7
void loopClicked(ExeSetControls& c);        // CheckBox1: loop and exit at end stay opposite
void exitAtEndClicked(ExeSetControls& c);   // CheckBox2
void lossySoundClicked(ExeSetControls& c);  // RadioButton13, RadioButton14: no noise removal
// RadioButton7's handler (also RadioButton11's, 12's and 16's): the warning
// to show, or null. Only a click on "高度无损压缩" after the form is shown,
// for the defaults of direct recording.
const char* highLosslessWarning(const ExeSetMode& mode, bool shown, bool clickedHigh);
