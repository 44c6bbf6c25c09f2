// "修改EXE播放设置" and the noise-removal editor in one run of Vidorra.exe,
// driven from outside as a user drives them (the file list, the menus, the
// settings form, the editor's picture), over recordings the test writes from
// the layout tables behind the real stub:
//   a multi-section EXE refused before the form;
//   codec 3 to 2 with sound 1 to 2 (sound first, K > 0: after it K' < 0,
//     the same pictures and fitted WAV); codec 1 at low quality (the 64
//     colours, the key frame's record), played by the stub;
//   MP3 sound, its frames left for check_direct_mp3.sh (ffmpeg on Linux),
//     played by the stub;
//   TrueSpeech failing, and the progress window closed as a 1 MiB picture
//     part is copied: the form stays, no new file, no temporary WAV;
//   noise removal: 取消 in the editor leaves nothing; the two quiet
//     stretches the editor finds drawn where the WAV's layout puts them, a
//     selection extended with Shift both ways, 播放 from a selection (the
//     moving line, the sound the ALSA file device got starting there, a
//     close refused meanwhile), a hand mark taken and one refused, a
//     stretch's edge dragged under the crHSplit cursor, 重新计算 with a longer
//     shortest stretch and back to 默认值, the second stretch deleted by its
//     box, and on OK the new EXE's sound is the source but for the first
//     stretch, gated. The editor and its parameters are photographed;
//   last, a new title alone: the 180-byte block written in place, nothing
//     else.
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <utility>

#include "../convert/exe_scene.h"
#include "../noise/noise_wavs.h"
#include "Mp3DriverInstall.h"
#include "ProgramRun.h"
#include "exe_checker.h"
#include "exe_writer.h"
#include "player_run.h"
#include "scene_run.h"

namespace {

using namespace program;

std::wstring OutPath(const std::string& name) { return WinePath((std::string(NOISE_OUT) + "/" + name).c_str()); }

void WriteBytes(const std::wstring& path, const Bytes& b) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Colours as the screen gives them (0xRRGGBB).
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBand = 0xE6E6E6, kWave = 0x969696;

struct Session {
  ProgramRun& run;
  HWND main;
  DWORD pid() const { return run.pi.dwProcessId; }

  void Select(const std::wstring& name) {
    HWND list = ControlNamed(main, L"FileListBox1");
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    LRESULT index = -1;
    for (LRESULT i = 0; i < n && index < 0; ++i) {
      wchar_t t[MAX_PATH] = {};
      if (SendMessageW(list, LB_GETTEXTLEN, WPARAM(i), 0) < MAX_PATH) SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(t));
      if (name == t) index = i;
    }
    ASSERT_GE(index, 0) << "not in the list: " << Utf8(name);
    SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), LPARAM(list), SMTO_NORMAL,
                        60000, nullptr);
  }
  // Answers the program's dialogs until done() holds or the time is up: a
  // file dialog gets the next of run.fileAnswers (once), a question (a
  // replace prompt) Yes, a box OK with its text kept in run.boxes.
  void Pump(DWORD ms, const std::function<bool()>& done) {
    const DWORD until = GetTickCount() + ms;
    while (int(until - GetTickCount()) > 0) {
      if (WaitForSingleObject(run.pi.hProcess, 100) == WAIT_OBJECT_0) return;
      bool acted = false;
      // MP3 packing asks for the bit rate: the highest.
      if (HWND b = VisibleWindowTitled(pid(), L"选择流式声音比特率")) {
        HWND list = ControlNamed(b, L"ListBox1");
        const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        SendMessageW(list, LB_SETCURSEL, WPARAM(n - 1), 0);
        PostMessageW(ControlNamed(b, L"Button2"), BM_CLICK, 0, 0);
        for (int i = 0; i < 200 && IsWindowVisible(b); ++i) Sleep(25);
        continue;
      }
      for (HWND w : Dialogs()) {
        if (FileNameBox(w)) {
          if (answered_.count(w)) continue;
          answered_.insert(w);
          std::wstring answer;
          if (!run.fileAnswers.empty()) {
            answer = run.fileAnswers.front();
            run.fileAnswers.erase(run.fileAnswers.begin());
          }
          if (!answer.empty()) TypeFileName(w, answer);
          PostMessageW(w, WM_COMMAND, answer.empty() ? IDCANCEL : IDOK, 0);
          if (afterAnswer) std::exchange(afterAnswer, nullptr)();
        } else if (GetDlgItem(w, IDYES)) {
          PostMessageW(w, WM_COMMAND, IDYES, 0);
        } else {
          // A box still closing from the last look is not taken again.
          if (answered_.count(w)) continue;
          const std::wstring text = BoxText(w);
          if (text.empty()) continue;
          answered_.insert(w);
          run.boxes.push_back(Utf8(text));
          PostMessageW(w, WM_COMMAND, IDOK, 0);
        }
        acted = true;
        for (int i = 0; i < 60 && IsWindow(w) && IsWindowVisible(w) && !FileNameBox(w); ++i) Sleep(50);
        break;
      }
      if (!acted && done()) return;
    }
  }
  struct DialogQuery {
    DWORD pid;
    std::vector<HWND> found;
  };
  static BOOL CALLBACK CollectDialog(HWND w, LPARAM p) {
    auto* q = reinterpret_cast<DialogQuery*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == q->pid && IsWindowVisible(w) && ClassOf(w) == L"#32770") q->found.push_back(w);
    return TRUE;
  }
  // The process's visible dialogs and boxes, topmost first.
  std::vector<HWND> Dialogs() const {
    DialogQuery q{pid(), {}};
    EnumWindows(CollectDialog, LPARAM(&q));
    return q.found;
  }
  std::set<HWND> answered_;
  // Posted right behind the next file dialog's answer, before the program runs on.
  std::function<void()> afterAnswer;

  HWND WaitForm(const wchar_t* title, DWORD ms = 120000) {
    HWND w = nullptr;
    Pump(ms, [&] {
      w = VisibleWindowTitled(pid(), title);
      return w && ClassOf(w) == L"VidorraForm" && IsWindowEnabled(w);
    });
    return w;
  }
  // Until the window has gone and the main window takes input again.
  bool WaitGone(HWND w, DWORD ms = 300000) {
    Pump(ms, [&] { return (!IsWindow(w) || !IsWindowVisible(w)) && IsWindowEnabled(main); });
    return !IsWindowVisible(w);
  }
  // Opens the settings of the selected file through a menu.
  HWND Settings(const std::wstring& file, const wchar_t* menu = L"编辑/修改EXE播放设置") {
    Select(file);
    EXPECT_TRUE(ChooseMenu(main, menu)) << Utf8(menu);
    return WaitForm(L"EXE播放设置");
  }
  // The boxes the program showed from here on.
  std::size_t Mark() const { return run.boxes.size(); }
  std::vector<std::string> Since(std::size_t mark) const {
    return std::vector<std::string>(run.boxes.begin() + long(mark), run.boxes.end());
  }
};

void Click(HWND form, const wchar_t* name) { PostMessageW(ControlNamed(form, name), BM_CLICK, 0, 0); }

void Photograph(const char* name) {
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(UnixCommand(nullptr, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"))
      << name;
}

// The process's progress window while it is hidden between jobs.
HWND IdleWaitForm(DWORD pid) {
  return FirstWindowOf(pid, [](HWND w) {
    return !IsWindowVisible(w) && ClassOf(w) == L"VidorraForm" && TextOf(w) == L"正在处理";
  });
}

// The process's visible windows, for a failure's message.
BOOL CALLBACK AddShown(HWND w, LPARAM p) {
  auto* q = reinterpret_cast<std::pair<DWORD, std::string>*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == q->first && IsWindowVisible(w))
    q->second += Utf8(TextOf(w)) + " [" + Utf8(ClassOf(w)) + (IsWindowEnabled(w) ? "" : ", disabled") + "]; ";
  return TRUE;
}
std::string Shown(DWORD pid) {
  std::pair<DWORD, std::string> q{pid, "shown: "};
  EnumWindows(AddShown, LPARAM(&q));
  return q.second;
}

std::wstring TempFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  std::wstring path = folder;
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + name;
}

bool Same(const std::vector<execheck::Picture>& a, const std::vector<execheck::Picture>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].w != b[i].w || a[i].h != b[i].h || a[i].px != b[i].px) return false;
  return true;
}

// The fixture's sound fitted to its pictures' time as the program does: cut
// or padded with the mean of the first samples, to an even length.
Bytes Fitted(const Bytes& wav, int64_t ms, int byteRate) {
  std::size_t want = std::size_t(float(double(byteRate * ms) * 0.001));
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

// The MP3 frames of a packing-5 block: PCM format, coded format, the seek
// index (framesPerEntry, count, count + 1 offsets), dataLength, the frames.
Bytes Mp3Frames(const Bytes& file, const execheck::ParsedExe& p) {
  std::size_t at = p.soundStart + 36 + 4;
  if (p.soundEnd > file.size() || at + 4 > p.soundEnd) return Bytes();
  const int32_t count = get32(file, at);
  if (count < 0 || std::size_t(count) >= (p.soundEnd - at) / 4) return Bytes();
  at += 4 + 4 * std::size_t(count + 1);
  if (at + 4 > p.soundEnd) return Bytes();
  const int32_t n = get32(file, at);
  at += 4;
  if (n <= 0 || std::size_t(n) != p.soundEnd - at) return Bytes();
  return Bytes(file.begin() + long(at), file.begin() + long(at) + n);
}

// The editor's image on the screen, and the mouse posted to it at its own
// coordinates.
struct Picture {
  HWND image;
  RECT r{};
  explicit Picture(HWND editor) : image(ControlNamed(editor, L"Image1")) { GetWindowRect(image, &r); }
  uint32_t at(int x, int y) const {
    const std::vector<uint32_t> px = scene::grabScreen(r.left + x, r.top + y, 1, 1);
    return px.empty() ? 0x123456 : px[0] & 0xFFFFFF;
  }
  void click(int x, int y) const { drag(x, x, y); }
  // Pressed at x, moved to x2, let go there; keys (MK_SHIFT) held throughout.
  void drag(int x, int x2, int y, WPARAM keys = 0) const {
    PostMessageW(image, WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
    PostMessageW(image, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(image, WM_MOUSEMOVE, keys | MK_LBUTTON, MAKELPARAM(x2, y));
    PostMessageW(image, WM_LBUTTONUP, keys, MAKELPARAM(x2, y));
  }
};

}  // namespace

TEST(NoiseRewrite, TheSettingsOfExistingExesAndTheNoiseEditor) {
  const DWORD started = GetTickCount();
  mp3driver::KeepState keep{MP3ACM_PATH};
  ASSERT_TRUE(mp3driver::install(MP3ACM_PATH));
  DeleteFileW(OutPath("rewrite_mp3.mp3").c_str());
  DeleteFileW(OutPath("program_mp3.txt").c_str());

  ProgramFolder folder;
  const Bytes stub = readAll(WinePath(PLAY_DAT));
  std::vector<std::string> lines(132, "0");
  lines[6] = "1";
  lines[38] = Utf8(folder.work());
  folder.WriteSettings(lines);
  const std::wstring work = folder.work();

  auto make = [&](exewrite::Recipe e) {
    e.stub = stub;
    return exewrite::build(e);
  };
  // codec: five frames of 40 x 30, codec 3, raw sound first (K > 0).
  scene::Recipe rc;
  rc.soundPacking = 1;
  rc.soundFirst = true;
  rc.keyFrame = 3;
  const Bytes codec = make(scene::recipe(rc));
  // noise: 6 s of 8-bit sound at 8,000 Hz: tones around two noisy pauses,
  // [1, 2.2) and [3.7, 4.7) s; 60 frames of 100 ms.
  const std::vector<noisewav::Segment> segments = {{noisewav::Kind::Tone, 1.0, 15},
                                                   {noisewav::Kind::Noise, 1.2},
                                                   {noisewav::Kind::Tone, 1.5, 35},
                                                   {noisewav::Kind::Noise, 1.0},
                                                   {noisewav::Kind::Tone, 1.3, 15}};
  const Bytes noiseWav = noisewav::wav(8000, 8, segments, 15, 1, 16);
  ASSERT_EQ(noiseWav.size(), 44u + 48000u);
  scene::Recipe rn;
  rn.frames = 60;
  exewrite::Recipe en = scene::recipe(rn);
  en.soundPacking = 1;
  en.wav = noiseWav;
  const Bytes noise = make(en);
  // Refused before the form: three sections.
  std::vector<Bytes> parts;
  for (std::size_t sz : {64u, 80u}) {
    scene::Recipe r;
    r.stubSize = sz;
    parts.push_back(scene::build(r));
  }
  const Bytes m3 = exewrite::buildMulti(stub, parts, {64, 80});
  // big: raw sound after a picture part of exactly 1 MiB (frame 1's cursor
  // icon takes up what lacks), copied in one chunk.
  exewrite::Recipe eb = scene::recipe(scene::Recipe{});
  eb.soundPacking = 1;
  eb.wav = exewrite::wav(3000);
  {
    const execheck::ParsedExe plain = execheck::parseExe(make(eb));
    ASSERT_TRUE(plain.ok);
    eb.frames[1].icon = Bytes((1u << 20) - (plain.frames.back().offset + plain.frames.back().size - plain.pictures), 0x5A);
  }
  const Bytes big = make(eb);
  for (auto [name, bytes] : std::initializer_list<std::pair<const wchar_t*, const Bytes*>>{
           {L"codec.exe", &codec}, {L"title.exe", &codec}, {L"big.exe", &big}, {L"noise.exe", &noise}, {L"m3.exe", &m3}})
    WriteBytes(work + name, *bytes);

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  Session s{run, run.mainForm, {}, {}};
  SetForegroundWindow(s.main);
  const DWORD up = GetTickCount();

  // ---- refused before the form ---------------------------------------------------------
  {
    const std::size_t mark = s.Mark();
    s.Select(L"m3.exe");
    ASSERT_TRUE(ChooseMenu(s.main, L"编辑/修改EXE播放设置"));
    s.Pump(60000, [&] { return s.Since(mark).size() == 1; });
    EXPECT_EQ(s.Since(mark), std::vector<std::string>{u8"此EXE是合成多节EXE，不能使用此功能"});
    EXPECT_EQ(VisibleWindowTitled(s.pid(), L"EXE播放设置"), nullptr);
  }

  // ---- new files, through the file list's menu ------------------------------------------
  const std::wstring ok = L"转换声音压缩方式成功,新文件被保存为";
  const std::string failed = u8"转换声音压缩方式失败", lossy =
      u8"声音转成有损压缩后得到的EXE不支持以下操作:转成flash 转成asf 转成avi 转成lx EXE截取 EXE合成,如有需要请保存原来文件";
  struct Change {
    const char* name;
    const wchar_t* source;
    std::vector<const wchar_t*> clicks;
    std::wstring target;
    std::vector<std::string> said;  // after the save dialog
    bool cancelCopy = false;        // the progress window closed as the copy starts
  };
  const Change changes[] = {
      {"codec 2, sound 2", L"codec.exe", {L"RadioButton11", L"RadioButton10"}, L"c2.exe", {Utf8(ok) + Utf8(work) + "c2.exe"}},
      {"codec 1, low quality", L"codec.exe", {L"RadioButton7", L"RadioButton16"}, L"c1.exe",
       {Utf8(ok) + Utf8(work) + "c1.exe"}},
      {"MP3", L"codec.exe", {L"RadioButton13"}, L"mp3.exe", {lossy, Utf8(ok) + Utf8(work) + "mp3.exe"}},
      // Wine has no TrueSpeech codec.
      {"TrueSpeech", L"codec.exe", {L"RadioButton14"}, L"ts.exe", {lossy, u8"没有找到可用的TrueSpeech编码器", u8"处理声音文件失败", failed}},
      {"cancel during the copy", L"big.exe", {L"RadioButton10"}, L"cut.exe", {failed}, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const DWORD t0 = GetTickCount();
    HWND form = s.Settings(c.source, L"PopupMenu2/修改EXE播放设置");
    ASSERT_NE(form, nullptr);
    for (const wchar_t* b : c.clicks) Click(form, b);
    const std::size_t mark = s.Mark();
    run.fileAnswers = {work + c.target};
    if (c.cancelCopy) {
      // Waiting in the queue behind the dialog's answer, the close comes
      // with the copy's first step.
      HWND wait = IdleWaitForm(s.pid());
      ASSERT_NE(wait, nullptr);
      s.afterAnswer = [wait] { PostMessageW(wait, WM_CLOSE, 0, 0); };
    }
    Click(form, L"Button2");
    s.Pump(120000, [&] {
      const auto said = s.Since(mark);
      return !said.empty() && said.back() == c.said.back();
    });
    ASSERT_EQ(s.Since(mark), c.said) << Shown(s.pid());
    const bool made = c.said.back() != failed;
    if (!made) {
      // A failure leaves the form open.
      EXPECT_TRUE(IsWindowVisible(form));
      Click(form, L"Button1");
    }
    EXPECT_TRUE(s.WaitGone(form, 60000));
    EXPECT_EQ(Exists(work + c.target), made);
    EXPECT_FALSE(Exists(TempFile(L"qorvcw.wav"))) << "the temporary WAV";
    std::printf("noise_rewrite: %s %.1f s\n", c.name, (GetTickCount() - t0) / 1000.0);
  }
  s.afterAnswer = nullptr;
  EXPECT_EQ(readAll(work + L"codec.exe"), codec) << "the source is never touched";
  {
    const Bytes out = readAll(work + L"c2.exe");
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.imageCodec, 2);
    EXPECT_EQ(p.soundCodec, 2);
    EXPECT_LT(p.dataStart, 0) << "K' < 0";
    EXPECT_TRUE(Same(scene::pictures(out), scene::pictures(codec, true)));
    EXPECT_EQ(execheck::unpackSound(out, p), Fitted(exewrite::wav(rc.wavBytes), 500, 11025));
    const std::vector<std::string> l = execheck::lines(p.frameListText);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(std::stoul(l[3]), p.frames[3].offset - p.pictures) << "the key frame's record";
  }
  {
    // Low quality: each pixel the 64-colour table's entry for its top two bits.
    const Bytes out = readAll(work + L"c1.exe");
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.imageCodec, 1);
    EXPECT_EQ(get32(out, out.size() - 224 + 104), 1) << "low quality stored";
    std::vector<execheck::Picture> want = scene::pictures(codec, true);
    for (auto& pic : want)
      for (auto& px : pic.px) {
        static const uint16_t rb[4] = {0, 10, 21, 31}, g[4] = {0, 21, 42, 63};
        px = uint16_t(rb[px >> 14] << 11 | g[(px >> 9) & 3] << 5 | rb[(px >> 3) & 3]);
      }
    EXPECT_TRUE(Same(scene::pictures(out), want));
    const std::vector<std::string> l = execheck::lines(p.frameListText);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(std::stoul(l[3]), p.frames[3].offset - p.pictures) << "the key frame's record";
  }
  {
    const Bytes out = readAll(work + L"mp3.exe");
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.soundCodec, 5);
    EXPECT_TRUE(Same(scene::pictures(out), scene::pictures(codec, true)));
    const Bytes mp3 = Mp3Frames(out, p);
    ASSERT_FALSE(mp3.empty());
    WriteBytes(OutPath("rewrite_mp3.mp3"), mp3);
    const std::string manifest = "rewrite_mp3.mp3 11025 5512\n";
    WriteBytes(OutPath("program_mp3.txt"), Bytes(manifest.begin(), manifest.end()));
  }
  for (const wchar_t* exe : {L"c1.exe", L"mp3.exe"}) {
    checkers::PlayerRun p(work + exe, L"");
    EXPECT_EQ(Utf8(p.playsOrSays(60000)), "") << Utf8(exe) << " does not play";
  }
  const DWORD rewritesDone = GetTickCount();

  // ---- noise removal: the editor from the settings form's check box ----------------------
  // 100 bytes a pixel, the axis at 150, 8-bit level 128; stretches at
  // [8000, 17600) and [29600, 37600): x 80 .. 176 and 296 .. 376.
  auto openEditor = [&](HWND form, const wchar_t* target) {
    Click(form, L"CheckBox16");
    run.fileAnswers = {work + target};
    Click(form, L"Button2");
    HWND editor = s.WaitForm(L"去噪音", 120000);
    if (editor) {
      const Picture pic(editor);
      s.Pump(20000, [&] { return pic.at(128, 125) == kBand; });
    }
    return editor;
  };
  {
    // 取消: the rewrite fails, the settings form stays, nothing is left.
    HWND form = s.Settings(L"noise.exe");
    ASSERT_NE(form, nullptr);
    HWND editor = openEditor(form, L"n0.exe");
    ASSERT_NE(editor, nullptr);
    const std::size_t mark = s.Mark();
    Click(editor, L"Button1");
    s.Pump(60000, [&] { return !s.Since(mark).empty(); });
    EXPECT_EQ(s.Since(mark), std::vector<std::string>{failed});
    EXPECT_TRUE(IsWindowVisible(form));
    Click(form, L"Button1");
    EXPECT_TRUE(s.WaitGone(form, 60000));
    for (const std::wstring& left : {work + L"n0.exe", TempFile(L"qorvcw.wav"), TempFile(L"qorvcw1.wav")})
      EXPECT_FALSE(Exists(left)) << Utf8(left);
  }
  const std::size_t editMark = s.Mark();
  HWND form = s.Settings(L"noise.exe");
  ASSERT_NE(form, nullptr);
  HWND editor = openEditor(form, L"n1.exe");
  ASSERT_NE(editor, nullptr);
  Picture pic(editor);
  auto band = [&](int x) { return pic.at(x, 125); };
  EXPECT_EQ(band(128), kBand);
  EXPECT_EQ(band(336), kBand);
  EXPECT_EQ(pic.at(128, 110), kWhite) << "the band is 60 pixels high";
  EXPECT_EQ(pic.at(40, 120), kWave) << "the first tone's columns: 15 levels at 2.93 pixels each";
  EXPECT_EQ(pic.at(600, 150), kRed) << "the axis past the data";
  EXPECT_EQ(pic.at(364, 128), kRed) << "the delete box's left side at x(end) + 1 - 13";
  EXPECT_EQ(pic.at(369, 128), kRed) << "its diagonals' crossing";

  // A selection dragged over the tone between the stretches, then extended
  // with Shift to the right and to the left.
  constexpr uint32_t kBlue = 0x0000FF;
  auto selected = [&](int x) { return pic.at(x, 30) == kBlue; };
  const struct {
    int from, to;
    WPARAM keys;
    std::vector<int> in, out;
  } selections[] = {
      {200, 240, 0, {201, 220, 240}, {198, 250}},
      {270, 270, MK_SHIFT, {201, 260, 270}, {198, 275}},
      {190, 190, MK_SHIFT, {190, 195, 270}, {187, 275}},
  };
  for (const auto& sel : selections) {
    SCOPED_TRACE(sel.from);
    pic.drag(sel.from, sel.to, 125, sel.keys);
    s.Pump(10000, [&] { return selected(sel.in.front()) && !selected(sel.out.front()); });
    for (int x : sel.in) EXPECT_TRUE(selected(x)) << x;
    for (int x : sel.out) EXPECT_FALSE(selected(x)) << x;
  }
  Photograph("noise-editor");
  const DWORD handEditsAt = GetTickCount();

  // 播放 over [25000, 37000), the second stretch's first ramp inside: the
  // red line walks right a column every 100 ms of sound and the preview
  // stops by itself at the selection's end. A close posted right behind
  // the click comes while it plays and is refused.
  HWND stop = ControlNamed(editor, L"Button6");
  pic.drag(250, 370, 125);
  s.Pump(10000, [&] { return selected(250) && selected(370) && !selected(247); });
  const std::wstring played = WinePath(NOISE_ALSA_DIR "/played.raw");
  DeleteFileW(played.c_str());
  Click(editor, L"Button4");
  PostMessageW(editor, WM_CLOSE, 0, 0);
  std::vector<int> heads;  // the rightmost red column at each look that saw it move
  bool playing = false;
  s.Pump(30000, [&] {
    const std::vector<uint32_t> row = scene::grabScreen(pic.r.left + 240, pic.r.top + 30, 140, 1);
    int right = -1;
    for (std::size_t i = 0; i < row.size(); ++i)
      if ((row[i] & 0xFFFFFF) == kRed) right = 240 + int(i);
    if (right >= 0 && (heads.empty() || heads.back() != right)) heads.push_back(right);
    playing = playing || IsWindowEnabled(stop);
    return playing && !IsWindowEnabled(stop);
  });
  EXPECT_TRUE(playing) << "播放 did not start the preview";
  EXPECT_FALSE(IsWindowEnabled(stop)) << "the preview did not stop at the selection's end";
  EXPECT_TRUE(IsWindowVisible(editor)) << "closed during the preview";
  EXPECT_GE(heads.size(), 2u) << "the line did not move";
  EXPECT_TRUE(std::is_sorted(heads.begin(), heads.end()));
  for (int x : heads) EXPECT_TRUE(x >= 250 && x <= 371) << "a line outside the selection at " << x;
  EXPECT_TRUE(selected(258)) << "the lines stay after the preview";
  {
    // Where the device's sound starts in the working copy: the 300 bytes
    // of the ramp at [29500, 29800) found in it, then followed back as long
    // as it equals the copy.
    const Bytes work = readAll(TempFile(L"qorvcw1.wav"));
    ASSERT_EQ(work.size(), noiseWav.size());
    const auto key = work.begin() + 44 + 29500;
    long soundFrom = -1;
    Bytes sound;
    s.Pump(5000, [&] {
      sound = readAll(played);
      const auto at = std::search(sound.begin(), sound.end(), key, key + 300);
      if (at == sound.end()) return false;
      long j = long(at - sound.begin()), from = 29500;
      while (j > 0 && from > 0 && sound[std::size_t(j - 1)] == work[std::size_t(44 + from - 1)]) --j, --from;
      soundFrom = from;
      return true;
    });
    EXPECT_NEAR(soundFrom, 25000, 100) << "the preview's sound starts elsewhere than at the selection (-1: no ramp in "
                                       << sound.size() << " bytes played)";
  }
  const DWORD previewDone = GetTickCount();

  // 标记噪音 on [20000, 25000): a stretch drawn over it, its delete box at
  // x(end) + 1 - 13; then [25400, 29000), 400 samples from it, refused.
  HWND mark = ControlNamed(editor, L"Button3");
  const struct {
    int from, to;
    bool taken;
  } marks[] = {{200, 250, true}, {254, 290, false}};
  for (const auto& m : marks) {
    SCOPED_TRACE(m.from);
    pic.drag(m.from, m.to, 125);
    s.Pump(10000, [&] { return selected(m.to - 1) && IsWindowEnabled(mark); });
    ASSERT_TRUE(IsWindowEnabled(mark));
    const std::size_t said = s.Mark();
    Click(editor, L"Button3");
    s.Pump(20000, [&] { return m.taken ? band(m.from + 4) == kBand : !s.Since(said).empty(); });
    EXPECT_EQ(s.Since(said), m.taken ? std::vector<std::string>{}
                                     : std::vector<std::string>{u8"失败,可能是选中太短或和前后噪音区间间隔太短"});
    // The box taken off, so that the editor's last check sees its own alone.
    run.boxes.resize(said);
    // Past the ramp that reaches 250 samples into the start.
    for (int x : {m.from + 4, (m.from + m.to) / 2, m.to}) EXPECT_EQ(band(x) == kBand, m.taken) << x;
  }
  EXPECT_EQ(pic.at(238, 128), kRed) << "the marked stretch's delete box";

  // The first stretch's end at x 176: over it the image's control holds
  // crHSplit (asked through the framework's robot message) and the cursor
  // the editor's thread shows, seen from here by GetCursorInfo (under Wine
  // the foreground thread's), changes; off it both come back. Another
  // process's cursor has no readable shape under Wine, so the handles are
  // compared. Dragged to 186, the stretch and its box follow.
  const UINT robotCursor = RegisterWindowMessageW(L"VidorraRobotCursor");
  auto imageCursor = [&] {
    DWORD_PTR r = 0;
    SendMessageTimeoutW(pic.image, robotCursor, 0, 0, SMTO_NORMAL, 10000, &r);
    return int(r) - 1;
  };
  auto shownCursor = [] {
    CURSORINFO ci = {};
    ci.cbSize = sizeof ci;
    return GetCursorInfo(&ci) ? ci.hCursor : nullptr;
  };
  constexpr int kHSplit = 6, kDefault = 0;
  PostMessageW(pic.image, WM_MOUSEMOVE, 0, MAKELPARAM(140, 160));
  s.Pump(10000, [&] { return imageCursor() == kDefault; });
  const HCURSOR away = shownCursor();
  PostMessageW(pic.image, WM_MOUSEMOVE, 0, MAKELPARAM(176, 160));
  s.Pump(10000, [&] { return imageCursor() == kHSplit; });
  EXPECT_EQ(imageCursor(), kHSplit) << "over the edge";
  const HCURSOR over = shownCursor();
  EXPECT_NE(over, away) << "the shown cursor does not change over the edge";
  pic.drag(176, 186, 160);
  s.Pump(10000, [&] { return band(183) == kBand; });
  EXPECT_EQ(band(183), kBand);
  EXPECT_EQ(pic.at(174, 128), kRed) << "the box at the new end";
  PostMessageW(pic.image, WM_MOUSEMOVE, 0, MAKELPARAM(140, 160));
  s.Pump(10000, [&] { return imageCursor() == kDefault; });
  EXPECT_EQ(imageCursor(), kDefault) << "off the edge";
  EXPECT_EQ(shownCursor(), away) << "off the edge";
  {
    // The working copy silent where the edge went and inside the mark (the
    // ramps at their ends aside).
    const Bytes work = readAll(TempFile(L"qorvcw1.wav"));
    ASSERT_EQ(work.size(), noiseWav.size());
    int loud = 0;
    for (const auto& [from, to] : {std::pair<int, int>{17298, 18300}, {20250, 24700}})
      for (int i = from; i < to; ++i) loud += work[std::size_t(44 + i)] != 128;
    EXPECT_EQ(loud, 0);
  }
  const DWORD handEditsDone = GetTickCount();
  std::printf("noise_rewrite: preview %.1f s, mark and drag %.1f s\n", (previewDone - handEditsAt) / 1000.0,
              (handEditsDone - previewDone) / 1000.0);

  // 重新计算: quiet stretches of 1.1 s at least (the bar's six steps right
  // of 0.5 s) leave the first (1.2 s), not the second (1.0 s); 默认值
  // brings it back.
  for (const bool longer : {true, false}) {
    SCOPED_TRACE(longer ? "1.1 s" : "default");
    Click(editor, L"Button7");
    HWND set = s.WaitForm(L"去噪音计算参数", 30000);
    ASSERT_NE(set, nullptr);
    HWND bar = ControlNamed(set, L"ScrollBar2");
    if (longer) {
      for (int i = 0; i < 6; ++i)
        SendMessageTimeoutW(GetParent(bar), WM_HSCROLL, SB_LINERIGHT, LPARAM(bar), SMTO_NORMAL, 10000, nullptr);
      Photograph("noise-settings");
    } else {
      Click(set, L"Button3");
    }
    Click(set, L"Button2");
    s.Pump(60000, [&] { return !IsWindowVisible(set) && (band(336) == kBand) != longer; });
    EXPECT_EQ(band(336) == kBand, !longer);
    EXPECT_EQ(band(128), kBand);
  }

  // The second stretch deleted by its box.
  pic.click(369, 128);
  s.Pump(10000, [&] { return band(336) != kBand; });
  EXPECT_NE(band(336), kBand);
  EXPECT_EQ(band(128), kBand);

  Click(editor, L"Button2");
  s.Pump(120000, [&] { return !IsWindowVisible(form); });
  EXPECT_EQ(s.Since(editMark), std::vector<std::string>{Utf8(ok) + Utf8(work) + "n1.exe"});
  const DWORD noiseDone = GetTickCount();
  {
    // The packed sound: the source but for the one stretch left, [8000,
    // 17600) (silence inside, ramps at its ends).
    const Bytes out = readAll(work + L"n1.exe");
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(get32(out, out.size() - 224 + 100), 1) << "denoise stored";
    const Bytes wav = execheck::unpackSound(out, p);
    ASSERT_EQ(wav.size(), noiseWav.size());
    int outside = 0, loud = 0;
    for (std::size_t i = 0; i < 48000; ++i) {
      if ((i < 8000 - 300 || i >= 17600 + 250) && wav[44 + i] != noiseWav[44 + i]) ++outside;
      if (i >= 8000 + 250 && i < 17600 - 300 && wav[44 + i] != 128) ++loud;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(loud, 0);
    EXPECT_NE(wav, noiseWav);
  }

  // ---- only how it plays: the block written in place -----------------------------------
  {
    HWND form = s.Settings(L"title.exe");
    ASSERT_NE(form, nullptr);
    SendMessageW(ControlNamed(form, L"Edit3"), WM_SETTEXT, 0, LPARAM(L"新的标题"));
    const std::size_t mark = s.Mark();
    Click(form, L"Button2");
    s.Pump(60000, [&] { return !s.Since(mark).empty(); });
    EXPECT_EQ(s.Since(mark), std::vector<std::string>{u8"修改EXE播放设置成功"});
    const Bytes out = readAll(work + L"title.exe");
    ASSERT_EQ(out.size(), codec.size());
    const std::size_t block = out.size() - 224;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + long(block), codec.begin())) << "pictures and sound untouched";
    EXPECT_TRUE(std::equal(out.end() - 44, out.end(), codec.end() - 44)) << "the trailer untouched";
    const std::string inBlock(out.begin() + long(block), out.end() - 44), title = Cp936(L"新的标题");
    EXPECT_NE(inBlock.find(title + '\0'), std::string::npos) << "the new title in the 180 bytes";
  }

  const DWORD titleDone = GetTickCount();
  ChooseMenu(s.main, L"文件/退出");
  run.PumpUntilExit(60000);
  std::printf("noise_rewrite: program up %.1f s, rewrites %.1f s, noise editor %.1f s, title %.1f s, whole %.1f s\n",
              (up - started) / 1000.0, (rewritesDone - up) / 1000.0, (noiseDone - rewritesDone) / 1000.0,
              (titleDone - noiseDone) / 1000.0, (GetTickCount() - started) / 1000.0);
}
