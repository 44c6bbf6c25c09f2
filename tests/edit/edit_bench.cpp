// The editors' heavy work, each beside its peer in scripts/bench:
//   BM_ShowFrameBeforeKey1024x768  the EXE cut editor showing frame 99 of a
//     1024 x 768 EXE of the benchmark screen with a whole picture every 100
//     frames (the generator's own output, image codec 3): the frame rebuilt
//     from key frame 0 through 99 frames of rectangles; beside FFmpeg
//     decoding the same 100 pictures from ZMBV with a key picture every 100.
//   BM_LxCut500MB / BM_Cp500MB  cutting all but the last frame out of an
//     .lx recording of about 500 MB (frame records of noise pictures) into
//     a new recording, beside cp copying the same file in the same run.
//   BM_LxMerge2x500MB / BM_Cat2x500MB  joining that recording with itself
//     (about 1 GB of records copied, the index rebased), beside cat writing
//     the same file twice into one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ExeFrameViewer.h"
#include "ExeFromLx.h"
#include "LxCut.h"
#include "LxMerge.h"
#include "bench_exe.h"
#include "bench_screen.h"
#include "lx_writer.h"

namespace {

std::filesystem::path benchDir() {
  const auto dir = std::filesystem::temp_directory_path() / "vidorra_edit_bench";
  std::filesystem::create_directories(dir);
  return dir;
}

void BM_ShowFrameBeforeKey1024x768(benchmark::State& state) {
  const Bytes exe = benchScreenExe(200);
  SpanSource src(exe);
  SilentHost host;
  ExeFrameViewer viewer(host);
  if (!viewer.open(src) || viewer.keyCount() < 2 || viewer.recording().keyFrames[1].first != 100) {
    state.SkipWithError("the EXE does not read with key frames 0 and 100");
    return;
  }
  for (auto _ : state) {
    if (!viewer.showFrame(99)) {
      state.SkipWithError("frame 99 failed");
      break;
    }
    benchmark::DoNotOptimize(viewer.picture().ScanLine(0));
  }
  state.counters["decoded"] = viewer.lastDecoded();
}
BENCHMARK(BM_ShowFrameBeforeKey1024x768)->Unit(benchmark::kMillisecond);

// About 500 MB: 5400 frame records of 256 x 128 noise pictures (stored
// images of about 94 KB; eight distinct ones in turn), written once from the
// records of a small recording.
constexpr int kBigFrames = 5400;
std::filesystem::path bigLx() {
  // The 1.5 GB of the big file, its cut and its copy go when the program ends.
  static const bool cleaned = (std::atexit([] { std::filesystem::remove_all(benchDir()); }), true);
  (void)cleaned;
  const auto path = benchDir() / "big.lx";
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 500000000) return path;
  std::vector<lxwrite::Record> records;
  uint32_t seed = 7;
  for (int t = 0; t < 8; ++t) {
    lxwrite::Record r;
    r.bmp = lxwrite::bmp565(256, 128, [&](int, int) { return uint16_t((seed = seed * 1103515245 + 12345) >> 16); });
    r.cursorBlock = true;
    r.x = t;
    r.y = 2 * t;
    r.icon = lxwrite::solidIcon(0x102030);
    records.push_back(std::move(r));
  }
  lxwrite::Header h;
  h.width = 256;
  h.height = 128;
  h.hasCursor = 1;
  const Bytes small = lxwrite::build(h, records, {0, 1, 2, 3, 4, 5, 6, 7});
  // The small file's records: from its index lines up to its (empty) mouse list.
  const std::size_t indexLength = std::size_t(get32(small, small.size() - 44));
  const std::size_t recordsEnd = small.size() - 44 - indexLength - 4;
  std::vector<std::size_t> at;
  const std::string index(small.begin() + long(recordsEnd + 4), small.begin() + long(recordsEnd + 4 + indexLength));
  for (std::size_t p = 0; p < index.size(); p = index.find("\r\n", p) + 2) at.push_back(std::stoul(index.substr(p)));
  at.push_back(recordsEnd);

  std::ofstream f(path, std::ios::binary);
  Bytes head(small.begin(), small.begin() + 40);
  const int32_t frames = kBigFrames;
  std::memcpy(&head[12], &frames, 4);
  f.write(reinterpret_cast<const char*>(head.data()), 40);
  std::string bigIndex;
  std::size_t offset = 40;
  for (int n = 0; n < kBigFrames; ++n) {
    const std::size_t r = std::size_t(n % 8);
    bigIndex += std::to_string(offset) + "\r\n";
    f.write(reinterpret_cast<const char*>(&small[at[r]]), long(at[r + 1] - at[r]));
    offset += at[r + 1] - at[r];
  }
  Bytes tail;
  put32(tail, 0);  // the mouse list's length
  tail.insert(tail.end(), bigIndex.begin(), bigIndex.end());
  put32(tail, uint32_t(bigIndex.size()));
  tail.insert(tail.end(), small.end() - 40, small.end());
  f.write(reinterpret_cast<const char*>(tail.data()), long(tail.size()));
  return path;
}

void BM_LxCut500MB(benchmark::State& state) {
  const auto src = bigLx();
  const AnsiString source(src.string()), target((benchDir() / "cut.lx").string());
  SilentHost host;
  for (auto _ : state)
    if (cutLxRecording(source, 0, kBigFrames - 1, target, host) != EditResult::Done) {
      state.SkipWithError("the cut failed");
      break;
    }
  state.counters["bytes"] = benchmark::Counter(double(std::filesystem::file_size(src)));
}
BENCHMARK(BM_LxCut500MB)->Unit(benchmark::kMillisecond);

void BM_Cp500MB(benchmark::State& state) {
  const auto src = bigLx();
  const auto out = benchDir() / "copied.lx";
  const std::string command = "cp '" + src.string() + "' '" + out.string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
}
BENCHMARK(BM_Cp500MB)->Unit(benchmark::kMillisecond);

void BM_LxMerge2x500MB(benchmark::State& state) {
  const auto src = bigLx();
  const AnsiString source(src.string()), target((benchDir() / "merged.lx").string());
  LxHeader reference{};
  SilentHost host;
  if (!readLxHeaderFile(source, reference)) {
    state.SkipWithError("the header does not read");
    return;
  }
  for (auto _ : state)
    if (mergeLxRecordings({source, source}, reference, target, host) != EditResult::Done) {
      state.SkipWithError("the merge failed");
      break;
    }
}
BENCHMARK(BM_LxMerge2x500MB)->Unit(benchmark::kMillisecond);

void BM_Cat2x500MB(benchmark::State& state) {
  const auto src = bigLx();
  const auto out = benchDir() / "catted.lx";
  const std::string command = "cat '" + src.string() + "' '" + src.string() + "' > '" + out.string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cat failed");
      break;
    }
}
BENCHMARK(BM_Cat2x500MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
