// libFuzzer target: the .lx merge of an arbitrary file read as an .lx
// recording with a well-formed recording of its picture size. The first byte
// chooses the order (bit 0: the fuzzed file first), whether the good one
// has cursor blocks (bit 1) and a sound side file (bit 2), and the progress
// step that closes the window (the rest, from 1; 0: never); the rest is the
// recording. A merge that does not finish leaves neither the result nor a
// side file of it; a finished one holds the records the inputs' index lines
// name and nothing else, so the .lx checker walks it whatever lay between
// records in the fuzzed file (the one record the checker refuses and the
// merge copies as it is: a cursor block with an icon length below 0); and
// of inputs the checker reads, their index lines naming the records it
// walks, it reads so too, one index line a frame of the two.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "LxMerge.h"
#include "edit_fixtures.h"
#include "edit_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + 40) return 0;
  const int choice = data[0];
  const Bytes fuzzed(data + 1, data + size);
  LxHeader header;
  std::memcpy(&header, fuzzed.data(), sizeof header);
  if (header.width < 8 || header.width > 64 || header.height < 1 || header.height > 64) return 0;

  static TempDir dir;
  editfix::LxRecipe r;
  r.w = header.width;
  r.h = header.height;
  r.records = 3;
  r.cursor = choice & 2;
  r.mouse = editfix::event(1);
  writeAll(dir.file("good.lx"), editfix::lx(r));
  writeAll(dir.file("odd.lx"), fuzzed);
  std::filesystem::remove(dir.file("good1.wav"));
  if (choice & 4) writeAll(dir.file("good1.wav"), exewrite::wav(3000));
  for (const char* n : {"m.lx", "m1.wav", "m2.wav", "m3.wav"}) std::filesystem::remove(dir.file(n));

  std::vector<AnsiString> inputs{dir.path("good.lx"), dir.path("odd.lx")};
  if (choice & 1) std::swap(inputs[0], inputs[1]);
  LxHeader reference;
  if (!readLxHeaderFile(inputs[0], reference)) return 0;
  ExeJobProgress progress;
  const int stopAt = choice >> 3;
  progress.step = [&](int position) { return stopAt == 0 || position != stopAt - 1; };
  SilentHost host;
  const EditResult result = mergeLxRecordings(inputs, reference, dir.path("m.lx"), host, progress);
  if (result != EditResult::Done) {
    for (const char* n : {"m.lx", "m1.wav", "m2.wav", "m3.wav"})
      editfuzz::abortIf(editfuzz::exists(dir.file(n)), "an unfinished merge left a file");
    return 0;
  }
  const Bytes merged = readAll(dir.file("m.lx"));
  editfuzz::mustWalkLx(merged);
  if (!editfuzz::passes([&] { editfix::lineRecords(lxcheck::parseLx(fuzzed)); })) return 0;
  lxcheck::ParsedLx p;
  editfuzz::mustPass([&] {
    p = lxcheck::parseLx(readAll(dir.file("m.lx")));
    editfix::lineRecords(p);
  });
  editfuzz::abortIf(p.header[3] != 3 + header.frameCount || int(p.frameLines.size()) != p.header[3],
                    "the merge's frame count is not the inputs' sum");
  return 0;
}
