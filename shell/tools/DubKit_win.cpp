// The dubbing forms' shared road and their timer; see DubKit_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "DubKit_win.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <atomic>

#include "Commands_win.h"
#include "EditFormParts_win.h"
#include "ExeDub.h"
#include "SysUtils.h"
#include "WavHelpers.h"

// ---- the dubbing timer ----------------------------------------------------------------

namespace {
// The id of the running event, 0 when none. isLiveEnd compares a posted wParam with it.
std::atomic<UINT> gDubTimer{0};
// Records that timeBeginPeriod(1) succeeded, so stop calls timeEndPeriod only for a period that
// was begun.
bool gDubPeriodSet = false;
DubTicks gDubTicks;  // counted on the timer thread only while it runs

// Runs on the multimedia timer's thread and only posts, never sends. It posts only on the tick for
// which tick() answers true.
void CALLBACK dubTimerProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (gDubTicks.tick()) PostMessageW(reinterpret_cast<HWND>(user), WM_DUB_END, id, 0);
}

const char kTimerFailed[] = "设置定时器失败";
const char kHelpTopic[] = "(实战)直接录制生成方式.htm#使用后期配音";
}  // namespace

// Any earlier run is stopped first. For example, periodMs 40 with frameCount 250 posts the end
// after about 10 s. The counter is reset before timeSetEvent so the first callback sees the new
// count, and on failure stop undoes timeBeginPeriod.
bool DubTimer::start(HWND target, int periodMs, int32_t frameCount) {
  stop();
  TIMECAPS caps;
  if (periodMs < 1 || timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  if (timeBeginPeriod(1) == TIMERR_NOCANDO) return false;
  gDubPeriodSet = true;
  gDubTicks.start(frameCount);
  gDubTimer = timeSetEvent(static_cast<UINT>(periodMs), 1, dubTimerProc, reinterpret_cast<DWORD_PTR>(target),
                           TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  if (gDubTimer == 0) {
    stop();
    return false;
  }
  return true;
}

// Can be called again and again; the second call finds nothing to release.
void DubTimer::stop() {
  if (gDubTimer) timeKillEvent(gDubTimer);
  gDubTimer = 0;
  if (gDubPeriodSet) timeEndPeriod(1);
  gDubPeriodSet = false;
}

// An end left in the queue from a killed timer carries an old id, or arrives when the id is 0, so
// it is ignored.
bool DubTimer::isLiveEnd(const TMessage& m) {
  return m.Msg == WM_DUB_END && gDubTimer != 0 && static_cast<UINT>(m.WParam) == gDubTimer;
}

// ---- the buttons ----------------------------------------------------------------------

DubKit::DubKit(TForm& form, DubControls controls, DubRecording& recording)
    : form_(form), c_(controls), recording_(recording) {}

// Trial and confirm stay off until a build succeeds. With neither mode checked, record and import
// keep their states.
void DubKit::showButtons() {
  c_.importMode->SetEnabled(true);
  c_.playSource->SetEnabled(true);
  c_.close->SetEnabled(true);
  c_.playNew->SetEnabled(false);
  c_.confirm->SetEnabled(false);
  if (c_.dubMode->Checked()) {
    c_.import->SetEnabled(false);
    c_.record->SetEnabled(true);
  } else if (c_.importMode->Checked()) {
    c_.import->SetEnabled(true);
    c_.record->SetEnabled(false);
  }
}

// playNew and confirm are left as they are; build sets them.
void DubKit::idleButtons() {
  c_.record->SetCaption("现在配音");
  c_.importMode->SetEnabled(true);
  c_.playSource->SetEnabled(true);
  c_.close->SetEnabled(true);
}

void DubKit::show() {
  dubbing_ = 0;
  showButtons();
}

bool DubKit::mayClose(TCloseAction& action) {
  if (dubbing_ != 1) return true;
  action = caNone;
  return false;
}

void DubKit::chooseDubbing() {
  if (!c_.dubMode->Enabled()) return;
  c_.record->SetEnabled(true);
  c_.import->SetEnabled(false);
}

void DubKit::chooseImport() {
  if (!c_.importMode->Checked()) return;
  c_.record->SetEnabled(false);
  c_.import->SetEnabled(true);
}

// ---- one dubbing ----------------------------------------------------------------------

void DubKit::recordClicked() {
  if (dubbing_ == 1)
    cancel();
  else
    start();
}

// recording_.start fills timing and shows its own failures.
void DubKit::start() {
  DubTiming timing;
  if (!recording_.start(timing)) return;
  if (!DubTimer::start(form_.Handle(), timing.periodMs, timing.frameCount)) {
    // The sound records already: it is stopped and thrown away.
    recording_.drop();
    ShowMessage(kTimerFailed);
    return;
  }
  // The buttons are locked only once both the recording and the timer run.
  dubbing_ = 1;
  c_.record->SetCaption("取消配音");
  c_.importMode->SetEnabled(false);
  c_.playSource->SetEnabled(false);
  c_.close->SetEnabled(false);
  c_.playNew->SetEnabled(false);
  c_.confirm->SetEnabled(false);
}

bool DubKit::dispatch(TMessage& message) {
  if (message.Msg != WM_DUB_END) return false;
  if (DubTimer::isLiveEnd(message) && dubbing_ == 1) end();
  message.Result = 0;
  return true;
}

// The timer is stopped first so nothing more is posted. The buttons go idle before keep because
// keep builds through build, which sets playNew and confirm.
void DubKit::end() {
  DubTimer::stop();
  recording_.halt();
  dubbing_ = 0;
  idleButtons();
  if (recording_.keep()) {
    MessageBeep(MB_OK);
    ShowMessage(ExeDubText::kDubbed);
  }
}

// The question box pumps messages, so WM_DUB_END may end the dubbing while it is open; hence the
// recheck.
void DubKit::cancel() {
  if (Application->MessageBox("确认要停止当前的录音吗?", "Vidorra", MB_OKCANCEL) != IDOK) return;
  if (dubbing_ != 1) return;  // the recording ended while the question was open
  DubTimer::stop();
  const char* failure = recording_.cancel();
  dubbing_ = 0;
  idleButtons();
  if (failure) ShowMessage(failure);
}

// ---- the new file ---------------------------------------------------------------------

void DubKit::import() {
  if (!c_.wavDialog->Execute()) return;
  const AnsiString chosen = c_.wavDialog->FileName;
  const int channels = wavChannelCount(chosen);
  // A count of 0 means unreadable and 2 means stereo; any other count passes.
  if (channels == 0) {
    ShowMessage(ExeDubText::kNoWavInfo);
    return;
  }
  if (channels == 2) {
    ShowMessage(ExeDubText::kStereo);
    return;
  }
  // imported may refuse the file with "", having shown its own message.
  const AnsiString wav = recording_.imported(chosen);
  if (wav.IsEmpty()) return;
  build(wav);
}

bool DubKit::build(const AnsiString& wav) {
  // A build that fails leaves nothing to try or confirm.
  c_.playNew->SetEnabled(false);
  c_.confirm->SetEnabled(false);
  if (!recording_.build(wav)) return false;
  c_.playNew->SetEnabled(true);
  c_.confirm->SetEnabled(true);
  return true;
}

void DubKit::open(const AnsiString& path) {
  // The path is converted from code page 936 to wide characters for ShellExecuteW.
  ShellExecuteW(form_.Handle(), L"Open", Cp936ToWide(path).c_str(), L"", L"", SW_SHOWNORMAL);
}

void DubKit::confirm(const AnsiString& newFile, const AnsiString& source) {
  // One step: the source stays as it was unless the new file took its place.
  if (Application->MessageBox("确认使用新的声音吗?", "Vidorra", MB_OKCANCEL) == IDOK &&
      !replaceSourceFile(newFile, source)) {
    ShowMessage(ExeDubText::kDeleteFailed);
    return;
  }
  form_.Close();
}

void DubKit::help() {
  // Does nothing when there is no main form.
  if (MainForm) openHelpTopic(*MainForm, kHelpTopic);
}

// ---- the dubbing form ------------------------------------------------------------------

void TDubForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, RadioButton27);
  LAYOUT_COMPONENT(b, RadioButton28);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_COMPONENT(b, SpeedButton2);
  LAYOUT_COMPONENT(b, SpeedButton3);
  LAYOUT_COMPONENT(b, SpeedButton4);
  LAYOUT_COMPONENT(b, SpeedButton5);
  LAYOUT_COMPONENT(b, SpeedButton7);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, RadioButton27Click);
  LAYOUT_HANDLER(b, RadioButton28Click);
  LAYOUT_HANDLER(b, SpeedButton5Click);
  LAYOUT_HANDLER(b, SpeedButton7Click);
  LAYOUT_HANDLER(b, SpeedButton1Click);
  LAYOUT_HANDLER(b, SpeedButton3Click);
  LAYOUT_HANDLER(b, SpeedButton4Click);
  LAYOUT_HANDLER(b, SpeedButton2Click);
}

void TDubForm::FormShow(TObject*) { kit_->show(); }
void TDubForm::RadioButton27Click(TObject*) { kit_->chooseDubbing(); }
void TDubForm::RadioButton28Click(TObject*) { kit_->chooseImport(); }
void TDubForm::SpeedButton5Click(TObject*) { kit_->recordClicked(); }
void TDubForm::SpeedButton7Click(TObject*) { kit_->import(); }
void TDubForm::SpeedButton1Click(TObject*) { kit_->open(sourceFile); }
void TDubForm::SpeedButton3Click(TObject*) { kit_->open(dubbedFile()); }
void TDubForm::SpeedButton4Click(TObject*) { kit_->confirm(dubbedFile(), sourceFile); }
void TDubForm::SpeedButton2Click(TObject*) { Close(); }

// Before setDubKit every message goes to TForm.
void TDubForm::Dispatch(TMessage& Message) {
  if (!kit_ || !kit_->dispatch(Message)) TForm::Dispatch(Message);
}

void TDubForm::HelpRequested(TMessage& m) {
  kit_->help();
  m.Result = 0;
}
