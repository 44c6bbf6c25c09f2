// wmv_core_driver PICTURES WIDTH HEIGHT FRAMES OUTPUT: the WMV encoder core
// alone, for scripts/wmv-bench: FRAMES raw 5-5-5 top-down pictures read from
// PICTURES one at a time, each turned into the bottom-up DIB the core
// takes, then encoded at the screen preset's fixed quality, 100-ms frames,
// with no program, mapping or second thread. Prints "core ms <ms spent in
// the core, from its open to its close, the file reads left out>"; exits 0
// when the file was written.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "WmvEncoder.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: wmv_core_driver PICTURES WIDTH HEIGHT FRAMES OUTPUT\n");
    return 2;
  }
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), frames = std::atoi(argv[4]);
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || frames <= 0 || frames > 100000) {
    std::fprintf(stderr, "bad size or frame count\n");
    return 2;
  }
  const std::size_t srcRow = std::size_t(w) * 2, dibRow = std::size_t(wmvcore::wmvDibRowBytes(w, 16));
  std::vector<uint8_t> dib(dibRow * h), row(srcRow);
  FILE* in = std::fopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "the pictures cannot be opened\n");
    return 1;
  }
  wmvcore::WmvVideoSettings s;
  s.sourceWidth = s.outputWidth = w;
  s.sourceHeight = s.outputHeight = h;
  s.frameDuration100ns = 100 * 10000;
  std::string why;
  wmvcore::WmvVideoWriter writer;
  LARGE_INTEGER f, t0, t1;
  QueryPerformanceFrequency(&f);
  LONGLONG spent = 0;  // in the core only: the reading of the pictures is left out
  QueryPerformanceCounter(&t0);
  bool ok = writer.open(argv[5], s, why);
  QueryPerformanceCounter(&t1);
  spent += t1.QuadPart - t0.QuadPart;
  for (int k = 0; ok && k < frames; ++k) {
    for (int y = 0; y < h; ++y) {
      if (std::fread(row.data(), 1, srcRow, in) != srcRow) {
        std::fprintf(stderr, "the pictures file is too short\n");
        std::fclose(in);
        return 1;
      }
      std::memcpy(dib.data() + (h - 1 - y) * dibRow, row.data(), srcRow);
    }
    QueryPerformanceCounter(&t0);
    ok = writer.addPicture(dib.data(), int64_t(k) * s.frameDuration100ns, why);
    QueryPerformanceCounter(&t1);
    spent += t1.QuadPart - t0.QuadPart;
  }
  std::fclose(in);
  QueryPerformanceCounter(&t0);
  ok = ok && writer.close(why);
  QueryPerformanceCounter(&t1);
  spent += t1.QuadPart - t0.QuadPart;
  if (!ok) {
    std::fprintf(stderr, "the core failed: %s\n", why.c_str());
    return 1;
  }
  std::printf("core ms %.1f\n", 1000.0 * double(spent) / double(f.QuadPart));
  return 0;
}
