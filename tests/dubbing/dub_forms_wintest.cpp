// The dubbing forms in one run of Vidorra.exe, driven from outside as a
// user drives them (the file list, the Edit menu, the forms' buttons, the
// file dialogs), over recordings the test writes from the layout tables
// behind the real player stub and AVIs ffmpeg made on the host:
//
//   EXE配音   sound before the pictures, after them and none, each given a
//             new sound under the packing the EXE settings form holds then
//             (2 imported, 1 recorded from the tone while the recording
//             plays silently, 5 imported): the picture part byte for byte
//             the source's, pictures then sound, noise removal 0, the sound
//             the WAV (or exactly the recording's time when recorded); the
//             MP3 result played by the player stub; then a table of stops:
//             a stereo WAV, a WAV with a LIST chunk, a cancelled dubbing, a
//             close while dubbing, a player that never says it plays;
//   AVI配音   a WAV imported into an AVI with sound, and the tone recorded
//             through MCI into one without; both left for ffprobe
//             (check_dub_outputs.sh): the video packets the source's, the
//             sound the WAV's samples or the tone.
// Each form is photographed (build/screenshots/dub-*.png).
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "Mp3DriverInstall.h"
#include "FormDriver.h"
#include "exe_checker.h"
#include "../convert/exe_scene.h"
#include "exe_writer.h"
#include "player_run.h"

namespace {

using namespace program;

const DWORD kJobMs = 120000;

void WriteBytes(const std::wstring& path, const Bytes& b) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// One scenario's answers: file dialogs get `files` in order (an empty name
// cancels), boxes are confirmed (OK or Yes) unless they hold one of
// `decline`, and the form titled `form` gets `steps` on a thread of its own
// once it shows, then is closed with `close`.
struct Scenario {
  std::deque<std::wstring> files;
  std::vector<std::string> boxes;
  std::mutex boxesMu;
  std::vector<std::string> decline;
  std::wstring form;
  std::function<void(HWND form)> steps;
  const wchar_t* close = L"SpeedButton2";
  bool formSeen = false;
  int dialogs = 0;
  bool playerSeen = false;
  std::set<std::wstring> others;  // the titles of the other windows the program showed
  std::vector<std::string> said() {
    std::lock_guard<std::mutex> lock(boxesMu);
    return boxes;
  }
};

// Clicks a button or radio button as the user does: the handler runs inside
// the send, which comes back when it is done.
void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }
void Choose(HWND form, const wchar_t* radio) {
  HWND r = ControlNamed(form, radio);
  ASSERT_NE(r, nullptr) << Utf8(radio);
  SendMessageTimeoutW(r, BM_CLICK, 0, 0, SMTO_NORMAL, kJobMs, nullptr);
}
bool Enabled(HWND form, const wchar_t* name) { return IsWindowEnabled(ControlNamed(form, name)) != 0; }

// Every player window (of any process) is asked to end.
BOOL CALLBACK EndPlayer(HWND w, LPARAM) {
  wchar_t cls[64] = {};
  if (GetClassNameW(w, cls, 64) && !wcscmp(cls, L"LxPlayerWindow")) PostMessageW(w, WM_CLOSE, 0, 0);
  return TRUE;
}
void EndPlayers() { EnumWindows(EndPlayer, 0); }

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
    Drive([] {}, s);
    EXPECT_TRUE(s.form.empty() || s.formSeen) << "no form " << Utf8(s.form) << " from " << Utf8(path);
  }
  // Presses a button of the main window and answers what follows.
  void Button(const wchar_t* name, Scenario& s) {
    Drive([&] { Press(main, name); }, s);
    EXPECT_TRUE(s.form.empty() || s.formSeen) << "no form " << Utf8(s.form);
  }

  // Runs send on a thread of its own, then answers the program's windows
  // until send has returned and only the main window, enabled, has shown
  // for a second and a half.
  void Drive(const std::function<void()>& send, Scenario& s) {
    std::unique_ptr<std::thread> steps;
    const bool sent = AnswerUntilQuiet(
        pid(), main, send,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (cls == L"#32770" && FileNameBox(w)) {
            ++s.dialogs;
            AnswerFileDialog(w, s.files);
          } else if (cls == L"#32770") {
            const std::string said = RecordBox(w, s.boxes, s.boxesMu);
            if (said.empty()) return Handled::LetBe;
            AnswerBox(w, HoldsAny(said, s.decline));
          } else if (VisibleOnceTip(pid()) == w) {
            if (!AnswerTip(pid(), w)) return Handled::LetBe;
          } else if (cls == L"VidorraForm" && title == L"选择流式声音比特率") {
            // The MP3 packing asks for its bit rate: 32 kbps.
            SendMessageW(ControlNamed(w, L"ListBox1"), LB_SETCURSEL, 3, 0);
            PostMessageW(ControlNamed(w, L"Button2"), BM_CLICK, 0, 0);
          } else if (cls == L"VidorraForm" && !s.formSeen && !s.form.empty() && title == s.form) {
            s.formSeen = true;
            steps.reset(new std::thread([w, &s] {
              if (s.steps) s.steps(w);
              if (IsWindowVisible(w)) Press(w, s.close);
            }));
            return Handled::LetBe;
          } else {
            s.others.insert(cls + L":" + title);
            return Handled::LetBe;  // a form at work, the progress window
          }
          return Handled::Answered;
        },
        kJobMs,
        // Asked every pass: notes a player window of the stub.
        [&] {
          if (FindWindowW(L"LxPlayerWindow", nullptr)) s.playerSeen = true;
          return steps && !s.formSeen;
        });
    if (steps) steps->join();
    EXPECT_TRUE(sent) << "the command did not come back";
  }
};

std::vector<std::string> Settings(const ProgramFolder& folder) {
  std::vector<std::string> lines(132, "0");
  lines[6] = "1";  // the stop tip was dismissed
  lines[9] = "RECORDER";
  lines[27] = "2";  // the EXE sound packing: zlib
  lines[38] = Utf8(folder.work());
  lines[59] = "9";
  lines[61] = "SimSun";
  lines[68] = "5";
  return lines;
}

// A mono 16-bit WAV of a loud 300 Hz square wave, seconds long, with a
// chunk before its samples when given.
Bytes ToneWav(double seconds, int rate, int bits, const Bytes& extraChunk = Bytes()) {
  Bytes b = exewrite::wav(0, bits, rate);
  Bytes head(b.begin(), b.begin() + 36);
  const std::size_t samples = std::size_t(seconds * rate);
  Bytes data;
  for (std::size_t i = 0; i < samples; ++i) {
    const bool high = (i * 600 / std::size_t(rate)) % 2 != 0;
    if (bits == 8) {
      data.push_back(high ? 0xE0 : 0x20);
    } else {
      const int16_t v = high ? 12000 : -12000;
      data.push_back(uint8_t(v));
      data.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  Bytes out = head;
  out.insert(out.end(), extraChunk.begin(), extraChunk.end());
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(data.size() >> (8 * i)));
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t riff = uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(riff >> (8 * i));
  return out;
}

// The picture part of a parsed EXE: from H to the end of its last frame.
Bytes PicturePart(const Bytes& file, const execheck::ParsedExe& p) {
  const execheck::Frame& last = p.frames.back();
  return execheck::slice(file, p.pictures, last.offset + last.size - p.pictures);
}

int Peak16(const Bytes& wav) {
  int peak = 0;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) peak = std::max(peak, std::abs(int(get16(wav, i))));
  return peak;
}
int Peak(const Bytes& wav) {
  if (wav.size() < 44) return 0;
  if (get16(wav, 34) == 16) return Peak16(wav);
  int peak = 0;
  for (std::size_t i = 44; i < wav.size(); ++i) peak = std::max(peak, std::abs(int(wav[i]) - 128) * 256);
  return peak;
}

// The MP3 frames of a packing-5 sound block: the PCM format (18 bytes), the
// coded format (18), the seek index (framesPerEntry, count, count + 1
// offsets), dataLength and the frames.
Bytes Mp3Frames(const Bytes& file, const execheck::ParsedExe& p) {
  std::size_t at = p.soundStart + 36;
  if (p.soundEnd > file.size() || at + 8 > p.soundEnd) return Bytes();
  const int32_t count = get32(file, at + 4);
  at += 8;
  if (count < 0 || std::size_t(count) + 2 > (p.soundEnd - at) / 4) return Bytes();
  at += (std::size_t(count) + 1) * 4;
  const int32_t n = get32(file, at);
  at += 4;
  if (n < 0 || std::size_t(n) != p.soundEnd - at) return Bytes();
  return execheck::slice(file, at, std::size_t(n));
}

std::string Joined(const std::set<std::wstring>& names) {
  std::string all;
  for (const std::wstring& n : names) all += Utf8(n) + " | ";
  return all;
}

std::wstring OutPath(const wchar_t* name) { return WinePath(DUB_OUT) + L"\\" + name; }

}  // namespace

TEST(DubForms, EveryDubbingFromItsMenu) {
  const DWORD started = GetTickCount();
  mp3driver::KeepState keep{MP3ACM_PATH};
  ASSERT_TRUE(mp3driver::install(MP3ACM_PATH));
  // The wave-in device's input: a loud square wave, long enough for every recording.
  wchar_t home[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"WINEHOMEDIR", home, MAX_PATH);
  const bool fed = std::wstring(home).find(WinePath(DUB_ALSA_HOME)) != std::wstring::npos ||
                   std::wstring(home).find(L"alsa-home") != std::wstring::npos;
  {
    Bytes tone;
    for (int i = 0; i < 48000 * 2 * 40; ++i) {
      const int16_t v = (i / 50) % 2 ? 16000 : -16000;
      tone.push_back(uint8_t(v));
      tone.push_back(uint8_t(uint16_t(v) >> 8));
    }
    WriteBytes(WinePath(DUB_ALSA_HOME "/tone.raw"), tone);
  }

  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work();
  const Bytes stub = readAll(WinePath(PLAY_DAT));
  ASSERT_GT(stub.size(), 1000u);
  auto makeExe = [&](scene::Recipe r) {
    exewrite::Recipe e = scene::recipe(r);
    e.stub = stub;
    return exewrite::build(e);
  };
  scene::Recipe base;
  base.frames = 10;
  base.msPerFrame = 100;
  scene::Recipe before = base, after = base;
  before.soundPacking = 1;
  before.soundFirst = true;
  after.soundPacking = 2;
  const Bytes exeBefore = makeExe(before), exeAfter = makeExe(after), exeNone = makeExe(base);
  WriteBytes(work + L"before.exe", exeBefore);
  WriteBytes(work + L"after.exe", exeAfter);
  WriteBytes(work + L"none.exe", exeNone);
  WriteBytes(work + L"table.exe", exeNone);
  {
    scene::Recipe long_ = base;
    long_.frames = 300;  // 30 s: the cancel comes long before the end
    WriteBytes(work + L"long.exe", makeExe(long_));
  }
  // A recording whose "player" is another program that never says it plays.
  {
    Bytes other = readAll(WinePath(SCENE_EXE));
    ASSERT_LT(other.size(), stub.size());
    other.resize(stub.size(), 0);
    exewrite::Recipe e = scene::recipe(base);
    e.stub = other;
    WriteBytes(work + L"never.exe", exewrite::build(e));
  }
  const Bytes tone = ToneWav(1.5, 11025, 16), tone8 = ToneWav(1.2, 11025, 8);
  Bytes stereo = tone;
  stereo[22] = 2;
  const Bytes list = ToneWav(0.5, 8000, 16, Bytes{'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'});
  WriteBytes(work + L"tone.wav", tone);
  WriteBytes(work + L"tone8.wav", tone8);
  WriteBytes(work + L"stereo.wav", stereo);
  WriteBytes(work + L"list.wav", list);
  WriteBytes(OutPath(L"tone8.wav"), tone8);
  for (const wchar_t* avi : {L"with_sound.avi", L"silent.avi"})
    ASSERT_TRUE(CopyFileW((WinePath(DUB_FIXTURES) + L"\\" + avi).c_str(), (work + avi).c_str(), FALSE));

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  run.Pump(2000, [] { return false; });
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);
  const DWORD programUp = GetTickCount();

  // The packing of new EXEs as the settings form sets it.
  auto packing = [&](const wchar_t* radio) {
    Scenario s;
    s.form = L"EXE播放设置";
    s.close = L"Button2";  // 确定
    s.steps = [&](HWND form) {
      Sleep(300);  // its show handler has filled the controls
      Choose(form, radio);
    };
    d.Button(L"SpeedButton12", s);
  };
  // Checks a dubbed EXE against its source.
  auto expectDubbed = [&](const Bytes& out, const Bytes& source, bool soundFirst, int codec, const char* what) {
    SCOPED_TRACE(what);
    const execheck::ParsedExe p = execheck::parseExe(out);
    const execheck::ParsedExe s = execheck::parseExe(source, false, !soundFirst);
    EXPECT_TRUE(p.ok && s.ok);
    if (!p.ok || !s.ok) return p;
    EXPECT_EQ(PicturePart(out, p), PicturePart(source, s)) << "the picture part byte for byte";
    EXPECT_LT(p.dataStart, 0) << "pictures, then sound";
    EXPECT_EQ(p.soundCodec, codec);
    EXPECT_EQ(get32(out, out.size() - 224 + 100), 0) << "denoise";
    EXPECT_EQ(p.frameListText, s.frameListText);
    EXPECT_EQ(p.mouseText, s.mouseText);
    return p;
  };
  // Imports a WAV into an EXE and confirms.
  auto importExe = [&](const std::wstring& exe, const std::wstring& wav, const char* photo) {
    d.Select(exe);
    Scenario s;
    s.form = L"EXE配音";
    s.files = {work + wav};
    bool built = false;
    s.steps = [&](HWND form) {
      Choose(form, L"RadioButton28");
      Press(form, L"SpeedButton7");
      built = Enabled(form, L"SpeedButton3") && Enabled(form, L"SpeedButton4");
      if (!built) std::printf("after the import: new file %d, exepyls11 %d\n", int(Exists(work + L"exepyls1.exe")), int(Exists(work + L"exehqpyd.wav")));
      if (photo) Photograph(form, photo, 200);
      if (built) Press(form, L"SpeedButton4");
    };
    d.Menu(L"E2/EXEE1", s);
    EXPECT_TRUE(built) << Utf8(exe) << ": " << s.dialogs << " file dialogs; " << Joined(s.others);
    return s.said();
  };

  // ---- EXE, imported under zlib: sound before the pictures -----------------------------
  EXPECT_EQ(importExe(L"before.exe", L"tone.wav", "dub-exe-form"), std::vector<std::string>{u8"确认使用新的声音吗?"});
  {
    const Bytes out = readAll(work + L"before.exe");
    const execheck::ParsedExe p = expectDubbed(out, exeBefore, true, 2, "before");
    if (p.ok) EXPECT_EQ(execheck::unpackSound(out, p), tone) << "an imported sound keeps its length";
    EXPECT_FALSE(Exists(work + L"exepyls1.exe"));
  }
  const DWORD importDone = GetTickCount();

  // ---- EXE, recorded under raw packing: sound after the pictures -----------------------
  packing(L"RadioButton9");
  {
    d.Select(L"after.exe");
    Scenario s;
    s.form = L"EXE配音";
    bool built = false;
    std::wstring caption;
    s.steps = [&](HWND form) {
      Press(form, L"SpeedButton5");
      caption = TextOf(ControlNamed(form, L"SpeedButton5"));
      built = Until(90000, [&] { return Enabled(form, L"SpeedButton4") && !s.said().empty(); });
      EndPlayers();
      if (built) Press(form, L"SpeedButton4");
    };
    d.Menu(L"E2/EXEE1", s);
    EXPECT_TRUE(built) << "no dubbed file; player seen " << s.playerSeen << "; " << Joined(s.others);
    EXPECT_EQ(caption, L"取消配音");
    EXPECT_EQ(s.said(), (std::vector<std::string>{u8"配音完成", u8"确认使用新的声音吗?"}));
    const Bytes out = readAll(work + L"after.exe");
    const execheck::ParsedExe p = expectDubbed(out, exeAfter, false, 1, "after");
    if (p.ok) {
      const Bytes wav = execheck::unpackSound(out, p);
      ASSERT_GE(wav.size(), 44u);
      const int64_t byteRate = get32(wav, 28), align = std::max<int64_t>(2, get16(wav, 32));
      const int64_t want = byteRate * 1000 / 1000 - (byteRate % align);
      EXPECT_EQ(int64_t(wav.size()) - 44, want) << "the recording's 10 x 100 ms exactly";
      if (fed) EXPECT_GT(Peak(wav), 8000) << "the tone did not come through";
    }
    EXPECT_FALSE(Exists(work + L"exepyls11.wav"));
  }
  const DWORD recordDone = GetTickCount();

  // ---- EXE, imported under MP3: no sound before; played by the stub ----------------------
  packing(L"RadioButton13");
  EXPECT_EQ(importExe(L"none.exe", L"tone.wav", nullptr), std::vector<std::string>{u8"确认使用新的声音吗?"});
  {
    const Bytes out = readAll(work + L"none.exe");
    const execheck::ParsedExe p = expectDubbed(out, exeNone, false, 5, "none");
    const Bytes mp3 = p.ok ? Mp3Frames(out, p) : Bytes();
    EXPECT_FALSE(mp3.empty());
    WriteBytes(OutPath(L"dubbed.mp3"), mp3);
    std::ofstream(OutPath(L"dubbed_mp3.txt").c_str()) << "dubbed.mp3 11025 " << (tone.size() - 44) / 2 << "\n";
    checkers::PlayerRun play(work + L"none.exe", L"");
    EXPECT_TRUE(play.waitStarted(30000)) << "the player did not start";
    HWND w = play.window();
    EXPECT_NE(w, nullptr);
    if (w) Photograph(w, "dub-exe-played", 200);
  }
  const DWORD mp3Done = GetTickCount();

  // ---- EXE: the stops, as one table ---------------------------------------------------
  packing(L"RadioButton10");
  {
    struct Case {
      const char* name;
      const wchar_t* exe;
      std::function<void(HWND form, Scenario& s)> steps;
      std::vector<std::string> said;
    } cases[] = {
        {"stereo WAV", L"table.exe",
         [&](HWND form, Scenario& s) {
           s.files = {work + L"stereo.wav"};
           Choose(form, L"RadioButton28");
           Press(form, L"SpeedButton7");
           EXPECT_FALSE(Enabled(form, L"SpeedButton4"));
         },
         {u8"不能使用双声道的声音文件"}},
        {"LIST chunk", L"table.exe",
         [&](HWND form, Scenario& s) {
           s.files = {work + L"list.wav"};
           Choose(form, L"RadioButton28");
           Press(form, L"SpeedButton7");
           EXPECT_TRUE(Enabled(form, L"SpeedButton4"));
           const Bytes out = readAll(work + L"exepyls1.exe");
           const execheck::ParsedExe p = execheck::parseExe(out);
           // Its samples behind a plain header, in "exehqpyd.wav" first.
           const Bytes plain = readAll(work + L"exehqpyd.wav");
           ASSERT_EQ(plain.size(), list.size() - 12);
           EXPECT_TRUE(std::equal(plain.begin() + 44, plain.end(), list.begin() + 56));
           if (p.ok) EXPECT_EQ(execheck::unpackSound(out, p), plain);
         },
         {}},
        {"cancel", L"long.exe",
         [&](HWND form, Scenario&) {
           Press(form, L"SpeedButton5");
           EXPECT_FALSE(Enabled(form, L"SpeedButton2"));
           // A close while dubbing is refused.
           SendMessageTimeoutW(form, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, nullptr);
           Sleep(300);
           EXPECT_TRUE(IsWindowVisible(form)) << "closed while dubbing";
           Press(form, L"SpeedButton5");
           EXPECT_EQ(TextOf(ControlNamed(form, L"SpeedButton5")), L"现在配音");
           EXPECT_FALSE(Exists(work + L"exepyls11.wav")) << "the cancelled recording stays";
           EXPECT_FALSE(Enabled(form, L"SpeedButton4"));
           EndPlayers();
         },
         {u8"确认要停止当前的录音吗?"}},
        {"a player that never plays", L"never.exe",
         [&](HWND form, Scenario&) {
           const DWORD t0 = GetTickCount();
           Press(form, L"SpeedButton5");
           const DWORD waited = GetTickCount() - t0;
           EXPECT_GE(waited, 14000u);
           EXPECT_LT(waited, 40000u);
           EXPECT_EQ(TextOf(ControlNamed(form, L"SpeedButton5")), L"现在配音");
           EXPECT_TRUE(Enabled(form, L"SpeedButton2"));
         },
         {u8"录像没有开始播放,无法配音"}},
    };
    for (Case& c : cases) {
      SCOPED_TRACE(c.name);
      const DWORD caseStart = GetTickCount();
      d.Select(c.exe);
      Scenario s;
      s.form = L"EXE配音";
      s.steps = [&](HWND form) { c.steps(form, s); };
      d.Menu(L"E2/EXEE1", s);
      EXPECT_EQ(s.said(), c.said);
      EXPECT_EQ(readAll(work + L"table.exe"), exeNone) << "the source changed";
      EXPECT_FALSE(Exists(work + L"exepyls1.exe")) << "the new file stays after the form";
      std::printf("[ times ] %s %lu ms\n", c.name, GetTickCount() - caseStart);
    }
  }
  const DWORD tableDone = GetTickCount();

  // ---- AVI: a WAV imported into an AVI with sound; the tone recorded into one without ----
  {
    d.Select(L"with_sound.avi");
    Scenario s;
    s.form = L"AVI配音";
    s.files = {work + L"tone8.wav"};
    bool built = false;
    s.steps = [&](HWND form) {
      Choose(form, L"RadioButton28");
      Press(form, L"SpeedButton7");
      built = Enabled(form, L"SpeedButton4");
      Photograph(form, "dub-avi-form", 200);
      if (built) Press(form, L"SpeedButton4");
    };
    d.Menu(L"E2/AVI1", s);
    EXPECT_TRUE(built);
    EXPECT_EQ(s.said(), std::vector<std::string>{u8"确认使用新的声音吗?"});
    EXPECT_TRUE(CopyFileW((work + L"with_sound.avi").c_str(), OutPath(L"with_sound_dubbed.avi").c_str(), FALSE));
  }
  {
    d.Select(L"silent.avi");
    Scenario s;
    s.form = L"AVI配音";
    bool built = false;
    s.steps = [&](HWND form) {
      Press(form, L"SpeedButton5");
      built = Until(90000, [&] { return Enabled(form, L"SpeedButton4") && !s.said().empty(); });
      if (built) Press(form, L"SpeedButton4");
    };
    d.Menu(L"E2/AVI1", s);
    EXPECT_TRUE(built);
    EXPECT_EQ(s.said(), (std::vector<std::string>{u8"配音完成", u8"确认使用新的声音吗?"}));
    EXPECT_FALSE(Exists(folder.path(L"ls\\ls.wav")));
    EXPECT_TRUE(CopyFileW((work + L"silent.avi").c_str(), OutPath(L"silent_dubbed.avi").c_str(), FALSE));
    std::ofstream(OutPath(L"fed.txt").c_str()) << (fed ? "1\n" : "0\n");
  }
  const DWORD aviDone = GetTickCount();

  std::printf("[ times ] program up %lu ms; EXE import %lu; EXE recording %lu; MP3 and play %lu; table %lu; "
              "AVI %lu; total %lu\n",
              programUp - started, importDone - programUp, recordDone - importDone, mp3Done - recordDone,
              tableDone - mp3Done, aviDone - tableDone, GetTickCount() - started);
  EndPlayers();
  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(60000);
}
