// What the user is told after a recording has stopped, in the order it is
// shown: the AVI's report, the still-picture notice, why the recording
// stopped, what became of the file, and how much sound had to be made up.
// Each text comes once: a reason that is the same as the unclean finish's
// message is not said twice, and a full disk is told in one message that
// says where the recording is and, for a direct output left unfinished, what
// selecting it in the recording list once room has been made does: finish
// it, or, when not even its short tail was written, repair it into a new
// file. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "RecordingOutput.h"
#include "System.h"

// The stop's message for a failed write or tick.
extern const char* const kRecordingErrorText;  // "录制过程发生错误，已停止录制"

struct StopFacts {
  OutputKind kind = OutputKind::Lx;
  AnsiString path;         // the output's file as the finish left it (".exw", ".avw": unfinished)
  AnsiString aviReport;    // the direct AVI's report, or ""
  AnsiString stillNotice;  // the still-picture watch's notice, or ""
  AnsiString stopMessage;  // why the session stopped itself, or ""
  AnsiString failureText;  // what the output said of its failure, or ""
  bool clean = true;       // the finish completed the file
  bool diskFull = false;   // a write of the pictures or of the finish found the disk full
  bool needsRepair = false;  // the unfinished file lacks the tail its finishing reads
  int64_t soundMissingMs = 0;  // sound the stop had to pad with silence
};

std::vector<AnsiString> stopMessages(const StopFacts& facts);
