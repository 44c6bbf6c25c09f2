// The EXE playback settings form through one running Vidorra.exe, opened by
// the recording page's "设置" for direct EXE recording: the controls loaded
// from set.dat lines 10-28, what a new EXE may not choose disabled, a bad
// "X:" refused with a message and nothing stored, full screen and the high
// lossless warning, "确定(&Y)" writing lines 10-28 and 67 (the title as the
// edit's 20 bytes hold it) and no other line, and "默认设置"
// loading set.def, which the build writes; "说明" and F1 asking HTML Help (a
// stand-in hhctrl.ocx that logs the calls, as in commands_wintest) for the
// settings topic. The form is photographed into SCREENSHOT_DIR. Windows (Wine), a display and ImageMagick's import needed.
#include <gtest/gtest.h>

#include <windows.h>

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

const char* const kHighLosslessWarning =
    u8"高度无损压缩需要较多的计算，在直接录制EXE中使用此方式可能会影响系统速度，建议先使用中度无损压缩方式或无损压缩方式录制后，"
    u8"再使用修改EXE播放设置功能转换成高度无损压缩方式;如果一定要直接使用此方式，建议将录制帧数调低，"
    u8"将帧数过大自动停止录制选项去掉";

const wchar_t kOverrides[] = L"Software\\Wine\\DllOverrides";

class ExeSettingsForm : public ::testing::Test {
protected:
  void SetUp() override {
    // The program takes the help stand-in from its folder (the prefix's
    // overrides say so; a child does not take them from our environment).
    folder_.Copy(HHCTRL_OCX, L"hhctrl.ocx");
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      const wchar_t order[] = L"native,builtin";
      RegSetValueExW(key, L"hhctrl.ocx", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
      RegCloseKey(key);
    }
    std::vector<std::string> lines(132, "0");
    lines[3] = "F5", lines[4] = "F6", lines[5] = "F7", lines[73] = "F8";
    lines[6] = "1";                    // the stop tip was dismissed
    lines[34] = "1";                   // record directly
    lines[36] = "0", lines[37] = "1";  // into an EXE
    lines[38] = Cp936(folder_.work());
    lines[61] = "SimSun";
    lines[68] = "5";
    lines[97] = "1";                   // no guide at start
    lines[130] = "kept", lines[131] = "行131";
    // The playback lines, every one away from the design.
    const char* const playback[] = {"255", "0", "0", "-20", "40", "0", "1", "1", "0", "1",
                                    "1",   "1", "",  "0",   "1",  "3", "1", "2", "1"};
    for (int i = 0; i < 19; ++i) lines[10 + i] = playback[i];
    lines[22] = Cp936(L"旧标题");
    lines[67] = "1";
    folder_.WriteSettings(lines);
    before_ = ReadFileBytes(folder_.path(L"set.dat"));
    ASSERT_TRUE(run_.Start(folder_));
    ASSERT_NE(run_.mainForm, nullptr) << (run_.boxes.empty() ? "" : run_.boxes.back());
    Settle(800);
  }
  void TearDown() override {
    if (run_.mainForm && !run_.exited) {
      PostMessageW(run_.mainForm, WM_CLOSE, 0, 0);
      run_.PumpUntilExit(30000);
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kOverrides, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
      RegDeleteValueW(key, L"hhctrl.ocx");
      RegCloseKey(key);
    }
  }

  template <class Done>
  bool WaitFor(Done done, DWORD ms = 30000) {
    run_.Pump(ms, done);
    return done();
  }
  void Settle(DWORD ms) { run_.Pump(ms, [] { return false; }); }
  HWND Form() {
    HWND w = FindWindowW(L"VidorraForm", L"EXE播放设置");
    DWORD owner = 0;
    if (w) GetWindowThreadProcessId(w, &owner);
    return owner == run_.pi.dwProcessId && IsWindowVisible(w) ? w : nullptr;
  }
  HWND Open() {
    HWND button = ControlNamed(run_.mainForm, L"SpeedButton12");
    EXPECT_TRUE(IsWindowEnabled(button)) << "\"设置\" beside EXE";
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND form = nullptr;
    WaitFor([&] { return (form = Form()) != nullptr; });
    Settle(500);
    return form;
  }
  void Click(HWND form, const wchar_t* name) {
    HWND c = ControlNamed(form, name);
    ASSERT_NE(c, nullptr) << Utf8(name);
    PostMessageW(c, BM_CLICK, 0, 0);
    Settle(400);
  }
  void Type(HWND form, const wchar_t* name, const std::wstring& text) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(ControlNamed(form, name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
  }
  static bool Enabled(HWND form, const wchar_t* name) { return IsWindowEnabled(ControlNamed(form, name)) != FALSE; }
  std::vector<std::string> Lines() { return TextLines(ReadFileBytes(folder_.path(L"set.dat"))); }

  ProgramFolder folder_;
  ProgramRun run_;
  std::string before_;
};

TEST_F(ExeSettingsForm, OkStoresThePlaybackLinesOnlyAndDefaultsComeFromSetDef) {
  HWND form = Open();
  ASSERT_NE(form, nullptr);
  // Loaded from set.dat.
  EXPECT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit1"))), "-20");
  EXPECT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit2"))), "40");
  EXPECT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit3"))), u8"旧标题");
  for (const wchar_t* on : {L"RadioButton2", L"RadioButton6", L"RadioButton4", L"CheckBox1", L"CheckBox3", L"CheckBox4",
                            L"CheckBox5", L"CheckBox6", L"CheckBox8", L"RadioButton12", L"CheckBox9", L"RadioButton10",
                            L"CheckBox10"})
    EXPECT_TRUE(Checked(form, on)) << Utf8(on);
  for (const wchar_t* off : {L"CheckBox2", L"CheckBox7", L"CheckBox16"}) EXPECT_FALSE(Checked(form, off)) << Utf8(off);
  // A new EXE: no lossy sound, no quality choice, no noise removal.
  for (const wchar_t* name : {L"RadioButton13", L"RadioButton14", L"RadioButton15", L"RadioButton16", L"CheckBox16"}) {
    EXPECT_FALSE(Enabled(form, name)) << Utf8(name);
    EXPECT_FALSE(Checked(form, name)) << Utf8(name);
  }
  for (const wchar_t* name : {L"RadioButton7", L"RadioButton8", L"RadioButton9", L"RadioButton1", L"Edit1"})
    EXPECT_TRUE(Enabled(form, name)) << Utf8(name);
  Photograph("exe-settings-direct");

  // A bad X: told so, the form stays open, nothing is written.
  Type(form, L"Edit1", L"12a");
  Click(form, L"Button2");
  EXPECT_TRUE(WaitFor([&] { return run_.Saw(u8"'12a' 不是有效的整数值"); }));
  Settle(500);
  EXPECT_NE(Form(), nullptr);
  EXPECT_EQ(ReadFileBytes(folder_.path(L"set.dat")), before_);

  // Full screen: maximised and borderless, locked.
  Type(form, L"Edit1", L"15");
  Click(form, L"CheckBox7");
  EXPECT_TRUE(WaitFor([&] { return Checked(form, L"RadioButton1") && Checked(form, L"RadioButton4"); }));
  for (const wchar_t* name : {L"RadioButton1", L"RadioButton2", L"RadioButton3", L"RadioButton4"})
    EXPECT_FALSE(Enabled(form, name)) << Utf8(name);
  // Exit at the end takes the place of the loop.
  Click(form, L"CheckBox2");
  EXPECT_TRUE(WaitFor([&] { return Checked(form, L"CheckBox2") && !Checked(form, L"CheckBox1"); }));
  // High lossless for direct recording warns.
  Click(form, L"RadioButton11");
  EXPECT_TRUE(WaitFor([&] { return run_.Saw(kHighLosslessWarning); }));
  Click(form, L"RadioButton9");
  // Twenty double-byte characters: the edit holds 20 bytes of them.
  const std::wstring twenty = L"一二三四五六七八九十一二三四五六七八九十";
  Type(form, L"Edit3", twenty);
  Click(form, L"Button2");
  EXPECT_TRUE(WaitFor([&] { return Form() == nullptr; })) << "OK closes the form";

  std::vector<std::string> expected = TextLines(before_);
  const char* const stored[] = {"255", "1", "0", "15", "40", "0", "0", "1", "1", "1",
                                "1",   "1", "",  "1",  "1",  "2", "1", "1", "1"};
  for (int i = 0; i < 19; ++i) expected[10 + i] = stored[i];
  expected[22] = Cp936(twenty.substr(0, 10));
  expected[67] = "0";
  const std::vector<std::string> after = Lines();
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], expected[i]) << "line " << i;
  const std::string afterOk = ReadFileBytes(folder_.path(L"set.dat"));

  // "默认设置": set.def as the build wrote it; a new EXE takes its codecs.
  form = Open();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Checked(form, L"CheckBox7"));
  Click(form, L"Button3");
  EXPECT_TRUE(WaitFor([&] { return !Checked(form, L"CheckBox7"); }));
  EXPECT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit1"))), "0");
  EXPECT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit2"))), "0");
  EXPECT_EQ(Utf8(TextOf(ControlNamed(form, L"Edit3"))), "");
  for (const wchar_t* on : {L"RadioButton1", L"RadioButton5", L"RadioButton3", L"CheckBox2", L"RadioButton11",
                            L"RadioButton9"})
    EXPECT_TRUE(Checked(form, on)) << Utf8(on);
  for (const wchar_t* off : {L"CheckBox1", L"CheckBox3", L"CheckBox4", L"CheckBox5", L"CheckBox6", L"CheckBox8",
                             L"CheckBox9"})
    EXPECT_FALSE(Checked(form, off)) << Utf8(off);
  // What is enabled stays as the show made it.
  EXPECT_TRUE(Enabled(form, L"RadioButton1"));
  EXPECT_FALSE(Enabled(form, L"RadioButton13"));
  EXPECT_FALSE(Enabled(form, L"CheckBox16"));
  Photograph("exe-settings-defaults");
  // Cancel writes nothing.
  Click(form, L"Button1");
  EXPECT_TRUE(WaitFor([&] { return Form() == nullptr; }));
  EXPECT_EQ(ReadFileBytes(folder_.path(L"set.dat")), afterOk);
}

// The log's lines that open help.chm at the topic (code page 936 bytes).
int HelpCallsFor(const std::string& log, const std::wstring& topic) {
  int n = 0;
  for (const std::string& line : TextLines(log))
    if (line.find("help.chm::/" + Cp936(topic)) != std::string::npos) ++n;
  return n;
}

TEST_F(ExeSettingsForm, HelpButtonAndF1OpenTheSettingsTopic) {
  HWND form = Open();
  ASSERT_NE(form, nullptr);
  const std::wstring log = folder_.path(L"htmlhelp.log");
  const std::wstring topic = L"(录像模式)基本设置.htm#EXE播放设置";
  Click(form, L"SpeedButton14");
  EXPECT_TRUE(WaitFor([&] { return HelpCallsFor(ReadFileBytes(log), topic) == 1; }, 20000))
      << ReadFileBytes(log);
  PostMessageW(ControlNamed(form, L"Edit3"), WM_KEYDOWN, VK_F1, 0);
  EXPECT_TRUE(WaitFor([&] { return HelpCallsFor(ReadFileBytes(log), topic) == 2; }, 20000))
      << ReadFileBytes(log);
  EXPECT_EQ(TextLines(ReadFileBytes(log)).size(), 2u);
  EXPECT_NE(Form(), nullptr) << "help leaves the form open";
  Click(form, L"Button1");
  EXPECT_TRUE(WaitFor([&] { return Form() == nullptr; }));
}

}  // namespace
