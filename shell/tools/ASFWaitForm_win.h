// TASFWaitForm "EXE转成ASF", the progress window of "EXE转成WMV/ASF", which
// owns the export while the encoder tarvex.exe runs: prepareWmvExport reads
// the recording, unpacks its sound for the encoder, writes lsasf.set and
// makes the picture mapping and its event; then each request of the
// encoder (WM_USER+21) moves the bar and produceWmvFrame puts the next
// picture into the mapping (the decisions are WmvFrameProducer's; the
// click mark, the cursor, the following window's caption, the smoothing
// and the copy are done here with GDI). Closing the window ends the job:
// the close event tells the encoder to stop. From its show to its close the
// window holds the program's other windows (TWindowHold): nothing there can
// start another job while the encoder runs. One export at a time: the
// names of the mapping and the events are fixed. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "CommonControls.h"
#include "Forms.h"
#include "Host.h"
#include "StdControls.h"
#include "WmvExport.h"

class TASFWaitForm : public TForm {
public:
  explicit TASFWaitForm(TComponent* Owner);
  ~TASFWaitForm() override;
  TLabel* Label1 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;

  // The job, set by the export before prepareWmvExport: the source, the
  // settings for lsasf.set (outputPath among them; the header and the
  // sound flag are filled from the recording) and anti-flicker.
  AnsiString sourcePath;
  WmvJobSettings settings;
  bool antiFlicker = false;

  // Closes what a job before left (its events), then sets the job up and
  // puts the first picture into the mapping. False after a message (or
  // silently for a source that is no EXE recording any more): nothing is
  // left for an encoder then, and the caller starts none.
  bool prepareWmvExport();
  // The next picture into the mapping and its event signalled; false when
  // there is no mapping, every frame has been produced, or the recording
  // turned out damaged (the encoder stopped, the job closed, then told).
  bool produceWmvFrame();
  // True from a successful set-up until the window closes.
  bool jobActive() const { return active_; }
  // The recording's sound for the encoder, in the system's temporary folder.
  static AnsiString soundFilePath();

  void SpeedButton1Click(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Dispatch(TMessage& Message) override;
  void wmEncoderProgress(TMessage& Message);

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  struct Job;
  void releaseJob();
  void closeEvents();
  // Tells a running encoder to end the job without a file.
  void stopEncoder();
  std::unique_ptr<Job> job_;
  std::unique_ptr<TWindowHold> hold_;
  bool active_ = false;
  HANDLE mapping_ = nullptr;
  void* view_ = nullptr;
  int64_t viewBytes_ = 0;
  HANDLE readyEvent_ = nullptr, closeEvent_ = nullptr;
};

extern TASFWaitForm* ASFWaitForm;
