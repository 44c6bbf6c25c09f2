// The WMV tools in one run of Vidorra.exe with the helper library
// morlek.dll, driven from outside as a user drives them, over WMVs the Linux
// ffmpeg makes at build time (make_wmv_fixtures.sh: a.wmv 40 frames with key
// frames 0, 10, 20, 30; b.wmv 20 frames; size.wmv another picture size;
// long.wmv long enough to cancel).
//   The browser: a.wmv selected in the file list shows its first frame and
//   its status line.
//   "WMV截取", opened on it from the Tools menu: the frame box takes 39 and
//   refuses 0, 40 (the last frame) and 41; the frame and key-frame buttons step
//   as the key frames lie; "播放" runs to the last frame; frames 15 .. 31 as
//   shown are cut answering No to the key-frame question (cutno.wmv), then
//   answering Yes into the source itself, which is refused and kept, then
//   from key frame 11 with no question (cutyes.wmv); long.wmv, opened with
//   "打开", is cut and the progress window closed: no message, no file.
//   "WMV合成": a.wmv and b.wmv listed, size.wmv refused with the library's
//   reason and not listed, the moves' edge messages, b moved first; the
//   source as output refused and kept; then joined (ba.wmv).
// The outputs stay in wmvtools_out for check_wmv_tools.sh (ffprobe). The
// forms are photographed (build/screenshots/wmv-cut.png, wmv-merge.png).
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "FormDriver.h"

namespace {

using namespace program;

const DWORD kJobMs = 180000;

// One form's session: file dialogs get `files` in order, boxes are recorded
// and confirmed (the first `noes` questions answered No), and the form whose
// caption starts with `form` gets `steps` on a thread of its own, then its
// `close` button.
struct Scenario {
  std::wstring form;
  const wchar_t* close = L"Button4";
  std::deque<std::wstring> files;
  int noes = 0;
  std::vector<std::string> boxes;
  std::mutex boxesMu;
  std::function<void(HWND form)> steps;
  bool formSeen = false;
  std::vector<std::string> Boxes() {
    std::lock_guard<std::mutex> lock(boxesMu);
    return boxes;
  }
};

void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }
std::wstring Text(HWND form, const wchar_t* name) { return TextOf(ControlNamed(form, name)); }
int ListCount(HWND form) { return int(SendMessageW(ControlNamed(form, L"ListBox1"), LB_GETCOUNT, 0, 0)); }
void SelectLine(HWND form, int i) { SendMessageW(ControlNamed(form, L"ListBox1"), LB_SETCURSEL, WPARAM(i), 0); }
std::wstring Line(HWND form, int i) {
  wchar_t t[MAX_PATH] = {};
  HWND list = ControlNamed(form, L"ListBox1");
  if (SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH) SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
  return t;
}

// The progress window while it is shown, else null.
HWND ProgressWindow() {
  HWND wait = nullptr;
  do wait = FindWindowExW(nullptr, wait, L"VidorraForm", L"正在处理");
  while (wait && !IsWindowVisible(wait));
  return wait;
}

struct Driver {
  ProgramRun& run;
  HWND main;
  DWORD pid() const { return run.pi.dwProcessId; }

  void Select(const std::wstring& name) {
    Scenario none;
    if (auto send = ListSelection(main, name, kJobMs)) Drive(send, none);
  }

  void Menu(const std::wstring& path, Scenario& s) {
    ASSERT_TRUE(ChooseMenu(main, path)) << Utf8(path);
    Drive(nullptr, s);
    EXPECT_TRUE(s.formSeen) << "no form from " << Utf8(path);
  }

  void Drive(const std::function<void()>& send, Scenario& s) {
    std::unique_ptr<std::thread> steps;
    std::atomic<bool> done{false};
    AnswerUntilQuiet(
        pid(), main, send,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (cls == L"#32770" && FileNameBox(w)) {
            AnswerFileDialog(w, s.files);
          } else if (cls == L"#32770") {
            if (RecordBox(w, s.boxes, s.boxesMu).empty()) return Handled::LetBe;
            const bool question = GetDlgItem(w, IDYES) != nullptr;
            AnswerBox(w, question && s.noes > 0);
            if (question && s.noes > 0) --s.noes;
          } else if (VisibleOnceTip(pid()) == w) {
            if (!AnswerTip(pid(), w)) return Handled::LetBe;
          } else if (cls == L"VidorraForm" && !s.formSeen && !s.form.empty() &&
                     title.compare(0, s.form.size(), s.form) == 0) {
            s.formSeen = true;
            steps.reset(new std::thread([w, &s, &done] {
              if (s.steps) s.steps(w);
              done = true;
              PostMessageW(ControlNamed(w, s.close), BM_CLICK, 0, 0);
            }));
            return Handled::LetBe;
          } else {
            return Handled::LetBe;  // the form at work, the progress window
          }
          return Handled::Answered;
        },
        10 * kJobMs, [&] { return s.formSeen && !done; }, 10000);
    if (steps) steps->join();
  }
};

std::vector<std::string> Settings(const ProgramFolder& folder) {
  std::vector<std::string> lines(132, "0");
  lines[6] = "1";
  lines[9] = "RECORDER";
  lines[27] = "2";
  lines[38] = Utf8(folder.work());
  lines[59] = "9";
  lines[61] = "SimSun";
  lines[68] = "5";
  return lines;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The status bar's text (an empty bar answers WM_GETTEXT with a stray
// character under Wine: its length first).
std::string StatusOf(HWND main) {
  HWND bar = ControlNamed(main, L"StatusBar1");
  DWORD_PTR length = 0;
  SendMessageTimeoutW(bar, SB_GETTEXTLENGTHW, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
  return LOWORD(length) ? Utf8(TextOf(bar)) : std::string();
}

// The colours on the screen inside a control.
std::set<uint32_t> ColoursOf(HWND control) {
  std::set<uint32_t> colours;
  RECT r;
  if (!GetWindowRect(control, &r)) return colours;
  HDC screen = GetDC(nullptr);
  for (int y = r.top; y < r.bottom; y += 3)
    for (int x = r.left; x < r.right; x += 3) colours.insert(GetPixel(screen, x, y));
  ReleaseDC(nullptr, screen);
  return colours;
}

}  // namespace

TEST(WmvTools, BrowserCutAndMergeThroughTheLibrary) {
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work(), out = WinePath(WMVTOOLS_OUT) + L"\\";
  ASSERT_TRUE(CopyFileW(WinePath(MORLEK_DLL).c_str(), folder.path(L"morlek.dll").c_str(), FALSE));
  for (const wchar_t* name : {L"a.wmv", L"b.wmv", L"size.wmv", L"long.wmv"})
    ASSERT_TRUE(CopyFileW((WinePath(WMV_FIXTURES) + L"\\" + name).c_str(), (work + name).c_str(), FALSE))
        << Utf8(name);
  for (const wchar_t* name : {L"cutno.wmv", L"cutyes.wmv", L"ba.wmv"}) DeleteFileW((out + name).c_str());
  HANDLE source = CreateFileW((work + L"a.wmv").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER sourceSize{};
  GetFileSizeEx(source, &sourceSize);
  CloseHandle(source);

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << "exit " << run.exitCode << ", boxes: " << ::testing::PrintToString(run.boxes);
  run.Pump(2000, [] { return false; });
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);

  // The browser: the first frame (the test pattern's many colours) and the facts.
  d.Select(L"a.wmv");
  const std::string status = StatusOf(d.main);
  EXPECT_NE(status.find(u8"总帧数:40 "), std::string::npos) << status;
  EXPECT_NE(status.find(u8",宽度:160,高度:120"), std::string::npos) << status;
  EXPECT_GT(ColoursOf(ControlNamed(d.main, L"Image1")).size(), 6u);

  // "WMV截取".
  Scenario cut;
  cut.form = L"WMV截取";
  cut.noes = 1;
  cut.files = {out + L"cutno.wmv", work + L"a.wmv", out + L"cutyes.wmv", work + L"long.wmv", out + L"cancel.wmv"};
  std::wstring total, played;
  std::vector<std::wstring> typed, steps;
  std::size_t boxesBeforeCancel = 0;
  bool progressSeen = false;
  cut.steps = [&](HWND form) {
    HWND edit = ControlNamed(form, L"Edit1");
    auto locate = [&](const wchar_t* n) {
      SetText(edit, n);
      Press(form, L"Button10");
    };
    total = Text(form, L"Label1");
    for (const wchar_t* t : {L"0", L"39", L"40", L"41"}) {
      locate(t);
      typed.push_back(TextOf(edit) + L" " + Text(form, L"Label3"));
    }
    locate(L"15");
    for (const wchar_t* b : {L"Button11", L"Button12", L"Button5", L"Button6", L"Button6"}) {
      Press(form, b);  // 前一关键帧, 后一关键帧, 前一帧, 后一帧, 后一帧
      steps.push_back(TextOf(edit));
    }
    locate(L"30");
    Press(form, L"Button8");  // 播放: on to the last frame, then stops
    Until(20000, [&] { return Text(form, L"Button8") == L"播放" && TextOf(edit) == L"40"; });
    played = TextOf(edit) + L" " + Text(form, L"Button8");
    locate(L"15");
    Press(form, L"Button1");
    locate(L"31");
    Press(form, L"Button2");
    Photograph(form, "wmv-cut");
    Press(form, L"Button3");  // No: from frame 15
    Press(form, L"Button3");  // Yes: the head moves to key frame 11; the source refused
    Press(form, L"Button3");  // from the key frame: no question
    // long.wmv cut whole and cancelled in the progress window.
    Press(form, L"Button9");
    locate(L"1");
    Press(form, L"Button1");
    locate(L"2999");  // the last frame but one: the box refuses the last
    Press(form, L"Button2");
    boxesBeforeCancel = cut.Boxes().size();
    std::thread watcher([&] {
      if (!Until(kJobMs, [] { return ProgressWindow() != nullptr; })) return;
      progressSeen = true;
      if (HWND w = ProgressWindow()) PostMessageW(w, WM_CLOSE, 0, 0);
    });
    Press(form, L"Button3");
    watcher.join();
  };
  d.Menu(L"工具/WMV截取", cut);
  EXPECT_EQ(total, L"总帧数:40");
  EXPECT_EQ(typed, (std::vector<std::wstring>{L"0 00:00:04/00:00:00", L"39 00:00:04/00:00:03",
                                              L"40 00:00:04/00:00:03", L"41 00:00:04/00:00:03"}));
  EXPECT_EQ(steps, (std::vector<std::wstring>{L"11", L"21", L"20", L"21", L"22"}));
  EXPECT_EQ(played, L"40 播放");
  const std::string question = u8"现在定义的头位置不是关键帧";
  const std::vector<std::string> boxes = cut.Boxes();
  ASSERT_GE(boxes.size(), 7u);
  EXPECT_EQ(boxes[0], u8"输入的数据有误");
  EXPECT_EQ(boxes[1], u8"输入的数据有误");
  EXPECT_EQ(boxes[2], u8"输入的数据有误");
  EXPECT_EQ(boxes[3].rfind(question, 0), 0u) << boxes[3];  // answered No
  EXPECT_EQ(boxes[4].rfind(question, 0), 0u) << boxes[4];  // answered Yes
  // boxes[5]: the save dialog's question on replacing a.wmv, confirmed.
  EXPECT_EQ(boxes.back(), u8"无法覆盖 " + Utf8(work) + u8"a.wmv");
  EXPECT_EQ(boxes.size(), boxesBeforeCancel) << "the cancel said nothing: " << boxes.back();
  EXPECT_TRUE(progressSeen);
  EXPECT_FALSE(Exists(out + L"cancel.wmv")) << "a cancelled cut leaves no file";
  EXPECT_TRUE(Exists(out + L"cutno.wmv"));
  EXPECT_TRUE(Exists(out + L"cutyes.wmv"));

  // "WMV合成".
  Scenario merge;
  merge.form = L"WMV合成";
  merge.close = L"Button3";
  merge.files = {work + L"a.wmv", work + L"b.wmv", work + L"size.wmv", work + L"a.wmv", out + L"ba.wmv"};
  int listedAfterRefusal = 0;
  std::vector<std::wstring> order;
  merge.steps = [&](HWND form) {
    for (int i = 0; i < 3; ++i) Press(form, L"Button1");  // a, b, size (refused)
    listedAfterRefusal = ListCount(form);
    SelectLine(form, -1);
    Press(form, L"Button5");  // nothing selected
    SelectLine(form, 0);
    Press(form, L"Button5");  // 已经到顶
    SelectLine(form, 1);
    Press(form, L"Button6");  // 已经到底
    Press(form, L"Button5");  // b first
    order = {Line(form, 0), Line(form, 1)};
    Photograph(form, "wmv-merge");
    Press(form, L"Button4");  // into a.wmv: refused
    Press(form, L"Button4");  // into ba.wmv
  };
  d.Menu(L"工具/WMV合成", merge);
  EXPECT_EQ(listedAfterRefusal, 2);
  EXPECT_EQ(order, (std::vector<std::wstring>{work + L"b.wmv", work + L"a.wmv"}));
  const std::vector<std::string> said = merge.Boxes();
  ASSERT_EQ(said.size(), 5u) << (said.empty() ? "" : said.back());
  const std::string refused = u8"加入文件失败,原因:";
  EXPECT_EQ(said[0].rfind(refused, 0), 0u) << said[0];
  EXPECT_GT(said[0].size(), refused.size()) << "the library gives its reason";
  EXPECT_EQ(said[1], u8"请选中要移动的文件");
  EXPECT_EQ(said[2], u8"已经到顶");
  EXPECT_EQ(said[3], u8"已经到底");
  EXPECT_EQ(said[4], u8"无法覆盖 " + Utf8(work) + u8"a.wmv");
  EXPECT_TRUE(Exists(out + L"ba.wmv"));

  // The source refused as an output twice is still whole.
  HANDLE kept = CreateFileW((work + L"a.wmv").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER keptSize{};
  GetFileSizeEx(kept, &keptSize);
  CloseHandle(kept);
  EXPECT_EQ(keptSize.QuadPart, sourceSize.QuadPart);

  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(30000);
}
