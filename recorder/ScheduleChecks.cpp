// The checks before a scheduled recording's wait (see ScheduleChecks.h).
#include "ScheduleChecks.h"

#include "RecordingPlan.h"
#include "SysUtils.h"

const char* const kScheduleFrameRateWrong = "录像频率设置有误,请开始定时前先进行试录";
const char* const kScheduleRangeWrong = "录像范围设置有误,请开始定时前先进行试录";
const char* const kScheduleWindowTarget =
    "使用定时功能,'录制目标'不能使用'窗口'方式,请到'录制目标'页切换到'范围'方式";
const char* const kScheduleCameraNotSetUp =
    "如果要定时使用摄像头进行录像,请先连接好摄像头硬件并且确认没有其它程序占用摄像头后在'录制目标'页'摄像头'选项下的'设置'按钮进行设置,设置好后才能进行定时";
const char* const kScheduleCameraNotice =
    "现在要定时使用摄像头进行录像,到开始录制时如果有其它应用程序占用了摄像头或摄像头没有连接将无法开始录像,请务必注意";

namespace {

// The rate must parse as a number above 0 and at most 50. Direct AVI output also needs at least 1
// frame a second, so 0.5 passes for other outputs but is refused for DirectAvi. A text that does
// not parse is refused.
bool frameRateOk(const ScheduleChoices& c) {
  double fps = 0;
  try {
    fps = StrToFloat(Trim(c.frameRate));
  } catch (const Exception&) {
    return false;
  }
  // NaN fails the first comparison.
  if (!(fps > 0) || fps > 50) return false;
  return c.output != OutputChoice::DirectAvi || fps >= 1;
}

bool rangeOk(const ScheduleChoices& c) {
  int x1, y1, x2, y2;
  try {
    x1 = StrToInt(Trim(c.x1));
    y1 = StrToInt(Trim(c.y1));
    x2 = StrToInt(Trim(c.x2));
    y2 = StrToInt(Trim(c.y2));
  } catch (const Exception&) {
    return false;
  }
  // Any field that does not parse fails the range. The bounds are inclusive at the screen edge and
  // strict between corners: 0,0,1920,1080 on a 1920x1080 screen passes, but x1 equal to x2 fails.
  return x1 >= 0 && y1 >= 0 && x2 <= c.screenWidth && y2 <= c.screenHeight && x1 < x2 && y1 < y2;
}

}  // namespace

ScheduleCheckResult checkScheduleStart(const ScheduleChoices& c, ScheduleFiles& files) {
  ScheduleCheckResult r;
  // The camera's output check comes before everything else. The warning and beforeWait set here
  // stay in the result even when a later check fails.
  if (c.cameraTarget) {
    if (c.output != OutputChoice::DirectAvi && c.output != OutputChoice::DirectWmv) {
      r.message = kCameraOutputRefused;
      return r;
    }
    if (!c.cameraConfigured) r.warning = kScheduleCameraNotSetUp;
    r.beforeWait = kScheduleCameraNotice;
  }
  if (!frameRateOk(c)) {
    r.message = kScheduleFrameRateWrong;
    return r;
  }
  if (c.regionTarget && !rangeOk(c)) {
    r.message = kScheduleRangeWrong;
    return r;
  }
  // The first existing name among the three stages refuses the start. A stage whose name comes
  // back empty is skipped.
  for (OutputStage stage : {OutputStage::Final, OutputStage::Exw, OutputStage::Avw}) {
    const AnsiString taken = outputFileName(c.folder, c.name, c.output, stage);
    if (!taken.IsEmpty() && files.exists(taken)) {
      r.message = taken + "已经存在，请换一个文件名";
      return r;
    }
  }
  const AnsiString sound = c.folder + c.name + "1.wav";
  // The file is deleted only when present. A delete that leaves it in place refuses the start and
  // names the file.
  if (files.exists(sound) && !files.remove(sound)) {
    r.message = sound + "已经存在，请换一个文件名";
    return r;
  }
  if (c.windowTarget) {
    r.message = kScheduleWindowTarget;
    return r;
  }
  // The moments are checked last. AskLongerThanDay leaves message empty and only sets the flag.
  switch (checkScheduleTimes(c.start, c.end, c.now)) {
    case ScheduleTimesCheck::Refused: r.message = kScheduleTimesWrong; break;
    case ScheduleTimesCheck::AskLongerThanDay: r.askLongerThanDay = true; break;
    case ScheduleTimesCheck::Accepted: break;
  }
  return r;
}
