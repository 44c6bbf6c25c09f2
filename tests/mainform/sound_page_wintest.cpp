// The sound page in one running program under Wine (which reports Windows
// 7): the test recording takes a known tone from the sound input and plays
// it back, and the buttons of the system's sound settings start their
// programs with their command lines (a stand-in in the program folder notes
// them) after the Vista dialog, which is photographed for a person to read. What the page shows of Wine's own
// mixer is printed; its branches are the native table's. A missing sound
// device cannot be shown here: Wine's MCI runs a recording or play that is
// not waited for in the background and drops its failure, so the record
// and the play of nothing both seem to succeed; the failure messages are
// the native table's too. The devices' driver threads are checked in the
// test's own process: they end by the stop, and the driver outlives the close.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MciDevice_win.h"
#include "ProgramRun.h"

namespace {

using namespace program;

void PumpFor(ProgramRun& run, DWORD ms) {
  run.Pump(ms, [] { return false; });
}

void PutFile(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sound input and output through ALSA: the default device reads tone.raw
// and writes what is played into played.raw.
std::wstring SoundHome(const char* name) { return WinePath((std::string(SOUND_HOME) + "/" + name).c_str()); }
void UseFileSound() {
  const std::string home = SOUND_HOME;
  PutFile(SoundHome(".asoundrc"), "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + home +
                                        "/played.raw\"\n  infile \"" + home + "/tone.raw\"\n  format \"raw\"\n}\n");
}

// A square wave of 25 samples a period (441 Hz at 11025 Hz, the page's first
// format: unsigned 8 bits, mono) between the levels 28 and 228.
constexpr int kLow = 28, kHigh = 228;
std::string Tone(int seconds) {
  std::string t;
  for (int i = 0; i < 11025 * seconds; ++i) t.push_back(char(i % 25 < 12 ? kHigh : kLow));
  return t;
}

// The tone's samples in what was played, the samples that are neither the
// tone nor silence, and how many of the tone's level runs (between two
// changes) are 12 or 13 samples long against how many are not. Under Wine
// the unclocked file plugin brings the tone back in pieces of about a
// hundred samples with silence between them, so a piece may end or join
// the next within a period.
struct ToneFound {
  int samples = 0, others = 0, goodRuns = 0, badRuns = 0;  // others: neither the tone nor silence (128)
};
ToneFound FindTone(const std::string& played) {
  ToneFound f;
  int run = 0, level = -1;
  for (unsigned char b : played) {
    const int l = b == kHigh ? 1 : b == kLow ? 0 : -1;
    if (l >= 0) ++f.samples;
    if (l < 0 && b != 128) ++f.others;
    if (l == level) {
      ++run;
      continue;
    }
    if (level >= 0 && l >= 0) (run == 12 || run == 13 ? f.goodRuns : f.badRuns)++;
    level = l;
    run = 1;
  }
  return f;
}

bool Enabled(HWND form, const wchar_t* name) { return IsWindowEnabled(ControlNamed(form, name)) != FALSE; }
void Click(HWND form, const wchar_t* name) { PostMessageW(ControlNamed(form, name), BM_CLICK, 0, 0); }

TEST(SoundPage, TestRecordingAndTheSystemsSoundSettings) {
  PutFile(SoundHome("tone.raw"), Tone(40));
  DeleteFileW(SoundHome("played.raw").c_str());
  UseFileSound();
  const std::string shots = SCREENSHOT_DIR;
  ASSERT_TRUE(UnixCommand(nullptr, "mkdir -p '" + shots + "'"));

  ProgramFolder folder;
  folder.Copy(LAUNCH_LOG_EXE, L"rundll32.exe");
  folder.Copy(LAUNCH_LOG_EXE, L"SNDVOL.EXE");
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  HWND form = run.mainForm;
  const std::size_t boxesAtStart = run.boxes.size();
  PostMessageW(ControlNamed(form, L"PageControl2"), TCM_SETCURFOCUS, 2, 0);
  run.Pump(20000, [&] { return IsWindowVisible(ControlNamed(form, L"TabSheet5")) != FALSE; });
  PumpFor(run, 1500);
  const std::vector<std::string> pageBoxes(run.boxes.begin() + std::ptrdiff_t(boxesAtStart), run.boxes.end());
  std::printf("Wine's mixer: device \"%s\", %d sources, %zu messages\n",
              Utf8(TextOf(ControlNamed(form, L"Label45"))).c_str(),
              int(SendMessageW(ControlNamed(form, L"ComboBox4"), CB_GETCOUNT, 0, 0)), pageBoxes.size());
  for (const std::string& b : pageBoxes) std::printf("  %s\n", b.c_str());
  EXPECT_TRUE(UnixCommand(&run, "import -window root '" + shots + "/sound-page.png'"));

  // ---- the test recording: the tone in, the same tone out --------------------------
  HWND record = ControlNamed(form, L"BitBtn3");
  Click(form, L"BitBtn3");
  run.Pump(20000, [&] { return TextOf(record) == L"停止"; });
  ASSERT_EQ(TextOf(record), L"停止") << (run.boxes.empty() ? "" : run.boxes.back());
  EXPECT_FALSE(Enabled(form, L"BitBtn4"));
  PumpFor(run, 1500);
  const std::size_t tipsBefore = run.tips.size();
  Click(form, L"BitBtn3");
  // The play holds the program until it ends; then the test may be played again.
  run.Pump(60000, [&] { return TextOf(record) == L"试录" && Enabled(form, L"BitBtn4"); });
  EXPECT_EQ(TextOf(record), L"试录");
  EXPECT_TRUE(Enabled(form, L"BitBtn4"));
  ASSERT_EQ(run.tips.size(), tipsBefore + 1);
  EXPECT_EQ(run.tips.back(), u8"试放时程序会停止响应,试放结束就会恢复正常");
  // What was played reaches the file a little after the play has ended.
  ToneFound tone;
  for (int stable = 0, i = 0; stable < 3 && i < 40; ++i) {
    PumpFor(run, 500);
    const ToneFound now = FindTone(ReadFileBytes(SoundHome("played.raw")));
    stable = now.samples == tone.samples ? stable + 1 : 0;
    tone = now;
  }
  std::printf("played: %d tone samples, %d others; level runs %d of the tone's length, %d not\n", tone.samples,
              tone.others, tone.goodRuns, tone.badRuns);
  EXPECT_GT(tone.samples, 2000) << "the tone did not come back";
  EXPECT_EQ(tone.others, 0) << "what was played is not the tone as it was recorded";
  EXPECT_GT(tone.goodRuns, tone.badRuns) << "the tone came back changed";
  // 播放 plays it once more (the click returns when the play has ended); a
  // failure would have closed the test and disabled the button.
  DWORD_PTR ignored = 0;
  EXPECT_TRUE(SendMessageTimeoutW(ControlNamed(form, L"BitBtn4"), BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &ignored));
  EXPECT_EQ(TextOf(record), L"试录");
  EXPECT_TRUE(Enabled(form, L"BitBtn4"));

  // ---- the system's sound settings -----------------------------------------------------
  const std::wstring log = folder.path(L"launched.txt");
  auto launched = [&] { return TextLines(ReadFileBytes(log)); };
  // "修改": the tip, then the control panel's sound settings, waited for;
  // then the page is read again from a new mixer, with the same messages.
  std::size_t tips = run.tips.size(), boxes = run.boxes.size();
  Click(form, L"Button4");
  run.Pump(30000, [&] { return launched().size() == 1 && run.boxes.size() >= boxes + pageBoxes.size(); });
  PumpFor(run, 1000);
  ASSERT_EQ(launched().size(), 1u);
  EXPECT_EQ(launched()[0], "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1");
  ASSERT_EQ(run.tips.size(), tips + 1);
  EXPECT_EQ(run.tips.back(),
            u8"    下面会弹出 声音与声音设备属性 窗口,请在此窗口中的录制页面修改录音默认设备,修改好后按 确定 按钮,在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。");
  EXPECT_EQ(std::vector<std::string>(run.boxes.begin() + std::ptrdiff_t(boxes), run.boxes.end()), pageBoxes);

  // "录电脑中播放的声音": the Vista dialog first, the control panel after it.
  boxes = run.boxes.size();
  Click(form, L"Button2");
  HWND vista = nullptr;
  run.Pump(20000, [&] { return (vista = VisibleWindowTitled(run.pi.dwProcessId, L"Vista内录提示")) != nullptr; });
  ASSERT_NE(vista, nullptr);
  PumpFor(run, 800);
  const std::wstring memo = TextOf(ControlNamed(vista, L"Memo1"));
  EXPECT_EQ(memo.find(L"    (！按F1键或点 说明 按钮可以弹出更加详细的带截图的操作说明)VISTA/WIN7中没有办法自动设置"), 0u);
  EXPECT_NE(memo.find(L"修改好后按 确定 按钮。\r\n    如果录制页面中没有这样的选项"), std::wstring::npos);
  EXPECT_NE(memo.find(L"设置为默认设备并确认。\r\n\r\n    如果还是没有找到混音设备"), std::wstring::npos);
  EXPECT_NE(memo.find(L"详细说明。\r\n\r\n    在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。"), std::wstring::npos);
  EXPECT_TRUE(UnixCommand(&run, "import -window root '" + shots + "/sound-vista-dialog.png'"));
  EXPECT_TRUE(launched().size() == 1) << "the control panel came before the dialog was closed";
  PostMessageW(ControlNamed(vista, L"Button1"), BM_CLICK, 0, 0);
  run.Pump(30000, [&] { return launched().size() == 2 && run.boxes.size() >= boxes + pageBoxes.size(); });
  PumpFor(run, 1000);
  ASSERT_EQ(launched().size(), 2u);
  EXPECT_EQ(launched()[1], "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1");
  EXPECT_FALSE(IsWindowVisible(vista));

  // "使用系统中的音量控制程序": the recording volume of the system's program.
  Click(form, L"BitBtn1");
  run.Pump(30000, [&] { return launched().size() == 3; });
  ASSERT_EQ(launched().size(), 3u);
  const std::string sndvol = launched()[2];
  EXPECT_NE(sndvol.find("SNDVOL.EXE"), std::string::npos) << sndvol;
  EXPECT_EQ(sndvol.substr(sndvol.size() - 3), " /r") << sndvol;
  for (const std::string& b : run.boxes) EXPECT_NE(b, u8"显示 声音属性 窗口 失败");

  // "设置录音来源" shows only while the selected source cannot be told, which
  // Wine's mixer always tells: pressed while hidden, it shows the sources
  // with their check marks, photographed.
  const int sources = int(SendMessageW(ControlNamed(form, L"ComboBox4"), CB_GETCOUNT, 0, 0));
  Click(form, L"Button3");
  HWND chooser = nullptr;
  run.Pump(20000, [&] { return (chooser = VisibleWindowTitled(run.pi.dwProcessId, L"录音来源选择")) != nullptr; });
  ASSERT_NE(chooser, nullptr);
  PumpFor(run, 800);
  EXPECT_EQ(SendMessageW(ControlNamed(chooser, L"CheckListBox1"), LVM_GETITEMCOUNT, 0, 0), sources);
  EXPECT_TRUE(UnixCommand(&run, "import -window root '" + shots + "/sound-sources-dialog.png'"));
  PostMessageW(ControlNamed(chooser, L"Button2"), BM_CLICK, 0, 0);
  run.Pump(10000, [&] { return !IsWindowVisible(chooser); });
  EXPECT_FALSE(IsWindowVisible(chooser));

  PostMessageW(form, WM_CLOSE, 0, 0);
  run.PumpUntilExit(30000);
  EXPECT_TRUE(run.exited);
}

// The live threads of this process that began inside `module`'s image.
int ThreadsRunningIn(HMODULE module) {
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  int count = 0;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 t = {};
  t.dwSize = sizeof t;
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t)) {
    if (t.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE h = OpenThread(THREAD_QUERY_INFORMATION, FALSE, t.th32ThreadID);
    if (!h) continue;
    const BYTE* start = nullptr;
    DWORD code = 0;
    if (query(h, 9 /* ThreadQuerySetWin32StartAddress */, &start, sizeof start, nullptr) == 0 &&
        GetExitCodeThread(h, &code) && code == STILL_ACTIVE && start >= base &&
        start < base + nt->OptionalHeader.SizeOfImage)
      ++count;
    CloseHandle(h);
  }
  CloseHandle(snap);
  return count;
}

// The program's MCI devices (the test recording, the dubbings' records)
// through MciDevice, here in the test's own process: a record not waited for
// runs on a thread of the waveaudio driver, which has ended when the stop
// returns (a save or close after it no longer races the thread), and the
// driver stays loaded after the close (Wine unloads it at the last close,
// and a thread still inside it faulted). A play cannot be shown here: the
// file plugin takes the sound as fast as it is written, and the play's
// thread has ended before its command returns.
TEST(SoundPage, MciRecordThreadEndsByTheStopAndTheDriverOutlivesTheClose) {
  PutFile(SoundHome("tone.raw"), Tone(40));
  UseFileSound();
  const std::wstring driver = MciDevice::driverOf(L"waveaudio");
  ASSERT_FALSE(driver.empty());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    MCI_OPEN_PARMSW open = {};
    open.lpstrDeviceType = L"waveaudio";
    open.lpstrElementName = L"";
    ASSERT_EQ(MciDevice::open(open, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT), 0u);
    HMODULE module = GetModuleHandleW(driver.c_str());
    ASSERT_NE(module, nullptr);
    MCI_RECORD_PARMS record = {};
    ASSERT_EQ(MciDevice::start(open.wDeviceID, MCI_RECORD, 0, reinterpret_cast<DWORD_PTR>(&record)), 0u);
    EXPECT_EQ(ThreadsRunningIn(module), 1) << "no driver thread records: the sound input did not open";
    Sleep(300);
    EXPECT_EQ(MciDevice::stop(open.wDeviceID), 0u);
    EXPECT_EQ(ThreadsRunningIn(module), 0) << "the driver's thread outlived the stop";
    MciDevice::close(open.wDeviceID);
    EXPECT_EQ(GetModuleHandleW(driver.c_str()), module) << "the close unloaded the driver";
  }
}

}  // namespace
