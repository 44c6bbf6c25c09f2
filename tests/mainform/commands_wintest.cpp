// The main window's commands in one running Vidorra.exe: "开始/停止(&K)"
// starts a recording and the toolbar's "停止" (the same command) stops it;
// F1 on each page, the toolbar's "帮助", the "说明" buttons of the schedule
// and other-settings pages and "实战教程(&S)" ask HTML Help for their topics,
// which a stand-in hhctrl.ocx in the program folder logs (the prefix's DLL
// overrides put it in place of Wine's, whose viewer needs Gecko, for the
// test's run), and every topic asked
// for is read back from help.chm through Wine's own CHM reader (itss);
// printing without a printer prints nothing; the toolbar's "向导" shows the
// guide; the list's "刷新" reads the folder again; double clicks on the form
// append "d" to its caption. Windows (Wine), a display and xdotool needed.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramRun.h"

// Wine's CHM reader: itss's ITStorage, which opens a .chm as a structured
// storage (the interface as the platform's headers declare it; MinGW has none).
// Outside the unnamed namespace: there the compiler would take its methods for
// never implemented and call nothing in their place.
struct IITStorage : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD, IStorage**) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes*) = 0;
  virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) = 0;
};

namespace {

using namespace program;

// ---- HTML Help's log and help.chm ------------------------------------------

// One call of HtmlHelpW as the stand-in logged it (a call of HtmlHelpA is
// an unreadable line).
struct HelpCall {
  unsigned long owner = 0;
  unsigned command = 0;
  std::wstring file, data;
};

std::wstring FromCp936(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(936, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
  return w;
}

std::vector<HelpCall> HelpCalls(const std::wstring& log) {
  std::vector<HelpCall> calls;
  for (const std::string& line : TextLines(ReadFileBytes(log))) {
    std::vector<std::string> f;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) f.push_back(line.substr(at, tab - at));
    f.push_back(line.substr(at));
    HelpCall c;
    if (f.size() == 4) {
      c.owner = std::stoul(f[0], nullptr, 16);
      c.command = static_cast<unsigned>(std::stoul(f[1]));
      c.file = FromCp936(f[2]);
      c.data = FromCp936(f[3]);
    } else {
      c.file = L"(unreadable log line) " + FromCp936(line);
    }
    calls.push_back(c);
  }
  return calls;
}

const CLSID kClsidItStorage = {0x5d02926a, 0x212e, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};
const IID kIidItStorage = {0x88cc31de, 0x27ab, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};

// The bytes of a page of the .chm; empty when the reader cannot find it.
std::string ChmPage(const std::wstring& chm, const std::wstring& page) {
  std::string bytes;
  IITStorage* its = nullptr;
  HRESULT hr = CoCreateInstance(kClsidItStorage, nullptr, CLSCTX_INPROC_SERVER, kIidItStorage,
                                reinterpret_cast<void**>(&its));
  if (FAILED(hr)) {
    std::fprintf(stderr, "no CHM reader: %lx\n", static_cast<unsigned long>(hr));
    return bytes;
  }
  IStorage* storage = nullptr;
  hr = its->StgOpenStorage(chm.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage);
  if (FAILED(hr))
    std::fprintf(stderr, "the CHM reader cannot open %s: %lx\n", Utf8(chm).c_str(), static_cast<unsigned long>(hr));
  if (SUCCEEDED(hr)) {
    IStream* stream = nullptr;
    if (SUCCEEDED(storage->OpenStream((L"/" + page).c_str(), nullptr, STGM_READ, 0, &stream))) {
      char buf[4096];
      ULONG got = 0;
      while (SUCCEEDED(stream->Read(buf, sizeof buf, &got)) && got > 0) bytes.append(buf, got);
      stream->Release();
    }
    storage->Release();
  }
  its->Release();
  return bytes;
}

std::string Utf8Of(const std::wstring& w) { return Utf8(w); }

// ---- driving the main window -----------------------------------------------

// A button of the toolbar by its caption, clicked as the toolbar reports a
// click: WM_COMMAND with the button's id to the form. The toolbar's answers
// are written into the program's memory, read back here. False when there is
// no such button or it is disabled.
bool ClickToolButton(DWORD pid, HWND form, const std::wstring& caption) {
  HWND bar = ControlNamed(form, L"ToolBar1");
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!bar || !process) return false;
  char* remote = static_cast<char*>(VirtualAllocEx(process, nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
  bool clicked = false;
  auto send = [&](UINT msg, WPARAM w, LPARAM l) {
    DWORD_PTR r = 0;
    return SendMessageTimeoutW(bar, msg, w, l, SMTO_ABORTIFHUNG, 5000, &r) ? static_cast<LRESULT>(r) : 0;
  };
  const int count = static_cast<int>(send(TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count && remote && !clicked; ++i) {
    TBBUTTON button = {};
    SIZE_T got = 0;
    if (!send(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(remote)) ||
        !ReadProcessMemory(process, remote, &button, sizeof button, &got))
      continue;
    wchar_t text[64] = {};
    const LRESULT n = send(TB_GETBUTTONTEXTW, button.idCommand, reinterpret_cast<LPARAM>(remote + 512));
    if (n <= 0 || n >= 64 || !ReadProcessMemory(process, remote + 512, text, (n + 1) * sizeof(wchar_t), &got)) continue;
    if (caption != text) continue;
    if (!send(TB_ISBUTTONENABLED, button.idCommand, 0)) break;
    PostMessageW(GetParent(bar), WM_COMMAND, MAKEWPARAM(button.idCommand, BN_CLICKED), reinterpret_cast<LPARAM>(bar));
    clicked = true;
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  std::fprintf(stderr, "toolbar %s: %s\n", Utf8(caption).c_str(), clicked ? "clicked" : "not there or off");
  return clicked;
}

bool HasLxTrailer(const std::string& bytes) {
  return bytes.size() >= 80 && bytes.compare(bytes.size() - 12, 9, "qorvimlxs") == 0;
}

std::vector<std::wstring> ListItems(HWND list) {
  std::vector<std::wstring> items;
  const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t t[MAX_PATH] = {};
    if (SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < MAX_PATH)
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    items.push_back(t);
  }
  return items;
}

const wchar_t kOverrides[] = L"Software\\Wine\\DllOverrides";

class MainCommands : public ::testing::Test {
protected:
  static LONG WINAPI Crashed(EXCEPTION_POINTERS* e) {
    HMODULE m = nullptr;
    char name[MAX_PATH] = "?";
    void* ret = e->ContextRecord ? reinterpret_cast<void*>(*reinterpret_cast<DWORD*>(e->ContextRecord->Esp)) : nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCSTR>(ret), &m))
      GetModuleFileNameA(m, name, MAX_PATH);
    std::fprintf(stderr, "test crashed: code %lx at %p, returning to %p in %s\n", e->ExceptionRecord->ExceptionCode,
                 e->ExceptionRecord->ExceptionAddress, ret, name);
    ExitProcess(3);
  }
  static void SetUpTestSuite() {
    SetUnhandledExceptionFilter(Crashed);
    CoInitialize(nullptr);
    folder_ = new ProgramFolder;
    std::vector<std::string> lines(132, "0");
    lines[0] = "1", lines[2] = "1";  // Ctrl+Shift with F5 F6 F7 F8
    lines[3] = "F5", lines[4] = "F6", lines[5] = "F7", lines[73] = "F8";
    lines[6] = "1";   // the stop-key reminder was dismissed
    lines[41] = "1";  // show the program while recording
    lines[61] = "SimSun";
    lines[68] = "5";
    lines[97] = "1";  // no guide at start
    folder_->WriteSettings(lines);
    folder_->Copy(HHCTRL_OCX, L"hhctrl.ocx");
    // The program takes the stand-in from its folder instead of Wine's own
    // (a child does not take WINEDLLOVERRIDES from a Windows parent's
    // environment, so the prefix's overrides say it; a program without one
    // in its folder still gets Wine's).
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      const wchar_t order[] = L"native,builtin";
      RegSetValueExW(key, L"hhctrl.ocx", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
      RegCloseKey(key);
    }
    run_ = new ProgramRun;
    started_ = run_->Start(*folder_) && run_->mainForm != nullptr;
  }
  static void TearDownTestSuite() {
    if (run_ && run_->mainForm && !run_->exited) {
      PostMessageW(run_->mainForm, WM_CLOSE, 0, 0);
      run_->PumpUntilExit(30000);
    }
    delete run_;
    delete folder_;
    run_ = nullptr;
    folder_ = nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOverrides, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"hhctrl.ocx");
      RegCloseKey(key);
    }
    CoUninitialize();
  }
  void SetUp() override {
    ASSERT_TRUE(started_) << (run_->boxes.empty() ? "" : run_->boxes.back());
    form_ = run_->mainForm;
  }

  template <class Done>
  static bool WaitFor(Done done, DWORD ms = 30000) {
    run_->Pump(ms, done);
    return done();
  }
  static void Settle(DWORD ms) {
    run_->Pump(ms, [] { return false; });
  }
  static std::vector<HelpCall> Calls() { return HelpCalls(folder_->path(L"htmlhelp.log")); }
  // Runs the action and waits for its one call of HTML Help.
  template <class Action>
  static HelpCall NextHelpCall(Action action) {
    const std::size_t before = Calls().size();
    action();
    WaitFor([&] { return Calls().size() > before; }, 20000);
    const auto calls = Calls();
    std::string all;
    for (std::size_t i = before; i < calls.size(); ++i) all += Utf8(calls[i].file) + "; ";
    EXPECT_EQ(calls.size(), before + 1) << "one call of HTML Help: " << all;
    std::fprintf(stderr, "help: %s\n", all.c_str());
    return calls.size() > before ? calls[before] : HelpCall{};
  }
  void ShowPage(int mode, int inner) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(ControlNamed(form_, L"PageControl1"), TCM_SETCURFOCUS, WPARAM(mode), 0, SMTO_ABORTIFHUNG,
                        5000, &ignored);
    SendMessageTimeoutW(ControlNamed(form_, mode == 0 ? L"PageControl2" : L"PageControl3"), TCM_SETCURFOCUS,
                        WPARAM(inner), 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    Settle(300);
  }
  // The topic inside help.chm that a call opens: the part after "::/".
  std::wstring TopicOf(const HelpCall& c) {
    const std::wstring chm = folder_->path(L"help.chm");
    EXPECT_EQ(c.file.compare(0, chm.size(), chm), 0) << Utf8Of(c.file);
    const std::size_t at = c.file.find(L"::/");
    return at == std::wstring::npos ? std::wstring() : c.file.substr(at + 3);
  }

  static ProgramFolder* folder_;
  static ProgramRun* run_;
  static bool started_;
  HWND form_ = nullptr;
};
ProgramFolder* MainCommands::folder_ = nullptr;
ProgramRun* MainCommands::run_ = nullptr;
bool MainCommands::started_ = false;

// Every topic the program has asked for in this run, and those its other
// windows ask for (the sound page's Vista note, the monitor window, the
// caption dialogs, the EXE playback settings), must be pages of help.chm,
// their anchors included.
void ExpectInHelpFile(const std::wstring& chm, const std::wstring& topic) {
  const std::size_t hash = topic.find(L'#');
  const std::string page = ChmPage(chm, topic.substr(0, hash));
  EXPECT_FALSE(page.empty()) << Utf8Of(topic) << " is not in help.chm";
  if (page.empty()) return;
  EXPECT_NE(page.find("<title>"), std::string::npos) << Utf8Of(topic);
  if (hash != std::wstring::npos) {
    const std::string anchor = "name=\"" + Utf8Of(topic.substr(hash + 1)) + "\"";
    EXPECT_NE(page.find(anchor), std::string::npos) << Utf8Of(topic);
  }
}

TEST_F(MainCommands, HelpOfEachPageIsInTheHelpFile) {
  ASSERT_FALSE(run_->Saw(u8"装入帮助系统失败"));
  struct PageTopic {
    int mode, inner;
    const wchar_t* topic;
  };
  const PageTopic pages[] = {
      {0, 0, L"(录像模式)基本设置.htm"}, {0, 1, L"(录像模式)录制目标.htm"}, {0, 2, L"(录像模式)声音.htm"},
      {0, 3, L"(录像模式)快捷键.htm"},   {0, 4, L"(录像模式)驱动加速.htm"}, {0, 5, L"(录像模式)定时.htm"},
      {0, 6, L"(录像模式)其它设置.htm"}, {1, 0, L"(生成模式)基本设置.htm"}, {1, 1, L"(生成模式)声音.htm"},
      {1, 2, L"index.htm"},
  };
  std::vector<std::wstring> asked;
  // F1 as the user presses it, on the window that has the focus.
  const std::string f1 = "search --onlyvisible --name '^Vidorra$' windowfocus --sync key F1";
  for (const PageTopic& p : pages) {
    ShowPage(p.mode, p.inner);
    const HelpCall c = NextHelpCall([&] { ASSERT_TRUE(Xdo(*run_, f1)); });
    EXPECT_EQ(Utf8Of(TopicOf(c)), Utf8Of(p.topic)) << "page " << p.mode << "/" << p.inner;
    EXPECT_EQ(c.owner, 0u) << "help opens with no owner window";
    EXPECT_EQ(c.command, 0u) << "HH_DISPLAY_TOPIC";
    asked.push_back(TopicOf(c));
  }

  // The toolbar's help follows the page in front; the pages' "说明" buttons
  // and the tutorial have topics of their own, the tutorial owned by the
  // main window.
  ShowPage(0, 1);
  HelpCall c = NextHelpCall([&] { ASSERT_TRUE(ClickToolButton(run_->pi.dwProcessId, form_, L"帮助")); });
  EXPECT_EQ(Utf8Of(TopicOf(c)), Utf8Of(L"(录像模式)录制目标.htm"));
  asked.push_back(TopicOf(c));
  ShowPage(0, 5);
  c = NextHelpCall([&] { PostMessageW(ControlNamed(form_, L"SpeedButton16"), BM_CLICK, 0, 0); });
  EXPECT_EQ(Utf8Of(TopicOf(c)), Utf8Of(L"(录像模式)定时.htm"));
  asked.push_back(TopicOf(c));
  ShowPage(0, 6);
  c = NextHelpCall([&] { PostMessageW(ControlNamed(form_, L"SpeedButton17"), BM_CLICK, 0, 0); });
  EXPECT_EQ(Utf8Of(TopicOf(c)), Utf8Of(L"(录像模式)其它设置.htm"));
  asked.push_back(TopicOf(c));
  c = NextHelpCall([&] { ASSERT_TRUE(ChooseMenu(form_, L"H1/N37")); });
  EXPECT_EQ(Utf8Of(TopicOf(c)), "index.htm");
  EXPECT_EQ(c.owner, static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(form_))) << "owned by the main window";
  asked.push_back(TopicOf(c));
  ShowPage(0, 0);

  const std::wstring chm = folder_->path(L"help.chm");
  std::fprintf(stderr, "reading help.chm (%lu bytes)\n",
               static_cast<unsigned long>(ReadFileBytes(chm).size()));
  for (const std::wstring& topic : asked) ExpectInHelpFile(chm, topic);
  std::fprintf(stderr, "help.chm read\n");
  for (const wchar_t* topic : {L"(录像模式)声音.htm#VISTA内录设置", L"(录像模式)录制目标.htm#声音图像实时监控窗体",
                               L"(实战)直接录制生成方式.htm#设置“自设信息”", L"(录像模式)基本设置.htm#EXE播放设置",
                               L"(实战)修改EXE播放设置.htm", L"(工具)EXE转AVI.htm", L"(工具)EXE转LX.htm",
                               L"(实战)EXE加密.htm"})
    ExpectInHelpFile(chm, topic);
  // And the reader tells a missing page.
  EXPECT_TRUE(ChmPage(chm, L"(录像模式)没有这一页.htm").empty());
}

TEST_F(MainCommands, StartStopFromTheMenuAndTheToolbar) {
  ASSERT_EQ(RecorderState(form_), 1);
  ASSERT_TRUE(ChooseMenu(form_, L"E1/N22"));  // "开始/停止(&K)"
  EXPECT_TRUE(WaitFor([&] { return RecorderState(form_) == 2; })) << "the menu did not start a recording";
  // While recording the menu is off; the toolbar's "停止" sends the same
  // command, which now stops.
  EXPECT_FALSE(ChooseMenu(form_, L"E1/N22"));
  EXPECT_FALSE(ClickToolButton(run_->pi.dwProcessId, form_, L"开始"));
  Settle(1500);
  ASSERT_TRUE(ClickToolButton(run_->pi.dwProcessId, form_, L"停止"));
  const std::wstring lx = folder_->path(L"ls\\录像1.lx");
  EXPECT_TRUE(WaitFor([&] { return RecorderState(form_) == 1 && HasLxTrailer(ReadFileBytes(lx)); }, 60000))
      << "the toolbar did not stop the recording";
  EXPECT_TRUE(HasLxTrailer(ReadFileBytes(lx)));
  EXPECT_TRUE(QueryMenu(form_, L"E1/N22").enabled) << "the menu is back once the recording stopped";
}

TEST_F(MainCommands, PrintingWithoutAPrinterPrintsNothing) {
  const std::size_t before = run_->boxes.size();
  ASSERT_TRUE(ChooseMenu(form_, L"F1/P1"));
  EXPECT_TRUE(WaitFor([&] { return run_->boxes.size() > before; }, 20000));
  ASSERT_TRUE(ChooseMenu(form_, L"F1/N5"));
  EXPECT_TRUE(WaitFor([&] { return run_->boxes.size() > before + 1; }, 20000));
  Settle(1000);
  // The print dialogs' own notice, once each, and nothing else.
  const std::vector<std::string> shown(run_->boxes.begin() + static_cast<std::ptrdiff_t>(before), run_->boxes.end());
  EXPECT_EQ(shown, (std::vector<std::string>{u8"没有安装打印机", u8"没有安装打印机"}));
  EXPECT_FALSE(run_->exited);
  EXPECT_EQ(RecorderState(form_), 1);
}

TEST_F(MainCommands, GuideRefreshAndDoubleClicks) {
  // The toolbar's "向导" shows the guide, not modally.
  ASSERT_TRUE(ClickToolButton(run_->pi.dwProcessId, form_, L"向导"));
  HWND guide = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (guide = VisibleWindowTitled(run_->pi.dwProcessId, L"向导")) != nullptr; }));
  EXPECT_TRUE(IsWindowEnabled(form_));
  if (guide) PostMessageW(guide, WM_CLOSE, 0, 0);
  Settle(500);

  // "刷新" of the list's context menu reads the folder again.
  HWND list = ControlNamed(form_, L"FileListBox1");
  ASSERT_NE(list, nullptr);
  const std::wstring added = folder_->path(L"ls\\added.lx");
  HANDLE h = CreateFileW(added.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  auto listed = [&] {
    const auto items = ListItems(list);
    return std::find(items.begin(), items.end(), L"added.lx") != items.end();
  };
  EXPECT_FALSE(listed());
  ASSERT_TRUE(ChooseMenu(form_, L"PopupMenu2/N47"));
  EXPECT_TRUE(WaitFor(listed, 10000)) << "the list was not read again";

  // Each double click on the form adds "d" to its caption.
  for (int i = 0; i < 2; ++i) PostMessageW(form_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(776, 510));
  EXPECT_TRUE(WaitFor([&] { return TextOf(form_) == L"Vidorradd"; }, 10000)) << Utf8Of(TextOf(form_));
  PostMessageW(form_, WM_CLOSE, 0, 0);
  run_->PumpUntilExit(30000);
  EXPECT_TRUE(run_->exited);
}

}  // namespace
