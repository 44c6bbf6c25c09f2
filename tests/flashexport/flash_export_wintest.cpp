// "EXE转成FLASH" in one run of Vidorra.exe, driven from outside as a user
// drives it (the file list, the Edit menu, the options form, the save
// dialog), over recordings written from the layout tables: a version 5 EXE
// and a JPEG one are refused; on a recording with sound and cursor the
// options form shows the recording's rate, refuses a bad percent while the
// loading bar is on and takes it once the bar is off, refuses an expansion
// past 30 frames a second, and a cancelled save dialog stops the export;
// the second export keeps the form's choices, writes the HTML page and
// lsflash.set, and, since fenwa.exe is taken out of the program folder, tells
// that the maker did not start and abandons the hand-over: no progress
// window stays and lsflash.tmp is gone. Then, with the maker back, a table
// of exports runs to the end: MP3 stream with expansion 3 and the loading
// bar, event sounds from a recording whose sound comes first with both bars
// and loop, an 8-bit recording without sound or bars. The progress window
// shows (the labels it showed are read from the log VIDORRA_WAITFORM_LOG
// names), ends at the maker's stage and closes, the hand-over's temporary files are gone, and each movie
// is read by the tag walker here (frame count and rate, the bar run with its
// percent, stop(), one picture and one sound block a frame, the event
// sound's format, length and start); the host check check_flash_export.sh has
// FFmpeg decode its pictures and MP3 stream. The form and the progress
// window are photographed (build/screenshots/make-flash.png,
// flash-progress.png). Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "../convert/exe_scene.h"
#include "../fenwa/swf_walker.h"
#include "FormDriver.h"

namespace {

using namespace program;

const DWORD kJobMs = 180000;

void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }

// A check box clicked as the user does: it toggles and its handler runs.
void Click(HWND form, const wchar_t* name) {
  SendMessageTimeoutW(ControlNamed(form, name), BM_CLICK, 0, 0, SMTO_NORMAL, kJobMs, nullptr);
}
bool Enabled(HWND form, const wchar_t* name) { return IsWindowEnabled(ControlNamed(form, name)) != FALSE; }
void Tick(HWND form, const wchar_t* name, bool on) {
  if (Checked(form, name) != on) Click(form, name);
}

// The export's own windows: the MP3 stream asks for its bit rate (the
// fourth offered), and the progress window is photographed once when asked,
// on a thread of its own as the form is: the driving thread goes on
// watching the program meanwhile.
struct Driver : FormCommandDriver {
  bool photographProgress = false;
  std::unique_ptr<std::thread> photo;

  Driver(ProgramRun& run, HWND main) : FormCommandDriver{run, main, L"生成FLASH", L"正在处理生成FLASH动画", kJobMs, nullptr} {
    other = [this](HWND w, const std::wstring& cls, const std::wstring& title, FormCommand& c) {
      if (cls == L"VidorraForm" && title == L"选择流式声音比特率") {
        SendMessageW(ControlNamed(w, L"ListBox1"), LB_SETCURSEL, 3, 0);
        PostMessageW(ControlNamed(w, L"Button2"), BM_CLICK, 0, 0);
        return Handled::Answered;
      }
      if (title == progressTitle && !c.progressSeen && photographProgress && !photo)
        photo.reset(new std::thread([w] { Photograph(w, "flash-progress"); }));
      return Handled::LetBe;
    };
  }

  void Export(FormCommand& c, bool photograph = false) {
    photographProgress = photograph;
    Choose(L"编辑/EXE转成FLASH", c);
    if (photo) photo->join();
    photo.reset();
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

void WriteBytes(const std::wstring& path, const Bytes& b) {
  std::ofstream f(path.c_str(), std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
uint8_t Expand5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

// One finished export of the table: the recording, the form's choices, and
// what its movie must hold.
struct Movie {
  const wchar_t* exe = L"";
  const wchar_t* swf = L"";
  scene::Recipe recipe;
  bool eightBit = false;
  int sound = 0;  // 0 none, 1 event sounds, 2 MP3 stream
  int expand = 1;
  bool loop = false;
  int bars = 0;  // 0 none, 1 the loading bar, 2 with the control bar
  int percent = 30;
};

// The recording's pictures as the movie shows them, each held for the
// expansion, as FFmpeg hands out bgr24: 5-5-5 widened.
std::string ExpectedPictures(const Movie& m) {
  const auto pictures = scene::pictures(scene::build(m.recipe), m.recipe.soundFirst || !m.recipe.soundPacking);
  std::string out;
  for (const auto& p : pictures)
    for (int k = 0; k < m.expand; ++k)
      for (uint16_t v : p.px) {
        const unsigned r = v >> 11, g = (v >> 6) & 31, b = v & 31;
        out += char(Expand5(b));
        out += char(Expand5(g));
        out += char(Expand5(r));
      }
  return out;
}

int32_t At32(const std::string& b, std::size_t at) {
  return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
                 uint32_t(uint8_t(b[at + 3])) << 24);
}

}  // namespace

TEST(FlashExport, FromTheMenuToTheMakersStart) {
  const DWORD started = GetTickCount();
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  // The maker is put back for the exports after the one that finds it missing.
  ASSERT_TRUE(MoveFileW(folder.path(L"fenwa.exe").c_str(), folder.path(L"fenwa.off").c_str()));
  const std::wstring work = folder.work();
  scene::Recipe rec;
  rec.soundPacking = 2;
  WriteBytes(work + L"rec.exe", scene::build(rec));
  scene::Recipe old;
  old.version = 5;
  WriteBytes(work + L"old.exe", scene::build(old));
  scene::Recipe jpg;
  jpg.codec = 0;
  WriteBytes(work + L"jpg.exe", scene::build(jpg));

  // The table of exports the maker runs to the end, listed from the start.
  Movie movies[3];
  movies[0].exe = L"mp3.exe";
  movies[0].swf = L"mp3.swf";
  movies[0].recipe.frames = 24;
  movies[0].recipe.soundPacking = 2;
  movies[0].recipe.wavBytes = 30000;
  movies[0].sound = 2;
  movies[0].expand = 3;
  movies[0].bars = 1;
  movies[0].percent = 40;
  movies[1].exe = L"events.exe";
  movies[1].swf = L"events.swf";
  movies[1].recipe.soundPacking = 1;
  movies[1].recipe.soundFirst = true;
  movies[1].recipe.denoise = 1;
  movies[1].sound = 1;
  movies[1].loop = true;
  movies[1].bars = 2;
  movies[1].percent = 60;
  movies[2].exe = L"eight.exe";
  movies[2].swf = L"eight.swf";
  movies[2].eightBit = true;
  movies[2].recipe.frames = 7;
  movies[2].recipe.cursor = false;
  movies[2].recipe.mouse.clear();

  for (const Movie& m : movies) WriteBytes(work + m.exe, m.eightBit ? scene::buildEightBit(m.recipe) : scene::build(m.recipe));

  // The progress window's labels: a small movie's export can come and go
  // between two looks at the program's windows.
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
  const DWORD programUp = GetTickCount();

  struct Refusal {
    const wchar_t* file;
    const char* message;
  } refusals[] = {{L"old.exe", u8"此EXE不是最新版的录像文件，不能使用此功能"},
                  {L"jpg.exe", u8"图像是jpg压缩的EXE不支持此操作"}};
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(Utf8(r.file));
    FormCommand s;
    d.Select(r.file);
    d.Export(s);
    EXPECT_FALSE(s.formSeen);
    EXPECT_EQ(s.boxes, std::vector<std::string>{r.message});
  }

  // The first export: the form's checks, then the save dialog cancelled.
  FormCommand first;
  std::wstring rate;
  bool soundShown = false, expandShown = false, barOff = false, percentOff = false;
  first.steps = [&](HWND form) {
    rate = TextOf(ControlNamed(form, L"Label2"));
    // Event sound is offered whether or not the prefix has an MP3 coder.
    soundShown = Checked(form, L"CheckBox1") && Enabled(form, L"CheckBox1") && Enabled(form, L"RadioButton2");
    expandShown = Enabled(form, L"CheckBox2");
    SetText(ControlNamed(form, L"Edit1"), L"abc");
    Press(form, L"Button3");
    Click(form, L"CheckBox6");
    barOff = !Checked(form, L"CheckBox7") && !Enabled(form, L"CheckBox7");
    percentOff = !Enabled(form, L"Edit1");
    Click(form, L"CheckBox2");
    SetText(ControlNamed(form, L"Edit2"), L"4");
    Press(form, L"Button3");
    SetText(ControlNamed(form, L"Edit2"), L"3");
    Press(form, L"Button3");
  };
  first.waitFor = [&] { return first.fileDialogs < 1; };
  d.Select(L"rec.exe");
  d.Export(first);
  EXPECT_TRUE(first.formSeen);
  EXPECT_EQ(rate, L"10帧/秒");
  EXPECT_TRUE(soundShown);
  EXPECT_TRUE(expandShown);
  EXPECT_TRUE(barOff);
  EXPECT_TRUE(percentOff);
  EXPECT_EQ(first.boxes, (std::vector<std::string>{u8"请输入0到100之间的整数", u8"扩帧后不能大于30帧/秒"}));
  EXPECT_FALSE(Exists(work + L"lsflash.tmp"));
  EXPECT_FALSE(Exists(folder.path(L"lsflash.set")));

  // The second: the choices kept, the sound left out, the page and the
  // settings written, the maker missing.
  FormCommand second;
  second.files = {work + L"movie.swf"};
  bool kept = false, soundOff = false;
  second.steps = [&](HWND form) {
    kept = !Checked(form, L"CheckBox6") && Checked(form, L"CheckBox2") && TextOf(ControlNamed(form, L"Edit2")) == L"3";
    Click(form, L"CheckBox1");
    soundOff = !Enabled(form, L"RadioButton1") && !Enabled(form, L"RadioButton2");
    Photograph(form, "make-flash");
    Press(form, L"Button3");
  };
  second.waitFor = [&] { return second.boxes.empty(); };
  d.Select(L"rec.exe");
  d.Export(second);
  EXPECT_TRUE(kept);
  EXPECT_TRUE(soundOff);
  ASSERT_EQ(second.boxes.size(), 1u);
  EXPECT_EQ(second.boxes[0].rfind(u8"不能启动", 0), 0u) << second.boxes[0];
  EXPECT_NE(second.boxes[0].find(u8"fenwa.exe,FLASH动画没有生成"), std::string::npos) << second.boxes[0];
  EXPECT_EQ(VisibleWindowTitled(d.pid(), L"正在处理生成FLASH动画"), nullptr);
  EXPECT_EQ(VisibleWindowTitled(d.pid(), L"正在处理"), nullptr);
  EXPECT_FALSE(Exists(work + L"lsflash.tmp"));
  EXPECT_FALSE(Exists(work + L"movie.swf"));
  EXPECT_EQ(ReadFileBytes(work + L"movie.htm"),
            "<HTML>\r\n<P>\r\n<OBJECT\r\n  id=\"qorvflash\"\r\n"
            "    classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"\r\n"
            "    width=40\r\n    height=30\r\n    align=center\r\n    hspace=0\r\n    vspace=0\r\n>\r\n"
            "<param name= \"Movie\" value=\"movie.swf\">\r\n</OBJECT>\r\n</HTML>\r\n");
  const std::string set = ReadFileBytes(folder.path(L"lsflash.set"));
  ASSERT_GE(set.size(), 2096u);
  EXPECT_EQ(std::string(set.c_str()), Cp936(work));
  EXPECT_EQ(std::string(set.c_str() + 1024), Cp936(work + L"movie.swf"));
  // no sound, expansion ticked, factor 1 without sound, original size, no loop, no bars; a caption
  const int32_t fields[] = {0, 1, 1, 0, 0, 0, 1, 2, 3};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(At32(set, 2048 + 4 * std::size_t(i)), fields[i]) << i;
  EXPECT_FALSE(Exists(folder.path(L"lsflashkzt.set")));

  // With the maker back: the table of exports run to the end.
  ASSERT_TRUE(MoveFileW(folder.path(L"fenwa.off").c_str(), folder.path(L"fenwa.exe").c_str()));
  const std::wstring out = WinePath(FLASH_EXPORT_OUT) + L"\\";
  std::string manifest;
  for (const Movie& m : movies) {
    SCOPED_TRACE(Utf8(m.exe));
    FormCommand s;
    const std::wstring swf = work + m.swf;
    s.files = {swf};
    s.steps = [&](HWND form) {
      Tick(form, L"CheckBox1", m.sound != 0);
      if (m.sound == 1) Click(form, L"RadioButton2");
      if (m.sound == 2) Click(form, L"RadioButton1");
      Tick(form, L"CheckBox2", m.expand > 1);
      if (m.expand > 1) SetText(ControlNamed(form, L"Edit2"), std::to_wstring(m.expand));
      Tick(form, L"CheckBox5", m.loop);
      Tick(form, L"CheckBox6", m.bars != 0);
      if (m.bars) {
        Tick(form, L"CheckBox7", m.bars == 2);
        SetText(ControlNamed(form, L"Edit1"), std::to_wstring(m.percent));
      }
      Press(form, L"Button3");
    };
    s.waitFor = [&] { return !Exists(swf) && s.boxes.empty(); };
    d.Select(m.exe);
    DeleteFileW(stageLog.c_str());
    d.Export(s, &m == &movies[0]);
    EXPECT_TRUE(s.formSeen);
    const std::vector<std::string> stages = WaitFormStages(stageLog);
    ASSERT_FALSE(stages.empty()) << "no progress window";
    EXPECT_EQ(stages.front(), u8"正在准备转换");
    EXPECT_EQ(stages.back(), m.sound ? u8"正在转换-处理声音" : u8"正在转换-预处理图象") << "the maker's stage";
    EXPECT_TRUE(s.boxes.empty()) << s.boxes[0];
    EXPECT_EQ(VisibleWindowTitled(d.pid(), L"正在处理生成FLASH动画"), nullptr);
    // lsflash.mp3 stays: the next MP3 export writes it anew.
    for (const wchar_t* left : {L"lsflash.tmp", L"lsflash.wav", L"lsflash1.wav", L"lsflashqz.set", L"lsflashqz0.wav"})
      EXPECT_FALSE(Exists(work + left)) << Utf8(left);

    const std::string file = ReadFileBytes(swf);
    const walker::Movie movie = walker::read(std::vector<uint8_t>(file.begin(), file.end()));
    ASSERT_TRUE(movie.ok) << movie.error;
    const int frames = m.recipe.frames * m.expand, run = m.bars ? 2 : 0;
    EXPECT_EQ(movie.length, file.size());
    EXPECT_EQ(movie.xmax, m.recipe.w * 20);
    EXPECT_EQ(movie.rate, 256 * 1000 * m.expand / m.recipe.msPerFrame);
    EXPECT_EQ(movie.frameCount, run + frames);
    ASSERT_EQ(int(movie.frames.size()), run + frames);
    if (m.bars) {  // the bar run follows the file attributes and background, its percent pushed
      ASSERT_GE(movie.tags.size(), 3u);
      const std::size_t at = movie.tags[2].offset;
      const std::size_t length = m.bars == 1 ? 1241 : 3247;
      ASSERT_LE(at + length, file.size());
      EXPECT_EQ(uint8_t(file[at + 723]), m.percent);
      EXPECT_EQ(uint8_t(file[at + 1211]), m.percent);
    }
    int64_t mp3Samples = 0;
    std::vector<int> startedAt;
    uint32_t eventSamples = 0;
    int eventFormat = -1;
    std::string eventPcm;
    for (int fr = 0; fr < frames; ++fr) {
      int videoFrames = 0, blocks = 0;
      bool stop = false;
      for (const walker::Tag& t : movie.frames[std::size_t(run + fr)]) {
        if (t.code == 61) {
          ++videoFrames;
          EXPECT_EQ(walker::u16(t.body.data() + 2), fr);
        }
        if (t.code == 19) {
          ++blocks;
          // The samples the block carries: with fewer than one MP3 frame a
          // movie frame, the stream's first block names one frame's samples
          // and carries none.
          if (t.body.size() > 4) mp3Samples += walker::u16(t.body.data());
        }
        if (t.code == 15) startedAt.push_back(fr);
        if (t.code == 14 && eventPcm.empty()) {
          eventFormat = t.body[2];
          eventSamples = walker::u32(t.body.data() + 3);
          eventPcm.assign(t.body.begin() + 7, t.body.end());
        }
        if (t.code == 12 && t.body == std::vector<uint8_t>{0x07, 0x00}) stop = true;
      }
      EXPECT_EQ(videoFrames, 1) << "movie frame " << fr;
      if (m.sound == 2) {
        EXPECT_EQ(blocks, 1) << "movie frame " << fr;
      }
      EXPECT_EQ(stop, !m.loop && fr == frames - 1) << "movie frame " << fr;
    }
    if (m.sound == 1) {
      // One sound from the start, 16-bit mono at 11 kHz: the 8-bit track
      // widened and fitted to the pictures' length.
      const int fitted = m.recipe.frames * m.recipe.msPerFrame * 11025 / 1000;
      EXPECT_EQ(startedAt, std::vector<int>{0});
      EXPECT_EQ(eventFormat, 3 << 4 | 1 << 2 | 2);
      EXPECT_NEAR(double(eventSamples), fitted, 2);
      EXPECT_EQ(eventPcm.size(), 2 * std::size_t(eventSamples));
    }
    if (m.sound == 2) {
      EXPECT_GT(mp3Samples, 0);
    }

    // For FFmpeg on the host: the movie, its pictures as they must decode,
    // and the MP3 stream's sample count.
    const std::string name = Utf8(m.swf);
    CopyFileW(swf.c_str(), (out + m.swf).c_str(), FALSE);
    WriteBytes(out + m.swf + L".bgr", [&] {
      const std::string p = ExpectedPictures(m);
      return Bytes(p.begin(), p.end());
    }());
    manifest += name + " " + std::to_string(frames) + " " + std::to_string(mp3Samples) + "\n";
  }
  WriteBytes(out + L"manifest.txt", Bytes(manifest.begin(), manifest.end()));

  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(30000);
  printf("start %lu ms, exports %lu ms\n", programUp - started, GetTickCount() - programUp);
}
