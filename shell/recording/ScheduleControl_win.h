// Scheduled recording on the main form: the schedule page's button
// "开始定时" / "取消定时" with its checks, the schedule's decisions on every
// record tick (the wait's one-second timer and a scheduled recording's own
// ticks), the manual start during a wait, the end of a schedule whose start
// the start command refused, and the shutdown after a scheduled stop. The
// start and stop themselves are the recording control's. Windows only.
#pragma once

class TMainForm;
class ScheduleControl;

// The lParam of the record tick message when the schedule's own timer sent
// it: such a tick drives only the schedule, never a recording's capture (one
// still queued when a recording starts would add a picture).
constexpr long kScheduleTickMark = 0x53434844;  // "SCHD"

// Wraps the recording control's hot-key and tick hooks and fills
// onRecordingFinished. Called once, after installRecordingControl. The
// environment variable VIDORRA_SHUTDOWN_LOG names a file that takes a line
// instead of the real shutdown (the test runs' stand-in: under Wine a real
// one would end the test's own processes).
void installScheduleControl(TMainForm& form);

// The wait is over (the button, a confirmed manual start, closing the main
// form): the recorder's state machine leaves it too.
void leaveScheduleWait(ScheduleControl& control);
