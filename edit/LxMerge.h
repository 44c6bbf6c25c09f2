// The .lx merge (TLXhcForm): 2 to 10 .lx recordings of one picture size
// joined in list order into a new recording, and their sound side files into
// one side file of it.
//
//   header      the reference's (the file added to the empty list) with
//               frameCount the sum, soundSource 0, and hasCursor 1 when any
//               input has cursor blocks;
//   records     an input with cursor blocks, or any input when none has
//               them, gives each record its first frameCount index lines
//               name, once, in index order, as it is stored (a well-formed
//               input: its records from 40 up to its lists; bytes no line
//               names stay behind, so that the joined records tile); an
//               input without cursor blocks in a join with some gains a
//               block per index line: (-1000, -1000) and the first cursor
//               input's first icon, then its image as stored;
//   lists       each input's first frameCount index lines, rebased to where
//               their records now lie; the mouse events of inputs with
//               cursor blocks, their frame numbers moved by the frames
//               before them;
//   sound       one side file of the kind of the first input that has one:
//               each input's samples when its format equals that file's,
//               else silence of its playing time (frameCount x msPerFrame,
//               WavSlice's silenceBytes).
//
// The result is never an input or an input's side file ("无法覆盖 " and the
// path, before anything is deleted); the inputs are read again and checked
// as a whole before the result is created: a damaged input or one whose
// picture size no longer matches writes nothing. A cancel or a failed write
// leaves no result and no side file of it. Portable.
#pragma once

#include <vector>

#include "EditJob.h"
#include "LxFile.h"
#include "System.h"

constexpr int kMaxMergeInputs = 10;

// What adding a file to the list does: the reference's checks in order.
struct MergeAddCheck {
  enum Kind { Add, Refuse, Ask } kind = Add;
  AnsiString text;  // the refusal, or the question (OK adds the file)
};
MergeAddCheck checkLxMergeAddition(bool listEmpty, const LxHeader& reference, const LxHeader& added);

// The count's refusal ("必须加入两个以上的LX文件进行合成", "加入的LX文件不能超过10个"), or "".
AnsiString lxMergeCountRefusal(int count);

// Reads the 40-byte header of a recording; false (nothing said) when it
// cannot.
bool readLxHeaderFile(const AnsiString& path, LxHeader& header);

EditResult mergeLxRecordings(const std::vector<AnsiString>& inputs, const LxHeader& reference, const AnsiString& result,
                             FormatsHost& host, const ExeJobProgress& progress = ExeJobProgress());
