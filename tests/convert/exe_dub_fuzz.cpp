// libFuzzer target: the dubbing's new EXE built from an arbitrary file read
// as an EXE recording. The first byte chooses the packing (1 or 2, or one
// that does not exist) and the second stops the run at a progress step (0:
// never). Whatever happens, only a finished build leaves the new file, and
// a finished one reads back with the new sound after its pictures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "ExeContainer.h"
#include "ExeDub.h"
#include "test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int choice = data[0], stopAt = data[1];
  static TempDir dir;
  static const bool once = [] {
    Bytes wav{'R', 'I', 'F', 'F', 36 + 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
              0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0};
    for (int i = 0; i < 8; ++i) wav.push_back(uint8_t(128 + i));
    writeAll(dir.file("new.wav"), wav);
    writeAll(dir.file("play.dat"), Bytes(64, 'P'));
    return true;
  }();
  (void)once;
  writeAll(dir.file("src.exe"), Bytes(data + 2, data + size));
  std::filesystem::remove(dir.file("out.exe"));
  ExeDubJob job;
  job.sourcePath = dir.path("src.exe");
  job.targetPath = dir.path("out.exe");
  job.stubPath = dir.path("play.dat");
  job.wavPath = dir.path("new.wav");
  job.packing = choice % 3 == 2 ? 7 : 1 + choice % 3;
  ExeJobProgress progress;
  progress.step = [&](int position) { return position != stopAt; };
  SilentHost host;
  const ExeRewriteStatus status = buildDubbedExe(job, host, progress);
  const bool written = std::filesystem::exists(dir.file("out.exe"));
  if (status != ExeRewriteStatus::Done && written) std::abort();
  if (status == ExeRewriteStatus::Done) {
    const Bytes out = readAll(dir.file("out.exe"));
    SpanSource src(out);
    ExeRecording rec;
    if (!rec.open(src) || rec.dataStartWord >= 0 || rec.soundStart < rec.framesEnd) std::abort();
  }
  return 0;
}
