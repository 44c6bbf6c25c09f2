// The start's checks and the recording it plans (see RecordingPlan.h).
#include "RecordingPlan.h"

#include "CameraCapture.h"
#include "SysUtils.h"

const char* const kCameraOutputRefused =
    "从摄像头录制视频只能选直接录制成WMV或AVI。建议用WMV格式,录像连续性比较好,如果觉得文件太大可以在WMV设置窗体里选固定码率("
    "比特率选项可以选自动,试了如果还觉得大可以手工设置比特率)。";

namespace {

RecordingPlan refusal(const AnsiString& message, PlanField focus = PlanField::None) {
  RecordingPlan p;
  p.outcome = RecordingPlan::Refused;
  p.message = message;
  p.focus = focus;
  return p;
}

}  // namespace

AnsiString oddSizeQuestion(OutputChoice output) {
  if (output == OutputChoice::DirectAvi)
    return "你现在选定的录制范围的宽度或高度是奇数,这可能会造成录出的使用某些压缩方式的(比如Microsoft MPEG-4、Xvid "
           "MPEG-4 Codec)的AVI不能正常播放(图象斜着),需要本软件自动将奇数的宽度或高度减1变成偶数吗?";
  return "你现在选定的录制范围的宽度或高度是奇数,这可能会造成录出的动画转成某些压缩方式(比如Microsoft MPEG-4、Xvid "
         "MPEG-4 Codec)的AVI不能正常播放(图象斜着),如果以后需要将此动画转成AVI格式的话,建议将宽度和高度调成偶数。"
         "需要本软件自动将奇数的宽度或高度减1变成偶数吗?";
}

RecordingPlan planRecording(const RecordingRequest& r, RecordingPlanHost& host) {
  const OutputChoice choice = r.output;
  // With "直接录制生成" checked and no output button chosen the recording
  // takes the .lx road with an empty name, which no file can be created at.
  const bool direct =
      choice == OutputChoice::DirectAvi || choice == OutputChoice::DirectExe || choice == OutputChoice::DirectWmv;
  const bool intoPictures = choice == OutputChoice::DirectAvi || choice == OutputChoice::DirectWmv;
  const bool camera = r.target == CaptureTargetKind::Camera;
  // A camera's pictures go only into a direct AVI or WMV.
  if (camera && choice != OutputChoice::DirectAvi && choice != OutputChoice::DirectWmv &&
      choice != OutputChoice::DirectNone)
    return refusal(kCameraOutputRefused);
  // Frame rate: any decimal number above 0 up to 50.
  double fps = 0;
  try {
    fps = StrToFloat(Trim(r.frameRateText));
  } catch (const Exception&) {
    return refusal("输入的不是一个数值", PlanField::FrameRate);
  }
  if (fps <= 0) return refusal("数值必须大于零", PlanField::FrameRate);
  if (fps > 50) return refusal("数值不能太大", PlanField::FrameRate);
  if (choice == OutputChoice::DirectAvi && fps < 1) return refusal("直接录制成AVI帧数必须大于等于1", PlanField::FrameRate);
  // The stop key, told before the main form goes away; a scheduled start
  // has nobody to tell.
  if (r.scheduleState == 0) host.showStopKeyTip();

  // An unfinished recording of the same name would be overwritten by this
  // one's later finishing, so it blocks the start as the output itself does.
  for (OutputStage stage : {OutputStage::Final, OutputStage::Exw, OutputStage::Avw}) {
    const AnsiString taken = outputFileName(r.folder, r.name, choice, stage);
    if (!taken.IsEmpty() && host.fileExists(taken)) return refusal(taken + "已经存在，请换一个文件名", PlanField::Name);
  }

  RecordingPlan p;
  p.framesPerSecond = fps;
  LxHeader& header = p.header;
  header.msPerFrame = static_cast<int32_t>(1000 / fps);
  CaptureOptions& capture = p.capture;
  // The pictures take the depth chosen at the first show: 8-bit on a
  // 256-colour screen, else 16-bit.
  capture.pixelFormat = r.capturePixelFormat == pf8bit ? pf8bit : pf16bit;
  if (r.target == CaptureTargetKind::Window) {
    PlanRect w;
    if (!r.window || !host.targetWindowRect(r.window, w)) return refusal("请重新选定目标");
    capture.target = CaptureTargetKind::Window;
    capture.window = r.window;
    // The window's corner at the start; the capture follows the window as
    // it moves.
    capture.regionLeft = w.left;
    capture.regionTop = w.top;
    capture.width = w.right - w.left;
    capture.height = w.bottom - w.top;
  } else if (r.target == CaptureTargetKind::Region) {
    int v[4];
    static const PlanField fields[4] = {PlanField::RegionLeft, PlanField::RegionTop, PlanField::RegionRight,
                                        PlanField::RegionBottom};
    for (int i = 0; i < 4; ++i) {
      try {
        v[i] = StrToInt(Trim(r.regionText[i]));
      } catch (const Exception&) {
        return refusal("输入的不是一个整数", fields[i]);
      }
    }
    const int x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3];
    if (x1 < 0 || y1 < 0 || x2 > r.screenWidth || y2 > r.screenHeight || x1 >= x2 || y1 >= y2)
      return refusal("录像范围设置不对");
    capture.target = CaptureTargetKind::Region;
    capture.regionLeft = x1;
    capture.regionTop = y1;
    capture.width = x2 - x1;
    capture.height = y2 - y1;
  } else if (camera) {
    int w = 0, h = 0, bits = 0;
    const int started = host.startCamera(header.msPerFrame, w, h, bits);
    if (started == 0) {
      RecordingPlan cancelled;
      cancelled.outcome = RecordingPlan::Cancelled;
      return cancelled;
    }
    if (started < 0) return refusal(cameraStartMessage(started));
    capture.target = CaptureTargetKind::Camera;
    capture.width = w;
    capture.height = h;
    capture.pixelFormat = bits == 16 ? pf16bit : bits == 24 ? pf24bit : pf32bit;
  } else {
    capture.target = CaptureTargetKind::FullScreen;
    capture.width = r.screenWidth;
    capture.height = r.screenHeight;
    if (r.scheduleState == 0) host.showFullScreenAdvice(capture.width, capture.height, fps);
  }

  // Odd sizes make some AVI compressors store slanted pictures: the user may
  // have an AVI or EXE rounded down; a scheduled start rounds without asking.
  // A WMV, and whatever is recorded while WMV is the chosen output button, is
  // made even without asking.
  const bool aviOrExe = choice == OutputChoice::DirectAvi || choice == OutputChoice::DirectExe;
  if (aviOrExe && (capture.width % 2 || capture.height % 2)) {
    bool round = r.scheduleState == 2;
    if (r.scheduleState == 0) {
      const PlanAnswer answer = host.ask(oddSizeQuestion(choice));
      if (answer == PlanAnswer::Cancel) {
        RecordingPlan cancelled;
        cancelled.outcome = RecordingPlan::Cancelled;
        return cancelled;
      }
      round = answer == PlanAnswer::Yes;
    }
    if (round) {
      capture.width &= ~1;
      capture.height &= ~1;
    }
  }
  if (choice == OutputChoice::DirectWmv || r.wmvButton) {
    capture.width &= ~1;
    capture.height &= ~1;
  }
  // An AVI or WMV takes the screen's own depth when it is true colour: their
  // encoders take those bits, and packing them to 16 would lose colour.
  if (intoPictures && !camera) {
    if (r.screenBits == 24) capture.pixelFormat = pf24bit;
    if (r.screenBits == 32) capture.pixelFormat = pf32bit;
  }
  // An AVI or WMV has no cursor of its own: it is part of the picture.
  if (intoPictures && !camera) capture.drawCursorIntoPicture = true;

  p.outputPath = outputFileName(r.folder, r.name, choice,
                                choice == OutputChoice::DirectExe ? OutputStage::Exw : OutputStage::Final);
  SessionOptions& options = p.session;
  options.hasSound = r.recordSound;
  options.soundPath = r.folder + r.name + "1.wav";
  options.framesPerSecond = fps;
  options.stopWhenTooFast = r.stopWhenTooFast;
  options.addClickSounds = options.hasSound && r.clickSounds;
  options.clickSoundFolder = r.appDir;
  // Only an AVI or EXE can be left for later finishing; a WMV is finished
  // (and its dropped frames reported) at every stop.
  options.finishNow = !(aviOrExe && r.deferFinish);
  options.camera = camera;
  if (host.fileExists(options.soundPath) && !host.deleteFile(options.soundPath))
    return refusal(options.soundPath + "已经存在,且无法删除");
  options.origin = TargetOrigin{capture.regionLeft, capture.regionTop};

  header.captureTarget = static_cast<int32_t>(capture.target);
  header.width = capture.width;
  header.height = capture.height;
  header.pixelFormat = static_cast<int32_t>(capture.pixelFormat);
  header.hasCursor = r.recordCursor ? 1 : 0;
  // The camera's picture is the camera's alone: no cursor, no captions.
  capture.recordCursor = r.recordCursor && !camera;
  capture.framesPerSecond = fps < 1 ? 1 : static_cast<int>(fps);
  capture.captureLayered = r.captureLayered;
  capture.showRange = r.showRange;
  // Captions go into the pictures of the direct outputs: the date and time
  // into every frame, the custom text into an AVI's or WMV's (an EXE keeps it
  // beside the frames).
  capture.drawTimeCaption = direct && r.timeCaption && !camera;
  capture.drawCustomInfo = intoPictures && r.customInfo && !camera;

  ExeOutputOptions& exe = p.exe;
  exe.stubPath = r.appDir + "play.dat";
  exe.playSettings = r.playSettings;
  exe.trailer = r.exeTrailer;
  exe.keyFrameInterval = parseKeyFrameInterval(r.keyFrameText);
  // The session mixes the click sounds into the side file at every stop,
  // deferred or not: the later finishing must not add them again.
  exe.addClickSounds = false;
  AviOutputOptions& avi = p.avi;
  avi.fccHandler = r.aviHandler;
  avi.keyFrameEvery = parseKeyFrameInterval(r.keyFrameText);
  avi.quality = r.aviQuality;
  avi.clickSoundsPending = false;  // mixed by the session, as above
  avi.clickSoundFolder = r.appDir;
  avi.camera = camera;
  WmvOutputOptions& wmv = p.wmv;
  wmv.settings = r.wmvSettings;
  wmv.withSound = options.hasSound;
  wmv.soundPath = options.soundPath;
  wmv.camera = camera;

  p.outcome = RecordingPlan::Start;
  return p;
}
