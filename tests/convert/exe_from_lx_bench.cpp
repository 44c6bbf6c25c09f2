// The EXE generator's whole run over a 1000-frame 1024 x 768 16-bit .lx
// recording of the benchmark screen (a 120 x 40 block moving every frame;
// the 16 pictures of exe_output_bench in turn), image codec 3, a whole
// picture every 100 frames, written to a file: reading and decoding each
// frame, the row scan, encoding the changed rectangles. scripts/bench sets
// it beside FFmpeg encoding the same 1000 pictures to ZMBV (level 5, key
// pictures every 100).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ExeFromLx.h"
#include "bench_exe.h"

namespace {

constexpr int kFrames = 1000;

void BM_ExeFromLx1000Frames(benchmark::State& state) {
  const Bytes lx = benchScreenLx(kFrames);
  TMemoryStream in;
  in.WriteBuffer(lx.data(), int(lx.size()));
  LxHeader header;
  readLxHeader(lx.data(), header);
  TStringList index, mouse;
  if (readLxFrameIndex(in, index) != 1 || readLxMouseList(in, mouse) != 1) {
    state.SkipWithError("recording not read");
    return;
  }
  ExeFromLxOptions o;
  o.keyFrameInterval = 100;
  o.msPerFrame = 100;
  o.playSettings.imageCodec = 3;
  const auto dir = std::filesystem::temp_directory_path() / "vidorra_exe_from_lx_bench";
  std::filesystem::create_directories(dir);
  const AnsiString path((dir / "b.exe").string());
  SilentHost host;
  int64_t bytes = 0;
  for (auto _ : state) {
    TFileStream out(path, fmCreate);
    const ExeFromLxResult r = generateExeFromLx(in, header, index, mouse, o, out, host);
    if (r.status != ExeFromLxStatus::Done) {
      state.SkipWithError("generation failed");
      break;
    }
    bytes = out.Size();
  }
  state.counters["bytes"] = benchmark::Counter(double(bytes));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExeFromLx1000Frames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
