// The dubbing forms: "EXE配音" (TExeForm, opened by the main window's
// "EXE后期配音" gate) and "AVI配音" (TAVIForm, AviDubForm_win.cpp). Both
// travel the road of DubKit_win.h, each with its own way of recording.
// Windows only.
#pragma once

#include <cstdint>
#include <memory>

#include "Dialogs.h"
#include "Forms.h"
#include "StdControls.h"

class TExeForm : public TForm {
public:
  explicit TExeForm(TComponent* Owner);
  ~TExeForm() override;
  TRadioButton *RadioButton27 = nullptr, *RadioButton28 = nullptr;
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
               *SpeedButton5 = nullptr, *SpeedButton7 = nullptr;
  TMemo* Memo2 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  AnsiString sourceFile;
  AnsiString tempExe;
  AnsiString programFolder;
  int32_t frameCount = 0;
  int32_t msPerFrame = 0;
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
  // The recording played without its sound while the sound server records
  // the input; the new EXE built into tempExe.
  class Dub;
  std::unique_ptr<Dub> dub_;
};

class TAVIForm : public TForm {
public:
  explicit TAVIForm(TComponent* Owner);
  ~TAVIForm() override;
  TRadioButton *RadioButton27 = nullptr, *RadioButton28 = nullptr;
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
               *SpeedButton5 = nullptr, *SpeedButton7 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  AnsiString sourceFile;
  AnsiString tempAvi;
  AnsiString programFolder;
  UINT waveDevice = 0;
  UINT videoDevice = 0;
  int32_t frameCount = 0;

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
  // MCI "avivideo" playing the AVI while "waveaudio" records the input; the
  // new AVI built into tempAvi.
  class Dub;
  std::unique_ptr<Dub> dub_;
};
