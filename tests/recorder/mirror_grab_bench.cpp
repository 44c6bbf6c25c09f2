// A full-screen grab of small changes at 1024 x 768, 32 bits, through the
// mirror driver's client (the driver reports the moving block's old and new
// places; only those are copied and narrowed, and go out as 5-6-5) against
// the GDI road on the same screens (the whole screen copied, narrowed to 16
// bits and compared with the picture before by findChangedRegions). The
// screen is memory on both roads, so the copy costs the same per byte.
// Beside them, the GDI capture's own narrowing pass alone: a 32-bit screen
// read turned into the 16-bit picture, row by row (scripts/bench sets
// FFmpeg's swscale, bgra to rgb565le, beside it).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ByteReader.h"
#include "ChangedRegions.h"
#include "MirrorCapture.h"
#include "MirrorGrab.h"
#include "PixelRows.h"
#include "bench_screen.h"

namespace {

constexpr int kW = 1024, kH = 768, kScreens = 16;

// The bench screens at 32 bits, bottom-up rows.
std::vector<std::vector<uint8_t>> screens32() {
  std::vector<std::vector<uint8_t>> out;
  TBitmap b;
  b.SetPixelFormat(pf16bit);
  b.SetSize(kW, kH);
  for (int t = 0; t < kScreens; ++t) {
    paintBenchScreen(b, t);
    std::vector<uint8_t> s(std::size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint16_t p = getU16(b.ScanLine(y) + 2 * x);
        uint8_t* o = &s[(std::size_t(kH - 1 - y) * kW + x) * 4];
        o[0] = uint8_t((p & 31) << 3);
        o[1] = uint8_t(((p >> 5) & 63) << 2);
        o[2] = uint8_t((p >> 11) << 3);
        o[3] = 0;
      }
    out.push_back(std::move(s));
  }
  return out;
}

ChangedRect blockOf(int t) {
  const int bx = (t * 7) % 900, by = 300 + (t % 5) * 10;
  return ChangedRect{bx, by, bx + 120, by + 40};
}

struct MemoryScreen : MirrorPort {
  const uint8_t* screen = nullptr;
  std::vector<ChangedRect> pending;
  int escape(int code, int, const void*, int outSize, void* out) override {
    uint8_t* o = static_cast<uint8_t*>(out);
    switch (code) {
      case MIRROR_ESC_QUERY_SURFACE:
        putU32(o, kW);
        putU32(o + 4, kH);
        putU32(o + 8, 32);
        return 1;
      case MIRROR_ESC_MAP_SURFACE: return 1;
      case MIRROR_ESC_CHANGED_COUNT: putU32(o, uint32_t(pending.size())); return 1;
      case MIRROR_ESC_CHANGED_RECTS:
        putU32(o, uint32_t(pending.size()));
        std::memcpy(o + 4, pending.data(), pending.size() * sizeof(ChangedRect));
        pending.clear();
        return outSize > 0;
    }
    return 0;
  }
  bool copyScreen(const ChangedRect& r, int bits, uint8_t* pixels) override {
    const std::size_t st = MirrorSurface::rowBytes(r.right - r.left, bits);
    for (int y = r.top; y < r.bottom; ++y)
      std::memcpy(pixels + std::size_t(r.bottom - 1 - y) * st,
                  screen + (std::size_t(kH - 1 - y) * kW + r.left) * 4, std::size_t(r.right - r.left) * 4);
    return true;
  }
};

void BM_MirrorGrabSmallChanges(benchmark::State& state) {
  const auto screens = screens32();
  MemoryScreen port;
  port.screen = screens[0].data();
  MirrorGrabber grabber(port);
  MirrorGrabSource source(grabber, nullptr);
  AnsiString why;
  source.start(why);
  PictureRegion whole;
  source.grabWhole(true, whole);
  std::vector<PictureRegion> regions;
  int t = 0;
  for (auto _ : state) {
    ++t;
    port.screen = screens[t % kScreens].data();
    port.pending = {blockOf(t - 1), blockOf(t)};
    regions.clear();
    if (!source.grabChanged(regions)) state.SkipWithError("grab failed");
    benchmark::DoNotOptimize(regions.data());
  }
}
BENCHMARK(BM_MirrorGrabSmallChanges)->Unit(benchmark::kMillisecond);

void BM_GdiGrabAndRegions(benchmark::State& state) {
  const auto screens = screens32();
  TBitmap pictures[2];
  for (TBitmap& b : pictures) {
    b.SetPixelFormat(pf16bit);
    b.SetSize(kW, kH);
  }
  std::vector<uint8_t> grabbed(std::size_t(kW) * kH * 4);
  std::vector<ChangedRect> rects;
  int t = 0;
  for (auto _ : state) {
    ++t;
    std::memcpy(grabbed.data(), screens[t % kScreens].data(), grabbed.size());
    const std::vector<uint8_t> narrowed = toRgb565(grabbed.data(), kW, kH, 32);
    TBitmap& current = pictures[t % 2];
    std::memcpy(current.Bits(), narrowed.data(), narrowed.size());
    rects.clear();
    benchmark::DoNotOptimize(findChangedRegions(pictures[(t + 1) % 2], current, rects));
  }
}
BENCHMARK(BM_GdiGrabAndRegions)->Unit(benchmark::kMillisecond);

void BM_CaptureRowsTo565(benchmark::State& state) {
  const auto screens = screens32();
  std::vector<uint8_t> picture(std::size_t(kW) * kH * 2);
  int t = 0;
  for (auto _ : state) {
    const uint8_t* from = screens[++t % kScreens].data();
    for (int y = 0; y < kH; ++y) rowTo565(from + std::size_t(y) * kW * 4, picture.data() + std::size_t(y) * kW * 2, kW);
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_CaptureRowsTo565)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
