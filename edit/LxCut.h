// The .lx cut (TLXjqForm's "截取"): index lines [selStart, selEnd) of an .lx
// recording copied into a new recording with its sound side files cut to
// the same time. Frame records are whole pictures and go over byte for byte:
//
//   header      the source's, frameCount = selEnd - selStart;
//   records     each record lines selStart .. selEnd - 1 name, once, in
//               line order, as it is stored (a well-formed source: its bytes
//               from line selStart's record up to the record after the last
//               kept line's; bytes no line names stay behind, so that the
//               cut's records tile);
//   index       each kept line, rebased to where its record now lies (from
//               40);
//   mouse list  the events of frames selStart .. selEnd - 1, numbered from 0;
//   sound       side files 1 to 3 sliced (WavSlice) from selStart x
//               msPerFrame to selEnd x msPerFrame ms; a missing one is
//               skipped.
//
// The target is never the source or one of its side files (refused with
// "无法覆盖 " and the path before anything is deleted); its old side files
// go with it. A damaged source ("此LX文件格式不能识别,") writes nothing; a
// cancel (the progress window closed during the copy), a failed write or a
// side file that cannot be written ("截取声音失败," and its path) leaves
// neither the target nor its side files. Portable.
#pragma once

#include "EditJob.h"
#include "System.h"

// The message of a range that is empty or reversed.
extern const char kCutRangeMessage[];

EditResult cutLxRecording(const AnsiString& source, int selStart, int selEnd, const AnsiString& target,
                          FormatsHost& host, const ExeJobProgress& progress = ExeJobProgress());
