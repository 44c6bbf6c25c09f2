// "EXE转成WMV/ASF" in one run of Vidorra.exe, driven from outside as a user
// drives it (the file list, the menus, the settings form, the save dialog),
// over recordings written from the layout tables. The refusals: nothing
// selected (from the Tools menu, which is always on), a version 5 EXE, a
// multi-section one, a locked one, one with lossy sound, one of odd width.
// The settings form on a 5 fps recording: what showing sets (rate, the
// suggested multiplier, bit rate and codec), a table of checks that keep it
// open with their messages, a size preset, the DVD quick button; then it is
// photographed (build/screenshots/wmv-settings.png) and cancelled. Then a
// table of exports: multiplier 3 with speech-coded sound, "1/2" of a
// recording with sound, and a following window larger than the recording
// with a typed constant bit rate; at the end of the first, the main window
// is held (another tool from the menu and the start hot key do nothing).
// Each shows the progress window (read from the log VIDORRA_WAITFORM_LOG
// names) and writes lsasf.set, read here against
// its layout table; the progress window goes, and the sound unpacked for
// the encoder is gone. Without the encoder built, the export tells that it
// could not start it; with it, each runs to "转换成功" and the host check
// (check_wmv_export.sh) reads the videos with ffprobe. Last, a recording
// damaged half-way: the message, the window left to cancel, and the encoder
// ended at once without a file. Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "../convert/exe_scene.h"
#include "FormDriver.h"

namespace {

using namespace program;

const DWORD kJobMs = 240000;
const char* const kBadInput = u8"输入有误,请修改";

void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }
void Click(HWND form, const wchar_t* name) {
  SendMessageTimeoutW(ControlNamed(form, name), BM_CLICK, 0, 0, SMTO_NORMAL, kJobMs, nullptr);
}
bool Enabled(HWND form, const wchar_t* name) { return IsWindowEnabled(ControlNamed(form, name)) != FALSE; }
void Tick(HWND form, const wchar_t* name, bool on) {
  if (Checked(form, name) != on) Click(form, name);
}
std::wstring Text(HWND form, const wchar_t* name) { return TextOf(ControlNamed(form, name)); }
void Type(HWND form, const wchar_t* name, const wchar_t* text) { SetText(ControlNamed(form, name), text); }
// A combo box item chosen as the user does: its OnSelect runs.
void Choose(HWND form, const wchar_t* name, int index) {
  HWND combo = ControlNamed(form, name);
  SendMessageW(combo, CB_SETCURSEL, WPARAM(index), 0);
  SendMessageTimeoutW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo),
                      SMTO_NORMAL, kJobMs, nullptr);
}

struct Driver : FormCommandDriver {
  Driver(ProgramRun& run, HWND main) : FormCommandDriver{run, main, L"EXE转成WMV设置", L"EXE转成ASF", kJobMs, nullptr} {}

  void Export(FormCommand& c, const wchar_t* menu = L"编辑/EXE转成WMV") { Choose(menu, c); }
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

void WriteBytes(const std::wstring& path, const Bytes& b) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
void Put32(Bytes& b, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t At32(const std::string& b, std::size_t at) {
  return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                 uint32_t(uint8_t(b[at + 3])) << 24);
}
bool EncoderRunning() {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W pe = {};
  pe.dwSize = sizeof pe;
  bool found = false;
  for (BOOL ok = Process32FirstW(snap, &pe); ok && !found; ok = Process32NextW(snap, &pe))
    found = lstrcmpiW(pe.szExeFile, L"tarvex.exe") == 0;
  CloseHandle(snap);
  return found;
}
std::wstring TempFolder() {
  wchar_t t[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, t);
  return t;
}

// One export of the table: the recording, the form's choices, and the
// fields lsasf.set must hold after the 40-byte header (sound flag, video
// codec, bit rate, picture size in the mapping, output size, multiplier,
// following, speech).
struct Movie {
  const wchar_t* exe = L"";
  const wchar_t* wmv = L"";
  scene::Recipe recipe;
  std::function<void(HWND)> choose;
  int32_t fields[10] = {};
};

}  // namespace

TEST(WmvExport, FromTheMenuToTheEncoder) {
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  folder.Copy(MORLEK_DLL, L"morlek.dll");
#ifdef TARVEX_EXE
  folder.Copy(TARVEX_EXE, L"tarvex.exe");
  const bool encoder = true;
#else
  const bool encoder = false;
#endif
  const std::wstring work = folder.work();
  const std::wstring vorq = TempFolder() + L"vorq.wav";
  DeleteFileW(vorq.c_str());

  // The refused recordings.
  scene::Recipe old;
  old.version = 5;
  WriteBytes(work + L"old.exe", scene::build(old));
  scene::Recipe plain;
  const Bytes one = scene::build(plain);
  WriteBytes(work + L"multi.exe", exewrite::buildMulti(Bytes(plain.stubSize, 'S'), {one, one},
                                                       {plain.stubSize, plain.stubSize}));
  Bytes locked = one;
  Put32(locked, locked.size() - 44, 77);  // the edit lock's key
  WriteBytes(work + L"locked.exe", locked);
  scene::Recipe withSound;
  withSound.soundPacking = 2;
  Bytes lossy = scene::build(withSound);
  Put32(lossy, lossy.size() - 224 + 84, 5);  // MP3
  WriteBytes(work + L"lossy.exe", lossy);
  scene::Recipe odd;
  odd.w = 41;
  WriteBytes(work + L"odd.exe", scene::build(odd));

  // The exports.
  Movie movies[3];
  movies[0].exe = L"mult.exe";
  movies[0].wmv = L"mult.wmv";
  movies[0].recipe.msPerFrame = 200;
  movies[0].recipe.frames = 6;
  movies[0].recipe.soundPacking = 2;
  movies[0].recipe.wavBytes = 13230;  // 1.2 s at 11025 Hz, 8 bits
  movies[0].choose = [](HWND f) {
    Tick(f, L"CheckBox2", true);
    Type(f, L"Edit4", L"3");
    Tick(f, L"CheckBox4", true);
  };
  {
    const int32_t v[10] = {1, 0, 0, 40, 30, 40, 30, 3, 0, 1};
    std::copy(v, v + 10, movies[0].fields);
  }
  movies[1].exe = L"half.exe";
  movies[1].wmv = L"half.wmv";
  movies[1].recipe.frames = 8;
  movies[1].recipe.soundPacking = 1;
  movies[1].recipe.wavBytes = 8820;
  movies[1].choose = [](HWND f) {
    Click(f, L"RadioButton4");
    Choose(f, L"ComboBox1", 0);
    Tick(f, L"CheckBox4", false);
  };
  {
    // A scaled whole picture takes the video codec; 30 / 2 rounded down to even.
    const int32_t v[10] = {1, 1, 0, 40, 30, 20, 14, 1, 0, 0};
    std::copy(v, v + 10, movies[1].fields);
  }
  movies[2].exe = L"follow.exe";
  movies[2].wmv = L"follow.wmv";
  movies[2].recipe.frames = 6;
  movies[2].choose = [](HWND f) {
    Click(f, L"RadioButton5");
    Type(f, L"Edit1", L"60");
    Type(f, L"Edit3", L"40");
    Click(f, L"RadioButton9");
    Click(f, L"RadioButton7");
    Click(f, L"RadioButton2");
    Type(f, L"Edit2", L"300");
    Tick(f, L"CheckBox4", false);
  };
  {
    // The window following the cursor is larger than the recording.
    const int32_t v[10] = {0, 0, 300000, 60, 40, 60, 40, 1, 1, 0};
    std::copy(v, v + 10, movies[2].fields);
  }
  for (const Movie& m : movies) WriteBytes(work + m.exe, scene::build(m.recipe));
  // A recording whose fifth picture does not decode, exported last.
  {
    scene::Recipe damaged;
    damaged.frames = 8;
    damaged.soundPacking = 1;
    damaged.wavBytes = 8820;
    exewrite::Recipe e = scene::recipe(damaged);
    e.frames[4].updates[0].image = Bytes{'x', 'y', 'z'};
    WriteBytes(work + L"damaged.exe", exewrite::build(e));
  }

  const std::wstring stageLog = folder.dir() + L"waitform.log";
  SetEnvironmentVariableW(L"VIDORRA_WAITFORM_LOG", stageLog.c_str());
  ProgramRun run;
  const bool up = run.Start(folder);
  SetEnvironmentVariableW(L"VIDORRA_WAITFORM_LOG", nullptr);
  ASSERT_TRUE(up);
  ASSERT_NE(run.mainForm, nullptr) << "exited " << run.exited << " with " << run.exitCode << "; "
                                   << (run.boxes.empty() ? "" : run.boxes.back());
  run.Pump(2000, [] { return false; });
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);

  struct Refusal {
    const wchar_t* file;  // none: nothing selected, from the Tools menu
    const char* message;
  } refusals[] = {
      {nullptr, u8"请先在录像文件列表中选中一个EXE录像文件"},
      {L"old.exe", u8"此EXE不是最新版的录像文件，不能使用此功能"},
      {L"multi.exe", u8"此EXE是合成多节EXE，不能使用此功能"},
      {L"locked.exe", u8"此EXE已经加密过，无法进行编辑"},
      {L"lossy.exe", u8"声音是有损压缩的EXE不支持此操作"},
      {L"odd.exe", u8"此录像的长宽不是偶数，不能转换"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    FormCommand s;
    if (r.file) {
      d.Select(r.file);
      d.Export(s);
    } else {
      d.Export(s, L"工具/EXE转成ASF");
    }
    EXPECT_FALSE(s.formSeen);
    EXPECT_EQ(s.boxes, std::vector<std::string>{r.message});
  }

  // The settings form on the 5 fps recording, its checks, then cancelled.
  FormCommand first;
  struct Shown {
    std::wstring rate, multiplier, kilobits;
    bool expandOn = false, followOn = false, antiFlickerOff = false, videoCodec = true, bitRateOff = false;
  } shown;
  struct Check {
    std::function<void(HWND)> set;
    const char* message;
  };
  const Check checks[] = {
      {[](HWND f) {
         Tick(f, L"CheckBox2", true);
         Type(f, L"Edit4", L"6");
       },
       u8"扩帧后不能大于25帧/秒"},
      {[](HWND f) { Type(f, L"Edit4", L"0"); }, kBadInput},
      {[](HWND f) { Type(f, L"Edit4", L"x"); }, kBadInput},
      {[](HWND f) {
         Type(f, L"Edit4", L"3");
         Click(f, L"RadioButton5");
         Type(f, L"Edit1", L"5");
       },
       kBadInput},
      {[](HWND f) { Type(f, L"Edit1", L"2001"); }, kBadInput},
      {[](HWND f) {
         Type(f, L"Edit1", L"400");
         Type(f, L"Edit3", L"9");
       },
       kBadInput},
      {[](HWND f) {
         Type(f, L"Edit3", L"300");
         Click(f, L"RadioButton7");
         Click(f, L"RadioButton2");
         Type(f, L"Edit2", L"5");
       },
       kBadInput},
  };
  std::wstring presetW, presetH, dvdW, dvdH;
  bool presetRadio = false, dvd = false;
  first.steps = [&](HWND form) {
    shown.rate = Text(form, L"Label7");
    shown.multiplier = Text(form, L"Edit4");
    shown.kilobits = Text(form, L"Edit2");
    shown.expandOn = Enabled(form, L"CheckBox2") && Enabled(form, L"Edit4");
    shown.followOn = Enabled(form, L"RadioButton9");
    shown.antiFlickerOff = !Enabled(form, L"CheckBox3") && !Checked(form, L"CheckBox3");
    shown.videoCodec = Checked(form, L"CheckBox1");
    shown.bitRateOff = Checked(form, L"RadioButton6") && !Enabled(form, L"Edit2") && !Enabled(form, L"RadioButton2");
    for (const Check& c : checks) {
      c.set(form);
      Press(form, L"Button1");
    }
    Type(form, L"Edit2", L"500");
    Choose(form, L"ComboBox2", 7);
    presetW = Text(form, L"Edit1");
    presetH = Text(form, L"Edit3");
    presetRadio = Checked(form, L"RadioButton5");
    Press(form, L"Button4");
    dvdW = Text(form, L"Edit1");
    dvdH = Text(form, L"Edit3");
    dvd = Checked(form, L"CheckBox1") && Checked(form, L"CheckBox3") && Enabled(form, L"CheckBox3") &&
          Checked(form, L"RadioButton8") && Checked(form, L"RadioButton6");
    Photograph(form, "wmv-settings");
  };
  d.Select(L"mult.exe");
  d.Export(first);
  ASSERT_TRUE(first.formSeen);
  EXPECT_EQ(shown.rate, L"5帧/秒");
  EXPECT_EQ(shown.multiplier, L"3");
  EXPECT_EQ(shown.kilobits, L"100");
  EXPECT_TRUE(shown.expandOn);
  EXPECT_TRUE(shown.followOn);
  EXPECT_TRUE(shown.antiFlickerOff);
  EXPECT_FALSE(shown.videoCodec);
  EXPECT_TRUE(shown.bitRateOff);
  std::vector<std::string> said;
  for (const Check& c : checks) said.push_back(c.message);
  EXPECT_EQ(first.boxes, said);
  EXPECT_EQ(presetW, L"320");
  EXPECT_EQ(presetH, L"240");
  EXPECT_TRUE(presetRadio);
  EXPECT_EQ(dvdW, L"720");
  EXPECT_EQ(dvdH, L"405");
  EXPECT_TRUE(dvd);

  // The exports.
  const std::wstring out = WinePath(WMV_EXPORT_OUT) + L"\\";
  std::string manifest;
  for (const Movie& m : movies) {
    SCOPED_TRACE(Utf8(m.exe));
    folder.Remove(L"lsasf.set");
    FormCommand s;
    const std::wstring wmv = work + m.wmv;
    s.files = {wmv};
    s.steps = [&](HWND form) {
      Press(form, L"Button3");  // back to the plain choices
      m.choose(form);
      Press(form, L"Button1");
    };
    s.waitFor = [&] { return s.boxes.empty(); };
    // At the end of the first export, while "转换成功" shows over the
    // progress window: another tool from the menu and the start hot key.
    // The program's windows are held until the progress window closes.
    bool pressed = false, held = false, otherOpened = false;
    LRESULT recorder = 0;
    if (encoder && &m == &movies[0])
      d.other = [&](HWND w, const std::wstring& cls, const std::wstring& title, FormCommand&) {
        if (title == L"生成FLASH") {
          otherOpened = otherOpened || IsWindowVisible(VisibleWindowTitled(d.pid(), L"EXE转成ASF"));
          PostMessageW(ControlNamed(w, L"Button2"), BM_CLICK, 0, 0);
          return Handled::Answered;
        }
        if (cls != L"#32770" || pressed || !VisibleWindowTitled(d.pid(), L"EXE转成ASF")) return Handled::LetBe;
        pressed = true;
        held = !IsWindowEnabled(d.main);
        ChooseMenu(d.main, L"编辑/EXE转成FLASH");
        PostMessageW(d.main, WM_HOTKEY, 0, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F5));
        Sleep(1000);
        recorder = RecorderState(d.main);
        return Handled::LetBe;
      };
    d.Select(m.exe);
    DeleteFileW(stageLog.c_str());
    d.Export(s);
    d.other = nullptr;
    if (encoder && &m == &movies[0]) {
      EXPECT_TRUE(pressed) << "no box over the progress window at the export's end";
      EXPECT_TRUE(held) << "the main window took input during the export";
      EXPECT_FALSE(otherOpened) << "another tool opened during the export";
      EXPECT_EQ(recorder, 1) << "the start hot key started a recording during the export";
    }
    // A small export's progress window can come and go between two looks
    // at the program's windows: its show is read from the log.
    EXPECT_EQ(WaitFormStages(stageLog), std::vector<std::string>{u8"EXE转成ASF"}) << "no progress window";
    EXPECT_TRUE(s.formSeen);
    ASSERT_EQ(s.boxes.size(), 1u);
    if (encoder) {
      EXPECT_EQ(s.boxes[0], u8"转换成功");
    } else {
      EXPECT_EQ(s.boxes[0].rfind(u8"不能启动", 0), 0u) << s.boxes[0];
      EXPECT_NE(s.boxes[0].find(u8"tarvex.exe,WMV文件没有生成"), std::string::npos) << s.boxes[0];
    }
    EXPECT_EQ(VisibleWindowTitled(d.pid(), L"EXE转成ASF"), nullptr);
    EXPECT_FALSE(Exists(vorq));

    // lsasf.set stays in the program folder: the path, the recording's
    // header as its picture part holds it, then the settings.
    const std::string set = ReadFileBytes(folder.path(L"lsasf.set"));
    const std::string path = Cp936(wmv);
    ASSERT_EQ(set.size(), 4 + path.size() + 80);
    EXPECT_EQ(At32(set, 0), int32_t(path.size()));
    EXPECT_EQ(set.substr(4, path.size()), path);
    const Bytes exe = scene::build(m.recipe);
    const std::size_t picture = m.recipe.stubSize + 4;  // sound, where there is any, follows the pictures
    EXPECT_EQ(set.substr(4 + path.size(), 40), std::string(exe.begin() + long(picture), exe.begin() + long(picture) + 40));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(At32(set, 4 + path.size() + 40 + 4 * std::size_t(i)), m.fields[i]) << "field " << i;

    if (encoder) {
      ASSERT_TRUE(Exists(wmv));
      CopyFileW(wmv.c_str(), (out + m.wmv).c_str(), FALSE);
      // NAME FRAMES MS-PER-FRAME(of the video, x1000) SOUND WIDTH HEIGHT
      const int32_t multiplier = m.fields[7];
      manifest += Utf8(m.wmv) + " " + std::to_string(m.recipe.frames * multiplier) + " " +
                  std::to_string(m.recipe.msPerFrame * 1000 / multiplier) + " " + std::to_string(m.fields[0]) + " " +
                  std::to_string(m.fields[5]) + " " + std::to_string(m.fields[6]) + "\n";
    } else {
      EXPECT_FALSE(Exists(wmv));
    }
  }
  if (encoder) WriteBytes(out + L"manifest.txt", Bytes(manifest.begin(), manifest.end()));

  // The damaged recording: the export says so and its progress window
  // stays until cancelled; the encoder ends at once, without a file, rather
  // than after its 30 s wait for the next picture.
  if (encoder) {
    const std::wstring wmv = work + L"damaged.wmv";
    FormCommand s;
    s.files = {wmv};
    s.steps = [&](HWND form) {
      Press(form, L"Button3");
      Tick(form, L"CheckBox4", false);
      Press(form, L"Button1");
    };
    DWORD cancelledAt = 0;
    d.other = [&](HWND w, const std::wstring&, const std::wstring& title, FormCommand& c) {
      if (title != L"EXE转成ASF" || cancelledAt || c.boxes.empty()) return Handled::LetBe;
      cancelledAt = GetTickCount();
      PostMessageW(ControlNamed(w, L"SpeedButton1"), BM_CLICK, 0, 0);
      return Handled::Answered;
    };
    d.Select(L"damaged.exe");
    d.Export(s);
    d.other = nullptr;
    // The decoder's own word on the picture may come first.
    ASSERT_FALSE(s.boxes.empty());
    EXPECT_EQ(s.boxes.back().rfind(u8"此EXE文件格式不能识别,", 0), 0u) << s.boxes.back();
    ASSERT_NE(cancelledAt, 0u) << "no progress window to cancel after the message";
    while (EncoderRunning() && GetTickCount() - cancelledAt < 15000) Sleep(100);
    EXPECT_FALSE(EncoderRunning()) << "the encoder still runs 15 s after the cancel";
    EXPECT_FALSE(Exists(wmv));
  }

  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(30000);
}
