// libFuzzer target: the EXE merge of an arbitrary file read as an EXE
// recording with a second recording: a scene of its picture size and codec
// when it has one the scene can draw, else the same file again. The first
// byte chooses the order (bit 0: the fuzzed file first) and the progress
// step that closes the window (the rest, from 1; 0: never); the rest is the
// recording. Pictures above a quarter megapixel are left out to keep the
// runs short. A merge that does not finish leaves neither the output nor a
// temporary WAV; a finished one of inputs the EXE checker replays
// replays through it too, with the inputs' frames.
#include <cstddef>
#include <cstdint>

#include "ExeMerge.h"
#include "edit_fuzz.h"
#include "../convert/exe_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int choice = data[0];
  static TempDir dir;
  writeAll(dir.file("odd.exe"), Bytes(data + 1, data + size));
  LxHeader header;
  ExePlaySettings settings;
  if (!readExeHeaderAndSettings(dir.path("odd.exe"), header, settings) ||
      int64_t(header.width) * header.height > (1 << 18))
    return 0;
  int otherFrames = header.frameCount;
  if (header.width >= 12 && header.width <= 64 && header.height >= 8 && header.height <= 64 &&
      settings.imageCodec >= 0 && settings.imageCodec <= 3) {
    scene::Recipe r;
    r.w = header.width;
    r.h = header.height;
    r.codec = settings.imageCodec;
    r.frames = 4;
    r.cursor = choice & 2;
    r.soundPacking = choice & 4 ? 2 : 0;
    writeAll(dir.file("other.exe"), scene::build(r));
    otherFrames = r.frames;
  } else {
    writeAll(dir.file("other.exe"), Bytes(data + 1, data + size));
  }
  writeAll(dir.file("play.dat"), Bytes(90, 'P'));
  std::filesystem::remove(dir.file("m.exe"));

  ExeMergeRequest q;
  q.inputs = {dir.path("odd.exe"), dir.path("other.exe")};
  if (choice & 1) std::swap(q.inputs[0], q.inputs[1]);
  if (!readExeHeaderAndSettings(q.inputs[0], q.firstHeader, q.firstSettings)) return 0;
  q.target = dir.path("m.exe");
  q.stubPath = dir.path("play.dat");
  q.templ.playerSize = 90;
  q.unpackWav = dir.path("exehcwavtmp.wav");
  q.joinedWav = dir.path("exehcallwavtmp.wav");
  ExeJobProgress progress;
  const int stopAt = choice >> 3;
  progress.step = [&](int position) { return stopAt == 0 || position != stopAt - 1; };
  SilentHost host;
  const EditResult r = mergeExeRecordings(q, host, progress);
  editfuzz::abortIf(editfuzz::exists(dir.file("exehcwavtmp.wav")) || editfuzz::exists(dir.file("exehcallwavtmp.wav")),
                    "a temporary WAV stayed");
  if (r != EditResult::Done) {
    editfuzz::abortIf(editfuzz::exists(dir.file("m.exe")), "an unfinished merge left its output");
    return 0;
  }
  if (!editfuzz::passes([&] { execheck::replay(execheck::parseExe(Bytes(data + 1, data + size), false, false)); }))
    return 0;
  execheck::ParsedExe p;
  editfuzz::mustPass([&] {
    p = execheck::parseExe(readAll(dir.file("m.exe")));
    execheck::replay(p);
  });
  editfuzz::abortIf(!p.ok || p.header[3] != header.frameCount + otherFrames || int(p.frames.size()) != p.header[3],
                    "the merge's frames are not the inputs'");
  return 0;
}
