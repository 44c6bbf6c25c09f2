// libFuzzer target: the settings rewrite of an arbitrary file read as an
// EXE recording. The first byte chooses the new settings (picture codec 1
// to 3, low quality, sound packing 1 or 2, noise removal) and what the
// noise-removal hook does (accept the WAV, cut it short, refuse); the
// second stops the run at a progress step (0: never). Whatever happens, the
// temporary WAV never stays and only a finished rewrite leaves a new file.
// Pictures above a quarter megapixel are left out to keep the runs short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "ExeSettingsRewrite.h"
#include "test_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int choice = data[0], stopAt = data[1];
  SpanSource probe(data + 2, size - 2);
  ExeRecording recording;
  if (!recording.open(probe) || int64_t(recording.header.width) * recording.header.height > (1 << 18)) return 0;

  static TempDir dir;
  writeAll(dir.file("src.exe"), Bytes(data + 2, data + size));
  writeAll(dir.file("play.dat"), Bytes(64, 'P'));
  std::filesystem::remove(dir.file("new.exe"));
  ExeSettingsRewrite job;
  job.sourcePath = dir.path("src.exe");
  job.targetPath = dir.path("new.exe");
  job.stubPath = dir.path("play.dat");
  job.tempWav = dir.path("qorvcw.wav");
  job.settings = recording.settings;
  job.settings.imageCodec = 1 + choice % 3;
  job.settings.lowQuality = (choice >> 2) & 1;
  job.settings.soundCodec = 1 + ((choice >> 3) & 1);
  job.settings.denoise = (choice >> 4) & 1;
  const int hook = (choice >> 5) % 3;
  job.removeNoise = [&](const AnsiString& wav) {
    if (hook == 2) return false;
    if (hook == 1) std::filesystem::resize_file(wav.str(), std::filesystem::file_size(wav.str()) / 3);
    return true;
  };
  ExeJobProgress progress;
  progress.step = [&](int position) { return position != stopAt; };
  SilentHost host;
  const ExeRewriteStatus status = rewriteExeSettings(job, host, progress);
  if (std::filesystem::exists(dir.file("qorvcw.wav"))) std::abort();
  if (status != ExeRewriteStatus::Done && std::filesystem::exists(dir.file("new.exe"))) std::abort();
  return 0;
}
