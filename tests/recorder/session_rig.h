// A recording session as the main form holds one, for tests that drive it
// over a platform of their own: the recorder's state, a pacer whose posted
// tick messages are only counted, the process's tick count, and one timer
// period handled as the GUI thread would handle the message it posts.
#pragma once

#include <memory>

#include "RecordingSession.h"

struct SessionRig {
  RecordingStateMachine state;
  int posted = 0;
  TickPacer pacer{[this] {
    ++posted;
    return true;
  }};
  int64_t tickCounter = 0;
  RecordingSession session;

  SessionRig(const LxHeader& header, std::unique_ptr<RecordingOutput> output, RecorderPlatform& platform,
             const SessionOptions& options = SessionOptions())
      : session(header, std::move(output), platform, options, state, pacer, tickCounter) {}

  void period() {
    const int before = posted;
    session.pacer().onTimer();
    if (posted > before) session.onTick();
  }
};
