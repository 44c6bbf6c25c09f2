// The arithmetic of writing an AVI from an .lx recording, apart from the
// AVIFile calls (shell/browser/LxToAvi_win.cpp): how many video samples and
// at what rate, where the cursor stands in the in-between samples of frame
// expansion, and how the sound side file is copied in 100,000-byte blocks.
// Portable; nothing here touches a file or the platform.
//
// Frame expansion: every recorded frame n is one sample with its own cursor;
// before the next frame come m - 1 in-between samples that repeat frame n's
// picture and move only the cursor towards frame n + 1's position. The last
// frame is never expanded.
#pragma once

#include <cstdint>

#include "ByteSource.h"
#include "Classes.h"
#include "System.h"

// 1 + (frameCount - 1) x expansion; 0 for a recording without frames.
int64_t lxAviSampleCount(int frameCount, int expansion);
// The video stream's rate at scale 1: samples per second.
int lxAviStreamRate(int framesPerSecond, int expansion);
// The sample that shows recorded frame n with its own cursor.
int64_t lxAviFrameSample(int frame, int expansion);

// How many in-between samples keep the cursor where frame n left it: half of
// the expansion (rounded down) when the mouse list holds an event of frame n
// (its frame number is every eighth line, from line 0), else 0. A line that
// is no number is no event.
int lxAviHoldCount(const TStringList& mouseList, int frame, int expansion);

// A cursor position read from a frame record; `shown` is false when the
// frame has no cursor block.
struct LxCursorAt {
  bool shown = false;
  int x = 0, y = 0;
};
// Where in-between sample i (1 .. m - 1) of frame n draws frame n's cursor:
// at frame n's position while i <= hold, or when either frame shows no
// cursor ((-1000, -1000)); otherwise a step of i/m of the way to frame
// n + 1's position, truncated towards zero. `shown` false: no cursor at all
// (frame n has no cursor block, or marks its cursor as not shown).
LxCursorAt lxAviInBetweenCursor(const LxCursorAt& from, const LxCursorAt& to, int i, int expansion,
                                int hold);

// The sound copy: blocks of whole samples in a 100,000-byte buffer, then the
// rest. Sample positions are contiguous: nothing is skipped or repeated
// whatever the sample size.
constexpr int32_t kAviSoundBlockBytes = 100000;
struct AviSoundBlock {
  int64_t firstSample = 0;
  int32_t samples = 0;
  int32_t bytes = 0;
};
struct AviSoundCopyPlan {
  int64_t length = 0;         // samples in the side file
  int32_t sampleSize = 0;     // bytes of one sample
  int32_t samplesPerBlock = 0;
  int64_t fullBlocks = 0;
  int progressMaximum = 1;    // fullBlocks - 1, at least 1
  AviSoundBlock block(int64_t b) const;  // b < fullBlocks
  AviSoundBlock rest() const;            // may hold 0 samples
};
// False when the stream's figures cannot be copied through the buffer: a
// sample size of 0 or below (the platform reads a broken file so) or above
// the buffer, or a negative length.
bool planAviSoundCopy(int64_t lengthSamples, int32_t sampleSize, AviSoundCopyPlan& plan);

// Whether the side file may be handed to the platform's WAV reader, which
// divides by the block alignment and trusts the format: a RIFF WAVE file
// with a data chunk and a fmt chunk of at least 16 bytes whose channel
// count, rate and block alignment are above 0.
bool lxAviSoundFileUsable(ByteSource& wav);

// The progress window's label: "共" N "帧" before the frames, with
// ",正在处理第" n + 1 "帧" while frame n is written.
AnsiString lxAviFramesLabel(int frameCount);
AnsiString lxAviFrameLabel(int frameCount, int frame);
