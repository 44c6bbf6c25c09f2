// A camera frame of 640 x 480 into the 32-bit capture picture: YUY2 and
// I420 through the conversion tables. scripts/bench has FFmpeg convert the
// same frames (byte i of each plane's row y is (7 i + 3 y) mod 256) to bgra
// on one thread beside these figures.
#include <benchmark/benchmark.h>

#include <vector>

#include "CameraFrames.h"

namespace {

constexpr int kW = 640, kH = 480;

// Planes of rows of `width` bytes, one after the other.
void fillPlane(std::vector<uint8_t>& f, std::size_t at, int width, int rows) {
  for (int y = 0; y < rows; ++y)
    for (int i = 0; i < width; ++i) f[at + std::size_t(y) * width + i] = uint8_t(i * 7 + y * 3);
}

void convert(benchmark::State& state, CameraFrameKind kind, const std::vector<uint8_t>& frame) {
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  picture.SetSize(kW, kH);
  for (auto _ : state) {
    if (!cameraFrameToPicture(kind, frame.data(), frame.size(), kW, kH, picture)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(picture.Bits());
  }
}

void BM_CameraYuy2To32(benchmark::State& state) {
  std::vector<uint8_t> f(std::size_t(kW) * kH * 2);
  fillPlane(f, 0, kW * 2, kH);
  convert(state, CameraFrameKind::Yuy2, f);
}
BENCHMARK(BM_CameraYuy2To32)->Unit(benchmark::kMillisecond);

void BM_CameraI420To32(benchmark::State& state) {
  std::vector<uint8_t> f(std::size_t(kW) * kH * 3 / 2);
  fillPlane(f, 0, kW, kH);
  fillPlane(f, std::size_t(kW) * kH, kW / 2, kH / 2);
  fillPlane(f, std::size_t(kW) * kH * 5 / 4, kW / 2, kH / 2);
  convert(state, CameraFrameKind::I420, f);
}
BENCHMARK(BM_CameraI420To32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
