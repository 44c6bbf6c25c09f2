// The editors in one run of Vidorra.exe, driven from outside as a user
// drives them (the file list, the Tools menu, the editors' buttons, the file
// dialogs), over recordings the test writes from the layout tables behind
// the real player stub; each output is read back by the checkers:
//
//   LX截取      frames 2 .. 4 of a six-frame .lx: the kept lines name the
//               source's records, its sound side file is sliced too;
//               the same cut onto a disk with room for its pictures but
//               not its sound (a small tmpfs mapped as Q:, filled; skipped
//               without root) ends in the message that the sound failed,
//               not "截取成功", and leaves no file;
//   LX合成      two .lx recordings joined: the first's lines, then the second's;
//   EXE截取     a drag on the cut-range bar to a frame between key frames,
//               whose picture, saved as a BMP ("shot"), is the source's; the
//               preview advancing with its sound; frames 2 .. 4 of an EXE with
//               sound, reached by locating and stepping, tried in the player
//               stub (frames 2 .. 4 on the screen) and cut: its replay is the
//               source's; the frame shown saved as a JPEG ("shot.JPG");
//               a long EXE with sound cut while "截取" is pressed again, the
//               form told to close and its other buttons pressed: all
//               refused, the cut whole;
//   EXE合成     the refusals as one table (a version it does not take, a
//               protected EXE, lossy sound, another picture size, another
//               frame rate declined, one and eleven inputs, an input named as
//               the output): each the program's message, no file written;
//               a join of two long EXEs whose progress window is closed
//               mid-job leaves no output; a join of two long EXEs with sound
//               during which "合成(&H)" is pressed again: refused, the join
//               whole; then, in the same form, two EXEs joined: the replay is
//               the first's, then the second's;
//   合成多节EXE two EXEs as titled sections, one title changed, played by
//               the stub section after section;
//   多节EXE提取 both sections written out again, byte for byte the inputs
//               (the same stub).
// Each editor is photographed while it is open (build/screenshots/edit-*.png).
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "../convert/exe_scene.h"
#include "../edit/edit_fixtures.h"
#include "FormDriver.h"
#include "exe_checker.h"
#include "exe_writer.h"
#include "lx_checker.h"
#include "player_run.h"
#include "SmallDisk.h"

namespace {

using namespace program;

const DWORD kJobMs = 300000;  // one editor's job on a loaded emulated machine, at most

void WriteBytes(const std::wstring& path, const Bytes& b) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool StartsWith(const std::wstring& s, const std::wstring& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// One scenario's answers: file dialogs get `files` in order (an empty name
// cancels), boxes are confirmed (Yes or OK) and recorded, and the editor
// whose caption starts with `form` gets `steps` on a thread of its own once
// it shows, then is closed with its `close` button.
struct Scenario {
  std::deque<std::wstring> files;
  std::vector<std::string> boxes;  // under boxesMu: read by the steps as they run
  std::mutex boxesMu;
  std::vector<std::string> decline;  // questions holding one of these are answered No or Cancel
  std::wstring form;
  std::function<void(HWND form)> steps;
  const wchar_t* close = L"Button3";
  bool formSeen = false;
  std::atomic<bool> stepsDone{false};
  std::atomic<int> fileDialogs{0};  // answered so far
};

// Presses a button as a click does (off the driving thread, so the dialogs
// it opens are answered meanwhile).
void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }

struct Driver {
  ProgramRun& run;
  HWND main;

  DWORD pid() const { return run.pi.dwProcessId; }

  // Selects a file of the list as a click does; its handler runs inside the send.
  void Select(const std::wstring& name) {
    Scenario none;
    if (auto send = ListSelection(main, name, kJobMs)) Drive(send, none);
  }
  // Chooses a menu item, then answers until the program is quiet again.
  void Menu(const std::wstring& path, Scenario& s) {
    ASSERT_TRUE(ChooseMenu(main, path)) << Utf8(path);
    Drive([] {}, s);
    EXPECT_TRUE(s.form.empty() || s.formSeen) << "no form " << Utf8(s.form) << " from " << Utf8(path);
  }

  // Runs send on a thread of its own, then answers the program's windows
  // until send has returned and the program is quiet.
  void Drive(const std::function<void()>& send, Scenario& s) {
    std::unique_ptr<std::thread> steps;
    const bool sent = AnswerUntilQuiet(
        pid(), main, send,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (cls == L"#32770" && FileNameBox(w)) {
            AnswerFileDialog(w, s.files);
            ++s.fileDialogs;
          } else if (cls == L"#32770") {
            const std::string said = RecordBox(w, s.boxes, s.boxesMu);
            if (said.empty()) return Handled::LetBe;
            AnswerBox(w, HoldsAny(said, s.decline));
          } else if (VisibleOnceTip(pid()) == w) {
            if (!AnswerTip(pid(), w)) return Handled::LetBe;
          } else if (cls == L"VidorraForm" && !s.formSeen && !s.form.empty() && StartsWith(title, s.form)) {
            s.formSeen = true;
            steps.reset(new std::thread([w, &s] {
              if (s.steps) s.steps(w);
              s.stepsDone = true;
              PostMessageW(ControlNamed(w, s.close), BM_CLICK, 0, 0);
            }));
            return Handled::LetBe;
          } else {
            return Handled::LetBe;  // a form at work, the progress window
          }
          return Handled::Answered;
        },
        kJobMs);
    if (steps) steps->join();
    EXPECT_TRUE(sent) << "the command did not come back";
  }
};

// The colours a player window shows at points of the scene's picture
// (centred in the window), each change noted (R red, B blue, W white),
// looked at until done says so, the window goes or ms pass.
std::vector<std::string> Watch(HWND w, std::vector<POINT> points, DWORD ms,
                               const std::function<bool(const std::vector<std::string>&)>& done) {
  std::vector<std::string> seen(points.size());
  HDC screen = GetDC(nullptr);
  for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < ms && IsWindow(w) && !done(seen); Sleep(10)) {
    RECT c;
    GetClientRect(w, &c);
    for (std::size_t i = 0; i < points.size(); ++i) {
      POINT p = {points[i].x + (c.right > 40 ? (c.right - 40) / 2 : 0), points[i].y + (c.bottom > 30 ? (c.bottom - 30) / 2 : 0)};
      ClientToScreen(w, &p);
      const COLORREF k = GetPixel(screen, p.x, p.y);
      const int r = GetRValue(k), g = GetGValue(k), b = GetBValue(k);
      const char colour = r > 200 && g < 80 && b < 80   ? 'R'
                          : b > 200 && r < 80 && g < 80 ? 'B'
                          : r > 200 && g > 200 && b > 200 ? 'W'
                                                        : '?';
      if (colour != '?' && (seen[i].empty() || seen[i].back() != colour)) seen[i] += colour;
    }
  }
  ReleaseDC(nullptr, screen);
  return seen;
}

// A Watch's end: the colour at point i has been c for a second, ten
// frames long.
std::function<bool(const std::vector<std::string>&)> Holds(std::size_t i, char c) {
  auto since = std::make_shared<DWORD>(0);
  return [=](const std::vector<std::string>& seen) {
    if (seen[i].empty() || seen[i].back() != c) {
      *since = 0;
      return false;
    }
    if (!*since) *since = GetTickCount();
    return GetTickCount() - *since >= 1000;
  };
}

// Points of the scene's 40 x 30 picture: left of the caption, red only
// while the block is at the left edge (frame 0); and red only at frame 3.
const POINT kLeftEdge = {1, 4}, kFrame3 = {16, 4};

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

Bytes MakeExe(scene::Recipe r, const Bytes& stub, const std::function<void(exewrite::Recipe&)>& vary = nullptr) {
  exewrite::Recipe e = scene::recipe(r);
  e.stub = stub;
  if (vary) vary(e);
  return exewrite::build(e);
}

// The names in a folder.
std::set<std::wstring> FilesIn(const std::wstring& folder) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW f;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.insert(f.cFileName);
  while (FindNextFileW(h, &f));
  FindClose(h);
  return names;
}

// LX截取's steps for frames 2 .. 4 of a recording: the head at frame 2,
// the tail at frame 5, then beforeCut, then "截取".
void CutLxFrames2To4(HWND form, const std::function<void()>& beforeCut) {
  SetText(ControlNamed(form, L"Edit1"), L"2");
  Press(form, L"Button10");
  Press(form, L"Button1");
  SetText(ControlNamed(form, L"Edit1"), L"5");
  Press(form, L"Button10");
  Press(form, L"Button2");
  beforeCut();
  Press(form, L"Button3");
}

void ExpectPictures(const std::vector<execheck::Picture>& got, const std::vector<execheck::Picture>& want,
                    const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t n = 0; n < want.size(); ++n) EXPECT_EQ(got[n].px, want[n].px) << what << " frame " << n;
}

}  // namespace

TEST(EditTools, EveryEditorFromItsMenuCutsAndJoins) {
  const DWORD started = GetTickCount();
  SmallDisk disk;  // for a cut onto a full disk
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work();
  const Bytes stub = readAll(WinePath(PLAY_DAT));
  ASSERT_GT(stub.size(), 1000u);

  // .lx: six and four distinct pictures, a side file of a second to a.lx.
  editfix::LxRecipe la;
  la.records = 6;
  editfix::LxRecipe lb;
  lb.records = 4;
  lb.firstPicture = 10;
  const Bytes a = editfix::lx(la), b = editfix::lx(lb);
  WriteBytes(work + L"a.lx", a);
  WriteBytes(work + L"b.lx", b);
  WriteBytes(work + L"a1.wav", exewrite::wav(11025));
  // EXE: five frames with raw sound, four frames without.
  scene::Recipe r1;
  r1.soundPacking = 1;
  r1.wavBytes = 5000;
  scene::Recipe r2;
  r2.frames = 4;
  const Bytes e1 = MakeExe(r1, stub), e2 = MakeExe(r2, stub);
  WriteBytes(work + L"e1.exe", e1);
  WriteBytes(work + L"e2.exe", e2);
  // What the EXE tools refuse, and a long recording for a job to be cancelled.
  {
    scene::Recipe wide = r2, slow = r2, lossy = r2, old = r2, long_ = r2;
    wide.w = 48;
    slow.msPerFrame = 200;
    lossy.soundPacking = 5;
    old.version = 5;
    long_.frames = 1500;
    scene::Recipe longSound = r1;  // 100 s, with its sound
    longSound.frames = 1000;
    longSound.wavBytes = 1000 * 1103;
    WriteBytes(work + L"longs.exe", MakeExe(longSound, stub));
    WriteBytes(work + L"wide.exe", MakeExe(wide, stub));
    WriteBytes(work + L"slow.exe", MakeExe(slow, stub));
    WriteBytes(work + L"lossy.exe", MakeExe(lossy, stub));
    WriteBytes(work + L"old.exe", MakeExe(old, stub));
    WriteBytes(work + L"locked.exe", MakeExe(r2, stub, [](exewrite::Recipe& e) { e.editKey = 1234; }));
    WriteBytes(work + L"long.exe", MakeExe(long_, stub));
  }

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  run.Pump(2000, [] { return false; });  // the first show's tips
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);
  const DWORD programUp = GetTickCount();

  // ---- LX截取: frames 2 .. 4 (lines 1, 2, 3) -------------------------------------------
  {
    Scenario s;
    d.Select(L"a.lx");
    s.form = L"LX截取";
    s.close = L"Button4";
    s.files = {work + L"ac.lx"};
    std::wstring total;
    s.steps = [&](HWND form) {
      total = TextOf(ControlNamed(form, L"Label1"));
      CutLxFrames2To4(form, [&] { Photograph(form, "edit-lx-cut"); });
    };
    d.Menu(L"工具/LX截取", s);
    EXPECT_EQ(total, L"总帧数:6");
    EXPECT_EQ(s.boxes, std::vector<std::string>{u8"截取成功"});
    const lxcheck::ParsedLx in = lxcheck::parseLx(a), out = lxcheck::parseLx(readAll(work + L"ac.lx"));
    EXPECT_EQ(out.header[3], 3);
    const auto want = editfix::lineRecords(in), have = editfix::lineRecords(out);
    ASSERT_EQ(have.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_TRUE(editfix::sameRecord(have[j], want[j + 1])) << "line " << j;
    EXPECT_TRUE(Exists(work + L"ac1.wav")) << "the side file is cut with the pictures";
  }
  // ---- LX截取 onto a full disk: a message, no output ---------------------------------------
  if (disk.ready) {
    Scenario s;
    d.Select(L"a.lx");
    s.form = L"LX截取";
    s.close = L"Button4";
    const std::wstring full = kSmallDrive + L"work\\";
    s.files = {full + L"ac.lx"};
    s.steps = [&](HWND form) { CutLxFrames2To4(form, [] {}); };
    // Room for the pictures (the same cut's .lx above, in whole pages of
    // the tmpfs), none for the sound.
    FillSmallDisk();
    const LONG room = LONG((readAll(work + L"ac.lx").size() + 4095) / 4096 * 4096);
    const HANDLE filler = CreateFileW(kSmallDiskFiller.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(filler, INVALID_HANDLE_VALUE);
    SetFilePointer(filler, -room, nullptr, FILE_END);
    SetEndOfFile(filler);
    CloseHandle(filler);
    d.Menu(L"工具/LX截取", s);
    EXPECT_EQ(s.boxes, std::vector<std::string>{u8"截取声音失败," + Utf8(full) + "ac1.wav"});
    for (const wchar_t* name : {L"ac.lx", L"ac1.wav"}) EXPECT_FALSE(Exists(full + name)) << Utf8(name) << " left behind";
    DeleteFileW(kSmallDiskFiller.c_str());
  } else {
    std::printf("[ skipped ] the cut onto a full disk: mounting a tmpfs needs root\n");
  }
  const DWORD lxCutDone = GetTickCount();

  // ---- LX合成: a then b ------------------------------------------------------------------
  {
    Scenario s;
    s.form = L"LX合成";
    s.files = {work + L"a.lx", work + L"b.lx", work + L"ab.lx"};
    std::atomic<int> listed{0};
    s.steps = [&](HWND form) {
      Press(form, L"Button1");
      Press(form, L"Button1");
      listed = int(SendMessageW(ControlNamed(form, L"ListBox1"), LB_GETCOUNT, 0, 0));
      Photograph(form, "edit-lx-merge");
      Press(form, L"Button4");
    };
    d.Menu(L"工具/LX合成", s);
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(s.files.empty());
    const lxcheck::ParsedLx pa = lxcheck::parseLx(a), pb = lxcheck::parseLx(b);
    const lxcheck::ParsedLx m = lxcheck::parseLx(readAll(work + L"ab.lx"));
    EXPECT_EQ(m.header[3], 10);
    const auto ra = editfix::lineRecords(pa), rb = editfix::lineRecords(pb), rm = editfix::lineRecords(m);
    ASSERT_EQ(rm.size(), 10u);
    for (std::size_t j = 0; j < 6; ++j) EXPECT_TRUE(editfix::sameRecord(rm[j], ra[j])) << "line " << j;
    for (std::size_t j = 0; j < 4; ++j) EXPECT_TRUE(editfix::sameRecord(rm[6 + j], rb[j])) << "line " << 6 + j;
  }
  const DWORD lxMergeDone = GetTickCount();

  // ---- EXE截取: frames 2 .. 4 of e1 (head 1, tail 3) -------------------------------------
  DWORD previewMs = 0, trialMs = 0;
  {
    Scenario s;
    d.Select(L"e1.exe");
    s.form = L"EXE截取";
    s.close = L"Button4";
    s.files = {work + L"shot", work + L"ec.exe", work + L"shot.JPG"};
    std::wstring counts, dragged, previewed, stepped, back;
    std::vector<std::string> trial;
    long soundFrom = -1;
    bool trialEnded = false;
    s.steps = [&](HWND form) {
      counts = TextOf(ControlNamed(form, L"Label1"));
      // A drag on the bar from the first frame to the fourth, a frame after
      // the only key frame; the picture shown is saved without an extension.
      HWND bar = ControlNamed(form, L"Image2");
      RECT r;
      GetClientRect(bar, &r);
      const int x3 = 1 + 3 * (r.right - 2) / 4;
      const struct {
        UINT msg;
        int x;
      } drag[] = {{WM_LBUTTONDOWN, 1}, {WM_MOUSEMOVE, x3}, {WM_LBUTTONUP, x3}};
      for (const auto& m : drag)
        SendMessageTimeoutW(bar, m.msg, m.msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(m.x, 10), SMTO_NORMAL,
                            kJobMs, nullptr);
      dragged = TextOf(ControlNamed(form, L"Edit1"));
      Press(form, L"Button13");
      // The preview from frame 2 runs to the frame before the last, then stops.
      SetText(ControlNamed(form, L"Edit1"), L"2");
      Press(form, L"Button10");
      const DWORD previewAt = GetTickCount();
      Press(form, L"Button8");
      Until(30000, [&] {
        return TextOf(ControlNamed(form, L"Button8")) == L"播放" && TextOf(ControlNamed(form, L"Edit1")) == L"4";
      }, 20);
      previewMs = GetTickCount() - previewAt;
      previewed = TextOf(ControlNamed(form, L"Edit1"));
      // Where in the recording's sound the device's first sound bytes lie:
      // 300 bytes cross a 251-byte block of the fixture's pattern, so they
      // match in one place only.
      const Bytes wav = exewrite::wav(r1.wavBytes);
      const std::size_t run = 300;
      Until(5000, [&] {
        const Bytes played = readAll(WinePath(EDIT_ALSA_HOME "/played.raw"));
        for (std::size_t i = 0; i + run <= played.size() && i < 20000; ++i) {
          const auto at =
              std::search(wav.begin() + 44, wav.end(), played.begin() + long(i), played.begin() + long(i + run));
          if (at != wav.end()) {
            soundFrom = long(at - wav.begin() - 44);
            return true;
          }
        }
        return false;
      }, 20);
      SetText(ControlNamed(form, L"Edit1"), L"2");
      Press(form, L"Button10");
      Press(form, L"Button1");
      Press(form, L"Button6");
      stepped = TextOf(ControlNamed(form, L"Edit1"));
      Press(form, L"Button6");
      Press(form, L"Button5");
      Press(form, L"Button6");
      back = TextOf(ControlNamed(form, L"Edit1"));
      Press(form, L"Button2");
      Photograph(form, "edit-exe-cut");
      // The trial: the recording's own stub plays frames 2 .. 4 and keeps the last.
      const DWORD trialAt = GetTickCount();
      Press(form, L"Button7");
      HWND player = nullptr;
      Until(30000, [&] {
        player = FindWindowW(L"LxPlayerWindow", nullptr);
        return player && IsWindowVisible(player);
      }, 20);
      if (player) {
        trial = Watch(player, {kLeftEdge, kFrame3}, 30000, Holds(1, 'R'));
        PostMessageW(player, WM_KEYDOWN, VK_ESCAPE, 0);
        trialEnded = Until(10000, [&] { return !IsWindow(player); }, 20);
      }
      trialMs = GetTickCount() - trialAt;
      Press(form, L"Button3");
      Press(form, L"Button13");  // the frame shown as a JPEG
    };
    DeleteFileW(WinePath(EDIT_ALSA_HOME "/played.raw").c_str());
    d.Menu(L"工具/EXE截取", s);
    EXPECT_EQ(counts, L"总帧数:5 关键帧数:1");
    EXPECT_EQ(dragged, L"4") << "the drag moves the frame";
    EXPECT_EQ(previewed, L"4") << "the preview advances to the frame before the last";
    // The frame box counts from 1: frame 2 starts 100 ms in, 1,102 bytes of
    // 8-bit sound at 11,025 bytes a second; within half a frame.
    EXPECT_NEAR(soundFrom, 1102, 551) << "the preview's sound starts elsewhere than at the frame shown (-1: not at all)";
    EXPECT_EQ(stepped, L"3");
    EXPECT_EQ(back, L"4");
    EXPECT_EQ(trial.size(), 2u) << "no player window for the trial";
    if (trial.size() == 2) {
      EXPECT_EQ(trial[0].find('R'), std::string::npos) << "the trial showed frame 1: " << trial[0];
      EXPECT_EQ(trial[1].empty() ? ' ' : trial[1].back(), 'R') << "the trial ends elsewhere than frame 4: " << trial[1];
      EXPECT_TRUE(trialEnded) << "Esc did not end the trial";
    }
    EXPECT_EQ(s.boxes, std::vector<std::string>{u8"截取成功"});
    const std::vector<execheck::Picture> all = scene::pictures(e1);
    // The dragged-to frame as shown: the source's frame 3 but for the cursor.
    const Bytes jpg = readAll(work + L"shot.JPG"), bmp = readAll(work + L"shot.bmp");
    ASSERT_GT(jpg.size(), 2u);
    EXPECT_TRUE(jpg[0] == 0xFF && jpg[1] == 0xD8) << "shot.JPG is a JPEG";
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_TRUE(bmp[0] == 'B' && bmp[1] == 'M');
    EXPECT_EQ(get32(bmp, 18), 40);
    EXPECT_EQ(get32(bmp, 22), 30);
    ASSERT_EQ(get16(bmp, 28), 24);
    ASSERT_GE(bmp.size(), 54u + 30u * 120u);
    int differ = 0, outsideCursor = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const uint8_t* px = &bmp[std::size_t(get32(bmp, 10)) + std::size_t(29 - y) * 120 + std::size_t(x) * 3];
        const uint16_t shown = uint16_t((px[2] >> 3) << 11 | (px[1] >> 2) << 5 | px[0] >> 3);
        if (shown == all[3].px[std::size_t(y * 40 + x)]) continue;
        ++differ;
        outsideCursor += x < scene::cursorX(3) || x >= scene::cursorX(3) + 2 || y < scene::cursorY(3) || y >= scene::cursorY(3) + 2;
      }
    EXPECT_EQ(outsideCursor, 0) << differ << " pixels differ from the source's frame 4";
    const execheck::ParsedExe p = execheck::parseExe(readAll(work + L"ec.exe"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header[3], 3);
    EXPECT_GT(p.soundEnd, p.soundStart) << "the sound is cut with the pictures";
    ExpectPictures(execheck::replay(p), {all.begin() + 1, all.begin() + 4}, "EXE cut");
  }
  // ---- EXE截取 while its cut runs: "截取" again, "打开", closing ------------------------
  {
    Scenario s;
    d.Select(L"longs.exe");
    s.form = L"EXE截取";
    s.close = L"Button4";
    // A second cut that started would take the second name.
    s.files = {work + L"lc.exe", work + L"inner.exe"};
    TriesDuringJob tries(kJobMs);
    tries.label = L"开始截取影像";
    tries.buttons = {L"Button3", L"Button9"};
    int dialogsAfter = -1;
    s.steps = [&](HWND form) {
      SetText(ControlNamed(form, L"Edit1"), L"999");
      Press(form, L"Button10");
      Press(form, L"Button2");
      tries.Start(form, d.main);
      Press(form, L"Button3");
      dialogsAfter = s.fileDialogs;
      tries.Expect(form, d.main);
    };
    d.Menu(L"工具/EXE截取", s);
    EXPECT_EQ(dialogsAfter, 1) << "a press during the cut opened a dialog";
    EXPECT_FALSE(Exists(work + L"inner.exe")) << "a second cut ran inside the first";
    EXPECT_EQ(s.boxes, std::vector<std::string>{u8"截取成功"});
    const Bytes source = readAll(work + L"longs.exe");
    const execheck::ParsedExe p = execheck::parseExe(readAll(work + L"lc.exe"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header[3], 999);
    EXPECT_GT(p.soundEnd, p.soundStart) << "the cut lost its sound";
    const std::vector<execheck::Picture> all = scene::pictures(source);
    ExpectPictures(execheck::replay(p), {all.begin(), all.begin() + 999}, "EXE cut during presses");
  }
  const DWORD exeCutDone = GetTickCount();

  // ---- EXE合成: the refusals, a cancelled join, then e1 then e2 --------------------------
  DWORD cancelMs = 0;
  {
    // The rows in turn on one list (emptied first when clear is set): the
    // files added, then 合成 pressed when merge is set (saved as saveAs
    // when the save dialog is reached); the list's length after.
    const std::vector<std::wstring> tenMore(10, L"e2.exe");
    const struct {
      const char* why;
      bool clear;
      std::vector<std::wstring> add;
      bool merge;
      std::wstring saveAs;
      std::string says;
      int listed;
    } refusals[] = {
        {"a version it does not take", false, {L"old.exe"}, false, L"", u8"此EXE不是最新版的录像文件，不能使用此功能", 0},
        {"protected", false, {L"locked.exe"}, false, L"", u8"此EXE已经加密过，无法进行编辑", 0},
        {"lossy sound", false, {L"lossy.exe"}, false, L"", u8"声音是有损压缩的EXE不支持此操作", 0},
        {"one input", false, {L"e2.exe"}, true, L"", u8"必须加入两个以上的EXE文件进行合成", 1},
        {"another size", false, {L"wide.exe"}, false, L"", u8"此EXE文件的图象大小和已加入的文件不一致，不能被加入", 1},
        {"another rate, declined", false, {L"slow.exe"}, false, L"", u8"此EXE文件的每秒帧数和第一个文件不同，是否确认要加入?", 1},
        {"eleven inputs", false, tenMore, true, L"", u8"加入的EXE文件不能超过10个", 11},
        {"an input as the output", true, {L"e1.exe", L"e2.exe"}, true, L"e2.exe", u8"无法覆盖 ", 2},
    };
    Scenario s;
    s.form = L"EXE合成";
    s.decline = {u8"每秒帧数"};
    for (const auto& row : refusals) {
      for (const std::wstring& f : row.add) s.files.push_back(work + f);
      if (!row.saveAs.empty()) s.files.push_back(work + row.saveAs);
    }
    for (const wchar_t* f : {L"long.exe", L"long.exe", L"cancelled.exe", L"longs.exe", L"longs.exe", L"ll.exe",
                             L"e1.exe", L"e2.exe", L"e12.exe"})
      s.files.push_back(work + f);
    const std::set<std::wstring> before = FilesIn(work);
    std::vector<std::string> said(std::size(refusals));
    std::vector<int> listed(std::size(refusals));
    std::set<std::wstring> afterRefusals;
    std::wstring cancelledLabel;
    bool progressGone = false;
    TriesDuringJob busyTries(kJobMs);
    busyTries.label = L"正在合成第";
    busyTries.buttons = {L"Button4", L"Button1", L"Button2"};
    int busyDialogs = -1;
    s.steps = [&](HWND form) {
      HWND list = ControlNamed(form, L"ListBox1");
      for (std::size_t i = 0; i < std::size(refusals); ++i) {
        std::size_t seen;
        {
          std::lock_guard<std::mutex> lock(s.boxesMu);
          seen = s.boxes.size();
        }
        if (refusals[i].clear) Press(form, L"Button2");
        for (std::size_t k = 0; k < refusals[i].add.size(); ++k) Press(form, L"Button1");
        if (refusals[i].merge) Press(form, L"Button4");
        listed[i] = int(SendMessageW(list, LB_GETCOUNT, 0, 0));
        std::lock_guard<std::mutex> lock(s.boxesMu);
        for (std::size_t k = seen; k < s.boxes.size(); ++k) said[i] += (k > seen ? " | " : "") + s.boxes[k];
      }
      afterRefusals = FilesIn(work);
      // A join of two long EXEs, its progress window closed once it shows
      // the first file's frames going.
      Press(form, L"Button2");
      Press(form, L"Button1");
      Press(form, L"Button1");
      std::atomic<bool> joined{false};
      std::thread closer([&] {
        while (!joined) {
          Sleep(10);
          HWND wait = ShownProgressWindow();
          wchar_t label[128] = {};
          if (!wait || !GetWindowTextW(ControlNamed(wait, L"Label1"), label, 128)) continue;
          if (!StartsWith(label, L"正在合成第")) continue;
          cancelledLabel = label;
          PostMessageW(ControlNamed(wait, L"SpeedButton1"), BM_CLICK, 0, 0);
          return;
        }
      });
      const DWORD at = GetTickCount();
      Press(form, L"Button4");
      cancelMs = GetTickCount() - at;
      joined = true;
      closer.join();
      progressGone = Until(5000, [] { return ShownProgressWindow() == nullptr; }, 20);
      // Two long EXEs with sound joined while "合成(&H)" is pressed again.
      Press(form, L"Button2");
      Press(form, L"Button1");
      Press(form, L"Button1");
      busyTries.Start(form, d.main);
      const int dialogsBefore = s.fileDialogs;
      Press(form, L"Button4");
      busyDialogs = s.fileDialogs - dialogsBefore;
      busyTries.Expect(form, d.main);
      // The same form joins again.
      Press(form, L"Button2");
      Press(form, L"Button1");
      Press(form, L"Button1");
      Photograph(form, "edit-exe-merge");
      Press(form, L"Button4");
    };
    d.Menu(L"工具/EXE合成", s);
    EXPECT_TRUE(s.files.empty());
    for (std::size_t i = 0; i < std::size(refusals); ++i) {
      EXPECT_NE(said[i].find(refusals[i].says), std::string::npos)
          << refusals[i].why << ": said " << said[i];
      EXPECT_EQ(listed[i], refusals[i].listed) << refusals[i].why;
    }
    EXPECT_EQ(afterRefusals, before) << "a refusal wrote a file";
    EXPECT_EQ(readAll(work + L"e2.exe"), e2) << "an input named as the output is left as it was";
    EXPECT_FALSE(cancelledLabel.empty()) << "the progress window was not seen at work";
    EXPECT_FALSE(Exists(work + L"cancelled.exe")) << "a cancelled join left its output";
    EXPECT_TRUE(progressGone) << "the progress window stays after the cancel";
    EXPECT_EQ(busyDialogs, 1) << "a press during the join opened a dialog";
    {
      const Bytes longs = readAll(work + L"longs.exe"), joined = readAll(work + L"ll.exe");
      const execheck::ParsedExe in = execheck::parseExe(longs), p = execheck::parseExe(joined);
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.header[3], 2000);
      // Both inputs' sound, each within a frame (1,103 bytes) of its own.
      const Bytes one = execheck::unpackSound(longs, in), both = execheck::unpackSound(joined, p);
      EXPECT_NEAR(double(both.size()), 2.0 * double(one.size()) - 44, 2 * 1103) << "the join lost sound";
      std::vector<execheck::Picture> want = scene::pictures(longs);
      const std::vector<execheck::Picture> second = want;
      want.insert(want.end(), second.begin(), second.end());
      ExpectPictures(execheck::replay(p), want, "EXE merge during presses");
    }
    const execheck::ParsedExe p = execheck::parseExe(readAll(work + L"e12.exe"));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.header[3], 9);
    std::vector<execheck::Picture> want = scene::pictures(e1);
    for (const auto& pic : scene::pictures(e2)) want.push_back(pic);
    ExpectPictures(execheck::replay(p), want, "EXE merge");
  }
  const DWORD exeMergeDone = GetTickCount();

  // ---- 合成多节EXE, then 多节EXE提取 -----------------------------------------------------
  {
    Scenario s;
    s.form = L"合成多节EXE";
    s.files = {work + L"e1.exe", work + L"e2.exe", work + L"m.exe"};
    s.steps = [&](HWND form) {
      Press(form, L"Button1");
      Press(form, L"Button1");
      SetText(ControlNamed(form, L"Edit1"), L"Second");  // the last added is the one selected
      Press(form, L"Button8");
      Photograph(form, "edit-multi-exe");
      Press(form, L"Button4");
    };
    d.Menu(L"工具/合成多节EXE", s);
    EXPECT_EQ(s.boxes, std::vector<std::string>{u8"合成成功"});
    const execheck::ParsedMulti m = execheck::parseMulti(readAll(work + L"m.exe"));
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.sections.size(), 2u);
    EXPECT_EQ(m.sections[0].title, "e1");
    EXPECT_EQ(m.sections[1].title, "Second");
    // The stub plays the sections one after the other and keeps the last
    // picture: the second's frame 4, not the first's frame 5.
    checkers::PlayerRun play(work + L"m.exe", L"nowav");
    ASSERT_TRUE(play.waitStarted());
    HWND w = play.window();
    ASSERT_NE(w, nullptr);
    const std::vector<std::string> seen = Watch(w, {kLeftEdge, kFrame3}, 30000, Holds(1, 'R'));
    EXPECT_EQ(seen[1].empty() ? ' ' : seen[1].back(), 'R') << "the second section did not play: " << seen[0] << " "
                                                             << seen[1];
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(play.waitExit(10000), 0);
  }
  {
    Scenario s;
    d.Select(L"m.exe");
    s.form = L"多节EXE提取";
    std::vector<std::wstring> titles;
    s.steps = [&](HWND form) {
      HWND list = ControlNamed(form, L"ListBox1");
      for (LRESULT i = 0, n = SendMessageW(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
        wchar_t t[MAX_PATH] = {};
        if (SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH) SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
        titles.push_back(t);
      }
      Photograph(form, "edit-multi-exe-extract");
      Press(form, L"Button4");
    };
    d.Menu(L"工具/多节EXE提取", s);
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"e1", L"Second"}));
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    EXPECT_EQ(readAll(work + L"m-1.exe"), e1) << "the same stub gives the input back";
    EXPECT_EQ(readAll(work + L"m-2.exe"), e2);
  }
  const DWORD multiDone = GetTickCount();

  std::printf("[ times ] program up %lu ms; LX cut %lu; LX merge %lu; EXE cut %lu (preview %lu, trial %lu); "
              "EXE merge %lu (cancelled job %lu); sections %lu; total %lu\n",
              programUp - started, lxCutDone - programUp, lxMergeDone - lxCutDone, exeCutDone - lxMergeDone, previewMs,
              trialMs, exeMergeDone - exeCutDone, cancelMs, multiDone - exeMergeDone, GetTickCount() - started);
  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(60000);
}
