// The generate page's "输出" in one run of Vidorra.exe, driven from outside
// over .lx recordings the test writes from the layout tables (16-bit with
// cursor blocks, icon changes, a record without its block, a held frame and
// a mouse event; 8-bit) and their sound side files 1 and 3:
//   - EXEs through the playback settings form in new-EXE mode, for image
//     codecs 3, 0 (JPEG) and 2 (8-bit pictures), k = 100, 1 and 2, rates
//     12.5, 0.5 and 3, sound packings 5 (our MP3 encoder through the ACM),
//     1 and 2, the caption on: read by the layout-table checker, whose
//     replay is each .lx frame (lossless in 5-6-5, JPEG within a tolerance),
//     with whole pictures exactly at multiples of k, icons only where they
//     change, the side file unpacked byte for byte (the MP3 left for
//     ffmpeg, check_generate.sh), "JPG压缩（有损）" locked for 8-bit
//     recordings and for "256色"; one EXE runs in the player stub;
//   - an EXE of image codec 1 from a 1000-frame recording, cancelled
//     through the progress window's "取消": a finished EXE of the frames
//     stored, their replay the .lx frames, read back by the program (its
//     settings in the playback settings form's existing-EXE mode) and played
//     to its end by the stub;
//   - an AVI with frame expansion and sound, left for ffprobe and ffmpeg
//     (check_generate.sh);
//   - the page's refusals: its edits, a missing side file, the recording
//     itself as the output, a cancelled settings form;
//   - "现在配音", which leaves side file 2 holding the test tone (ALSA's file
//     plugin, .asoundrc in the HOME ctest gives the program);
//   - an .lx the program records of the test scene in the same run, and an
//     EXE generated from it: each frame the picture and cursor of its record,
//     the sound side file 1.
// The page's three tabs, the settings form in both modes and the player are photographed
// for scripts/screenshots. The log gives the time of each step.
// Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cmath>
#include <cwchar>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Mp3DriverInstall.h"
#include "ProgramRun.h"
#include "exe_checker.h"
#include "lx_checker.h"
#include "lx_writer.h"
#include "player_run.h"
#include "scene_run.h"
#include "test_files.h"

namespace {

using namespace program;

const DWORD kHandlerMs = 300000;  // one output on the emulated machine

// ---- the fixtures --------------------------------------------------------------------

// Colours every depth keeps exactly: 5-6-5 words and 0xRRGGBB.
constexpr uint16_t k565[8] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF};
constexpr uint32_t kRgb[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// Picture t of a w x h scene: a checkerboard of 8-pixel squares, a 10 x 6
// red block moving 6 pixels a picture, a green pixel in the bottom right
// corner on every third picture.
int SceneAt(int x, int y, int t, int w, int h) {
  const int bx = (t * 6) % (w - 10), by = 4 + t % 3;
  if (x >= bx && x < bx + 10 && y >= by && y < by + 6) return 2;
  if (t % 3 == 1 && x == w - 1 && y == h - 1) return 3;
  return (x / 8 + y / 8) % 2;
}

execheck::Picture ScenePicture(int t, int w, int h) {
  execheck::Picture p;
  p.w = w;
  p.h = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.px.push_back(k565[SceneAt(x, y, t, w, h)]);
  return p;
}

// The 16-bit recording: records 0..5, frame 3 holds record 2; record r's
// cursor at (4r, 2r + 1) with an icon that changes every third record,
// record 4 without a cursor block; a mouse event at frame 2.
constexpr int kW = 64, kH = 48;
const std::vector<int> kLines16 = {0, 1, 2, 2, 3, 4, 5};
// The records 0..5 over and over, for a run long enough to be cancelled.
const std::vector<int> kLongLines = [] {
  std::vector<int> v;
  for (int n = 0; n < 1000; ++n) v.push_back(n % 6);
  return v;
}();
int CursorRecord(const std::vector<int>& lines, int frame) {  // the record whose cursor frame shows
  int r = lines[std::size_t(frame)];
  return r == 4 ? lines[std::size_t(frame) - 1] : r;
}
Bytes Icon(int record) { return lxwrite::solidIcon(kRgb[4 + record / 3]); }

Bytes Recording16(const std::vector<int>& lines = kLines16) {
  std::vector<lxwrite::Record> rs;
  for (int r = 0; r < 6; ++r) {
    lxwrite::Record rec;
    rec.bmp = lxwrite::bmp565(kW, kH, [r](int x, int y) { return k565[SceneAt(x, y, r, kW, kH)]; });
    rec.cursorBlock = r != 4;
    rec.x = 4 * r;
    rec.y = 2 * r + 1;
    rec.icon = Icon(r);
    rs.push_back(rec);
  }
  lxwrite::Header h;
  h.width = kW;
  h.height = kH;
  h.hasCursor = 1;
  return lxwrite::build(h, rs, lines, "2\r\n10\r\n12\r\n1\r\n0\r\n0\r\n0\r\n0\r\n");
}

constexpr int k8W = 48, k8H = 32, k8Frames = 4;
Bytes Recording8() {
  std::vector<lxwrite::Record> rs;
  for (int r = 0; r < k8Frames; ++r) {
    lxwrite::Record rec;
    rec.bmp = lxwrite::bmp8(k8W, k8H, std::vector<uint32_t>(kRgb, kRgb + 8),
                            [r](int x, int y) { return uint8_t(SceneAt(x, y, r, k8W, k8H)); });
    rs.push_back(rec);
  }
  lxwrite::Header h;
  h.width = k8W;
  h.height = k8H;
  h.pixelFormat = 3;
  return lxwrite::build(h, rs, {0, 1, 2, 3});
}

// A mono PCM WAV at 11025 Hz: a square tone of period 2 * half samples.
Bytes Wav(int bits, int samples, int half) {
  const int bytes = samples * bits / 8;
  Bytes b = {'R', 'I', 'F', 'F'};
  put32(b, uint32_t(36 + bytes));
  for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
  put32(b, 16);
  put16(b, 1);
  put16(b, 1);
  put32(b, 11025);
  put32(b, uint32_t(11025 * bits / 8));
  put16(b, uint16_t(bits / 8));
  put16(b, uint16_t(bits));
  for (char c : std::string("data")) b.push_back(uint8_t(c));
  put32(b, uint32_t(bytes));
  for (int i = 0; i < samples; ++i) {
    const bool high = (i / half) % 2 == 0;
    if (bits == 8) b.push_back(high ? 200 : 56);
    else put16(b, uint16_t(high ? 12000 : -12000));
  }
  return b;
}

std::vector<std::string> Settings(const ProgramFolder& folder) {
  std::vector<std::string> lines(132, "0");
  lines[6] = "1";  // the stop tip was dismissed
  lines[7] = "5", lines[8] = "6", lines[9] = "GEN";  // the custom caption at (5, 6)
  // The EXE template: maximised at a given place, standard frame, exit at
  // the end, title "gen", imageCodec 3, packing 5 (MP3).
  const char* const playback[] = {"0", "1", "1", "0", "0", "1", "0", "0", "1", "0",
                                  "0", "0", "gen", "0", "0", "3", "0", "5", "0"};
  for (int i = 0; i < 19; ++i) lines[std::size_t(10 + i)] = playback[i];
  lines[38] = Utf8(folder.work());
  lines[42] = "1", lines[43] = "2";  // 8 bits, 11025 Hz
  lines[59] = "9", lines[60] = "255", lines[61] = "SimSun";
  lines[68] = "5";
  lines[97] = "1";  // no guide at start
  lines[30] = "1", lines[31] = "1", lines[40] = "1";  // the test's own recording: sound and cursor
  return lines;
}

// Seconds since the run began, for the log: where the time goes.
DWORD g_start = 0;
void Mark(const char* what) { std::printf("%5.1f s  %s\n", (GetTickCount() - g_start) / 1000.0, what); }

void Photograph(const char* name) {
  const std::string dir = SCREENSHOT_DIR;
  EXPECT_TRUE(UnixCommand(nullptr, "mkdir -p '" + dir + "' && import -window root '" + dir + "/" + name + ".png'"))
      << name;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteWide(const std::wstring& path, const Bytes& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr) << Utf8(path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The visible dialogs (#32770) of the process; a message box comes before
// a file dialog, which stays shown under the question it asks.
// Dialogs already answered are passed over: they may stay shown a moment
// while they close.
struct DialogSearch {
  DWORD pid;
  const std::set<HWND>* answered;
  HWND box = nullptr, file = nullptr;
};
BOOL CALLBACK FindDialogs(HWND w, LPARAM lp) {
  auto* s = reinterpret_cast<DialogSearch*>(lp);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner != s->pid || !IsWindowVisible(w) || ClassOf(w) != L"#32770" || s->answered->count(w)) return TRUE;
  (FileNameBox(w) ? s->file : s->box) = w;
  return TRUE;
}
HWND VisibleDialog(DWORD pid, const std::set<HWND>& answered) {
  DialogSearch s{pid, &answered};
  EnumWindows(FindDialogs, reinterpret_cast<LPARAM>(&s));
  return s.box ? s.box : s.file;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string s;
  for (const std::string& t : texts) s += "[" + t + "] ";
  return s;
}

// ---- driving the page --------------------------------------------------------------

struct Page {
  ProgramRun& run;
  HWND form;
  std::wstring work;
  // What a click met, in order: the texts of message boxes, "<file>" for a
  // file dialog, "<settings>" for the playback settings form, "<bitrate>"
  // for the bit-rate choice.
  std::vector<std::string> seen;
  // Looks on while a handler runs, before each look for a dialog.
  std::function<void()> whileRunning;

  HWND Control(const wchar_t* name) const { return ControlNamed(form, name); }
  std::string Text(const wchar_t* name) const { return Utf8(TextOf(Control(name))); }
  void SetText(const wchar_t* name, const std::wstring& text) {
    SendMessageW(Control(name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // A check box or radio button of the main form as the user clicks it.
  void Set(const wchar_t* name, bool checked) {
    if (Checked(form, name) == checked) return;
    DWORD_PTR r = 0;
    SendMessageTimeoutW(Control(name), BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &r);
    run.Pump(10000, [&] { return Checked(form, name) == checked; });
    EXPECT_EQ(Checked(form, name), checked) << Utf8(name);
  }
  HWND ProcessWindow(const wchar_t* caption) {
    HWND w = VisibleWindowTitled(run.pi.dwProcessId, caption);
    return w && ClassOf(w) == L"VidorraForm" ? w : nullptr;
  }

  // Selects a file of the list as a click does.
  void Select(const std::wstring& name) {
    HWND list = Control(L"FileListBox1");
    const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
    ASSERT_NE(at, LB_ERR) << Utf8(name);
    SendMessageW(list, LB_SETCURSEL, WPARAM(at), 0);
    Drive(list, LBN_SELCHANGE, {}, {}, nullptr);
  }

  // Sends the control's notification from a thread of its own (the handler
  // runs inside the send) while this one answers what shows: file dialogs
  // from names (an empty name cancels), boxes from answers (IDOK when none
  // is left), the settings form through onSettings, the bit-rate choice
  // with its highest rate.
  void Drive(HWND control, WORD code, std::deque<std::wstring> names, std::deque<WPARAM> answers,
             const std::function<void(HWND)>& onSettings) {
    seen.clear();
    std::atomic<bool> done{false};
    std::thread click([&] {
      DWORD_PTR r = 0;
      SendMessageTimeoutW(form, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code),
                          reinterpret_cast<LPARAM>(control), SMTO_NORMAL, kHandlerMs, &r);
      done = true;
    });
    const DWORD until = GetTickCount() + kHandlerMs;
    std::set<HWND> answered;
    while (!done && int(until - GetTickCount()) > 0) {
      if (whileRunning) whileRunning();
      for (auto it = answered.begin(); it != answered.end();) it = IsWindow(*it) ? std::next(it) : answered.erase(it);
      if (HWND d = VisibleDialog(run.pi.dwProcessId, answered)) {
        if (FileNameBox(d)) {
          seen.push_back("<file>");
          std::wstring answer;
          if (!names.empty()) {
            answer = names.front();
            names.pop_front();
          }
          if (!answer.empty()) TypeFileName(d, answer);
          PostMessageW(d, WM_COMMAND, answer.empty() ? IDCANCEL : IDOK, 0);
        } else {
          const std::string text = Utf8(BoxText(d));
          if (text.empty()) continue;  // not filled in yet
          seen.push_back(text);
          WPARAM answer = GetDlgItem(d, IDYES) ? IDYES : IDOK;
          if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
          }
          PostMessageW(d, WM_COMMAND, answer, 0);
        }
        answered.insert(d);
        // Gone, or covered by the question it asks.
        for (int i = 0; i < 200 && IsWindow(d) && IsWindowVisible(d) && !VisibleDialog(run.pi.dwProcessId, answered);
             ++i)
          Sleep(25);
        continue;
      }
      if (HWND s = ProcessWindow(L"EXE播放设置")) {
        seen.push_back("<settings>");
        Sleep(300);  // its show handler has filled the controls
        if (onSettings) onSettings(s);
        else PostMessageW(ControlNamed(s, L"Button2"), BM_CLICK, 0, 0);
        for (int i = 0; i < 400 && IsWindowVisible(s); ++i) Sleep(25);
        continue;
      }
      if (HWND b = ProcessWindow(L"选择流式声音比特率")) {
        seen.push_back("<bitrate>");
        HWND list = ControlNamed(b, L"ListBox1");
        const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
        SendMessageW(list, LB_SETCURSEL, WPARAM(n - 1), 0);
        PostMessageW(ControlNamed(b, L"Button2"), BM_CLICK, 0, 0);
        for (int i = 0; i < 200 && IsWindowVisible(b); ++i) Sleep(25);
        continue;
      }
      Sleep(50);
    }
    click.join();
    std::printf("        %.1f s: %s\n", (GetTickCount() - (until - kHandlerMs)) / 1000.0, Joined(seen).c_str());
    EXPECT_TRUE(done) << "the handler did not come back";
    EXPECT_TRUE(names.empty() && answers.empty()) << "answers left over";
  }
  // "输出", with the output's name (empty: cancel the dialog).
  void Output(const std::wstring& name, std::deque<WPARAM> answers = {},
              const std::function<void(HWND)>& onSettings = nullptr) {
    Drive(Control(L"SpeedButton6"), BN_CLICKED, {name.empty() ? name : work + name}, std::move(answers),
          onSettings);
  }
  // "输出" refused before its name is asked.
  void Refused() { Drive(Control(L"SpeedButton6"), BN_CLICKED, {}, {}, nullptr); }
  // A tab of the page, through its menu: 0 basic, 1 sound, 2 information.
  void Tab(int tab) {
    const wchar_t* const items[] = {L"N18/N19", L"N18/N20", L"N18/O1"};
    ASSERT_TRUE(ChooseMenu(form, items[tab]));
    run.Pump(5000, [&] { return SendMessageW(Control(L"PageControl3"), TCM_GETCURSEL, 0, 0) == tab; });
  }
};

// Clicks controls of the settings form in turn and presses button.
std::function<void(HWND)> Choose(std::vector<const wchar_t*> radios, const wchar_t* button = L"Button2",
                                 const std::function<void(HWND)>& look = nullptr) {
  return [=](HWND s) {
    if (look) look(s);
    for (const wchar_t* r : radios) PostMessageW(ControlNamed(s, r), BM_CLICK, 0, 0);
    PostMessageW(ControlNamed(s, button), BM_CLICK, 0, 0);
  };
}

// ---- reading an EXE ----------------------------------------------------------------

// Mean difference of the 8-bit channels of two 5-6-5 pictures.
double MeanDifference(const execheck::Picture& a, const execheck::Picture& b) {
  if (a.px.size() != b.px.size() || a.px.empty()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.px.size(); ++i) {
    const uint32_t p = framecheck::from565(a.px[i]), q = framecheck::from565(b.px[i]);
    for (int sh : {0, 8, 16}) sum += std::abs(int(p >> sh & 255) - int(q >> sh & 255)) / 3.0;
  }
  return sum / double(a.px.size());
}

// The BMP bit count of a lossless whole-picture image.
int ImageBits(const Bytes& image, int codec) {
  std::vector<uint8_t> tokens;
  std::string why;
  if (codec == 1) tokens = image;
  else if (!framecheck::detail::inflateTokens(image.data(), image.size(), tokens, why)) return 0;
  std::vector<uint16_t> words;
  if (!framecheck::detail::runLengthDecode(tokens.data(), tokens.size(), 0, words, why) || words.size() < 15)
    return 0;
  return words[14];  // biBitCount at byte 28
}

struct ExeExpect {
  int imageCodec, soundCodec, k, msPerFrame;
  bool jpeg;               // compare within a tolerance
  bool exact = true;       // compare the replay with the scene at all
  const Bytes* sound;      // the side file packed (1, 2), or null
  const std::vector<int>* lines = &kLines16;  // the recording's frames; the EXE holds all of them
};

execheck::ParsedExe CheckExe16(const Bytes& file, const ExeExpect& e) {
  const execheck::ParsedExe p = execheck::parseExe(file, false, false);
  EXPECT_TRUE(p.ok);
  if (!p.ok) return p;
  EXPECT_EQ(p.imageCodec, e.imageCodec);
  EXPECT_EQ(p.soundCodec, e.soundCodec);
  const std::vector<int>& lines = *e.lines;
  EXPECT_EQ(p.header[3], int(lines.size()));
  EXPECT_EQ(p.header[5], e.msPerFrame);
  EXPECT_EQ(p.frames.size(), lines.size());
  // Key frames: the list names exactly the multiples of k, each at its record.
  std::vector<std::string> expectList;
  for (std::size_t n = 0; n < p.frames.size(); ++n) {
    const bool key = n % std::size_t(e.k) == 0;
    EXPECT_EQ(p.frames[n].updates.size() == 1 && p.frames[n].updates[0].left == 0 &&
                  p.frames[n].updates[0].right == kW && p.frames[n].updates[0].bottom == kH,
              key && n > 0)
        << "frame " << n;
    if (!key) continue;
    expectList.push_back(std::to_string(n));
    expectList.push_back(std::to_string(p.frames[n].offset - p.pictures));
  }
  EXPECT_EQ(execheck::lines(p.frameListText), expectList);
  // Cursors: every frame's position (a record without a block repeats the
  // one before), the icon in full at key frames and where it changed.
  for (std::size_t n = 0; n < p.frames.size(); ++n) {
    const int r = CursorRecord(lines, int(n));
    EXPECT_EQ(p.frames[n].cursorX, 4 * r) << "frame " << n;
    EXPECT_EQ(p.frames[n].cursorY, 2 * r + 1) << "frame " << n;
    const bool changed = n == 0 || Icon(r) != Icon(CursorRecord(lines, int(n) - 1));
    if (n % std::size_t(e.k) == 0 || changed) {
      EXPECT_EQ(p.frames[n].icon, Icon(r)) << "frame " << n;
    } else {
      EXPECT_EQ(p.frames[n].iconLength, 0) << "frame " << n;
    }
  }
  if (e.exact) {
    const std::vector<execheck::Picture> pictures = execheck::replay(p);
    for (std::size_t n = 0; n < pictures.size(); ++n) {
      const execheck::Picture want = ScenePicture(lines[n], kW, kH);
      if (e.jpeg) {
        EXPECT_LT(MeanDifference(pictures[n], want), 6.0) << "frame " << n;
      } else {
        EXPECT_TRUE(pictures[n].px == want.px) << "frame " << n;
      }
    }
  }
  if (e.sound) {
    EXPECT_TRUE(execheck::unpackSound(file, p) == *e.sound);
  } else if (e.soundCodec != 5) {
    EXPECT_EQ(p.dataStart, 0);
  }
  // The caption: the text scrambled, then its place and font.
  Bytes text(p.caption.begin(), p.caption.begin() + 40);
  for (int i = 0; i < 40; ++i) text[std::size_t(i)] ^= uint8_t((100 - 4 * i) & 0xFF);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 4), std::string("GEN\0", 4));
  EXPECT_EQ(get32(p.caption, 40), 5);
  EXPECT_EQ(get32(p.caption, 44), 6);
  EXPECT_EQ(std::string(p.caption.begin() + 52, p.caption.begin() + 59), std::string("SimSun\0", 7));
  return p;
}

// The MP3 frames of a packing-5 block: PCM format, coded format, the seek
// index (framesPerEntry, count, count + 1 offsets), dataLength, the frames.
Bytes Mp3Frames(const Bytes& file, const execheck::ParsedExe& p) {
  std::size_t at = p.soundStart + 36 + 4;
  if (p.soundEnd > file.size() || at + 4 > p.soundEnd) return Bytes();
  const int32_t count = get32(file, at);
  at += 4 + 4 * std::size_t(count + 1);
  if (count < 0 || at + 4 > p.soundEnd) return Bytes();
  const int32_t n = get32(file, at);
  at += 4;
  if (n <= 0 || std::size_t(n) != p.soundEnd - at) return Bytes();
  return Bytes(file.begin() + long(at), file.begin() + long(at) + n);
}

void WriteOut(const std::wstring& name, const Bytes& bytes) {
  FILE* f = _wfopen((robot::WinePath(GENERATE_OUT) + L"\\" + name).c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
void WriteOutText(const std::wstring& name, const std::string& text) { WriteOut(name, Bytes(text.begin(), text.end())); }

// An AVI's frame 0 as check_generate.sh compares it: P6, rows top first.
std::string Ppm(int t) {
  std::string s = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint32_t c = kRgb[SceneAt(x, y, t, kW, kH)];
      s += char(c >> 16), s += char(c >> 8 & 255), s += char(c & 255);
    }
  return s;
}

// ---- an .lx the program recorded itself ----------------------------------------------

// Two seconds of the test scene in a region recorded into an .lx (not
// straight into an EXE), then an EXE generated from it on the page: every
// frame of the EXE is the picture and the cursor of the record its index
// line names, and its sound is side file 1 as recorded.
void GenerateFromOwnRecording(ProgramRun& run, Page& page) {
  constexpr int kLeft = 200, kTop = 150, kWidth = 600, kHeight = 100;
  const std::wstring lxName = L"录像1.lx";
  Bytes lxBytes;
  {
    scene::SceneWindow shown;
    ASSERT_TRUE(shown.Start(kLeft, kTop, kWidth, kHeight));
    page.SetText(L"Edit3", std::to_wstring(kLeft));
    page.SetText(L"Edit4", std::to_wstring(kTop));
    page.SetText(L"Edit5", std::to_wstring(kLeft + kWidth));
    page.SetText(L"Edit6", std::to_wstring(kTop + kHeight));
    page.Set(L"RadioButton9", true);
    PostMessageW(page.form, WM_HOTKEY, 0, 0);  // the start/stop hot key
    // Each answer is kept when first seen: a program busy starting or
    // finishing may not answer the next question in time.
    bool started = false, done = false;
    run.Pump(120000, [&] { return started = RecorderState(page.form) == 2; });
    ASSERT_TRUE(started) << "the recording did not start";
    shown.RecordingStarted();
    run.Pump(2000, [] { return false; });
    // A stop before a second of pictures is in the file is refused, and a
    // slow machine may get there late: pressed again while still recording.
    const auto finished = [&] {
      return done = done || (RecorderState(page.form) == 1 && Exists(page.work + lxName));
    };
    for (int press = 0; press < 3 && !finished(); ++press) {
      if (RecorderState(page.form) == 2) PostMessageW(page.form, WM_HOTKEY, 0, 0);
      run.Pump(30000, finished);
    }
    ASSERT_TRUE(done) << "no finished .lx";
    lxBytes = readAll(page.work + lxName);
  }
  const lxcheck::ParsedLx lx = lxcheck::parseLx(lxBytes);
  ASSERT_EQ(lx.header[1], kWidth);
  ASSERT_EQ(lx.header[2], kHeight);
  std::map<std::size_t, std::size_t> recordAt;
  for (std::size_t i = 0; i < lx.records.size(); ++i) recordAt[lx.records[i].offset] = i;
  std::vector<std::size_t> lineRecord;
  for (const std::string& line : lx.frameLines) {
    const auto r = recordAt.find(std::size_t(std::strtoul(line.c_str(), nullptr, 10)));
    ASSERT_NE(r, recordAt.end()) << "index line " << line << " names no record";
    lineRecord.push_back(r->second);
  }
  ASSERT_GE(lineRecord.size(), 2u);
  const Bytes side1 = readAll(page.work + L"录像11.wav");
  ASSERT_GT(side1.size(), 44u) << "no recorded sound";

  page.Select(lxName);
  page.Set(L"RadioButton21", true);
  page.Set(L"RadioButton19", true);
  page.Set(L"CheckBox4", true);
  page.Tab(1);
  page.Set(L"RadioButton26", true);
  page.Tab(0);
  page.SetText(L"GenerateKeyFrameEdit", L"100");
  page.SetText(L"Edit7", L"5");
  page.Output(L"own.exe", {}, Choose({L"RadioButton10"}));
  const Bytes file = readAll(page.work + L"own.exe");
  const execheck::ParsedExe p = execheck::parseExe(file, false, false);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.header[3], lx.header[3]);
  EXPECT_EQ(p.header[5], 200);
  EXPECT_EQ(p.soundCodec, 2);
  const std::vector<execheck::Picture> pictures = execheck::replay(p);
  ASSERT_EQ(pictures.size(), lineRecord.size());
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    const lxcheck::Record& r = lx.records[lineRecord[n]];
    EXPECT_TRUE(pictures[n].px == execheck::decodeImage(r.image, 3).px) << "frame " << n;
    EXPECT_EQ(p.frames[n].cursorX, r.x) << "frame " << n;
    EXPECT_EQ(p.frames[n].cursorY, r.y) << "frame " << n;
  }
  EXPECT_TRUE(execheck::unpackSound(file, p) == side1) << "the sound is not side file 1";
}

// ---- the run -------------------------------------------------------------------------

TEST(GeneratePage, OutputsEveryKindAndRefusesWhatItMust) {
  const DWORD start = GetTickCount();
  g_start = start;
  mp3driver::KeepState keep{MP3ACM_PATH};
  ASSERT_TRUE(mp3driver::install(MP3ACM_PATH));
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work();
  const Bytes lx16 = Recording16(), lx8 = Recording8();
  const Bytes side1 = Wav(16, 13000, 25), side3 = Wav(8, 9000, 40);
  WriteWide(work + L"g16.lx", lx16);
  WriteWide(work + L"g161.wav", side1);
  WriteWide(work + L"g163.wav", side3);
  WriteWide(work + L"g8.lx", lx8);
  WriteWide(work + L"g83.wav", side3);
  WriteWide(work + L"long.lx", Recording16(kLongLines));
  WriteWide(work + L"mp3.exe", Bytes(100, 'x'));  // replaced by the first output
  // The dub's sound input: a loud square wave in any layout ALSA reads it as.
  Bytes tone;
  for (int i = 0; i < 48000 * 2 * 20; ++i) put16(tone, uint16_t((i / 50) % 2 ? 16000 : -16000));
  WriteWide(robot::WinePath(GENERATE_ALSA_HOME "/tone.raw"), tone);

  Mark("fixtures written");
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  Mark("main window shown");
  ASSERT_NE(run.mainForm, nullptr) << "exit code " << run.exitCode << " " << Joined(run.boxes);
  run.Pump(2000, [] { return false; });  // the first show's tips
  Page page{run, run.mainForm, work, {}, nullptr};
  SetForegroundWindow(page.form);

  Mark("program up");
  // The page and its tabs, photographed.
  page.Select(L"g16.lx");
  ASSERT_EQ(SendMessageW(page.Control(L"PageControl1"), TCM_GETCURSEL, 0, 0), 1);
  for (const auto& [tab, picture] : {std::make_pair(1, "generate-page-sound"), std::make_pair(2, "generate-page-info"),
                                     std::make_pair(0, "generate-page-basic")}) {
    page.Tab(tab);
    run.Pump(1000, [] { return false; });
    Photograph(picture);
  }

  Mark("tabs photographed");
  // Refusals: nothing is written.
  page.Set(L"RadioButton21", true);
  EXPECT_TRUE(Checked(page.form, L"RadioButton19")) << "a 16-bit recording's EXE takes 16 bits";
  EXPECT_TRUE(Checked(page.form, L"CheckBox4")) << "the live sound is there";
  page.SetText(L"Edit7", L"51");
  page.Refused();
  EXPECT_EQ(page.seen, std::vector<std::string>{u8"数值不能太大"});
  page.SetText(L"Edit7", L"12.5");
  page.Tab(1);
  page.Set(L"RadioButton27", true);
  page.Refused();
  EXPECT_EQ(page.seen, std::vector<std::string>{u8"找不到需要使用的声音文件" + Utf8(work) + "g162.wav"});
  page.Set(L"RadioButton26", true);
  // The recording itself: the dialog's own question, then the refusal.
  page.Output(L"g16.lx", {IDYES});
  ASSERT_FALSE(page.seen.empty());
  EXPECT_EQ(page.seen.back(), u8"此文件无法覆盖") << Joined(page.seen);
  EXPECT_EQ(page.seen.size(), 3u) << Joined(page.seen);
  EXPECT_TRUE(readAll(work + L"g16.lx") == lx16) << "the recording was touched";
  // The settings form cancelled; for 256 colours it offers no JPEG.
  page.Set(L"RadioButton18", true);
  bool jpegLocked = false;
  page.Output(L"never.exe", {}, Choose({}, L"Button1", [&](HWND s) {
                jpegLocked = !IsWindowEnabled(ControlNamed(s, L"RadioButton8"));
              }));
  EXPECT_EQ(page.seen, (std::vector<std::string>{"<file>", "<settings>"}));
  EXPECT_TRUE(jpegLocked) << "\"256色\" leaves JPEG open";
  EXPECT_FALSE(Exists(work + L"never.exe"));
  EXPECT_EQ(page.Text(L"Edit7"), "12.5") << "the EXE keeps the rate's fraction";
  page.Set(L"RadioButton19", true);

  Mark("refusals done");
  // EXE 1: the template's medium lossless pictures and MP3 sound (new EXEs
  // cannot choose it, the template can), k = 100, 12.5 frames a second,
  // the caption; the old file of that name replaced.
  page.Tab(2);
  page.Set(L"CheckBox10", true);
  page.Tab(0);
  bool mp3Locked = false, jpegOpen = false;
  page.Output(L"mp3.exe", {}, Choose({}, L"Button2", [&](HWND s) {
                mp3Locked = !Checked(s, L"RadioButton13") && !IsWindowEnabled(ControlNamed(s, L"RadioButton13"));
                jpegOpen = IsWindowEnabled(ControlNamed(s, L"RadioButton8")) != FALSE;
                Photograph("exe-settings-new");
              }));
  // The dialog's own question about the old file, then the settings and the bit rate.
  ASSERT_EQ(page.seen.size(), 4u) << Joined(page.seen);
  EXPECT_EQ(page.seen[0], "<file>");
  EXPECT_EQ(page.seen[2], "<settings>");
  EXPECT_EQ(page.seen[3], "<bitrate>");
  EXPECT_TRUE(mp3Locked && jpegOpen);
  {
    SCOPED_TRACE("mp3.exe");
    const Bytes file = readAll(work + L"mp3.exe");
    const execheck::ParsedExe p = CheckExe16(file, {3, 5, 100, 80, false, true, nullptr});
    EXPECT_GT(p.dataStart, 0) << "the sound before the pictures";
    const Bytes mp3 = Mp3Frames(file, p);
    ASSERT_FALSE(mp3.empty());
    WriteOut(L"program_mp3.mp3", mp3);
    WriteOutText(L"program_mp3.txt", "program_mp3.mp3 11025 13000\n");
  }

  Mark("EXE 1 done");
  // EXE 2: JPEG with every frame whole, raw sound, 0.5 frames a second.
  page.SetText(L"GenerateKeyFrameEdit", L"1");
  page.SetText(L"Edit7", L"0.5");
  page.Output(L"jpeg.exe", {}, Choose({L"RadioButton8", L"RadioButton9"}));
  {
    SCOPED_TRACE("jpeg.exe");
    CheckExe16(readAll(work + L"jpeg.exe"), {0, 1, 1, 2000, true, true, &side1});
  }

  Mark("EXE 2 done");
  // EXE 3: the 8-bit recording with its imported sound zlib-packed, high
  // lossless pictures of 8 bits, k = 2, 3 frames a second; JPEG cannot be
  // chosen.
  page.Select(L"g8.lx");
  page.Set(L"RadioButton21", true);
  EXPECT_TRUE(Checked(page.form, L"RadioButton18"));
  EXPECT_FALSE(IsWindowEnabled(page.Control(L"RadioButton19")));
  page.Set(L"CheckBox4", true);
  page.Tab(1);
  page.Set(L"RadioButton28", true);
  page.Tab(0);
  page.SetText(L"GenerateKeyFrameEdit", L"2");
  page.SetText(L"Edit7", L"3");  // the selection showed the recording's own rate
  jpegLocked = false;
  page.Output(L"eight.exe", {}, Choose({L"RadioButton11", L"RadioButton10"}, L"Button2", [&](HWND s) {
                jpegLocked = !IsWindowEnabled(ControlNamed(s, L"RadioButton8"));
              }));
  EXPECT_TRUE(jpegLocked);
  {
    SCOPED_TRACE("eight.exe");
    const Bytes file = readAll(work + L"eight.exe");
    const execheck::ParsedExe p = execheck::parseExe(file, false, false);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.imageCodec, 2);
    EXPECT_EQ(p.soundCodec, 2);
    EXPECT_EQ(ImageBits(p.frames[0].whole, 2), 8);
    EXPECT_EQ(p.header[5], 333);
    ASSERT_EQ(p.frames.size(), std::size_t(k8Frames));
    EXPECT_EQ(execheck::lines(p.frameListText),
              (std::vector<std::string>{"0", "160", "2", std::to_string(p.frames[2].offset - p.pictures)}));
    const std::vector<execheck::Picture> pictures = execheck::replay(p);
    ASSERT_EQ(pictures.size(), std::size_t(k8Frames));
    for (int n = 0; n < k8Frames; ++n) EXPECT_TRUE(pictures[std::size_t(n)].px == ScenePicture(n, k8W, k8H).px) << n;
    EXPECT_TRUE(execheck::unpackSound(file, p) == side3);

    Mark("EXE 3 done");
    // It plays in the player stub.
    checkers::PlayerRun player(work + L"eight.exe", L"");
    EXPECT_TRUE(player.waitStarted(60000)) << "the player did not start";
    EXPECT_NE(player.window(30000), nullptr) << "no player window";
    Photograph("generate-exe-playing");
  }

  Mark("player done");
  // The AVI: frames expanded four times, with the live sound.
  page.Select(L"g16.lx");
  page.Set(L"RadioButton20", true);
  EXPECT_TRUE(Checked(page.form, L"RadioButton19"));
  page.Tab(2);
  page.Set(L"CheckBox10", false);
  page.Tab(0);
  page.Set(L"CheckBox14", true);
  page.SetText(L"Edit7", L"5");
  page.SetText(L"Edit13", L"31");
  page.Refused();
  EXPECT_EQ(page.seen, std::vector<std::string>{u8"数值不能大于30"});
  page.SetText(L"Edit13", L"4");
  page.Output(L"moves.avi");
  EXPECT_EQ(page.seen, std::vector<std::string>{"<file>"});
  ASSERT_TRUE(Exists(work + L"moves.avi"));
  WriteOut(L"moves.avi", readAll(work + L"moves.avi"));
  WriteOutText(L"moves.ppm", Ppm(0));
  // name rate samples audio-bytes cursor-x cursor-y
  WriteOutText(L"avi.manifest", "moves 20 " + std::to_string(1 + 6 * 4) + " 26000 0 1\n");
  EXPECT_NE(page.Text(L"Label4"), "") << "the free space after an output";

  Mark("AVI done");
  // "现在配音": side file 2 of g16.lx holds the tone afterwards.
  page.Select(L"g16.lx");
  page.Tab(1);
  page.Drive(page.Control(L"SpeedButton5"), BN_CLICKED, {}, {}, nullptr);
  EXPECT_EQ(page.seen, std::vector<std::string>{u8"录音成功"});
  const Bytes dubbed = readAll(work + L"g162.wav");
  ASSERT_GT(dubbed.size(), 44u);
  const bool eightBits = get16(dubbed, 34) == 8;
  int peak = 0;
  for (std::size_t i = 44; i + (eightBits ? 0 : 1) < dubbed.size(); i += eightBits ? 1 : 2)
    peak = std::max(peak, eightBits ? std::abs(int(dubbed[i]) - 128) : std::abs(int(get16(dubbed, i))) / 256);
  EXPECT_GT(peak, 64) << "the tone did not come through";
  EXPECT_EQ(page.Text(L"Label31"), u8"有");

  Mark("dub done");
  // Codec 1, k = 2, 50 frames a second, cancelled through the progress
  // window's "取消" once its label names frame 4 or a later one of 1000: a
  // finished EXE of the frames stored, which the program lists and reads
  // back and the stub plays to its end.
  {
    SCOPED_TRACE("cut.exe");
    page.Select(L"long.lx");
    page.Set(L"RadioButton21", true);
    page.Set(L"RadioButton19", true);
    EXPECT_FALSE(Checked(page.form, L"CheckBox4")) << "no side file";
    page.Tab(2);
    page.Set(L"CheckBox10", true);
    page.Tab(0);
    page.SetText(L"GenerateKeyFrameEdit", L"2");
    page.SetText(L"Edit7", L"50");
    // The progress window found and read without a message to the busy
    // program: GetWindowText reads another process's captions directly.
    int cancelledAt = 0;
    page.whileRunning = [&] {
      if (cancelledAt) return;
      HWND wait = nullptr;
      do wait = FindWindowExW(nullptr, wait, L"VidorraForm", L"正在处理");
      while (wait && !IsWindowVisible(wait));
      wchar_t label[128] = {};
      if (!wait || !GetWindowTextW(ControlNamed(wait, L"Label1"), label, 128)) return;
      const wchar_t* at = std::wcsstr(label, L",正在处理第");
      if (at && std::wcstol(at + 6, nullptr, 10) >= 4) {
        cancelledAt = int(std::wcstol(at + 6, nullptr, 10));
        PostMessageW(ControlNamed(wait, L"SpeedButton1"), BM_CLICK, 0, 0);
      }
    };
    page.Output(L"cut.exe", {}, Choose({L"RadioButton7", L"RadioButton9"}));
    page.whileRunning = nullptr;
    EXPECT_EQ(page.seen, (std::vector<std::string>{"<file>", "<settings>"})) << "nothing said";
    ASSERT_GE(cancelledAt, 4) << "the progress window was not seen";
    const Bytes file = readAll(work + L"cut.exe");
    const execheck::ParsedExe cut = execheck::parseExe(file, false, false);
    ASSERT_TRUE(cut.ok);
    const std::size_t stored = cut.frames.size();
    std::printf("        cancelled at frame %d: %u frames stored\n", cancelledAt, unsigned(stored));
    ASSERT_GE(stored, 3u);
    ASSERT_LT(stored, kLongLines.size());
    const std::vector<int> lines(kLongLines.begin(), kLongLines.begin() + long(stored));
    ExeExpect e{1, 1, 2, 20, false, true, nullptr};
    e.lines = &lines;
    CheckExe16(file, e);

    // The program reads it back: its settings in the form's existing-EXE mode.
    page.Select(L"cut.exe");
    EXPECT_TRUE(page.seen.empty()) << Joined(page.seen);
    ASSERT_TRUE(ChooseMenu(page.form, L"编辑/修改EXE播放设置"));
    HWND s = nullptr;
    run.Pump(60000, [&] { return (s = page.ProcessWindow(L"EXE播放设置")) != nullptr; });
    ASSERT_NE(s, nullptr);
    run.Pump(300, [] { return false; });  // its show handler has filled the controls
    EXPECT_TRUE(Checked(s, L"RadioButton7")) << "codec 1 read back";
    Photograph("exe-settings-existing");
    PostMessageW(ControlNamed(s, L"Button1"), BM_CLICK, 0, 0);
    run.Pump(30000, [&] { return !IsWindowVisible(s); });
    // The command holds the EXE open for writing until its handler returns:
    // a player started before then cannot load it.
    run.Pump(30000, [&] {
      HANDLE h = CreateFileW((work + L"cut.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
      if (h == INVALID_HANDLE_VALUE) return false;
      CloseHandle(h);
      return true;
    });

    checkers::PlayerRun player(work + L"cut.exe", L"");
    EXPECT_TRUE(player.waitStarted(60000)) << "the player did not start";
    EXPECT_EQ(player.waitExit(DWORD(stored * 20 + 30000)), 0) << "the player did not end at the end";
  }
  Mark("cancelled EXE done");
  GenerateFromOwnRecording(run, page);
  Mark("own recording generated");
  PostMessageW(page.form, WM_CLOSE, 0, 0);
  run.PumpUntilExit(30000);
  EXPECT_TRUE(run.exited);
  std::printf("the run took %lu s\n", static_cast<unsigned long>((GetTickCount() - start) / 1000));
}

}  // namespace
