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
// the new file, reach the kit through DubRecording. TDubForm holds the
// controls and handlers both forms have, each handler one call into the
// kit; the forms keep their names, layouts and texts. Windows only.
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

// A dubbing form: the controls both dubbing forms bind from their layouts
// (those of DubControls, under the same names) and their handlers, each a
// call into the form's DubKit. A form records and builds through its own
// DubRecording, says what its close does, and binds its own controls after
// these.
class TDubForm : public TForm {
public:
  TRadioButton *RadioButton27 = nullptr, *RadioButton28 = nullptr;
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
               *SpeedButton5 = nullptr, *SpeedButton7 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  AnsiString sourceFile;  // the recording dubbed, set by the opener

  // The kit shows.
  virtual void FormShow(TObject* Sender);
  virtual void FormClose(TObject* Sender, TCloseAction& Action) = 0;
  void RadioButton27Click(TObject* Sender);
  void RadioButton28Click(TObject* Sender);
  void SpeedButton5Click(TObject* Sender);  // 现在配音 / 取消配音
  void SpeedButton7Click(TObject* Sender);  // 导入文件
  void SpeedButton1Click(TObject* Sender);  // 试放原文件
  void SpeedButton3Click(TObject* Sender);  // 试放配音后文件
  void SpeedButton4Click(TObject* Sender);  // 确认配音
  void SpeedButton2Click(TObject* Sender);  // 关闭
  // The dubbing's end goes to the kit.
  void Dispatch(TMessage& Message) override;

protected:
  using TForm::TForm;
  // Set once the layout is loaded.
  void setDubKit(DubKit& kit) { kit_ = &kit; }
  // The new file the dubbing builds.
  virtual const AnsiString& dubbedFile() const = 0;
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  DubKit* kit_ = nullptr;
};
