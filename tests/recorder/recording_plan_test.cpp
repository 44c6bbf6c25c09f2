// The start of a recording as planned from the form's values: every refusal
// with its message and the box it puts the focus on, the order the checks
// come in (the earlier check's message wins), the point where the stop-key
// tip and the odd-size question come, and what an accepted start records.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "RecordingPlan.h"

namespace {

// Each override either appends a line to calls, answers from a field, or both, so a test sets the
// fields before planRecording and then reads calls, question and files to see what the plan asked
// of the host and in what order.
struct FakeHost : RecordingPlanHost {
  std::set<std::string> files;        // existing files
  // deleteFile erases a path from files only when it is not listed here, so a path in both sets
  // stays and the delete reports failure.
  std::set<std::string> undeletable;  // of those, the ones that cannot be deleted
  bool windowThere = true;
  // The fields read as left, top, right, bottom: AcceptedStart expects a window target of 310 - 10
  // = 300 by 220 - 20 = 200, with regionLeft 10.
  PlanRect window{10, 20, 310, 220};
  // Yes by default, so an odd-size question that gets asked leads to rounding unless a test sets
  // another answer.
  PlanAnswer answer = PlanAnswer::Yes;
  std::vector<std::string> calls;  // in order: "tip", "advice WxH@fps", "ask", "delete <path>", "camera <ms>"
  // Overwritten on every ask; tests treat a non-empty question as proof that ask was called at
  // least once.
  std::string question;
  // The result codes follow CameraTarget's rows: 1 starts, 0 cancels and a negative code refuses.
  // The size and depth are handed back whatever the result.
  int cameraResult = 1, cameraWidth = 320, cameraHeight = 240, cameraBits = 24;
  // The requested milliseconds go into the call string, so CameraTarget's "camera 100" checks the
  // interval the plan derived from a rate of 10 (1000 / 10).
  int startCamera(int ms, int& w, int& h, int& bits) override {
    calls.push_back("camera " + std::to_string(ms));
    w = cameraWidth;
    h = cameraHeight;
    bits = cameraBits;
    return cameraResult;
  }

  // Recorded like the other calls, so tests can check where the tip falls among the other host
  // calls.
  void showStopKeyTip() override { calls.push_back("tip"); }
  // fps is cut to an int before formatting, so a rate of 10 gives "advice 1024x768@10" and not
  // std::to_string's six decimals.
  void showFullScreenAdvice(int w, int h, double fps) override {
    calls.push_back("advice " + std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(int(fps)));
  }
  // Paths are compared by their GBK bytes, so tests must insert them through text() for a match.
  bool fileExists(const AnsiString& path) override { return files.count(path.str()) != 0; }
  // The handle is ignored and r is filled even when windowThere is false; only the return value
  // tells the plan whether the window is still there.
  bool targetWindowRect(void*, PlanRect& r) override {
    r = window;
    return windowThere;
  }
  // Returns the scripted answer at once. Only the last question's text is kept.
  PlanAnswer ask(const AnsiString& q) override {
    calls.push_back("ask");
    question = q.str();
    return answer;
  }
  // The attempt is recorded before the undeletable check, so a failed delete still shows in calls.
  bool deleteFile(const AnsiString& path) override {
    calls.push_back("delete " + path.str());
    if (undeletable.count(path.str())) return false;
    files.erase(path.str());
    return true;
  }
};

// Only its address is used, as a non-null window handle; AcceptedStart expects that same pointer
// to come back in capture.window.
int windowDummy;

// A request that passes every check: a rate of 5 and a 100 x 100 region inside a 1024 x 768
// screen. Left at its defaults it plans a full-screen .lx, as AcceptedStart shows, and its sound
// side file is expected at folder + name + "1.wav".
RecordingRequest baseRequest() {
  RecordingRequest r;
  r.frameRateText = "5";
  r.folder = "C:\\rec\\";
  // A non-ASCII name, so the names built from it and the messages must match byte for byte in GBK.
  r.name = "录像1";
  r.screenWidth = 1024;
  r.screenHeight = 768;
  r.window = &windowDummy;
  // The region texts are read only when a test sets the target to Region. 0,0 to 100,100 is even
  // in both directions, so it never raises the odd-size question.
  r.regionText[0] = "0";
  r.regionText[1] = "0";
  r.regionText[2] = "100";
  r.regionText[3] = "100";
  // AcceptedStart expects the EXE stub at this folder + "play.dat".
  r.appDir = "C:\\app\\";
  return r;
}

// GBK bytes of a literal, as the messages are (the sources are compiled to GBK).
std::string text(const char* s) { return AnsiString(s).str(); }

// Each case starts from baseRequest and a fresh host and breaks exactly one thing. It expects a
// refusal with that check's message and the form field the focus should go to.
TEST(RecordingPlan, RefusalsWithTheirMessages) {
  struct Case {
    const char* what;
    // Given both objects, so a case can change the form's values, the host's files or the window's
    // presence.
    std::function<void(RecordingRequest&, FakeHost&)> set;
    std::string message;
    PlanField focus;
  } cases[] = {
      {"rate not a number", [](RecordingRequest& r, FakeHost&) { r.frameRateText = "abc"; }, text("输入的不是一个数值"),
       PlanField::FrameRate},
      {"rate empty", [](RecordingRequest& r, FakeHost&) { r.frameRateText = ""; }, text("输入的不是一个数值"),
       PlanField::FrameRate},
      {"rate 0", [](RecordingRequest& r, FakeHost&) { r.frameRateText = "0"; }, text("数值必须大于零"),
       PlanField::FrameRate},
      {"rate -1", [](RecordingRequest& r, FakeHost&) { r.frameRateText = "-1"; }, text("数值必须大于零"),
       PlanField::FrameRate},
      {"rate 51", [](RecordingRequest& r, FakeHost&) { r.frameRateText = "51"; }, text("数值不能太大"),
       PlanField::FrameRate},
      {"direct AVI below 1 frame a second",
       [](RecordingRequest& r, FakeHost&) {
         // 0.5 passes the "greater than zero" and "not too large" checks; only a direct AVI then
         // refuses a rate below 1.
         r.output = OutputChoice::DirectAvi;
         r.frameRateText = "0.5";
       },
       text("直接录制成AVI帧数必须大于等于1"), PlanField::FrameRate},
      {"output exists", [](RecordingRequest&, FakeHost& h) { h.files.insert(text("C:\\rec\\录像1.lx")); },
       text("C:\\rec\\录像1.lx已经存在，请换一个文件名"), PlanField::Name},
      {"unfinished EXE of the name blocks an .lx",
       [](RecordingRequest&, FakeHost& h) { h.files.insert(text("C:\\rec\\录像1.exw")); },
       text("C:\\rec\\录像1.exw已经存在，请换一个文件名"), PlanField::Name},
      {"unfinished AVI of the name blocks a direct EXE",
       [](RecordingRequest& r, FakeHost& h) {
         // A direct EXE is refused over an unfinished .avw of the same name, so the name check
         // covers unfinished files of other outputs too.
         r.output = OutputChoice::DirectExe;
         h.files.insert(text("C:\\rec\\录像1.avw"));
       },
       text("C:\\rec\\录像1.avw已经存在，请换一个文件名"), PlanField::Name},
      {"the final name before the unfinished ones",
       [](RecordingRequest& r, FakeHost& h) {
         // With both the .avw and the .avi present, the .avi is named, which shows the final name
         // is checked before the unfinished ones.
         r.output = OutputChoice::DirectAvi;
         h.files.insert(text("C:\\rec\\录像1.avw"));
         h.files.insert(text("C:\\rec\\录像1.avi"));
       },
       text("C:\\rec\\录像1.avi已经存在，请换一个文件名"), PlanField::Name},
      {"window gone",
       [](RecordingRequest& r, FakeHost& h) {
         // The host reports the window gone, and the refusal carries no field to focus.
         r.target = CaptureTargetKind::Window;
         h.windowThere = false;
       },
       text("请重新选定目标"), PlanField::None},
      {"no window picked",
       [](RecordingRequest& r, FakeHost&) {
         // No handle picked gives the same message as a window that has gone.
         r.target = CaptureTargetKind::Window;
         r.window = nullptr;
       },
       text("请重新选定目标"), PlanField::None},
      {"X1 not an integer",
       [](RecordingRequest& r, FakeHost&) {
         // X1 and Y2 are both bad, yet the focus goes to RegionLeft: the four boxes are checked
         // left, top, right, bottom.
         r.target = CaptureTargetKind::Region;
         r.regionText[0] = "a";
         r.regionText[3] = "b";
       },
       text("输入的不是一个整数"), PlanField::RegionLeft},
      {"Y1 not an integer",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         // An empty box counts as not an integer.
         r.regionText[1] = "";
       },
       text("输入的不是一个整数"), PlanField::RegionTop},
      {"X2 not an integer",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         // "1.5" is refused here though the frame rate accepts decimals: region values must be
         // whole numbers.
         r.regionText[2] = "1.5";
       },
       text("输入的不是一个整数"), PlanField::RegionRight},
      {"Y2 not an integer",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         r.regionText[3] = "x";
       },
       text("输入的不是一个整数"), PlanField::RegionBottom},
      {"region X1 = X2",
       [](RecordingRequest& r, FakeHost&) {
         // 100,0 to 100,50 has zero width; a zero-width region is refused, so the range must be
         // strictly positive.
         r.target = CaptureTargetKind::Region;
         r.regionText[0] = "100";
         r.regionText[2] = "100";
         r.regionText[3] = "50";
       },
       text("录像范围设置不对"), PlanField::None},
      {"region Y1 > Y2",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         // 101,… against Y2 = 100 makes the top lie below the bottom.
         r.regionText[1] = "101";
       },
       text("录像范围设置不对"), PlanField::None},
      {"region left of the screen",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         r.regionText[0] = "-1";
       },
       text("录像范围设置不对"), PlanField::None},
      {"region above the screen",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         r.regionText[1] = "-1";
       },
       text("录像范围设置不对"), PlanField::None},
      {"region past the screen's width",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         // 1025 exceeds screenWidth 1024, while AcceptedStart accepts exactly 1024, so the right
         // edge may equal the screen's width.
         r.regionText[2] = "1025";
       },
       text("录像范围设置不对"), PlanField::None},
      {"region past the screen's height",
       [](RecordingRequest& r, FakeHost&) {
         r.target = CaptureTargetKind::Region;
         // 769 exceeds screenHeight 768, the same edge rule applied to the height.
         r.regionText[3] = "769";
       },
       text("录像范围设置不对"), PlanField::None},
      {"sound file that cannot be deleted",
       [](RecordingRequest&, FakeHost& h) {
         // An existing sound file the host cannot delete is refused; a deletable one is deleted
         // instead, as ChecksComeInOrder shows.
         h.files.insert(text("C:\\rec\\录像11.wav"));
         h.undeletable.insert(text("C:\\rec\\录像11.wav"));
       },
       text("C:\\rec\\录像11.wav已经存在,且无法删除"), PlanField::None},
      {"an EXE's sound file is named from the .exw",
       [](RecordingRequest& r, FakeHost& h) {
         // A direct EXE expects the same sound path as the .lx case, folder + name + "1.wav".
         r.output = OutputChoice::DirectExe;
         h.files.insert(text("C:\\rec\\录像11.wav"));
         h.undeletable.insert(text("C:\\rec\\录像11.wav"));
       },
       text("C:\\rec\\录像11.wav已经存在,且无法删除"), PlanField::None},
  };
  for (const Case& c : cases) {
    RecordingRequest r = baseRequest();
    FakeHost h;
    c.set(r, h);
    // Each case gets a fresh request and host, so no file or answer carries over from one case to
    // the next.
    const RecordingPlan p = planRecording(r, h);
    EXPECT_EQ(p.outcome, RecordingPlan::Refused) << c.what;
    EXPECT_EQ(p.message.str(), c.message) << c.what;
    EXPECT_EQ(p.focus, c.focus) << c.what;
  }
}

// Every check failing at once, then each put right in turn: the message is
// always that of the first check still failing. The stop-key tip comes
// between the frame-rate checks and the name check, and nothing is deleted
// before the sound file's own check.
TEST(RecordingPlan, ChecksComeInOrder) {
  // Every check fails here at once: a non-number rate, a bad X1, an X2 of 5000 past the screen, an
  // existing .avi and an undeletable sound file.
  RecordingRequest r = baseRequest();
  FakeHost h;
  r.output = OutputChoice::DirectAvi;
  r.frameRateText = "abc";
  r.target = CaptureTargetKind::Region;
  r.regionText[0] = "x";
  r.regionText[2] = "5000";
  h.files = {text("C:\\rec\\录像1.avi"), text("C:\\rec\\录像11.wav")};
  h.undeletable = {text("C:\\rec\\录像11.wav")};

  // fixes[i] runs after message i has been checked, so the next call meets the next check. For
  // example "0" gives the "greater than zero" message, "51" gives "too large", "0.9" gives the
  // direct-AVI minimum of 1, and "10" passes on to the existing .avi.
  const std::function<void()> fixes[] = {
      [&] { r.frameRateText = "0"; },
      [&] { r.frameRateText = "51"; },
      [&] { r.frameRateText = "0.9"; },
      [&] { r.frameRateText = "10"; },
      [&] { h.files.erase(text("C:\\rec\\录像1.avi")); },
      [&] { r.regionText[0] = "0"; },
      [&] { r.regionText[2] = "100"; },
      [&] { h.undeletable.clear(); },
  };
  // Index i lines up with fixes[i]: message i is expected before fix i is applied.
  const char* const messages[] = {"输入的不是一个数值", "数值必须大于零", "数值不能太大",
                                  "直接录制成AVI帧数必须大于等于1", "C:\\rec\\录像1.avi已经存在，请换一个文件名",
                                  "输入的不是一个整数", "录像范围设置不对", "C:\\rec\\录像11.wav已经存在,且无法删除"};
  for (int i = 0; i < 8; ++i) {
    h.calls.clear();
    const RecordingPlan p = planRecording(r, h);
    EXPECT_EQ(p.outcome, RecordingPlan::Refused) << i;
    EXPECT_EQ(p.message.str(), text(messages[i])) << i;
    // The tip only once the frame rate passed.
    const std::vector<std::string> tip{"tip"};
    // While only the rate fails (i 0 to 3) the host sees no call. From the name check up to the
    // region checks (i 4 to 6) the tip is its only call. At i = 7 a delete attempt also happens,
    // so calls is not compared there.
    if (i < 4)
      EXPECT_TRUE(h.calls.empty()) << i;
    else if (i < 7)
      EXPECT_EQ(h.calls, tip) << i;
    fixes[i]();
  }
  h.calls.clear();
  // With everything put right the plan starts, and its only host calls are the tip and then one
  // delete of the sound file.
  const RecordingPlan p = planRecording(r, h);
  EXPECT_EQ(p.outcome, RecordingPlan::Start);
  const std::vector<std::string> calls{"tip", "delete " + text("C:\\rec\\录像11.wav")};
  EXPECT_EQ(h.calls, calls);
  // The fake erased the file, so a successful delete leaves no sound file behind.
  EXPECT_EQ(h.files.count(text("C:\\rec\\录像11.wav")), 0u);
}

TEST(RecordingPlan, WmvAndNoFormatAfterTheNamesBeforeTheTarget) {
  RecordingRequest r = baseRequest();
  FakeHost h;
  r.output = OutputChoice::DirectWmv;
  r.target = CaptureTargetKind::Window;
  h.windowThere = false;
  // The window is also gone, yet the existing .wmv is reported, so WMV names are checked before
  // the target.
  h.files = {text("C:\\rec\\录像1.wmv")};
  EXPECT_EQ(planRecording(r, h).message.str(), text("C:\\rec\\录像1.wmv已经存在，请换一个文件名"));
  h.files.clear();
  EXPECT_EQ(planRecording(r, h).message.str(), text("请重新选定目标"));
  // With no output chosen, the plan reaches the same target check, and no name check of its own
  // refuses first.
  r.output = OutputChoice::DirectNone;
  EXPECT_EQ(planRecording(r, h).message.str(), text("请重新选定目标"));
}

// "直接录制生成" with no output button: no refusal of its own. The start
// goes the .lx way with the empty output name (which no file can be made
// at, so the output's opening fails), asks nothing of an odd size and draws
// nothing into the pictures; the sound side file keeps folder + name.
TEST(RecordingPlan, NoFormatChosenGoesTheLxWayWithAnEmptyName) {
  // A 101-wide region on a 32-bit screen with both captions and deferFinish on: with no output
  // chosen, none of these changes the .lx-style plan.
  RecordingRequest r = baseRequest();
  FakeHost h;
  r.output = OutputChoice::DirectNone;
  r.target = CaptureTargetKind::Region;
  r.regionText[2] = "101";
  r.screenBits = 32;
  r.timeCaption = r.customInfo = true;
  r.deferFinish = true;
  const RecordingPlan p = planRecording(r, h);
  ASSERT_EQ(p.outcome, RecordingPlan::Start) << p.message.str();
  EXPECT_TRUE(p.outputPath.IsEmpty());
  EXPECT_EQ(p.session.soundPath.str(), text("C:\\rec\\录像11.wav"));
  EXPECT_TRUE(h.question.empty());
  EXPECT_EQ(p.header.width, 101);
  // The 16-bit format is kept although screenBits is 32.
  EXPECT_EQ(p.header.pixelFormat, int(pf16bit));
  EXPECT_FALSE(p.capture.drawTimeCaption || p.capture.drawCustomInfo || p.capture.drawCursorIntoPicture);
  // finishNow stays true despite deferFinish, as it does for a plain .lx.
  EXPECT_TRUE(p.session.finishNow);
}

// A WMV takes a true-colour screen's own depth, as an AVI does; an EXE and
// an .lx keep the depth chosen at the first show.
TEST(RecordingPlan, TrueColourScreenDepthForAviAndWmv) {
  struct Case {
    OutputChoice output;
    int screenBits;
    TPixelFormat format;
  } cases[] = {
      {OutputChoice::DirectWmv, 32, pf32bit}, {OutputChoice::DirectWmv, 24, pf24bit},
      {OutputChoice::DirectWmv, 16, pf16bit}, {OutputChoice::DirectAvi, 32, pf32bit},
      {OutputChoice::DirectAvi, 24, pf24bit}, {OutputChoice::DirectExe, 32, pf16bit},
      {OutputChoice::Lx, 24, pf16bit},
  };
  // Both the header's int format and the capture's TPixelFormat are checked, since either could
  // drift alone.
  for (const Case& c : cases) {
    RecordingRequest r = baseRequest();
    r.output = c.output;
    r.screenBits = c.screenBits;
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, RecordingPlan::Start);
    EXPECT_EQ(p.header.pixelFormat, int(c.format)) << int(c.output) << " at " << c.screenBits;
    EXPECT_EQ(p.capture.pixelFormat, c.format) << int(c.output) << " at " << c.screenBits;
  }
}

// "停止录制时暂时不做最后处理" leaves an AVI or EXE for later; a WMV is
// finished at the stop all the same, with its dropped-frame report.
TEST(RecordingPlan, OnlyAviAndExeDeferTheirFinish) {
  // Lx is included to show deferFinish is ignored outside AVI and EXE.
  for (OutputChoice out : {OutputChoice::DirectAvi, OutputChoice::DirectExe, OutputChoice::DirectWmv,
                           OutputChoice::Lx}) {
    RecordingRequest r = baseRequest();
    r.output = out;
    r.deferFinish = true;
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, RecordingPlan::Start);
    const bool deferred = out == OutputChoice::DirectAvi || out == OutputChoice::DirectExe;
    EXPECT_EQ(p.session.finishNow, !deferred) << int(out);
  }
}

// A direct WMV starts: the .wmv with the live sound beside it, the cursor and
// both captions drawn into its pictures, the dialog's settings carried over.
TEST(RecordingPlan, DirectWmvPlansItsOutput) {
  // Sound on, both captions on and non-default WMV settings, so each can be seen carried into the
  // plan.
  RecordingRequest r = baseRequest();
  FakeHost h;
  r.output = OutputChoice::DirectWmv;
  r.recordSound = true;
  r.timeCaption = r.customInfo = true;
  r.wmvSettings.sizeMode = WmvSettings::reducedSize;
  r.wmvSettings.speechCodec = true;
  const RecordingPlan p = planRecording(r, h);
  ASSERT_EQ(p.outcome, RecordingPlan::Start);
  EXPECT_EQ(p.outputPath.str(), text("C:\\rec\\录像1.wmv"));
  EXPECT_TRUE(p.capture.drawCursorIntoPicture);
  EXPECT_TRUE(p.capture.drawTimeCaption);
  EXPECT_TRUE(p.capture.drawCustomInfo);
  EXPECT_TRUE(p.wmv.withSound);
  // The WMV writer is handed the session's own sound path, not a second file.
  EXPECT_EQ(p.wmv.soundPath.str(), p.session.soundPath.str());
  EXPECT_EQ(p.wmv.settings.sizeMode, WmvSettings::reducedSize);
  EXPECT_TRUE(p.wmv.settings.speechCodec);
  EXPECT_EQ(p.capture.pixelFormat, pf16bit);
}

// scheduleState 2 stands for a scheduled start here: no tip and no question, and the odd 101 x 77
// region is rounded down to 100 x 76 silently.
TEST(RecordingPlan, ScheduledStartShowsNoTipAndAsksNothing) {
  RecordingRequest r = baseRequest();
  r.scheduleState = 2;
  r.output = OutputChoice::DirectAvi;
  r.target = CaptureTargetKind::Region;
  r.regionText[2] = "101";
  r.regionText[3] = "77";
  FakeHost h;
  const RecordingPlan p = planRecording(r, h);
  ASSERT_EQ(p.outcome, RecordingPlan::Start);
  EXPECT_TRUE(h.calls.empty());
  EXPECT_EQ(p.header.width, 100);  // rounded down without asking
  EXPECT_EQ(p.header.height, 76);
}

// The full-screen advice comes after the stop-key tip, for a manual start only.
TEST(RecordingPlan, FullScreenAdviceForAManualStart) {
  // FullScreen at rate 10: the advice carries the screen's 1024 x 768 and the rate. A manual start
  // (0) sees the tip then the advice; schedule 2 sees neither.
  RecordingRequest r = baseRequest();
  r.frameRateText = "10";
  r.target = CaptureTargetKind::FullScreen;
  for (int schedule : {0, 2}) {
    r.scheduleState = schedule;
    FakeHost h;
    ASSERT_EQ(planRecording(r, h).outcome, RecordingPlan::Start);
    const std::vector<std::string> manual{"tip", "advice 1024x768@10"};
    EXPECT_EQ(h.calls, schedule == 0 ? manual : std::vector<std::string>{}) << schedule;
  }
}

TEST(RecordingPlan, OddSizeQuestion) {
  struct Case {
    OutputChoice output;
    PlanAnswer answer;
    RecordingPlan::Outcome outcome;
    int width, height;  // of a 101 x 77 region
    bool asked;
  } cases[] = {
      {OutputChoice::DirectAvi, PlanAnswer::Yes, RecordingPlan::Start, 100, 76, true},
      {OutputChoice::DirectAvi, PlanAnswer::No, RecordingPlan::Start, 101, 77, true},
      {OutputChoice::DirectExe, PlanAnswer::Yes, RecordingPlan::Start, 100, 76, true},
      {OutputChoice::DirectAvi, PlanAnswer::Cancel, RecordingPlan::Cancelled, 0, 0, true},
      {OutputChoice::Lx, PlanAnswer::Cancel, RecordingPlan::Start, 101, 77, false},  // an .lx keeps any size
      // A WMV is made even without a question, whatever the answer would be.
      {OutputChoice::DirectWmv, PlanAnswer::No, RecordingPlan::Start, 100, 76, false},
      {OutputChoice::DirectWmv, PlanAnswer::Cancel, RecordingPlan::Start, 100, 76, false},
      {OutputChoice::DirectNone, PlanAnswer::Cancel, RecordingPlan::Start, 101, 77, false},
  };
  // Every row uses a 101 x 77 region, odd in both directions.
  for (const Case& c : cases) {
    RecordingRequest r = baseRequest();
    r.output = c.output;
    r.target = CaptureTargetKind::Region;
    r.regionText[2] = "101";
    r.regionText[3] = "77";
    FakeHost h;
    h.answer = c.answer;
    const RecordingPlan p = planRecording(r, h);
    const std::string what = std::to_string(int(c.output)) + "/" + std::to_string(int(c.answer));
    ASSERT_EQ(p.outcome, c.outcome) << what;
    EXPECT_EQ(!h.question.empty(), c.asked) << what;
    // A cancelled start leaves no message, so the caller must not show one.
    if (c.outcome == RecordingPlan::Cancelled) {
      EXPECT_TRUE(p.message.IsEmpty()) << what;  // abandoned without a message
      continue;
    }
    EXPECT_EQ(p.header.width, c.width) << what;
    EXPECT_EQ(p.header.height, c.height) << what;
  }
  // One host is reused: question is overwritten by the second call, so each find checks the text
  // for its own output. Only the width is odd here (101 x 100), which is enough to ask.
  FakeHost h;
  RecordingRequest r = baseRequest();
  r.output = OutputChoice::DirectAvi;
  r.target = CaptureTargetKind::Region;
  r.regionText[2] = "101";
  planRecording(r, h);
  EXPECT_NE(h.question.find(text("的AVI不能正常播放(图象斜着),需要本软件自动")), std::string::npos);
  r.output = OutputChoice::DirectExe;
  planRecording(r, h);
  EXPECT_NE(h.question.find(text("建议将宽度和高度调成偶数。")), std::string::npos);

  // The WMV button chosen rounds whatever else was chosen: an .lx, and an
  // AVI whose odd size the user chose to keep.
  for (OutputChoice out : {OutputChoice::Lx, OutputChoice::DirectAvi}) {
    // Answer No would keep an AVI's odd size, and an .lx never rounds, yet with the WMV button set
    // both come out 100 x 76; width * 1000 + height packs the pair into 100076.
    FakeHost keep;
    keep.answer = PlanAnswer::No;
    RecordingRequest w = baseRequest();
    w.output = out;
    w.wmvButton = true;
    w.target = CaptureTargetKind::Region;
    w.regionText[2] = "101";
    w.regionText[3] = "77";
    const RecordingPlan p = planRecording(w, keep);
    ASSERT_EQ(p.outcome, RecordingPlan::Start) << int(out);
    EXPECT_EQ(p.header.width * 1000 + p.header.height, 100076) << int(out);
  }
}

TEST(RecordingPlan, AcceptedStart) {
  // Frame interval: trunc(1000 / rate).
  struct Rate {
    const char* text;
    int msPerFrame, framesPerSecond;
  } rates[] = {{"0.5", 2000, 1}, {"50", 20, 50}, {" 3 ", 333, 3}};
  for (const Rate& rate : rates) {
    RecordingRequest r = baseRequest();
    r.frameRateText = rate.text;
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, RecordingPlan::Start) << rate.text;
    EXPECT_EQ(p.header.msPerFrame, rate.msPerFrame) << rate.text;
    EXPECT_EQ(p.capture.framesPerSecond, rate.framesPerSecond) << rate.text;
    EXPECT_DOUBLE_EQ(p.session.framesPerSecond, std::stod(rate.text)) << rate.text;
  }
  {  // full screen into .lx on a 256-colour screen
    // An 8-bit capture format is kept for an .lx, and hasCursor is 0 because recordCursor is off.
    RecordingRequest r = baseRequest();
    r.capturePixelFormat = pf8bit;
    r.recordCursor = false;
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, RecordingPlan::Start);
    // Full screen is recorded as target 1; region, window and camera come out as 3, 2 and 4 below.
    EXPECT_EQ(p.header.captureTarget, 1);
    EXPECT_EQ(p.header.width, 1024);
    EXPECT_EQ(p.header.height, 768);
    EXPECT_EQ(p.header.pixelFormat, int(pf8bit));
    EXPECT_EQ(p.header.hasCursor, 0);
    EXPECT_EQ(p.header.frameCount, 0);
    EXPECT_EQ(p.outputPath.str(), text("C:\\rec\\录像1.lx"));
    EXPECT_EQ(p.session.soundPath.str(), text("C:\\rec\\录像11.wav"));
    EXPECT_TRUE(p.session.finishNow);
  }
  {  // a region reaching the screen's edge, into a deferred direct AVI on a true-colour screen
    // Region 24,8 to 1024,768 gives 1000 x 760: both even, so nothing is asked, and the origin
    // keeps the top-left corner.
    RecordingRequest r = baseRequest();
    r.output = OutputChoice::DirectAvi;
    r.target = CaptureTargetKind::Region;
    r.regionText[0] = "24";
    r.regionText[1] = "8";
    r.regionText[2] = "1024";
    r.regionText[3] = "768";
    r.screenBits = 32;
    r.deferFinish = true;
    r.recordSound = true;
    r.clickSounds = true;
    r.customInfo = true;
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, RecordingPlan::Start);
    EXPECT_EQ(p.header.captureTarget, 3);
    EXPECT_EQ(p.header.width, 1000);
    EXPECT_EQ(p.header.height, 760);
    // A direct AVI on a 32-bit screen takes pf32bit, as TrueColourScreenDepthForAviAndWmv also
    // shows.
    EXPECT_EQ(p.header.pixelFormat, int(pf32bit));
    EXPECT_EQ(p.session.origin.x, 24);
    EXPECT_EQ(p.session.origin.y, 8);
    EXPECT_TRUE(p.capture.drawCursorIntoPicture);
    EXPECT_TRUE(p.capture.drawCustomInfo);
    EXPECT_FALSE(p.session.finishNow);
    EXPECT_TRUE(p.session.addClickSounds);
    EXPECT_EQ(p.outputPath.str(), text("C:\\rec\\录像1.avi"));
  }
  {  // a window target takes the window's rectangle; an EXE is written as .exw
    // The window's 300 x 200 comes from the host's rectangle, not from the region boxes, and
    // regionLeft takes the window's left edge of 10.
    RecordingRequest r = baseRequest();
    r.output = OutputChoice::DirectExe;
    r.target = CaptureTargetKind::Window;
    r.screenBits = 32;  // only the AVI takes the screen's depth
    r.customInfo = true;
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, RecordingPlan::Start);
    EXPECT_EQ(p.header.captureTarget, 2);
    EXPECT_EQ(p.header.width, 300);
    EXPECT_EQ(p.header.height, 200);
    EXPECT_EQ(p.header.pixelFormat, int(pf16bit));
    EXPECT_EQ(p.capture.window, static_cast<void*>(&windowDummy));
    EXPECT_EQ(p.capture.regionLeft, 10);
    EXPECT_FALSE(p.capture.drawCustomInfo);  // an EXE keeps its caption beside the frames
    EXPECT_EQ(p.outputPath.str(), text("C:\\rec\\录像1.exw"));
    EXPECT_EQ(p.exe.stubPath.str(), text("C:\\app\\play.dat"));
  }
}

}  // namespace

// A camera with an .lx or a direct EXE is refused with kCameraOutputRefused even with a bad rate,
// and the host is never called, so that refusal comes before the tip and every other check.
TEST(RecordingPlan, CameraTarget) {
  // Only a direct AVI (or WMV) takes a camera's pictures; that refusal comes
  // before every other check.
  for (OutputChoice out : {OutputChoice::Lx, OutputChoice::DirectExe}) {
    RecordingRequest r = baseRequest();
    r.target = CaptureTargetKind::Camera;
    r.output = out;
    r.frameRateText = "abc";
    FakeHost h;
    const RecordingPlan p = planRecording(r, h);
    EXPECT_EQ(p.outcome, RecordingPlan::Refused);
    EXPECT_EQ(p.message.str(), text(kCameraOutputRefused));
    EXPECT_TRUE(h.calls.empty());
  }
  // One row per camera result code and reported depth. bits 12 shows a depth other than 16, 24 or
  // 32 planned as pf32bit.
  struct Row {
    int result, bits;
    RecordingPlan::Outcome outcome;
    const char* message;
    TPixelFormat format;
  } rows[] = {
      {1, 24, RecordingPlan::Start, "", pf24bit},
      {1, 16, RecordingPlan::Start, "", pf16bit},
      {1, 32, RecordingPlan::Start, "", pf32bit},
      {1, 12, RecordingPlan::Start, "", pf32bit},
      {0, 24, RecordingPlan::Cancelled, "", pf24bit},
      {-1, 24, RecordingPlan::Refused, "未发现摄像头设备", pf24bit},
      {-91, 24, RecordingPlan::Refused,
       "开始录制失败,可能是在摄像头视频格式设置窗体中没有将像数深度设置成RGB24或YUV2或I420造成的,请重新设置", pf24bit},
      {-107, 24, RecordingPlan::Refused, "意外错误:-107", pf24bit},
  };
  // Each row uses a direct AVI at rate 10 on a 32-bit screen with both captions asked for, so only
  // the camera's answer changes between rows.
  for (const Row& row : rows) {
    RecordingRequest r = baseRequest();
    r.target = CaptureTargetKind::Camera;
    r.output = OutputChoice::DirectAvi;
    r.frameRateText = "10";
    r.screenBits = 32;
    r.timeCaption = r.customInfo = true;
    FakeHost h;
    h.cameraResult = row.result;
    h.cameraBits = row.bits;
    const RecordingPlan p = planRecording(r, h);
    ASSERT_EQ(p.outcome, row.outcome) << row.result;
    // The tip always comes before the camera is started, whatever the result, and the 100 ms
    // interval is 1000 / 10.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"tip", "camera 100"})) << row.result;
    if (row.outcome == RecordingPlan::Refused) {
      EXPECT_EQ(p.message.str(), text(row.message));
    }
    // Cancelled and refused rows stop here; only a start is checked for header, flags and drawing.
    if (row.outcome != RecordingPlan::Start) continue;
    EXPECT_EQ(p.header.captureTarget, 4);
    // The size is the camera's 320 x 240 reported through startCamera, not the screen's.
    EXPECT_EQ(p.header.width * 1000 + p.header.height, 320240);
    EXPECT_EQ(p.header.pixelFormat, int(row.format)) << row.bits;
    EXPECT_TRUE(p.session.camera);
    EXPECT_TRUE(p.avi.camera);
    // The camera's own picture: no cursor or captions drawn into it.
    EXPECT_FALSE(p.capture.drawCursorIntoPicture || p.capture.drawTimeCaption || p.capture.drawCustomInfo);
  }
}
