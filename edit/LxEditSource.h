// An .lx recording as the editors read it before cutting or joining it:
// the header, the two lists and the frame index as offsets, every one of
// them checked against the file, so that the bytes the editors copy are
// whole frame records and the offsets they write point at them. A file
// that fails a check is damaged: the editors say so and write nothing.
// Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "LxFile.h"

struct LxRecordSpan {
  int64_t length = 0;       // the whole record
  int64_t imagePos = 0;     // the image's bytes (after its int32 length)
  int32_t imageLength = 0;
};

// The record at `at` when it lies whole before `end`: cursor block (flag 1;
// an icon length below 1 has no bytes), image length and image. False
// otherwise.
bool readLxRecordSpan(ByteSource& src, int64_t at, int64_t end, LxRecordSpan& span);

struct LxEditSource {
  LxHeader header{};
  int64_t size = 0;
  int64_t recordsEnd = 0;      // the mouse list's text starts here; records lie in [40, recordsEnd)
  int64_t frameListStart = 0;  // the index's text
  std::string mouseText;
  std::vector<int64_t> index;  // one offset a line
  std::vector<int64_t> recordLength;  // the whole record each line names
};

// False for a file that is not a whole recording: no "qorvimlxs" trailer,
// lists that do not fit between the header and the trailer, a picture of no
// size, a negative frameCount or fewer index lines than it, or an index line
// that is no number or names no whole record inside [40, recordsEnd).
bool readLxEditSource(ByteSource& src, LxEditSource& out);
