// The cut editors' kit over a small form built from a layout text, with a
// source that records what the kit asks of it: the preview's lock of the
// other controls and its ticks, the bar's mouse with the frame box and the
// time label, moves the source refuses, the choice of a file, the range
// check, and the cut as the program's one job. Whether a control is usable
// is read back through Win32.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "CutEditor_win.h"
#include "LxCut.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {

const char kTitle[] = "截取";

class TCutTestForm : public TForm {
public:
  TCutTestForm() : TForm(nullptr) {
    LoadLayoutText(u8"form TCutTestForm {\n  Caption = \"截取\"\n  ClientWidth = 320\n  ClientHeight = 200\n"
                   u8"  TScrollBox ScrollBox1 {\n    Bounds = [0, 0, 320, 100]\n"
                   u8"    TImage Image1 { Bounds = [0, 0, 40, 30] }\n  }\n"
                   u8"  TPanel Panel1 {\n    Bounds = [0, 100, 320, 100]\n"
                   u8"    TImage Image2 { Bounds = [4, 2, 202, 25] }\n"
                   u8"    TLabel Label3 { Caption = \"\" Bounds = [4, 30, 130, 16] }\n"
                   u8"    TEdit Edit1 { Text = \"1\" Bounds = [140, 30, 60, 21] }\n"
                   u8"    TButton Button1 { Caption = \"定义头\" Bounds = [4, 60, 60, 25] }\n"
                   u8"    TButton Button7 { Caption = \"快放\" Bounds = [68, 60, 60, 25] }\n"
                   u8"    TButton Button8 { Caption = \"播放\" Bounds = [132, 60, 60, 25] }\n"
                   u8"    TButton Button9 { Caption = \"打开\" Bounds = [196, 60, 60, 25] }\n  }\n}\n",
                   "TCutTestForm");
    CutEditorControls c{.title = kTitle, .helpTopic = "", .picture = Image1, .pictureBox = ScrollBox1,
                        .frameBox = Edit1, .playButton = Button8, .barImage = Image2, .barPanel = Panel1,
                        .timeLabel = Label3, .fastButton = Button7};
    c.fileControls = {Button1, Button7, Button8};
    c.playLocked = {Button1, Button7, Button8, Button9};
    c.alwaysOn = {Button9};
    CutSource source;
    source.timeText = [this](int frame) {
      asked.push_back(frame);
      return blankTime ? AnsiString() : "t" + IntToStr(frame);
    };
    source.showFrameAt = [this](int frame, CutMove how) {
      shown.push_back({frame, how});
      return !refuse;
    };
    source.barReleased = [this] { ++released; };
    source.playTick = [this] { ++ticks; };
    cut.reset(new CutEditor(*this, playing, std::move(c), std::move(source)));
  }

  TScrollBox* ScrollBox1 = nullptr;
  TImage *Image1 = nullptr, *Image2 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label3 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton *Button1 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr;

  uint8_t playing = 0;
  std::unique_ptr<CutEditor> cut;
  // What the source was asked and how it answers.
  struct Shown {
    int frame;
    CutMove how;
  };
  std::vector<int> asked;
  std::vector<Shown> shown;
  int released = 0, ticks = 0;
  bool refuse = false, blankTime = false;

  void Dispatch(TMessage& Message) override {
    if (cut && cut->dispatch(Message)) return;
    TForm::Dispatch(Message);
  }

protected:
  void DeclareMembers(TFormBinder& b) override {
    LAYOUT_COMPONENT(b, ScrollBox1);
    LAYOUT_COMPONENT(b, Image1);
    LAYOUT_COMPONENT(b, Image2);
    LAYOUT_COMPONENT(b, Panel1);
    LAYOUT_COMPONENT(b, Label3);
    LAYOUT_COMPONENT(b, Edit1);
    LAYOUT_COMPONENT(b, Button1);
    LAYOUT_COMPONENT(b, Button7);
    LAYOUT_COMPONENT(b, Button8);
    LAYOUT_COMPONENT(b, Button9);
  }
};

AnsiString Text(TControl* c) { return c->Caption(); }
bool Enabled(TControl* c) { return IsWindowEnabled(c->Handle()) != 0; }

class CutEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    WaitForm = new TWaitForm(nullptr);
    f.Show();
  }
  void TearDown() override {
    delete WaitForm;
    WaitForm = nullptr;
    Application->ProcessMessages();
  }
  TRecordingDialogHook boxes;
  TCutTestForm f;
};

// While the preview plays only its own button stays usable and the bar
// takes no mouse; the timer's ticks reach the source; stopping gives every
// control back, both buttons their captions, and a tick still queued after
// the stop is swallowed.
TEST_F(CutEditorTest, ThePreviewLocksTheOtherControlsUntilItStops) {
  f.cut->newBar(50);
  f.cut->showOpened("a.avi");
  ASSERT_TRUE(f.cut->startPlaying(10, f.Button7));
  EXPECT_EQ(f.playing, 1);
  EXPECT_EQ(Text(f.Button7), "停止");
  EXPECT_TRUE(Enabled(f.Button7));
  for (TButton* b : {f.Button1, f.Button8, f.Button9}) EXPECT_FALSE(Enabled(b)) << Text(b).c_str();
  EXPECT_EQ(f.cut->bar()->enabled, 0);
  for (int i = 0; i < 300 && f.ticks < 3; ++i) {
    Application->ProcessMessages();
    Sleep(5);
  }
  EXPECT_GE(f.ticks, 3);

  f.cut->stopPlaying();
  EXPECT_EQ(f.playing, 0);
  EXPECT_EQ(Text(f.Button7), "快放");
  EXPECT_EQ(Text(f.Button8), "播放");
  for (TButton* b : {f.Button1, f.Button7, f.Button8, f.Button9}) EXPECT_TRUE(Enabled(b)) << Text(b).c_str();
  EXPECT_EQ(f.cut->bar()->enabled, 1);
  const int ticks = f.ticks;
  PostMessageW(f.Handle(), kEditPreviewTick, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(f.ticks, ticks);
  EXPECT_TRUE(boxes.boxes.empty());
}

// A preview whose timer cannot run says so and locks nothing.
TEST_F(CutEditorTest, APreviewThatCannotStartSaysSo) {
  f.cut->newBar(50);
  f.cut->showOpened("a.avi");
  EXPECT_FALSE(f.cut->startPlaying(0, f.Button8));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "设置定时器失败");
  EXPECT_EQ(f.playing, 0);
  EXPECT_TRUE(Enabled(f.Button1));
  EXPECT_EQ(f.cut->bar()->enabled, 1);
}

// Pressed and dragged, the bar shows the frame under the mouse in the frame
// box and its time in the label; released, the source shows the frame and
// it becomes the current one. Moves the source refuses leave the bar where
// it was, a blank time leaves the label, and a bar without a file takes no
// mouse.
TEST_F(CutEditorTest, TheBarFollowsTheMouseAndTheSource) {
  CutRangeBar& bar = f.cut->newBar(100);
  f.cut->showOpened("a.avi");
  f.cut->mouseDown(bar.xOfFrame(40));
  const int pressed = bar.dragFrame;
  EXPECT_EQ(Text(f.Edit1), IntToStr(pressed + 1));
  EXPECT_EQ(Text(f.Label3), "t" + IntToStr(pressed));
  f.cut->mouseMove(bar.xOfFrame(60));
  const int dragged = bar.dragFrame;
  EXPECT_NE(dragged, pressed);
  EXPECT_EQ(Text(f.Edit1), IntToStr(dragged + 1));
  f.cut->mouseUp();
  EXPECT_EQ(f.released, 1);
  EXPECT_EQ(bar.currentFrame, dragged);
  EXPECT_EQ(Text(f.Edit1), IntToStr(dragged + 1));
  EXPECT_EQ(Text(f.Label3), "t" + IntToStr(dragged));

  f.refuse = true;
  f.cut->goTo(10, CutMove::Jump);
  EXPECT_EQ(bar.currentFrame, dragged);
  f.refuse = false;
  f.cut->nextFrame();
  ASSERT_FALSE(f.shown.empty());
  EXPECT_EQ(f.shown.back().frame, dragged + 1);
  EXPECT_EQ(f.shown.back().how, CutMove::Forward);
  EXPECT_EQ(Text(f.Label3), "t" + IntToStr(dragged + 1));
  f.blankTime = true;
  f.cut->previousFrame();
  EXPECT_EQ(f.shown.back().how, CutMove::Back);
  EXPECT_EQ(bar.currentFrame, dragged);
  EXPECT_EQ(Text(f.Label3), "t" + IntToStr(dragged + 1));
  f.blankTime = false;

  bar.currentFrame = 0;
  const size_t asks = f.shown.size();
  f.cut->previousFrame();
  bar.currentFrame = bar.lastFrame;
  f.cut->nextFrame();
  EXPECT_EQ(f.shown.size(), asks) << "a step past either end asks the source";

  f.cut->defineHead();
  EXPECT_EQ(bar.headFrame, bar.lastFrame);

  f.cut->showNothing();
  const AnsiString box = Text(f.Edit1);
  f.cut->mouseDown(bar.xOfFrame(5));
  EXPECT_EQ(Text(f.Edit1), box);
  EXPECT_EQ(bar.dragFrame, -1);
}

// "打开" asks for a file unless the form, still under its bare title, was
// handed one; the file's controls and the caption follow the file; a
// typed frame out of range and a range of fewer than two frames are
// refused with their messages.
TEST_F(CutEditorTest, TheFileTheRangeAndTheTypedFrame) {
  AnsiString name = "C:\\given.avi";
  EXPECT_TRUE(f.cut->chooseFile(name, nullptr, "avi", "*.avi|*.avi"));
  EXPECT_EQ(name, "C:\\given.avi");

  TOpenDialog dialog(nullptr);
  boxes.fileAnswers = {"C:\\chosen.avi", ""};
  EXPECT_TRUE(f.cut->chooseFile(name, &dialog, "avi", "*.avi|*.avi", true));
  EXPECT_EQ(name, "C:\\chosen.avi");
  f.cut->newBar(10);
  f.cut->showOpened(name);
  EXPECT_EQ(f.Caption(), "截取 C:\\chosen.avi");
  EXPECT_TRUE(Enabled(f.Button1));
  EXPECT_EQ(f.cut->bar()->enabled, 1);
  EXPECT_FALSE(f.cut->chooseFile(name, &dialog, "avi", "*.avi|*.avi")) << "cancelled";
  EXPECT_EQ(name, "C:\\chosen.avi");
  EXPECT_FALSE(f.cut->chooseFile(name, nullptr, "avi", "*.avi|*.avi")) << "no dialog to ask";

  f.cut->showNothing();
  EXPECT_EQ(f.Caption(), kTitle);
  EXPECT_FALSE(Enabled(f.Button1));
  EXPECT_TRUE(Enabled(f.Button9));
  EXPECT_EQ(f.cut->bar()->enabled, 0);

  struct Range {
    int head, tail;
    bool ok;
  };
  for (const Range& r : {Range{0, 1, true}, Range{4, 9, true}, Range{3, 3, false}, Range{5, 2, false},
                         Range{-1, 4, false}}) {
    boxes.boxes.clear();
    EXPECT_EQ(f.cut->rangeChosen(r.head, r.tail), r.ok) << r.head << ".." << r.tail;
    ASSERT_EQ(boxes.boxes.size(), r.ok ? 0u : 1u);
    if (!r.ok) {
      EXPECT_EQ(boxes.boxes[0].text, kCutRangeMessage);
    }
  }

  boxes.boxes.clear();
  f.shown.clear();
  f.cut->locate(-1);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "输入的数据有误");
  EXPECT_TRUE(f.shown.empty());
}

// The cut is the program's one job: while it runs the form is held, and
// the job's end gives it back before the closing box shows; a job with
// nothing to say shows no box.
TEST_F(CutEditorTest, TheCutHoldsTheFormUntilItsJobEnds) {
  bool heldDuring = false, usableAtBox = false;
  boxes.onBox = [&](const TRecordingDialogHook::Box&) {
    usableAtBox = IsWindowEnabled(f.Handle()) && !waitFormJobRunning();
  };
  f.cut->runJob([&] {
    showWaitForm("正在截取", 10);
    heldDuring = waitFormJobRunning() && !IsWindowEnabled(f.Handle());
    return AnsiString("截取成功");
  });
  EXPECT_TRUE(heldDuring);
  EXPECT_FALSE(waitFormJobRunning());
  EXPECT_TRUE(IsWindowEnabled(f.Handle()));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "截取成功");
  EXPECT_TRUE(usableAtBox);

  f.cut->runJob([] {
    showWaitForm("正在截取", 10);
    return AnsiString();
  });
  EXPECT_FALSE(waitFormJobRunning());
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
