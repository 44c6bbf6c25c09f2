// The trial player's step at 1024 x 768, 16 bits: one frame of an .lx
// recording read through its index and decoded (drawLxFrame), then drawn
// into the shown 24-bit picture. The pictures are those of
// exe_output_bench (a checkerboard under a 120 x 40 block that moves every
// picture), written by the recorder's own .lx output; scripts/bench sets
// this beside FFmpeg decoding the same pictures from a ZMBV AVI into 24 bits.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_screen.h"
#include "ByteReader.h"
#include "LxFile.h"
#include "LxOutput.h"
#include "TrialPlay.h"

namespace {

constexpr int kPictures = 16;

// What the form's draw does in GDI (a blit of the 5-6-5 frame into the
// shown 24-bit picture), done here by hand as the native build has no GDI:
// a plain conversion loop, as a blit's is (the sizes read once, not a call
// a pixel).
void drawInto(TBitmap& shown, const TBitmap& frame) {
  const int width = frame.Width(), height = frame.Height();
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = frame.ScanLine(y);
    uint8_t* dst = shown.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      const unsigned v = getU16(src + 2 * x);
      dst[3 * x] = uint8_t((v & 0x1F) << 3);
      dst[3 * x + 1] = uint8_t((v >> 5 & 0x3F) << 2);
      dst[3 * x + 2] = uint8_t((v >> 11) << 3);
    }
  }
}

void BM_PlayStep1024x768(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "vidorra_play_bench";
  std::filesystem::create_directories(dir);
  const AnsiString path((dir / "b.lx").string());
  {
    LxOutput out(path);
    LxHeader h{};
    h.captureTarget = 1;
    h.width = 1024;
    h.height = 768;
    h.pixelFormat = pf16bit;
    h.msPerFrame = 100;
    if (!out.open(h)) {
      state.SkipWithError("open failed");
      return;
    }
    TBitmap picture;
    picture.SetPixelFormat(pf16bit);
    picture.SetSize(1024, 768);
    RecordedPicture pic;
    pic.bitmap = &picture;
    for (int i = 0; i < kPictures; ++i) {
      paintBenchScreen(picture, i);
      if (!out.writePicture(pic, 1)) {
        state.SkipWithError("write failed");
        return;
      }
    }
    if (!out.finish(true)) {
      state.SkipWithError("finish failed");
      return;
    }
  }
  {
    TFileStream in(path, fmOpenRead | fmShareDenyNone);
    TrialPlaySource source;
    AnsiString message;
    if (readTrialPlaySource(in, 0, 0, source, message) != 1) {
      state.SkipWithError("the recording does not read back");
      return;
    }
    SilentHost host;
    TBitmap frame, shown;
    shown.SetPixelFormat(pf24bit);
    shown.SetSize(1024, 768);
    int t = 0;
    if (drawLxFrame(in, source.index, 0, frame, host) != 1 || frame.PixelFormat() != pf16bit) {
      state.SkipWithError("the frames are not 5-6-5 pictures");
      return;
    }
    for (auto _ : state) {
      if (drawLxFrame(in, source.index, t++ % kPictures, frame, host) != 1) {
        state.SkipWithError("decode failed");
        break;
      }
      drawInto(shown, frame);
      benchmark::DoNotOptimize(shown.ScanLine(0));
    }
    state.counters["frames/s"] = benchmark::Counter(double(t), benchmark::Counter::kIsRate);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlayStep1024x768)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
