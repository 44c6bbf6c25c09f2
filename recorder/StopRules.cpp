// The size and disk rule, stop acceptance and the recorder's state machine.
#include "StopRules.h"

namespace {
// Zero or negative sizes count as 0, and each division truncates: 1,048,575 bytes is 0 MiB.
int64_t wholeMiB(int64_t bytes) { return bytes <= 0 ? 0 : bytes / 1024 / 1024; }
}  // namespace

SizeCheckResult sizeCheck(const SizeCheckInput& in) {
  SizeCheckResult r;
  if (!in.output) return r;
  const OutputSpace space = in.output->space(wholeMiB(in.outputBytes), wholeMiB(in.soundBytes));
  // The limit is strict, so exactly 1948 MiB passes. A split does not return early, so the disk
  // rule below can still add a stop.
  if (space.towardsLimit > kMaxOutputMiB) {
    if (!in.output->splitsAtSizeLimit()) {
      r.stop = true;
      r.message = "文件大小接近2G,自动停止";
      return r;
    }
    r.split = true;
  }
  // A freeMiB of 0 or less skips this rule. With 500 MiB free and 250 still needed to finish, 250
  // < 300 stops the recording.
  if (in.freeMiB > 0 && in.freeMiB - space.toFinish < kMinFreeMiB) {
    r.stop = true;
    r.message = "硬盘空间不足(<300M),自动停止";
  }
  return r;
}

bool stopAccepted(StopReason reason, int framesInTime, int msPerFrame) {
  if (reason != StopReason::User) return true;
  // The check counts intervals after the first frame. At 40 ms a frame, 27 frames give 26 x 40 =
  // 1040 and are accepted, while 26 frames give exactly 1000 and are refused.
  return int64_t(framesInTime - 1) * msPerFrame > 1000;
}

bool RecordingStateMachine::startWaiting() {
  if (state_ != RecorderState::Idle || schedule_ != ScheduleState::Off) return false;
  schedule_ = ScheduleState::Waiting;
  return true;
}

bool RecordingStateMachine::cancelWaiting() {
  if (schedule_ != ScheduleState::Waiting) return false;
  schedule_ = ScheduleState::Off;
  return true;
}

bool RecordingStateMachine::scheduledStartDue() {
  if (schedule_ != ScheduleState::Waiting || state_ != RecorderState::Idle) return false;
  schedule_ = ScheduleState::Running;
  return true;
}

bool RecordingStateMachine::start() {
  if (state_ != RecorderState::Idle) return false;
  // A manual start drops a pending wait, but a Running schedule stays as it is.
  if (schedule_ == ScheduleState::Waiting) schedule_ = ScheduleState::Off;
  state_ = RecorderState::Recording;
  return true;
}

bool RecordingStateMachine::pause() {
  if (state_ != RecorderState::Recording) return false;
  state_ = RecorderState::Paused;
  return true;
}

bool RecordingStateMachine::resume() {
  if (state_ != RecorderState::Paused) return false;
  state_ = RecorderState::Recording;
  return true;
}

bool RecordingStateMachine::requestStop(StopReason reason, int framesInTime, int msPerFrame) {
  if (state_ != RecorderState::Recording && state_ != RecorderState::Paused) return false;
  if (!stopAccepted(reason, framesInTime, msPerFrame)) return false;
  // The state before the stop is kept so that queryAnswer can report it while stopping.
  stoppedFrom_ = state_;
  state_ = RecorderState::Stopping;
  return true;
}

bool RecordingStateMachine::finishStop() {
  if (state_ != RecorderState::Stopping) return false;
  state_ = RecorderState::Idle;
  schedule_ = ScheduleState::Off;
  return true;
}

// This applies from any state, unlike the guarded moves above.
void RecordingStateMachine::abandonStart() {
  state_ = RecorderState::Idle;
  // A scheduled start that could not begin must not leave the schedule
  // claiming a recording runs.
  if (schedule_ == ScheduleState::Running) schedule_ = ScheduleState::Off;
}

int RecordingStateMachine::queryAnswer() const {
  // A stop from Paused answers 3 until finishStop; a stop from Recording answers 2.
  RecorderState s = state_ == RecorderState::Stopping ? stoppedFrom_ : state_;
  switch (s) {
    case RecorderState::Idle: return 1;
    case RecorderState::Paused: return 3;
    default: return 2;
  }
}
