// Direct WMV recordings end to end through Vidorra.exe and morlek.dll: the
// WMV choice opens "直接录制WMV设置", which shows set.dat lines 101-106 and
// stores its OK back into them; the test scene is recorded for 10 s at 5
// frames a second with sound at full size and at "1/2", with the date/time
// caption in a lime box. The .wmv files are left in directrun_out with a
// manifest for check_direct_wmv.sh (ffprobe and ffmpeg: codecs, frames,
// duration, sound samples, the caption box's height in the output picture);
// here only what is seen from outside: no sound side file and no .wmw left.
// The screen is true colour (Wine shows 32 bits): a dark grey square shown
// over the scene must keep its grey, which a 16-bit picture makes black. A
// third recording of a region 301 x 201 is made 300 x 200 without a
// question. Two more runs make the library fail (VIDORRA_NOWLX_RESULT) at frames 5 and
// 25: the stop shows the hot-fix advice and the general advice with "-38".
// Windows (Wine), a display and the sound server are needed.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "direct_run.h"

namespace {

using namespace directrun;

constexpr uint32_t kBoxColour = 0x00FF00;  // lime, which the scene never shows

void Click(HWND form, const wchar_t* name) {
  HWND c = ControlNamed(form, name);
  EXPECT_NE(c, nullptr) << Utf8(name);
  PostMessageW(c, BM_CLICK, 0, 0);
}

std::wstring Text(HWND form, const wchar_t* name) { return TextOf(ControlNamed(form, name)); }

HWND WaitForm(ProgramRun& run, const std::wstring& title) {
  HWND w = nullptr;
  run.Pump(60000, [&] { return (w = VisibleWindowTitled(run.pi.dwProcessId, title)) != nullptr; });
  return w;
}

void Screenshot(const std::wstring& name) {
  const std::wstring shots = robot::WinePath(SCREENSHOT_DIR);
  CreateDirectoryW(shots.c_str(), nullptr);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  std::vector<uint32_t> rgb;
  sceneframes::grabScreen(0, 0, sw, sh, &rgb);
  EXPECT_TRUE(sceneframes::savePng(shots + L"\\" + name + L".png", sw, sh, rgb));
}

// set.dat of a direct recording of the full screen at 5 a second with sound
// and the date/time caption in a lime box at the top left; lines 101-106:
// screen content, a typed constant 300 kbit/s, source size, 640 x 480 typed.
std::vector<std::string> WmvSettings(const ProgramFolder& folder) {
  std::vector<std::string> s = DirectSettings(folder, false, false);
  s[124] = "1";                               // "在每帧上显示时间"
  s[112] = "1";                               // top left
  s[115] = "0";                               // in a box
  s[116] = std::to_string(kBoxColour);
  s[117] = "12";
  s[118] = std::to_string(0xFF0000);          // blue ink
  s[119] = "SimSun";
  s[41] = "2";                                // hidden while recording
  s[101] = "1", s[102] = "1", s[103] = "300", s[104] = "0", s[105] = "640", s[106] = "480";
  return s;
}

// A square of RGB(7, 7, 7) above the scene, kept painted by a thread of its
// own: a 16-bit picture (5 bits a colour) turns it black, a true-colour one
// keeps it grey. Placed on 16-pixel blocks, so that the encoder's blocks
// hold it whole at full and at half size.
class DepthPatch {
public:
  static constexpr int kLeft = 512, kTop = 384, kSize = 64;
  DepthPatch() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.hbrBackground = CreateSolidBrush(RGB(7, 7, 7));
      wc.lpszClassName = L"VidorraDepthPatch";
      RegisterClassW(&wc);
      window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, L"",
                                WS_POPUP | WS_VISIBLE, kLeft, kTop, kSize, kSize, nullptr, nullptr,
                                wc.hInstance, nullptr);
      UpdateWindow(window_);
      MSG m;
      PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists before the owner may post
      threadId_ = GetCurrentThreadId();
      SetEvent(ready);
      while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
      DestroyWindow(window_);
    });
    WaitForSingleObject(ready, 10000);
    CloseHandle(ready);
  }
  ~DepthPatch() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  bool shown() const { return window_ && IsWindowVisible(window_); }

private:
  std::thread thread_;
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
};

// What the program shows when a step did not come: the recorder's state, its
// windows, the working folder's files and a picture of the screen.
void Describe(ProgramRun& run, HWND form, const std::wstring& work, const wchar_t* shot) {
  std::printf("recorder state %ld\n", long(program::RecorderState(form)));
  for (const auto& b : run.boxes) std::printf("message box: %s\n", b.c_str());
  FirstWindowOf(run.pi.dwProcessId, [](HWND w) {
    if (IsWindowVisible(w)) std::printf("  window %s \"%s\"\n", Utf8(ClassOf(w)).c_str(), Utf8(TextOf(w)).c_str());
    return false;
  });
  for (const auto& f : FilesIn(work)) std::printf("  file %s\n", f.c_str());
  Screenshot(shot);
}

// Chooses WMV on the recording page; the settings dialog opens with it.
// reduce: "按倍数缩小为" (its first item, "1/2") is chosen before OK.
HWND ChooseWmv(ProgramRun& run, HWND form, bool viaButton, bool reduce, bool screenshot) {
  Click(form, viaButton ? L"SpeedButton19" : L"WMVRadioButton");
  HWND d = WaitForm(run, L"直接录制WMV设置");
  EXPECT_NE(d, nullptr) << "no WMV settings dialog";
  if (!d) return nullptr;
  run.Pump(500, [] { return false; });
  if (screenshot) Screenshot(L"direct_wmv_settings");
  if (reduce) {
    Click(d, L"RadioButton4");
    run.Pump(300, [] { return false; });
  }
  Click(d, L"Button1");
  run.Pump(20000, [&] { return !IsWindowVisible(d); });
  EXPECT_FALSE(IsWindowVisible(d)) << "the dialog stayed open";
  return d;
}

// One recording from the start hot key: stopped after recordMs (0: waits
// for the recording to stop by itself), waited for until the recorder is
// idle and done() holds.
bool Record(ProgramRun& run, HWND form, DWORD recordMs, const std::function<bool()>& done) {
  // What the pump saw is kept: a second query may go unanswered (0) while
  // the busy program shows its report after the finish.
  bool started = false, finished = false;
  PostMessageW(form, WM_HOTKEY, 0, 0);
  run.Pump(120000, [&] { return started = program::RecorderState(form) == 2; });
  if (!started) return false;
  if (recordMs) {
    run.Pump(recordMs, [] { return false; });
    PostMessageW(form, WM_HOTKEY, 0, 0);
  }
  run.Pump(300000, [&] { return finished = program::RecorderState(form) == 1 && done(); });
  return finished;
}

TEST(DirectWmvProgram, RecordsTheSceneAtFullAndHalfSizeAndTheSettingsRoundTrip) {
  ProgramFolder folder;
  folder.AddWmvLibrary();
  folder.WriteSettings(WmvSettings(folder));
  const std::wstring work = folder.work();
  scene::SceneWindow sceneWindow;
  {
    ProgramRun run;
    ASSERT_TRUE(run.Start(folder));
    ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
    HWND form = run.mainForm;
    run.Pump(500, [] { return false; });

    HWND d = ChooseWmv(run, form, false, false, true);
    ASSERT_NE(d, nullptr);
    // What it showed from set.dat (the dialog keeps its controls when hidden).
    EXPECT_FALSE(Checked(d, L"CheckBox1"));
    EXPECT_TRUE(Checked(d, L"RadioButton7"));
    EXPECT_TRUE(Checked(d, L"RadioButton2"));
    EXPECT_TRUE(Checked(d, L"RadioButton3"));
    EXPECT_EQ(Text(d, L"Edit2"), L"300");
    EXPECT_EQ(Text(d, L"Edit1"), L"640");
    EXPECT_EQ(Text(d, L"Edit3"), L"480");

    ASSERT_TRUE(sceneWindow.StartFullScreen()) << "the scene does not show moving on this display";
    DepthPatch patch;
    EXPECT_TRUE(patch.shown());
    // Between the two: a region of an odd width and height, at full size,
    // under a name of its own. The WMV is made even, with no question.
    const auto recordOddRegion = [&] {
      SCOPED_TRACE("odd region");
      auto setText = [&](const wchar_t* name, const wchar_t* text) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(ControlNamed(form, name), WM_SETTEXT, 0, LPARAM(text), SMTO_ABORTIFHUNG, 2000, &ignored);
      };
      // The stop before sets the next free name once it has shown its
      // recording, which a slow machine does after the file is finished: a
      // name typed before that would be overwritten, or not taken at all.
      const auto nameStepDone = [&] { return Text(form, L"Edit1") == L"录像2"; };
      run.Pump(60000, nameStepDone);
      ASSERT_TRUE(nameStepDone()) << "the stop did not name the next recording";
      setText(L"Edit1", L"录像9");
      setText(L"Edit3", L"0");
      setText(L"Edit4", L"0");
      setText(L"Edit5", L"301");
      setText(L"Edit6", L"201");
      Click(form, L"RadioButton9");
      run.Pump(20000, [&] { return Checked(form, L"RadioButton9"); });
      ASSERT_TRUE(Checked(form, L"RadioButton9"));
      const std::wstring wmv = work + L"录像9.wmv";
      sceneWindow.RecordingStarted();
      const size_t boxesBefore = run.boxes.size();
      const bool recorded = Record(run, form, 10000, [&] { return Exists(wmv); });
      if (!recorded) Describe(run, form, work, L"direct_wmv_odd_stuck");
      ASSERT_TRUE(recorded) << "no finished WMV of the region";
      for (size_t b = boxesBefore; b < run.boxes.size(); ++b) {
        std::printf("message box: %s\n", run.boxes[b].c_str());
        EXPECT_EQ(run.boxes[b].find(u8"奇数"), std::string::npos) << "asked about the odd size";
      }
      ASSERT_TRUE(CopyFileW(wmv.c_str(), OutPath(L"wmv_odd.wmv").c_str(), FALSE));
      Click(form, L"RadioButton7");
      run.Pump(20000, [&] { return Checked(form, L"RadioButton7"); });
      // Numbers 1 and 9 are taken: this stop names the next one 录像2 too.
      run.Pump(60000, nameStepDone);
      setText(L"Edit1", L"录像2");
    };
    // Both recordings in one run: the second must get its ticks even when
    // the first ended with a tick still queued.
    const std::wstring names[2] = {L"录像1.wmv", L"录像2.wmv"};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i ? "1/2" : "full size");
      if (i == 1) {
        recordOddRegion();
        ChooseWmv(run, form, true, true, false);
      }
      const std::wstring wmv = work + names[i];
      sceneWindow.RecordingStarted();
      const size_t boxesBefore = run.boxes.size();
      const bool recorded = Record(run, form, 10000, [&] { return Exists(wmv); });
      if (!recorded) Describe(run, form, work, i ? L"direct_wmv_half_stuck" : L"direct_wmv_full_stuck");
      ASSERT_TRUE(recorded) << "no finished WMV";
      for (size_t b = boxesBefore; b < run.boxes.size(); ++b) std::printf("message box: %s\n", run.boxes[b].c_str());
      EXPECT_FALSE(Exists(work + (i ? L"录像21.wav" : L"录像11.wav"))) << "the sound side file is left";
      EXPECT_FALSE(Exists(wmv.substr(0, wmv.size() - 1) + L"w")) << "the library's working file is left";
      ASSERT_TRUE(CopyFileW(wmv.c_str(), OutPath(i ? L"wmv_half.wmv" : L"wmv_full.wmv").c_str(), FALSE));
    }
    sceneWindow.Close();
    PostMessageW(form, WM_CLOSE, 0, 0);
    run.PumpUntilExit(20000);
    EXPECT_TRUE(run.exited);
  }
  // The OK with "按倍数缩小为" stored video content and the reduced size;
  // the typed values stay.
  const std::vector<std::string> lines = TextLines(std::string(
      [&] { Bytes b = readAll(folder.path(L"set.dat")); return std::string(b.begin(), b.end()); }()));
  ASSERT_GE(lines.size(), 107u);
  const std::vector<std::string> wmvLines(lines.begin() + 101, lines.begin() + 107);
  EXPECT_EQ(wmvLines, (std::vector<std::string>{"0", "1", "300", "1", "640", "480"}));

  // For the host check: name, ms a frame, the picture's reduction, the
  // picture's size ("-": not checked), and where in it the grey square's
  // inside lies as x,y,side ("-": not there).
  std::ofstream manifest(OutPath(L"wmv.manifest").c_str(), std::ios::binary);
  manifest << "wmv_full.wmv 200 1 - 520,392,48\n"
              "wmv_half.wmv 200 2 - 262,198,20\n"
              "wmv_odd.wmv 200 1 300x200 -\n";
}

TEST(DirectWmvProgram, ALibraryFailureStopsWithItsAdvice) {
  struct Case {
    const char* hook;
    const char* text;  // the start of the message shown at the stop
  } cases[] = {
      {"5:-38", u8"    录制过程发生错误,原因是你的电脑上安装的 Windows Media Player 11 软件有一个补丁(KB932390)没有打上"},
      {"25:-38", u8"录制过程发生错误,可能是录制频率太高或要录制的画面尺寸太大而电脑性能无法满足要求造成的"},
  };
  scene::SceneWindow sceneWindow;
  ASSERT_TRUE(sceneWindow.StartFullScreen()) << "the scene does not show moving on this display";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    ProgramFolder folder;
    folder.AddWmvLibrary();
    folder.WriteSettings(WmvSettings(folder));
    SetEnvironmentVariableA("VIDORRA_NOWLX_RESULT", c.hook);
    ProgramRun run;
    const bool started = run.Start(folder);
    SetEnvironmentVariableA("VIDORRA_NOWLX_RESULT", nullptr);
    ASSERT_TRUE(started);
    ASSERT_NE(run.mainForm, nullptr);
    HWND form = run.mainForm;
    ChooseWmv(run, form, false, false, false);
    const std::string want = c.text;
    auto shown = [&] {
      for (const auto& b : run.boxes)
        if (b.compare(0, want.size(), want) == 0) return true;
      return false;
    };
    // The recording stops by itself at the failing frame.
    EXPECT_TRUE(Record(run, form, 0, shown));
    for (const auto& b : run.boxes) std::printf("message box: %s\n", b.c_str());
    if (std::string(c.hook) == "25:-38") {
      bool withCode = false;
      for (const auto& b : run.boxes) withCode |= b.size() >= 3 && b.compare(b.size() - 3, 3, "-38") == 0;
      EXPECT_TRUE(withCode) << "the general advice ends in the result";
    }
    PostMessageW(form, WM_CLOSE, 0, 0);
    run.PumpUntilExit(20000);
  }
  sceneWindow.Close();
}

}  // namespace
