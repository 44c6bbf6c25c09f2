// What the schedule page's "开始定时" checks before a wait may begin, in the
// order the user meets the messages: the frame rate, the range of a region
// target, the output names, the sound side file, the window target, then the
// two moments (with the question for a span longer than one day); before
// them all, a camera target's output. The file system is reached through
// ScheduleFiles so that the checks run natively against a fake. Portable.
#pragma once

#include "RecordingNames.h"
#include "Schedule.h"
#include "System.h"

class ScheduleFiles {
public:
  virtual ~ScheduleFiles() = default;
  virtual bool exists(const AnsiString& path) = 0;
  // False when the file is still there afterwards.
  virtual bool remove(const AnsiString& path) = 0;
};

// The page's choices as the user left them.
struct ScheduleChoices {
  AnsiString frameRate;  // Edit9
  OutputChoice output = OutputChoice::Lx;
  bool regionTarget = false, windowTarget = false;
  bool cameraTarget = false, cameraConfigured = false;
  AnsiString x1, y1, x2, y2;  // Edit3 to Edit6
  int screenWidth = 0, screenHeight = 0;
  AnsiString folder, name;    // Edit2, Edit1
  double start = 0, end = 0;  // the moments from the pickers
  double now = 0;             // the local clock, read once
};

extern const char* const kScheduleFrameRateWrong;
extern const char* const kScheduleRangeWrong;
extern const char* const kScheduleWindowTarget;
extern const char* const kScheduleCameraNotSetUp;
extern const char* const kScheduleCameraNotice;

struct ScheduleCheckResult {
  // Empty when every check passed.
  AnsiString message;
  // The moments passed, but the span is longer than a day: the wait begins
  // only when the user confirms kScheduleLongerThanDayQuestion.
  bool askLongerThanDay = false;
  // Shown on the way, the checks going on (a camera not set up yet).
  AnsiString warning;
  // Shown just before the wait begins (a camera target's notice).
  AnsiString beforeWait;
};

// The checks before the wait, stopping at the first failure. An existing
// sound side file (folder + name + "1.wav") is deleted on the way, as the
// recording would delete it at its start.
ScheduleCheckResult checkScheduleStart(const ScheduleChoices& c, ScheduleFiles& files);
