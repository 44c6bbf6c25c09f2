// The caption dialogs and the folder chooser in one run of Vidorra.exe, and
// the captions on the frames it then records. Through the program's own
// windows (buttons clicked, edits typed into by messages): the custom caption
// dialog refuses a margin of 256 with "输入的数据有误" and takes a text of 40
// Chinese characters at the bottom-right corner; the folder chooser moves the
// recording folder to another one (Edit2, read-only, ends in "\", the list
// shows that folder's recordings, the free space is the drive's, in red)
// and Cancel changes nothing. Then five short recordings of the test scene, one for each
// position of the date/time dialog (the fourth with "透明"): the top-left
// and the transparent one into a self-playing EXE (replayed by the
// layout-table checker), the others into an AVI (read by the platform's AVI
// reader here and by ffmpeg in check_caption_avi.sh): the
// box is in its colour at its position, one size through the recording; the
// custom text stands where the corner table puts it (measured here in the
// caption's font), and the EXE keeps 19 whole characters and a NUL of it.
// Then the custom caption is dragged on the preview: refused with the
// message at a corner, moved by the pointer at free coordinates. The close
// writes both captions' settings lines as the dialogs and the drag left them.
// The dialogs are saved as pictures for people to look at. Windows (Wine),
// a display and the sound server are needed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <vfw.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "direct_run.h"
#include "exe_checker.h"
#include "scene_frames.h"

namespace {

using namespace directrun;
using execheck::Picture;
using sceneframes::Box;

// The box's colour and the ink of the date/time caption (0x00BBGGRR): lime and
// blue, which the scene never shows.
constexpr uint32_t kBoxColour = 0x00FF00, kInk = 0xFF0000;
constexpr int kMarginX = 30, kMarginY = 20, kCaptionPoints = 12;
constexpr int kFreeX = 100, kFreeY = 60;

uint16_t To565(uint32_t bgr) {
  const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
  return framecheck::to565(rgb);
}

// ---- the program's windows -----------------------------------------------------------

HWND WaitForm(ProgramRun& run, const std::wstring& title) {
  HWND w = nullptr;
  run.Pump(60000, [&] { return (w = VisibleWindowTitled(run.pi.dwProcessId, title)) != nullptr; });
  return w;
}

void WaitGone(ProgramRun& run, HWND w) {
  run.Pump(30000, [&] { return !IsWindowVisible(w); });
}

void Click(HWND form, const wchar_t* name) {
  HWND c = ControlNamed(form, name);
  EXPECT_NE(c, nullptr) << Utf8(name);
  PostMessageW(c, BM_CLICK, 0, 0);
}

void Type(HWND form, const wchar_t* name, const std::wstring& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(ControlNamed(form, name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
}

std::wstring Text(HWND form, const wchar_t* name) { return TextOf(ControlNamed(form, name)); }

void ShowPage(ProgramRun& run, HWND form, int index) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(ControlNamed(form, L"PageControl1"), TCM_SETCURFOCUS, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
  SendMessageTimeoutW(ControlNamed(form, L"PageControl2"), TCM_SETCURFOCUS, WPARAM(index), 0, SMTO_ABORTIFHUNG, 2000,
                      &ignored);
  run.Pump(600, [] { return false; });
}

std::vector<std::wstring> ListItems(HWND list) {
  std::vector<std::wstring> out;
  const int n = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t buf[MAX_PATH] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, i, 0) < MAX_PATH) SendMessageW(list, LB_GETTEXT, i, LPARAM(buf));
    out.push_back(buf);
  }
  return out;
}

void Screenshot(const std::wstring& name) {
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  std::vector<uint32_t> rgb;
  sceneframes::grabScreen(0, 0, sw, sh, &rgb);
  EXPECT_TRUE(sceneframes::savePng(robot::WinePath(SCREENSHOT_DIR) + L"\\" + name + L".png", sw, sh, rgb));
}

int64_t FreeMiB(const std::wstring& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return -1;
  return int64_t(available.QuadPart / (1024 * 1024));
}

// "123M" as 123; -1 for anything else.
int64_t MiBOf(const std::wstring& text) {
  if (text.size() < 2 || text.back() != L'M') return -1;
  return _wtoi64(text.substr(0, text.size() - 1).c_str());
}

// ---- what a recording holds --------------------------------------------------------------

// The AVI's frames as 5-6-5 pictures through the platform's frame decoder.
std::vector<Picture> AviFrames(const std::wstring& path) {
  std::vector<Picture> out;
  AVIFileInit();
  PAVIFILE f = nullptr;
  if (AVIFileOpenW(&f, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) == 0) {
    PAVISTREAM v = nullptr;
    if (AVIFileGetStream(f, &v, streamtypeVIDEO, 0) == 0) {
      BITMAPINFOHEADER want = {};
      AVISTREAMINFOW si;
      AVIStreamInfoW(v, &si, sizeof si);
      want.biSize = sizeof want;
      want.biWidth = LONG(si.rcFrame.right - si.rcFrame.left);
      want.biHeight = LONG(si.rcFrame.bottom - si.rcFrame.top);
      want.biPlanes = 1;
      want.biBitCount = 24;
      PGETFRAME g = AVIStreamGetFrameOpen(v, &want);
      if (!g) g = AVIStreamGetFrameOpen(v, nullptr);
      const LONG length = AVIStreamLength(v);
      for (LONG i = 0; g && i < length; ++i) {
        auto* bi = static_cast<BITMAPINFOHEADER*>(AVIStreamGetFrame(g, i));
        if (!bi || (bi->biBitCount != 24 && bi->biBitCount != 32)) continue;
        const int w = bi->biWidth, h = bi->biHeight > 0 ? bi->biHeight : -bi->biHeight, bpp = bi->biBitCount / 8;
        const std::size_t stride = (std::size_t(w) * bpp + 3) & ~std::size_t(3);
        const uint8_t* bits = reinterpret_cast<const uint8_t*>(bi) + bi->biSize + bi->biClrUsed * 4;
        Picture p;
        p.w = w;
        p.h = h;
        p.px.resize(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint8_t* q = bits + stride * std::size_t(bi->biHeight > 0 ? h - 1 - y : y) + std::size_t(x) * bpp;
            p.px[std::size_t(y) * w + x] = uint16_t((q[2] >> 3) << 11 | (q[1] >> 2) << 5 | (q[0] >> 3));
          }
        out.push_back(std::move(p));
      }
      if (g) AVIStreamGetFrameClose(g);
      AVIStreamRelease(v);
    }
    AVIFileRelease(f);
  }
  AVIFileExit();
  return out;
}

// The date/time box of a position, found from its anchor by the runs of its
// colour: up or down the anchor's column for the height, then along the
// box's last row (below the text) for the width. Empty when the anchor is
// not in the box's colour.
Box FindTimeBox(const Picture& f, int position) {
  const uint16_t back = To565(kBoxColour);
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < f.w && y < f.h && f.px[std::size_t(y) * f.w + x] == back; };
  const bool right = position == 3 || position == 4, bottom = position == 2 || position == 4;
  const int ax = position == 5 ? kFreeX : right ? f.w - 1 : 0;
  const int ay = position == 5 ? kFreeY : bottom ? f.h - 1 : 0;
  if (!at(ax, ay)) return Box{0, 0, 0, 0};
  int h = 0;
  while (at(ax, bottom ? ay - h : ay + h)) ++h;
  const int lastRow = bottom ? f.h - 1 : ay + h - 1;
  int w = 0;
  while (at(right ? ax - w : ax + w, lastRow)) ++w;
  const int left = right ? ax - w + 1 : ax, top = bottom ? ay - h + 1 : ay;
  return Box{left, top, left + w, top + h};
}

int CountColour(const Picture& f, const Box& b, uint16_t colour) {
  int n = 0;
  for (int y = std::max(b.top, 0); y < std::min(b.bottom, f.h); ++y)
    for (int x = std::max(b.left, 0); x < std::min(b.right, f.w); ++x) n += f.px[std::size_t(y) * f.w + x] == colour;
  return n;
}

// Pixels of the box that are not what the scene shows there.
int NotScene(const Picture& f, const Box& b, uint32_t code) {
  int n = 0;
  for (int y = std::max(b.top, 0); y < std::min(b.bottom, f.h); ++y)
    for (int x = std::max(b.left, 0); x < std::min(b.right, f.w); ++x)
      n += framecheck::from565(f.px[std::size_t(y) * f.w + x]) != scene::quantised(scene::pixelAt(x, y, f.w, code));
  return n;
}

// The caption's extent in its font, measured here as GDI gives it.
SIZE Measure(const std::wstring& text, int points, const wchar_t* face) {
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontW(-(points * 96 / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s = {};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return s;
}

std::wstring NewFile(const std::wstring& folder, const std::vector<std::wstring>& before, const wchar_t* ext) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*" + ext).c_str(), &fd);
  std::wstring found;
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    if (std::find(before.begin(), before.end(), fd.cFileName) == before.end()) found = fd.cFileName;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> out;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do out.push_back(fd.cFileName);
  while (FindNextFileW(h, &fd));
  FindClose(h);
  return out;
}

TEST(CaptionsProgram, DialogsFolderChooserAndCaptionsOnRecordedFrames) {
  ProgramFolder folder;
  std::vector<std::string> settings = DirectSettings(folder, true, false);
  settings[124] = "1";                           // "在每帧上显示时间"
  settings[112] = "1";                           // top left; the dialog changes it
  settings[115] = "0";                           // in a box
  settings[116] = std::to_string(kBoxColour);    // its colour
  settings[117] = "12";                          // the font: size,
  settings[118] = std::to_string(kInk);          // colour
  settings[119] = "SimSun";                      // and name
  settings[35] = "1";                            // "自设信息"
  settings[59] = std::to_string(kCaptionPoints);
  settings[60] = std::to_string(0x0000FF);       // red
  settings[61] = "SimSun";
  settings[68] = "5";
  settings[41] = "2";                            // hidden while recording: the scene alone is recorded
  folder.WriteSettings(settings);
  // The other folder, with a recording the list must show.
  const std::wstring other = folder.work() + L"other\\";
  CreateDirectoryW(other.c_str(), nullptr);
  { std::ofstream(std::wstring(other + L"录像7.lx").c_str(), std::ios::binary) << "x"; }
  const std::wstring shots = robot::WinePath(SCREENSHOT_DIR);
  CreateDirectoryW(shots.c_str(), nullptr);

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  HWND form = run.mainForm;
  run.Pump(500, [] { return false; });

  // ---- the custom caption dialog -----------------------------------------------------
  // 40 characters of "录像" typed (more than its field takes).
  std::wstring forty;
  for (int i = 0; i < 20; ++i) forty += L"录像";
  const std::wstring kept = forty.substr(0, 19);
  ShowPage(run, form, 0);
  Click(form, L"SpeedButton11");
  HWND info = WaitForm(run, L"设置自设信息");
  ASSERT_NE(info, nullptr) << "no custom caption dialog";
  Type(info, L"Edit3", forty);
  Click(info, L"RadioButton7");  // "右下角"
  Type(info, L"Edit4", L"256");
  Type(info, L"Edit5", std::to_wstring(kMarginY));
  run.Pump(500, [] { return false; });
  Screenshot(L"caption_custom_dialog");
  const std::size_t boxesBefore = run.boxes.size();
  Click(info, L"Button2");
  run.Pump(20000, [&] { return run.boxes.size() > boxesBefore; });
  ASSERT_GT(run.boxes.size(), boxesBefore) << "a margin of 256 was taken";
  EXPECT_EQ(run.boxes.back(), u8"输入的数据有误");
  EXPECT_TRUE(IsWindowVisible(info)) << "the dialog closed on a wrong margin";
  Type(info, L"Edit4", std::to_wstring(kMarginX));
  Click(info, L"Button2");
  WaitGone(run, info);
  EXPECT_FALSE(IsWindowVisible(info));

  // ---- the folder chooser ---------------------------------------------------------------
  const std::wstring work = folder.work();
  const std::wstring listBefore = Text(form, L"Edit2");
  EXPECT_EQ(listBefore, work);
  // The folder is chosen, never typed; its drive's free space stands in red
  // after "剩余空间：".
  EXPECT_NE(GetWindowLongW(ControlNamed(form, L"Edit2"), GWL_STYLE) & ES_READONLY, 0) << "the folder can be typed";
  EXPECT_EQ(Text(form, L"Label50"), L"剩余空间：");
  if (HWND freeLabel = ControlNamed(form, L"Label4"); freeLabel && IsWindowVisible(freeLabel)) {
    RECT r;
    GetWindowRect(freeLabel, &r);
    const std::vector<uint32_t> px = scene::grabScreen(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const bool red = std::any_of(px.begin(), px.end(), [](uint32_t c) {
      return (c >> 16 & 0xFF) > 160 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80;
    });
    EXPECT_TRUE(red) << "the free space is not written in red";
  }
  Click(form, L"SpeedButton3");
  HWND dir = WaitForm(run, L"设置临时文件夹");
  ASSERT_NE(dir, nullptr) << "no folder chooser";
  run.Pump(500, [] { return false; });
  Screenshot(L"folder_chooser");
  HWND tree = ControlNamed(dir, L"DirectoryListBox1");
  // Open "other" in the folder tree as a double click does.
  auto openEntry = [&](const std::wstring& name) {
    const std::vector<std::wstring> items = ListItems(tree);
    int index = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::wstring t = items[i];
      t.erase(0, t.find_first_not_of(L' '));
      if (t == name) index = int(i);
    }
    EXPECT_GE(index, 0) << Utf8(name) << " is not in the folder tree";
    SendMessageW(tree, LB_SETCURSEL, WPARAM(index), 0);
    PostMessageW(dir, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(tree), LBN_DBLCLK), LPARAM(tree));
    run.Pump(1000, [] { return false; });
  };
  // Free space moves while other programs of the machine write: the label
  // must lie within what the drive had just before and just after.
  const std::wstring root = std::wstring(1, work[0]) + L":\\";
  const int64_t freeBefore = FreeMiB(root);
  openEntry(L"other");
  const int64_t drive = MiBOf(Text(dir, L"Label4")), freeAfter = FreeMiB(root);
  EXPECT_TRUE(drive >= std::min(freeBefore, freeAfter) - 64 && drive <= std::max(freeBefore, freeAfter) + 64)
      << "the chooser shows " << drive << " MiB free; the drive had " << freeBefore << " and then " << freeAfter;
  // The main window shows the free space of the folder itself, which may lie
  // on another volume than its drive's root (the test machine's Temp does).
  const int64_t freeAtConfirm = FreeMiB(other);
  Click(dir, L"BitBtn1");  // "确认(&O)"
  WaitGone(run, dir);
  EXPECT_EQ(Text(form, L"Edit2"), other) << "the chosen folder with its backslash";
  const std::vector<std::wstring> shown = ListItems(ControlNamed(form, L"FileListBox1"));
  EXPECT_EQ(shown, std::vector<std::wstring>{L"录像7.lx"}) << "the list shows another folder";
  const int64_t label = MiBOf(Text(form, L"Label4")), freeNow = FreeMiB(other);
  EXPECT_TRUE(label >= std::min(freeAtConfirm, freeNow) - 64 && label <= std::max(freeAtConfirm, freeNow) + 64)
      << "the main window shows " << label << " MiB free; the folder had " << freeAtConfirm << " and then " << freeNow;
  // Cancel: back to the work folder chosen, then "取消": nothing changes.
  const std::wstring labelBefore = Text(form, L"Label4");
  Click(form, L"SpeedButton3");
  dir = WaitForm(run, L"设置临时文件夹");
  ASSERT_NE(dir, nullptr);
  std::wstring workName = work.substr(0, work.size() - 1);
  workName = workName.substr(workName.find_last_of(L'\\') + 1);
  openEntry(workName);
  Click(dir, L"BitBtn2");  // "取消(&C)"
  WaitGone(run, dir);
  EXPECT_EQ(Text(form, L"Edit2"), other) << "Cancel changed the folder";
  EXPECT_EQ(ListItems(ControlNamed(form, L"FileListBox1")), shown);
  EXPECT_EQ(Text(form, L"Label4"), labelBefore);

  // ---- five recordings, one for each date/time position ---------------------------------
  scene::SceneWindow sceneWindow;
  ASSERT_TRUE(sceneWindow.StartFullScreen()) << "the scene does not show moving on this display";
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  const SIZE text = Measure(kept, kCaptionPoints, L"SimSun");
  const Box captionBox{sw - kMarginX - text.cx, sh - kMarginY - text.cy, sw - kMarginX, sh - kMarginY};
  std::ofstream boxes(OutPath(L"captions.boxes").c_str(), std::ios::binary);
  std::wstring firstExe;
  for (int position = 1; position <= 5; ++position) {
    SCOPED_TRACE("date/time position " + std::to_string(position));
    const bool exe = position == 1 || position == 4, transparent = position == 4;
    ShowPage(run, form, 0);
    Click(form, exe ? L"RadioButton6" : L"RadioButton5");
    ShowPage(run, form, 6);
    Click(form, L"SpeedButton24");
    HWND atime = WaitForm(run, L"显示时间 设置");
    ASSERT_NE(atime, nullptr) << "no date/time dialog" << (run.boxes.empty() ? "" : "; the last box: " + run.boxes.back());
    Click(atime, (L"RadioButton" + std::to_wstring(position)).c_str());
    if (transparent != Checked(atime, L"CheckBox1")) Click(atime, L"CheckBox1");
    if (position == 5) {
      Type(atime, L"Edit1", std::to_wstring(kFreeX));
      Type(atime, L"Edit2", std::to_wstring(kFreeY));
    }
    run.Pump(500, [] { return false; });
    if (position == 1) Screenshot(L"caption_time_dialog");
    Click(atime, L"Button2");
    WaitGone(run, atime);

    const std::vector<std::wstring> before = Names(other);
    PostMessageW(form, WM_HOTKEY, 0, 0);
    run.Pump(180000, [&] { return program::RecorderState(form) == 2; });
    ASSERT_EQ(program::RecorderState(form), 2) << "the recording did not start";
    sceneWindow.RecordingStarted();
    run.Pump(2500, [] { return false; });
    const std::size_t answered = run.tips.size() + run.boxes.size();
    PostMessageW(form, WM_HOTKEY, 0, 0);
    std::wstring made;
    // A loaded (emulated) machine takes minutes to finish an AVI with its sound.
    run.Pump(300000, [&] {
      made = NewFile(other, before, exe ? L".exe" : L".avi");
      return !made.empty() && program::RecorderState(form) == 1;
    });
    ASSERT_FALSE(made.empty()) << "no finished recording";
    // The stop's advice comes after the recording is shown in the list, and
    // while it is up the main window takes no clicks: it is answered before
    // the next position is set.
    run.Pump(60000, [&] { return run.tips.size() + run.boxes.size() > answered; });
    if (position == 1) firstExe = made;

    std::vector<Picture> frames;
    if (exe) {
      const Bytes file = readAll(other + made);
      const execheck::ParsedExe p = execheck::parseExe(file);
      ASSERT_TRUE(p.ok);
      frames = execheck::replay(p);
      // The stored caption: 19 whole characters, then NUL to the field's end,
      // at the bottom-right corner of the table.
      Bytes cap = p.caption;
      for (int i = 0; i < 40; ++i) cap[std::size_t(i)] ^= uint8_t(100 - 4 * i);
      char want[64] = {};
      WideCharToMultiByte(936, 0, kept.c_str(), int(kept.size()), want, sizeof want, nullptr, nullptr);
      EXPECT_EQ(std::string(cap.begin(), cap.begin() + 38), std::string(want));
      EXPECT_TRUE(std::all_of(cap.begin() + 38, cap.begin() + 40, [](uint8_t b) { return b == 0; }));
      EXPECT_EQ(get32(cap, 40), captionBox.left);
      EXPECT_EQ(get32(cap, 44), captionBox.top);
    } else {
      const std::wstring keptAvi = OutPath(L"caption_position_" + std::to_wstring(position) + L".avi");
      CopyFileW((other + made).c_str(), keptAvi.c_str(), FALSE);
      frames = AviFrames(keptAvi);
    }
    ASSERT_GE(frames.size(), 3u);
    const Box box = FindTimeBox(frames[0], position);
    const uint16_t ink = To565(kInk), lime = To565(kBoxColour);
    std::vector<Box> drawn;
    if (transparent) {
      // Only the text: no box colour anywhere, the ink near the corner.
      const Box corner{sw - 400, sh - 40, sw, sh};
      for (std::size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(CountColour(frames[n], Box{0, 0, sw, sh}, lime), 0) << "frame " << n << " has a box";
        EXPECT_GE(CountColour(frames[n], corner, ink), 20) << "frame " << n << " has no date and time";
      }
      drawn.push_back(corner);
    } else {
      const int w = box.right - box.left, h = box.bottom - box.top;
      ASSERT_TRUE(w >= 60 && w <= 400 && h >= 8 && h <= 40) << "no date/time box: " << w << " x " << h;
      const bool right = position == 3 || position == 4, bottom = position == 2 || position == 4;
      EXPECT_EQ(box.left, position == 5 ? kFreeX : right ? sw - w : 0);
      EXPECT_EQ(box.top, position == 5 ? kFreeY : bottom ? sh - h : 0);
      for (std::size_t n = 0; n < frames.size(); ++n) {
        const Box b = FindTimeBox(frames[n], position);
        EXPECT_TRUE(b.left == box.left && b.top == box.top && b.right == box.right && b.bottom == box.bottom)
            << "frame " << n << "'s box is (" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom
            << ")";
        EXPECT_GE(CountColour(frames[n], box, ink), 20) << "frame " << n << "'s box holds no text";
      }
      if (!exe)
        boxes << "caption_position_" << position << ".avi " << box.left << " " << box.top << " " << box.right << " "
            << box.bottom << "\n";
      drawn.push_back(box);
    }
    // The custom text is in the AVI's pictures at its corner; the EXE keeps
    // it beside them. Elsewhere each frame is the scene (the AVI's cursor
    // box left out).
    POINT c;
    GetCursorPos(&c);
    if (!exe) drawn.push_back(Box{c.x - 32, c.y - 32, c.x + 48, c.y + 48});
    int checked = 0;
    for (std::size_t n = 0; n < frames.size(); ++n) {
      const int64_t code = sceneframes::codeOf(frames[n]);
      if (code < 0) continue;
      ++checked;
      const int inCaption = NotScene(frames[n], captionBox, uint32_t(code));
      if (exe) EXPECT_EQ(inCaption, 0) << "frame " << n << " has the custom text drawn in";
      else EXPECT_GE(inCaption, 20) << "frame " << n << " has no custom text at its corner";
      std::vector<Box> skip = drawn;
      skip.push_back(captionBox);
      std::string first;
      EXPECT_EQ(sceneframes::differences(frames[n], uint32_t(code), &first, skip), 0) << "frame " << n << ": " << first;
    }
    EXPECT_GE(checked, int(frames.size()) - 1) << "frames without the scene's code";
  }
  boxes.close();
  sceneWindow.Close();

  // ---- dragging the custom caption on the preview (at 100 %) ---------------------------
  // The first EXE's first frame in the preview, with the caption over it.
  HWND list = ControlNamed(form, L"FileListBox1");
  const std::vector<std::wstring> listed = ListItems(list);
  const auto exeAt = std::find(listed.begin(), listed.end(), firstExe);
  ASSERT_NE(exeAt, listed.end()) << "the list does not show " << Utf8(firstExe);
  SendMessageW(list, LB_SETCURSEL, WPARAM(exeAt - listed.begin()), 0);
  PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list));
  run.Pump(3000, [] { return false; });
  HWND image = ControlNamed(form, L"Image1");
  RECT shownRect;
  GetClientRect(image, &shownRect);
  ASSERT_EQ(shownRect.right, sw) << "the preview does not show the frame at 100 %";
  auto drag = [&](int x, int y, int dx, int dy) {
    PostMessageW(image, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(image, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx / 2, y + dy / 2));
    PostMessageW(image, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x + dx, y + dy));
    PostMessageW(image, WM_LBUTTONUP, 0, MAKELPARAM(x + dx, y + dy));
    run.Pump(1500, [] { return false; });
  };
  // A corner caption does not move: the message says how to free it.
  const std::size_t boxesBeforeDrag = run.boxes.size();
  drag(captionBox.left + 10, captionBox.top + text.cy / 2, -40, -40);
  run.Pump(30000, [&] { return run.boxes.size() > boxesBeforeDrag; });
  ASSERT_GT(run.boxes.size(), boxesBeforeDrag);
  EXPECT_EQ(run.boxes.back(),
            u8"如果需要直接拖动改变文字的位置,需要在 自设信息设置 窗体上将文字显示位置设置为 指定坐标");
  // At free coordinates (200, 300) it follows the pointer; a press on the
  // box's very edge starts nothing.
  ShowPage(run, form, 0);
  Click(form, L"SpeedButton11");
  info = WaitForm(run, L"设置自设信息");
  ASSERT_NE(info, nullptr);
  Click(info, L"RadioButton8");  // "指定坐标"
  Type(info, L"Edit1", L"200");
  Type(info, L"Edit2", L"300");
  run.Pump(300, [] { return false; });
  Click(info, L"Button2");
  WaitGone(run, info);
  const std::size_t boxesBeforeFree = run.boxes.size();
  drag(200, 300 + text.cy / 2, 500, 100);  // on the left edge: no drag
  drag(220, 300 + text.cy / 2, 30, 15);    // inside: moved by (30, 15)
  EXPECT_EQ(run.boxes.size(), boxesBeforeFree) << run.boxes.back();
  PostMessageW(form, WM_CLOSE, 0, 0);
  run.PumpUntilExit(20000);
  EXPECT_TRUE(run.exited);

  // The close kept both captions as the dialogs and the drag left them: the
  // date/time caption at the free position in a box of its colour and font,
  // the custom caption where it was dropped, with its margins and cut text.
  std::vector<std::string> after;
  {
    const std::string bytes = ReadFileBytes(folder.path(L"set.dat"));
    std::size_t at = 0;
    for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
      after.push_back(bytes.substr(at, end - at));
  }
  ASSERT_GE(after.size(), 125u);
  EXPECT_EQ(after[112], "5");
  EXPECT_EQ(after[113], std::to_string(kFreeX));
  EXPECT_EQ(after[114], std::to_string(kFreeY));
  EXPECT_EQ(after[115], "0");
  EXPECT_EQ(after[116], std::to_string(kBoxColour));
  EXPECT_EQ(after[117], "12");
  EXPECT_EQ(after[118], std::to_string(kInk));
  EXPECT_EQ(after[119], "SimSun");
  EXPECT_EQ(after[124], "1");
  char cut[64] = {};
  WideCharToMultiByte(936, 0, kept.c_str(), int(kept.size()), cut, sizeof cut, nullptr, nullptr);
  EXPECT_EQ(after[9], std::string(cut));
  // Free coordinates after the drag, the margins kept.
  const long line7 = std::stol(after[7]), line8 = std::stol(after[8]);
  EXPECT_EQ(line7 >> 24, 0) << "free coordinates";
  EXPECT_EQ(line7 & 0xFFFF, 230);
  EXPECT_EQ(line8 & 0xFFFF, 315);
  EXPECT_EQ((line7 >> 16) & 0xFF, kMarginX);
  EXPECT_EQ((line8 >> 16) & 0xFF, kMarginY);
  for (const std::wstring& n : Names(other))
    if (n != L"." && n != L"..") DeleteFileW((other + n).c_str());
  RemoveDirectoryW(other.c_str());
}

}  // namespace
