// Scheduled recording on the main form (see ScheduleControl_win.h).
#include "ScheduleControl_win.h"

#include "MainForm_win.h"
#include "RecordingControl_win.h"

#include <mmsystem.h>

#include <memory>

#include "CameraCapture.h"
#include "Schedule.h"
#include "ScheduleChecks.h"
#include "StopRules.h"
#include "SysUtils.h"
#include "SystemHelpers.h"

namespace {

// Gives the start checks access to the file system. Paths arrive as code-page-936 text and are
// widened before DeleteFileW. Removal counts as done when the delete succeeded or the file is
// absent afterwards, so a file already gone is not an error.
class WinScheduleFiles : public ScheduleFiles {
public:
  bool exists(const AnsiString& path) override { return FileExists(path); }
  bool remove(const AnsiString& path) override {
    return DeleteFileW(Cp936ToWide(path).c_str()) || !FileExists(path);
  }
};

// Multimedia timer callback, run off the form's thread. It only posts a record tick to the window
// handle passed as user data. The LParam kScheduleTickMark lets onTick keep this extra tick away
// from the recording.
void CALLBACK startMomentProc(UINT, UINT, DWORD_PTR window, DWORD_PTR, DWORD_PTR) {
  PostMessageW(reinterpret_cast<HWND>(window), WM_CAPTURE_TICK, 0, kScheduleTickMark);
}

const char* const kLeaveWaitQuestion = "现在处于定时等待状态,要退出定时等待并开始录像吗?";

}  // namespace

// Ties Schedule to the form: buttonClick begins or cancels a wait, onHotKey and onTick wrap the
// recorder's own hooks, and recordingFinished ends the schedule and may shut the computer down.
class ScheduleControl {
public:
  ScheduleControl(TMainForm& form, RecordingStateMachine& state)
      : form_(form), state_(state), schedule_(state, systemScheduleClock()) {}

  void buttonClick();
  void onHotKey(TMessage& m, const std::function<void(TMessage&)>& start);
  void onTick(TMessage& m, const std::function<void(TMessage&)>& record);
  void recordingFinished();
  void leaveWait() { schedule_.cancel(); }

private:
  void shutDown();

  TMainForm& form_;
  RecordingStateMachine& state_;
  Schedule schedule_;
};

void ScheduleControl::buttonClick() {
  // Leaving a wait needs no check: one that fails now (a name taken
  // meanwhile) must not keep the user from cancelling.
  if (form_.scheduleState == 1) {
    form_.setScheduleState(0);
    return;
  }
  if (state_.hasRecording()) return;
  // Collects the page's choices for checkScheduleStart. The camera counts as the target only when
  // RadioButton7, the region and the window buttons are all unchecked and the camera button is
  // checked.
  ScheduleChoices c;
  c.frameRate = form_.Edit9->Text();
  c.output = chosenOutput(form_);
  c.regionTarget = form_.RadioButton9->Checked();
  c.windowTarget = form_.RadioButton8->Checked();
  c.cameraTarget = !form_.RadioButton7->Checked() && !c.regionTarget && !c.windowTarget &&
                   form_.ShexiangtouRadioButton->Checked();
  c.cameraConfigured = form_.camera && form_.camera->configured;
  c.x1 = form_.Edit3->Text();
  c.y1 = form_.Edit4->Text();
  c.x2 = form_.Edit5->Text();
  c.y2 = form_.Edit6->Text();
  c.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  c.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  c.folder = form_.Edit2->Text();
  c.name = form_.Edit1->Text();
  c.start = scheduleMoment(form_.DateTimePicker4->DateTime(), form_.DateTimePicker2->DateTime());
  c.end = scheduleMoment(form_.DateTimePicker5->DateTime(), form_.DateTimePicker3->DateTime());
  c.now = systemScheduleClock().now();
  WinScheduleFiles files;
  const ScheduleCheckResult r = checkScheduleStart(c, files);
  // A warning is shown but does not block; a message blocks the wait; beforeWait is shown only
  // once the schedule has begun.
  if (!r.warning.IsEmpty()) ShowMessage(r.warning);
  if (!r.message.IsEmpty()) {
    ShowMessage(r.message);
    return;
  }
  if (r.askLongerThanDay &&
      Application->MessageBox(kScheduleLongerThanDayQuestion, "Vidorra", MB_OKCANCEL) != IDOK)
    return;
  // The question may have stood open past the start moment.
  if (!schedule_.begin(c.start, c.end)) {
    ShowMessage(kScheduleTimesWrong);
    return;
  }
  if (!r.beforeWait.IsEmpty()) ShowMessage(r.beforeWait);
  // If the form refuses the waiting state, the schedule just begun is cancelled so the state
  // machine and the form agree.
  if (!form_.setScheduleState(1)) schedule_.cancel();
}

void ScheduleControl::onHotKey(TMessage& m, const std::function<void(TMessage&)>& start) {
  // Decided before calling start, because afterwards hasRecording would already be true for a
  // successful start.
  const bool startCommand = form_.hotKeysArmed && static_cast<int>(m.WParam) == form_.hotKeyStartStop &&
                            !state_.hasRecording();
  if (startCommand) {
    // Every start forgets an earlier shutdown request.
    schedule_.recordingStarted();
    form_.shutdownAfterRecording = 0;
    if (form_.scheduleState == 1) {
      if (Application->MessageBox(kLeaveWaitQuestion, "Vidorra", MB_OKCANCEL) != IDOK) return;
      form_.setScheduleState(0);
    }
  }
  if (start) start(m);
  // A scheduled start that the start command refused leaves no recording
  // to wait for: the schedule ends and the controls come back.
  if (startCommand && form_.scheduleState == 2 && !state_.hasRecording()) {
    state_.abandonStart();
    form_.setScheduleState(0);
  }
}

void ScheduleControl::onTick(TMessage& m, const std::function<void(TMessage&)>& record) {
  // Ticks marked by startMomentProc skip the record handler; all other ticks reach it before the
  // schedule is advanced.
  if (record && m.LParam != kScheduleTickMark) record(m);
  if (state_.schedule() == ScheduleState::Off) return;
  const ScheduleAction action = schedule_.onTick(form_.CheckBox29->Checked());
  // The last second of the wait: one more tick just past the start moment,
  // so that the recording begins on it rather than up to a second later.
  if (action == ScheduleAction::None && state_.schedule() == ScheduleState::Waiting) {
    // E.g. start at 12:00:00.000, now 11:59:59.400: left is 600, the one-shot timer fires after
    // 610 ms, just past the start moment.
    const int64_t left = clockMs(schedule_.start()) - clockMs(systemScheduleClock().now());
    if (left >= 0 && left < 1000)
      timeSetEvent(static_cast<UINT>(left + 10), 1, startMomentProc, reinterpret_cast<DWORD_PTR>(form_.Handle()),
                   TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
  }
  switch (action) {
    case ScheduleAction::StartRecording:
      // State 2 marks the start as scheduled, so onHotKey can undo it if the start command
      // refuses. The start then takes the same hot-key path as a user's press.
      form_.setScheduleState(2);
      PostMessageW(form_.Handle(), WM_HOTKEY, static_cast<WPARAM>(form_.hotKeyStartStop), 0);
      break;
    case ScheduleAction::StopRecording:
      // Set before the stop hook runs, so the shutdown wish is in place when recordingFinished
      // follows.
      form_.shutdownAfterRecording = schedule_.shutdownRequested() ? 1 : 0;
      form_.setScheduleState(0);
      if (form_.hooks.onScheduledStop) form_.hooks.onScheduledStop();
      break;
    case ScheduleAction::Missed:
      form_.setScheduleState(0);
      ShowMessage(kScheduleMissedMessage);
      break;
    case ScheduleAction::None:
      break;
  }
}

// Every stop ends the schedule (a manual stop of a scheduled recording
// too); the computer goes down only after the end moment's stop, once the
// file is complete, and the working settings are not saved then.
void ScheduleControl::recordingFinished() {
  if (form_.scheduleState == 2 && state_.schedule() == ScheduleState::Off) form_.setScheduleState(0);
  if (!schedule_.takeShutdown()) return;
  form_.shutdownAfterRecording = 0;
  shutDown();
  // Ending the process right after the shutdown call keeps any later form code, such as saving
  // settings, from running.
  ExitProcess(0);
}

void ScheduleControl::shutDown() {
  // A test hook replaces the real shutdown when installed.
  if (form_.hooks.shutdownCall)
    form_.hooks.shutdownCall();
  else
    shutdownComputer();
}

void leaveScheduleWait(ScheduleControl& control) { control.leaveWait(); }

void TMainForm::declareScheduleMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, SpeedButton18);
  LAYOUT_HANDLER(b, SpeedButton18Click);
}

void TMainForm::SpeedButton18Click(TObject* Sender) {
  if (hooks.scheduleControl) hooks.scheduleControl->buttonClick();
}

// Needs the recording state hook, so it runs after installRecordingControl. It wraps the hot-key
// and tick hooks as they stand at this moment. The three lambdas share ownership of the control,
// which keeps the raw scheduleControl pointer valid while any of them lives.
void installScheduleControl(TMainForm& form) {
  if (!form.hooks.recordingState) return;
  std::shared_ptr<ScheduleControl> control(new ScheduleControl(form, *form.hooks.recordingState));
  form.hooks.scheduleControl = control.get();
  std::function<void(TMessage&)> start = form.hooks.onHotKey, record = form.hooks.onRecordTick;
  form.hooks.onHotKey = [control, start](TMessage& m) { control->onHotKey(m, start); };
  form.hooks.onRecordTick = [control, record](TMessage& m) { control->onTick(m, record); };
  form.hooks.onRecordingFinished = [control] { control->recordingFinished(); };
  wchar_t log[MAX_PATH] = {};
  // Zero means the variable is unset; a value of MAX_PATH or more is the size the buffer would
  // have needed, so the path is ignored.
  const DWORD n = GetEnvironmentVariableW(L"VIDORRA_SHUTDOWN_LOG", log, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    const std::wstring path = log;
    form.hooks.shutdownCall = [path] {
      HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      // Returns -4 when the log cannot be opened and 1 after appending the 10-byte line.
      if (f == INVALID_HANDLE_VALUE) return -4;
      DWORD written = 0;
      WriteFile(f, "shutdown\r\n", 10, &written, nullptr);
      CloseHandle(f);
      return 1;
    };
  }
}
