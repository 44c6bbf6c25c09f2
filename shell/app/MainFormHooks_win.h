// What the units installed at the main form's creation hang on it
// (TMainForm::hooks): the handlers of the window messages that are theirs
// (until one is set, its message is taken and nothing happens), the calls
// the recording and the schedule make into each other, and the objects the
// schedule and the recorder reach through the form. Windows only.
#pragma once

#include <functional>

#include "Controls.h"

class CornerMarkers;
class RecordingStateMachine;
class ScheduleControl;

struct MainFormHooks {
  // The recorder's (RecordingControl_win, wrapped by ScheduleControl_win for
  // the hot keys and the ticks): WM_HOTKEY, WM_ENDSESSION, the record tick,
  // the hook's click and the recording-state query.
  std::function<void(TMessage&)> onHotKey, onEndSession, onRecordTick, onHookClick, onQueryRecordState;
  // The target pick's move and end (TargetPicking_win), the tray icon's
  // notice and the camera preview's frame (Devices_win).
  std::function<void(TMessage&)> onPickMove, onPickDone, onTrayIcon, onCameraPreview;
  // A camera frame that paces the recording (on the camera's thread).
  std::function<void()> onCameraFrame;
  // The stop at the schedule's end moment, and the call made once a stop
  // has finished its file.
  std::function<void()> onScheduledStop, onRecordingFinished;
  // The shutdown after a scheduled recording (none: the real one).
  std::function<int()> shutdownCall;
  // The recorder's state machine (filled by installRecordingControl) and
  // the schedule that watches it (installScheduleControl).
  RecordingStateMachine* recordingState = nullptr;
  ScheduleControl* scheduleControl = nullptr;
  // The corner markers of window and region targets as the recorder uses
  // them (installCornerMarkers; a flashing frame marks the range).
  CornerMarkers* cornerMarkers = nullptr;
};
