// The road both dubbing forms travel: TExeForm "EXE配音" and TAVIForm
// "AVI配音" each keep the mode buttons "后期配音" (RadioButton27) and
// "导入声音" (RadioButton28), "现在配音" / "取消配音" (SpeedButton5),
// "导入文件" (SpeedButton7), the two trials (SpeedButton1, SpeedButton3),
// "确认配音" (SpeedButton4) and "关闭" (SpeedButton2). One dubbing records at
// a time, until the multimedia timer posts the end on the recording's last
// frame or the user cancels it; the new file is then built from the WAV.
//
// DubKit owns that road: the buttons' states, the dubbing's state and its
// timer, the import's checks, the trials, the confirmation and the help.
// How a form plays its recording and records the sound, and how it builds
// the new file, reach the kit through DubRecording. The forms keep their
// controls, handlers and texts; a handler is one call into the kit.
// Windows only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Dialogs.h"
#include "Forms.h"
#include "StdControls.h"

// The message that ends a dubbing recording.
constexpr UINT WM_DUB_END = WM_USER + 16;

// A periodic multimedia timer of a frame's time that posts WM_DUB_END (its
// id as wParam) to the window once, on the tick that reaches the frame
// count; later ticks post nothing and nothing is ever sent, so stopping the
// timer on the GUI thread never waits on a callback that waits on it.
namespace DubTimer {
// False when the system timer cannot be had ("设置定时器失败" is the caller's).
bool start(HWND target, int periodMs, int32_t frameCount);
void stop();
// True for the end posted by the running timer (not one left from a
// stopped run).
bool isLiveEnd(const TMessage& m);
}  // namespace DubTimer

// The pace of one dubbing: the timer ticks every periodMs, and the
// recording ends on tick frameCount.
struct DubTiming {
  int periodMs = 0;
  int32_t frameCount = 0;
};

// What one dubbing form does its own way. Every hook shows its own
// failures.
class DubRecording {
public:
  virtual ~DubRecording() = default;

  // "现在配音": the recording played and the sound recording from its
  // start, at timing. False when it does not run (nothing is left running).
  virtual bool start(DubTiming& timing) = 0;
  // The timer could not start after start: the recording ended, its sound
  // thrown away.
  virtual void drop() = 0;
  // The timer's end, the timer stopped: what ends before the buttons go
  // back to idle.
  virtual void halt() = 0;
  // After halt, the buttons idle: the recorded sound made into the new file
  // through DubKit::build. True when it was built.
  virtual bool keep() = 0;
  // "取消配音" confirmed, the timer stopped: the recording ended and its
  // sound thrown away. A message to show once the buttons are idle, or null.
  virtual const char* cancel() = 0;
  // A mono WAV chosen by "导入文件": the WAV to build from, or "" when it
  // is refused (the message shown).
  virtual AnsiString imported(const AnsiString& chosen) { return chosen; }
  // The new file from wav; false when it was not built.
  virtual bool build(const AnsiString& wav) = 0;
};

// The controls the kit works, by their names in both layouts.
struct DubControls {
  TRadioButton* dubMode;     // RadioButton27 "后期配音"
  TRadioButton* importMode;  // RadioButton28 "导入声音"
  TSpeedButton* playSource;  // SpeedButton1 "试放原文件"
  TSpeedButton* close;       // SpeedButton2 "关闭"
  TSpeedButton* playNew;     // SpeedButton3 "试放配音后文件"
  TSpeedButton* confirm;     // SpeedButton4 "确认配音"
  TSpeedButton* record;      // SpeedButton5 "现在配音" / "取消配音"
  TSpeedButton* import;      // SpeedButton7 "导入文件"
  TOpenDialog* wavDialog;    // OpenDialog1
};

// The shared road over one dubbing form; it lives as long as the form's
// controls.
class DubKit {
public:
  DubKit(TForm& form, DubControls controls, DubRecording& recording);
  template <class Form>
  DubKit(Form& f, DubRecording& recording)
      : DubKit(f,
               DubControls{f.RadioButton27, f.RadioButton28, f.SpeedButton1, f.SpeedButton2, f.SpeedButton3,
                           f.SpeedButton4, f.SpeedButton5, f.SpeedButton7, f.OpenDialog1},
               recording) {}

  // The form shows: no dubbing, the buttons of the mode chosen.
  void show();
  // The form closes: false while a dubbing records (the close refused).
  bool mayClose(TCloseAction& action);
  void chooseDubbing();  // RadioButton27, when its button is enabled
  void chooseImport();   // RadioButton28, when it is checked
  // "现在配音" starts a dubbing, "取消配音" asks and cancels it.
  void recordClicked();
  // In the form's Dispatch: true for WM_DUB_END, handled (the live end of
  // the dubbing that records ends it).
  bool dispatch(TMessage& message);
  // "导入文件": a WAV chosen, refused when it is unreadable or stereo,
  // then built.
  void import();
  // The trial and confirm buttons off, the new file built from wav, and
  // they are on again when it was.
  bool build(const AnsiString& wav);
  // A trial: the file opened by the system.
  void open(const AnsiString& path);
  // "确认配音": asked, newFile put in place of source in one step, and the
  // form closed unless that failed.
  void confirm(const AnsiString& newFile, const AnsiString& source);
  void help();

private:
  void start();
  void end();
  void cancel();
  void showButtons();
  void idleButtons();

  TForm& form_;
  DubControls c_;
  DubRecording& recording_;
  uint8_t dubbing_ = 0;
};

// The members both dubbing forms bind from their layouts: the controls of
// DubControls and the handlers of the form and of those buttons under the
// same names.
template <class Form>
void declareDubFormMembers(TFormBinder& b, Form& f) {
  b.Component("RadioButton27", f.RadioButton27);
  b.Component("RadioButton28", f.RadioButton28);
  b.Component("SpeedButton1", f.SpeedButton1);
  b.Component("SpeedButton2", f.SpeedButton2);
  b.Component("SpeedButton3", f.SpeedButton3);
  b.Component("SpeedButton4", f.SpeedButton4);
  b.Component("SpeedButton5", f.SpeedButton5);
  b.Component("SpeedButton7", f.SpeedButton7);
  b.Component("OpenDialog1", f.OpenDialog1);
  b.Handler("FormShow", &f, &Form::FormShow);
  b.Handler("FormClose", &f, &Form::FormClose);
  b.Handler("RadioButton27Click", &f, &Form::RadioButton27Click);
  b.Handler("RadioButton28Click", &f, &Form::RadioButton28Click);
  b.Handler("SpeedButton5Click", &f, &Form::SpeedButton5Click);
  b.Handler("SpeedButton7Click", &f, &Form::SpeedButton7Click);
  b.Handler("SpeedButton1Click", &f, &Form::SpeedButton1Click);
  b.Handler("SpeedButton3Click", &f, &Form::SpeedButton3Click);
  b.Handler("SpeedButton4Click", &f, &Form::SpeedButton4Click);
  b.Handler("SpeedButton2Click", &f, &Form::SpeedButton2Click);
}
