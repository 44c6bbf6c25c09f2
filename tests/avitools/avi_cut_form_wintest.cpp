// "AVI截取" in one run of Vidorra.exe, driven from outside as a user drives
// it: an MS-RLE AVI (key frames 0, 10, 20, 30 of 35, sound) selected in the
// file list and opened from the Tools menu. The frame box takes 1 and 35
// and refuses 0 and 36; the key-frame buttons step to key frames; frames
// 14 .. 26 as shown (13 .. 25) are cut once answering No to the key-frame
// question (13 frames: the head re-encoded, the rest the source's stored
// frames) and once answering Yes (16 frames from key frame 10, all copied);
// then an MS Video 1 AVI, opened with "打开", cut from between its key
// frames fails with "保存AVI文件失败" and leaves no file; a long AVI is cut
// while "打开" and "截取" are pressed and the form and the main window are
// told to close: each is refused and the cut is whole. The form is
// photographed (build/screenshots/avi-cut.png). Windows (Wine), a display.
#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "FormDriver.h"
#include "avi_fixtures.h"

namespace {

using namespace program;

const DWORD kJobMs = 120000;

// Answers of one opening of the form: file dialogs get `files` in order,
// boxes are recorded and confirmed (Yes unless `no`), the form gets `steps`
// on a thread of its own, then its "关闭".
struct Scenario {
  std::deque<std::wstring> files;
  std::vector<std::string> boxes;
  std::mutex boxesMu;
  bool no = false;
  std::function<void(HWND form)> steps;
  bool formSeen = false;
};

void Press(HWND form, const wchar_t* name) { PressButton(form, name, kJobMs); }

// Head and tail marked at the frames typed into the frame box (from 1).
void MarkRange(HWND form, const wchar_t* head, const wchar_t* tail) {
  HWND edit = ControlNamed(form, L"Edit1");
  SetText(edit, head);
  Press(form, L"Button10");
  Press(form, L"Button1");
  SetText(edit, tail);
  Press(form, L"Button10");
  Press(form, L"Button2");
}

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
    EXPECT_TRUE(s.formSeen) << "no form from " << Utf8(path);
  }

  void Drive(const std::function<void()>& send, Scenario& s) {
    std::unique_ptr<std::thread> steps;
    const bool sent = AnswerUntilQuiet(
        pid(), main, send,
        [&](HWND w, const std::wstring& cls, const std::wstring& title) {
          if (cls == L"#32770" && FileNameBox(w)) {
            AnswerFileDialog(w, s.files);
          } else if (cls == L"#32770") {
            if (RecordBox(w, s.boxes, s.boxesMu).empty()) return Handled::LetBe;
            // No only to questions: a message is confirmed.
            AnswerBox(w, s.no && GetDlgItem(w, IDYES) != nullptr);
          } else if (VisibleOnceTip(pid()) == w) {
            if (!AnswerTip(pid(), w)) return Handled::LetBe;
          } else if (cls == L"VidorraForm" && !s.formSeen && title.rfind(L"AVI截取", 0) == 0) {
            s.formSeen = true;
            steps.reset(new std::thread([w, &s] {
              if (s.steps) s.steps(w);
              PostMessageW(ControlNamed(w, L"Button4"), BM_CLICK, 0, 0);
            }));
            return Handled::LetBe;
          } else {
            return Handled::LetBe;
          }
          return Handled::Answered;
        },
        kJobMs);
    if (steps) steps->join();
    EXPECT_TRUE(sent) << "the command did not come back";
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

// The stored frames and key flags of an AVI's video.
struct Stored {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<bool> keys;
};
Stored StoredOf(const std::wstring& path) {
  Stored s;
  PAVIFILE f = nullptr;
  if (AVIFileOpenW(&f, path.c_str(), OF_READ, nullptr) != 0) return s;
  PAVISTREAM v = nullptr;
  if (AVIFileGetStream(f, &v, streamtypeVIDEO, 0) == 0) {
    s.frames = avifix::storedFrames(v);
    for (LONG i = 0; i < LONG(s.frames.size()); ++i) s.keys.push_back(AVIStreamIsKeyFrame(v, i));
    AVIStreamRelease(v);
  }
  AVIFileRelease(f);
  return s;
}

}  // namespace

TEST(AviCutForm, FromTheMenuCutsWithAndWithoutTheKeyFrame) {
  const DWORD started = GetTickCount();
  AVIFileInit();
  ProgramFolder folder;
  folder.WriteSettings(Settings(folder));
  const std::wstring work = folder.work();
  const avifix::RleAvi rle;
  ASSERT_EQ(avifix::writeRleAvi(Cp936(work + L"rle.avi"), rle).error, "");
  CopyFileW(WinePath(TEST_SOURCE_DIR "/msvideo1.avi").c_str(), (work + L"msvc.avi").c_str(), FALSE);
  // Long enough to press during its cut: frames 1 .. 999 are compressed
  // again one by one, each a pass of the progress window.
  avifix::RleAvi longRle;
  longRle.frames = 1500;
  longRle.keyEvery = 1000;
  ASSERT_EQ(avifix::writeRleAvi(Cp936(work + L"long.avi"), longRle).error, "");

  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr);
  run.Pump(2000, [] { return false; });
  Driver d{run, run.mainForm};
  SetForegroundWindow(d.main);
  const DWORD programUp = GetTickCount();

  // Answering No: the frame box, the key-frame buttons, the cut, then the
  // MS Video 1 file.
  Scenario no;
  no.no = true;
  no.files = {work + L"no.avi", work + L"msvc.avi", work + L"msvc-cut.avi"};
  std::wstring total;
  std::vector<std::wstring> typed;
  std::vector<std::wstring> keySteps;
  std::atomic<size_t> boxesBefore{0};
  no.steps = [&](HWND form) {
    HWND edit = ControlNamed(form, L"Edit1");
    total = TextOf(ControlNamed(form, L"Label1"));
    for (const wchar_t* t : {L"0", L"1", L"35", L"36"}) {
      SetText(edit, t);
      Press(form, L"Button10");
      typed.push_back(TextOf(edit) + L" " + TextOf(ControlNamed(form, L"Label3")));
    }
    SetText(edit, L"26");
    Press(form, L"Button10");
    Press(form, L"Button11");  // 前一关键帧: 21 (frame 20)
    keySteps.push_back(TextOf(edit));
    Press(form, L"Button12");  // 后一关键帧: 31
    keySteps.push_back(TextOf(edit));
    MarkRange(form, L"14", L"26");
    Photograph(form, "avi-cut");
    Press(form, L"Button3");
    // The MS Video 1 file: its key frames are 0 and 11.
    Press(form, L"Button9");
    MarkRange(form, L"4", L"16");
    Press(form, L"Button3");
  };
  d.Select(L"rle.avi");
  d.Menu(L"工具/AVI截取", no);
  EXPECT_EQ(total, L"总帧数:35");
  EXPECT_EQ(typed, (std::vector<std::wstring>{L"0 00:00:00/00:00:02", L"1 00:00:00/00:00:02", L"35 00:00:02/00:00:02",
                                              L"36 00:00:02/00:00:02"}));
  EXPECT_EQ(keySteps, (std::vector<std::wstring>{L"21", L"31"}));
  const std::string question = u8"    现在定义的截取范围不是从关键帧开始的,和关键帧相差1秒";
  ASSERT_EQ(no.boxes.size(), 6u) << (no.boxes.empty() ? "" : no.boxes.back());
  EXPECT_EQ(no.boxes[0], u8"输入的数据有误");
  EXPECT_EQ(no.boxes[1], u8"输入的数据有误");
  EXPECT_EQ(no.boxes[2].rfind(question, 0), 0u) << no.boxes[2];
  EXPECT_EQ(no.boxes[3], u8"截取完成");
  EXPECT_EQ(no.boxes[4].rfind(u8"    现在定义的截取范围不是从关键帧开始的", 0), 0u) << no.boxes[4];
  EXPECT_EQ(no.boxes[5], u8"保存AVI文件失败");
  EXPECT_FALSE(GetFileAttributesW((work + L"msvc-cut.avi").c_str()) != INVALID_FILE_ATTRIBUTES);

  const Stored source = StoredOf(work + L"rle.avi"), kept = StoredOf(work + L"no.avi");
  ASSERT_EQ(kept.frames.size(), 13u);
  EXPECT_TRUE(kept.keys[0]);
  for (size_t j = 7; j < 13; ++j) EXPECT_EQ(kept.frames[j], source.frames[13 + j]) << j;

  // Answering Yes: from key frame 10, a copy.
  Scenario yes;
  yes.files = {work + L"yes.avi"};
  yes.steps = [&](HWND form) {
    MarkRange(form, L"14", L"26");
    Press(form, L"Button3");
  };
  d.Select(L"rle.avi");
  d.Menu(L"工具/AVI截取", yes);
  ASSERT_EQ(yes.boxes.size(), 2u);
  EXPECT_EQ(yes.boxes[1], u8"截取完成");
  const Stored moved = StoredOf(work + L"yes.avi");
  ASSERT_EQ(moved.frames.size(), 16u);
  for (size_t j = 0; j < 16; ++j) EXPECT_EQ(moved.frames[j], source.frames[10 + j]) << j;

  // A cut of frames 2 .. 1500 of the long AVI from frame 1, answering No;
  // while it runs, "打开" (which would release the streams and the
  // decompressor the cut reads) and "截取" are pressed, the form and the main
  // window told to close. "打开" would take the second name.
  Scenario busy;
  busy.no = true;
  busy.files = {work + L"busy.avi", work + L"rle.avi"};
  TriesDuringJob tries(kJobMs);
  tries.label = L"开始保存";
  tries.buttons = {L"Button9", L"Button3"};
  busy.steps = [&](HWND form) {
    MarkRange(form, L"2", L"1500");
    tries.Start(form, d.main);
    Press(form, L"Button3");
    tries.Expect(form, d.main);
  };
  d.Select(L"long.avi");
  d.Menu(L"工具/AVI截取", busy);
  EXPECT_EQ(busy.files, std::deque<std::wstring>{work + L"rle.avi"}) << "a press during the cut opened a dialog";
  ASSERT_EQ(busy.boxes.size(), 2u) << (busy.boxes.empty() ? "" : busy.boxes.back());
  EXPECT_EQ(busy.boxes[1], u8"截取完成");
  const Stored longSource = StoredOf(work + L"long.avi"), cut = StoredOf(work + L"busy.avi");
  ASSERT_EQ(cut.frames.size(), 1499u);
  EXPECT_TRUE(cut.keys[0]);
  for (size_t j = 999; j < 1499; ++j) EXPECT_EQ(cut.frames[j], longSource.frames[1 + j]) << j;

  ChooseMenu(d.main, L"文件/退出");
  run.PumpUntilExit(30000);
  AVIFileExit();
  printf("start %lu ms, cuts %lu ms\n", programUp - started, GetTickCount() - programUp);
}
