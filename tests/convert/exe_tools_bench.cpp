// The EXE tools' heavy work, each beside its peer in scripts/bench:
//   BM_ExeToAvi1000Frames  the samples of an AVI made from a 1000-frame
//     1024 x 768 EXE of the benchmark screen (the generator's own output,
//     a whole picture every 100 frames): every frame rebuilt from its key
//     picture and rectangles, its cursor drawn, and made the 16-bit DIB
//     the AVI takes; beside FFmpeg decoding the same 1000 pictures from
//     ZMBV (a key picture every 100) into an uncompressed AVI.
//   BM_Protect200MB / BM_Cp200MB  protecting an EXE of about 200 MB (frames
//     of images above the scrambled size) into a new file behind a stub,
//     beside cp copying the same file in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ExeFromLx.h"
#include "ExeProtect.h"
#include "ExeToAvi.h"
#include "bench_exe.h"
#include "bench_screen.h"
#include "exe_writer.h"
#include "lx_writer.h"

namespace {

constexpr int kFrames = 1000;

std::filesystem::path benchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "vidorra_exe_tools_bench";
  std::filesystem::create_directories(dir);
  return dir;
}


void BM_ExeToAvi1000Frames(benchmark::State& state) {
  const Bytes exe = benchScreenExe(1000);
  SilentHost host;
  TStringList mouse;
  AviDib dib;
  for (auto _ : state) {
    SpanSource src(exe);
    ExeRecording rec;
    if (!rec.open(src) || rec.header.frameCount != kFrames) {
      state.SkipWithError("the EXE does not read");
      break;
    }
    ExeAviSamples samples(rec, 1, mouse, nullptr, host);
    bool ok = samples.first() && makeAviDib(samples.output(), 16, dib);
    for (int d = 1; ok && d < kFrames; ++d)
      ok = samples.frame(d, [&](TBitmap& picture) { return makeAviDib(picture, 16, dib); });
    if (!ok) {
      state.SkipWithError("a sample failed");
      break;
    }
    benchmark::DoNotOptimize(dib.bits.data());
  }
}
BENCHMARK(BM_ExeToAvi1000Frames)->Unit(benchmark::kMillisecond);

// About 200 MB: 80-frame recordings of 64 KB noise images (every one of
// them scrambled), written once.
std::filesystem::path bigExe() {
  // The 600 MB of the big file and its copies go when the program ends.
  static const bool cleaned = (std::atexit([] { std::filesystem::remove_all(benchDir()); }), true);
  (void)cleaned;
  const auto path = benchDir() / "big.exe";
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 190000000) return path;
  exewrite::Recipe r;
  r.width = 256;
  r.height = 128;
  r.imageCodec = 1;
  r.hasCursor = 1;
  Bytes noise(65536);
  uint32_t seed = 7;
  for (uint8_t& b : noise) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
  const int frames = 3000;
  r.frames.resize(std::size_t(frames));
  r.frames[0].whole = noise;
  r.frames[0].icon = lxwrite::solidIcon(0x102030);
  for (int n = 1; n < frames; ++n) r.frames[std::size_t(n)].updates.push_back({0, 0, 16, 16, noise});
  r.soundPacking = 1;
  r.wav = exewrite::wav(1 << 20);
  writeAll(path.string(), exewrite::build(r));
  return path;
}

void BM_Protect200MB(benchmark::State& state) {
  const auto src = bigExe();
  const auto out = benchDir() / "protected.exe";
  const ProtectionKey key = passwordProtection("benchmark");
  for (auto _ : state) {
    TFileStream in(AnsiString(src.string()), fmOpenRead);
    StreamSource source(in);
    TFileStream o(AnsiString(out.string()), fmCreate);
    const Bytes stub(100000, 'S');
    o.WriteBuffer(stub.data(), int(stub.size()));
    if (protectExe(source, o, int64_t(stub.size()), key, ExeTrailer()) != ExeRewriteStatus::Done) {
      state.SkipWithError("protection failed");
      break;
    }
  }
  state.counters["bytes"] = benchmark::Counter(double(std::filesystem::file_size(src)));
}
BENCHMARK(BM_Protect200MB)->Unit(benchmark::kMillisecond);

void BM_Cp200MB(benchmark::State& state) {
  const auto src = bigExe();
  const auto out = benchDir() / "copied.exe";
  const std::string command = "cp '" + src.string() + "' '" + out.string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
}
BENCHMARK(BM_Cp200MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
