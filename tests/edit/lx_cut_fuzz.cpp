// libFuzzer target: the .lx cut over an arbitrary file read as an .lx
// recording. The first two bytes choose the range (-1 .. 62 each, so empty
// and reversed ranges come too), the third whether a sound side file is
// there (bit 0) and the progress step that closes the window (the rest,
// from 1; 0: never); the rest is the recording. A cut that does not finish
// leaves neither the target nor a side file of it; a finished one holds the
// records the kept lines name and nothing else, so the .lx checker walks it
// whatever lay between records in the fuzzed file; and of a recording the
// checker reads, its index lines naming the records it walks, it reads so
// too, one index line a frame of the range.
#include <cstddef>
#include <cstdint>

#include "LxCut.h"
#include "edit_fixtures.h"
#include "edit_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int selStart = data[0] % 64 - 1, selEnd = data[1] % 64 - 1, choice = data[2];
  const Bytes source(data + 3, data + size);
  static TempDir dir;
  writeAll(dir.file("src.lx"), source);
  std::filesystem::remove(dir.file("src1.wav"));
  if (choice & 1) writeAll(dir.file("src1.wav"), exewrite::wav(2000));
  for (const char* n : {"cut.lx", "cut1.wav", "cut2.wav", "cut3.wav"}) std::filesystem::remove(dir.file(n));

  ExeJobProgress progress;
  const int stopAt = choice >> 1;
  progress.step = [&](int position) { return stopAt == 0 || position != stopAt - 1; };
  SilentHost host;
  const EditResult r = cutLxRecording(dir.path("src.lx"), selStart, selEnd, dir.path("cut.lx"), host, progress);
  if (r != EditResult::Done) {
    for (const char* n : {"cut.lx", "cut1.wav", "cut2.wav", "cut3.wav"})
      editfuzz::abortIf(editfuzz::exists(dir.file(n)), "an unfinished cut left a file");
    return 0;
  }
  editfuzz::abortIf(selEnd <= selStart, "an empty range was cut");
  editfuzz::mustWalkLx(readAll(dir.file("cut.lx")));
  if (!editfuzz::passes([&] { editfix::lineRecords(lxcheck::parseLx(source)); })) return 0;
  lxcheck::ParsedLx p;
  editfuzz::mustPass([&] {
    p = lxcheck::parseLx(readAll(dir.file("cut.lx")));
    editfix::lineRecords(p);
  });
  editfuzz::abortIf(p.header[3] != selEnd - selStart || int(p.frameLines.size()) != selEnd - selStart,
                    "the cut's frame count is not the range's");
  return 0;
}
