// The cost of one record tick at the screen's size under Wine (scripts/bench
// runs it on a 1024 x 768 and on a 1920 x 1080 screen), for 16- and 32-bit
// pictures, through the two outputs that store pictures with the frame codec:
//   .lx          cursor and screen grab, the whole frame encoded with codec
//                type 3 by the encoder LxOutput keeps for a recording (the
//                bands that did not change since the last tick keep their
//                deflate bytes), the record written through LxOutput;
//   direct EXE   the same grab, then ExeOutput: changed regions against the
//                previous picture, the changed rectangles encoded with codec
//                type 3, the frame record written.
// The scene is a desktop-like window (text, bars, flat colour; on a larger
// screen the rest is the flat background) whose corner counter changes on
// every tick, so the EXE frames are small updates; with
// VIDORRA_BENCH_NOISE set also noise (the codec's worst case, half a minute
// more). Each path runs twice: with the processors the test process has, and
// pinned to one processor as the program pins itself at start-up (the
// codec's deflate slices then run one after another).
//
// The direct WMV output at 15 frames a second (its rate): the same grab,
// then WmvOutput hands the picture to morlek.dll, whose nowlx copies it to
// its encoder thread's queue (at most 32 pictures; nowlx waits when it is
// full). The ticks are paced at 15 a second as the recorder paces them, so
// that the encoder thread runs beside them: a thread that falls behind
// fills the queue and the ticks wait for it, and the stop waits for what
// is left. Printed beside the tick: the time the stop took (the queue
// drained, the file closed and written) and the frames in the finished file
// as the library's reader counts them.
//
// The screen read alone: our capture into the 16- and 32-bit pictures
// against the bare BitBlt of the whole screen into a top-down 32-bit DIB
// section, the least a GDI capture can cost, with FFmpeg's x11grab of the
// same X screen beside it when scripts/wine-bench measured it.
//
// A further test times the direct EXE's tick with both captions drawn into
// every picture (the date/time box at the top right, a custom text at the
// bottom right) against the same tick without them, interleaved in one run.
//
// Prints milliseconds per tick split into capture and output, and the frame
// rate the mean tick sustains. Whether the 30 frames a second hold is a
// verdict printed beside each path, not a failure: it depends on the machine
// (an unpinned path below it gets two more tries, the machine being shared).
// The scene window stays below every other window, so that tests running
// beside it keep their windows seen.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <numeric>
#include <vector>

#include "ExeOutput.h"
#include "FrameCaptions.h"
#include "FrameCapture.h"
#include "FrameCodec.h"
#include "FrameCodecDeflate.h"
#include "LxOutput.h"
#include "WmvHelperLibrary.h"
#include "WmvOutput.h"
#include "exe_checker.h"
#include "test_files.h"

namespace {

bool g_noise = false;
int g_tick = 0;

void paintDesktop(HDC dc, int w, int h) {
  RECT all = {0, 0, w, h};
  HBRUSH bg = CreateSolidBrush(RGB(58, 110, 165));
  FillRect(dc, &all, bg);
  DeleteObject(bg);
  // Two "windows" with title bars and lines of text.
  const RECT wins[] = {{40, 30, 620, 520}, {380, 200, 1000, 730}};
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (const RECT& r : wins) {
    HBRUSH face = CreateSolidBrush(RGB(240, 240, 240)), title = CreateSolidBrush(RGB(10, 36, 106));
    FillRect(dc, &r, face);
    RECT bar = {r.left, r.top, r.right, r.top + 22};
    FillRect(dc, &bar, title);
    DeleteObject(face);
    DeleteObject(title);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, r.left + 6, r.top + 4, "Document - editor", 17);
    SetTextColor(dc, RGB(0, 0, 0));
    for (int y = r.top + 30, n = 0; y + 14 < r.bottom; y += 16, ++n) {
      char line[96];
      const int len = std::snprintf(line, sizeof line, "%03d  int frame = capture(target, cursor); // line %d of the text", n, n);
      TextOutA(dc, r.left + 8, y, line, len);
    }
  }
  // The part that changes on every tick: a clock-like counter.
  char counter[32];
  const int len = std::snprintf(counter, sizeof counter, "tick %06d", g_tick);
  RECT c = {860, 740, 1020, 764};
  FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TextOutA(dc, 866, 744, counter, len);
}

void paintNoise(HDC dc, int w, int h) {
  std::vector<uint32_t> px(static_cast<std::size_t>(w) * h);
  uint32_t s = 12345u + static_cast<uint32_t>(g_tick);
  for (uint32_t& p : px) {
    s = s * 1664525u + 1013904223u;
    p = s >> 8;
  }
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, px.data(), &bi, DIB_RGB_COLORS);
}

LRESULT CALLBACK sceneProc(HWND wnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    RECT r;
    GetClientRect(wnd, &r);
    if (g_noise)
      paintNoise(dc, r.right, r.bottom);
    else
      paintDesktop(dc, r.right, r.bottom);
    EndPaint(wnd, &ps);
    return 0;
  }
  return DefWindowProcW(wnd, m, wp, lp);
}

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The full-screen window the scene is painted into, below every other
// window, shown and painted; nullptr without a display.
HWND openScene(const wchar_t* className) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = sceneProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = className;
  RegisterClassW(&wc);
  HWND scene = CreateWindowExW(WS_EX_TOOLWINDOW, className, L"bench scene", WS_POPUP, 0, 0,
                               GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                               wc.hInstance, nullptr);
  if (!scene) return nullptr;
  SetWindowPos(scene, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  UpdateWindow(scene);
  for (int i = 0; i < 20; ++i) {
    pump();
    Sleep(10);
  }
  return scene;
}

// The scene's change between ticks (the counter, or all of the noise),
// painted before the timed part.
void changeScene(HWND scene) {
  ++g_tick;
  RECT changed = {860, 740, 1020, 764};
  InvalidateRect(scene, g_noise ? nullptr : &changed, FALSE);
  UpdateWindow(scene);
  pump();
  GdiFlush();
}

// The whole screen with the cursor, as the record tick grabs it.
CaptureOptions fullScreen(TPixelFormat pf, int framesPerSecond) {
  CaptureOptions o;
  o.target = CaptureTargetKind::FullScreen;
  o.width = GetSystemMetrics(SM_CXSCREEN);
  o.height = GetSystemMetrics(SM_CYSCREEN);
  o.pixelFormat = pf;
  o.recordCursor = true;
  o.framesPerSecond = framesPerSecond;
  return o;
}

double nowMs() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(f.QuadPart);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }

std::string formatMs(double ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", ms);
  return b;
}

enum class Path { Lx, Exe };

// True when the picture shows the desktop scene: its background, a title bar
// and a window face where paintDesktop put them. Another Wine program's
// window lying over the scene (programs of one Wine server share a desktop)
// leaves it unpainted, and a black screen would time far too fast.
bool sceneShows(const TBitmap& picture) {
  struct Probe {
    int x, y, r, g, b;
  } probes[] = {{10, 600, 58, 110, 165}, {300, 35, 10, 36, 106}, {990, 400, 240, 240, 240}};
  for (const Probe& p : probes) {
    if (p.x >= picture.Width() || p.y >= picture.Height()) return false;
    const uint8_t* row = picture.ScanLine(p.y);
    int r, g, b;
    if (picture.PixelFormat() == pf16bit) {
      const int v = row[2 * p.x] | row[2 * p.x + 1] << 8;
      r = (v >> 11) << 3, g = ((v >> 5) & 63) << 2, b = (v & 31) << 3;
    } else {
      b = row[4 * p.x], g = row[4 * p.x + 1], r = row[4 * p.x + 2];
    }
    if (std::abs(r - p.r) > 12 || std::abs(g - p.g) > 12 || std::abs(b - p.b) > 12) return false;
  }
  return true;
}

struct Figures {
  double capture, encode, output, total, totalMedian, worst;
  double bytesPerFrame;
  bool sceneShown;  // every picture showed the scene (desktop scene only)
};

// Pins the test process to one processor while it lives, as the program's
// start-up pins the program. The program takes the first processor; here it
// is the last one the process may use, since every copy of the program that
// runs on this shared machine crowds onto the first.
class PinnedToOneProcessor {
public:
  explicit PinnedToOneProcessor(bool pin) {
    if (pin && GetProcessAffinityMask(GetCurrentProcess(), &old_, &system_) && old_) {
      DWORD_PTR last = old_;
      while (last & (last - 1)) last &= last - 1;  // keeps the highest bit
      pinned_ = SetProcessAffinityMask(GetCurrentProcess(), last) != FALSE;
    }
  }
  ~PinnedToOneProcessor() {
    if (pinned_) SetProcessAffinityMask(GetCurrentProcess(), old_);
  }

private:
  DWORD_PTR old_ = 0, system_ = 0;
  bool pinned_ = false;
};

LxHeader headerFor(int w, int h, TPixelFormat pf) {
  LxHeader header = {};
  header.captureTarget = 1;
  header.width = w;
  header.height = h;
  header.pixelFormat = pf;
  header.msPerFrame = 33;
  header.hasCursor = 1;
  return header;
}

// Runs `ticks` record ticks of the full screen into an .lx file or a direct
// EXE; with `captions` both captions go into every picture.
Figures runTicks(HWND scene, TPixelFormat pf, Path path, int ticks, bool captions = false) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  CaptureOptions o = fullScreen(pf, 30);
  if (captions) {
    o.drawTimeCaption = true;
    o.timeCaption.position = kTimeTopRight;
    o.timeCaption.backColor = RGB(255, 255, 0);
    o.timeCaption.font.size = 12;
    o.drawCustomInfo = true;
    o.customInfo.text = "Vidorra 录像 版权所有 2026";
    o.customInfo.font.size = 14;
    o.customInfo.corner = kInfoBottomRight;
    TBitmap scratch;
    scratch.SetPixelFormat(pf24bit);
    scratch.SetSize(1, 1);
    placeCustomInfo(o.customInfo, w, h, *scratch.Canvas());
  }
  GdiFrameCapture capture(o);

  TempDir dir;
  SilentHost host;
  std::unique_ptr<RecordingOutput> out;
  if (path == Path::Lx) {
    out.reset(new LxOutput(dir.path("bench.lx")));
  } else {
    writeAll(dir.file("play.dat"), Bytes(65536, 0x90));  // a stub: its bytes are only copied
    ExeOutputOptions eo;
    eo.stubPath = dir.path("play.dat");
    eo.playSettings.imageCodec = 3;
    eo.keyFrameInterval = 100;
    out.reset(new ExeOutput(dir.path("bench.exw"), eo, &host));
  }
  EXPECT_TRUE(out->open(headerFor(w, h, pf)));

  // What LxOutput encodes a bitmap with: one encoder for the recording.
  FrameImageEncoder encoder;
  std::vector<double> tc, te, to, tt;
  bool shown = true;
  for (int i = 0; i < ticks; ++i) {
    changeScene(scene);

    const double t0 = nowMs();
    RecordedPicture picture;
    EXPECT_EQ(RecorderPlatform::Capture::Picture, capture.capture(picture, i));
    const double t1 = nowMs();
    double t2 = t1;
    if (path == Path::Lx) {
      // What LxOutput does with a bitmap, timed apart from the write.
      TMemoryStream image;
      EXPECT_EQ(1, encoder.encode(*picture.bitmap, image, 3, host));
      picture.image = image.Bytes();
      t2 = nowMs();
    }
    EXPECT_TRUE(out->writePicture(picture, 1));
    const double t3 = nowMs();
    if (!g_noise && !sceneShows(*picture.bitmap)) shown = false;
    tc.push_back(t1 - t0);
    te.push_back(t2 - t1);
    to.push_back(t3 - t1);
    tt.push_back(t3 - t0);
  }
  const double bytes = static_cast<double>(out->bytesWritten());
  EXPECT_TRUE(out->finish(true));
  if (path == Path::Exe && pf == pf16bit && !g_noise && shown) {
    // The file replays, by a reader written from the layout tables, to the
    // last picture captured.
    const execheck::ParsedExe parsed = execheck::parseExe(readAll(dir.file("bench.exe")));
    EXPECT_EQ(parsed.frames.size(), static_cast<std::size_t>(ticks));
    const std::vector<execheck::Picture> frames = execheck::replay(parsed);
    if (!frames.empty()) {
      const TBitmap& last = capture.bitmap();
      bool same = frames.back().w == w && frames.back().h == h;
      for (int y = 0; same && y < h; ++y)
        same = std::memcmp(&frames.back().px[std::size_t(y) * w], last.ScanLine(y), 2u * w) == 0;
      EXPECT_TRUE(same) << "the EXE's last frame differs from the last picture captured";
    }
  }
  return {mean(tc), mean(te), mean(to), mean(tt), median(tt), *std::max_element(tt.begin(), tt.end()),
          bytes / ticks, shown};
}

TEST(RecordTick, SustainsTheFrameRateAt1024x768) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND scene = openScene(L"TickBenchScene");
  ASSERT_TRUE(scene) << "no window: this benchmark needs a display (Xvfb)";
  HDC screen = GetDC(nullptr);
  const int depth = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);

  std::printf("record tick at %dx%d, screen depth %d bits; ms per tick (capture includes the cursor;\n"
              "output: .lx = encode + write, EXE = changed regions + encode + write;\n"
              "zthr: threads deflating the codec's slices, 1 when pinned to one processor)\n",
              w, h, depth);
  std::printf("%-8s %-4s %-7s %5s %8s %8s %8s %8s %8s %8s %8s %10s\n", "scene", "path", "picture", "zthr",
              "capture", "encode", "output", "mean", "median", "worst", "fps", "KB/frame");
  const int ticks = 60;
  const double frameMs = 1000.0 / 30;
  const bool withNoise = std::getenv("VIDORRA_BENCH_NOISE") != nullptr;
  bool hidden = false;
  for (bool noise : {false, true}) {
    if (noise && !withNoise) break;
    g_noise = noise;
    InvalidateRect(scene, nullptr, FALSE);
    UpdateWindow(scene);
    for (Path path : {Path::Lx, Path::Exe}) {
      for (TPixelFormat pf : {pf16bit, pf32bit}) {
        for (bool pinned : {false, true}) {
          PinnedToOneProcessor pin(pinned);
          runTicks(scene, pf, path, 3);  // warm-up: first DCs, first file, the codec's threads
          Figures f = runTicks(scene, pf, path, ticks);
          // A spike of the shared machine, or a window of another Wine program
          // over the scene, is not the tick's cost: up to two more tries.
          for (int retry = 0; retry < 2 && !noise && (!f.sceneShown || (!pinned && f.totalMedian >= frameMs));
               ++retry) {
            const Figures again = runTicks(scene, pf, path, ticks);
            if (again.sceneShown && (!f.sceneShown || again.totalMedian < f.totalMedian)) f = again;
          }
          std::printf("%-8s %-4s %-7s %5d %8.2f %8s %8.2f %8.2f %8.2f %8.2f %8.1f %10.1f%s\n",
                      noise ? "noise" : "desktop", path == Path::Lx ? "lx" : "exe",
                      pf == pf16bit ? "16-bit" : "32-bit", deflateWorkers(), f.capture,
                      path == Path::Lx ? formatMs(f.encode).c_str() : "-", f.output, f.total, f.totalMedian,
                      f.worst, 1000.0 / f.total, f.bytesPerFrame / 1024,
                      noise || f.sceneShown ? "" : "  (scene hidden: not a measure)");
          std::fflush(stdout);
          if (!noise && !f.sceneShown) hidden = true;
          // A verdict, not a failure: how fast the tick is depends on the
          // machine the benchmark runs on.
          if (!noise && f.sceneShown && f.totalMedian >= frameMs)
            std::printf("         ^ does not sustain 30 frames a second here\n");
        }
      }
    }
  }
  DestroyWindow(scene);
  if (hidden) GTEST_SKIP() << "a window of another Wine program lay over the scene: rows marked hidden measured nothing";
}

// The least a GDI capture of the screen costs: the bare BitBlt of the whole
// screen into a top-down 32-bit DIB section of its own.
class BareScreenRead {
public:
  BareScreenRead(int w, int h) : w_(w), h_(h) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    dib_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, dib_);
  }
  ~BareScreenRead() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(dib_);
  }
  bool read() {
    HWND desktop = GetDesktopWindow();
    HDC screen = GetWindowDC(desktop);
    const BOOL ok = BitBlt(dc_, 0, 0, w_, h_, screen, 0, 0, SRCCOPY);
    ReleaseDC(desktop, screen);
    GdiFlush();
    return ok != FALSE;
  }

private:
  int w_, h_;
  HBITMAP dib_;
  HDC dc_;
  HGDIOBJ old_;
};

// Our capture of the whole screen (the cursor taken into its block, as for
// the .lx and EXE outputs) into the 16- and 32-bit pictures against the bare
// read of the same screen, interleaved round by round, pinned to one
// processor as the program runs; medians of 60 rounds. Beside them FFmpeg's
// x11grab of the same X screen, natively, when scripts/wine-bench measured
// it (VIDORRA_BENCH_X11GRAB_MS). The capture within 1.1 times the bare read
// is a verdict printed beside it, not a failure.
TEST(RecordTick, ScreenReadAgainstTheBareBitBlt) {
  g_noise = false;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND scene = openScene(L"TickBenchReadScene");
  ASSERT_TRUE(scene) << "no window: this benchmark needs a display (Xvfb)";
  PinnedToOneProcessor pin(true);
  BareScreenRead bare(w, h);
  GdiFrameCapture capture16(fullScreen(pf16bit, 30)), capture32(fullScreen(pf32bit, 30));
  const int rounds = 60;
  std::vector<double> tb, t16, t32;
  bool shown = true;
  for (int i = 0; i < rounds + 3; ++i) {  // the first 3: warm-up
    changeScene(scene);
    double t0 = nowMs();
    EXPECT_TRUE(bare.read());
    const double tBare = nowMs() - t0;
    RecordedPicture p16, p32;
    t0 = nowMs();
    EXPECT_EQ(RecorderPlatform::Capture::Picture, capture16.capture(p16, i));
    const double t16i = nowMs() - t0;
    t0 = nowMs();
    EXPECT_EQ(RecorderPlatform::Capture::Picture, capture32.capture(p32, i));
    const double t32i = nowMs() - t0;
    if (!sceneShows(capture16.bitmap()) || !sceneShows(capture32.bitmap())) shown = false;
    if (i < 3) continue;
    tb.push_back(tBare);
    t16.push_back(t16i);
    t32.push_back(t32i);
  }
  DestroyWindow(scene);
  const char* grab = std::getenv("VIDORRA_BENCH_X11GRAB_MS");
  const double x11 = grab ? std::atof(grab) : 0;
  std::printf("screen read at %dx%d, pinned to one processor, median ms of %d interleaved rounds: the bare\n"
              "BitBlt of the screen into a top-down 32-bit DIB section against our capture (cursor included)\n",
              w, h, rounds);
  std::printf("%-7s %10s %10s %7s %14s %7s\n", "picture", "bare read", "capture", "ratio", "x11grab native",
              "ratio");
  const double floorMs = median(tb);
  for (int bits : {16, 32}) {
    const double ms = median(bits == 16 ? t16 : t32);
    std::printf("%-7s %10.2f %10.2f %7.2f", bits == 16 ? "16-bit" : "32-bit", floorMs, ms, ms / floorMs);
    if (x11 > 0)
      std::printf(" %14.2f %7.2f\n", x11, ms / x11);
    else
      std::printf(" %14s\n", "no peer");
    if (ms > 1.1 * floorMs) std::printf("        ^ more than 1.1 times the bare read\n");
  }
  std::fflush(stdout);
  if (!shown) GTEST_SKIP() << "a window of another Wine program lay over the scene: nothing measured";
}

// morlek.dll's direct recording entries, as the program binds them, and its
// reader for the frame count of the finished file.
class MorlekLibrary : public WmvRecordingLibrary {
public:
  MorlekLibrary() : dll_(LoadLibraryA("Z:" MORLEK_DLL)) {}
  ~MorlekLibrary() override {
    if (dll_) FreeLibrary(dll_);
  }
  bool loaded() const { return dll_ != nullptr; }
  int startlx(const std::vector<uint8_t>& block) override {
    return entry<WmvStartDirectProc>(17)(block.data(), int32_t(block.size()));
  }
  int nowlx(int32_t frame, const uint8_t* bits) override { return entry<WmvAddDirectFrameProc>(18)(frame, bits); }
  void stoplx() override { entry<WmvStopDirectProc>(19)(); }
  // The frames of a finished file; -1 when the reader cannot open it.
  int frameCount(const AnsiString& path) {
    uint8_t info[kWmvHelperBufferBytes] = {};
    if (entry<WmvOpenReaderProc>(1)(path.c_str(), info) != 1) return -1;
    int32_t n = 0;
    std::memcpy(&n, info + kWmvInfoFrameCount, 4);
    entry<WmvCloseReaderProc>(2)();
    return n;
  }

private:
  template <class F>
  F entry(int n) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll_, kWmvHelperEntries[n])));
  }
  HMODULE dll_;
};

struct WmvFigures {
  double capture, output, total, totalMedian, worst, lateHalf;  // ms per tick
  double stopMs;
  int fileFrames;
  bool sceneShown;
};

// `ticks` record ticks of the full screen into a direct WMV, paced at
// 1000/15 ms.
WmvFigures runWmvTicks(HWND scene, MorlekLibrary& library, TPixelFormat pf, int ticks) {
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  const double frameMs = 1000.0 / 15;
  CaptureOptions o = fullScreen(pf, 15);
  GdiFrameCapture capture(o);
  TempDir dir;
  WmvOutputOptions wo;  // screen content, the automatic bit rate, the source's size
  WmvOutput out(dir.path("bench.wmv"), wo, library);
  LxHeader header = headerFor(w, h, pf);
  header.msPerFrame = 66;
  EXPECT_TRUE(out.open(header));

  std::vector<double> tc, to, tt;
  bool shown = true;
  const double start = nowMs();
  for (int i = 0; i < ticks; ++i) {
    changeScene(scene);
    // The tick's turn, as the recorder's pacer gives it.
    const double due = start + i * frameMs;
    for (double now = nowMs(); now < due; now = nowMs()) Sleep(DWORD(std::max(1.0, due - now)));

    const double t0 = nowMs();
    RecordedPicture picture;
    EXPECT_EQ(RecorderPlatform::Capture::Picture, capture.capture(picture, i));
    const double t1 = nowMs();
    EXPECT_TRUE(out.writePicture(picture, 1));
    const double t2 = nowMs();
    if (!sceneShows(*picture.bitmap)) shown = false;
    tc.push_back(t1 - t0);
    to.push_back(t2 - t1);
    tt.push_back(t2 - t0);
  }
  const double s0 = nowMs();
  EXPECT_TRUE(out.finish(true));
  const double stopMs = nowMs() - s0;
  const int frames = library.frameCount(dir.path("bench.wmv"));
  const std::vector<double> late(tt.begin() + tt.size() / 2, tt.end());
  return {mean(tc), mean(to), mean(tt), median(tt), *std::max_element(tt.begin(), tt.end()), mean(late),
          stopMs, frames, shown};
}

TEST(RecordTick, DirectWmvHolds15FramesASecond) {
  MorlekLibrary library;
  ASSERT_TRUE(library.loaded()) << "morlek.dll did not load";
  g_noise = false;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND scene = openScene(L"TickBenchWmvScene");
  ASSERT_TRUE(scene) << "no window: this benchmark needs a display (Xvfb)";
  const int ticks = 150;  // ten seconds: a queue of 32 pictures fills if the encoder is a fifth too slow
  const double frameMs = 1000.0 / 15;
  std::printf("direct WMV tick at %dx%d, 15 frames a second, %d ticks paced; ms per tick (output: to 5-5-5 at\n"
              "16 bits, nowlx's copy into the encoder's queue, its wait when the queue is full); late: the mean\n"
              "of the second half; stop: stoplx (the queue drained, the file written); frames: in the file\n",
              w, h, ticks);
  std::printf("%-7s %5s %8s %8s %8s %8s %8s %8s %8s %8s %7s\n", "picture", "cpus", "capture", "output", "mean",
              "median", "worst", "late", "fps", "stop", "frames");
  bool hidden = false;
  for (TPixelFormat pf : {pf16bit, pf32bit}) {
    for (bool pinned : {false, true}) {
      PinnedToOneProcessor pin(pinned);
      runWmvTicks(scene, library, pf, 3);  // warm-up: the first file, the encoder's start
      const WmvFigures f = runWmvTicks(scene, library, pf, ticks);
      std::printf("%-7s %5s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.1f %8.1f %7d%s\n", pf == pf16bit ? "16-bit" : "32-bit",
                  pinned ? "1" : "all", f.capture, f.output, f.total, f.totalMedian, f.worst, f.lateHalf,
                  1000.0 / f.total, f.stopMs, f.fileFrames, f.sceneShown ? "" : "  (scene hidden: not a measure)");
      if (!f.sceneShown) hidden = true;
      // Whether it holds is a verdict, not a failure (it depends on the
      // machine); a file without every frame is a fault.
      EXPECT_EQ(f.fileFrames, ticks) << "the finished file lacks frames";
      if (f.sceneShown && (f.totalMedian >= frameMs || f.lateHalf >= frameMs))
        std::printf("        ^ does not hold 15 frames a second here\n");
      else if (f.sceneShown && f.stopMs >= 2 * frameMs * 4)
        std::printf("        ^ the encoder thread had fallen behind: the stop drained its queue\n");
      std::fflush(stdout);
    }
  }
  DestroyWindow(scene);
  if (hidden) GTEST_SKIP() << "a window of another Wine program lay over the scene: rows marked hidden measured nothing";
}

// Both captions cost the direct EXE's tick at most a tenth more than the
// same tick without them; each figure is the best median of five
// interleaved tries (the machine is shared).
TEST(RecordTick, CaptionsCostAtMostATenthOfTheTick) {
  g_noise = false;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  HWND scene = openScene(L"TickBenchCaptionScene");
  ASSERT_TRUE(scene) << "no window: this benchmark needs a display (Xvfb)";
  const double frameMs = 1000.0 / 30;
  std::printf("direct EXE tick at %dx%d, ms: without captions / with the date/time and custom captions\n", w, h);
  std::printf("%-7s %10s %10s %10s %10s %7s %8s\n", "picture", "mean", "median", "mean", "median", "ratio",
              "fps");
  bool hidden = false;
  for (TPixelFormat pf : {pf16bit, pf32bit}) {
    runTicks(scene, pf, Path::Exe, 3, true);  // warm-up: the fonts, the first file
    Figures plain{}, captioned{};
    // Five rounds, each variant first in turn, so that a slow stretch of the
    // shared machine falls on both alike; the best median of each counts.
    for (int attempt = 0; attempt < 5; ++attempt) {
      Figures a{}, b{};
      if (attempt % 2 == 0) {
        a = runTicks(scene, pf, Path::Exe, 60, false);
        b = runTicks(scene, pf, Path::Exe, 60, true);
      } else {
        b = runTicks(scene, pf, Path::Exe, 60, true);
        a = runTicks(scene, pf, Path::Exe, 60, false);
      }
      if (attempt == 0 || a.totalMedian < plain.totalMedian) plain = a;
      if (attempt == 0 || b.totalMedian < captioned.totalMedian) captioned = b;
      if (!a.sceneShown || !b.sceneShown) hidden = true;
    }
    const double ratio = captioned.totalMedian / plain.totalMedian;
    std::printf("%-7s %10.2f %10.2f %10.2f %10.2f %7.3f %8.1f\n", pf == pf16bit ? "16-bit" : "32-bit", plain.total,
                plain.totalMedian, captioned.total, captioned.totalMedian, ratio, 1000.0 / captioned.totalMedian);
    std::fflush(stdout);
    if (hidden) continue;
    EXPECT_LE(ratio, 1.1) << "the captions cost more than a tenth of the tick";
    if (captioned.totalMedian >= frameMs) std::printf("        ^ with captions does not sustain 30 frames a second here\n");
  }
  DestroyWindow(scene);
  if (hidden) GTEST_SKIP() << "a window of another Wine program lay over the scene: nothing measured";
}

}  // namespace
