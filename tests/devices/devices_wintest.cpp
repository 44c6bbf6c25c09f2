// The devices Wine does not have, through the program's own code over
// stand-ins for them, in one test program:
// - the mirror driver: a direct EXE recorded through the real client while
//   the test paints into a window, the stand-in driver reporting what was
//   painted and the grabs copying the real screen: every frame the checker
//   replays equals the screen grabbed at that moment; an attach that fails
//   at each step the stand-in can fail leaves "Attach.ToDesktop" at 0;
// - the installation dialog over a stand-in installer (a window that ends by
//   itself): files copied, installer run, no closing meanwhile, the clean-up
//   from the sixth tick, its failure message, and "copyfile error 1";
// - the camera: the format dialog driven through its controls (640*480,
//   and 320*240 when the remembered size is not offered, the dialog's own
//   refusal), and a direct AVI recorded from a stand-in camera whose thread
//   hands over YUY2 frames: its length follows the camera clock and each
//   stored picture is a fed frame as converted (the AVI is left for
//   check_camera_avi.sh, where ffprobe and ffmpeg read it);
// - the camera's preview: 预览 on the main window over the stand-in camera
//   shows its picture in Image1, read back from the screen;
// - the overlay over a stand-in DirectDraw: colour key or clipper, the YUY2
//   fallback, locks asked again while the display still draws, the painter
//   showing the picture at the given place and hiding it while minimised.
// The dialogs are photographed into SCREENSHOT_DIR. Windows (Wine), a
// display and ImageMagick's import needed.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h, as the main form's header needs it
#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AviOutput.h"
#include "CameraCapture.h"
#include "CapsetForm_win.h"
#include "ExeOutput.h"
#include "Forms.h"
#include "MainForm_win.h"
#include "MirrorCapture.h"
#include "MirrorDriver_win.h"
#include "Overlay_win.h"
#include "RecordingSession.h"
#include "SetupmdForm_win.h"
#include "SysUtils.h"
#include "WinRecorderPlatform_win.h"
#include "exe_checker.h"
#include "fake_ddraw.h"
#include "test_files.h"

namespace {

// Pumps the thread's messages until done() holds or the time is up.
bool Pump(DWORD ms, const std::function<bool()>& done) {
  const DWORD until = GetTickCount() + ms;
  for (;;) {
    Application->ProcessMessages();
    if (done()) return true;
    if (static_cast<int>(until - GetTickCount()) <= 0) return false;
    Sleep(10);
  }
}

// The screen as ImageMagick sees it, into SCREENSHOT_DIR; messages are
// pumped while import runs so that the windows stay painted.
void Shoot(const std::string& name) {
  const std::string done = "/tmp/vidorra-devices-shot-" + std::to_string(GetCurrentProcessId());
  std::string cmd = "Z:\\bin\\sh -c \"mkdir -p '" SCREENSHOT_DIR "' && import -window root '" SCREENSHOT_DIR "/" +
                    name + ".png'; touch " + done + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  const std::string doneWin = "Z:" + done;
  Pump(30000, [&] { return GetFileAttributesA(doneWin.c_str()) != INVALID_FILE_ATTRIBUTES; });
  DeleteFileA(doneWin.c_str());
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// ---- the mirror driver ---------------------------------------------------------------

// The display side of a mirror driver: one mirror device beside the
// display, settings changes noted, a memory DC for the device, and the
// driver's escapes over the rectangles the test says it painted.
class StandInMirror : public MirrorDevice {
public:
  int failAt = 0;  // 6: no device context; 7: the surface is not answered
  int stillMapped = 0;  // the stop of the mapping is refused (detach fails)
  std::vector<ChangedRect> pending;
  std::vector<DWORD> changes;  // flags of each settings change, in order
  std::vector<DWORD> changeFields;
  int openDCs = 0, mapMode = 0;

  bool currentMode(DEVMODEW& m) override {
    m = DEVMODEW();
    m.dmSize = sizeof m;
    return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &m) != FALSE;
  }
  bool enumDevice(DWORD i, DISPLAY_DEVICEW& d) override {
    if (i > 1) return false;
    d = DISPLAY_DEVICEW();
    d.cb = sizeof d;
    wcscpy(d.DeviceName, i == 0 ? L"\\\\.\\DISPLAY1" : L"\\\\.\\DISPLAYV1");
    wcscpy(d.DeviceString, i == 0 ? L"Wine Display" : L"Qorvim Mirror Driver");
    wcscpy(d.DeviceKey, L"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\vuduvova\\Device0");
    return true;
  }
  LONG changeSettings(const wchar_t*, DEVMODEW* mode, DWORD flags) override {
    changes.push_back(flags);
    changeFields.push_back(mode ? mode->dmFields : 0);
    return DISP_CHANGE_SUCCESSFUL;
  }
  HDC createDC(const wchar_t*) override {
    if (failAt == 6) return nullptr;
    ++openDCs;
    return CreateCompatibleDC(nullptr);
  }
  void deleteDC(HDC dc) override {
    --openDCs;
    DeleteDC(dc);
  }
  int escape(HDC, int code, int inSize, const void* in, int outSize, void* out) override {
    uint8_t* o = static_cast<uint8_t*>(out);
    switch (code) {
      case MIRROR_ESC_QUERY_SURFACE: {
        if (failAt == 7 || outSize < 12) return 0;
        const uint32_t v[3] = {uint32_t(GetSystemMetrics(SM_CXSCREEN)), uint32_t(GetSystemMetrics(SM_CYSCREEN)), 32};
        std::memcpy(o, v, 12);
        return 1;
      }
      case MIRROR_ESC_MAP_SURFACE: {
        if (inSize != 4) return 0;
        std::memcpy(&mapMode, in, 4);
        return mapMode == 0 && stillMapped ? 1 : mapMode == 0 ? 0 : 1;
      }
      case MIRROR_ESC_CHANGED_COUNT: {
        const uint32_t n = uint32_t(pending.size());
        std::memcpy(o, &n, 4);
        return 1;
      }
      case MIRROR_ESC_CHANGED_RECTS: {
        if (outSize < kMirrorReplyBytes) return 0;
        std::memset(o, 0, kMirrorReplyBytes);
        const uint32_t n = uint32_t(pending.size());
        std::memcpy(o, &n, 4);
        std::memcpy(o + 4, pending.data(), pending.size() * sizeof(ChangedRect));
        pending.clear();
        return 1;
      }
    }
    return 0;
  }
};

// The driver's attach key as a Windows with the driver installed has it.
// Wine keeps "Hardware Profiles\Current" volatile, and a volatile key takes
// only volatile keys below it: the test makes them so.
void MakeAttachKey() {
  HKEY k;
  const std::wstring key = std::wstring(kMirrorAttachKey) + L"\\DEVICE0";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

DWORD AttachFlag() {
  std::wstring key = std::wstring(kMirrorAttachKey) + L"\\DEVICE0";
  HKEY k;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return 99;
  DWORD v = 99, size = sizeof v, type = 0;
  RegQueryValueExW(k, L"Attach.ToDesktop", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size);
  RegCloseKey(k);
  return v;
}

TEST(MirrorDriver, AttachLeavesTheFlagAtZeroWhateverFails) {
  TRecordingDialogHook boxes;
  MakeAttachKey();
  struct Row {
    int failAt;
    const char* result;
  } rows[] = {{6, "mirror load error6"}, {7, "mirror load error7"}, {0, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failAt);
    auto* device = new StandInMirror;
    device->failAt = row.failAt;
    mymirrorclass mirror(0, std::unique_ptr<MirrorDevice>(device));
    EXPECT_EQ(mirror.driverInstalled, 1);
    EXPECT_EQ(mirror.attach(), row.result);
    EXPECT_EQ(AttachFlag(), 0u);
    if (row.failAt) {
      // Whatever the settings change attached comes off again; no DC is left.
      EXPECT_EQ(device->openDCs, 0);
      EXPECT_EQ(mirror.mirrorDC, nullptr);
      ASSERT_EQ(device->changes.size(), 3u);
      EXPECT_EQ(device->changes[2], DWORD(CDS_UPDATEREGISTRY));
      EXPECT_EQ(device->changeFields[2], DWORD(DM_BITSPERPEL));
    } else {
      EXPECT_TRUE(mirror.isAttached());
      EXPECT_EQ(mirror.bitsPerPixel, 32u);
      device->stillMapped = 1;
      EXPECT_FALSE(mirror.detachMirrorDriver());
      EXPECT_EQ(device->openDCs, 0);
    }
  }
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.str().substr(0, 8), AnsiString("关闭mirror").str().substr(0, 8));
}

// A window the test paints into (it never paints itself, so what the test
// drew stays); what it paints is told to the driver.
LRESULT CALLBACK CanvasProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) return 1;
  if (m == WM_PAINT) {
    ValidateRect(w, nullptr);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}
struct Canvas {
  HWND window = nullptr;
  explicit Canvas(RECT r) {
    WNDCLASSW c = {};
    c.lpfnWndProc = CanvasProc;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"DevicesTestCanvas";
    RegisterClassW(&c);
    window = CreateWindowExW(WS_EX_TOPMOST, L"DevicesTestCanvas", L"", WS_POPUP | WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    Pump(300, [] { return false; });
  }
  ~Canvas() { DestroyWindow(window); }
  // Fills a rectangle in screen coordinates.
  void Fill(const RECT& screen, COLORREF colour) {
    RECT w;
    GetWindowRect(window, &w);
    RECT local = {screen.left - w.left, screen.top - w.top, screen.right - w.left, screen.bottom - w.top};
    HDC dc = GetDC(window);
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &local, b);
    DeleteObject(b);
    ReleaseDC(window, dc);
    GdiFlush();
  }
};

// The screen's pixels in the w x h box at (x, y) as 32-bit blue, green, red
// and a spare byte each, top row first: one copy of the screen (a pixel at a
// time would ask X for each).
std::vector<uint32_t> ScreenBox(int x, int y, int w, int h) {
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
  GdiFlush();
  const uint32_t* px = static_cast<const uint32_t*>(bits);
  std::vector<uint32_t> box(px, px + std::size_t(w) * h);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(b);
  ReleaseDC(nullptr, screen);
  return box;
}

// The whole screen as 5-6-5 pixels, top row first.
execheck::Picture ScreenPicture() {
  execheck::Picture p;
  p.w = GetSystemMetrics(SM_CXSCREEN);
  p.h = GetSystemMetrics(SM_CYSCREEN);
  for (const uint32_t c : ScreenBox(0, 0, p.w, p.h))
    p.px.push_back(uint16_t(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F)));
  return p;
}

// Waits until the screen shows the colour at the point (Wine hands window
// drawing to X a moment later).
bool ScreenShows(POINT at, COLORREF colour) {
  return Pump(3000, [&] {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return (c & 0xF8FCF8) == (colour & 0xF8FCF8);
  });
}

TEST(MirrorDriver, DirectExeOfWhatWasPaintedEqualsTheScreen) {
  TempDir dir;
  MakeAttachKey();
  auto* device = new StandInMirror;
  mymirrorclass mirror(0, std::unique_ptr<MirrorDevice>(device));
  const RECT area = {100, 80, 500, 380};
  Canvas canvas(area);
  canvas.Fill(area, RGB(40, 60, 80));
  ASSERT_TRUE(ScreenShows(POINT{300, 200}, RGB(40, 60, 80)));

  MirrorGrabSource source(mirror.grabber(), [&](AnsiString& why) {
    if (mirror.isAttached()) return true;
    why = mirror.attach().c_str();
    return why.IsEmpty();
  });
  MirrorCapture capture(source, 4);
  AnsiString why;
  ASSERT_TRUE(capture.start(why)) << why.str();
  ASSERT_EQ(device->mapMode, 2);

  writeAll(dir.file("play.dat"), Bytes{'M', 'Z', 1, 2, 3, 4});
  ExeOutputOptions o;
  o.stubPath = dir.path("play.dat");
  o.playSettings.imageCodec = 1;
  o.playSettings.soundCodec = 2;
  o.keyFrameInterval = 4;
  ExeOutput out(dir.path("m.exw"), o);
  LxHeader h{};
  h.captureTarget = 1;
  h.width = GetSystemMetrics(SM_CXSCREEN);
  h.height = GetSystemMetrics(SM_CYSCREEN);
  h.pixelFormat = pf16bit;
  h.msPerFrame = 200;
  ASSERT_TRUE(out.open(h));

  std::vector<execheck::Picture> screens;
  for (int i = 0; i < 10; ++i) {
    if (i > 0) {
      // What changes: a block moving right, every third picture a second
      // one; picture 7 nothing, picture 5 only a reported area that kept its
      // colours.
      const COLORREF colour = RGB(200 - i * 15, 30 + i * 20, 90);
      RECT moved = {110 + i * 30, 100 + (i % 3) * 20, 150 + i * 30, 141 + (i % 3) * 20};
      if (i == 5) {
        device->pending.push_back(ChangedRect{moved.left, moved.top, moved.right, moved.bottom});
      } else if (i != 7) {
        canvas.Fill(moved, colour);
        device->pending.push_back(ChangedRect{moved.left, moved.top, moved.right, moved.bottom});
        ASSERT_TRUE(ScreenShows(POINT{moved.left + 5, moved.top + 5}, colour));
      }
      if (i % 3 == 0) {
        RECT second = {300, 250 + i, 331, 270 + i};
        canvas.Fill(second, RGB(i * 20, 220, 10));
        device->pending.push_back(ChangedRect{second.left, second.top, second.right, second.bottom});
        ASSERT_TRUE(ScreenShows(POINT{second.left + 2, second.top + 2}, RGB(i * 20, 220, 10)));
      }
    }
    RecordedPicture picture;
    ASSERT_TRUE(capture.capture(picture, out.framesInTime())) << i;
    screens.push_back(ScreenPicture());
    ASSERT_TRUE(out.writePicture(picture, 1)) << i;
  }
  ASSERT_TRUE(out.finish(true));
  capture.stop();
  EXPECT_EQ(device->mapMode, 0);

  const execheck::ParsedExe p = execheck::parseExe(readAll(dir.file("m.exe")));
  ASSERT_TRUE(p.ok);
  const std::vector<execheck::Picture> frames = execheck::replay(p);
  ASSERT_EQ(frames.size(), screens.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].w, screens[i].w);
    std::size_t differing = 0;
    for (std::size_t k = 0; k < frames[i].px.size(); ++k) differing += frames[i].px[k] != screens[i].px[k];
    EXPECT_EQ(differing, 0u) << "frame " << i;
  }
  // The frames between the key frames hold only what changed.
  EXPECT_TRUE(p.frames[5].updates.empty());
  EXPECT_TRUE(p.frames[7].updates.empty());
}

// ---- the installation dialog -----------------------------------------------------------

struct SetupFolder {
  TempDir dir;
  SetupFolder() {
    CreateDirectoryW(Wide(dir.file("pmdsetup")).c_str(), nullptr);
    CopyFileW(robotPath(PINST_EXE).c_str(), Wide(dir.file("pmdsetup\\pinst.dat")).c_str(), FALSE);
    for (const char* f : {"pmd.dat", "vuduvova.dat", "vuduvova.das"})
      writeAll(dir.file(std::string("pmdsetup\\") + f), Bytes{'x', 'y'});
  }
  static std::wstring robotPath(const char* unixPath) {
    std::string p = std::string("Z:") + unixPath;
    for (char& c : p)
      if (c == '/') c = '\\';
    return Wide(p);
  }
};

std::wstring TempCopy(const char* name) {
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  return std::wstring(windows) + L"\\temp\\vuduvova\\" + Wide(name);
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
HWND InstallerWindow() { return FindWindowW(L"PinstStandIn", L"pinst"); }

TEST(MirrorSetup, CopiesRunsWaitsAndCleansUp) {
  TRecordingDialogHook boxes;
  SetupFolder folder;
  SetEnvironmentVariableW(L"PINST_MS", L"1500");
  auto* form = new TSetupmdForm(Application);
  form->programFolder = folder.dir.folder().c_str();
  int probes = 0;
  form->probe = [&] { return ++probes == 0; };
  form->Show();
  Pump(500, [] { return false; });
  Shoot("setupmd-form");
  const DWORD clicked = GetTickCount();
  form->Button2Click(form->Button2);
  for (const char* name : {"pinst.exe", "pmd.inf", "vuduvova.dll", "vuduvova.sys"})
    EXPECT_TRUE(Exists(TempCopy(name))) << name;
  EXPECT_FALSE(form->Button2->Enabled());
  EXPECT_TRUE(Pump(20000, [] { return InstallerWindow() != nullptr; })) << "the installer did not start";
  // Closing while the installer runs is refused.
  PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
  Pump(300, [] { return false; });
  EXPECT_TRUE(form->Visible());
  // The installer ends after a second and a half; it is noticed at the
  // sixth tick, the files go, the probe finds no driver.
  ASSERT_TRUE(Pump(60000, [&] { return !boxes.boxes.empty(); }));
  EXPECT_GE(GetTickCount() - clicked, 5500u);
  EXPECT_EQ(boxes.boxes[0].text, AnsiString("安装qorvim mirror driver失败"));
  EXPECT_EQ(probes, 1);
  for (const char* name : {"pinst.exe", "pmd.inf", "vuduvova.dll", "vuduvova.sys"})
    EXPECT_FALSE(Exists(TempCopy(name))) << name;
  EXPECT_FALSE(Exists(TempCopy("")));
  // The dialog closes itself and frees itself: nothing of it stays shown.
  Pump(500, [] { return false; });

  // A missing file of the set: nothing runs.
  SetupFolder broken;
  DeleteFileW(Wide(broken.dir.file("pmdsetup\\vuduvova.das")).c_str());
  auto* again = new TSetupmdForm(Application);
  again->programFolder = broken.dir.folder().c_str();
  again->Show();
  again->Button2Click(again->Button2);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, AnsiString("copyfile error 1"));
  EXPECT_TRUE(again->Button2->Enabled());
  again->Close();
  Pump(300, [] { return false; });
  for (const char* name : {"pinst.exe", "pmd.inf", "vuduvova.dll"}) DeleteFileW(TempCopy(name).c_str());
  RemoveDirectoryW(TempCopy("").c_str());
}

// ---- the camera ------------------------------------------------------------------------

// A camera with a fixed list of formats whose thread hands over YUY2 frames
// every 30 ms while its graph runs.
class StandInCamera : public CameraDevice {
public:
  std::vector<CameraFormat> formats;
  AnsiString name = "Stand-in Camera";
  bool open = false;
  CameraStreamFormat set;
  std::function<void(const uint8_t*, std::size_t)> sink;
  std::thread producer;
  std::atomic<bool> running{false};
  std::atomic<int> fed{0};
  int width = 64, height = 48;
  int still = -1;  // when 0 or more, every frame handed over is that frame

  ~StandInCamera() override { stopGraph(); }
  int openDevice(AnsiString& n) override {
    open = true;
    n = name;
    return 1;
  }
  int readFormats(mysxtgsclass& list) override {
    for (const CameraFormat& f : formats) list.insert(f);
    return 1;
  }
  std::function<void(void*)> formatFreer() override { return nullptr; }
  int setFormat(const CameraFormat& e, int w, int h, int64_t, CameraStreamFormat& chosen) override {
    chosen.width = w;
    chosen.height = h;
    chosen.bitCount = e.kind == 0 ? 24 : 16;
    chosen.compression = e.kind == 1 ? cameraFourCC('Y', 'U', 'Y', '2') : 0;
    set = chosen;
    return 1;
  }
  void closeDevice() override { open = false; }
  bool hasDevice() const override { return open; }
  bool stillConfigurable() override { return open; }
  int buildGraph(std::function<void(const uint8_t*, std::size_t)> frame) override {
    sink = std::move(frame);
    return 1;
  }
  int runGraph() override {
    running = true;
    producer = std::thread([this] {
      while (running) {
        const std::vector<uint8_t> f = Frame(still >= 0 ? still : fed.load(), width, height);
        sink(f.data(), f.size());
        ++fed;
        Sleep(30);
      }
    });
    return 1;
  }
  void stopGraph() override {
    running = false;
    if (producer.joinable()) producer.join();
  }
  bool showProperties() override { return open; }

  // Frame n: Y rises with n (so each frame is told by its picture), U and V
  // across the picture.
  static std::vector<uint8_t> Frame(int n, int w, int h) {
    std::vector<uint8_t> f(std::size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; x += 2) {
        uint8_t* p = &f[(std::size_t(y) * w + x) * 2];
        p[0] = p[2] = uint8_t(16 + n % 200);
        p[1] = uint8_t(60 + x);
        p[3] = uint8_t(60 + y * 2);
      }
    return f;
  }
};

HWND ComboOf(TComboBox* c) { return c->Handle(); }
void Select(TComboBox* c, int i) {
  SendMessageW(ComboOf(c), CB_SETCURSEL, WPARAM(i), 0);
  SendMessageW(GetParent(ComboOf(c)), WM_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), LPARAM(ComboOf(c)));
}
std::string Text(TComboBox* c) { return c->ItemIndex() < 0 ? std::string() : c->Items()->Strings(c->ItemIndex()).str(); }

// Runs `step` inside the dialog once it is shown (a timer of the thread).
std::function<void()> dialogStep;
void CALLBACK OnDialogTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (!CapsetForm || !CapsetForm->Visible() || !dialogStep) return;
  KillTimer(nullptr, id);
  std::function<void()> step = dialogStep;
  dialogStep = nullptr;
  step();
}
int ConfigureWith(myshexiangtouclass& camera, std::function<void()> step) {
  dialogStep = std::move(step);
  SetTimer(nullptr, 0, 200, OnDialogTimer);
  return camera.configure();
}

TEST(Camera, FormatDialogThroughItsControls) {
  TRecordingDialogHook boxes;
  auto* device = new StandInCamera;
  device->formats = {{320, 240, 0, nullptr}, {640, 480, 0, nullptr}, {160, 120, 1, nullptr}, {640, 480, 1, nullptr}};
  CapsetChooser chooser;
  myshexiangtouclass camera(std::unique_ptr<CameraDevice>(device), &chooser);

  // The dialog shows the device and its formats; 320*240 is remembered at
  // first; the user takes 640*480.
  std::string shownName, shownFormats, firstSize;
  EXPECT_EQ(ConfigureWith(camera,
                          [&] {
                            shownName = CapsetForm->Label4->Caption().str();
                            for (int i = 0; i < CapsetForm->ComboBox1->Items()->Count(); ++i)
                              shownFormats += CapsetForm->ComboBox1->Items()->Strings(i).str() + ";";
                            firstSize = Text(CapsetForm->ComboBox2);
                            Shoot("capset-form");
                            Select(CapsetForm->ComboBox2, 1);
                            PostMessageW(CapsetForm->Button2->Handle(), BM_CLICK, 0, 0);
                          }),
            1);
  EXPECT_EQ(shownName, "Stand-in Camera");
  EXPECT_EQ(shownFormats, "RGB24;YUY2;");
  EXPECT_EQ(firstSize, "320*240");
  EXPECT_EQ(device->set.width * 1000 + device->set.height, 640480);
  EXPECT_EQ(device->set.bitCount, 24);

  // The same device again: the choice stays; YUY2 keeps 640*480.
  std::string keptSize, yuy2Size;
  EXPECT_EQ(ConfigureWith(camera,
                          [&] {
                            keptSize = Text(CapsetForm->ComboBox2);
                            Select(CapsetForm->ComboBox1, 1);
                            yuy2Size = Text(CapsetForm->ComboBox2);
                            PostMessageW(CapsetForm->Button2->Handle(), BM_CLICK, 0, 0);
                          }),
            1);
  EXPECT_EQ(keptSize, "640*480");
  EXPECT_EQ(yuy2Size, "640*480");
  EXPECT_EQ(device->set.compression, cameraFourCC('Y', 'U', 'Y', '2'));

  // Another device without 640 x 480: 320 x 240 is chosen for it.
  device->name = "Second Camera";
  device->formats = {{160, 120, 0, nullptr}, {320, 240, 0, nullptr}, {800, 600, 0, nullptr}};
  std::string fallback;
  EXPECT_EQ(ConfigureWith(camera,
                          [&] {
                            fallback = Text(CapsetForm->ComboBox2);
                            PostMessageW(CapsetForm->Button2->Handle(), BM_CLICK, 0, 0);
                          }),
            1);
  EXPECT_EQ(fallback, "320*240");
  EXPECT_EQ(device->set.width, 320);

  // Cancel: 0, nothing configured anew.
  EXPECT_EQ(ConfigureWith(camera, [] { PostMessageW(CapsetForm->Button1->Handle(), BM_CLICK, 0, 0); }), 0);
  // A device offering nothing: OK asks for a choice first.
  device->name = "Empty Camera";
  device->formats.clear();
  EXPECT_EQ(ConfigureWith(camera,
                          [&] {
                            SendMessageW(CapsetForm->Button2->Handle(), BM_CLICK, 0, 0);
                            PostMessageW(CapsetForm->Button1->Handle(), BM_CLICK, 0, 0);
                          }),
            0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, AnsiString("请先设置相关选项"));
}

// DEVICES_OUT on drive Z:, where the Linux checks read it.
std::string outFolder() {
  std::string p = std::string("Z:") + DEVICES_OUT;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// Frame n of the stand-in as the picture must hold it: bottom-up 32-bit
// rows, the fourth bytes left out of the comparison.
bool SameColours(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (i % 4 != 3 && a[i] != b[i]) return false;
  return true;
}
std::vector<uint8_t> Converted(int n, int w, int h) {
  const std::vector<uint8_t> f = StandInCamera::Frame(n, w, h);
  std::vector<uint8_t> out(std::size_t(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &f[(std::size_t(y) * w + (x & ~1)) * 2];
      uint8_t* o = &out[(std::size_t(h - 1 - y) * w + x) * 4];  // bottom-up, as the AVI stores it
      yuvToBgr(p[x & 1 ? 2 : 0], p[1], p[3], o[0], o[1], o[2]);
    }
  return out;
}

TEST(Camera, DirectAviFollowsTheCameraClock) {
  TempDir dir;
  auto* device = new StandInCamera;
  device->formats = {{64, 48, 1, nullptr}};
  struct Accept : CameraChooser {
    bool choose(const AnsiString&, const mysxtgsclass&, AnsiString& f, int& w, int& h) override {
      f = "YUY2";
      w = 64;
      h = 48;
      return true;
    }
  } chooser;
  myshexiangtouclass camera(std::unique_ptr<CameraDevice>(device), &chooser);

  std::atomic<bool> tickAsked{false};
  TickPacer pacer([&] {
    tickAsked = true;
    return true;
  });
  camera.notify = [&](int mode) {
    if (mode == 1) pacer.onCameraFrame();
  };
  ASSERT_EQ(camera.startGraph(100, 1), 1);
  ASSERT_EQ(camera.bitsPerPixel, 32);

  LxHeader h{};
  h.captureTarget = 4;
  h.width = 64;
  h.height = 48;
  h.pixelFormat = pf32bit;
  h.msPerFrame = 100;
  WinPlatformOptions po;
  po.capture.target = CaptureTargetKind::Camera;
  po.capture.width = 64;
  po.capture.height = 48;
  po.capture.pixelFormat = pf32bit;
  po.camera = &camera;
  po.folder = dir.folder().c_str();
  WinRecorderPlatform platform(po);
  SessionOptions so;
  so.camera = true;
  so.framesPerSecond = 10;
  AviOutputOptions ao;
  ao.camera = true;
  RecordingStateMachine state;
  int64_t ticks = 0;
  RecordingSession session(h, std::unique_ptr<RecordingOutput>(new AviOutput(dir.path("c.avi"), ao)), platform, so,
                           state, pacer, ticks);
  platform.setSession(&session);
  ASSERT_TRUE(session.start());
  const DWORD began = GetTickCount();
  while (GetTickCount() - began < 2500) {
    if (tickAsked.exchange(false)) session.onTick();
    Sleep(2);
  }
  const int frames = session.framesInTime();
  ASSERT_TRUE(session.requestStop());
  camera.stop();
  // About one frame a 100 ms of the 2.5 s, whatever the camera delivered.
  EXPECT_GE(frames, 22);
  EXPECT_LE(frames, 27);
  EXPECT_GT(device->fed.load(), frames);

  // The AVI's positions and its stored pictures, read back through AVIFile.
  AVIFileInit();
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenW(&file, Wide(dir.file("c.avi")).c_str(), OF_READ, nullptr), 0);
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), 0);
  AVISTREAMINFOW info;
  AVIStreamInfoW(video, &info, sizeof info);
  EXPECT_EQ(info.fccHandler, mmioFOURCC('D', 'I', 'B', ' '));
  EXPECT_EQ(int(info.dwLength), frames);
  std::vector<uint8_t> sample(64 * 48 * 4);
  int stored = 0, last = -1;
  for (LONG pos = 0; pos < LONG(info.dwLength); ++pos) {
    LONG bytes = 0, count = 0;
    if (AVIStreamRead(video, pos, 1, sample.data(), LONG(sample.size()), &bytes, &count) != 0 || bytes == 0)
      continue;
    ASSERT_EQ(bytes, LONG(sample.size()));
    // Which fed frame it is; a later one than the position before (the
    // last position may repeat the picture for the frames it stood for).
    int n = -1;
    for (int k = last < 0 ? 0 : last; k < device->fed.load() && n < 0; ++k)
      if (SameColours(Converted(k, 64, 48), sample)) n = k;
    if (pos + 1 < LONG(info.dwLength))
      EXPECT_GT(n, last) << "position " << pos << " holds no later fed frame";
    else
      EXPECT_GE(n, last) << "the last position holds no fed frame";
    if (n > last) last = n;
    ++stored;
  }
  EXPECT_GE(stored, frames / 2);
  AVIStreamRelease(video);
  AVIFileRelease(file);
  AVIFileExit();

  // For check_camera_avi.sh: the recording, its frame count, and its first
  // picture as fed (frame 0), top row first.
  const std::string out = outFolder();
  CopyFileW(Wide(dir.file("c.avi")).c_str(), Wide(out + "\\camera.avi").c_str(), FALSE);
  std::ofstream(out + "\\camera.frames") << frames << "\n";
  const std::vector<uint8_t> first = Converted(0, 64, 48);
  Bytes topDown;
  for (int y = 47; y >= 0; --y) topDown.insert(topDown.end(), first.begin() + y * 256, first.begin() + (y + 1) * 256);
  writeAll(out + "\\camera_first.bgra", topDown);
}

// The start-up checks of a main window made inside the test: every check
// passes, nothing is started, registered or loaded.
class QuietStartup : public StartupEnv {
public:
  void showMessage(const AnsiString&) override {}
  bool askOkCancel(const AnsiString&, const AnsiString&) override { return false; }
  bool probeWmvRuntime() override { return true; }
  bool loadWmvLibrary() override { return false; }
  bool wmvInstallerExists() override { return false; }
  void runWmvInstaller() override {}
  bool isVistaOrLater() override { return false; }
  bool canWriteMachineRegistry() override { return true; }
  bool hasMp3Codec() override { return true; }
  bool mp3CodecFilesPresent() override { return true; }
  bool runMp3Repair() override { return false; }
  bool acquireInstanceMutex() override { return true; }
  bool recorderServerExists() override { return true; }
  bool staleServerRunning() override { return false; }
  bool endStaleServer(int) override { return true; }
  bool isRecorderServerRegistered() override { return true; }
  void runRecorderServer(const char*) override {}
  void markRecorderServerRegistered() override {}
  void writeLocalServerPath() override {}
  void initCom() override {}
  bool createRecorder() override { return true; }
  void createStopEvent() override {}
  HookLoad loadHookLibraries() override { return HookLoad::ok; }
  void startMouseHelper() override {}
  bool loadHelp() override { return true; }
};

// Image1 as the screen shows it, blue, green and red of each pixel, top row
// first.
std::vector<uint8_t> ShownImage(TImage* image, int w, int h) {
  POINT at = {0, 0};
  ClientToScreen(static_cast<HWND>(image->Handle()), &at);
  std::vector<uint8_t> px;
  for (const uint32_t c : ScreenBox(at.x, at.y, w, h))
    px.insert(px.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
  return px;
}

TEST(Camera, PreviewShowsTheCameraInImage1) {
  TRecordingDialogHook boxes;
  TMainForm::startupEnvFactory = [](TMainForm&) { return std::unique_ptr<StartupEnv>(new QuietStartup); };
  auto* form = new TMainForm(nullptr);
  MainForm = form;
  // The form's camera is the stand-in, its frames told to the form as the
  // DirectShow camera's are.
  auto* device = new StandInCamera;
  const int w = 160, h = 120;
  device->formats = {{w, h, 1, nullptr}};
  device->width = w;
  device->height = h;
  device->still = 7;
  struct Accept : CameraChooser {
    bool choose(const AnsiString&, const mysxtgsclass&, AnsiString& f, int& cw, int& ch) override {
      f = "YUY2";
      cw = 160;
      ch = 120;
      return true;
    }
  } chooser;
  delete form->camera;
  form->camera = new myshexiangtouclass(std::unique_ptr<CameraDevice>(device), &chooser);
  form->camera->notify = [form](int mode) { form->notifyCameraFrame(mode); };
  form->SetBounds(0, 0, form->Width(), form->Height());
  form->Show();
  form->PageControl2->SetActivePageIndex(1);  // 录制目标
  ASSERT_TRUE(Pump(15000, [&] { return IsWindowVisible(static_cast<HWND>(form->SpeedButton21->Handle())) != FALSE; }));

  // 摄像头 sets the camera up through the chooser; 预览 starts it. The
  // first show's own boxes (hot keys taken, and so on) are not the camera's.
  const std::size_t shownBoxes = boxes.boxes.size();
  PostMessageW(static_cast<HWND>(form->ShexiangtouRadioButton->Handle()), BM_CLICK, 0, 0);
  ASSERT_TRUE(Pump(15000, [&] { return form->camera->configured; }));
  PostMessageW(static_cast<HWND>(form->SpeedButton21->Handle()), BM_CLICK, 0, 0);
  ASSERT_TRUE(Pump(15000, [&] { return form->SpeedButton21->Caption() == "停止预览"; }));
  EXPECT_EQ(form->Image1->Width() * 1000 + form->Image1->Height(), w * 1000 + h);

  // The stand-in's frame as converted, within the conversion's 1 of each
  // channel (the screen may keep fewer bits: then within its step).
  const std::vector<uint8_t> f = StandInCamera::Frame(7, w, h);
  std::vector<uint8_t> expected;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &f[(std::size_t(y) * w + (x & ~1)) * 2];
      uint8_t b, g, r;
      yuvToBgr(p[x & 1 ? 2 : 0], p[1], p[3], b, g, r);
      expected.insert(expected.end(), {b, g, r});
    }
  HDC dc = GetDC(nullptr);
  const int tolerance = GetDeviceCaps(dc, BITSPIXEL) >= 24 ? 1 : 8;
  ReleaseDC(nullptr, dc);
  int worst = 255;
  const bool shown = Pump(15000, [&] {
    const std::vector<uint8_t> seen = ShownImage(form->Image1, w, h);
    worst = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) worst = std::max(worst, std::abs(int(seen[i]) - int(expected[i])));
    return worst <= tolerance;
  });
  EXPECT_TRUE(shown) << "Image1 differs from the camera's picture by up to " << worst;
  EXPECT_GT(device->fed.load(), 0);
  Shoot("camera-preview");

  // 停止预览: the camera stops, the button says 预览 again.
  PostMessageW(static_cast<HWND>(form->SpeedButton21->Handle()), BM_CLICK, 0, 0);
  ASSERT_TRUE(Pump(15000, [&] { return form->SpeedButton21->Caption() == "预览"; }));
  EXPECT_FALSE(form->camera->running.load());
  EXPECT_EQ(boxes.boxes.size(), shownBoxes);
  form->Hide();
  Pump(300, [] { return false; });
}

// ---- the overlay -----------------------------------------------------------------------

// pic.dat: 50 x 30 (cut to the overlay's 40 x 20), colour bands.
void WritePicture(const std::string& path) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(50, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) {
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x * 5);
      p[1] = uint8_t(y * 8);
      p[2] = uint8_t(x < 20 ? 255 : 0);
    }
  b.SaveToFile(path.c_str());
}

TEST(Overlay, PreparedPaintedShownAndHidden) {
  TempDir dir;
  WritePicture(dir.file("pic.dat"));
  HWND window = CreateWindowW(L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);

  // A display that takes only YUY2, with a colour key, still drawing at the
  // first locks.
  fakedd::Script yuy2;
  yuy2.rgbOverlay = false;
  yuy2.stillDrawingOnFirstLock = 2;
  yuy2.stillDrawingOnBackLock = 3;
  fakedd::Log log;
  fakedd::currentScript = &yuy2;
  fakedd::currentLog = &log;
  {
    ddoverlayclass ov(window, fakedd::create);
    ASSERT_EQ(ov.loadDirectDraw(), 1);
    EXPECT_EQ(log.cooperativeWindow, window);
    ASSERT_EQ(ov.canStretchOverlay(), 1);
    ASSERT_EQ(ov.createPrimarySurface(), 1);
    ASSERT_EQ(ov.createOverlaySurface(41, 20), 1);
    EXPECT_EQ(ov.yuvMode, 1);
    EXPECT_EQ(log.overlayLocks, 3);
    EXPECT_EQ(ov.pitch, 40 * 2 + 16);
    EXPECT_EQ(ov.yuvBuffer.size(), std::size_t(ov.pitch) * 20);
    EXPECT_EQ(ov.picture.Width() * 100 + ov.picture.Height(), 4020);
    EXPECT_EQ(ov.overlayFlags, DWORD(DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE | DDOVER_DDFX));
    EXPECT_EQ(ov.overlayFx.dckDestColorkey.dwColorSpaceLowValue, 0x000A000Au);
    EXPECT_EQ(log.clippers, 0);

    paintOverlay(&ov, dir.folder().c_str(), false, POINT{300, 40});
    ASSERT_EQ(log.updates.size(), 1u);
    const fakedd::Log::Update& u = log.updates[0];
    EXPECT_EQ(u.dest.left * 1000 + u.dest.top, 300040);
    EXPECT_EQ(u.dest.right * 1000 + u.dest.bottom, 340060);
    EXPECT_EQ(u.source.right * 1000 + u.source.bottom, 40020);
    EXPECT_EQ(u.flags, ov.overlayFlags);
    EXPECT_EQ(log.backLocks, 4);
    EXPECT_EQ(log.flips, 1);
    // The picture of pic.dat, as YUY2 rows at the back buffer's own pitch.
    EXPECT_EQ(ov.picture.ScanLine(0)[1] >> 3, 31) << "red of pic.dat's left band";
    std::vector<uint8_t> yuv(std::size_t(ov.pitch) * 20);
    ASSERT_TRUE(convertRgb565ToYuy2(ov.picture, yuv.data(), ov.pitch));
    IDirectDrawSurface* backSurface = ov.backBuffer;
    auto* back = static_cast<fakedd::Surface*>(backSurface);
    for (int y = 0; y < 20; ++y)
      ASSERT_EQ(std::memcmp(back->bits() + y * back->pitch(), &yuv[std::size_t(y) * ov.pitch], 80), 0) << y;

    // Minimised: hidden, nothing painted.
    paintOverlay(&ov, dir.folder().c_str(), true, POINT{300, 40});
    ASSERT_EQ(log.updates.size(), 2u);
    EXPECT_EQ(log.updates[1].flags, DWORD(DDOVER_HIDE));
    EXPECT_FALSE(log.updates[1].hasSource);

    // A back buffer that cannot be locked: its error, nothing shown.
    yuy2.backLockFailure = DDERR_SURFACELOST;
    EXPECT_EQ(ov.showAt(RECT{0, 0, 40, 20}), DDERR_SURFACELOST);
    EXPECT_EQ(log.updates.size(), 2u);
  }

  // A display with 16-bit overlays and no colour key: a clipper on the main
  // window instead; the picture goes into the back buffer through GDI.
  fakedd::Script rgb;
  rgb.colourKeyCaps = 0;
  fakedd::Log rgbLog;
  fakedd::currentScript = &rgb;
  fakedd::currentLog = &rgbLog;
  {
    ddoverlayclass ov(window, fakedd::create);
    ASSERT_EQ(ov.loadDirectDraw(), 1);
    ASSERT_EQ(ov.canStretchOverlay(), 1);
    ASSERT_EQ(ov.createPrimarySurface(), 1);
    ASSERT_EQ(ov.createOverlaySurface(40, 20), 1);
    EXPECT_EQ(ov.yuvMode, 0);
    EXPECT_EQ(ov.overlayFlags, DWORD(DDOVER_SHOW));
    EXPECT_EQ(rgbLog.clippers, 1);
    EXPECT_EQ(rgbLog.clipperWindow, window);
    EXPECT_TRUE(rgbLog.primaryClipped);
    paintOverlay(&ov, dir.folder().c_str(), false, POINT{10, 10});
    ASSERT_EQ(rgbLog.updates.size(), 1u);
    EXPECT_EQ(rgbLog.updates[0].dest.right, 50);
    IDirectDrawSurface* backSurface = ov.backBuffer;
    auto* back = static_cast<fakedd::Surface*>(backSurface);
    for (int y = 0; y < 20; ++y)
      ASSERT_EQ(std::memcmp(back->bits() + y * back->pitch(), ov.picture.ScanLine(y), 80), 0) << y;
  }

  // A display without stretchable overlays: the object is given up.
  fakedd::Script none;
  none.caps = DDCAPS_OVERLAY;
  fakedd::currentScript = &none;
  {
    ddoverlayclass ov(window, fakedd::create);
    ASSERT_EQ(ov.loadDirectDraw(), 1);
    EXPECT_EQ(ov.canStretchOverlay(), 0);
  }
  DestroyWindow(window);
}

}  // namespace
