// The checks of "开始定时" as one table: each row changes the page from a
// choice that passes, and names the message the user must see first (the
// texts as the schedule page shows them), whether the one-day question comes,
// and what became of a sound side file left from before.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "RecordingPlan.h"
#include "ScheduleChecks.h"

namespace {

// The moments are doubles counted in days, so one second is 1/86400 of a day; 60 * kSecond is a
// minute and 86400 * kSecond a whole day.
constexpr double kSecond = 1.0 / 86400;
// A fixed present moment, a whole day count plus nine twenty-fourths of a day, from which every
// row sets its start and end.
constexpr double kNow = 46366.0 + 9.0 / 24;  // 2026-12-10 09:00

// Files held as sets of path strings and handed to checkScheduleStart in place of the disk, so a
// row decides which output names are taken and which ones refuse deletion.
class FakeFiles : public ScheduleFiles {
public:
  std::set<std::string> present, locked;
  bool exists(const AnsiString& path) override { return present.count(path.c_str()) != 0; }
  bool remove(const AnsiString& path) override {
    // A locked path refuses removal and stays in present, which is how the row "a sound file that
    // cannot be deleted" still finds the .wav afterwards.
    if (locked.count(path.c_str())) return false;
    present.erase(path.c_str());
    return true;
  }
};

// Choices with which every check passes: 5 fps, a region exactly the size of a 1024x768 screen, a
// start one minute after now and ten minutes of recording; each row then changes one or a few
// fields.
ScheduleChoices passing() {
  ScheduleChoices c;
  c.frameRate = "5";
  c.regionTarget = true;
  // X2 and Y2 equal to the screen size pass while 1025 and 769 fail, so the bound is inclusive.
  c.x1 = "0", c.y1 = "0", c.x2 = "1024", c.y2 = "768";
  c.screenWidth = 1024, c.screenHeight = 768;
  // The expected messages show the output path as folder + name + extension, and the sound side
  // file as folder + name + "1.wav".
  c.folder = "C:\\rec\\", c.name = "录像1";
  c.now = kNow;
  // The start must be strictly after now; the "start now" row fails with kTimes.
  c.start = kNow + 60 * kSecond;
  c.end = c.start + 600 * kSecond;
  return c;
}

// The results are compared with these texts byte for byte, so they must match the page's messages
// exactly.
const char* const kRate = "录像频率设置有误,请开始定时前先进行试录";
const char* const kRange = "录像范围设置有误,请开始定时前先进行试录";
const char* const kWindow = "使用定时功能,'录制目标'不能使用'窗口'方式,请到'录制目标'页切换到'范围'方式";
const char* const kTimes = "定时时间设置错误,请修改";

struct Row {
  const char* name;
  void (*change)(ScheduleChoices&, FakeFiles&);
  std::string message;
  // An empty message means every check passed; ask is the expected askLongerThanDay, and soundLeft
  // is checked only in rows that put the .wav in place.
  bool ask = false;
  bool soundLeft = false;  // C:\rec\录像11.wav still there afterwards
};

// The rows fix the order of the checks: frame rate, region, output names, sound file, window
// target and times, the first failure giving the only message.
TEST(ScheduleChecks, TheFirstFailingCheckGivesItsMessage) {
  const Row rows[] = {
      {"everything right", [](ScheduleChoices&, FakeFiles&) {}, ""},
      // Frame rate, first of all.
      {"rate not a number", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = "5帧"; }, kRate},
      {"rate empty", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = ""; }, kRate},
      {"rate zero", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = "0"; }, kRate},
      {"rate negative", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = "-3"; }, kRate},
      {"rate above 50", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = "50.5"; }, kRate},
      {"rate 50", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = "50"; }, ""},
      {"half a frame into .lx", [](ScheduleChoices& c, FakeFiles&) { c.frameRate = "0.5"; }, ""},
      {"half a frame into a direct AVI",
       [](ScheduleChoices& c, FakeFiles&) {
         // Half a frame per second passes into .lx but not into a direct AVI, so the lowest
         // accepted rate depends on the output.
         c.frameRate = "0.5";
         c.output = OutputChoice::DirectAvi;
       },
       kRate},
      {"bad rate before bad range, taken name and window target",
       [](ScheduleChoices& c, FakeFiles& f) {
         // Three other failures are set up at once; only the rate message may come back.
         c.frameRate = "x";
         c.x2 = "2000";
         c.windowTarget = true;
         f.present.insert("C:\\rec\\录像1.lx");
       },
       kRate},
      // The region.
      {"X1 not an integer", [](ScheduleChoices& c, FakeFiles&) { c.x1 = "1.5"; }, kRange},
      {"Y2 empty", [](ScheduleChoices& c, FakeFiles&) { c.y2 = ""; }, kRange},
      {"X1 negative", [](ScheduleChoices& c, FakeFiles&) { c.x1 = "-1"; }, kRange},
      {"X2 past the screen", [](ScheduleChoices& c, FakeFiles&) { c.x2 = "1025"; }, kRange},
      {"Y2 past the screen", [](ScheduleChoices& c, FakeFiles&) { c.y2 = "769"; }, kRange},
      {"no width", [](ScheduleChoices& c, FakeFiles&) { c.x1 = "1024"; }, kRange},
      {"no height", [](ScheduleChoices& c, FakeFiles&) { c.y1 = "400", c.y2 = "400"; }, kRange},
      {"a bad range of a full-screen target is no matter",
       [](ScheduleChoices& c, FakeFiles&) {
         // Region fields are checked only while regionTarget is set, so an X2 of 5000 passes here.
         c.regionTarget = false;
         c.x2 = "5000";
       },
       ""},
      {"bad range before a taken name",
       [](ScheduleChoices& c, FakeFiles& f) {
         c.x2 = "5000";
         f.present.insert("C:\\rec\\录像1.lx");
       },
       kRange},
      // The output names: the final one, then the unfinished ones.
      {"the .lx exists", [](ScheduleChoices&, FakeFiles& f) { f.present.insert("C:\\rec\\录像1.lx"); },
       "C:\\rec\\录像1.lx已经存在，请换一个文件名"},
      {"an unfinished EXE exists", [](ScheduleChoices&, FakeFiles& f) { f.present.insert("C:\\rec\\录像1.exw"); },
       "C:\\rec\\录像1.exw已经存在，请换一个文件名"},
      {"an unfinished AVI exists", [](ScheduleChoices&, FakeFiles& f) { f.present.insert("C:\\rec\\录像1.avw"); },
       "C:\\rec\\录像1.avw已经存在，请换一个文件名"},
      {"the direct AVI exists",
       [](ScheduleChoices& c, FakeFiles& f) {
         // For a direct AVI the taken name checked is the .avi, and an existing .lx of the same
         // name no longer matters.
         c.output = OutputChoice::DirectAvi;
         f.present.insert("C:\\rec\\录像1.avi");
       },
       "C:\\rec\\录像1.avi已经存在，请换一个文件名"},
      {"an .lx of that name is no matter for a direct AVI",
       [](ScheduleChoices& c, FakeFiles& f) {
         c.output = OutputChoice::DirectAvi;
         f.present.insert("C:\\rec\\录像1.lx");
       },
       ""},
      // The sound side file: deleted when it can be.
      {"an old sound file is deleted",
       [](ScheduleChoices&, FakeFiles& f) { f.present.insert("C:\\rec\\录像11.wav"); }, ""},
      {"a sound file that cannot be deleted",
       [](ScheduleChoices&, FakeFiles& f) {
         f.present.insert("C:\\rec\\录像11.wav");
         f.locked.insert("C:\\rec\\录像11.wav");
       },
       "C:\\rec\\录像11.wav已经存在，请换一个文件名", false, true},
      {"a taken name keeps the sound file",
       [](ScheduleChoices&, FakeFiles& f) {
         // The taken name fails before the sound file is reached, so the deletable .wav stays.
         f.present.insert("C:\\rec\\录像1.lx");
         f.present.insert("C:\\rec\\录像11.wav");
       },
       "C:\\rec\\录像1.lx已经存在，请换一个文件名", false, true},
      // The window target, after the files.
      {"window target", [](ScheduleChoices& c, FakeFiles&) { c.regionTarget = false, c.windowTarget = true; },
       kWindow},
      {"taken name before the window target",
       [](ScheduleChoices& c, FakeFiles& f) {
         c.regionTarget = false, c.windowTarget = true;
         f.present.insert("C:\\rec\\录像1.lx");
       },
       "C:\\rec\\录像1.lx已经存在，请换一个文件名"},
      {"window target before wrong times",
       [](ScheduleChoices& c, FakeFiles&) {
         c.regionTarget = false, c.windowTarget = true;
         // Start equal to end would fail the times check, but the window target is refused first.
         c.start = c.end;
       },
       kWindow},
      // The moments, last.
      {"start a minute ago", [](ScheduleChoices& c, FakeFiles&) { c.start = kNow - 60 * kSecond; }, kTimes},
      {"start now", [](ScheduleChoices& c, FakeFiles&) { c.start = kNow; }, kTimes},
      {"start equals end", [](ScheduleChoices& c, FakeFiles&) { c.end = c.start; }, kTimes},
      {"end before start", [](ScheduleChoices& c, FakeFiles&) { c.end = c.start - kSecond; }, kTimes},
      {"exactly one day", [](ScheduleChoices& c, FakeFiles&) { c.end = c.start + 86400 * kSecond; }, ""},
      {"one day and a second asks", [](ScheduleChoices& c, FakeFiles&) { c.end = c.start + 86401 * kSecond; }, "",
       true},
      {"a day and more, but in the past",
       [](ScheduleChoices& c, FakeFiles&) {
         // The span is over a day, but the times error comes instead of the one-day question,
         // which is asked only once the times pass.
         c.start = kNow - kSecond;
         c.end = c.start + 3 * 86400 * kSecond;
       },
       kTimes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from fresh choices and an empty file set, so no row's changes reach the
    // next.
    ScheduleChoices c = passing();
    FakeFiles files;
    row.change(c, files);
    // Taken before the call, so the removal of the .wav is judged only where the row created it.
    const bool hadSound = files.present.count("C:\\rec\\录像11.wav") != 0;
    const ScheduleCheckResult r = checkScheduleStart(c, files);
    EXPECT_EQ(std::string(r.message.c_str()), row.message);
    EXPECT_EQ(r.askLongerThanDay, row.ask);
    if (hadSound) EXPECT_EQ(files.present.count("C:\\rec\\录像11.wav") != 0, row.soundLeft);
    // Warning and beforeWait come only with a camera target; in these rows they must stay empty.
    EXPECT_TRUE(r.warning.IsEmpty());
    EXPECT_TRUE(r.beforeWait.IsEmpty());
  }
}

// A camera target: only into a direct AVI or WMV, before any other check; a
// camera not set up yet is warned of and the checks go on; the notice comes
// before the wait.
TEST(ScheduleChecks, CameraTarget) {
  struct CameraRow {
    OutputChoice output;
    bool configured;
    const char* frameRate;
    std::string message, warning, beforeWait;
  } rows[] = {
      {OutputChoice::Lx, true, "x", kCameraOutputRefused, "", ""},
      {OutputChoice::DirectExe, false, "5", kCameraOutputRefused, "", ""},
      {OutputChoice::DirectAvi, true, "5", "", "", kScheduleCameraNotice},
      {OutputChoice::DirectWmv, false, "5", "", kScheduleCameraNotSetUp, kScheduleCameraNotice},
      {OutputChoice::DirectAvi, false, "x", kRate, kScheduleCameraNotSetUp, kScheduleCameraNotice},
  };
  for (const CameraRow& row : rows) {
    ScheduleChoices c = passing();
    // Region off and camera on, so the camera rules are the ones under test.
    c.regionTarget = false;
    c.cameraTarget = true;
    c.cameraConfigured = row.configured;
    c.output = row.output;
    c.frameRate = row.frameRate;
    FakeFiles files;
    const ScheduleCheckResult r = checkScheduleStart(c, files);
    EXPECT_EQ(std::string(r.message.c_str()), row.message) << int(row.output);
    // The warning is checked in every row: the last row shows that a camera not set up is still
    // warned of when the frame rate then fails.
    EXPECT_EQ(std::string(r.warning.c_str()), row.warning) << int(row.output);
    // The notice before the wait is compared only when every check passed.
    if (row.message.empty()) {
      EXPECT_EQ(std::string(r.beforeWait.c_str()), row.beforeWait);
    }
  }
}

}  // namespace
