// The main window's option pages through one running Vidorra.exe: a table
// of what the user does (a menu command, a click on a control, a selection
// in the recording list) and what must follow (the page shown, the message
// or tip, the controls enabled, the control checked); the hot-key page's
// "应用(&O)" over a table of keys free, alike and held elsewhere; the
// generate page's sound source written into the selected .lx and never into
// an EXE; the AVI compressor's dialog answered with full frames, after
// which the next direct AVI is uncompressed (read by ffprobe); the camera
// target's buttons without a camera; and the set.dat lines the close
// writes. Windows (Wine), a display, ffprobe and ImageMagick's import needed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRun.h"
#include "lx_writer.h"

namespace {

using namespace program;

const char* const kSelectLx =
    u8"请选中一个录像(.lx)文件。此功能是旧版本遗留功能，已经不建议使用，也没有必要使用。具体操作方法见“帮助”中“实战操作-先录制再生成方式”。";
const char* const kRecordThenGenerate =
    u8"先录制再生成是旧版本遗留功能，已经不建议使用，也没有必要使用。一般都应该选中直接录制生成。";
const char* const kWmvMissing = u8"此电脑上还没有安装wmv支持文件,本软件的wmv格式功能无法使用";
const char* const kLayered = u8"选中此选项会占用更多的资源,录制时光标可能会闪(播放时不会),建议有需要时再选中";
const char* const kNoCamera = u8"未发现摄像头设备";

void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
uint32_t Int32At(const std::string& b, std::size_t at) {
  if (b.size() < at + 4) return 0xFFFFFFFF;
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// A finished .lx of version 6 with two frames of 32 x 24 (lx_writer.h, from
// the layout tables), its sound source "live".
std::vector<uint8_t> SmallLx() {
  std::vector<lxwrite::Record> records(2);
  records[0].bmp = lxwrite::bmp565(32, 24, [](int x, int) { return uint16_t(x < 16 ? 0xF800 : 0x001F); });
  records[1].bmp = lxwrite::bmp565(32, 24, [](int, int y) { return uint16_t(y < 12 ? 0x07E0 : 0xFFFF); });
  lxwrite::Header h;
  h.width = 32;
  h.height = 24;
  return lxwrite::build(h, records, {0, 1});
}

// A self-playing EXE as far as its probes read it: player bytes, the
// 180-byte playback settings and the 44-byte trailer ("qorvimdvq" at +32,
// version 8 at +24, playerSize at +28, format 8 at +20).
std::vector<uint8_t> SmallExe() {
  std::vector<uint8_t> b(1000, 'p');
  b.resize(b.size() + 180, 0);
  std::vector<uint8_t> trailer(44, 0);
  trailer[20] = 8;
  trailer[24] = 8;
  trailer[28] = 1000 & 0xFF;
  trailer[29] = 1000 >> 8;
  std::memcpy(&trailer[32], "qorvimdvq", 9);
  b.insert(b.end(), trailer.begin(), trailer.end());
  return b;
}

// ---- what the user does ---------------------------------------------------------------

struct Ui {
  ProgramRun& run;
  HWND form;
  HWND Control(const wchar_t* name) const { return ControlNamed(form, name); }
  bool Enabled(const wchar_t* name) const { return IsWindowEnabled(Control(name)) != FALSE; }
  LRESULT Page(const wchar_t* pages) const { return SendMessageW(Control(pages), TCM_GETCURSEL, 0, 0); }
  // Lets the program handle what was posted, answering its boxes and tips,
  // until done() holds (or 15 s pass).
  void Until(const std::function<bool()>& done) { run.Pump(15000, done); }
  void Settle() { run.Pump(800, [] { return false; }); }
  void Click(const wchar_t* name) {
    std::fprintf(stderr, "click %s\n", Utf8(name).c_str());
    PostMessageW(Control(name), BM_CLICK, 0, 0);
  }
  bool Menu(const wchar_t* path) {
    const bool chosen = ChooseMenu(form, path);
    std::fprintf(stderr, "menu %s: %s\n", Utf8(path).c_str(), chosen ? "chosen" : "not there");
    return chosen;
  }
  // Selects a recording of the list as a click does; the click is sent from
  // a thread of its own while this one answers what it shows.
  void Select(const std::wstring& name) {
    HWND list = Control(L"FileListBox1");
    const LRESULT i =
        SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_GE(i, 0) << Utf8(name) << " is not listed";
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
    std::atomic<bool> handled{false};
    std::thread click([&] {
      DWORD_PTR r = 0;
      SendMessageTimeoutW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(list), SMTO_NORMAL, 60000, &r);
      handled = true;
    });
    run.Pump(60000, [&] { return handled.load(); });
    click.join();
  }
};

// One row: what is done, then what must hold once the program has handled
// it, and the box or tip it shows (none: ""; a selection's boxes are the
// browser's and are not looked at: nullptr).
struct Row {
  const char* what;
  std::function<void(Ui&)> act;
  std::function<bool(Ui&)> expect;
  const char* box = "";
  const char* tip = "";
};

// The controls that follow the direct recording switch.
const wchar_t* const kDirectDependents[] = {L"CheckBox12", L"Label46",      L"SpeedButton11",  L"SpeedButton24",
                                            L"CheckBox26", L"RadioButton5", L"RadioButton6", L"WMVRadioButton"};
bool AllEnabled(Ui& u, bool on) {
  for (const wchar_t* name : kDirectDependents)
    if (u.Enabled(name) != on) return false;
  return true;
}
bool OutputButtons(Ui& u, bool compressor, bool exeSettings, bool wmvSettings) {
  return u.Enabled(L"SpeedButton10") == compressor && u.Enabled(L"SpeedButton12") == exeSettings &&
         u.Enabled(L"SpeedButton19") == wmvSettings;
}
bool Pages(Ui& u, LRESULT mode, const wchar_t* options, LRESULT option) {
  return u.Page(L"PageControl1") == mode && u.Page(options) == option;
}

// ---- the compressor's dialog ------------------------------------------------------------

// The platform's compressor dialog of the process: a dialog with a combo box.
HWND CompressorDialog(DWORD pid) {
  HWND dialog = VisibleTopWindow(pid, L"#32770");
  if (!dialog) return nullptr;
  HWND combo = FindWindowExW(dialog, nullptr, L"ComboBox", nullptr);
  return combo ? dialog : nullptr;
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t t[256] = {};
    if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 255)
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    items.push_back(t);
  }
  return items;
}

// The sound server the recording used may outlive the program under Wine
// (it holds the test's output open, and ctest then waits for ever): given a
// few seconds to go by itself, then ended.
void EndSoundServer() {
  for (int round = 0; round < 2; ++round) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe)) {
      if (lstrcmpiW(pe.szExeFile, L"zorbel.exe") != 0) continue;
      if (HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pe.th32ProcessID)) {
        if (WaitForSingleObject(p, round == 0 ? 5000 : 0) == WAIT_TIMEOUT) TerminateProcess(p, 9);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
      }
    }
    CloseHandle(snap);
  }
}

// Wine's desktop process (explorer.exe /desktop) ends once nothing uses the
// desktop and is started again by the next process that needs it, with that
// process's output: started by the program it would hold the test's output
// open after the end, and ctest would wait for ever. It is started here with
// its output nowhere, and this process then keeps it in use.
DWORD ExplorerPid() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W pe = {};
  pe.dwSize = sizeof pe;
  DWORD pid = 0;
  for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
    if (lstrcmpiW(pe.szExeFile, L"explorer.exe") == 0) pid = pe.th32ProcessID;
  CloseHandle(snap);
  return pid;
}
DWORD StartDesktopProcess() {
  if (!ExplorerPid())
    UnixCommand(nullptr, "(/usr/bin/wine explorer.exe /desktop >/dev/null 2>&1 </dev/null &)");
  for (int i = 0; i < 300 && !ExplorerPid(); ++i) Sleep(100);
  GetDesktopWindow();
  return ExplorerPid();
}
// A desktop process started again during the run anyway (by the program,
// with the test's output) is ended; the next program starts its own.
void EndDesktopProcessOtherThan(DWORD pid) {
  const DWORD now = ExplorerPid();
  if (!now || now == pid) return;
  if (HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, now)) {
    TerminateProcess(p, 9);
    WaitForSingleObject(p, 5000);
    CloseHandle(p);
  }
}

// ---- the run ------------------------------------------------------------------------------

TEST(OptionPages, EachControlsEffectTheSoundSourceTheCompressorAndTheLinesWrittenAtClose) {
  ProgramFolder folder;
  const std::wstring work = folder.work();
  std::vector<std::string> lines(132, "0");
  lines[0] = "1", lines[2] = "1";  // Ctrl+Shift with F5 F6 F7 F8
  lines[3] = "F5", lines[4] = "F6", lines[5] = "F7", lines[73] = "F8";
  lines[6] = "1";                   // the stop tip was dismissed
  lines[34] = "1";                  // record directly
  lines[36] = "0", lines[37] = "1";  // into an EXE
  lines[38] = Utf8(work);
  lines[42] = "2", lines[43] = "2";  // 16 bits, 11025 Hz
  lines[51] = "1668707181";         // compressor 'msvc'
  lines[61] = "SimSun";
  lines[68] = "5";
  folder.WriteSettings(lines);
  WriteBytes(work + L"talk.lx", SmallLx());
  WriteBytes(work + L"show.exe", SmallExe());
  const std::string exeBefore = ReadFileBytes(work + L"show.exe");

  // What the program starts (Wine's desktop process, the sound server)
  // would inherit this test's output and could hold it open after the end,
  // ctest then waiting for ever: the program gets no output of ours.
  HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  SetStdHandle(STD_OUTPUT_HANDLE, nowhere);
  SetStdHandle(STD_ERROR_HANDLE, nowhere);
  const DWORD desktop = StartDesktopProcess();
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  if (!run.mainForm && !run.exited) run.Pump(120000, [&] { return run.mainForm != nullptr; });
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back()) << " exited " << run.exited
                                   << " code " << run.exitCode << " tips " << run.tips.size();
  Ui u{run, run.mainForm};
  u.Settle();
  // Direct recording into an EXE, as loaded: no advice to turn it on.
  ASSERT_TRUE(AllEnabled(u, true));
  ASSERT_TRUE(OutputButtons(u, false, true, false));
  for (const std::string& tip : run.tips) EXPECT_NE(tip, kRecordThenGenerate);

  const Row rows[] = {
      // The record-mode page commands.
      {"录像模式/声音", [](Ui& u) { u.Menu(L"E1/N16"); }, [](Ui& u) { return Pages(u, 0, L"PageControl2", 2); }},
      {"录像模式/快捷键", [](Ui& u) { u.Menu(L"E1/N17"); }, [](Ui& u) { return Pages(u, 0, L"PageControl2", 3); }},
      {"录像模式/录制目标", [](Ui& u) { u.Menu(L"E1/N15"); }, [](Ui& u) { return Pages(u, 0, L"PageControl2", 1); }},
      {"录像模式/基本设置", [](Ui& u) { u.Menu(L"E1/N14"); }, [](Ui& u) { return Pages(u, 0, L"PageControl2", 0); }},
      // The output buttons and the settings button beside each.
      {"AVI", [](Ui& u) { u.Click(L"RadioButton5"); },
       [](Ui& u) { return Checked(u.form, L"RadioButton5") && OutputButtons(u, true, false, false); }},
      {"EXE", [](Ui& u) { u.Click(L"RadioButton6"); },
       [](Ui& u) { return Checked(u.form, L"RadioButton6") && OutputButtons(u, false, true, false); }},
      {"WMV without its library falls back to EXE", [](Ui& u) { u.Click(L"WMVRadioButton"); },
       [](Ui& u) {
         return Checked(u.form, L"RadioButton6") && !Checked(u.form, L"WMVRadioButton") &&
                OutputButtons(u, false, true, false);
       },
       kWmvMissing},
      // Direct recording off: its controls go off and the tip comes; on again
      // with AVI chosen: the compressor button comes back, not the EXE's.
      {"直接录制生成 off", [](Ui& u) { u.Click(L"CheckBox11"); },
       [](Ui& u) { return !Checked(u.form, L"CheckBox11") && AllEnabled(u, false) && OutputButtons(u, false, false, false); },
       "", kRecordThenGenerate},
      {"直接录制生成 on", [](Ui& u) { u.Click(L"CheckBox11"); },
       [](Ui& u) { return Checked(u.form, L"CheckBox11") && AllEnabled(u, true) && OutputButtons(u, false, true, false); }},
      {"AVI again", [](Ui& u) { u.Click(L"RadioButton5"); }, [](Ui& u) { return OutputButtons(u, true, false, false); }},
      {"直接录制生成 off with AVI", [](Ui& u) { u.Click(L"CheckBox11"); },
       [](Ui& u) { return AllEnabled(u, false) && OutputButtons(u, false, false, false); }, "", kRecordThenGenerate},
      {"直接录制生成 on with AVI", [](Ui& u) { u.Click(L"CheckBox11"); },
       [](Ui& u) { return AllEnabled(u, true) && OutputButtons(u, true, false, false); }},
      // The sound format, loaded as 16 bits at 11025: 8 bits at 22050 when
      // the close writes lines 42 and 43.
      {"8位", [](Ui& u) { u.Click(L"RadioButton4"); }, [](Ui& u) { return Checked(u.form, L"RadioButton4"); }},
      {"16位", [](Ui& u) { u.Click(L"RadioButton10"); }, [](Ui& u) { return Checked(u.form, L"RadioButton10"); }},
      {"8位 again", [](Ui& u) { u.Click(L"RadioButton4"); }, [](Ui& u) { return Checked(u.form, L"RadioButton4"); }},
      {"8000 44100 11025 22050",
       [](Ui& u) {
         for (const wchar_t* r : {L"RadioButton11", L"RadioButton14", L"RadioButton12", L"RadioButton13"}) u.Click(r);
       },
       [](Ui& u) { return Checked(u.form, L"RadioButton13"); }},
      // The acceleration page: the overlay finds no display overlay under
      // Wine and says nothing; layered windows warn.
      {"录制视频", [](Ui& u) { u.Click(L"CheckBox16"); }, [](Ui& u) { return Checked(u.form, L"CheckBox16"); }},
      {"录制透明窗体", [](Ui& u) { u.Click(L"CheckBox17"); }, [](Ui& u) { return Checked(u.form, L"CheckBox17"); },
       kLayered},
      {"录制透明窗体 off", [](Ui& u) { u.Click(L"CheckBox17"); }, [](Ui& u) { return !Checked(u.form, L"CheckBox17"); }},
      {"录制透明窗体 on", [](Ui& u) { u.Click(L"CheckBox17"); }, [](Ui& u) { return Checked(u.form, L"CheckBox17"); },
       kLayered},
      // The generate-mode page commands: an EXE is refused, an .lx opens them.
      {"select show.exe", [](Ui& u) { u.Select(L"show.exe"); }, [](Ui& u) { return u.Page(L"PageControl1") == 0; },
       nullptr},
      {"生成模式/声音 with an EXE", [](Ui& u) { u.Menu(L"N18/N20"); },
       [](Ui& u) { return Pages(u, 0, L"PageControl2", 0); }, kSelectLx},
      {"select talk.lx", [](Ui& u) { u.Select(L"talk.lx"); },
       [](Ui& u) { return Pages(u, 1, L"PageControl3", 0) && Checked(u.form, L"RadioButton26"); }, nullptr},
      {"生成模式/信息", [](Ui& u) { u.Menu(L"N18/O1"); }, [](Ui& u) { return Pages(u, 1, L"PageControl3", 2); }},
      {"生成模式/声音", [](Ui& u) { u.Menu(L"N18/N20"); }, [](Ui& u) { return Pages(u, 1, L"PageControl3", 1); }},
      {"生成模式/基本设置", [](Ui& u) { u.Menu(L"N18/N19"); }, [](Ui& u) { return Pages(u, 1, L"PageControl3", 0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::size_t boxes = run.boxes.size(), tips = run.tips.size();
    row.act(u);
    const bool boxed = row.box && *row.box;
    u.Until([&] { return row.expect(u) && run.boxes.size() >= boxes + (boxed ? 1 : 0); });
    u.Settle();  // a box or tip that should not come has its chance
    EXPECT_TRUE(row.expect(u));
    if (!row.box) continue;
    EXPECT_EQ(run.boxes, [&] {
      std::vector<std::string> b(run.boxes.begin(), run.boxes.begin() + long(boxes));
      if (boxed) b.push_back(row.box);
      return b;
    }());
    EXPECT_EQ(run.tips.size(), tips + (*row.tip ? 1 : 0));
    if (*row.tip && run.tips.size() > tips) {
      EXPECT_EQ(run.tips.back(), row.tip);
    }
  }

  // The hot-key page's "应用(&O)" with the modifiers as loaded (Ctrl+Shift):
  // each key is registered or named in its own message, the others still
  // registered; "修改热键成功" only when all four are; set.dat keeps the
  // choice either way. This process holds Ctrl+Shift+F12 as another
  // program's key.
  {
    ASSERT_TRUE(u.Menu(L"E1/N17"));
    u.Until([&] { return Pages(u, 0, L"PageControl2", 3); });
    ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_SHIFT, VK_F12));
    const struct {
      const char* what;
      const wchar_t* keys[4];  // start/stop, pause, single frame, drawing board
      std::vector<std::string> boxes;
    } cases[] = {
        {"all free", {L"F9", L"F10", L"F11", L"F8"}, {u8"修改热键成功"}},
        {"start/stop held elsewhere", {L"F12", L"F10", L"F11", L"F8"}, {u8"开始/停止热键注册失败"}},
        {"pause as start/stop", {L"F9", L"F9", L"F11", L"F8"}, {u8"暂停/继续注册失败"}},
        {"single frame as pause", {L"F9", L"F10", L"F10", L"F8"}, {u8"暂停单帧热键注册失败"}},
        {"drawing board held elsewhere", {L"F9", L"F10", L"F11", L"F12"}, {u8"打开/关闭屏幕画板快捷键注册失败"}},
        {"three alike", {L"F9", L"F9", L"F9", L"F8"}, {u8"暂停/继续注册失败", u8"暂停单帧热键注册失败"}},
        {"as loaded", {L"F5", L"F6", L"F7", L"F8"}, {u8"修改热键成功"}},
    };
    const wchar_t* const combos[4] = {L"ComboBox1", L"ComboBox2", L"ComboBox3", L"ComboBox5"};
    const std::size_t lines[4] = {3, 4, 5, 73};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      for (int i = 0; i < 4; ++i) {
        HWND combo = u.Control(combos[i]);
        const LRESULT at = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(c.keys[i]));
        ASSERT_GE(at, 0) << Utf8(c.keys[i]);
        SendMessageW(combo, CB_SETCURSEL, WPARAM(at), 0);
      }
      const std::size_t boxes = run.boxes.size();
      u.Click(L"SpeedButton4");
      u.Until([&] { return run.boxes.size() >= boxes + c.boxes.size(); });
      u.Settle();
      EXPECT_EQ(std::vector<std::string>(run.boxes.begin() + long(boxes), run.boxes.end()), c.boxes);
      const std::vector<std::string> saved = TextLines(ReadFileBytes(folder.path(L"set.dat")));
      ASSERT_GT(saved.size(), lines[3]);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(saved[lines[i]], Utf8(c.keys[i])) << "set.dat line " << lines[i];
    }
    UnregisterHotKey(nullptr, 1);
  }

  // The camera target without a camera (as under Wine): its tip, then the
  // set-up's message; the properties ask for the set-up first; the preview
  // finds no camera either and stays off; full screen takes the camera's
  // buttons away again. The record-video overlay found no overlay at the
  // first show and said nothing.
  {
    u.Menu(L"E1/N15");
    auto cameraButtonsOff = [&] {
      return !u.Enabled(L"SpeedButton20") && !u.Enabled(L"SpeedButton25") && !u.Enabled(L"SpeedButton21");
    };
    // Clicks, then waits for the boxes and tips it brings and, when given,
    // for the state it leads to.
    auto step = [&](const wchar_t* control, std::size_t newBoxes, std::size_t newTips,
                    const std::function<bool()>& reached = nullptr) {
      SCOPED_TRACE(Utf8(control));
      const std::size_t boxes = run.boxes.size(), tips = run.tips.size();
      u.Click(control);
      u.Until([&] {
        return run.boxes.size() >= boxes + newBoxes && run.tips.size() >= tips + newTips && (!reached || reached());
      });
      u.Settle();
      EXPECT_EQ(run.boxes.size(), boxes + newBoxes);
      EXPECT_EQ(run.tips.size(), tips + newTips);
    };
    step(L"ShexiangtouRadioButton", 1, 1);
    EXPECT_EQ(run.boxes.back(), kNoCamera);
    EXPECT_EQ(run.tips.back().substr(0, std::strlen(u8"注意事项")), u8"注意事项");
    EXPECT_TRUE(u.Enabled(L"SpeedButton20") && u.Enabled(L"SpeedButton25") && u.Enabled(L"SpeedButton21"));
    EXPECT_FALSE(u.Enabled(L"SpeedButton1") || u.Enabled(L"SpeedButton2"));
    step(L"SpeedButton20", 1, 0);
    EXPECT_EQ(run.boxes.back(), kNoCamera);
    step(L"SpeedButton25", 1, 0);
    EXPECT_EQ(run.boxes.back(), u8"请先按设置按钮进行设置");
    step(L"SpeedButton21", 1, 1);
    EXPECT_EQ(run.boxes.back(), kNoCamera);
    EXPECT_EQ(Utf8(TextOf(u.Control(L"SpeedButton21"))), u8"预览");
    step(L"RadioButton7", 0, 0, cameraButtonsOff);
    EXPECT_TRUE(cameraButtonsOff());
    for (const std::string& tip : run.tips) EXPECT_EQ(tip.find(u8"要录制的视频可能已经打开"), std::string::npos) << tip;
  }

  // The sound source of the selected .lx: 2, 3, then 1 at byte 32; the
  // rest of the file untouched. An EXE selected keeps its bytes.
  const std::string lxBefore = ReadFileBytes(work + L"talk.lx");
  ASSERT_EQ(Int32At(lxBefore, 32), 1u);
  ASSERT_TRUE(u.Menu(L"N18/N20"));
  for (const auto& [button, source] :
       {std::make_pair(L"RadioButton27", 2u), std::make_pair(L"RadioButton28", 3u), std::make_pair(L"RadioButton26", 1u)}) {
    SCOPED_TRACE(Utf8(button));
    u.Click(button);
    u.Until([&] { return Int32At(ReadFileBytes(work + L"talk.lx"), 32) == source; });
    const std::string after = ReadFileBytes(work + L"talk.lx");
    EXPECT_EQ(Int32At(after, 32), source);
    EXPECT_EQ(after.substr(36), lxBefore.substr(36));
    EXPECT_EQ(after.substr(0, 32), lxBefore.substr(0, 32));
  }
  u.Select(L"show.exe");
  u.Click(L"RadioButton28");
  u.Settle();
  EXPECT_EQ(ReadFileBytes(work + L"show.exe"), exeBefore);

  // The generate pages' sound tab, photographed for a person to look at.
  u.Select(L"talk.lx");
  ASSERT_TRUE(u.Menu(L"N18/N20"));
  u.Until([&] { return Pages(u, 1, L"PageControl3", 1); });
  EXPECT_TRUE(UnixCommand(&run, std::string("mkdir -p '") + SCREENSHOT_DIR + "' && import -window root '" +
                                    SCREENSHOT_DIR + "/generate-sound.png'"));
  ASSERT_TRUE(u.Menu(L"E1/N14"));
  u.Until([&] { return Pages(u, 0, L"PageControl2", 0); });

  // The compressor: its advice first, then the platform's dialog, answered
  // with full frames (the dialog's first entry); the scratch file goes.
  ASSERT_TRUE(Checked(u.form, L"RadioButton5"));
  const std::size_t tipsBefore = run.tips.size();
  u.Click(L"SpeedButton10");
  // The robot's pump would answer the dialog as a box: the tip is answered
  // here.
  HWND dialog = nullptr;
  const DWORD until = GetTickCount() + 60000;
  while (!dialog && static_cast<int>(until - GetTickCount()) > 0) {
    Sleep(100);
    if (HWND tip = VisibleOnceTip(run.pi.dwProcessId)) {
      const std::wstring text = TextOf(ControlNamed(tip, L"Memo4"));
      if (text.empty()) continue;
      run.tips.push_back(Utf8(text));
      PostMessageW(ControlNamed(tip, L"Button2"), BM_CLICK, 0, 0);
      for (int i = 0; i < 50 && IsWindowVisible(tip); ++i) Sleep(50);
    }
    dialog = CompressorDialog(run.pi.dwProcessId);
  }
  ASSERT_NE(dialog, nullptr) << "no compressor dialog";
  ASSERT_EQ(run.tips.size(), tipsBefore + 1);
  EXPECT_NE(run.tips.back().find("MPEG-4"), std::string::npos) << run.tips.back();
  HWND combo = FindWindowExW(dialog, nullptr, L"ComboBox", nullptr);
  for (const auto& item : ComboItems(combo)) std::fprintf(stderr, "compressor: %s\n", Utf8(item).c_str());
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  u.Until([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); });
  u.Settle();
  EXPECT_TRUE(Checked(u.form, L"CheckBox11")) << "the choice was refused";
  EXPECT_FALSE(Exists(work + L"录像1.avi")) << "the scratch file was left";

  // The next direct AVI uses the choice: a short recording, read by ffprobe.
  const std::size_t boxesBefore = run.boxes.size();
  PostMessageW(u.form, WM_HOTKEY, 0, 0);
  run.Pump(60000, [&] { return RecorderState(u.form) == 2; });
  ASSERT_EQ(RecorderState(u.form), 2) << (run.boxes.size() > boxesBefore ? run.boxes.back() : "");
  run.Pump(2500, [] { return false; });
  // A stop before a second of pictures is refused, as a user's key would
  // be; a slow machine may get there late: the key is pressed again.
  const auto stopped = [&] { return RecorderState(u.form) == 1 && Exists(work + L"录像1.avi"); };
  PostMessageW(u.form, WM_HOTKEY, 0, 0);
  run.Pump(20000, stopped);
  for (int press = 2; !stopped() && press <= 4 && RecorderState(u.form) == 2; ++press) {
    PostMessageW(u.form, WM_HOTKEY, 0, 0);
    run.Pump(30000, stopped);
  }
  ASSERT_TRUE(Exists(work + L"录像1.avi")) << (run.boxes.size() > boxesBefore ? run.boxes.back() : "");
  const std::string probeDir = "/tmp/vidorra-optpages-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(UnixCommand(&run, "mkdir -p " + probeDir));
  const std::wstring probeAvi = robot::WinePath((probeDir + "/direct.avi").c_str());
  ASSERT_TRUE(CopyFileW((work + L"录像1.avi").c_str(), probeAvi.c_str(), FALSE));
  ASSERT_TRUE(UnixCommand(&run, "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 " +
                                    probeDir + "/direct.avi > " + probeDir + "/codec.txt"));
  const std::string codec = ReadFileBytes(robot::WinePath((probeDir + "/codec.txt").c_str()));
  EXPECT_EQ(codec.substr(0, codec.find_first_of("\r\n")), "rawvideo");
  UnixCommand(&run, "rm -rf " + probeDir);

  // The close writes what the pages hold.
  PostMessageW(u.form, WM_CLOSE, 0, 0);
  run.PumpUntilExit(30000);
  EXPECT_TRUE(run.exited);
  EndSoundServer();
  EndDesktopProcessOtherThan(desktop);
  const std::vector<std::string> saved = TextLines(ReadFileBytes(folder.path(L"set.dat")));
  ASSERT_GE(saved.size(), 71u);
  const std::pair<int, const char*> expected[] = {
      {34, "1"},          // record directly
      {36, "1"},          // into an AVI
      {37, "0"},          //
      {42, "1"},          // 8 bits
      {43, "3"},          // 22050 Hz
      {51, "541215044"},  // 'DIB ': full frames
      {52, "100"},        // a key frame every 100 (Edit8)
      {55, "4"},          // AVICOMPRESSF_KEYFRAMES only
      {69, "1"},          // record video
      {70, "1"},          // layered windows
  };
  for (const auto& [line, text] : expected) EXPECT_EQ(saved[std::size_t(line)], text) << "set.dat line " << line;
}

}  // namespace
