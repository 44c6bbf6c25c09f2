// Choosing the screen target with the real pointer, one running program per
// Windows branch, over the test scene.
//
// Windows 7: the range from the whole screen becomes the middle 320 x 240
// with its four corner markers just outside it; dragging a marker (plain,
// Shift, Alt, both, past the screen's edge) changes the range edits, with the
// size bar beside the range; Enter in an edit moves the markers; the
// full-screen snapshot is the screen; the window pick shows the cursor marker
// and finds the scene under the pointer, also with the pointer in the
// screen's corner where a marker covers the scene; a window past the screen
// becomes the clipped range; while a window is recorded its markers follow
// it, change colour each second and turn yellow when paused.
//
// Windows XP: the rubber band, dragged from bottom-right to top-left or just
// clicked, gives a normalised range, a "nowlx.bmp" that is the screen there,
// and leaves no trace of the band.
//
// Colours and places are read from the screen. Windows (Wine), a display,
// xdotool and ImageMagick's import (screenshots) are needed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "scene_recording.h"

namespace {

using namespace recglue;

constexpr int kLeft = 240, kTop = 180, kWidth = 600, kHeight = 400;

// Wine reports the version from AppDefaults per program.
struct WindowsVersion {
  explicit WindowsVersion(const wchar_t* version) {
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Vidorra.exe", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(k, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                     static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
      RegCloseKey(k);
    }
  }
  ~WindowsVersion() { RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Vidorra.exe"); }
};

// A shell command run on the Linux side, waited for while the program's
// boxes are answered.
bool Sh(ProgramRun& run, const std::string& command) { return recglue::UnixCommand(&run, command); }
void Screenshot(ProgramRun& run, const char* name) {
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(Sh(run, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"));
}
bool Pointer(ProgramRun& run, const std::string& xdotool) {
  const bool ok = Xdo(run, xdotool);
  run.Pump(400, [] { return false; });
  return ok;
}
std::string At(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y) + " "; }
// A drag with the left button through the points, each move handled before
// the next (Wine keeps only the last of moves queued together), with keys
// held throughout.
bool Drag(ProgramRun& run, std::initializer_list<POINT> path, const std::string& keys = std::string()) {
  bool ok = keys.empty() || Pointer(run, "keydown " + keys);
  bool first = true;
  for (const POINT& p : path) {
    ok = ok && Pointer(run, "mousemove" + At(p.x, p.y) + (first ? "mousedown 1" : ""));
    first = false;
  }
  ok = ok && Pointer(run, "mouseup 1");
  return ok && (keys.empty() || Pointer(run, "keyup " + keys));
}

void SetEdit(HWND form, const wchar_t* name, int value) {
  const std::wstring text = std::to_wstring(value);
  DWORD_PTR r = 0;
  SendMessageTimeoutW(ControlNamed(form, name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &r);
}
struct Edits {
  int x1, y1, x2, y2;
  bool operator==(const Edits& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
std::ostream& operator<<(std::ostream& os, const Edits& e) {
  return os << e.x1 << "," << e.y1 << "," << e.x2 << "," << e.y2;
}
Edits ReadEdits(HWND form) {
  auto v = [&](const wchar_t* n) { return _wtoi(TextOf(ControlNamed(form, n)).c_str()); };
  return Edits{v(L"Edit3"), v(L"Edit4"), v(L"Edit5"), v(L"Edit6")};
}
// The edits once they read want, or as they stand after 5 s: a loaded
// machine hands the program the pointer's last move in its own time.
Edits EditsOnceThey(ProgramRun& run, HWND form, const Edits& want) {
  run.Pump(5000, [&] { return ReadEdits(form) == want; });
  return ReadEdits(form);
}
void Click(HWND form, const wchar_t* name) { PostMessageW(ControlNamed(form, name), BM_CLICK, 0, 0); }

// A visible top-level form of the program with this caption: the markers
// are "1" to "4", the size bar "FWXJ", the cursor marker "VistaMouseForm".
HWND ProgramWindow(ProgramRun& run, const wchar_t* caption) {
  HWND w = VisibleWindowTitled(run.pi.dwProcessId, caption);
  return w && ClassOf(w) == L"VidorraForm" ? w : nullptr;
}
RECT RectOf(HWND w) {
  RECT r = {};
  if (w) GetWindowRect(w, &r);
  return r;
}

// Where the four markers stand: left-top, right-top, right-bottom,
// left-bottom; (-9999, -9999) for a missing one.
struct MarkerPlaces {
  POINT at[4];
};
MarkerPlaces Markers(ProgramRun& run) {
  MarkerPlaces m;
  const wchar_t* captions[] = {L"1", L"2", L"3", L"4"};
  for (int i = 0; i < 4; ++i) {
    HWND w = ProgramWindow(run, captions[i]);
    const RECT r = RectOf(w);
    m.at[i] = w ? POINT{r.left, r.top} : POINT{-9999, -9999};
    if (w) {
      EXPECT_EQ(r.right - r.left, 42);
      EXPECT_EQ(r.bottom - r.top, 42);
    }
  }
  return m;
}
// The markers a range (right, bottom exclusive) must have.
void ExpectMarkersAround(ProgramRun& run, int l, int t, int r, int b) {
  run.Pump(3000, [&] {
    const MarkerPlaces m = Markers(run);
    return m.at[0].x == l - 8 && m.at[0].y == t - 8 && m.at[2].x == r - 32 && m.at[2].y == b - 32;
  });
  const MarkerPlaces m = Markers(run);
  const POINT want[4] = {{l - 8, t - 8}, {r - 32, t - 8}, {r - 32, b - 32}, {l - 8, b - 32}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m.at[i].x, want[i].x) << "marker " << i + 1;
    EXPECT_EQ(m.at[i].y, want[i].y) << "marker " << i + 1;
  }
}
bool NoMarkers(ProgramRun& run) {
  for (const wchar_t* c : {L"1", L"2", L"3", L"4"})
    if (ProgramWindow(run, c)) return false;
  return true;
}

// The colour of the left-top marker's vertical bar on the screen.
enum class Hue { Green, Red, Yellow, Other };
const char* HueName(Hue h) {
  switch (h) {
    case Hue::Green: return "green";
    case Hue::Red: return "red";
    case Hue::Yellow: return "yellow";
    default: return "other";
  }
}
Hue HueAt(int x, int y) {
  const std::vector<uint32_t> px = scene::grabScreen(x, y, 1, 1);
  if (px.empty()) return Hue::Other;
  const int r = (px[0] >> 16) & 255, g = (px[0] >> 8) & 255, b = px[0] & 255;
  if (r > 150 && g > 150 && b < 100) return Hue::Yellow;
  if (r > 150 && g < 100 && b < 100) return Hue::Red;
  if (g > 90 && r < 60 && b < 60) return Hue::Green;
  return Hue::Other;
}
Hue MarkerHue(ProgramRun& run, const wchar_t* marker = L"1") {
  HWND m = ProgramWindow(run, marker);
  if (!m) return Hue::Other;
  const RECT r = RectOf(m);
  // The vertical bar: at the left of markers 1 and 4, the right of 2 and 3.
  const bool right = marker[0] == L'2' || marker[0] == L'3';
  return HueAt(r.left + (right ? 36 : 4), r.top + 20);
}

// A BMP file's pixels compared with the screen at (left, top), grabbed now
// into a bitmap of the file's own format, pixel for pixel; pixels inside
// `skip` (the main window, which changes after the snapshot) are left out.
// The number of pixels compared, or -1 on a difference.
long long CompareWithScreen(const Bytes& bmp, int left, int top, const RECT& skip) {
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') {
    ADD_FAILURE() << "no BMP";
    return -1;
  }
  const uint32_t offBits = static_cast<uint32_t>(get32(bmp, 10));
  const uint32_t headerSize = static_cast<uint32_t>(get32(bmp, 14));
  const int w = get32(bmp, 18), h = get32(bmp, 22);
  const int bits = bmp[28] | (bmp[29] << 8);
  if (offBits > bmp.size() || headerSize > offBits - 14 || w <= 0 || h == 0 || bits < 16) {
    ADD_FAILURE() << "BMP layout " << w << "x" << h << " " << bits << " bits";
    return -1;
  }
  const int rows = h < 0 ? -h : h;
  const std::size_t stride = (static_cast<std::size_t>(w) * bits / 8 + 3) & ~std::size_t(3);
  if (offBits + stride * rows > bmp.size()) {
    ADD_FAILURE() << "short BMP";
    return -1;
  }
  std::vector<uint8_t> info(bmp.begin() + 14, bmp.begin() + offBits);
  info.resize(std::max<std::size_t>(info.size(), sizeof(BITMAPINFOHEADER) + 12));
  auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  if (headerSize == sizeof(BITMAPINFOHEADER) && bi->bmiHeader.biCompression == BI_BITFIELDS)
    ;  // the masks follow the header as in the file
  else if (headerSize > sizeof(BITMAPINFOHEADER) && bi->bmiHeader.biCompression == BI_BITFIELDS)
    std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), bmp.data() + 14 + 40, 12);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* grabbed = nullptr;
  HBITMAP dib = CreateDIBSection(screen, bi, DIB_RGB_COLORS, &grabbed, nullptr, 0);
  long long same = -1;
  if (dib) {
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, rows, screen, left, top, SRCCOPY);
    GdiFlush();
    same = 0;
    const int bytes = bits / 8;
    for (int y = 0; y < rows && same >= 0; ++y) {
      const int screenY = top + (h > 0 ? rows - 1 - y : y);
      const uint8_t* a = bmp.data() + offBits + stride * y;
      const uint8_t* b = static_cast<const uint8_t*>(grabbed) + stride * y;
      for (int x = 0; x < w; ++x) {
        const POINT p{left + x, screenY};
        if (PtInRect(&skip, p)) continue;
        // The unused byte of 32-bit pixels is no part of the picture.
        if (std::memcmp(a + x * bytes, b + x * bytes, bytes == 4 ? 3 : bytes) != 0) {
          ADD_FAILURE() << "pixel (" << p.x << ", " << p.y << ") differs from the screen";
          same = -1;
          break;
        }
        ++same;
      }
    }
    SelectObject(memory, old);
    DeleteObject(dib);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return same;
}

// Pixels outside `skip` that differ between two grabs of the whole screen.
int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int w, const RECT& skip) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const POINT p{static_cast<LONG>(i % w), static_cast<LONG>(i / w)};
    if (!PtInRect(&skip, p) && a[i] != b[i]) ++n;
  }
  return n;
}

// The main window to the screen's bottom-right corner, out of the way of
// the scene, the markers and the bands.
void MainWindowAside(HWND form) {
  SetWindowPos(form, nullptr, 760, 620, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::vector<std::string> MarkerSettings(const ProgramFolder& folder) {
  std::vector<std::string> lines = RecordingSettings(folder);
  lines[32] = "0";  // "自动" off: the snapshot is one plain copy
  return lines;
}

// ---- Windows 7 ---------------------------------------------------------------

TEST(TargetMarkers, Windows7) {
  WindowsVersion version(L"win7");
  const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
  ASSERT_EQ(W, 1024);
  ASSERT_EQ(H, 768);
  ProgramFolder folder;
  folder.WriteSettings(MarkerSettings(folder));
  Scene scene;
  ASSERT_TRUE(scene.Start(kLeft, kTop, kWidth, kHeight, 0));
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  HWND form = run.mainForm;
  MainWindowAside(form);
  ASSERT_TRUE(Pointer(run, "mousemove 10 740"));

  // The whole screen in the edits: range mode makes it the middle 320 x 240.
  SetEdit(form, L"Edit3", 0);
  SetEdit(form, L"Edit4", 0);
  SetEdit(form, L"Edit5", W);
  SetEdit(form, L"Edit6", H);
  Click(form, L"CheckBox20");
  run.Pump(3000, [&] { return Checked(form, L"CheckBox20"); });
  ASSERT_TRUE(Checked(form, L"CheckBox20"));
  EXPECT_TRUE(NoMarkers(run)) << "markers belong to the range target";
  Click(form, L"RadioButton9");
  run.Pump(5000, [&] { return ReadEdits(form).x1 == 352; });
  EXPECT_EQ(ReadEdits(form), (Edits{352, 264, 672, 504}));
  EXPECT_EQ(TextOf(ControlNamed(form, L"Label21")), L"320");
  EXPECT_EQ(TextOf(ControlNamed(form, L"Label22")), L"240");
  EXPECT_TRUE(IsWindowEnabled(ControlNamed(form, L"SpeedButton2")));
  EXPECT_FALSE(IsWindowEnabled(ControlNamed(form, L"SpeedButton1")));
  ExpectMarkersAround(run, 352, 264, 672, 504);
  EXPECT_EQ(MarkerHue(run), Hue::Green);
  Screenshot(run, "markers");

  // A plain drag of the right-bottom marker by its horizontal bar: both
  // edges follow, and the size bar stands over the middle of the range.
  ASSERT_TRUE(Pointer(run, "mousemove" + At(650, 508) + "mousedown 1 mousemove" + At(680, 520) + "mousemove" +
                               At(700, 538)));
  EXPECT_EQ(EditsOnceThey(run, form, Edits{352, 264, 722, 534}), (Edits{352, 264, 722, 534}));
  EXPECT_EQ(TextOf(ControlNamed(form, L"Label21")), L"370");
  EXPECT_EQ(TextOf(ControlNamed(form, L"Label22")), L"270");
  HWND bar = nullptr;
  run.Pump(5000, [&] {
    bar = ProgramWindow(run, L"FWXJ");
    return bar && TextOf(ControlNamed(bar, L"Label2")) == L"370";
  });
  ASSERT_NE(bar, nullptr) << "no size bar while dragging";
  const RECT barRect = RectOf(bar);
  EXPECT_EQ(barRect.left, (352 + 722) / 2 - 80);
  EXPECT_EQ(barRect.top, (264 + 534) / 2 - 86);
  EXPECT_EQ(barRect.right - barRect.left, 160);
  EXPECT_EQ(barRect.bottom - barRect.top, 172);
  EXPECT_EQ(TextOf(ControlNamed(bar, L"Label2")), L"370");
  EXPECT_EQ(TextOf(ControlNamed(bar, L"Label3")), L"270");
  EXPECT_EQ(MarkerHue(run, L"3"), Hue::Red) << "a dragged marker is red";
  EXPECT_EQ(MarkerHue(run), Hue::Green) << "only the dragged marker is red";
  Screenshot(run, "size-bar");
  ASSERT_TRUE(Pointer(run, "mouseup 1"));
  run.Pump(5000, [&] { return ProgramWindow(run, L"FWXJ") == nullptr; });
  EXPECT_EQ(ProgramWindow(run, L"FWXJ"), nullptr) << "the size bar stays after the drag";
  ExpectMarkersAround(run, 352, 264, 722, 534);
  EXPECT_EQ(MarkerHue(run, L"3"), Hue::Green);

  // Past the screen's edge the marker stops at its last accepted place: the
  // right-bottom marker to the right edge, the left-top one to the left.
  ASSERT_TRUE(Drag(run, {{692, 538}, {900, 538}, {1023, 538}}));
  EXPECT_EQ(EditsOnceThey(run, form, Edits{352, 264, 930, 534}), (Edits{352, 264, 930, 534}));
  ASSERT_TRUE(Drag(run, {{370, 260}, {100, 260}, {0, 260}}));
  EXPECT_EQ(EditsOnceThey(run, form, Edits{82, 264, 930, 534}), (Edits{82, 264, 930, 534}));
  ExpectMarkersAround(run, 82, 264, 930, 534);

  // Shift: across only; Alt: down only; both: across only. The pointer
  // takes the right-bottom marker by its horizontal bar.
  struct KeyDrag {
    const char* keys;
    int fromX, fromY, toX, toY;
    Edits want;
  };
  const KeyDrag drags[] = {
      {"shift", 910, 538, 880, 578, {82, 264, 900, 534}},
      {"alt", 880, 538, 840, 568, {82, 264, 900, 564}},
      {"shift alt", 880, 568, 850, 600, {82, 264, 870, 564}},
  };
  for (const KeyDrag& d : drags) {
    SCOPED_TRACE(d.keys);
    ASSERT_TRUE(Drag(run, {{d.fromX, d.fromY}, {d.toX, d.toY}}, d.keys));
    EXPECT_EQ(EditsOnceThey(run, form, d.want), d.want);
    ExpectMarkersAround(run, d.want.x1, d.want.y1, d.want.x2, d.want.y2);
  }
  {
    // Where Wine took a lone Alt's release for the menu key.
    GUITHREADINFO gi = {};
    gi.cbSize = sizeof gi;
    if (GetGUIThreadInfo(run.pi.dwThreadId, &gi)) {
      printf("after the key drags: flags %lx active '%s' focus '%s' capture %p menu owner %p\n",
             static_cast<unsigned long>(gi.flags), Utf8(TextOf(gi.hwndActive)).c_str(),
             Utf8(TextOf(gi.hwndFocus)).c_str(), static_cast<void*>(gi.hwndCapture),
             static_cast<void*>(gi.hwndMenuOwner));
      if (gi.flags & GUI_INMENUMODE) {
        ASSERT_TRUE(Pointer(run, "key Escape"));
      }
    }
  }

  // Enter in an edit moves the markers to what the edits say.
  SetEdit(form, L"Edit3", 100);
  SetEdit(form, L"Edit4", 120);
  SetEdit(form, L"Edit5", 500);
  SetEdit(form, L"Edit6", 420);
  PostMessageW(ControlNamed(form, L"Edit4"), WM_CHAR, 13, 0);
  ExpectMarkersAround(run, 100, 120, 500, 420);

  // The full screen: the markers go and "nowlx.bmp" is the screen as it is.
  DeleteFileW(folder.path(L"nowlx.bmp").c_str());
  Click(form, L"RadioButton7");
  run.Pump(5000, [&] { return NoMarkers(run) && GetFileAttributesW(folder.path(L"nowlx.bmp").c_str()) != INVALID_FILE_ATTRIBUTES; });
  EXPECT_TRUE(NoMarkers(run));
  run.Pump(500, [] { return false; });
  const long long compared = CompareWithScreen(readAll(folder.path(L"nowlx.bmp")), 0, 0, RectOf(form));
  EXPECT_GT(compared, 200000) << "the snapshot is not the screen";

  // The window pick from Vista on: the cursor marker follows the pointer,
  // the markers (red) outline the window under it.
  // "窗口" starts a pick when it gets chosen; once chosen, "选择窗口" does.
  auto startPick = [&] {
    Click(form, Checked(form, L"RadioButton8") ? L"SpeedButton1" : L"RadioButton8");
    run.Pump(8000, [&] { return !IsWindowVisible(form); });
    if (IsWindowVisible(form)) {
      const Edits e = ReadEdits(form);
      printf("the pick did not start: helper window %p, tips %zu, boxes %zu, edits %d,%d,%d,%d, window %d\n",
             static_cast<void*>(FindWindowA(nullptr, "QORVIM DI MOUSE V7")), run.tips.size(), run.boxes.size(), e.x1,
             e.y1, e.x2, e.y2, Checked(form, L"RadioButton8"));
    }
    return !IsWindowVisible(form);
  };
  ASSERT_TRUE(startPick()) << "the pick did not start";
  ASSERT_TRUE(Pointer(run, "mousemove" + At(kLeft + 150, kTop + 150) + "mousemove" + At(kLeft + 200, kTop + 250)));
  // The marker moves when the program has seen the pointer's last move.
  HWND cursorMarker = nullptr;
  run.Pump(5000, [&] {
    cursorMarker = ProgramWindow(run, L"VistaMouseForm");
    const RECT r = RectOf(cursorMarker);
    return r.left == kLeft + 200 - 32 && r.top == kTop + 250 - 32;
  });
  ASSERT_NE(cursorMarker, nullptr) << "no cursor marker";
  const RECT cm = RectOf(cursorMarker);
  EXPECT_EQ(cm.left, kLeft + 200 - 32);
  EXPECT_EQ(cm.top, kTop + 250 - 32);
  EXPECT_EQ(cm.right - cm.left, 64);
  const LONG ex = GetWindowLongW(cursorMarker, GWL_EXSTYLE);
  EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_LAYERED | WS_EX_TRANSPARENT);
  ExpectMarkersAround(run, kLeft, kTop, kLeft + kWidth, kTop + kHeight);
  EXPECT_EQ(MarkerHue(run), Hue::Red);
  Screenshot(run, "window-pick");
  // Into the screen's corner: the scene there, a marker over the pointer.
  SetWindowPos(scene.window(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ASSERT_TRUE(Pointer(run, "mousemove 2 2 mousemove 0 0"));
  ExpectMarkersAround(run, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(Pointer(run, "click 1"));
  run.Pump(8000, [&] { return IsWindowVisible(form) != FALSE; });
  ASSERT_TRUE(IsWindowVisible(form)) << "the pick did not end";
  EXPECT_EQ(ReadEdits(form), (Edits{0, 0, kWidth, kHeight}));
  EXPECT_TRUE(Checked(form, L"RadioButton8"));
  EXPECT_EQ(ProgramWindow(run, L"VistaMouseForm"), nullptr);
  EXPECT_TRUE(NoMarkers(run));

  // Another target chosen while a pick runs ends the pick without a result:
  // the main window comes back and the cursor marker goes.
  ASSERT_TRUE(startPick());
  Click(form, L"RadioButton7");
  run.Pump(8000, [&] { return IsWindowVisible(form) != FALSE; });
  EXPECT_TRUE(IsWindowVisible(form)) << "the pick went on after another target was chosen";
  EXPECT_TRUE(Checked(form, L"RadioButton7"));
  EXPECT_EQ(ProgramWindow(run, L"VistaMouseForm"), nullptr);

  // A window reaching past the screen: the clipped range, the notice, range
  // mode with its markers.
  SetWindowPos(scene.window(), HWND_TOPMOST, -20, -10, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  const std::size_t boxesBefore = run.boxes.size();
  ASSERT_TRUE(startPick());
  ASSERT_TRUE(Pointer(run, "mousemove 300 300 click 1"));
  // A slow machine takes its time to show the notice and switch the mode.
  run.Pump(60000, [&] { return Checked(form, L"RadioButton9"); });
  ASSERT_GT(run.boxes.size(), boxesBefore);
  EXPECT_TRUE(run.Saw(
      u8"由于你选择的窗口处于最大化状态或有一部分处于屏幕外部,本软件将自动选择在屏幕范围内的区域并自动切换到范围方式"));
  // The part of the window on the screen is its snapshot: no black picture.
  EXPECT_FALSE(run.Saw(
      u8"如果录制得到的是黑屏,没有图象,请看 向导 窗体第6条关于录视频的说明,按说明设置就可以录到图像。使用 文件/向导 "
      u8"菜单就可以打开 向导 窗体。"));
  EXPECT_TRUE(Checked(form, L"RadioButton9"));
  EXPECT_EQ(ReadEdits(form), (Edits{0, 0, kWidth - 20, kHeight - 10}));
  ExpectMarkersAround(run, 0, 0, kWidth - 20, kHeight - 10);

  // A window recorded with its range shown: the markers follow the window,
  // change colour each second and are yellow while paused.
  SetWindowPos(scene.window(), HWND_TOPMOST, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  Click(form, L"CheckBox1");
  run.Pump(3000, [&] { return Checked(form, L"CheckBox1"); });
  ASSERT_TRUE(startPick());
  ASSERT_TRUE(Pointer(run, "mousemove" + At(kLeft + 300, kTop + 300) + "click 1"));
  run.Pump(8000, [&] { return IsWindowVisible(form) != FALSE; });
  ASSERT_EQ(ReadEdits(form), (Edits{kLeft, kTop, kLeft + kWidth, kTop + kHeight}));
  ASSERT_TRUE(Command(run, form, 0, 2)) << "the recording did not start";
  ExpectMarkersAround(run, kLeft, kTop, kLeft + kWidth, kTop + kHeight);
  SetWindowPos(scene.window(), HWND_TOPMOST, kLeft + 60, kTop + 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ExpectMarkersAround(run, kLeft + 60, kTop + 40, kLeft + 60 + kWidth, kTop + 40 + kHeight);
  bool sawRed = false, sawGreen = false;
  std::string seen;
  // The colour follows the recorded frames: four seconds of them here, and
  // up to twenty on the Wine machine, whose recorder can lag its frames by
  // seconds when other machines share the host.
  const DWORD until = GetTickCount() + (GetEnvironmentVariableA("VIDORRA_GUEST", nullptr, 0) ? 20000 : 4000);
  while (static_cast<int>(until - GetTickCount()) > 0 && !(sawRed && sawGreen)) {
    const Hue h = MarkerHue(run);
    seen += std::string(HueName(h)) + " ";
    sawRed = sawRed || h == Hue::Red;
    sawGreen = sawGreen || h == Hue::Green;
    run.Pump(150, [] { return false; });
  }
  EXPECT_TRUE(sawRed && sawGreen) << seen;
  ASSERT_TRUE(Command(run, form, 1, 3)) << "the recording did not pause";
  run.Pump(1500, [] { return false; });
  EXPECT_EQ(MarkerHue(run), Hue::Yellow) << HueName(MarkerHue(run));
  Screenshot(run, "markers-paused");
  StopAndWait(run, form, folder.work() + L"录像1.lx");
  EXPECT_EQ(RecorderState(form), 1);

  // Without the mouse-effect helper nothing could end a pick: "选择窗口"
  // then starts none, tells the user why, and the main window stays.
  HWND helper = FindWindowA(nullptr, "QORVIM DI MOUSE V7");
  ASSERT_NE(helper, nullptr);
  DWORD helperPid = 0;
  GetWindowThreadProcessId(helper, &helperPid);
  HANDLE helperProcess = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, helperPid);
  ASSERT_NE(helperProcess, nullptr);
  TerminateProcess(helperProcess, 1);
  WaitForSingleObject(helperProcess, 10000);
  CloseHandle(helperProcess);
  run.Pump(10000, [] { return FindWindowA(nullptr, "QORVIM DI MOUSE V7") == nullptr; });
  ASSERT_TRUE(IsWindowEnabled(ControlNamed(form, L"SpeedButton1")));
  const std::size_t boxesBeforePick = run.boxes.size();
  Click(form, L"SpeedButton1");
  run.Pump(20000, [&] { return run.boxes.size() > boxesBeforePick; });
  ASSERT_GT(run.boxes.size(), boxesBeforePick) << "the pick failed silently";
  EXPECT_EQ(run.boxes.back(), u8"鼠标监视程序pellun.exe没有运行,无法选择窗口。请关闭本软件后重新打开再试。");
  run.Pump(1000, [] { return false; });
  EXPECT_TRUE(IsWindowVisible(form)) << "a pick started with nothing to end it";
  EXPECT_EQ(ProgramWindow(run, L"VistaMouseForm"), nullptr);
  CloseProgram(run, form);
}

// ---- Windows XP: the rubber band ----------------------------------------------

TEST(TargetMarkers, WindowsXPRubberBand) {
  WindowsVersion version(L"winxp");
  const int W = GetSystemMetrics(SM_CXSCREEN);
  ProgramFolder folder;
  folder.WriteSettings(MarkerSettings(folder));
  Scene scene;
  ASSERT_TRUE(scene.Start(kLeft, kTop, kWidth, kHeight, 0));
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  HWND form = run.mainForm;
  MainWindowAside(form);
  ASSERT_TRUE(Pointer(run, "mousemove 10 740"));
  Click(form, L"RadioButton9");
  run.Pump(5000, [&] { return IsWindowEnabled(ControlNamed(form, L"SpeedButton2")) != FALSE; });
  ASSERT_TRUE(IsWindowEnabled(ControlNamed(form, L"SpeedButton2")));

  struct Band {
    const char* what;
    std::string pointer;  // xdotool, from the press to the release
    Edits want;
  };
  const Band bands[] = {
      {"bottom-right to top-left",
       "mousemove" + At(700, 500) + "mousedown 1 mousemove" + At(600, 400) + "mousemove" + At(300, 250),
       {300, 250, 700, 500}},
      {"a click", "mousemove" + At(500, 400) + "mousedown 1", {500, 400, 502, 402}},
  };
  for (const Band& b : bands) {
    SCOPED_TRACE(b.what);
    run.Pump(500, [] { return false; });
    const RECT mainBefore = RectOf(form);
    const std::vector<uint32_t> before = scene::grabScreen(0, 0, W, GetSystemMetrics(SM_CYSCREEN));
    Click(form, L"SpeedButton2");
    run.Pump(8000, [&] { return !IsWindowVisible(form); });
    ASSERT_FALSE(IsWindowVisible(form)) << "the range pick did not start";
    ASSERT_TRUE(Pointer(run, b.pointer));
    if (b.want.x2 - b.want.x1 > 2) {
      // The band is on the screen while the button is held.
      int drawn = 0;
      run.Pump(5000, [&] {
        const std::vector<uint32_t> dragging = scene::grabScreen(0, 0, W, GetSystemMetrics(SM_CYSCREEN));
        drawn = Differences(before, dragging, W, mainBefore);
        return drawn > 100;
      });
      EXPECT_GT(drawn, 100) << "no band drawn";
    }
    ASSERT_TRUE(Pointer(run, "mouseup 1"));
    run.Pump(8000, [&] { return IsWindowVisible(form) != FALSE; });
    ASSERT_TRUE(IsWindowVisible(form)) << "the range pick did not end";
    EXPECT_EQ(ReadEdits(form), b.want);
    EXPECT_EQ(TextOf(ControlNamed(form, L"Label21")), std::to_wstring(b.want.x2 - b.want.x1));
    EXPECT_EQ(TextOf(ControlNamed(form, L"Label22")), std::to_wstring(b.want.y2 - b.want.y1));
    const Bytes snapshot = readAll(folder.path(L"nowlx.bmp"));
    ASSERT_GE(snapshot.size(), 54u);
    EXPECT_EQ(get32(snapshot, 18), b.want.x2 - b.want.x1);
    EXPECT_EQ(std::abs(get32(snapshot, 22)), b.want.y2 - b.want.y1);
    RECT mainNow = RectOf(form);
    EXPECT_GE(CompareWithScreen(snapshot, b.want.x1, b.want.y1, mainNow), 0);
    // No trace of the band: the screen outside the main window is as before.
    RECT mainEither;
    UnionRect(&mainEither, &mainBefore, &mainNow);
    const std::vector<uint32_t> after = scene::grabScreen(0, 0, W, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(Differences(before, after, W, mainEither), 0);
  }
  CloseProgram(run, form);
}

}  // namespace
