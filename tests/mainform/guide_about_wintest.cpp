// The step-by-step guide and the about box in one running Vidorra.exe: the
// guide shown at start as set.dat line 97 asks, paged with its buttons over
// an xd.dat written here (the help button only for a page with a help topic,
// a middle page kept over a close, a last page left for the topic list), its
// check box written back to line 97; a recording that hides the main window
// hides the guide with it and brings both back; and the about box from the
// help menu with its texts and the contact address. The guide and the about
// box are photographed into SCREENSHOT_DIR (scripts/screenshots). Windows
// (Wine), a display and ImageMagick's import needed.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace {

using namespace program;

void Photograph(const char* name) {
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(UnixCommand(nullptr, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"))
      << name;
}

// xd.dat as the program reads it: code page 936, CR LF after every line.
std::string Cp936File(const std::vector<std::wstring>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!l.empty()) {
      const int n = WideCharToMultiByte(936, 0, l.c_str(), static_cast<int>(l.size()), nullptr, 0, nullptr, nullptr);
      std::string bytes(static_cast<std::size_t>(n), '\0');
      WideCharToMultiByte(936, 0, l.c_str(), static_cast<int>(l.size()), &bytes[0], n, nullptr, nullptr);
      out += bytes;
    }
    out += "\r\n";
  }
  return out;
}

// Two topics: three pages (help, none, a block with help), and one page.
const std::vector<std::wstring> kGuide = {
    L"2",    L"基本用法",   L"只有一页的话题",                               //
    L"3",    L"第一页的说明", L"a.htm",                                        //
    L"第二页的说明", L"NULL",                                                  //
    L"******", L"第三页", L"最后一行", L"******", L"c.htm",                   //
    L"1",    L"唯一的一页",   L"NULL",
};

// What the guide shows: the topic list, or a page's text; the buttons.
struct GuideState {
  bool list;
  std::wstring text;
  bool previous, next, help;
};

class GuideAndAbout : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new ProgramFolder;
    std::vector<std::string> lines(132, "0");  // line 97 "0": the guide shows at start
    lines[3] = "F2", lines[4] = "F3", lines[5] = "F4", lines[73] = "F6";
    folder_->WriteSettings(lines);
    std::ofstream(folder_->path(L"xd.dat").c_str(), std::ios::binary) << Cp936File(kGuide);
    run_ = new ProgramRun;
    started_ = run_->Start(*folder_) && run_->mainForm != nullptr;
  }
  static void TearDownTestSuite() {
    delete run_;
    delete folder_;
    run_ = nullptr;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(started_) << (run_->boxes.empty() ? "" : run_->boxes.back());
  }

  static HWND Form(const wchar_t* caption) {
    HWND w = FindWindowW(L"VidorraForm", caption);
    DWORD owner = 0;
    if (w) GetWindowThreadProcessId(w, &owner);
    return owner == run_->pi.dwProcessId && IsWindowVisible(w) ? w : nullptr;
  }
  // Waits until the condition holds, answering the program's boxes meanwhile.
  template <class Done>
  static bool WaitFor(Done done, DWORD ms = 30000) {
    run_->Pump(ms, done);
    return done();
  }
  static HWND WaitForForm(const wchar_t* caption) {
    HWND w = nullptr;
    WaitFor([&] { return (w = Form(caption)) != nullptr; });
    return w;
  }
  static bool Shown(HWND form, const wchar_t* name) {
    HWND c = ControlNamed(form, name);
    return c && IsWindowVisible(c);
  }
  static bool Enabled(HWND form, const wchar_t* name) {
    HWND c = ControlNamed(form, name);
    return c && IsWindowEnabled(c);
  }
  static void Click(HWND form, const wchar_t* name) {
    HWND c = ControlNamed(form, name);
    ASSERT_NE(c, nullptr) << Utf8(name);
    PostMessageW(c, BM_CLICK, 0, 0);
  }
  static bool Shows(HWND guide, const GuideState& s) {
    if (Shown(guide, L"RadioButton1") != s.list || Shown(guide, L"Memo1") == s.list) return false;
    if (!s.list && TextOf(ControlNamed(guide, L"Memo1")) != s.text) return false;
    return Enabled(guide, L"Button1") == s.previous && Enabled(guide, L"Button2") == s.next &&
           Shown(guide, L"Button3") == s.help;
  }
  // Waits for the state, then says what differs.
  static void Expect(HWND guide, const GuideState& s) {
    WaitFor([&] { return Shows(guide, s); });
    EXPECT_EQ(Shown(guide, L"RadioButton1"), s.list);
    EXPECT_EQ(Shown(guide, L"Memo1"), !s.list);
    if (!s.list) {
      EXPECT_EQ(Utf8(TextOf(ControlNamed(guide, L"Memo1"))), Utf8(s.text));
    }
    EXPECT_EQ(Enabled(guide, L"Button1"), s.previous) << "上一步";
    EXPECT_EQ(Enabled(guide, L"Button2"), s.next) << "下一步";
    EXPECT_EQ(Shown(guide, L"Button3"), s.help) << "帮助";
  }
  // The guide on the screen, opened from the help menu when it is not.
  static HWND ShownGuide() {
    if (HWND guide = WaitForForm(L"向导")) return guide;
    EXPECT_TRUE(ChooseMenu(run_->mainForm, L"帮助/向导"));
    return WaitForForm(L"向导");
  }
  // Closes the guide with "关闭" and opens it again from the help menu.
  static HWND CloseAndReopen(HWND guide) {
    Click(guide, L"Button4");
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(guide); }));
    EXPECT_TRUE(ChooseMenu(run_->mainForm, L"帮助/向导"));
    return WaitForForm(L"向导");
  }

  static ProgramFolder* folder_;
  static ProgramRun* run_;
  static bool started_;
};
ProgramFolder* GuideAndAbout::folder_ = nullptr;
ProgramRun* GuideAndAbout::run_ = nullptr;
bool GuideAndAbout::started_ = false;

const GuideState kList = {true, L"", false, true, false};
const GuideState kPage1 = {false, L"第一页的说明", true, true, true};
const GuideState kPage2 = {false, L"第二页的说明", true, true, false};
const GuideState kPage3 = {false, L"第三页\r\n最后一行\r\n", true, false, true};
const GuideState kOnlyPage = {false, L"唯一的一页", true, false, false};

// True when the window lies above the other in the desktop's order.
bool Above(HWND upper, HWND lower) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == lower) return true;
  return false;
}

TEST_F(GuideAndAbout, GuideShowsAtStartWithItsTopics) {
  HWND guide = WaitForForm(L"向导");
  ASSERT_NE(guide, nullptr) << "line 97 \"0\" shows the guide with the main window";
  // In front of the main window, not hidden behind it.
  EXPECT_TRUE(WaitFor([&] { return Above(guide, run_->mainForm); }));
  Expect(guide, kList);
  EXPECT_EQ(Utf8(TextOf(ControlNamed(guide, L"RadioButton1"))), Utf8(L"基本用法"));
  EXPECT_EQ(Utf8(TextOf(ControlNamed(guide, L"RadioButton2"))), Utf8(L"只有一页的话题"));
  EXPECT_EQ(ControlNamed(guide, L"RadioButton3"), nullptr);
  EXPECT_TRUE(Checked(guide, L"RadioButton1"));
  EXPECT_TRUE(Checked(guide, L"CheckBox1"));
  Photograph("guide-topics");
}

TEST_F(GuideAndAbout, PagingClosingAndReopening) {
  HWND guide = WaitForForm(L"向导");
  ASSERT_NE(guide, nullptr);
  Expect(guide, kList);

  // A one-page topic: its page is the last, and closing there goes back to
  // the list.
  Click(guide, L"RadioButton2");
  ASSERT_TRUE(WaitFor([&] { return Checked(guide, L"RadioButton2"); }));
  Click(guide, L"Button2");
  Expect(guide, kOnlyPage);
  guide = CloseAndReopen(guide);
  ASSERT_NE(guide, nullptr);
  Expect(guide, kList);

  // Through the three pages: help only where the page has a topic.
  Click(guide, L"RadioButton1");
  ASSERT_TRUE(WaitFor([&] { return Checked(guide, L"RadioButton1"); }));
  Click(guide, L"Button2");
  Expect(guide, kPage1);
  Photograph("guide-page");
  Click(guide, L"Button2");
  Expect(guide, kPage2);
  // A middle page stays over a close.
  guide = CloseAndReopen(guide);
  ASSERT_NE(guide, nullptr);
  Expect(guide, kPage2);
  Click(guide, L"Button2");
  Expect(guide, kPage3);
  // Back page by page to the list.
  Click(guide, L"Button1");
  Expect(guide, kPage2);
  Click(guide, L"Button1");
  Expect(guide, kPage1);
  Click(guide, L"Button1");
  Expect(guide, kList);
}

TEST_F(GuideAndAbout, AboutBoxFromTheHelpMenu) {
  ASSERT_TRUE(ChooseMenu(run_->mainForm, L"帮助/关于"));
  HWND about = WaitForForm(L"关于");
  ASSERT_NE(about, nullptr);
  auto text = [&](const wchar_t* name) { return Utf8(TextOf(ControlNamed(about, name))); };
  EXPECT_EQ(text(L"Label1"), "Vidorra");
  EXPECT_EQ(text(L"Label2"), Utf8(L"版本 1.0"));
  EXPECT_EQ(text(L"Label5"), "http://www.vidorra.com");
  EXPECT_EQ(text(L"Label6"), "support@vidorra.com");
  EXPECT_FALSE(text(L"Label9").empty());
  EXPECT_NE(text(L"Memo1").find("Windows Media"), std::string::npos);
  EXPECT_EQ(text(L"Button1"), Utf8(L"确定(&Y)"));
  RECT client = {};
  GetClientRect(about, &client);
  EXPECT_EQ(client.right, 466);
  EXPECT_EQ(client.bottom, 289);
  Photograph("about");
  // Modal: the main window waits until it closes.
  EXPECT_FALSE(IsWindowEnabled(run_->mainForm));
  Click(about, L"Button1");
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(about); }));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(run_->mainForm) != FALSE; }));
}

// "录像时隐藏本软件": a guide on the screen goes away with the main window
// while recording, so that it is not recorded, and both are back after the
// stop. A guide on the screen then holds back the tip an EXE gets after its
// stop.
TEST_F(GuideAndAbout, GuideGoesAwayWhileRecordingAndComesBack) {
  HWND guide = ShownGuide();
  ASSERT_NE(guide, nullptr);
  HWND form = run_->mainForm;
  Click(form, L"RadioButton2");
  ASSERT_TRUE(WaitFor([&] { return Checked(form, L"RadioButton2"); }));
  // A direct EXE of the full screen at 5 frames a second into the folder's
  // working folder.
  auto setText = [&](const wchar_t* name, const std::wstring& text) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(ControlNamed(form, name), WM_SETTEXT, 0, LPARAM(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                        &ignored);
  };
  setText(L"Edit9", L"5");
  setText(L"Edit2", folder_->work());
  Click(form, L"CheckBox11");
  ASSERT_TRUE(WaitFor([&] { return Checked(form, L"CheckBox11"); }));
  ASSERT_TRUE(Checked(form, L"RadioButton6"));
  const std::size_t tipsBefore = run_->tips.size(), boxesBefore = run_->boxes.size();

  PostMessageW(form, WM_HOTKEY, 0, 0);
  ASSERT_TRUE(WaitFor([&] { return RecorderState(form) == 2; }, 120000))
      << (run_->boxes.size() > boxesBefore ? run_->boxes.back() : "no recording");
  // The start is in the recording state before it hides the windows, and a
  // slow machine can answer the query in between; they go before the first
  // picture is taken.
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(guide); })) << "the guide is on the screen while recording";
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(form); })) << "the main window is on the screen while recording";
  // More than a second of pictures, or the stop is refused.
  const DWORD started = GetTickCount();
  WaitFor([&] { return GetTickCount() - started > 3000; }, 5000);
  EXPECT_FALSE(IsWindowVisible(guide));
  bool stopped = false;
  for (int press = 0; press < 3 && !stopped; ++press) {
    PostMessageW(form, WM_HOTKEY, 0, 0);
    stopped = WaitFor([&] { return RecorderState(form) == 1 && IsWindowVisible(guide) != FALSE; }, 60000);
  }
  ASSERT_TRUE(stopped) << "no stop, or the guide did not come back";
  EXPECT_TRUE(IsWindowVisible(form));
  EXPECT_TRUE(GetFileAttributesW((folder_->work() + L"录像1.exe").c_str()) != INVALID_FILE_ATTRIBUTES);
  // The next name is set just before the stop's messages and advice, with
  // nothing in between that answers a message: read back, it comes either
  // from inside the first box or tip, already on the screen, or after the
  // stop has ended. One more turn of the pump then sees what is there.
  ASSERT_TRUE(WaitFor([&] { return TextOf(ControlNamed(form, L"Edit1")) == L"录像2"; }));
  WaitFor([] { return true; });
  EXPECT_EQ(run_->tips.size(), tipsBefore) << "a tip while the guide is shown: " << run_->tips.back();
  EXPECT_EQ(run_->boxes.size(), boxesBefore) << run_->boxes.back();
}

// Last: the guide's check box cleared goes to line 97 as "1" at the close.
TEST_F(GuideAndAbout, CheckBoxIsWrittenBackToLine97) {
  HWND guide = ShownGuide();
  ASSERT_NE(guide, nullptr);
  Click(guide, L"CheckBox1");
  ASSERT_TRUE(WaitFor([&] { return !Checked(guide, L"CheckBox1"); }));
  PostMessageW(run_->mainForm, WM_CLOSE, 0, 0);
  run_->PumpUntilExit(60000);
  ASSERT_TRUE(run_->exited);
  std::vector<std::string> after = TextLines(ReadFileBytes(folder_->path(L"set.dat")));
  ASSERT_GT(after.size(), 97u);
  EXPECT_EQ(after[97], "1");
}

}  // namespace
