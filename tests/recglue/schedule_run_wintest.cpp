// Scheduled recording through the whole program, in one run of Vidorra.exe
// (5 frames a second, no sound, full screen): the schedule page's button
// asks about a span longer than a day, waits with the menus, tool bar, file
// list and time pickers off, and cancels even when a name became taken
// meanwhile; a start during the wait asks to leave it; a scheduled start
// that the start command refuses ends the schedule; a recording scheduled
// 5 s ahead for 10 s starts and stops by itself and then asks for the
// shutdown, which goes to the stand-in file named by VIDORRA_SHUTDOWN_LOG
// (under Wine the real one would end the test run). On the way the
// frame-rate advice of a full-screen start shows as a once-only tip, is
// photographed and dismissed; a second run reads the dismissal, held inside
// a longer dismissed text, and gives no tip. Windows (Wine) and a display.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "scene_recording.h"

namespace {

using namespace program;
using recglue::HasTrailer;

const char* const kLongerThanDay = u8"你要录像的时间确认是要超过1天吗?";
const char* const kLeaveWait = u8"现在处于定时等待状态,要退出定时等待并开始录像吗?";
const char* const kAutoShutdownNote =
    u8"自动关机不保证100%成功,有一些其它程序可能会阻止自动关机,操作系统的一些问题也会造成无法自动关机,录像过程中如果发生意外错"
    u8"误也会造成无法自动关机,建议正式使用此功能前先测试一下是否可以成功自动关机。";
const char* const kFrameRateTip =
    u8"如果你是录制软件操作教程,我们建议不要使用高于5帧/秒的录制频率。如果你是录制电影等视频，请使用窗体模式播放录制，具体见帮助中有"
    u8"关说明";
// The same tip as tishin.dat keeps it (plain literals are code page 936).
const char* const kFrameRateTip936 =
    "如果你是录制软件操作教程,我们建议不要使用高于5帧/秒的录制频率。如果你是录制电影等视频，请使用窗体模式播放录制，具体见帮助中有"
    "关说明";


// The local time `seconds` from now.
SYSTEMTIME LocalIn(int seconds) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  ULARGE_INTEGER u;
  u.LowPart = ft.dwLowDateTime;
  u.HighPart = ft.dwHighDateTime;
  u.QuadPart += static_cast<ULONGLONG>(seconds) * 10000000ULL;
  ft.dwLowDateTime = u.LowPart;
  ft.dwHighDateTime = u.HighPart;
  FileTimeToSystemTime(&ft, &st);
  st.wMilliseconds = 0;
  return st;
}

// Sets a date or time picker of the program as a user's entry would leave
// it: the picker's message needs its SYSTEMTIME in the program's memory.
bool SetPicker(HWND form, const wchar_t* name, const SYSTEMTIME& st) {
  HWND w = ControlNamed(form, name);
  if (!w) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  HANDLE p = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!p) return false;
  void* remote = VirtualAllocEx(p, nullptr, sizeof st, MEM_COMMIT, PAGE_READWRITE);
  DWORD_PTR result = 0;
  const bool ok = remote && WriteProcessMemory(p, remote, &st, sizeof st, nullptr) &&
                  SendMessageTimeoutW(w, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(remote),
                                      SMTO_ABORTIFHUNG, 5000, &result) &&
                  result != 0;
  if (remote) VirtualFreeEx(p, remote, 0, MEM_RELEASE);
  CloseHandle(p);
  return ok;
}

// Milliseconds from the local time now to a moment (negative: past).
int64_t MsUntil(const SYSTEMTIME& moment) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME a, b;
  SystemTimeToFileTime(&now, &a);
  SystemTimeToFileTime(&moment, &b);
  const int64_t from = (int64_t(a.dwHighDateTime) << 32) | a.dwLowDateTime;
  const int64_t to = (int64_t(b.dwHighDateTime) << 32) | b.dwLowDateTime;
  return (to - from) / 10000;
}

// The start and end moments, in seconds from now, in the four pickers.
void SetMoments(HWND form, int startIn, int endIn, SYSTEMTIME* startOut = nullptr, SYSTEMTIME* endOut = nullptr) {
  const SYSTEMTIME start = LocalIn(startIn), end = LocalIn(endIn);
  if (startOut) *startOut = start;
  if (endOut) *endOut = end;
  ASSERT_TRUE(SetPicker(form, L"DateTimePicker4", start));
  ASSERT_TRUE(SetPicker(form, L"DateTimePicker2", start));
  ASSERT_TRUE(SetPicker(form, L"DateTimePicker5", end));
  ASSERT_TRUE(SetPicker(form, L"DateTimePicker3", end));
}

std::string ButtonText(HWND form) { return Utf8(TextOf(ControlNamed(form, L"SpeedButton18"))); }

// Clicks the schedule button and waits for its caption.
bool ClickSchedule(ProgramRun& run, HWND form, const char* caption) {
  PostMessageW(ControlNamed(form, L"SpeedButton18"), BM_CLICK, 0, 0);
  run.Pump(20000, [&] { return ButtonText(form) == caption; });
  return ButtonText(form) == caption;
}

// What the wait turns off: the menus, the tool bar, the file list and the
// two time pickers. Each must stand as `on`.
void ExpectWaitControls(HWND form, bool on) {
  for (const wchar_t* name : {L"FileListBox1", L"ToolBar1", L"DateTimePicker2", L"DateTimePicker3"}) {
    HWND w = ControlNamed(form, name);
    ASSERT_NE(w, nullptr) << Utf8(name);
    EXPECT_EQ(IsWindowEnabled(w) != 0, on) << Utf8(name);
  }
  for (const wchar_t* menu : {L"F1", L"T1", L"N18", L"E1", L"E2", L"H1"}) {
    const MenuItemState s = QueryMenu(form, menu);
    EXPECT_TRUE(s.found) << Utf8(menu);
    EXPECT_EQ(s.enabled, on) << Utf8(menu);
  }
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out << bytes;
}

TEST(ScheduleRun, AScheduledRecordingStartsAndStopsByItselfThenAsksForTheShutdown) {
  ProgramFolder folder;
  std::vector<std::string> lines = recglue::RecordingSettings(folder);
  lines[30] = "0";  // no sound: the start is quick and the pictures alone are timed
  folder.WriteSettings(lines);
  const std::wstring shutdownLog = folder.path(L"shutdown.log");
  ASSERT_TRUE(SetEnvironmentVariableW(L"VIDORRA_SHUTDOWN_LOG", shutdownLog.c_str()));
  const std::wstring work = folder.work();
  const std::string shots = SCREENSHOT_DIR;
  {
    ProgramRun run;
    ASSERT_TRUE(run.Start(folder));
    ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
    HWND form = run.mainForm;
    // The schedule page, as a click on its tab shows it.
    PostMessageW(ControlNamed(form, L"PageControl2"), TCM_SETCURFOCUS, 5, 0);
    run.Pump(1000, [] { return false; });
    ASSERT_EQ(ButtonText(form), u8"开始定时");
    ExpectWaitControls(form, true);

    // A span of a day and a minute asks first; OK begins the wait.
    std::size_t boxes = run.boxes.size();
    SetMoments(form, 3600, 3600 + 86400 + 60);
    ASSERT_TRUE(ClickSchedule(run, form, u8"取消定时"));
    ASSERT_EQ(run.boxes.size(), boxes + 1);
    EXPECT_EQ(run.boxes.back(), kLongerThanDay);
    ExpectWaitControls(form, false);

    // A name taken while waiting does not keep the wait from its end.
    WriteFileBytes(work + L"录像1.lx", "taken");
    boxes = run.boxes.size();
    EXPECT_TRUE(ClickSchedule(run, form, u8"开始定时"));
    EXPECT_EQ(run.boxes.size(), boxes) << run.boxes.back();
    ExpectWaitControls(form, true);
    DeleteFileW((work + L"录像1.lx").c_str());

    // The start key during a wait asks to leave it; OK records at once. The
    // full-screen start at 6 frames a second gives its advice as a tip: it
    // is photographed and dismissed for good.
    SetMoments(form, 3600, 7200);
    ASSERT_TRUE(ClickSchedule(run, form, u8"取消定时"));
    SendMessageW(ControlNamed(form, L"Edit9"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"6"));
    ASSERT_TRUE(recglue::UnixCommand(nullptr, "mkdir -p '" + shots + "'"));
    run.beforeTip = [&](HWND) {
      EXPECT_TRUE(recglue::UnixCommand(nullptr, "import -window root '" + shots + "/once-tip.png'"));
    };
    run.dismissTips = true;
    boxes = run.boxes.size();
    const std::size_t tips = run.tips.size();
    PostMessageW(form, WM_HOTKEY, 0, 0);
    run.Pump(60000, [&] { return RecorderState(form) == 2; });
    ASSERT_EQ(RecorderState(form), 2);
    ASSERT_GE(run.boxes.size(), boxes + 1);
    EXPECT_EQ(run.boxes[boxes], kLeaveWait);
    ASSERT_EQ(run.tips.size(), tips + 1);
    EXPECT_EQ(run.tips.back(), kFrameRateTip);
    EXPECT_EQ(ReadFileBytes(folder.path(L"tishin.dat")), kFrameRateTip936);
    run.beforeTip = nullptr;
    EXPECT_EQ(ButtonText(form), u8"开始定时");
    run.Pump(2500, [] { return false; });
    recglue::StopAndWait(run, form, work + L"录像1.lx");
    ASSERT_EQ(RecorderState(form), 1);
    SendMessageW(ControlNamed(form, L"Edit9"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"5"));
    ASSERT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit1"))), u8"录像2");
    // The main window comes back after the stop on another page.
    PostMessageW(ControlNamed(form, L"PageControl1"), TCM_SETCURFOCUS, 0, 0);
    PostMessageW(ControlNamed(form, L"PageControl2"), TCM_SETCURFOCUS, 5, 0);
    run.Pump(1000, [] { return false; });

    // A scheduled start that the start command refuses (its name was taken
    // meanwhile) ends the schedule and gives the controls back. The start
    // moment leaves a slow (emulated, loaded) machine time to take the click
    // before it comes.
    SetMoments(form, 12, 60);
    ASSERT_TRUE(ClickSchedule(run, form, u8"取消定时"));
    const std::wstring taken = work + L"录像2.exw";
    WriteFileBytes(taken, "taken");
    boxes = run.boxes.size();
    run.Pump(60000, [&] { return run.boxes.size() > boxes; });
    ASSERT_EQ(run.boxes.size(), boxes + 1);
    EXPECT_EQ(run.boxes.back(), Utf8(taken) + u8"已经存在，请换一个文件名");
    run.Pump(3000, [] { return false; });
    EXPECT_EQ(RecorderState(form), 1);
    EXPECT_EQ(ButtonText(form), u8"开始定时");
    ExpectWaitControls(form, true);
    DeleteFileW(taken.c_str());

    // With "定时录制结束后自动关机": 5 s ahead for 10 s, over the full-screen
    // scene, whose time code the pictures then show.
    boxes = run.boxes.size();
    PostMessageW(ControlNamed(form, L"CheckBox29"), BM_CLICK, 0, 0);
    run.Pump(20000, [&] { return run.boxes.size() > boxes; });
    ASSERT_EQ(run.boxes.size(), boxes + 1);
    EXPECT_EQ(run.boxes.back(), kAutoShutdownNote);
    recglue::Scene scene;
    ASSERT_TRUE(scene.StartFullScreen());
    SYSTEMTIME startMoment, endMoment;
    SetMoments(form, 5, 15, &startMoment, &endMoment);
    const DWORD clicked = GetTickCount();
    // Where the two moments lie on the scene's clock (10 ms steps).
    const int64_t codeAtClick = scene.CodeOnScreen();
    const int64_t startAt = MsUntil(startMoment), endAt = MsUntil(endMoment);
    ASSERT_TRUE(ClickSchedule(run, form, u8"取消定时"));
    ExpectWaitControls(form, false);
    boxes = run.boxes.size();
    // On the emulated machine (ten times slower, scripts/vm) the start
    // command's own work takes seconds, and its timer drops ticks when the
    // program is behind: the bounds below allow for both there.
    const bool emulated = GetEnvironmentVariableA("VIDORRA_GUEST", nullptr, 0) != 0;
    const int64_t startWork = emulated ? 5000 : 1000;
    const int64_t lastBeforeEnd = emulated ? 400 : 200;
    // The tick that finds the end moment takes its picture first; there it
    // may come late, and its picture with it.
    const int64_t lastAfterEndMost = emulated ? 400 : 200 + scene::kMsPerStep;
    // Not before its moment (a second's leeway for the picker's whole
    // seconds and the clock's tick).
    run.Pump(60000, [&] { return RecorderState(form) == 2; });
    const DWORD started = GetTickCount() - clicked;
    ASSERT_EQ(RecorderState(form), 2);
    // The start command came on the start moment (the query answers once
    // the recording exists; the pump looks every 100 ms or so).
    const int64_t seenAfterStart = static_cast<int64_t>(started) - startAt;
    EXPECT_GE(seenAfterStart, 0);
    EXPECT_LE(seenAfterStart, startWork + 500);
    EXPECT_EQ(GetFileAttributesW(shutdownLog.c_str()), INVALID_FILE_ATTRIBUTES);
    // The end moment stops it, the file is finished, the shutdown is asked
    // for once, and the program ends with 0 without a word.
    run.PumpUntilExit(180000);
    ASSERT_TRUE(run.exited) << "recorder state " << RecorderState(form) << ", button \"" << ButtonText(form)
                            << "\", boxes " << run.boxes.size() - boxes << ", shutdown asked "
                            << (GetFileAttributesW(shutdownLog.c_str()) != INVALID_FILE_ATTRIBUTES) << ", "
                            << readAll(work + L"录像2.lx").size() << " bytes of the recording";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_GE(GetTickCount() - clicked, 14000u);
    EXPECT_EQ(run.boxes.size(), boxes) << run.boxes.back();
    EXPECT_EQ(ReadFileBytes(shutdownLog), "shutdown\r\n");
    const Bytes lx = readAll(work + L"录像2.lx");
    ASSERT_TRUE(HasTrailer(lx)) << lx.size() << " bytes";
    const lxcheck::ParsedLx p = lxcheck::parseLx(lx);
    const int frames = static_cast<int>(p.frameLines.size());
    EXPECT_EQ(p.header[3], frames);
    EXPECT_EQ(p.header[5], 200);
    // The pictures cover the ten seconds within one second: from the scene's
    // time in the first picture to that in the last, plus the last one's
    // 200 ms. (Their count alone says less on the emulated machine, whose
    // timer drops ticks when the program is behind.)
    ASSERT_GE(p.records.size(), 2u);
    int64_t codes[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
      framecheck::Picture pic;
      std::string why;
      const auto& record = i == 0 ? p.records.front() : p.records.back();
      ASSERT_TRUE(framecheck::decodeFrameImage(record.image, 3, pic, why)) << why;
      codes[i] = scene::readCode([&](int x, int y) { return pic.at(x, y); });
      ASSERT_GE(codes[i], 0) << "no time code in picture " << i;
    }
    const int64_t coveredMs = (codes[1] - codes[0]) * scene::kMsPerStep + 200;
    const int64_t firstAfterStart = (codes[0] - codeAtClick) * scene::kMsPerStep - startAt;
    const int64_t lastAfterEnd = (codes[1] - codeAtClick) * scene::kMsPerStep - endAt;
    std::printf("scheduled 10 s: %d frames (%d ms of pictures), scene time covered %lld ms; first picture %lld ms "
                "after the start moment, last %lld ms after the end moment; recording seen %lu ms after the click, "
                "%lld ms after the start moment\n",
                frames, frames * 200, static_cast<long long>(coveredMs),
                static_cast<long long>(firstAfterStart), static_cast<long long>(lastAfterEnd),
                static_cast<unsigned long>(started), static_cast<long long>(seenAfterStart));
    // No picture before the start moment, none a frame past the end moment,
    // and the last one within a frame of it (one scene step of leeway for
    // the clocks). The first picture follows the start command's own work,
    // within a second; on the emulated machine (ten times slower, scripts/vm)
    // it came 1.7 to 4.3 s after the moment (the first tick starts the sound
    // server), so the pictures covered 6 to 8.5 of the 10 s there. There the
    // timer may also drop the tick before the end (the last picture came
    // 257 ms before it once) or handle the last one late (249 ms after it),
    // so the last picture is only held within two frames of the end.
    EXPECT_GE(firstAfterStart, -scene::kMsPerStep);
    EXPECT_LE(firstAfterStart, startWork);
    EXPECT_GE(lastAfterEnd, -lastBeforeEnd - scene::kMsPerStep);
    EXPECT_LE(lastAfterEnd, lastAfterEndMost);
    EXPECT_GE(coveredMs, 10000 - startWork) << frames << " frames";
    EXPECT_LE(coveredMs, 10000 + 200) << frames << " frames";
  }
  SetEnvironmentVariableW(L"VIDORRA_SHUTDOWN_LOG", nullptr);

  // The next run: a dismissed text that holds the tip (here the tip inside
  // a longer one) keeps it away.
  WriteFileBytes(folder.path(L"tishin.dat"), std::string("旧版本的提示:") + kFrameRateTip936 + "(完)");
  lines[68] = "6";
  folder.WriteSettings(lines);
  {
    ProgramRun run;
    ASSERT_TRUE(run.Start(folder));
    ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
    HWND form = run.mainForm;
    const std::size_t tips = run.tips.size();
    PostMessageW(form, WM_HOTKEY, 0, 0);
    run.Pump(60000, [&] { return RecorderState(form) == 2; });
    ASSERT_EQ(RecorderState(form), 2);
    run.Pump(2000, [] { return false; });
    recglue::StopAndWait(run, form, work + L"录像3.lx");
    EXPECT_EQ(run.tips.size(), tips) << run.tips.back();
    recglue::CloseProgram(run, form);
  }
}

}  // namespace
