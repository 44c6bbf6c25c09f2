// The screen drawing board with the real pointer and keys, in one running
// program recording the full-screen test scene straight into an EXE: the
// board's key opens it over the screen; while nothing is drawn on it the EXE
// repeats the picture from before the board, the cursor where it stood,
// wherever the pointer goes; a straight line dragged through bends shows in
// the pen's colour and width from set.dat and nothing else on the screen
// changes (no rubber band is left); the tool panel comes at the right edge,
// where the width and the tool are changed; Esc closes the board; the next
// board starts with that pen; the key closes it again; the recorded frames
// hold what was drawn; and set.dat keeps the pen at the close.
//
// Places and colours are read from the screen and from the recording's
// frames by the layout-table EXE checker. Windows (Wine), a display and
// xdotool are needed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "exe_checker.h"
#include "scene_recording.h"

namespace {

using namespace recglue;

constexpr uint32_t kRed = 0xFF0000;  // 0xRRGGBB; set.dat keeps the colour as 0x00BBGGRR (255)

bool Pointer(ProgramRun& run, const std::string& xdotool) {
  const bool ok = Xdo(run, xdotool);
  run.Pump(400, [] { return false; });
  return ok;
}
std::string At(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y) + " "; }
// A drag with the left button through the points, each move handled before
// the next (Wine keeps only the last of moves queued together). Where the
// drag leaves a mark, drawn(from, to) says when the program has drawn the
// stretch it was given last: a loaded machine takes longer than the pause.
using Drawn = std::function<bool(POINT, POINT)>;
bool Drag(ProgramRun& run, std::initializer_list<POINT> path, const Drawn& drawn = nullptr) {
  bool ok = true;
  const POINT* last = nullptr;
  for (const POINT& p : path) {
    ok = ok && Pointer(run, "mousemove" + At(p.x, p.y) + (last ? "" : "mousedown 1"));
    if (ok && last && drawn) run.Pump(5000, [&] { return drawn(*last, p); });
    last = &p;
  }
  return ok && Pointer(run, "mouseup 1");
}
void Screenshot(ProgramRun& run, const char* name) {
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(UnixCommand(&run, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"));
}

HWND Board(ProgramRun& run) {
  HWND w = VisibleWindowTitled(run.pi.dwProcessId, L"TmDrawForm");
  return w && ClassOf(w) == L"VidorraForm" ? w : nullptr;
}

// Opens or closes the board as the user does, with the board's key
// (Ctrl+Shift+F8); where the display does not deliver global keys the
// toolbar button's message is posted instead. True once the board is
// there (open) or gone (closed).
bool ToggleBoard(ProgramRun& run, HWND form, bool open) {
  auto done = [&] { return (Board(run) != nullptr) == open; };
  Pointer(run, "key ctrl+shift+F8");
  run.Pump(20000, done);
  if (!done()) {
    std::printf("the board's key did not arrive: the toolbar button's message instead\n");
    PostMessageW(form, WM_HOTKEY, 3, 0);
    run.Pump(30000, done);
  }
  return done();
}

struct Screen {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};
Screen Grab() {
  Screen s;
  s.w = GetSystemMetrics(SM_CXSCREEN), s.h = GetSystemMetrics(SM_CYSCREEN);
  s.px = scene::grabScreen(0, 0, s.w, s.h);
  return s;
}

// Distance of (x, y) from the segment a-b.
double Distance(int x, int y, POINT a, POINT b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const double px = a.x + t * dx - x, py = a.y + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// The pixels between two grabs that changed, far from the line a-b; and the
// red run across the line (straight down through its middle).
struct LineCheck {
  int strayChanges = 0, firstStrayX = -1, firstStrayY = -1;
  int redAcross = 0;
  int redAlong = 0, samplesAlong = 0;
};
LineCheck CheckLine(const Screen& before, const Screen& after, POINT a, POINT b, int width) {
  LineCheck c;
  for (int y = 0; y < after.h; ++y)
    for (int x = 0; x < after.w; ++x)
      if (before.at(x, y) != after.at(x, y) && Distance(x, y, a, b) > width / 2.0 + 1.5) {
        if (!c.strayChanges++) c.firstStrayX = x, c.firstStrayY = y;
      }
  for (int i = 1; i < 20; ++i) {
    const int x = a.x + (b.x - a.x) * i / 20, y = a.y + (b.y - a.y) * i / 20;
    ++c.samplesAlong;
    if (after.at(x, y) == kRed) ++c.redAlong;
  }
  const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  for (int y = my - 12; y <= my + 12; ++y)
    if (after.at(mx, y) == kRed) ++c.redAcross;
  return c;
}

int64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &d)) return -1;
  return int64_t(d.nFileSizeHigh) << 32 | d.nFileSizeLow;
}

// A frame in time that repeats the picture before it: its cursor block
// without an icon and the end marker.
constexpr int64_t kRepeatBytes = 16;

int LineIndex(const std::vector<std::string>& lines, int i) {
  return i < int(lines.size()) ? std::atoi(lines[i].c_str()) : -1;
}

TEST(DrawingBoard, DrawnWithThePointerClosedByEscAndThePenKept) {
  ProgramFolder folder;
  std::vector<std::string> settings = RecordingSettings(folder);
  settings[94] = "1";    // the straight line
  settings[95] = "3";    // 3 pixels wide
  settings[96] = "255";  // red
  settings[34] = "1";    // straight into
  settings[37] = "1";    // an EXE,
  settings[25] = "2";    // pictures in run-length code + zlib 9,
  settings[27] = "2";    // sound in zlib chunks
  folder.WriteSettings(settings);
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  HWND form = run.mainForm;
  Scene scene;
  ASSERT_TRUE(scene.StartFullScreen());
  ASSERT_TRUE(Pointer(run, "mousemove 300 600"));
  // No board while nothing is recorded.
  PostMessageW(form, WM_HOTKEY, 3, 0);
  run.Pump(3000, [] { return false; });
  EXPECT_EQ(Board(run), nullptr) << "a board without a recording";
  ASSERT_TRUE(Command(run, form, 0, 2)) << "the recording did not start";

  // The board covers the screen.
  ASSERT_TRUE(ToggleBoard(run, form, true)) << "no board";
  HWND board = Board(run);
  RECT r = {};
  GetWindowRect(board, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(TextOf(ControlNamed(board, L"ComboBox1")), L"3");
  run.Pump(1500, [] { return false; });

  // Nothing drawn yet: the pointer goes elsewhere while the EXE grows by at
  // least five frames, which are to repeat the picture from before the board.
  const std::wstring exw = folder.work() + L"录像1.exw";
  const POINT away{820, 140};
  ASSERT_TRUE(Pointer(run, "mousemove" + At(away.x, away.y)));
  const int64_t untouchedFrom = SizeOf(exw);
  ASSERT_GT(untouchedFrom, 0) << "no .exw being written";
  run.Pump(120000, [&] { return SizeOf(exw) >= untouchedFrom + 5 * kRepeatBytes; });
  const int64_t untouchedTo = SizeOf(exw);

  // A straight line dragged through two bends: only the line shows.
  const POINT a{200, 300}, b{700, 450};
  const Screen before = Grab();
  ASSERT_TRUE(Drag(run, {a, POINT{450, 200}, POINT{600, 560}, POINT{300, 500}, b}));
  run.Pump(1500, [] { return false; });
  const Screen after = Grab();
  const LineCheck line = CheckLine(before, after, a, b, 3);
  EXPECT_EQ(line.strayChanges, 0) << "the screen changed away from the line, first at " << line.firstStrayX << ","
                                  << line.firstStrayY << " (a rubber band left behind?)";
  EXPECT_GE(line.redAlong, line.samplesAlong - 1) << "the line is not red along its length";
  EXPECT_GE(line.redAcross, 3) << "thinner than the pen";
  EXPECT_LE(line.redAcross, 4) << "wider than the pen";

  // The pointer at the right edge brings the tool panel; away, it goes.
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  HWND panel = ControlNamed(board, L"Panel1");
  ASSERT_TRUE(Pointer(run, "mousemove" + At(W - 10, H / 2)));
  run.Pump(1000, [] { return false; });
  EXPECT_FALSE(IsWindowVisible(panel)) << "x = w - 10 is outside the hot zone";
  ASSERT_TRUE(Pointer(run, "mousemove" + At(W - 3, H / 2)));
  run.Pump(5000, [&] { return IsWindowVisible(panel) != FALSE; });
  ASSERT_TRUE(IsWindowVisible(panel)) << "no tool panel at the right edge";
  GetWindowRect(panel, &r);
  EXPECT_EQ(r.right, W);
  EXPECT_EQ(r.top, (H - (r.bottom - r.top)) / 2);
  Screenshot(run, "drawing-board-panel");
  // The width 6 and the pencil, chosen on the panel.
  HWND combo = ControlNamed(board, L"ComboBox1");
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(combo, CB_SETCURSEL, 5, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  SendMessageTimeoutW(panel, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(combo), SMTO_ABORTIFHUNG, 5000, &ignored);
  SendMessageTimeoutW(ControlNamed(board, L"SpeedButton1"), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  ASSERT_TRUE(Pointer(run, "mousemove 500 700"));
  run.Pump(5000, [&] { return !IsWindowVisible(panel); });
  EXPECT_FALSE(IsWindowVisible(panel)) << "the panel stays away from the edge";

  // Esc closes the board; the program and its recording go on.
  ASSERT_TRUE(Pointer(run, "key Escape"));
  run.Pump(20000, [&] { return Board(run) == nullptr; });
  EXPECT_EQ(Board(run), nullptr) << "Esc did not close the board";
  run.Pump(2000, [] { return false; });
  EXPECT_EQ(RecorderState(form), 2) << "the recording ended with the board";

  // The next board: a new snapshot, and the pen chosen on the last one.
  ASSERT_TRUE(ToggleBoard(run, form, true)) << "no second board";
  board = Board(run);
  EXPECT_EQ(TextOf(ControlNamed(board, L"ComboBox1")), L"6");
  run.Pump(1500, [] { return false; });
  const Screen second = Grab();
  EXPECT_NE(second.at((a.x + b.x) / 2, (a.y + b.y) / 2), kRed) << "the last board's drawing came back";
  // The pencil follows the pointer through its bend.
  const POINT p{150, 150}, q{450, 250}, s{750, 150};
  const auto redBetween = [](POINT from, POINT to) {
    const POINT mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    const std::vector<uint32_t> px = scene::grabScreen(mid.x, mid.y, 1, 1);
    return !px.empty() && px[0] == kRed;
  };
  ASSERT_TRUE(Drag(run, {p, POINT{300, 200}, q, POINT{600, 200}, s}, redBetween));
  run.Pump(1500, [] { return false; });
  const Screen pencil = Grab();
  const LineCheck bend = CheckLine(second, pencil, p, q, 6);
  EXPECT_GE(bend.redAlong, bend.samplesAlong - 1) << "the pencil did not follow the pointer";
  EXPECT_GE(bend.redAcross, 6) << "thinner than the pen";
  EXPECT_LE(bend.redAcross, 8) << "wider than the pen";
  EXPECT_NE(pencil.at(450, 150), kRed) << "a straight line where the pencil was chosen";
  // The key closes the board again.
  EXPECT_TRUE(ToggleBoard(run, form, false)) << "the key did not close the board";

  // The recording: the frames written while the board lay untouched repeat
  // the picture before it, none with the pointer's new place, and the frames
  // after hold both drawings.
  const std::wstring exe = folder.work() + L"录像1.exe";
  PostMessageW(form, WM_HOTKEY, 0, 0);
  run.Pump(180000, [&] { return RecorderState(form) == 1 && SizeOf(exe) > 0; });
  const Bytes file = readAll(exe);
  const execheck::ParsedExe parsed = execheck::parseExe(file);
  ASSERT_TRUE(parsed.ok) << "no finished EXE";
  int repeats = 0, elsewhere = 0, captured = 0;
  for (const execheck::Frame& f : parsed.frames) {
    if (int64_t(f.offset) < untouchedFrom || int64_t(f.offset) >= untouchedTo) continue;
    if (f.updates.empty() && f.iconLength == 0 && f.size == std::size_t(kRepeatBytes)) ++repeats;
    else ++captured;
    if (std::abs(f.cursorX - away.x) < 40 && std::abs(f.cursorY - away.y) < 40) ++elsewhere;
  }
  std::printf("untouched board: %d repeated frames, %d others\n", repeats, captured);
  EXPECT_GE(repeats, 5) << "the untouched board's frames are not repeats";
  EXPECT_EQ(captured, 0);
  EXPECT_EQ(elsewhere, 0) << "frames of the untouched board took the pointer's new place: the screen was captured";
  execheck::Picture canvas;
  int withLine = 0, withPencil = 0;
  const uint16_t red565 = 0xF800;
  for (std::size_t n = 0; n < parsed.frames.size(); ++n) {
    execheck::drawFrame(canvas, parsed, n);
    if (canvas.w != W || canvas.h != H) continue;
    if (canvas.px[std::size_t((a.y + b.y) / 2) * W + (a.x + b.x) / 2] == red565) ++withLine;
    if (canvas.px[std::size_t(200) * W + 300] == red565) ++withPencil;
  }
  EXPECT_GT(withLine, 0) << "the line is in no recorded frame";
  EXPECT_GT(withPencil, 0) << "the pencil's stroke is in no recorded frame";

  // The close keeps the pen in set.dat.
  CloseProgram(run, form);
  std::vector<std::string> lines;
  std::ifstream in(folder.path(L"set.dat").c_str(), std::ios::binary);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  EXPECT_EQ(LineIndex(lines, 94), 0) << "the tool";
  EXPECT_EQ(LineIndex(lines, 95), 6) << "the width";
  EXPECT_EQ(LineIndex(lines, 96), 255) << "the colour";
}

}  // namespace
