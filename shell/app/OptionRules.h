// The decisions behind the main window's option pages that need no window:
// which selection the generate-mode pages work on, the sound-source choice
// written into a recording's header, the frame rate of the compressor's test
// stream, and the texts the pages show. Portable: it never includes
// <windows.h>, and it writes a recording only after checking what it is.
#pragma once

#include <functional>

#include "System.h"

namespace OptionText {
// The generate-mode page commands without an .lx recording selected.
extern const char* const kSelectLxRecording;
// Direct recording turned off.
extern const char* const kRecordThenGenerate;
// Before the AVI compressor choice.
extern const char* const kCompressorAdvice;
extern const char* const kWmvMissing;
extern const char* const kCaptureLayered;
extern const char* const kScratchAviFailed;
extern const char* const kCompressedStreamFailed;
}  // namespace OptionText

// True for a selection whose extension, lower-cased, is ".lx".
bool isLxRecordingName(const AnsiString& path);

// Writes source (1 live, 2 dubbed, 3 imported) as the int32 at byte 32 of
// the recording at path, its header's soundSource. Only a finished .lx of
// version 6 or later is written: another file (an EXE, an older or cut-off
// recording, one too short to hold a header before its trailer), a source
// outside 1..3 or a file that cannot be opened for writing stays unchanged,
// and the answer is false. A recording that already reads as that source
// (a stored value outside 1..3 reads as 1) is not written; the answer is
// then true.
bool writeLxSoundSource(const AnsiString& path, int source);

// The frame rate of the compressor's test stream from the playback-rate
// box: the number's whole part, at least 1 (an empty, fractional below 1,
// negative or unreadable text gives 1), at most 2147483647.
int compressorTestRate(const AnsiString& text);

// Where the compressor's scratch AVI goes: folder + name + ".avi", or, when
// a file of that name exists (a recording must never be overwritten and
// deleted by the test), folder + name + "~" + n + ".avi" for the first free
// n up to 999; "" when none is free.
AnsiString scratchAviPath(const AnsiString& folder, const AnsiString& name,
                          const std::function<bool(const AnsiString&)>& exists);
