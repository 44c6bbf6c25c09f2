// tarvex_driver PROGRAM_FOLDER PICTURES WIDTH HEIGHT FRAMES OUTPUT [MS]: plays
// the program's side of an EXE-to-WMV export for scripts/wmv-bench. It
// writes the job (screen codec at its fixed quality, MS-ms frames (100
// unless given), no sound, the pictures' own size) into
// PROGRAM_FOLDER\lsasf.set, starts tarvex.exe from there and hands it FRAMES
// pictures read one at a time from PICTURES (raw 5-5-5 top-down rows, as
// FFmpeg's rgb555le takes them), each turned into the bottom-up DIB the
// mapping holds. Prints "job ms <ms from the start to the encoder's end>
// first ms <ms from the start to the answer to the first picture taken,
// when the progress bar first moves> taken <pictures> done <0 or 1> exit
// <code>"; exits 0 when the file was finished.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex_program_win.h"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: tarvex_driver PROGRAM_FOLDER PICTURES WIDTH HEIGHT FRAMES OUTPUT [MS]\n");
    return 2;
  }
  std::wstring program = tarvexrun::winePath(argv[1]);
  if (program.back() != L'\\') program += L'\\';
  const std::wstring pictures = tarvexrun::winePath(argv[2]);
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), frames = std::atoi(argv[5]);
  const int ms = argc == 8 ? std::atoi(argv[7]) : 100;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || frames <= 0 || ms <= 0) {
    std::fprintf(stderr, "bad size, frame count or frame time\n");
    return 2;
  }

  WmvJobSettings s;
  s.outputPath = WideToCp936(tarvexrun::winePath(argv[6])).str();
  s.header = LxHeader{1, w, h, frames, 5, ms, 0, 0, 0, 1};
  s.frameWidth = s.outputWidth = w;
  s.frameHeight = s.outputHeight = h;
  s.frameMultiplier = 1;
  if (!writeWmvJobSettings(WideToCp936(program + L"lsasf.set"), s)) {
    std::fprintf(stderr, "lsasf.set not written\n");
    return 1;
  }
  HANDLE in = CreateFileW(pictures.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "the pictures cannot be opened\n");
    return 1;
  }
  HWND window = tarvexrun::createProgressWindow();
  if (!window) return 1;

  const DWORD srcRow = DWORD(w) * 2;
  const int64_t dibRow = wmvFrameRowBytes(w, 16);
  std::vector<uint8_t> picture(std::size_t(srcRow) * h);
  bool short_read = false;
  LARGE_INTEGER f, t0, t1, first = {};
  // Picture k is the file's k-th: the encoder asks for them in order.
  auto source = [&](uint8_t* view, int k) {
    if (k == 1) QueryPerformanceCounter(&first);
    DWORD got = 0;
    if (!ReadFile(in, picture.data(), DWORD(picture.size()), &got, nullptr) || got != picture.size())
      short_read = true;
    for (int y = 0; y < h; ++y)
      std::memcpy(view + (h - 1 - y) * dibRow, picture.data() + std::size_t(y) * srcRow, srcRow);
  };
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t0);
  const tarvexrun::RunResult r = tarvexrun::runTarvex(program, s, window, source, -1, std::chrono::minutes(30));
  QueryPerformanceCounter(&t1);
  CloseHandle(in);
  DestroyWindow(window);
  int done = 0;
  for (auto& [wp, lp] : r.reports)
    if (wp == wmvexport::kEncodingDone) ++done;
  auto since = [&](const LARGE_INTEGER& t) { return 1000.0 * double(t.QuadPart - t0.QuadPart) / double(f.QuadPart); };
  std::printf("job ms %.1f first ms %.1f taken %d done %d exit %lu%s\n", since(t1),
              first.QuadPart ? since(first) : 0.0, r.taken, done,
              static_cast<unsigned long>(r.exitCode), short_read ? " (pictures file too short)" : "");
  return r.started && done == 1 && !short_read ? 0 : 1;
}
