// TWaitForm, the one progress window of every long job, and the adapters
// through which jobs of the portable layers report to it (FormatsHost and the
// sound jobs' SoundProgressWindow). Windows only.
//
// The window has no cancel flag of its own: a job may go on exactly as long
// as the window is shown, and closing it (the "取消" button or the close box)
// is the user's cancel, seen by the job at its next pump. The window also
// takes the progress messages of the SWF maker (WM_FLASH_PROGRESS).
//
// One job at a time: from the window's first show until renewWaitForm ends
// the job, every other window of the program (the main window, the form the
// job runs on, any other) is held (TWindowHold): the user can press nothing
// there, and what reaches those windows all the same (a click, a menu
// command, a close) is dropped, so no second job starts inside the first
// and nothing closes or replaces what the running job reads and writes.
// The window itself stays usable: its "取消" is the job's cancel. The boxes
// and forms a job opens on its way stay usable too.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "CommonControls.h"
#include "Forms.h"
#include "Host.h"
#include "SoundPackingAcm.h"
#include "StdControls.h"

// Sent by the SWF maker: wParam the stage, lParam the percent.
constexpr UINT WM_FLASH_PROGRESS = WM_USER + 18;

class TWaitForm : public TForm {
public:
  explicit TWaitForm(TComponent* Owner);
  TLabel* Label1 = nullptr;
  TProgressBar* ProgressBar1 = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;

  void SpeedButton1Click(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Dispatch(TMessage& Message) override;
  void wmFlashProgress(TMessage& Message);

  // The job's hold on the other windows: taken at each show (a form the job
  // opened with the window hidden may run a job of its own in it), given
  // back by endJob (renewWaitForm calls it) or, after jobEndsAtClose, when
  // the window closes.
  void endJob();
  // For a job whose rest runs in another process (the SWF maker): the
  // program has nothing of it in flight, and the window's close (the
  // maker's last message or the user's cancel) ends it.
  void jobEndsAtClose() { endsAtClose_ = true; }
  bool jobRunning() const { return !holds_.empty(); }

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  std::vector<std::unique_ptr<TWindowHold>> holds_;
  bool endsAtClose_ = false;
};

extern TWaitForm* WaitForm;

// ---- the job's side ----------------------------------------------------------------
// Step 1 of a job: label text, bar maximum with position 0, optionally a
// caption, then shown (not modal) and painted.
void showWaitForm(const AnsiString& text, int maximum, const AnsiString& caption = AnsiString());
// A job's next stage: the label's new text, painted at once. With
// VIDORRA_WAITFORM_LOG naming a file, this and showWaitForm also append
// each text (CP936) and CRLF to it, so that a test of the whole program can
// read which stages a job showed and in what order.
void setWaitFormLabel(const AnsiString& text);
// Appends text to the same log (nothing without VIDORRA_WAITFORM_LOG): the
// other progress windows log their caption as they show.
void logProgressText(const AnsiString& text);
// One pass of a job's loop: pumps the queue; false once the window is no
// longer shown (the job stops and cleans up as for a cancel), else the bar
// moves to position and the window is repainted.
bool waitFormStep(int position);
// The end of every job, done, failed or cancelled: ends the job's hold,
// closes the window and puts a fresh, hidden instance owned by the main form
// into WaitForm. The old instance is deleted once the current message is
// handled, so this is safe to call from any handler, its own included.
void renewWaitForm();
// True while a job holds the program's windows: the main window's hot keys
// and commands do nothing meanwhile.
bool waitFormJobRunning();

// FormatsHost over the progress window: messages in a message box, progress
// as the bar at percent of 100 followed by one pump; false (cancel) once the
// window is no longer shown. Always reaches the instance WaitForm holds now.
class WaitFormHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override;
  bool progress(int percent) override;
};

// The sound jobs' view of the progress window (soundProgress).
class WaitFormProgressWindow : public SoundProgressWindow {
public:
  void setProgress(int maximum, int position) override;
  void processMessages() override;
  bool isShown() override;
};
// Makes soundProgress drive TWaitForm; the main form calls it at creation.
void installWaitFormProgress();

// ---- the end of a Flash export ---------------------------------------------------
// What the end of a Flash export needs of the main form, which sets it at
// creation: its working folder (ending in a separator) and its clean-up of
// the Flash sound temporaries. Unset members are skipped.
struct FlashJobHooks {
  std::function<AnsiString()> workingFolder;
  std::function<void()> deleteFlashTempFiles;
};
void setFlashJobHooks(FlashJobHooks hooks);
// Deletes "lsflash.tmp" in the working folder, then the sound temporaries.
void finishFlashJob();
