// The scheduled-recording state of the main form (scheduleState): entering
// the wait sets the one-second multimedia timer, whose ticks travel as the
// record tick message; leaving it kills the timer, ends the wait of the
// recorder's state machine and gives the menus, the tool bar, the file list
// and the time pickers back.
#include "MainForm_win.h"

#include <mmsystem.h>

#include "Menus.h"
#include "ScheduleControl_win.h"

namespace {
// The wait's one-second timer; 0 while no wait runs.
UINT scheduleTimerId = 0;

void CALLBACK scheduleTimerProc(UINT, UINT, DWORD_PTR window, DWORD_PTR, DWORD_PTR) {
  PostMessageW(reinterpret_cast<HWND>(window), WM_CAPTURE_TICK, 0, kScheduleTickMark);
}
}  // namespace

bool TMainForm::setScheduleState(int state) {
  if (state == 1) {
    if (scheduleState == 1) return true;
    TIMECAPS caps;
    bool set = timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && timeBeginPeriod(1) != TIMERR_NOCANDO;
    if (set) {
      scheduleTimerId = timeSetEvent(1000, 1, scheduleTimerProc, reinterpret_cast<DWORD_PTR>(Handle()),
                                     TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
      // Nothing may stay changed by a failure.
      if (scheduleTimerId == 0) timeEndPeriod(1);
      set = scheduleTimerId != 0;
    }
    if (!set) {
      ShowMessage("设置定时器失败");
      return false;
    }
    showScheduleState(1);
    scheduleState = 1;
    return true;
  }
  if (scheduleState == 1) {
    if (scheduleTimerId != 0) {
      timeKillEvent(scheduleTimerId);
      timeEndPeriod(1);
      scheduleTimerId = 0;
    }
    if (hooks.scheduleControl) leaveScheduleWait(*hooks.scheduleControl);
  }
  showScheduleState(state);
  scheduleState = state;
  return true;
}

void TMainForm::showScheduleState(int state) {
  if (state != 1 && scheduleState != 1) return;
  const bool on = state != 1;
  for (const char* name : {"F1", "T1", "N18", "E1", "E2", "H1"})
    if (auto* item = dynamic_cast<TMenuItem*>(FindComponent(name))) item->SetEnabled(on);
  ToolBar1->SetEnabled(on);
  FileListBox1->SetEnabled(on);
  DateTimePicker2->SetEnabled(on);
  DateTimePicker3->SetEnabled(on);
  if (SpeedButton18) SpeedButton18->SetCaption(on ? "开始定时" : "取消定时");
}
