// The tools that read EXE recordings, in one run of Vidorra.exe driven from
// outside as a user drives it (the file list, the menus, the tool forms,
// the dialogs), over recordings the test writes from the layout tables
// behind the real player stub: sound before, after or none, packings 1 and
// 2, cursor or none, icons stored only when they change, updates reaching
// outside the picture, JPEG, one frame, version 5 and three sections. The
// program folder's play.dat is a padded stub of another size.
//
//   EXE to AVI: the AVIs, with the pictures every sample must show (the
//     checker's replay with the 2 x 2 cursor, the caption's corner left to
//     a look for its text) and the fitted sound, go to EXETOOLS_OUT for
//     check_exe_avi.sh (ffprobe, ffmpeg); a cancelled codec dialog leaves
//     no file.
//   EXE to .lx: read by the .lx checker against the replay, icons in full,
//     the mouse list unchanged, side file 1 the fitted sound.
//   Protection: both modes, one and three sections; unscrambled with the
//     key the replays equal the source's; the tools refuse the result; the
//     stub plays them (the password typed, a wrong one refused, twenty
//     Chinese characters of which the first ten count).
//   Player upgrade: every byte as the rebasing rule says, the version 5
//     caption scrambled; the results play.
//   Caption: only its 80 bytes change, a cancel writes nothing, and the
//     dialog has the recorder's caption again afterwards.
//   The program's own recording: the test scene recorded by the hot key
//     straight into an EXE, then to an AVI (its samples the checker's
//     replay, its sound the EXE's, for check_exe_avi.sh) and to an .lx
//     (every frame the replay, side file 1 the EXE's sound).
// The forms and the codec tip are photographed for scripts/screenshots.
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <thread>

#include "../convert/exe_scene.h"
#include "FormDriver.h"
#include "exe_checker.h"
#include "exe_writer.h"
#include "lx_checker.h"
#include "player_run.h"
#include "scene_run.h"

namespace {

using namespace program;

const DWORD kJobMs = 300000;  // one tool's run on the emulated machine, at most

std::string OutDir() { return EXETOOLS_OUT; }
std::wstring OutPath(const std::string& name) { return WinePath((OutDir() + "/" + name).c_str()); }

void Photograph(const char* name) {
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(UnixCommand(nullptr, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"))
      << name;
}

Bytes ReadBytes(const std::wstring& path) { return readAll(path); }
void WriteBytes(const std::wstring& path, const Bytes& b) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring Wide(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring w(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &w[0], n);
  w.resize(std::size_t(n - 1));
  return w;
}
// ---- the fixtures --------------------------------------------------------------------

// The recordings of the working folder, behind the real stub.
struct Fixture {
  scene::Recipe recipe;
  Bytes bytes;
};
Fixture Make(const scene::Recipe& r, const Bytes& stub) {
  exewrite::Recipe e = scene::recipe(r);
  e.stub = stub;
  return {r, exewrite::build(e)};
}

// What the sound fitting makes of the fixture's WAV: cut or padded (8 bits:
// the mean of the first 10,000 samples) to byte rate x ms / 1000, even.
Bytes FittedWav(const scene::Recipe& r) {
  const Bytes wav = exewrite::wav(r.wavBytes);
  const int64_t ms = int64_t(r.frames) * r.msPerFrame;
  std::size_t want = std::size_t(float(double(11025 * ms) * 0.001));
  want -= want % 2;
  Bytes out(wav.begin(), wav.begin() + 44);
  const std::size_t have = wav.size() - 44;
  out.insert(out.end(), wav.begin() + 44, wav.begin() + 44 + long(std::min(want, have)));
  if (want > have) {
    uint64_t sum = 0;
    const std::size_t n = std::min<std::size_t>(have, 10000);
    for (std::size_t i = 0; i < n; ++i) sum += wav[44 + i];
    out.insert(out.end(), want - have, uint8_t(sum / n));
  }
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = uint8_t(uint32_t(want + 36) >> (8 * i));
    out[40 + i] = uint8_t(uint32_t(want) >> (8 * i));
  }
  return out;
}

// ---- driving the program --------------------------------------------------------------

struct TitledQuery {
  DWORD pid;
  std::wstring title;
  bool visibleOnly;
  HWND found;
};
BOOL CALLBACK MatchTitled(HWND w, LPARAM p) {
  auto* q = reinterpret_cast<TitledQuery*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != q->pid || (q->visibleOnly && !IsWindowVisible(w)) || TextOf(w) != q->title) return TRUE;
  q->found = w;
  return FALSE;
}
HWND TopWindowTitled(DWORD pid, const std::wstring& title, bool visibleOnly = true) {
  TitledQuery q{pid, title, visibleOnly, nullptr};
  EnumWindows(MatchTitled, reinterpret_cast<LPARAM>(&q));
  return q.found;
}

bool IsCodecDialog(HWND w) { return ClassOf(w) == L"#32770" && FindWindowExW(w, nullptr, L"ComboBox", nullptr); }

// One scenario's answers: file dialogs get `files` in order (an empty name
// cancels), the codec dialog picks its first entry or is cancelled, boxes
// are confirmed (Yes where they ask) and recorded; forms get onForm once per
// showing, and `done` after each form's job tells when to close it.
struct Scenario {
  std::deque<std::wstring> files;
  std::deque<bool> codecs;  // true: the first entry, confirmed; false: cancel
  std::vector<std::string> boxes;
  std::vector<std::string> proposed;  // what each file dialog proposed
  std::vector<std::string> tips;
  std::function<void(HWND form, const std::wstring& title)> onForm;
  std::function<void(HWND tip)> onTip;
};

struct Driver {
  ProgramRun& run;
  HWND main;

  DWORD pid() const { return run.pi.dwProcessId; }
  HWND Control(const wchar_t* name) const { return ControlNamed(main, name); }

  // Selects a file of the list as a click does; its handler runs inside the send.
  void Select(const std::wstring& name, Scenario& s) {
    if (auto send = ListSelection(main, name, kJobMs)) Drive(send, s);
  }
  // Chooses a menu item, then answers until the program is quiet again.
  void Menu(const std::wstring& path, Scenario& s) {
    ASSERT_TRUE(ChooseMenu(main, path)) << Utf8(path);
    Drive([] {}, s);
  }

  // Runs send on a thread of its own, then answers the program's windows
  // until send has returned and the program has shown nothing but its main
  // window, enabled, for a second and a half.
  void Drive(const std::function<void()>& send, Scenario& s) {
    std::map<HWND, bool> formsSeen;
    const bool sent = AnswerUntilQuiet(
        pid(), main, send,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (cls == L"#32770" && FileNameBox(w)) {
            std::wstring proposed;
            for (DWORD t0 = GetTickCount(); proposed.empty() && GetTickCount() - t0 < 3000; Sleep(50))
              proposed = TextOf(FileNameBox(w));
            s.proposed.push_back(Utf8(proposed));
            AnswerFileDialog(w, s.files);
          } else if (IsCodecDialog(w)) {
            const bool take = !s.codecs.empty() && s.codecs.front();
            if (!s.codecs.empty()) s.codecs.pop_front();
            HWND combo = FindWindowExW(w, nullptr, L"ComboBox", nullptr);
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            SendMessageW(w, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
            Sleep(200);
            PostMessageW(w, WM_COMMAND, take ? IDOK : IDCANCEL, 0);
          } else if (cls == L"#32770") {
            const std::wstring text = BoxText(w);
            if (text.empty()) return Handled::LetBe;
            s.boxes.push_back(Utf8(text));
            AnswerBox(w, false);
          } else if (HWND tip = VisibleOnceTip(pid()); tip == w) {
            const std::wstring text = TextOf(ControlNamed(tip, L"Memo4"));
            if (text.empty()) return Handled::LetBe;
            s.tips.push_back(Utf8(text));
            if (s.onTip) s.onTip(tip);
            PostMessageW(ControlNamed(tip, L"Button2"), BM_CLICK, 0, 0);
          } else if (title == L"正在处理") {
            return Handled::LetBe;  // the progress window: the job runs
          } else if (cls == L"VidorraForm") {
            if (!formsSeen[w]) {
              formsSeen[w] = true;
              if (s.onForm) s.onForm(w, title);
            }
            return Handled::LetBe;
          } else {
            return Handled::LetBe;
          }
          return Handled::Answered;
        },
        kJobMs);
    EXPECT_TRUE(sent) << "the command did not come back";
  }

  // Presses a button of a form through its parent, on a thread: the
  // handler runs inside the send, which comes back when it is done.
  static void PressAndWait(HWND form, const wchar_t* name, std::atomic<bool>& done) {
    HWND button = ControlNamed(form, name);
    std::thread([form, button, &done] {
      DWORD_PTR r = 0;
      SendMessageTimeoutW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), LPARAM(button), SMTO_NORMAL,
                          kJobMs, &r);
      done = true;
    }).detach();
  }
};

void Click(HWND control) { PostMessageW(control, BM_CLICK, 0, 0); }

// A tool form's run: onOpen sets its controls, then each job is "转换"
// pressed and waited for; the form is then closed.
struct ToolRun {
  std::function<void(HWND form)> onOpen;
  int jobs = 1;
};

std::function<void(HWND, const std::wstring&)> ToolForm(const std::wstring& title, ToolRun tool) {
  return [title, tool](HWND form, const std::wstring& t) {
    if (t != title) return;
    if (tool.onOpen) tool.onOpen(form);
    std::thread([form, tool] {
      for (int i = 0; i < tool.jobs; ++i) {
        std::atomic<bool> done{false};
        Driver::PressAndWait(form, L"Button3", done);
        for (DWORD t0 = GetTickCount(); !done && GetTickCount() - t0 < kJobMs; Sleep(100)) {
        }
      }
      Click(ControlNamed(form, L"Button2"));
    }).detach();
  };
}

// ---- the AVI's expected pictures for the host check -----------------------------------

// The frame with its 2 x 2 cursor of the given colour at (x, y).
execheck::Picture WithCursor(execheck::Picture p, int x, int y, uint32_t rgb) {
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx)
      if (x + dx >= 0 && y + dy >= 0 && x + dx < p.w && y + dy < p.h)
        p.px[std::size_t(y + dy) * p.w + (x + dx)] = framecheck::to565(rgb);
  return p;
}

// The samples of the AVI of a fixture, as 5-6-5 pictures.
std::vector<execheck::Picture> AviSamples(const Fixture& f, int e) {
  const scene::Recipe& r = f.recipe;
  const std::vector<execheck::Picture> replay = scene::pictures(f.bytes, r.soundFirst);
  auto colour = [](int n) { return n < 3 ? 0xFFFFFFu : 0x00FF00u; };
  auto frame = [&](int n) {
    return r.cursor ? WithCursor(replay[std::size_t(n)], scene::cursorX(n), scene::cursorY(n), colour(n))
                    : replay[std::size_t(n)];
  };
  // Frames with a mouse event: every eighth line of the list, from line 0.
  const std::vector<std::string> mouse = execheck::lines(r.mouse);
  std::vector<execheck::Picture> out{frame(0)};
  for (int d = 1; d < r.frames; ++d) {
    bool event = false;
    for (std::size_t i = 0; i < mouse.size(); i += 8) event |= std::atoi(mouse[i].c_str()) == d;
    const int hold = event ? e / 2 : 0;
    const float cx = float(scene::cursorX(d - 1)), cy = float(scene::cursorY(d - 1));
    const float nx = float(scene::cursorX(d)), ny = float(scene::cursorY(d));
    const bool moves = cx != -1000 && nx != -1000;
    for (int g = 1; g < e; ++g) {
      float x = cx, y = cy;
      if (moves && g > hold) {
        x = cx + (nx - cx) * float(g) / float(e);
        y = cy + (ny - cy) * float(g) / float(e);
      }
      out.push_back(WithCursor(replay[std::size_t(d - 1)], int(x), int(y), colour(d - 1)));
    }
    out.push_back(frame(d));
  }
  return out;
}

// name.expect: the samples as 24-bit RGB, each channel as a 5-5-5 picture
// keeps it; the manifest line: name, rate, samples, width, height, the WAV
// (or -) and the caption's corner to look for text in (or -).
void WriteExpected(const std::string& name, const std::vector<execheck::Picture>& samples, const std::string& rate,
                   const std::string& wav, const std::string& captionBox) {
  Bytes rgb;
  for (const execheck::Picture& p : samples)
    for (uint16_t c : p.px) {
      const uint32_t r5 = c >> 11, g5 = (c >> 6) & 31, b5 = c & 31;  // green loses its low bit
      for (uint32_t v : {r5, g5, b5}) rgb.push_back(uint8_t(v << 3 | v >> 2));
    }
  WriteBytes(OutPath(name + ".expect"), rgb);
  std::ofstream m(OutPath(name + ".manifest").c_str(), std::ios::binary);
  m << name << " " << rate << " " << samples.size() << " " << samples[0].w << " " << samples[0].h << " " << wav << " "
    << captionBox << "\n";
}

// The region the program records the test scene in.
constexpr int kSceneLeft = 200, kSceneTop = 150, kSceneW = 600, kSceneH = 100;

std::vector<std::string> Settings(const ProgramFolder& folder) {
  std::vector<std::string> lines(132, "0");
  lines[0] = "1", lines[2] = "1";  // Ctrl+Shift with F5 F6 F7 F8
  lines[3] = "F5", lines[4] = "F6", lines[5] = "F7", lines[73] = "F8";
  lines[6] = "1";                    // the stop tip was dismissed
  lines[9] = "RECORDER";             // the recorder's custom caption
  lines[25] = "2";                   // new EXEs: run-length code + zlib 9
  lines[27] = "2";                   // sound packed in zlib chunks
  lines[30] = "1";                   // record sound,
  lines[42] = "2", lines[43] = "2";  // 16 bits, 11025 Hz
  lines[34] = "1", lines[37] = "1";  // straight into an EXE
  lines[38] = Utf8(folder.work());   // working folder
  lines[59] = "9";
  lines[61] = "SimSun";
  lines[68] = "5";                   // frames per second
  return lines;
}

// The protection's key text of a trailer's key (edit lock: its decimal).
Bytes EditKeyText(int32_t key) { return execheck::keyTextOf(std::to_string(key)); }

}  // namespace

TEST(ExeTools, EveryToolOverTableWrittenRecordings) {
  const DWORD started = GetTickCount();
  for (const char* ext : {".avi", ".expect", ".manifest", ".wav"}) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(OutPath(std::string("*") + ext).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) continue;
    do DeleteFileW(OutPath(Utf8(fd.cFileName)).c_str());
    while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  ProgramFolder folder;
  const Bytes stub = ReadBytes(WinePath(PLAY_DAT));
  folder.Copy(PLAY_PADDED, L"play.dat");
  const Bytes padded = ReadBytes(folder.path(L"play.dat"));
  ASSERT_GT(stub.size(), 1000u);
  ASSERT_NE(stub.size(), padded.size());
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work();

  // a: 66 ms, sound after the pictures in zlib chunks (cut to the frames),
  //    a click at frame 4, rectangles past the edges, the caption "AB".
  scene::Recipe ra;
  ra.w = 96;
  ra.h = 64;
  ra.msPerFrame = 66;
  ra.soundPacking = 2;
  ra.wavBytes = 6000;
  ra.outside = true;
  ra.caption = "AB";
  ra.mouse = "4\r\n5\r\n6\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";
  // b: no cursor, raw sound before the pictures (padded), no caption.
  scene::Recipe rb;
  rb.w = 96;
  rb.h = 64;
  rb.frames = 4;
  rb.cursor = false;
  rb.codec = 1;
  rb.soundPacking = 1;
  rb.soundFirst = true;
  rb.wavBytes = 2000;
  rb.caption = "";
  // one: a single frame, no sound.
  scene::Recipe rone;
  rone.frames = 1;
  rone.codec = 2;
  // j: JPEG frames, a key frame.
  scene::Recipe rj;
  rj.codec = 0;
  rj.frames = 4;
  rj.keyFrame = 2;
  rj.soundPacking = 1;
  // v5: an old recording, its caption in clear, sound first.
  scene::Recipe rv5 = rb;
  rv5.version = 5;
  rv5.caption = "old";
  const Fixture a = Make(ra, stub), b = Make(rb, stub), one = Make(rone, stub), j = Make(rj, stub),
                v5 = Make(rv5, stub);
  // m3: three sections written behind stubs of three sizes.
  std::vector<Bytes> parts;
  const std::vector<std::size_t> partStubs = {64, 80, 100};
  for (std::size_t i = 0; i < 3; ++i) {
    scene::Recipe r = i == 0 ? ra : i == 1 ? rb : rone;
    r.stubSize = partStubs[i];
    parts.push_back(scene::build(r));
  }
  const Bytes m3 = exewrite::buildMulti(stub, parts, partStubs);
  struct File {
    const wchar_t* name;
    const Bytes* bytes;
  };
  for (const File& f : {File{L"a.exe", &a.bytes}, File{L"b.exe", &b.bytes}, File{L"one.exe", &one.bytes},
                        File{L"j.exe", &j.bytes}, File{L"v5.exe", &v5.bytes}, File{L"m3.exe", &m3},
                        File{L"cap1.exe", &a.bytes}, File{L"cap2.exe", &one.bytes}, File{L"cap3.exe", &b.bytes},
                        File{L"cap4.exe", &a.bytes}})
    WriteBytes(work + f.name, *f.bytes);
  // An old .lx with side files 2 and 3 where j.lx goes: replaced with them.
  for (const wchar_t* old : {L"j.lx", L"j2.wav", L"j3.wav"}) WriteBytes(work + old, Bytes(100, 'o'));

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  run.Pump(2000, [] { return false; });  // the first show's tips
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);
  const DWORD programUp = GetTickCount();

  // ---- EXE to AVI -------------------------------------------------------------------
  {
    Scenario s;
    d.Select(L"a.exe", s);
    s.files = {work + L"a.avi"};
    s.codecs = {true};
    s.onTip = [](HWND) { Photograph("exe2avi-codec-tip"); };
    std::wstring rate, edit1;
    bool expansionOn = false;
    s.onForm = ToolForm(L"EXE转成AVI", {[&](HWND form) {
                                          edit1 = TextOf(ControlNamed(form, L"Edit1"));
                                          rate = TextOf(ControlNamed(form, L"Label2"));
                                          expansionOn = IsWindowEnabled(ControlNamed(form, L"CheckBox1"));
                                          Click(ControlNamed(form, L"CheckBox1"));
                                          SetText(ControlNamed(form, L"Edit2"), L"3");
                                          Sleep(300);
                                          Photograph("exe2avi");
                                        }});
    d.Menu(L"工具/EXE转成AVI", s);
    EXPECT_EQ(edit1, work + L"a.exe");
    EXPECT_EQ(rate, L"15帧/秒");
    EXPECT_TRUE(expansionOn);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    ASSERT_EQ(s.tips.size(), 1u);
    EXPECT_NE(s.tips[0].find("Microsoft Video 1"), std::string::npos);
    ASSERT_TRUE(Exists(work + L"a.avi"));
    CopyFileW((work + L"a.avi").c_str(), OutPath("a.avi").c_str(), FALSE);
    WriteBytes(OutPath("a.wav"), FittedWav(ra));
    WriteExpected("a", AviSamples(a, 3), "500/11", "a.wav", "0 0 40 20");  // 3000 / 66
  }
  {
    Scenario s;
    d.Select(L"b.exe", s);
    s.files = {work + L"b.avi"};
    s.codecs = {true};
    bool expansionOn = true;
    s.onForm = ToolForm(L"EXE转成AVI", {[&](HWND form) {
                                          expansionOn = IsWindowEnabled(ControlNamed(form, L"CheckBox1"));
                                        }});
    d.Menu(L"工具/EXE转成AVI", s);
    EXPECT_FALSE(expansionOn) << "a recording without cursor has nothing to expand";
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    ASSERT_TRUE(Exists(work + L"b.avi"));
    CopyFileW((work + L"b.avi").c_str(), OutPath("b.avi").c_str(), FALSE);
    WriteBytes(OutPath("b.wav"), FittedWav(rb));
    WriteExpected("b", AviSamples(b, 1), "10/1", "b.wav", "-");
  }
  {
    // One frame, then a second run whose codec dialog is cancelled: no file.
    Scenario s;
    d.Select(L"one.exe", s);
    s.files = {work + L"one.avi", work + L"c.avi"};
    s.codecs = {true, false};
    ToolRun tool;
    tool.jobs = 2;
    s.onForm = ToolForm(L"EXE转成AVI", tool);
    d.Menu(L"工具/EXE转成AVI", s);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    EXPECT_TRUE(s.codecs.empty());
    ASSERT_TRUE(Exists(work + L"one.avi"));
    EXPECT_FALSE(Exists(work + L"c.avi")) << "a cancelled codec dialog leaves no file";
    CopyFileW((work + L"one.avi").c_str(), OutPath("one.avi").c_str(), FALSE);
    WriteExpected("one", AviSamples(one, 1), "10/1", "-", "0 0 40 20");
  }
  const DWORD aviDone = GetTickCount();

  // ---- EXE to .lx -------------------------------------------------------------------
  auto expectLx = [&](const std::wstring& lxName, const Fixture& f, int tolerance) {
    const lxcheck::ParsedLx lx = lxcheck::parseLx(ReadBytes(work + lxName));
    const std::vector<execheck::Picture> want = scene::pictures(f.bytes, f.recipe.soundFirst);
    ASSERT_EQ(lx.records.size(), want.size());
    EXPECT_EQ(lx.header[3], f.recipe.frames);
    EXPECT_EQ(lx.mouseText, f.recipe.mouse);
    for (std::size_t n = 0; n < want.size(); ++n) {
      const execheck::Picture got = execheck::decodeImage(lx.records[n].image, 3);
      ASSERT_EQ(got.px.size(), want[n].px.size());
      int off = 0;
      for (std::size_t i = 0; i < got.px.size(); ++i) {
        const uint32_t x = framecheck::from565(got.px[i]), y = framecheck::from565(want[n].px[i]);
        for (int sh = 0; sh < 24; sh += 8) off += std::abs(int((x >> sh) & 255) - int((y >> sh) & 255)) > tolerance;
      }
      EXPECT_EQ(off, 0) << Utf8(lxName) << " frame " << n;
      if (f.recipe.cursor) {
        EXPECT_EQ(lx.records[n].x, scene::cursorX(int(n)));
        EXPECT_EQ(lx.records[n].icon, scene::icon(int(n))) << "the icon in full at frame " << n;
      }
    }
  };
  {
    Scenario s;
    d.Select(L"a.exe", s);
    s.files = {work + L"a.lx"};
    s.onForm = ToolForm(L"EXE转成LX", {[](HWND) { Photograph("exe2lx"); }});
    d.Menu(L"工具/EXE转成LX", s);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    expectLx(L"a.lx", a, 0);
    EXPECT_EQ(ReadBytes(work + L"a1.wav"), FittedWav(ra)) << "side file 1: the fitted sound";
  }
  {
    Scenario s;
    d.Select(L"j.exe", s);
    s.files = {work + L"j.lx"};
    s.onForm = ToolForm(L"EXE转成LX", {});
    d.Menu(L"工具/EXE转成LX", s);
    // The save dialog asked before replacing j.lx; nothing else was said.
    EXPECT_LE(s.boxes.size(), 1u);
    expectLx(L"j.lx", j, 24);
    EXPECT_FALSE(Exists(work + L"j2.wav"));
    EXPECT_FALSE(Exists(work + L"j3.wav"));
    EXPECT_EQ(ReadBytes(work + L"j1.wav"), FittedWav(rj));
  }
  const DWORD lxDone = GetTickCount();

  // ---- protection ----------------------------------------------------------------------
  std::wstring chinese20;
  for (int i = 0; i < 20; ++i) chinese20 += L"\u5BC6";  // 密
  auto protect = [&](const wchar_t* source, const wchar_t* output, const std::wstring& password) {
    Scenario s;
    d.Select(source, s);
    s.files = {work + output};
    std::wstring kept;
    s.onForm = [&](HWND form, const std::wstring& title) {
      if (title != L"加密") return;
      if (!password.empty()) {
        Click(ControlNamed(form, L"RadioButton2"));
        HWND edit = ControlNamed(form, L"Edit1");
        SetText(edit, L"");  // the last password stays in the form
        for (wchar_t c : password) PostMessageW(edit, WM_CHAR, c, 0);
        Sleep(500);
        kept = TextOf(edit);
      }
      if (std::wstring(output) == L"pp.exe") Photograph("protect");
      Click(ControlNamed(form, L"Button2"));
    };
    d.Menu(L"编辑/EXE加密", s);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    EXPECT_EQ(s.proposed, std::vector<std::string>{Utf8(L"加密" + std::wstring(source))});
    return kept;
  };
  protect(L"a.exe", L"pa.exe", L"");
  const std::wstring kept = protect(L"a.exe", L"pp.exe", chinese20);
  EXPECT_EQ(kept, chinese20.substr(0, 10)) << "the password keeps 20 bytes";
  protect(L"m3.exe", L"pm.exe", L"pw");
  {
    // Single sections: keyed, sound after the pictures, and replayed with
    // the key as the source.
    const Bytes pa = ReadBytes(work + L"pa.exe"), pp = ReadBytes(work + L"pp.exe");
    const int32_t editKey = get32(pa, pa.size() - 44);
    EXPECT_GE(editKey, 9999);
    EXPECT_LE(editKey, 19998);
    EXPECT_EQ(get32(pa, pa.size() - 40), 0);
    const std::string password = Cp936(chinese20.substr(0, 10));
    uint32_t value = 2005;
    for (std::size_t i = 0; i < password.size(); ++i) value += uint8_t(password[i]) * uint32_t(i + i / 5 + 1);
    EXPECT_EQ(get32(pp, pp.size() - 40), int32_t(value));
    EXPECT_EQ(get32(pp, pp.size() - 44), 0);
    const std::vector<execheck::Picture> want = scene::pictures(a.bytes);
    for (const auto& [file, key] : {std::make_pair(&pa, EditKeyText(editKey)),
                                    std::make_pair(&pp, execheck::keyTextOf(password))}) {
      EXPECT_TRUE(std::equal(padded.begin(), padded.end(), file->begin())) << "behind the program's stub";
      const execheck::ParsedExe p = execheck::parseExe(*file);
      ASSERT_TRUE(p.ok);
      EXPECT_LT(p.dataStart, 0);
      const std::vector<execheck::Picture> got = execheck::replay(p, key);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t n = 0; n < want.size(); ++n) EXPECT_EQ(got[n].px, want[n].px) << n;
    }
    // Three sections, each keyed like the tail.
    const Bytes pm = ReadBytes(work + L"pm.exe");
    const execheck::ParsedMulti m = execheck::parseMulti(pm);
    ASSERT_TRUE(m.ok);
    ASSERT_EQ(m.sections.size(), 3u);
    EXPECT_EQ(m.playKey, 2005 + 'p' + 'w' * 2);
    for (std::size_t i = 0; i < 3; ++i) {
      const Bytes& section = m.sections[i].asSingle;
      EXPECT_EQ(get32(section, section.size() - 40), m.playKey) << i;
      const execheck::ParsedExe p = execheck::parseExe(section);
      ASSERT_TRUE(p.ok) << i;
      const Bytes source(parts[i]);
      EXPECT_EQ(execheck::replay(p, execheck::keyTextOf("pw")).back().px,
                execheck::replay(execheck::parseExe(source, false, i != 1)).back().px)
          << i;
    }
  }
  {
    // The tools refuse the result.
    Scenario s;
    d.Select(L"pa.exe", s);
    d.Menu(L"工具/EXE转成AVI", s);
    d.Menu(L"编辑/EXE加密", s);
    EXPECT_EQ(s.boxes, (std::vector<std::string>{u8"此EXE已经加密过，无法进行编辑", u8"此EXE已经加密过，无法进行编辑"}));
  }
  {
    // The stub plays them: the edit lock as it is, the password when typed.
    checkers::PlayerRun lock(work + L"pa.exe", L"");
    EXPECT_EQ(lock.playsOrSays(60000), L"") << "the edit-locked recording did not play";
    auto typed = [&](const std::wstring& exe, const std::wstring& password) {
      checkers::PlayerRun p(work + exe, L"");
      HWND box = p.promptWindow();
      if (!box) {
        ADD_FAILURE() << "no password prompt";
        return std::wstring(L"(none)");
      }
      SetDlgItemTextW(box, 100, password.c_str());
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      for (int i = 0; i < 100 && IsWindowVisible(box); ++i) Sleep(50);
      return p.playsOrSays(60000);
    };
    EXPECT_EQ(typed(L"pp.exe", chinese20), L"") << "twenty Chinese characters open it";
    EXPECT_EQ(typed(L"pp.exe", L"wrong"), L"播放密码错误");
    EXPECT_EQ(typed(L"pm.exe", L"pw"), L"");
  }
  const DWORD protectDone = GetTickCount();

  // ---- player upgrade -------------------------------------------------------------------
  auto rebase = [](int32_t k, int64_t from, int64_t to) {
    return k > 0 ? int32_t(k + to - from) : k < 0 ? int32_t(k - (to - from)) : 0;
  };
  auto put = [](Bytes& bytes, std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  const std::size_t S = stub.size(), N = padded.size();
  auto expectSingle = [&](const Bytes& src, bool version5) {
    Bytes e = padded;
    e.insert(e.end(), src.begin() + long(S), src.end());
    const int32_t k = get32(src, S);
    put(e, N, rebase(k, int64_t(S), int64_t(N)));
    const std::size_t t = e.size() - 44;
    put(e, t + 24, 8);
    put(e, t + 28, int32_t(N));
    if (version5) {
      const std::size_t picture = k > 0 ? std::size_t(rebase(k, int64_t(S), int64_t(N))) : N + 4;
      for (int i = 0; i < 40; ++i) e[picture + 80 + i] ^= uint8_t(100 - 4 * i);
    }
    return e;
  };
  auto upgrade = [&](const wchar_t* source, const wchar_t* output, bool viaList) {
    Scenario s;
    s.files = {work + output};
    if (viaList) {
      d.Select(source, s);  // version 5: the list asks, and "yes" upgrades
    } else {
      d.Select(source, s);
      d.Menu(L"编辑/升级EXE播放器", s);
    }
    EXPECT_EQ(s.proposed, std::vector<std::string>{Utf8(L"升级" + std::wstring(source))});
    ASSERT_FALSE(s.boxes.empty());
    EXPECT_EQ(s.boxes.back(), Utf8(L"升级完成,升级后的EXE被保存为" + work + output));
  };
  upgrade(L"a.exe", L"ua.exe", false);
  upgrade(L"b.exe", L"ub.exe", false);
  upgrade(L"one.exe", L"uone.exe", false);
  upgrade(L"v5.exe", L"uv5.exe", true);
  upgrade(L"m3.exe", L"um3.exe", false);
  EXPECT_EQ(ReadBytes(work + L"ua.exe"), expectSingle(a.bytes, false)) << "K < 0";
  EXPECT_EQ(ReadBytes(work + L"ub.exe"), expectSingle(b.bytes, false)) << "K > 0";
  EXPECT_EQ(ReadBytes(work + L"uone.exe"), expectSingle(one.bytes, false)) << "K = 0";
  EXPECT_EQ(ReadBytes(work + L"uv5.exe"), expectSingle(v5.bytes, true)) << "version 5";
  {
    Bytes e = padded;
    e.insert(e.end(), m3.begin() + long(S), m3.end());
    const int64_t delta = int64_t(N) - int64_t(S);
    const std::size_t table = m3.size() - 68 - 3 * 80;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t rec = table + 80 * i;
      const int32_t start = get32(m3, rec + 52), end = get32(m3, rec + 56);
      put(e, std::size_t(rec + delta) + 52, int32_t(start + delta));
      put(e, std::size_t(rec + delta) + 56, int32_t(end + delta));
      put(e, std::size_t(start + delta), rebase(get32(m3, std::size_t(start)), int64_t(partStubs[i]), int64_t(N)));
      put(e, std::size_t(end + delta) - 44 + 28, int32_t(N));
    }
    put(e, e.size() - 68 + 8, int32_t(N));
    EXPECT_EQ(ReadBytes(work + L"um3.exe"), e) << "three sections from three stubs";
  }
  {
    // Its sections were written behind three other stubs.
    checkers::PlayerRun p(work + L"um3.exe", L"");
    EXPECT_EQ(p.playsOrSays(60000), L"") << "the upgraded recording does not play";
  }
  const DWORD upgradeDone = GetTickCount();

  // ---- the caption ----------------------------------------------------------------------
  auto caption = [&](const wchar_t* file, const Fixture& f, bool confirm) {
    const Bytes before = ReadBytes(work + file);
    Scenario s;
    d.Select(file, s);
    std::wstring shown;
    bool byCoordinates = false;
    s.onForm = [&](HWND form, const std::wstring& title) {
      if (title != L"设置自设信息") return;
      shown = TextOf(ControlNamed(form, L"Edit3"));
      byCoordinates = Checked(form, L"RadioButton8");
      if (confirm) {
        SetText(ControlNamed(form, L"Edit3"), L"新的字幕");
        SetText(ControlNamed(form, L"Edit1"), L"7");
      }
      Click(ControlNamed(form, confirm ? L"Button2" : L"Button1"));
    };
    d.Menu(L"编辑/EXE修改自设信息", s);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    EXPECT_EQ(shown, Wide(f.recipe.caption));
    EXPECT_TRUE(byCoordinates);
    const Bytes after = ReadBytes(work + file);
    ASSERT_EQ(after.size(), before.size());
    const int32_t k = get32(before, S);
    const std::size_t at = (k > 0 ? std::size_t(k) : S + 4) + 80;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (i < at || i >= at + 80) {
        ASSERT_EQ(after[i], before[i]) << Utf8(file) << " byte " << i;
      }
    }
    if (!confirm) {
      EXPECT_EQ(after, before) << "a cancel writes nothing";
      return;
    }
    Bytes text(after.begin() + long(at), after.begin() + long(at + 40));
    for (int i = 0; i < 40; ++i) text[i] ^= uint8_t(100 - 4 * i);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), Cp936(L"新的字幕"));
    EXPECT_EQ(get32(after, at + 40), 7);
    EXPECT_EQ(get32(after, at + 44), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[at + 52])), "Arial");
  };
  caption(L"cap1.exe", a, true);   // K < 0
  caption(L"cap2.exe", one, true);  // K = 0
  caption(L"cap3.exe", b, true);   // K > 0
  caption(L"cap4.exe", a, false);  // cancelled
  {
    // The dialog is the recorder's again.
    HWND info = TopWindowTitled(d.pid(), L"设置自设信息", false);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(TextOf(ControlNamed(info, L"Edit3")), L"RECORDER");
  }
  const DWORD captionDone = GetTickCount();

  // ---- the program's own direct recording ------------------------------------------------
  // Two seconds of the test scene in a region, straight into an EXE (no
  // cursor, so every AVI sample is the replay itself), then through both tools.
  const std::wstring recorded = work + L"录像1.exe";
  Bytes recBytes;
  {
    scene::SceneWindow shown;
    ASSERT_TRUE(shown.Start(kSceneLeft, kSceneTop, kSceneW, kSceneH));
    SetText(d.Control(L"Edit3"), std::to_wstring(kSceneLeft));
    SetText(d.Control(L"Edit4"), std::to_wstring(kSceneTop));
    SetText(d.Control(L"Edit5"), std::to_wstring(kSceneLeft + kSceneW));
    SetText(d.Control(L"Edit6"), std::to_wstring(kSceneTop + kSceneH));
    Click(d.Control(L"RadioButton9"));
    run.Pump(3000, [&] { return Checked(d.main, L"RadioButton9"); });
    ASSERT_TRUE(Checked(d.main, L"RadioButton9"));
    PostMessageW(d.main, WM_HOTKEY, 0, 0);  // the start/stop hot key
    // Each answer is kept when first seen: a program busy starting or
    // finishing may not answer the next question in time.
    bool started = false, done = false;
    run.Pump(120000, [&] { return started = RecorderState(d.main) == 2; });
    ASSERT_TRUE(started) << "the recording did not start";
    shown.RecordingStarted();
    run.Pump(2000, [] { return false; });
    // A stop before a second of pictures is in the file is refused, and a
    // slow machine may get there late: pressed again while still recording.
    const auto finished = [&] { return done = done || (Exists(recorded) && RecorderState(d.main) == 1); };
    for (int press = 0; press < 3 && !finished(); ++press) {
      if (RecorderState(d.main) == 2) PostMessageW(d.main, WM_HOTKEY, 0, 0);
      run.Pump(30000, finished);
    }
    ASSERT_TRUE(done) << "no finished EXE";
    recBytes = ReadBytes(recorded);
  }
  const execheck::ParsedExe rec = execheck::parseExe(recBytes);
  ASSERT_TRUE(rec.ok);
  EXPECT_EQ(rec.header[1], kSceneW);
  EXPECT_EQ(rec.header[2], kSceneH);
  EXPECT_EQ(rec.header[5], 200);
  EXPECT_EQ(rec.header[9], 0) << "recorded without cursor";
  EXPECT_EQ(rec.caption[0] ^ 100, 0) << "recorded without caption";
  const std::vector<execheck::Picture> recFrames = execheck::replay(rec);
  const int recCount = rec.header[3];
  ASSERT_GE(recCount, 2);
  ASSERT_EQ(int(recFrames.size()), recCount);
  const Bytes recWav = execheck::unpackSound(recBytes, rec);
  ASSERT_GT(recWav.size(), 44u);
  {
    const float fitted = float(double(get32(recWav, 28)) * double(recCount * 200) * 0.001);
    EXPECT_EQ(int64_t(recWav.size() - 44), int64_t(fitted) - int64_t(fitted) % 2) << "the sound fits the frames";
  }
  {
    Scenario s;
    d.Select(L"录像1.exe", s);
    s.files = {work + L"rec.avi"};
    s.codecs = {true};
    s.onForm = ToolForm(L"EXE转成AVI", {});
    d.Menu(L"工具/EXE转成AVI", s);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    ASSERT_TRUE(Exists(work + L"rec.avi"));
    CopyFileW((work + L"rec.avi").c_str(), OutPath("rec.avi").c_str(), FALSE);
    WriteBytes(OutPath("rec.wav"), recWav);
    WriteExpected("rec", recFrames, "5/1", "rec.wav", "-");
  }
  {
    Scenario s;
    d.Select(L"录像1.exe", s);
    s.files = {work + L"rec.lx"};
    s.onForm = ToolForm(L"EXE转成LX", {});
    d.Menu(L"工具/EXE转成LX", s);
    EXPECT_TRUE(s.boxes.empty()) << s.boxes.front();
    const lxcheck::ParsedLx lx = lxcheck::parseLx(ReadBytes(work + L"rec.lx"));
    EXPECT_EQ(lx.header[3], recCount);
    EXPECT_EQ(lx.mouseText, rec.mouseText);
    ASSERT_EQ(int(lx.records.size()), recCount);
    for (int n = 0; n < recCount; ++n)
      EXPECT_TRUE(execheck::decodeImage(lx.records[std::size_t(n)].image, 3).px == recFrames[std::size_t(n)].px)
          << "rec.lx frame " << n;
    EXPECT_EQ(ReadBytes(work + L"rec1.wav"), recWav) << "side file 1: the recorded sound";
  }
  const DWORD recordingDone = GetTickCount();

  std::printf(
      "[ times ] program up %lu ms; AVI %lu; .lx %lu; protection %lu; upgrade %lu; caption %lu; own recording %lu; "
      "total %lu\n",
      programUp - started, aviDone - programUp, lxDone - aviDone, protectDone - lxDone, upgradeDone - protectDone,
      captionDone - upgradeDone, recordingDone - captionDone, GetTickCount() - started);
  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(60000);
}
