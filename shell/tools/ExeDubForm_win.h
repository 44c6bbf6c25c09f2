// The dubbing forms: "EXE配音" (TExeForm, opened by the main window's
// "EXE后期配音" gate) and "AVI配音" (TAVIForm, AviDubForm_win.cpp). Both
// travel the road of DubKit_win.h, each with its own way of recording.
// Windows only.
#pragma once

#include <cstdint>
#include <memory>

#include "Dialogs.h"
#include "DubKit_win.h"
#include "Forms.h"
#include "StdControls.h"

class TExeForm : public TDubForm {
public:
  explicit TExeForm(TComponent* Owner);
  ~TExeForm() override;
  TMemo* Memo2 = nullptr;

  AnsiString tempExe;
  AnsiString programFolder;
  int32_t frameCount = 0;
  int32_t msPerFrame = 0;
  AnsiString tempWav;

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void Memo2Click(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
  const AnsiString& dubbedFile() const override { return tempExe; }

private:
  // The recording played without its sound while the sound server records
  // the input; the new EXE built into tempExe.
  class Dub;
  std::unique_ptr<Dub> dub_;
};

class TAVIForm : public TDubForm {
public:
  explicit TAVIForm(TComponent* Owner);
  ~TAVIForm() override;

  AnsiString tempAvi;
  AnsiString programFolder;
  UINT waveDevice = 0;
  UINT videoDevice = 0;
  int32_t frameCount = 0;

  void FormClose(TObject* Sender, TCloseAction& Action) override;

protected:
  const AnsiString& dubbedFile() const override { return tempAvi; }

private:
  // MCI "avivideo" playing the AVI while "waveaudio" records the input; the
  // new AVI built into tempAvi.
  class Dub;
  std::unique_ptr<Dub> dub_;
};
