// The close's first decision and its two combined lines (see ShutdownRules.h).
#include "ShutdownRules.h"

// The tests run in a fixed priority. A close while settings load ends early before anything else
// is looked at, and a running preview is refused ahead of a recording, so with both only the
// preview message appears. Only scheduleState 1 asks; 0 and 2 fall through to tearDown.
CloseStep firstCloseStep(const CloseState& s) {
  if (s.loadingSettings) return CloseStep::closeEarly;
  if (s.previewRunning) return CloseStep::refusePreview;
  if (s.recordingExists) return CloseStep::refuseRecording;
  if (s.scheduleState == 1) return CloseStep::askSchedule;
  return CloseStep::tearDown;
}

// Both boxes must be on. For example, special on but not kept gives false.
bool keepDisplaySpecialLine(bool specialOn, bool keepSpecial) { return specialOn && keepSpecial; }

// The display setting wins: with displaySpecialOn true the result is false whatever the two camera
// boxes say.
bool cameraSpecialLine(bool displaySpecialOn, bool videoSpecialOn, bool keepVideoSpecial) {
  return !displaySpecialOn && videoSpecialOn && keepVideoSpecial;
}
