// The noise engine's detection and gate over a 10-minute 16-bit 22,050 Hz
// mono WAV of tone bursts (a 441 Hz square wave) with quiet gaps of low
// noise between them, as the editor runs them: the source opened and its
// baseline read, the quiet stretches found at the default limit (0.006 of
// full scale, 0.5 s and 0.1 s), the working copy gated, ramped and written.
// scripts/bench sets it beside FFmpeg's silencedetect over the same file,
// which the benchmark leaves as noise_bench.wav in VIDORRA_BENCH_OUT when
// that is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "NoiseEditor.h"
#include "noise_wavs.h"

namespace {

using noisewav::Kind;
using noisewav::Segment;

constexpr int kRate = 22050, kSeconds = 600;

// Bursts of 1.2 to 3.0 s and gaps of 0.3 to 1.5 s in turn (some shorter
// than the noise minimum, so that both ways of the merge are taken), up to
// ten minutes; the gaps wander within 40 steps of the silence.
noisewav::Bytes benchWav() {
  std::vector<Segment> segments;
  double total = 0;
  for (int i = 0; total < kSeconds; ++i) {
    const double burst = 1.2 + 0.3 * (i % 7), gap = 0.3 + 0.2 * (i % 7);
    const double b = std::min(burst, kSeconds - total);
    segments.push_back({Kind::Tone, b});
    total += b;
    if (total >= kSeconds) break;
    const double g = std::min(gap, kSeconds - total);
    segments.push_back({Kind::Noise, g});
    total += g;
  }
  return noisewav::wav(kRate, 16, segments, 12000, 40, 25);
}

void BM_NoiseDetectAndGate10Min(benchmark::State& state) {
  const char* keep = std::getenv("VIDORRA_BENCH_OUT");
  const auto dir = std::filesystem::temp_directory_path() / "vidorra_noise_bench";
  std::filesystem::create_directories(dir);
  const auto source = (keep && *keep ? std::filesystem::path(keep) : dir) / "noise_bench.wav";
  const noisewav::Bytes wav = benchWav();
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
  const AnsiString work((dir / "work.wav").string());
  NoiseProgress quiet;
  std::size_t stretches = 0;
  for (auto _ : state) {
    NoiseEditor editor(AnsiString(source.string()), work);
    if (!editor.usable() || editor.detectNoiseIntervals(quiet) != 1) {
      state.SkipWithError("the detection failed");
      break;
    }
    stretches = editor.intervals().size();
  }
  state.counters["stretches"] = benchmark::Counter(double(stretches));
  state.counters["seconds"] = benchmark::Counter(double(kSeconds));
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_NoiseDetectAndGate10Min)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
