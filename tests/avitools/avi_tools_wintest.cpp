// The AVI tools of the Tools menu in one run of Vidorra.exe, driven from
// outside as a user drives them (the menu, the forms' buttons, the file
// dialogs, the codec dialogs), over AVIs the Linux ffmpeg made
// (make_avi_fixtures.sh):
//
//   AVI合成  one file and eleven refused; a file whose codecs differ from the
//            first's not added; another frame size stops the merge; another
//            frame rate asked about: No writes nothing, Yes joins the
//            pictures only; two files (the first's PCM shorter than its
//            pictures) and ten joined; two files without sound; a long
//            join whose progress window is closed, the form refusing to
//            close meanwhile: no output;
//   AVI转换  the codecs of the file shown, nothing chosen refused; the
//            picture anew (full frames), the sound copied; the PCM sound
//            to MP3 with our encoder chosen (the program writes it itself:
//            the platform's save cannot compress sound under Wine), alone
//            and with the picture anew; MP3 whose header's byte rate is
//            5 % off synced, 20 % off reported.
//
// The boxes are checked here; the files go to AVITOOLS_OUT, where
// check_avi_tools.sh reads them with ffprobe and ffmpeg. Each form is
// photographed (build/screenshots/avi-merge.png, avi-convert.png).
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Mp3DriverInstall.h"
#include "FormDriver.h"

namespace {

using namespace program;

const DWORD kJobMs = 180000;  // one job on the emulated machine, at most

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int CountChildren(HWND w, const wchar_t* cls) {
  int n = 0;
  for (HWND c = FindWindowExW(w, nullptr, cls, nullptr); c; c = FindWindowExW(w, c, cls, nullptr)) ++n;
  return n;
}

// The sound format chooser (two combo boxes at least: the format tags and
// their formats): picks the tag holding `tag`, then the format holding
// `format` (or the first), and confirms.
void ChooseSoundFormat(HWND dialog, const std::wstring& tag, const std::wstring& format) {
  auto pick = [](HWND combo, const std::wstring& want) {
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t t[256] = {};
      if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0) < 255) SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t));
      if (std::wstring(t).find(want) != std::wstring::npos) {
        SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
        SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
        return true;
      }
    }
    return false;
  };
  std::vector<HWND> combos;
  for (HWND c = FindWindowExW(dialog, nullptr, L"ComboBox", nullptr); c; c = FindWindowExW(dialog, c, L"ComboBox", nullptr))
    combos.push_back(c);
  // The tags' box, then the formats' box after it (the names' box before
  // them is left alone).
  for (std::size_t i = 0; i < combos.size(); ++i)
    if (pick(combos[i], tag)) {
      Sleep(300);
      if (i + 1 < combos.size() && !pick(combos[i + 1], format)) pick(combos[i + 1], L"");
      break;
    }
  Sleep(200);
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// One form's session: file dialogs get `files` in order (an empty name
// cancels), boxes are confirmed and recorded (No to questions holding one
// of `decline`), the sound format chooser gets MP3, and the form whose
// caption starts with `form` gets `steps` on a thread of its own once it
// shows, then is closed with its `close` button.
struct Scenario {
  std::deque<std::wstring> files;
  std::vector<std::string> boxes;
  std::mutex boxesMu;
  std::vector<std::string> decline;  // questions answered No, each once
  std::wstring form;
  std::function<void(HWND form)> steps;
  const wchar_t* close = L"Button3";
  bool formSeen = false;
  int soundChoosers = 0, videoChoosers = 0;
  std::vector<std::string> Boxes() {
    std::lock_guard<std::mutex> lock(boxesMu);
    return boxes;
  }
  std::size_t BoxCount() {
    std::lock_guard<std::mutex> lock(boxesMu);
    return boxes.size();
  }
};

// Presses a button as a click does; the handler runs inside the send.
void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }
// Ticks or clears a check box as the user's click does.
void Tick(HWND form, const wchar_t* name, bool on) {
  HWND box = ControlNamed(form, name);
  ASSERT_NE(box, nullptr);
  if ((SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED) != on)
    SendMessageTimeoutW(box, BM_CLICK, 0, 0, SMTO_NORMAL, 5000, nullptr);
}
int ListCount(HWND form) { return int(SendMessageW(ControlNamed(form, L"ListBox1"), LB_GETCOUNT, 0, 0)); }

struct Driver {
  ProgramRun& run;
  HWND main;

  void Menu(const std::wstring& path, Scenario& s) {
    ASSERT_TRUE(ChooseMenu(main, path)) << Utf8(path);
    Drive(s);
    EXPECT_TRUE(s.formSeen) << "no form " << Utf8(s.form) << " from " << Utf8(path);
  }

  // Answers the program's windows until the form's steps are done and the
  // program has shown nothing but its main window for a second and a half.
  void Drive(Scenario& s) {
    std::unique_ptr<std::thread> steps;
    std::atomic<bool> done{false};
    AnswerUntilQuiet(
        run.pi.dwProcessId, main, nullptr,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (cls == L"#32770" && FileNameBox(w)) {
            AnswerFileDialog(w, s.files);
          } else if (cls == L"#32770" && CountChildren(w, L"ComboBox") >= 2) {
            ++s.soundChoosers;
            Sleep(300);
            ChooseSoundFormat(w, L"MPEG Layer-3", L"32 kBit/s, 22050 Hz, Mono");
          } else if (cls == L"#32770" && CountChildren(w, L"ComboBox") == 1) {
            ++s.videoChoosers;  // the first compressor: full frames
            Sleep(300);
            PostMessageW(w, WM_COMMAND, IDOK, 0);
          } else if (cls == L"#32770") {
            const std::string said = RecordBox(w, s.boxes, s.boxesMu);
            if (said.empty()) return Handled::LetBe;
            // Each declined question is declined once.
            const auto d = std::find_if(s.decline.begin(), s.decline.end(),
                                        [&](const std::string& q) { return said.find(q) != std::string::npos; });
            const bool no = d != s.decline.end();
            if (no) s.decline.erase(d);
            AnswerBox(w, no);
          } else if (HWND tip = VisibleOnceTip(run.pi.dwProcessId); tip == w) {
            if (TextOf(ControlNamed(tip, L"Memo4")).empty()) return Handled::LetBe;
            {
              std::lock_guard<std::mutex> lock(s.boxesMu);
              s.boxes.push_back("tip:" + Utf8(TextOf(ControlNamed(tip, L"Memo4"))));
            }
            PostMessageW(ControlNamed(tip, L"Button2"), BM_CLICK, 0, 0);
          } else if (cls == L"VidorraForm" && !s.formSeen && title.compare(0, s.form.size(), s.form) == 0) {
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
        // Gone before the next answer, however slow the machine: a dialog
        // seen again would take the next file's name.
        10 * kJobMs, [&] { return s.formSeen && !done; }, 30000);
    if (steps) steps->join();
  }
};

// The progress window while it is shown, else null.
HWND ProgressWindow() {
  HWND wait = nullptr;
  do wait = FindWindowExW(nullptr, wait, L"VidorraForm", L"正在处理");
  while (wait && !IsWindowVisible(wait));
  return wait;
}

std::vector<std::string> Settings(const ProgramFolder& folder) {
  std::vector<std::string> lines(132, "0");
  lines[6] = "1";                   // the stop tip was dismissed
  lines[9] = "RECORDER";
  lines[27] = "2";
  lines[38] = Utf8(folder.work());  // working folder
  lines[59] = "9";
  lines[61] = "SimSun";
  lines[68] = "5";
  return lines;
}

std::wstring Fixture(const char* name) { return WinePath((std::string(AVI_FIXTURES) + "/" + name).c_str()); }

}  // namespace

TEST(AviTools, MergeAndConvertFromTheToolsMenu) {
  const DWORD started = GetTickCount();
  mp3driver::KeepState keep{MP3ACM_PATH};
  ASSERT_TRUE(mp3driver::install(MP3ACM_PATH));
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work();
  for (const char* name : {"m1.avi", "m2.avi", "msize.avi", "mrate.avi", "mnone.avi", "long.avi", "cpcm.avi",
                           "c5.avi", "c20.avi"})
    ASSERT_TRUE(CopyFileW(Fixture(name).c_str(), (work + std::wstring(name, name + strlen(name))).c_str(), FALSE))
        << name;
  const std::wstring out = WinePath(AVITOOLS_OUT) + L"\\";
  for (const wchar_t* name : {L"j2.avi", L"j10.avi", L"jrate.avi", L"jnone.avi", L"jlong.avi", L"cv.avi", L"ca.avi",
                              L"cva.avi", L"c5s.avi", L"c20s.avi"})
    DeleteFileW((out + name).c_str());

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  run.Pump(2000, [] { return false; });  // the first show's tips
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);
  const DWORD programUp = GetTickCount();

  // ---- AVI合成 --------------------------------------------------------------------------
  {
    Scenario s;
    s.form = L"AVI合成";
    s.decline = {u8"播放速度不一致,声音无法合成,是否要继续合成?"};
    s.files = {work + L"m1.avi",  // one file: refused
               work + L"msize.avi", out + L"size.avi",          // another size: stops
               work + L"m2.avi", out + L"j2.avi",               // two files
               work + L"mrate.avi", out + L"jrate-no.avi",      // another rate: No
               out + L"jrate.avi",                              // and Yes
               work + L"mnone.avi", work + L"m1.avi", work + L"mnone.avi", out + L"jnone.avi",
               work + L"long.avi", work + L"long.avi", out + L"jlong.avi"};
    for (int i = 0; i < 11; ++i) s.files.push_back(work + L"m2.avi");
    s.files.push_back(out + L"j10.avi");
    int listed2 = 0, listedNone = 0, listed11 = 0;
    bool closeRefused = false, progressSeen = false;
    std::wstring videoName, audioName;
    s.steps = [&](HWND form) {
      Press(form, L"Button1");
      Press(form, L"Button4");  // one file
      Press(form, L"Button1");
      Press(form, L"Button4");  // msize
      Press(form, L"Button7");  // remove it again (the selection is set below)
      SendMessageW(ControlNamed(form, L"ListBox1"), LB_SETCURSEL, 1, 0);
      Press(form, L"Button7");
      Press(form, L"Button1");
      videoName = TextOf(ControlNamed(form, L"Label4"));
      audioName = TextOf(ControlNamed(form, L"Label3"));
      listed2 = ListCount(form);
      Photograph(form, "avi-merge");
      Press(form, L"Button4");  // m1 + m2
      Press(form, L"Button1");
      Press(form, L"Button4");  // + mrate: No
      Press(form, L"Button4");  // Yes
      Press(form, L"Button2");
      Press(form, L"Button1");  // mnone
      Press(form, L"Button1");  // m1: other sound, not added
      Press(form, L"Button1");  // mnone
      listedNone = ListCount(form);
      Press(form, L"Button4");
      Press(form, L"Button2");
      Press(form, L"Button1");
      Press(form, L"Button1");
      // The long join: the form refuses to close while it runs; closing
      // the progress window cancels it.
      std::thread watcher([&] {
        if (!Until(kJobMs, [] { return ProgressWindow() != nullptr; })) return;
        progressSeen = true;
        PostMessageW(form, WM_CLOSE, 0, 0);
        closeRefused = Until(30000, [&] {
          for (const auto& b : s.Boxes())
            if (b == u8"正在合成,不能关闭") return true;
          return false;
        });
        if (HWND w = ProgressWindow()) PostMessageW(w, WM_CLOSE, 0, 0);
      });
      Press(form, L"Button4");
      watcher.join();
      EXPECT_TRUE(IsWindowVisible(form)) << "the form stayed open";
      Press(form, L"Button2");
      for (int i = 0; i < 11; ++i) Press(form, L"Button1");
      listed11 = ListCount(form);
      Press(form, L"Button4");  // eleven
      Press(form, L"Button7");  // no selection: nothing
      SendMessageW(ControlNamed(form, L"ListBox1"), LB_SETCURSEL, 10, 0);
      Press(form, L"Button7");
      Press(form, L"Button4");  // ten
    };
    d.Menu(L"工具/AVI合成", s);
    EXPECT_EQ(listed2, 2);
    EXPECT_EQ(listedNone, 2);
    EXPECT_EQ(listed11, 11);
    EXPECT_FALSE(videoName.empty());
    EXPECT_EQ(Utf8(audioName), u8"PCM 未压缩");
    EXPECT_TRUE(progressSeen) << "the long join showed no progress window";
    EXPECT_TRUE(closeRefused) << "closing during the join";
    const std::vector<std::string> want = {
        u8"必须加入两个以上的AVI文件进行合成",
        Utf8(work) + u8"msize.avi帧大小不一致,无法合成",
        u8"合成成功",
        Utf8(work) + u8"mrate.avi播放速度不一致,声音无法合成,是否要继续合成?",
        Utf8(work) + u8"mrate.avi播放速度不一致,声音无法合成,是否要继续合成?",
        u8"合成成功",
        u8"此文件视频编码器为:" + Utf8(videoName) + u8",此文件音频编码器为:PCM 未压缩,"
                                                    u8"此文件所用的音频编码器和已加入文件不一致,无法被加入",
        Utf8(work) + u8"mnone.avi不包含音频流,声音无法合成,是否要继续合成?",
        u8"合成成功",
        Utf8(work) + u8"long.avi不包含音频流,声音无法合成,是否要继续合成?",
        u8"正在合成,不能关闭",
        u8"加入的AVI文件不能超过10个",
        u8"合成成功"};
    const std::vector<std::string> got = s.Boxes();
    EXPECT_EQ(got, want);
    for (std::size_t i = 0; i < got.size(); ++i) std::printf("merge box %zu: %s\n", i, got[i].c_str());
    EXPECT_FALSE(Exists(out + L"size.avi"));
    EXPECT_FALSE(Exists(out + L"jrate-no.avi"));
    EXPECT_FALSE(Exists(out + L"jlong.avi")) << "a cancelled join leaves no file";
    for (const wchar_t* name : {L"j2.avi", L"jrate.avi", L"jnone.avi", L"j10.avi"})
      EXPECT_TRUE(Exists(out + name)) << Utf8(name);
    EXPECT_TRUE(s.files.empty());
  }

  // ---- AVI转换 --------------------------------------------------------------------------
  {
    Scenario s;
    s.form = L"AVI转换";
    s.close = L"Button2";
    s.files = {work + L"cpcm.avi", out + L"cv.avi",  // the picture anew
               out + L"ca.avi",                      // the sound to MP3
               out + L"cva.avi",                     // both anew
               work + L"c5.avi", out + L"c5s.avi", work + L"c20.avi", out + L"c20s.avi"};
    std::wstring videoName, audioName, advice;
    s.steps = [&](HWND form) {
      Press(form, L"Button1");
      videoName = TextOf(ControlNamed(form, L"Label4"));
      audioName = TextOf(ControlNamed(form, L"Label5"));
      advice = TextOf(ControlNamed(form, L"Label6"));
      Photograph(form, "avi-convert");
      Press(form, L"Button3");  // nothing chosen
      Tick(form, L"CheckBox1", true);
      Press(form, L"Button3");
      Tick(form, L"CheckBox1", false);
      Tick(form, L"CheckBox2", true);
      Press(form, L"Button3");
      Tick(form, L"CheckBox1", true);
      Press(form, L"Button3");
      Press(form, L"Button1");
      Tick(form, L"CheckBox1", true);
      Press(form, L"Button3");
      Press(form, L"Button1");
      Tick(form, L"CheckBox1", true);
      Press(form, L"Button3");
    };
    d.Menu(L"工具/AVI转换", s);
    EXPECT_FALSE(videoName.empty());
    EXPECT_EQ(Utf8(audioName), u8"PCM 未压缩");
    EXPECT_EQ(Utf8(advice), u8"(建议转换成MPEG Layer-3,使文件更小)");
    EXPECT_EQ(s.videoChoosers, 4);
    EXPECT_EQ(s.soundChoosers, 2);
    const std::string tip =
        u8"tip:原来的音频是PCM未压缩的,建议在下面即将弹出的窗体中'格式'选择MPEG Layer-3,使声音得到比较好的压缩。"
        u8"如果你比较熟悉音频编码器,可以自由设置。";
    const std::vector<std::string> want = {
        u8"请选择要转换的项目", u8"转换成功", tip, u8"转换成功", tip, u8"转换成功", u8"转换成功",
        u8"转换成功,声音强制同步处理失败"};
    const std::vector<std::string> got = s.Boxes();
    EXPECT_EQ(got, want);
    for (std::size_t i = 0; i < got.size(); ++i) std::printf("convert box %zu: %s\n", i, got[i].c_str());
    for (const wchar_t* name : {L"cv.avi", L"ca.avi", L"cva.avi", L"c5s.avi", L"c20s.avi"})
      EXPECT_TRUE(Exists(out + name)) << Utf8(name);
    for (const wchar_t* name : {L"c5s.avi.avi", L"ca.avi.avi", L"ca.avi.v.avi", L"cva.avi.v.avi"})
      EXPECT_FALSE(Exists(out + name)) << Utf8(name) << ": a scratch file stayed";
  }

  std::printf("program up after %lu ms; the tools took %lu ms\n", programUp - started, GetTickCount() - programUp);
  PostMessageW(d.main, WM_CLOSE, 0, 0);
  run.PumpUntilExit(60000);
}
