// An .lx recording as the editors read it before cutting or joining it:
// the header, the two lists and the frame index as offsets, every one of
// them checked against the file, so that the bytes the editors copy are
// whole frame records and the offsets they write point at them. A file
// that fails a check is damaged: the editors say so and write nothing.
// Both editors copy the records lines name into their output one way: each
// record once, so that what they write holds records and nothing else.
// Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ByteSource.h"
#include "Classes.h"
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

// The records index lines [from, to) of a source read above name, laid out
// from `base` on in a new recording: each record once, in line order, as it
// is stored, so that bytes between records that no line names stay behind
// and the copied records tile. Records that follow one another in the
// source make one run: a well-formed source's range is one run, its bytes
// as they were.
struct LxRecordCopy {
  std::string index;  // each line's new offset, a line ("\r\n") each
  std::vector<std::pair<int64_t, int64_t>> runs;  // source offset, length
  int64_t bytes = 0;  // all the runs
};
LxRecordCopy planLxRecordCopy(const LxEditSource& lx, int from, int to, int64_t base);

// Copies the plan's runs from `in` to `out`'s position in pieces of a MiB;
// before each piece step(MiB copied so far) is asked, and false from it
// stops the copy (false returned). Read and write failures raise.
bool copyLxRecords(TStream& in, const LxRecordCopy& plan, TStream& out, const std::function<bool(int)>& step);
