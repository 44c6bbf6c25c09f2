// The settings rewrite of a 1000-frame 1024 x 768 EXE of the benchmark
// screen (the generator's own output: image codec 3, a whole picture every
// 100 frames, no sound) into a new EXE with image codec 2, file to file:
// every frame record read through the checked walker, its images decoded
// and encoded again, the key-frame offsets moved, the lists and trailer
// written. scripts/bench sets it beside FFmpeg encoding the same 1000
// pictures to ZMBV at codec 2's zlib level (9), a key picture every 100.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ExeFromLx.h"
#include "ExeSettingsRewrite.h"
#include "bench_exe.h"
#include "test_files.h"

namespace {

constexpr int kFrames = 1000;


void BM_RewriteCodec3To2_1000Frames(benchmark::State& state) {
  const Bytes exe = benchScreenExe(1000);
  SpanSource span(exe);
  ExeRecording rec;
  if (exe.empty() || !rec.open(span) || rec.header.frameCount != kFrames || rec.settings.imageCodec != 3) {
    state.SkipWithError("the source EXE does not read");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / "vidorra_exe_settings_rewrite_bench";
  std::filesystem::create_directories(dir);
  writeAll((dir / "src.exe").string(), exe);
  writeAll((dir / "play.dat").string(), Bytes(4096, 'P'));
  ExeSettingsRewrite job;
  job.sourcePath = AnsiString((dir / "src.exe").string());
  job.targetPath = AnsiString((dir / "new.exe").string());
  job.stubPath = AnsiString((dir / "play.dat").string());
  job.tempWav = AnsiString((dir / "qorvcw.wav").string());
  job.settings = rec.settings;
  job.settings.imageCodec = 2;
  SilentHost host;
  for (auto _ : state) {
    if (rewriteExeSettings(job, host) != ExeRewriteStatus::Done) {
      state.SkipWithError("the rewrite failed");
      break;
    }
  }
  // The new file holds every frame under the new codec.
  const Bytes written = std::filesystem::exists(dir / "new.exe") ? readAll((dir / "new.exe").string()) : Bytes();
  SpanSource back(written);
  ExeRecording now;
  ExeFrame frame;
  int frames = 0;
  if (now.open(back) && now.settings.imageCodec == 2)
    while (frames < now.header.frameCount && now.readFrame(frame, false)) ++frames;
  if (frames != kFrames) state.SkipWithError("the new EXE does not read back");
  state.counters["bytes"] = benchmark::Counter(double(written.size()));
  state.counters["source_bytes"] = benchmark::Counter(double(exe.size()));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RewriteCodec3To2_1000Frames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
