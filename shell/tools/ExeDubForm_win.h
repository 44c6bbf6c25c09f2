// The dubbing forms: "EXE配音" (TExeForm, opened by the main window's
// "EXE后期配音" gate) and "AVI配音" (TAVIForm, AviDubForm_win.cpp), with
// the multimedia timer both count a recording's frames with. Windows only.
#pragma once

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
int32_t ticks();
}  // namespace DubTimer

// The button states both dubbing forms (TExeForm, TAVIForm) share: their
// mode buttons, start (SpeedButton5), import (SpeedButton7), the two trials,
// confirm and close carry the same names and rules.
template <class Form>
void showDubButtons(Form& f) {
  f.RadioButton28->SetEnabled(true);
  f.SpeedButton1->SetEnabled(true);
  f.SpeedButton2->SetEnabled(true);
  f.SpeedButton3->SetEnabled(false);
  f.SpeedButton4->SetEnabled(false);
  if (f.RadioButton27->Checked()) {
    f.SpeedButton7->SetEnabled(false);
    f.SpeedButton5->SetEnabled(true);
  } else if (f.RadioButton28->Checked()) {
    f.SpeedButton7->SetEnabled(true);
    f.SpeedButton5->SetEnabled(false);
  }
}
// Dubbing chosen (when its button is enabled) or import chosen.
template <class Form>
void chooseDubbingMode(Form& f) {
  if (!f.RadioButton27->Enabled()) return;
  f.SpeedButton5->SetEnabled(true);
  f.SpeedButton7->SetEnabled(false);
}
template <class Form>
void chooseImportMode(Form& f) {
  if (!f.RadioButton28->Checked()) return;
  f.SpeedButton5->SetEnabled(false);
  f.SpeedButton7->SetEnabled(true);
}
// After a recording ended or was cancelled.
template <class Form>
void showDubIdleButtons(Form& f) {
  f.SpeedButton5->SetCaption("现在配音");
  f.RadioButton28->SetEnabled(true);
  f.SpeedButton1->SetEnabled(true);
  f.SpeedButton2->SetEnabled(true);
}

class TExeForm : public TForm {
public:
  explicit TExeForm(TComponent* Owner);
  TRadioButton *RadioButton27 = nullptr, *RadioButton28 = nullptr;
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
               *SpeedButton5 = nullptr, *SpeedButton7 = nullptr;
  TMemo* Memo2 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  AnsiString sourceFile;
  AnsiString tempExe;
  AnsiString programFolder;
  uint8_t dubbing = 0;
  int32_t frameCount = 0;
  int32_t msPerFrame = 0;
  int32_t tickCount = 0;
  AnsiString tempWav;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void RadioButton27Click(TObject* Sender);
  void RadioButton28Click(TObject* Sender);
  void SpeedButton5Click(TObject* Sender);
  void SpeedButton7Click(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton3Click(TObject* Sender);
  void SpeedButton4Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void Memo2Click(TObject* Sender);
  void Dispatch(TMessage& Message) override;

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void startDubbing();
  void endDubbing();
  void cancelDubbing();
  void idleButtons();
  // Builds tempExe from the WAV; true when it was built.
  bool build(const AnsiString& wav);
};

class TAVIForm : public TForm {
public:
  explicit TAVIForm(TComponent* Owner);
  TRadioButton *RadioButton27 = nullptr, *RadioButton28 = nullptr;
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
               *SpeedButton5 = nullptr, *SpeedButton7 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  AnsiString sourceFile;
  AnsiString tempAvi;
  AnsiString programFolder;
  UINT waveDevice = 0;
  UINT videoDevice = 0;
  uint8_t dubbing = 0;
  int32_t frameCount = 0;
  int32_t tickCount = 0;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void RadioButton27Click(TObject* Sender);
  void RadioButton28Click(TObject* Sender);
  void SpeedButton5Click(TObject* Sender);
  void SpeedButton7Click(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton3Click(TObject* Sender);
  void SpeedButton4Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void Dispatch(TMessage& Message) override;

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void startDubbing();
  void endDubbing();
  void cancelDubbing();
  void idleButtons();
  AnsiString recordedWav() const;  // "ls\ls.wav" in the program folder
  bool build(const AnsiString& wav);
};
