// What the trial player (TPlayForm) decides, apart from its window: the
// timer period of a rate, the check of a recording before the first tick,
// the frame each tick shows and how playback ends, when a pause is allowed,
// the sound's span for a range, and where the picture goes on the screen.
// Portable: the form does the drawing, the timer and the sound device.
//
// The check reads everything the ticks will rely on through the formats
// library's bounded readers (header, both lists, the record of every frame
// to be played), so that a damaged file is refused once, with one message,
// before any tick runs.
#pragma once

#include <cstdint>

#include "Classes.h"
#include "LxFile.h"
#include "System.h"

// The period of the play timer in milliseconds: trunc(1000 / rate), at least
// 1; -1 for a rate that is not above 0 (or not a number).
int trialPlayPeriodMs(float framesPerSecond);

// A picture larger than this either way is taken for damage.
constexpr int kTrialPlayMaxSide = 16384;

// The recording as the ticks will read it.
struct TrialPlaySource {
  LxHeader header{};
  TStringList index;  // mainframelist
  TStringList mouse;  // mouselist
  int frameCount = 0;
};

// Reads and checks the recording for playing frames rangeStart up to (not
// including) rangeEnd, or to the end when rangeEnd is 0 or less. 1, or -1
// with the message to show in `message`.
int readTrialPlaySource(TStream& in, int rangeStart, int rangeEnd, TrialPlaySource& source,
                        AnsiString& message);

// What a tick does.
enum class TrialStep {
  Idle,         // paused: nothing
  Draw,         // show frame current()
  RangeEnd,     // the range's end frame is reached: "试放结束" without drawing it
  DubbingDone,  // the last frame was shown: save the recorded sound
  Loop,         // the last frame was shown: start again from the range start
  End,          // the last frame was shown: "试放结束"
};

// The frame position of one run, from the first frame to its end.
class TrialPlayCursor {
public:
  TrialPlayCursor(int frameCount, int rangeStart, int rangeEnd, bool dubbing)
      : frameCount_(frameCount), rangeEnd_(rangeEnd), dubbing_(dubbing), current_(rangeStart) {}

  int current() const { return current_; }
  bool playing() const { return playing_; }
  void setPlaying(bool on) { playing_ = on; }
  // One tick; `loop` is the check mark of "循环播放" (ignored while dubbing).
  TrialStep step(bool loop);
  // A pause or resume is refused on the last frame and past it.
  bool canPause() const { return current_ < frameCount_ - 1; }

private:
  int frameCount_;
  int rangeEnd_;
  bool dubbing_;
  int current_;
  bool playing_ = true;
};

// The sound to play along: from 0 to the end for a whole recording, else
// from rangeStart x msPerFrame to rangeEnd x msPerFrame milliseconds.
struct TrialSoundSpan {
  bool whole = true;
  uint32_t fromMs = 0, toMs = 0;
};
TrialSoundSpan trialSoundSpan(int rangeStart, int rangeEnd, int msPerFrame);

// Where Image1 goes in an area of areaWidth x areaHeight: a picture wider
// (higher) than the area takes the area's whole width (height) from 0,
// otherwise it is centred at its own size. fits: it fits both ways.
struct TrialImagePlace {
  int left = 0, top = 0, width = 0, height = 0;
  bool fits = true;
};
TrialImagePlace placeTrialImage(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);
