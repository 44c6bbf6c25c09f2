// The main form's recording commands (see RecordingControl_win.h).
#include "RecordingControl_win.h"

#include "MainForm_win.h"

#include <mmsystem.h>

#include <memory>

#include "AviOutput.h"
#include "CaptionSettings_win.h"
#include "CameraCapture.h"
#include "CursorCapture_win.h"
#include "DWmvForm_win.h"
#include "DrawForm_win.h"
#include "ExeOutput.h"
#include "FrameCaptions.h"
#include "GuideForm_win.h"
#include "Irecorder.h"
#include "LxOutput.h"
#include "MirrorDriver_win.h"
#include "MonitorWindow_win.h"
#include "OnceTips.h"
#include "OnceTipsForm_win.h"
#include "RecordingNames.h"
#include "RecordingPlan.h"
#include "RecordingSession.h"
#include "RecordingSideWindows_win.h"
#include "SettingsFile.h"
#include "SoundPage_win.h"
#include "StopReport.h"
#include "StopTipForm_win.h"
#include "SysUtils.h"
#include "SystemHelpers.h"
#include "TargetPicking_win.h"
#include "TrayIcon_win.h"
#include "WaitForm_win.h"
#include "WinRecorderPlatform_win.h"
#include "WmvLibrary_win.h"
#include "WmvOutput.h"

namespace {

// The platform as the main form gives it: a direct output that reaches its
// size limit goes on in a file of the next free number, made by the form;
// the drawing board is the form's.
class FormRecorderPlatform : public WinRecorderPlatform {
public:
  FormRecorderPlatform(const WinPlatformOptions& options, std::function<std::unique_ptr<RecordingOutput>()> next)
      : WinRecorderPlatform(options), next_(std::move(next)) {}
  std::unique_ptr<RecordingOutput> nextOutput() override { return next_ ? next_() : nullptr; }
  AnsiString soundPathFor(const RecordingOutput& output) override { return liveSoundFileName(output.path()); }
  bool boardUntouched() override { return TmDrawForm && TmDrawForm->untouched(); }

private:
  std::function<std::unique_ptr<RecordingOutput>()> next_;
};

// The stop's mixing of the click sounds, in a progress window of its own
// ("正在处理声音"): closing it cancels the mixing only. At its end, or at
// the cancel (after either the mixing asks nothing more), the window is
// replaced and the finish's own window, when the stop had one open, is
// shown again for what follows.
class ClickSoundWindow : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
  bool progress(int percent) override {
    if (!open_) {
      renewWaitForm();
      showWaitForm("正在处理声音", 100);
      open_ = true;
    }
    if (percent < 100 && waitFormStep(percent)) return true;
    const bool done = percent >= 100;
    if (done) waitFormStep(100);
    renewWaitForm();
    open_ = false;
    if (afterwards) afterwards();
    return done;
  }
  std::function<void()> afterwards;  // shows the finish's window again

private:
  bool open_ = false;
};

class RecordingControl {
public:
  explicit RecordingControl(TMainForm& form)
      : form_(form), pacer_([this] { return postTick(); }) {}
  ~RecordingControl() { killTimer(); }

  void onHotKey(TMessage& m);
  void onTick() {
    if (session_)
      session_->onTick();
    else
      // A tick still queued when the last recording ended: it has left the
      // queue now, which the pacer must learn, or the next recording's
      // timer never posts a tick again (it would count them all as owed).
      pacer_.beginTick();
  }
  // A camera frame waits (the camera's streaming thread): a camera target's
  // tick, when none is queued.
  void onCameraFrame() { pacer_.onCameraFrame(); }
  void onClick(TMessage& m);
  void onEndSession(TMessage& m);
  int queryAnswer() const { return state_.queryAnswer(); }
  RecordingStateMachine& state() { return state_; }
  // The end moment of a scheduled recording: a stop taken at once.
  void stopForSchedule() {
    if (session_) session_->stopForSchedule();
  }

private:
  bool postTick() {
    return PostMessageW(window_, WM_CAPTURE_TICK, 0, 0) != 0;
  }
  static void CALLBACK timerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    reinterpret_cast<RecordingControl*>(user)->pacer_.onTimer();
  }
  void start();
  void stop();
  void pauseOrContinue();
  bool startTimer(int msPerFrame);
  void killTimer();
  void setClickCapture(bool on);
  void setRecordingControls(bool recording);
  void afterStop();
  void releaseSession();
  void stopCamera();
  void moveMarkers(RangeMarkerStep step);
  OutputChoice chosenOutput() const;
  RecordingRequest gather() const;
  void refuse(const RecordingPlan& plan);
  // lx, when given, receives the .lx output made (none for the others).
  std::unique_ptr<RecordingOutput> makeOutput(OutputChoice choice, const AnsiString& folder,
                                              const AnsiString& name, int width, int height,
                                              LxOutput** lx = nullptr);

  TMainForm& form_;
  HWND window_ = nullptr;
  RecordingStateMachine state_;
  TickPacer pacer_;
  // The capturing ticks of the process: never reset, so the periodic work of
  // the tick keeps its phase from one recording to the next.
  int64_t tickCounter_ = 0;
  std::unique_ptr<MirrorGrabSource> mirrorSource_;  // the mirror driver's pictures; outlives the platform
  std::unique_ptr<FormRecorderPlatform> platform_;
  WaitFormHost outputHost_;  // progress and messages of the direct outputs' finish
  ClickSoundWindow clickWindow_;  // the stop's mixing of the click sounds
  std::unique_ptr<RecordingSession> session_;
  std::unique_ptr<RecordingSideWindows> side_;  // the platform's side work; outlives it
  bool cameraTarget_ = false;
  UINT timerId_ = 0;
  bool periodSet_ = false;
  bool hidMainForm_ = false;
  bool finishNow_ = true;  // false: direct outputs are left for later finishing
  int lastClickX_ = -1, lastClickY_ = -1, lastHotX_ = 0, lastHotY_ = 0;
  HWND windowTarget_ = nullptr;  // a window target, and its corner at the start
  int windowStartX_ = 0, windowStartY_ = 0;
  // What the corner markers mark: the target kind, its rectangle at the
  // start, and whether the range is shown while recording.
  CaptureTargetKind markedTarget_ = CaptureTargetKind::FullScreen;
  RECT markedRect_ = {};
  bool showRange_ = false;
  // The direct outputs' options as the start planned them, for the first
  // output and every split; whether the EXE carries the custom caption.
  ExeOutputOptions exeOptions_;
  AviOutputOptions aviOptions_;
  WmvOutputOptions wmvOptions_;
  std::unique_ptr<LoadedWmvRecording> wmvLibrary_;
  bool exeCaption_ = false;
};

// A refused start: its message, and the focus where the user must correct.
void refuse(const AnsiString& message, TWinControl* focus = nullptr) {
  ShowMessage(message);
  if (focus) focus->SetFocus();
}


void RecordingControl::onHotKey(TMessage& m) {
  if (!form_.hotKeysArmed) return;
  const int id = static_cast<int>(m.WParam);
  if (id == form_.hotKeyStartStop) {
    if (state_.hasRecording())
      stop();
    else
      start();
  } else if (id == form_.hotKeyPause && session_) {
    pauseOrContinue();
  } else if (id == form_.hotKeySingleFrame && session_ && state_.state() == RecorderState::Paused) {
    session_->singleFrame();
  } else if (id == form_.hotKeyDrawBoard && session_) {
    if (TmDrawForm)
      form_.closeDrawingBoard();
    else
      form_.openDrawingBoard();
  }
}

OutputChoice RecordingControl::chosenOutput() const { return ::chosenOutput(form_); }

// The output of the chosen kind for folder + name, for pictures of width x
// height, with the options the start planned. A direct output places the
// custom caption for that size first.
std::unique_ptr<RecordingOutput> RecordingControl::makeOutput(OutputChoice choice, const AnsiString& folder,
                                                              const AnsiString& name, int width, int height,
                                                              LxOutput** lx) {
  if (lx) *lx = nullptr;
  if (choice != OutputChoice::Lx && choice != OutputChoice::DirectNone) form_.placeCustomInfo(width, height);
  switch (choice) {
    // No output button chosen: the .lx road, under the empty name.
    case OutputChoice::DirectNone:
    case OutputChoice::Lx: {
      std::unique_ptr<LxOutput> made(new LxOutput(outputFileName(folder, name, choice)));
      if (lx) *lx = made.get();
      return std::unique_ptr<RecordingOutput>(std::move(made));
    }
    case OutputChoice::DirectExe: {
      ExeOutputOptions o = exeOptions_;
      if (exeCaption_) o.caption = exeCaptionOf(form_.customInfo, true);
      o.showStage = setWaitFormLabel;
      return std::unique_ptr<RecordingOutput>(
          new ExeOutput(outputFileName(folder, name, choice, OutputStage::Exw), o, &outputHost_));
    }
    case OutputChoice::DirectAvi:
      return std::unique_ptr<RecordingOutput>(
          new AviOutput(outputFileName(folder, name, choice), aviOptions_, &outputHost_));
    case OutputChoice::DirectWmv: {
      // Each output of a split names its own sound side file.
      WmvOutputOptions o = wmvOptions_;
      const AnsiString path = outputFileName(folder, name, choice);
      if (o.withSound) o.soundPath = liveSoundFileName(path);
      return std::unique_ptr<RecordingOutput>(new WmvOutput(path, o, *wmvLibrary_));
    }
    default:
      return nullptr;
  }
}

// What the start asks of the system and the user on its way: the stop-key
// tip, files, the picked window as it stands now, the odd-size question.
class FormPlanHost : public RecordingPlanHost {
public:
  explicit FormPlanHost(TMainForm& form) : form_(form) {}
  void showStopKeyTip() override { ::showStopKeyTip(form_); }
  bool fileExists(const AnsiString& path) override { return FileExists(path); }
  bool targetWindowRect(void* window, PlanRect& r) override {
    HWND target = static_cast<HWND>(window);
    RECT w;
    if (!IsWindow(target) || !IsWindowVisible(target) || !GetWindowRect(target, &w)) return false;
    r = PlanRect{w.left, w.top, w.right, w.bottom};
    return true;
  }
  PlanAnswer ask(const AnsiString& question) override {
    const int answer = Application->MessageBox(question.c_str(), "Vidorra", MB_YESNOCANCEL);
    return answer == IDCANCEL ? PlanAnswer::Cancel : answer == IDYES ? PlanAnswer::Yes : PlanAnswer::No;
  }
  bool deleteFile(const AnsiString& path) override { return DeleteFileW(Cp936ToWide(path).c_str()) != 0; }
  void showFullScreenAdvice(int screenWidth, int screenHeight, double framesPerSecond) override {
    ::showFullScreenAdvice(screenWidth, screenHeight, framesPerSecond);
  }
  // A running preview goes over to the recording: its picture is no longer
  // drawn, and the graph only changes its mode.
  int startCamera(int msPerFrame, int& width, int& height, int& bitsPerPixel) override {
    if (!form_.camera) return -1;
    if (form_.SpeedButton21->Caption() != "预览") {
      form_.SpeedButton21->SetCaption("预览");
      form_.enableTargetControls(true);
    }
    const int started = form_.camera->startGraph(msPerFrame, 1);
    if (started != 1) return started;
    width = form_.camera->width;
    height = form_.camera->height;
    bitsPerPixel = form_.camera->bitsPerPixel;
    if (form_.RadioButton1->Checked()) {
      form_.Image1->SetBounds(form_.Image1->Left(), form_.Image1->Top(), width, height);
      TBitmap* shown = form_.Image1->Picture()->Bitmap();
      shown->SetPixelFormat(pf24bit);
      shown->SetSize(width, height);
    }
    return started;
  }

private:
  TMainForm& form_;
};

// The recording page's values as the start plans with them.
RecordingRequest RecordingControl::gather() const {
  RecordingRequest r;
  r.frameRateText = form_.Edit9->Text();
  r.output = chosenOutput();
  r.wmvButton = form_.WMVRadioButton->Checked();
  r.scheduleState = form_.scheduleState;
  r.folder = form_.Edit2->Text();
  r.name = form_.Edit1->Text();
  r.target = form_.RadioButton7->Checked()            ? CaptureTargetKind::FullScreen
             : form_.RadioButton8->Checked()            ? CaptureTargetKind::Window
             : form_.RadioButton9->Checked()            ? CaptureTargetKind::Region
             : form_.ShexiangtouRadioButton->Checked() ? CaptureTargetKind::Camera
                                                       : CaptureTargetKind::FullScreen;
  r.window = form_.targetWindow;
  TEdit* const region[4] = {form_.Edit3, form_.Edit4, form_.Edit5, form_.Edit6};
  for (int i = 0; i < 4; ++i) r.regionText[i] = region[i]->Text();
  r.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  r.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  r.screenBits = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  r.capturePixelFormat = static_cast<TPixelFormat>(form_.capturePixelFormat);
  r.recordSound = form_.CheckBox2->Checked();
  r.recordCursor = form_.CheckBox3->Checked();
  r.stopWhenTooFast = form_.CheckBox13->Checked();
  r.clickSounds = form_.CheckBox15->Checked();
  r.deferFinish = form_.CheckBox23->Checked();
  r.showRange = form_.CheckBox1->Checked();
  r.captureLayered = form_.captureBltFlag != 0;
  r.timeCaption = form_.CheckBox26->Checked();
  r.customInfo = form_.CheckBox12->Checked();
  r.keyFrameText = form_.Edit8->Text();
  r.appDir = form_.appDir;
  r.playSettings = form_.playSettings;
  r.exeTrailer = form_.exeTrailer;
  r.aviHandler = form_.aviCompressOptions.fccHandler;
  r.aviQuality = form_.aviCompressOptions.quality;
  if (DWmvForm) r.wmvSettings = DWmvForm->settings();
  return r;
}

// A refused start: its message, and the focus where the user must correct.
// A taken name shows the name box on its page first.
void RecordingControl::refuse(const RecordingPlan& plan) {
  TWinControl* focus = nullptr;
  switch (plan.focus) {
    case PlanField::FrameRate: focus = form_.Edit9; break;
    case PlanField::Name:
      form_.PageControl1->SetActivePageIndex(0);
      form_.PageControl2->SetActivePageIndex(0);
      focus = form_.Edit1;
      break;
    case PlanField::RegionLeft: focus = form_.Edit3; break;
    case PlanField::RegionTop: focus = form_.Edit4; break;
    case PlanField::RegionRight: focus = form_.Edit5; break;
    case PlanField::RegionBottom: focus = form_.Edit6; break;
    case PlanField::None: break;
  }
  ::refuse(plan.message, focus);
}

void RecordingControl::start() {
  window_ = form_.Handle();
  const RecordingRequest request = gather();
  FormPlanHost host(form_);
  const RecordingPlan plan = planRecording(request, host);
  // A camera the plan started for a start that did not come about stops again.
  if (plan.outcome != RecordingPlan::Start && request.target == CaptureTargetKind::Camera && form_.camera &&
      form_.camera->mode() == 1)
    form_.camera->stop();
  if (plan.outcome == RecordingPlan::Cancelled) return;
  if (plan.outcome == RecordingPlan::Refused) return refuse(plan);

  const OutputChoice choice = request.output;
  const bool direct = choice == OutputChoice::DirectAvi || choice == OutputChoice::DirectExe ||
                      choice == OutputChoice::DirectWmv;
  const AnsiString& folder = request.folder;
  recordHeader = plan.header;
  SessionOptions options = plan.session;
  options.clickSoundProgress = &clickWindow_;
  finishNow_ = options.finishNow;
  exeOptions_ = plan.exe;
  aviOptions_ = plan.avi;
  wmvOptions_ = plan.wmv;
  // The sound is recorded at 22050 Hz, 16 bits while a WMV output is open.
  wmvOptions_.soundRate = &form_.soundRate;
  wmvOptions_.soundBits = &form_.soundBits;
  if (choice == OutputChoice::DirectWmv && !wmvLibrary_) wmvLibrary_.reset(new LoadedWmvRecording(form_.appDir));
  exeCaption_ = request.customInfo;
  CaptureOptions capture = plan.capture;
  capture.nowCursor = reinterpret_cast<void*>(getNowCursorProc);
  // The range of a window or region is shown while recording: by the corner
  // markers where the system has them, else by a flashing frame.
  capture.markers = form_.CheckBox20->Enabled() ? form_.hooks.cornerMarkers : nullptr;

  LxOutput* lx = nullptr;  // the .lx output, whose stream the form shows
  std::unique_ptr<RecordingOutput> output =
      makeOutput(choice, folder, request.name, capture.width, capture.height, &lx);
  const AnsiString outputPath = output->path();
  // The captions' looks: the date/time caption's as its dialog holds it, the
  // custom text as the output placed it.
  if (capture.drawTimeCaption) capture.timeCaption = timeCaptionStyle();
  if (capture.drawCustomInfo) capture.customInfo = form_.customInfo;
  // The library reduces the pictures: the captions grow with the reduction
  // to stay readable.
  if (choice == OutputChoice::DirectWmv) {
    CaptionFont& time = capture.timeCaption.font;
    time.size = scaleCaptionFontSize(wmvOptions_.settings, plan.header, time.size);
    CaptionFont& info = capture.customInfo.font;
    info.size = scaleCaptionFontSize(wmvOptions_.settings, plan.header, customInfoFont(info).size);
  }

  WinPlatformOptions po;
  po.soundServer = form_.recorder;
  po.stopEvent = form_.soundDoneEvent;
  po.soundRate = choice == OutputChoice::DirectWmv ? kWmvSoundRate : form_.soundRate;
  po.soundBits = choice == OutputChoice::DirectWmv ? kWmvSoundBits : form_.soundBits;
  po.mainWindow = window_;
  po.stopHotKeyId = form_.hotKeyStartStop;
  po.folder = folder;
  po.capture = capture;
  po.mixer = form_.mixer;
  po.keepMixer = form_.CheckBox27->Checked();
  po.savedSoundSource = &form_.savedSoundSource;
  po.savedSoundVolume = &form_.savedSoundVolume;
  po.watchStill = choice == OutputChoice::DirectAvi || choice == OutputChoice::DirectWmv;
  cameraTarget_ = capture.target == CaptureTargetKind::Camera;
  if (cameraTarget_) po.camera = form_.camera;
  // A full-screen direct EXE with a lossless image codec takes its pictures
  // from the mirror driver when its switch is on: whole pictures at the key
  // frames, the driver's changes between them.
  mirrorSource_.reset();
  if (form_.mirrorDriver && form_.CheckBox19->Enabled() && form_.CheckBox19->Checked() &&
      capture.target == CaptureTargetKind::FullScreen && choice == OutputChoice::DirectExe &&
      plan.exe.playSettings.imageCodec > 0) {
    mymirrorclass* mirror = form_.mirrorDriver;
    mirrorSource_.reset(new MirrorGrabSource(mirror->grabber(), [mirror](AnsiString& why) {
      if (mirror->isAttached()) return true;
      why = mirror->attach().c_str();
      return why.IsEmpty();
    }));
    po.mirror = mirrorSource_.get();
    po.keyFrameInterval = plan.exe.keyFrameInterval;
  }
  // The sound page's test recording would hold the sound input.
  if (options.hasSound) endSoundTest(form_);
  SideWindowOptions sideOptions;
  sideOptions.hasSound = options.hasSound;
  sideOptions.soundFile = options.soundPath;
  sideOptions.framesPerSecond = plan.framesPerSecond;
  sideOptions.showMonitor = form_.CheckBox28->Checked() && !po.mirror;
  sideOptions.drawIntoImage1 = cameraTarget_ && form_.RadioButton1->Checked();
  sideOptions.fullScreen = capture.target == CaptureTargetKind::FullScreen;
  sideOptions.targetTop = capture.regionTop;
  sideOptions.targetBottom = capture.regionTop + capture.height;
  side_.reset(new RecordingSideWindows(form_, sideOptions));
  po.side = side_.get();
  std::function<std::unique_ptr<RecordingOutput>()> next;
  if (direct) {
    // A split goes on under the next free number, which the name box shows.
    const int width = capture.width, height = capture.height;
    next = [this, choice, folder, width, height]() {
      form_.nextFileNumber = nextFreeFileNumber(folder);
      const AnsiString nextName = recordingBaseName(form_.nextFileNumber);
      form_.Edit1->SetText(nextName);
      return makeOutput(choice, folder, nextName, width, height);
    };
  }
  platform_.reset(new FormRecorderPlatform(po, next));
  AnsiString captureFailure;
  if (!platform_->startCapture(captureFailure)) {
    platform_.reset();
    mirrorSource_.reset();
    side_.reset();
    stopCamera();
    return ::refuse(captureFailure);
  }
  RecordingOutput* opened = output.get();
  session_.reset(
      new RecordingSession(plan.header, std::move(output), *platform_, options, state_, pacer_, tickCounter_));
  platform_->setSession(session_.get());
  if (!session_->start()) {
    // An output that says nothing of its failure could not create its file
    // (an .lx under the empty name of a direct recording with no format).
    AnsiString why = opened->failureText();
    if (why.IsEmpty()) why = "无法创建文件 " + outputPath;
    session_.reset();
    platform_.reset();
    mirrorSource_.reset();
    side_.reset();
    closeMonitorWindow();
    stopCamera();
    return ::refuse(why);
  }

  form_.recordStream = lx ? lx->stream() : nullptr;
  form_.captureBitmap = &platform_->frameCapture().bitmap();
  lastClickX_ = lastClickY_ = -1;
  setClickCapture(true);
  // Pick messages that still arrive now are no pick.
  form_.pickMode = 3;
  windowTarget_ = capture.target == CaptureTargetKind::Window ? static_cast<HWND>(capture.window) : nullptr;
  windowStartX_ = capture.regionLeft;
  windowStartY_ = capture.regionTop;
  markedTarget_ = capture.target;
  markedRect_ = RECT{capture.regionLeft, capture.regionTop, capture.regionLeft + capture.width,
                     capture.regionTop + capture.height};
  if (capture.target == CaptureTargetKind::Window) GetWindowRect(windowTarget_, &markedRect_);
  showRange_ = capture.showRange;
  moveMarkers(RangeMarkerStep::Start);
  if (form_.RadioButton3->Checked()) form_.addTrayIcon();
  if (form_.RadioButton2->Checked() || form_.RadioButton3->Checked()) {
    // A guide on the screen would be recorded: it goes with the main form
    // and comes back with it.
    hideGuideWithMainForm(form_);
    form_.Hide();
    hidMainForm_ = true;
  }
  setRecordingControls(true);
  // A camera's frames pace its recording: no timer.
  if (!cameraTarget_ && !startTimer(plan.header.msPerFrame)) {
    // No tick will ever come: the recording is ended at once rather than
    // left running with nothing that could stop it.
    ShowMessage("设置定时器失败");
    session_->requestStop(StopReason::NoTicks);
    afterStop();
  }
}

bool RecordingControl::startTimer(int msPerFrame) {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  if (timeBeginPeriod(1) == TIMERR_NOCANDO) return false;
  periodSet_ = true;
  timerId_ = timeSetEvent(static_cast<UINT>(msPerFrame), 1, timerProc, reinterpret_cast<DWORD_PTR>(this),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  return timerId_ != 0;
}

void RecordingControl::killTimer() {
  if (timerId_) timeKillEvent(timerId_);
  timerId_ = 0;
  if (periodSet_) timeEndPeriod(1);
  periodSet_ = false;
}

void RecordingControl::setClickCapture(bool on) {
  if (isVistaOrLater()) {
    notifyMouseHelperWindow(on ? kHelperReportClicks : kHelperStop);
  } else if (clickHookProc) {
    clickHookProc(on ? TRUE : FALSE, window_);
  }
}

void RecordingControl::setRecordingControls(bool recording) {
  form_.PageControl1->SetEnabled(!recording);
  form_.FileListBox1->SetEnabled(!recording);
  for (const char* menu : {"F1", "E2", "E1", "N18", "T1"})
    if (auto* item = dynamic_cast<TMenuItem*>(form_.FindComponent(menu))) item->SetEnabled(!recording);
  form_.ToolButton2->SetEnabled(!recording);
  form_.ToolButton3->SetEnabled(recording);
  form_.ToolButton4->SetEnabled(recording);
  form_.ToolButton5->SetEnabled(false);
  form_.ToolButton1->SetEnabled(recording);
  if (!recording) form_.ToolButton3->SetDown(false);
}

void RecordingControl::pauseOrContinue() {
  if (state_.state() == RecorderState::Recording) {
    if (!session_->pause()) return;
    moveMarkers(RangeMarkerStep::PauseOrContinue);
    form_.ToolButton5->SetEnabled(true);
    form_.ToolButton3->SetDown(true);
    if (form_.trayIconShown) form_.setTrayIcon(form_.iconPause);
  } else if (state_.state() == RecorderState::Paused) {
    if (!session_->resume()) return;
    moveMarkers(RangeMarkerStep::PauseOrContinue);
    if (form_.trayIconShown) form_.setTrayIcon(applicationIcon());
    form_.ToolButton5->SetEnabled(false);
    form_.ToolButton3->SetDown(false);
  }
}

void RecordingControl::stop() {
  if (!session_) return;
  // The board would cover the finish's progress window.
  form_.closeDrawingBoard();
  // The finish may take a while: no second command may come in meanwhile.
  form_.hotKeysArmed = 0;
  // Packing the sound into a direct output runs for as long as the progress
  // window is shown: closing it is the user's cancel. The EXE's finish
  // names its steps in the window as it comes to them.
  // The click sounds are mixed first, in a window of their own.
  RecordingOutput* output = session_->output();
  const bool progress = output && output->kind() != OutputKind::Lx && finishNow_;
  const AnsiString finishText = output && output->kind() == OutputKind::DirectExe ? "" : "正在处理声音";
  if (progress) showWaitForm(finishText, 100);
  clickWindow_.afterwards = [progress, finishText] {
    if (progress) showWaitForm(finishText, 100);
  };
  const bool stopped = session_->requestStop(StopReason::User);
  if (progress) renewWaitForm();
  form_.hotKeysArmed = 1;
  if (stopped) afterStop();
}

void RecordingControl::stopCamera() {
  if (cameraTarget_ && form_.camera) form_.camera->stop();
  cameraTarget_ = false;
}

void RecordingControl::afterStop() {
  killTimer();
  stopCamera();
  // Stops the recording itself decided on close the board too.
  form_.closeDrawingBoard();
  setClickCapture(false);
  // What the stop has to tell, each text once (StopReport).
  StopFacts facts;
  facts.stopMessage = session_->stopMessage();
  facts.clean = session_->finishedCleanly();
  facts.diskFull = session_->diskFull();
  facts.soundMissingMs = session_->soundMissingMs();
  facts.stillNotice = platform_->stillNotice();
  if (RecordingOutput* output = session_->output()) {
    facts.kind = output->kind();
    facts.path = output->path();
    facts.failureText = output->failureText();
    facts.needsRepair = output->needsRepair();
    facts.aviReport = output->report();
  }
  const AnsiString path = facts.path;
  const OutputKind kind = facts.kind;
  const int timeouts = platform_->stopTimeouts();
  const TStringList& done = session_->finishedFiles();
  TStringList files;
  for (int i = 0; i < done.Count(); ++i) files.Add(done[i]);
  releaseSession();
  moveMarkers(RangeMarkerStep::Stop);

  if (hidMainForm_) form_.Show();
  if (form_.trayIconShown) form_.removeTrayIcon();
  hidMainForm_ = false;
  // A program minimised meanwhile comes back to be seen.
  if (IsIconic(form_.Handle())) {
    form_.SetWindowState(wsNormal);
    SetForegroundWindow(form_.Handle());
    form_.Repaint();
  }
  // The file is complete: a scheduled end may shut the computer down now.
  if (form_.hooks.onRecordingFinished) form_.hooks.onRecordingFinished();

  setRecordingControls(false);
  // The recording just made is shown at once, as a click in the list would.
  const AnsiString folder = form_.Edit2->Text();
  const AnsiString recorded = outputFileName(folder, form_.Edit1->Text(), chosenOutput());
  form_.FileListBox1->Update();
  if (!recorded.IsEmpty() && FileExists(recorded)) {
    form_.FileListBox1->SetFileName(recorded);
    form_.FileListBox1Click(form_.FileListBox1);
  }
  form_.nextFileNumber = nextFreeFileNumber(folder);
  form_.Edit1->SetText(recordingBaseName(form_.nextFileNumber));
  form_.Label4->SetCaption(IntToStr(static_cast<int>(freeDiskMB(folder))) + "M");

  for (const AnsiString& text : stopMessages(facts)) ShowMessage(text);
  StopAdviceFacts advice;
  advice.finishedFiles = files.Count();
  advice.directAvi = kind == OutputKind::DirectAvi;
  advice.directExe = kind == OutputKind::DirectExe;
  advice.stillNoticeShown = !facts.stillNotice.IsEmpty();
  advice.guideVisible = form_.guide && form_.guide->guideVisible();
  const AnsiString selected = form_.FileListBox1->FileName();
  advice.selectedCompressesPoorly = advice.directExe && !selected.IsEmpty() && exeCompressesPoorly(selected);
  switch (stopAdvice(advice)) {
    case StopAdvice::AviSound: showOnceTip(TipText::kAviSound); break;
    case StopAdvice::ExeNext: showOnceTip(TipText::kExeNext); break;
    case StopAdvice::ExeLooksLikeVideo: ShowMessage(TipText::kExeLooksLikeVideo); break;
    case StopAdvice::None: break;
  }
  if (files.Count() >= 2) {
    AnsiString list;
    for (int i = 0; i < files.Count(); ++i) list += files[i] + "\r\n";
    ShowMessage("录像时间过长,录像被分开保存到以下几个文件中:\t\n" + list);
  }
  // The sound server never said it closed the file: the sound may be cut.
  if (timeouts > 0) ShowMessage("录音程序没有及时结束录音,声音文件可能不完整:" + liveSoundFileName(path));
}

void RecordingControl::onClick(TMessage& m) {
  // Clicks on the drawing board are drawing, not clicks to mark.
  if (!session_ || !platform_ || TmDrawForm) return;
  const int kind = static_cast<int>(m.WParam);
  const int x = static_cast<short>(LOWORD(m.LParam));
  const int y = static_cast<short>(HIWORD(m.LParam));
  // A second click on the same point keeps the first one's hot spot: the
  // shape under it may already be the one the click itself brought.
  if (x != lastClickX_ || y != lastClickY_) {
    CursorCapture& cursor = platform_->frameCapture().cursor();
    lastHotX_ = cursor.hotSpotX();
    lastHotY_ = cursor.hotSpotY();
    lastClickX_ = x;
    lastClickY_ = y;
  }
  // The session takes a window target's clicks from the window's corner at
  // the start; a window moved since counts from where it stands now.
  RECT r;
  int dx = 0, dy = 0;
  if (windowTarget_ && GetWindowRect(windowTarget_, &r)) {
    dx = windowStartX_ - r.left;
    dy = windowStartY_ - r.top;
  }
  session_->onClick(x + dx, y + dy, kind, lastHotX_, lastHotY_);
}

void RecordingControl::onEndSession(TMessage& m) {
  if (!m.WParam || !session_) return;
  form_.closeDrawingBoard();
  session_->endSession();
  killTimer();
  stopCamera();
  setClickCapture(false);
  releaseSession();
}

// The recording's objects go, and the form's pointers into them with them.
void RecordingControl::releaseSession() {
  form_.recordStream = nullptr;
  form_.captureBitmap = nullptr;
  session_.reset();
  platform_.reset();
  mirrorSource_.reset();
  side_.reset();
  closeMonitorWindow();
}

void RecordingControl::moveMarkers(RangeMarkerStep step) {
  CornerMarkers* markers = form_.hooks.cornerMarkers;
  if (!markers) return;
  const RangeMarkerAction a = rangeMarkerAction(step, markedTarget_, form_.CheckBox20->Enabled(),
                                                form_.CheckBox20->Checked(), showRange_);
  if (a.state >= 0) markers->setState(a.state);
  switch (a.place) {
    case RangeMarkerAction::AtTarget:
      markers->show(markedRect_.left, markedRect_.top, markedRect_.right, markedRect_.bottom);
      break;
    case RangeMarkerAction::AtRangeEdits:
      markers->show(StrToIntDef(form_.Edit3->Text(), 0), StrToIntDef(form_.Edit4->Text(), 0),
                    StrToIntDef(form_.Edit5->Text(), 0), StrToIntDef(form_.Edit6->Text(), 0));
      break;
    case RangeMarkerAction::Close:
      markers->close();
      break;
    case RangeMarkerAction::Leave:
      break;
  }
}

}  // namespace

// A corner caption goes where its corner and margins put it on a picture of
// width x height, measured in its font; a free position stays as it is.
void TMainForm::placeCustomInfo(int width, int height) {
  TBitmap scratch;  // any screen-compatible canvas measures alike
  scratch.SetPixelFormat(pf24bit);
  scratch.SetSize(1, 1);
  ::placeCustomInfo(customInfo, width, height, *scratch.Canvas());
}

OutputChoice chosenOutput(const TMainForm& form) {
  if (!form.CheckBox11->Checked()) return OutputChoice::Lx;
  if (form.RadioButton5->Checked()) return OutputChoice::DirectAvi;
  if (form.RadioButton6->Checked()) return OutputChoice::DirectExe;
  if (form.WMVRadioButton->Checked()) return OutputChoice::DirectWmv;
  return OutputChoice::DirectNone;
}

void installRecordingControl(TMainForm& form) {
  std::shared_ptr<RecordingControl> control(new RecordingControl(form));
  form.hooks.onHotKey = [control](TMessage& m) { control->onHotKey(m); };
  form.hooks.onRecordTick = [control](TMessage&) { control->onTick(); };
  form.hooks.onHookClick = [control](TMessage& m) { control->onClick(m); };
  form.hooks.onCameraFrame = [control] { control->onCameraFrame(); };
  form.hooks.onEndSession = [control](TMessage& m) { control->onEndSession(m); };
  form.hooks.onQueryRecordState = [control](TMessage& m) { m.Result = control->queryAnswer(); };
  form.hooks.recordingState = &control->state();
  form.hooks.onScheduledStop = [control] { control->stopForSchedule(); };
}
