// Vidorra.exe recording onto a small disk that another process fills at a
// known moment: a tmpfs of 16 MiB that this test mounts on the Wine machine
// (it runs as root there) and maps as drive Q: of the prefix, the working
// folder on it. One run of the program: an .lx recording filled part-way
// ends finished, passing the checker, with every frame whose time came
// before the fill and one message that says the disk is full; a direct EXE
// filled part-way is left as an .exw with one message that says so and
// that it can be finished once room is made; a repair onto the full disk
// says so and leaves its .exw byte for byte as it was; with room made the
// .exw is finished, short of at most one frame from before the fill; and
// the program, still answering, makes a whole new recording. Without root
// (a machine whose kernel runs Wine itself, as a user) the test is skipped.
// Windows (Wine) only.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <string>
#include <thread>

#include "direct_run.h"
#include "exe_checker.h"
#include "lx_checker.h"
#include "SmallDisk.h"

namespace {

using namespace directrun;

constexpr int kMsPerFrame = 200;  // 5 frames a second
const std::wstring kDrive = kSmallDrive;

double Now() { return GetTickCount() / 1000.0; }

// How many frames' times came before a moment `seconds` into a recording:
// frame n's time is n intervals in.
int FramesBefore(double seconds) { return seconds <= 0 ? 0 : int(std::ceil(seconds * 1000 / kMsPerFrame)); }

const std::wstring kFiller = kSmallDiskFiller;
void Fill() { FillSmallDisk(); }

std::wstring OnlyFile(const std::wstring& folder, const wchar_t* pattern) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return L"";
  const std::wstring name = fd.cFileName;
  FindClose(h);
  return folder + name;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
std::string Join(const std::vector<std::string>& texts) {
  std::string all;
  for (const auto& t : texts) all += "[" + t + "] ";
  return all;
}

// Records from the start hot key until the recorder is idle again: filled
// after fillAfterMs (the fill's end is the known moment), else stopped by the
// hot key after stopAfterMs. The time counts from the start, or, for a direct
// EXE (direct), from its first whole picture in the .exw: a busy machine may
// take seconds to write it, and a fill before it leaves nothing to finish.
// The boxes shown on the way are collected.
struct Take {
  double started = 0, filled = 0, idle = 0;
  std::vector<std::string> boxes;
};
Take Record(ProgramRun& run, DWORD fillAfterMs, DWORD stopAfterMs, bool direct = false) {
  Take t;
  HWND form = run.mainForm;
  const std::size_t before = run.boxes.size();
  PostMessageW(form, WM_HOTKEY, 0, 0);
  run.Pump(120000, [&] { return RecorderState(form) == 2; });
  EXPECT_EQ(RecorderState(form), 2) << "the recording did not start";
  if (direct) {
    const double asked = Now();
    run.Pump(60000, [&] { return PicturesBegun(kDrive + L"work\\") || RecorderState(form) != 2; });
    std::printf("its pictures began %.1f s after the recording started\n", Now() - asked);
  }
  t.started = Now();
  if (fillAfterMs) {
    run.Pump(fillAfterMs, [] { return false; });
    Fill();
    t.filled = Now();
  } else {
    run.Pump(stopAfterMs, [] { return false; });
    PostMessageW(form, WM_HOTKEY, 0, 0);
  }
  run.Pump(60000, [&] { return RecorderState(form) == 1; });
  t.idle = Now();
  EXPECT_EQ(RecorderState(form), 1) << "the recorder did not come back idle";
  // The messages come after the recorder is idle; a second one would come
  // right after the first.
  if (fillAfterMs) run.Pump(30000, [&] { return run.boxes.size() > before; });
  run.Pump(2000, [] { return false; });
  t.boxes.assign(run.boxes.begin() + before, run.boxes.end());
  std::printf("recorded %.1f s, idle %.1f s after the %s\n", (fillAfterMs ? t.filled : t.idle) - t.started,
              t.idle - (fillAfterMs ? t.filled : t.started), fillAfterMs ? "fill" : "start");
  return t;
}

// Selects a file in the recording list as a click does, answering the
// program's dialogs in order (a file dialog with the path given), and
// returns the texts of the message boxes.
std::vector<std::string> Select(ProgramRun& run, const std::wstring& name, std::deque<WPARAM> answers,
                                const std::wstring& savePath = L"") {
  HWND list = ControlNamed(run.mainForm, L"FileListBox1");
  SendMessageW(list, LB_SETCURSEL, WPARAM(-1), 0);
  const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
  EXPECT_GE(index, 0) << "not in the list: " << Utf8(name);
  if (index < 0) return {};
  SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
  std::vector<std::string> said;
  std::atomic<bool> done{false};
  std::thread click([&] {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(run.mainForm, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(list), SMTO_NORMAL, 300000, &r);
    done = true;
  });
  const DWORD until = GetTickCount() + 300000;
  while (!done && int(until - GetTickCount()) > 0) {
    HWND box = VisibleTopWindow(run.pi.dwProcessId, L"#32770");
    if (!box) {
      Sleep(50);
      continue;
    }
    if (HWND field = FileNameBox(box)) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(savePath.c_str()), SMTO_ABORTIFHUNG, 2000,
                          &ignored);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
      const std::string text = Utf8(BoxText(box));
      if (text.empty()) continue;  // not filled in yet
      said.push_back(text);
      const WPARAM answer = answers.empty() ? IDOK : answers.front();
      if (!answers.empty()) answers.pop_front();
      PostMessageW(box, WM_COMMAND, answer, 0);
    }
    for (int i = 0; i < 200 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(25);
  }
  click.join();
  EXPECT_TRUE(done) << "the list's handler did not come back";
  return said;
}

// "直接录制" on or off as the user clicks it (turning it off shows a
// once-only tip, which the pump answers).
void SetDirect(ProgramRun& run, bool on) {
  PostMessageW(ControlNamed(run.mainForm, L"CheckBox11"), BM_CLICK, 0, 0);
  run.Pump(20000, [&] { return Checked(run.mainForm, L"CheckBox11") == on; });
  run.Pump(1000, [] { return false; });
  ASSERT_EQ(Checked(run.mainForm, L"CheckBox11"), on);
}

TEST(FullDisk, RecordingsOnAFilledDiskLoseNothingAndSaySoOnce) {
  const double testStart = Now();
  SmallDisk disk;
  if (!disk.ready) GTEST_SKIP() << "no small disk: mounting a tmpfs needs root";
  ProgramFolder folder;
  std::vector<std::string> settings = DirectSettings(folder, true, true);
  settings[30] = "0";             // no sound: the pictures fill the disk
  settings[34] = "0";             // into an .lx first
  settings[38] = "Q:\\work\\";  // the working folder on the small disk
  folder.WriteSettings(settings);
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << Join(run.boxes)
                                   << (run.exited ? " ended with code " + std::to_string(run.exitCode) : "");
  scene::SceneWindow scene;
  ASSERT_TRUE(scene.StartFullScreen());
  scene.RecordingStarted();
  const std::wstring work = kDrive + L"work\\";
  std::printf("after %.0f s: the program and the scene are up\n", Now() - testStart);

  // The .lx: finished, every frame before the fill, one plain message.
  const Take lx = Record(run, 2000, 0);
  const std::wstring lxPath = OnlyFile(work, L"*.lx");
  ASSERT_FALSE(lxPath.empty());
  ASSERT_EQ(lx.boxes.size(), 1u) << Join(lx.boxes);
  EXPECT_EQ(lx.boxes[0], u8"磁盘空间已满,录制已停止。已录下的内容都已保存在:" + Utf8(lxPath));
  {
    const lxcheck::ParsedLx p = lxcheck::parseLx(readAll(lxPath));
    const int frames = p.header[3];
    const int due = FramesBefore(lx.filled - lx.started);
    std::printf(".lx: %d frames in time, %zu pictures; %d frames came before the fill\n", frames, p.records.size(),
                due);
    EXPECT_GE(frames, due) << "frames from before the fill are missing";
  }

  // Room again; the program answers. The direct EXE (left for later finishing).
  DeleteFileW(kFiller.c_str());
  EXPECT_EQ(RecorderState(run.mainForm), 1);
  ASSERT_NO_FATAL_FAILURE(SetDirect(run, true));
  const Take exe = Record(run, 2000, 0, true);
  const std::wstring exwPath = OnlyFile(work, L"*.exw");
  ASSERT_FALSE(exwPath.empty());
  ASSERT_EQ(exe.boxes.size(), 1u) << Join(exe.boxes);
  EXPECT_TRUE(Contains(exe.boxes[0], u8"磁盘空间已满,录制已停止。未完成的录像保存在:")) << exe.boxes[0];
  EXPECT_TRUE(Contains(exe.boxes[0], Utf8(exwPath).c_str())) << exe.boxes[0];
  // It says what selecting the file will do: finish it, or, without even its
  // short tail, repair it into a new file (checked below).
  const bool saidFinish = Contains(exe.boxes[0], u8"腾出磁盘空间后,在录像列表中选中这个文件,就可以完成它");
  const bool saidRepair =
      Contains(exe.boxes[0], u8"腾出磁盘空间后,在录像列表中选中这个文件并按提示修复,修复的录像另存为新的EXE文件");
  EXPECT_NE(saidFinish, saidRepair) << exe.boxes[0];

  // A repair onto the full disk: told, and its .exw unchanged (a copy cut
  // short, so that it needs the repair rather than the finish).
  DeleteFileW(kFiller.c_str());
  const Bytes exw = readAll(exwPath);
  const std::wstring cut = work + L"cut.exw";
  {
    HANDLE h = CreateFileW(cut.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(h, exw.data(), DWORD(exw.size() - 60), &done, nullptr);
    CloseHandle(h);
  }
  const Bytes cutBefore = readAll(cut);
  Fill();
  EXPECT_TRUE(ChooseMenu(run.mainForm, L"PopupMenu2/N47")) << "刷新";  // the list shows the copy
  const std::vector<std::string> repair = Select(run, L"cut.exw", {IDYES}, work + L"fixed.exe");
  ASSERT_EQ(repair.size(), 3u) << Join(repair);
  EXPECT_EQ(repair[0], u8"未完成的录像,是否进行修复?");
  EXPECT_TRUE(Contains(repair[1], u8"磁盘空间已满,无法写入")) << repair[1];
  EXPECT_TRUE(Contains(repair[1], u8"没有改动,腾出磁盘空间后再选中它,就可以修复它")) << repair[1];
  EXPECT_EQ(repair[2], u8"修复失败");
  EXPECT_EQ(readAll(cut), cutBefore) << "the repair changed its .exw";
  std::printf("after %.0f s: the repair onto the full disk refused\n", Now() - testStart);
  EXPECT_EQ(GetFileAttributesW((work + L"fixed.exe").c_str()), INVALID_FILE_ATTRIBUTES);

  // Room made: the recording's own .exw is finished, or repaired when not
  // even its short tail found room, with its frames.
  DeleteFileW(kFiller.c_str());
  const std::wstring exwName = exwPath.substr(work.size());
  const std::wstring repaired = work + L"repaired.exe";
  const std::vector<std::string> finish = Select(run, exwName, {IDYES}, repaired);
  ASSERT_EQ(finish.size(), 2u) << Join(finish);
  const bool finished = finish[0] == u8"此EXE录像还未最后完成,现在要完成它吗?";
  EXPECT_EQ(finished, saidFinish) << "the stop said otherwise of what selecting the file does";
  if (finished) {
    EXPECT_EQ(finish[1], u8"完成EXE成功");
  } else {
    EXPECT_EQ(finish[0], u8"未完成的录像,是否进行修复?");
    EXPECT_TRUE(Contains(finish[1], u8"修复成功")) << finish[1];
  }
  std::printf("after %.0f s: the .exw %s\n", Now() - testStart, finished ? "finished" : "repaired");
  // The repair names the file it wrote.
  std::wstring exePath = exwPath.substr(0, exwPath.size() - 1) + L"e";
  if (!finished) {
    const std::size_t from = finish[1].find(u8"保存为"), to = finish[1].find(u8",查看");
    ASSERT_TRUE(from != std::string::npos && to > from) << finish[1];
    exePath = robot::Widen(finish[1].substr(from + 9, to - from - 9));
  }
  {
    const execheck::ParsedExe p = execheck::parseExe(readAll(exePath));
    ASSERT_TRUE(p.ok) << Utf8(exePath) << " in " << Join(FilesIn(work));
    const int due = FramesBefore(exe.filled - exe.started);
    // The direct EXE counts the frames its timer gave it, which may lag the
    // clock by a frame here, and by the frames' own slack on the Wine machine.
    const int lag = int(sceneframes::frameTimeSlack(kMsPerFrame) / kMsPerFrame);
    std::printf("EXE: %d frames in time; %d frames came before the fill\n", p.header[3], due);
    EXPECT_GE(p.header[3], due - lag) << "more frames from before the fill are missing than the timer can lag";
  }

  // A new recording on the freed disk is whole, and says nothing.
  ASSERT_NO_FATAL_FAILURE(SetDirect(run, false));
  DeleteFileW(lxPath.c_str());
  const Take again = Record(run, 0, 2500);
  std::printf("after %.0f s: a new recording made\n", Now() - testStart);
  EXPECT_TRUE(again.boxes.empty()) << Join(again.boxes);
  const std::wstring newLx = OnlyFile(work, L"*.lx");
  ASSERT_FALSE(newLx.empty());
  const lxcheck::ParsedLx p = lxcheck::parseLx(readAll(newLx));
  EXPECT_GE(p.header[3] * kMsPerFrame, 1000);

  scene.Close();
  PostMessageW(run.mainForm, WM_CLOSE, 0, 0);
  run.PumpUntilExit(30000);
  EXPECT_TRUE(run.exited);
  std::printf("the test took %.0f s\n", Now() - testStart);
}

}  // namespace
