// The Flash export's event sounds: the export's WAV cut at long silences into
// segments, each started at a movie frame and at most 30 seconds long, written
// as "lsflashqz<N>.wav" beside "lsflashqz.set" (one int32 start frame per
// segment) for the SWF maker. The noise-removal offer before the cut is the
// caller's. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "System.h"

struct EventSoundSegment {
  int64_t start = 0;   // byte offset into the samples (0 = first byte after the 44-byte header)
  int64_t length = 0;  // bytes
  bool operator==(const EventSoundSegment& o) const { return start == o.start && length == o.length; }
};

// Silence is one exact sample value (128 for 8-bit, 0 for 16-bit); a silent
// run of this many bytes or more, or one reaching the end, parts two sounds.
constexpr int64_t kEventSoundMinSilence = 1000;
constexpr double kMaxEventSoundSeconds = 30.0;

// Called every n / 100 bytes of the scan with the percent; false cancels.
using EventSoundScanProgress = std::function<bool(int percent)>;

// The sound runs of 8- or 16-bit samples (16-bit compared as whole samples at
// even offsets); false when cancelled. Other widths give no runs.
bool findSoundRuns(const uint8_t* data, std::size_t n, int bits, std::vector<EventSoundSegment>& runs,
                   const EventSoundScanProgress& progress = nullptr);
// Joins each segment with the next while fewer than kEventSoundMinSilence
// bytes lie between them.
void mergeCloseSegments(std::vector<EventSoundSegment>& segments);
// Moves each start just after the start of its movie frame (16-bit: the
// first even offset after it), keeping its end; segments left with no bytes
// go.
void alignSegmentsToFrames(std::vector<EventSoundSegment>& segments, float bytesPerMovieFrame, int bits);
// 30 seconds rounded down to whole movie frames, in bytes, rounded down again
// to whole sample frames (blockAlign), so that every piece cut at its
// multiples starts on a sample. 0 when a frame is longer than that.
int64_t eventSoundMaxLength(int32_t msPerFrame, int32_t bytesPerSecond, int blockAlign);
// Cuts every segment longer than maxLen into maxLen pieces; a rest below a
// tenth of maxLen joins the last piece, a longer one is a piece of its own.
// The pieces after the first are appended to the list. maxLen < 1: no cut.
void limitSegmentLengths(std::vector<EventSoundSegment>& segments, int64_t maxLen);

// The whole cut of a WAV's samples, with each segment's movie frame (start /
// bytesPerMovieFrame, truncated); false when cancelled.
struct EventSoundPlan {
  std::vector<EventSoundSegment> segments;
  std::vector<int32_t> startFrames;
};
bool planEventSounds(const uint8_t* data, std::size_t n, int bits, int channels, int32_t bytesPerSecond,
                     int32_t msPerFrame, EventSoundPlan& plan, const EventSoundScanProgress& progress = nullptr);

// A WAV holding the source's 44-byte header (sizes set for length bytes)
// and length bytes of its samples from start. 1 written; 0 when start or
// length is negative, the range passes the source's samples, or a file
// cannot be opened or written (no target is left then).
int copyWavSegment(const AnsiString& sourceWav, const AnsiString& targetWav, int64_t start, int64_t length);

// Deletes an earlier export's "lsflashqz.set" and "lsflashqz<N>.wav" for
// N = 0, 1, ... up to the first missing one, all but keep. folder ends in a
// separator.
void deleteEventSoundFiles(const AnsiString& folder, const AnsiString& keep = AnsiString());

// The progress window of the segment job, when one is shown.
class EventSoundProgress {
public:
  virtual ~EventSoundProgress() = default;
  virtual void begin(const AnsiString& label, int maximum) = 0;
  // Sets the bar, repaints and pumps messages; false once the user closed it.
  virtual bool step(int position) = 0;
};

// Cuts wavPath (44-byte header, 8- or 16-bit samples) and writes the segment
// files and "lsflashqz.set" into folder (ending in a separator), after
// deleting an earlier export's files (never the input); then deletes the
// input. 1 done; -1 when the WAV cannot be read, is neither 8- nor 16-bit or
// has no byte rate, when msPerFrame is not positive, or when the user closed
// the progress window (segments written so far stay for the next clean-up).
int writeFlashEventSounds(const AnsiString& wavPath, const AnsiString& folder, int32_t msPerFrame,
                          EventSoundProgress* progress);
