// The plan of a recording start: what the main form's controls ask for (a
// plain request) turned into the recording's header, its capture, session
// and output options, or into the refusal the user sees, checked in the
// order the start has always checked them. The form gathers the request,
// the plan decides, the form starts the session and shows the result.
//
// The few things a start must ask the system or the user on its way (the
// stop-key tip, files that exist, the picked window as it stands now, the
// odd-size question, deleting a stale sound file) go through
// RecordingPlanHost, so that they happen at the same point of the checks as
// ever and a test can fake them. Portable: no <windows.h>; the window handle
// is carried as void*.
#pragma once

#include <cstdint>

#include "AviOutput.h"
#include "ExeOutput.h"
#include "FrameCapture.h"
#include "LxFile.h"
#include "RecordingNames.h"
#include "RecordingSession.h"
#include "WmvOutput.h"

// The controls' values at the start (and the form state they depend on).
struct RecordingRequest {
  AnsiString frameRateText;   // "帧/秒" box, as typed
  OutputChoice output = OutputChoice::Lx;
  // "WMV" is the chosen output button, whether or not "直接录制生成" is
  // checked: the recorded size is then always even.
  bool wmvButton = false;
  int scheduleState = 0;      // 0 a manual start, 2 the schedule's own start
  AnsiString folder, name;    // working folder (ends in a separator) and file name
  CaptureTargetKind target = CaptureTargetKind::FullScreen;
  void* window = nullptr;     // the picked window of a window target
  AnsiString regionText[4];   // X1, Y1, X2, Y2 of a region target, as typed
  int screenWidth = 0, screenHeight = 0;
  int screenBits = 16;        // the screen's depth: a direct AVI or WMV takes 24 and 32 as they are
  TPixelFormat capturePixelFormat = pf16bit;  // chosen at the first show (pf8bit on a 256-colour screen)
  bool recordSound = false;   // "同时录制声音"
  bool recordCursor = true;   // "同时录制光标"
  bool stopWhenTooFast = false;
  bool clickSounds = false;   // click sounds mixed into the sound
  bool deferFinish = false;   // direct outputs left for later finishing
  bool showRange = false;     // "录像时提示录制范围"
  bool captureLayered = false;
  bool timeCaption = false;   // "在每帧上显示时间"
  bool customInfo = false;    // "自设信息"
  AnsiString keyFrameText;    // the key-frame interval box
  AnsiString appDir;          // the program folder: play.dat, the click sounds
  ExePlaySettings playSettings;
  ExeTrailer exeTrailer;
  uint32_t aviHandler = 0;
  int32_t aviQuality = -1;
  WmvSettings wmvSettings;    // the dialog "直接录制WMV设置"
};

// Where a refusal puts the focus: the box the user must correct.
enum class PlanField { None, FrameRate, Name, RegionLeft, RegionTop, RegionRight, RegionBottom };

struct PlanRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

enum class PlanAnswer { Yes, No, Cancel };

class RecordingPlanHost {
public:
  virtual ~RecordingPlanHost() = default;
  // A manual start tells the stop key before the main form goes away.
  virtual void showStopKeyTip() = 0;
  virtual bool fileExists(const AnsiString& path) = 0;
  // The picked window's rectangle now; false when it is no longer a window
  // or not visible.
  virtual bool targetWindowRect(void* window, PlanRect& r) = 0;
  virtual PlanAnswer ask(const AnsiString& question) = 0;  // Yes, No, Cancel; caption "Vidorra"
  virtual bool deleteFile(const AnsiString& path) = 0;
  // A manual full-screen start advises on the screen's size and the frame
  // rate (once-only tips).
  virtual void showFullScreenAdvice(int screenWidth, int screenHeight, double framesPerSecond) {}
  // A camera target: starts the camera in recording mode at the frame
  // interval (a running preview goes over to recording); its result (1 with
  // the frame size and depth, 0 cancelled, below 0 a failure, see
  // cameraStartMessage).
  virtual int startCamera(int msPerFrame, int& width, int& height, int& bitsPerPixel) { return -1; }
};

extern const char* const kCameraOutputRefused;

struct RecordingPlan {
  enum Outcome { Start, Refused, Cancelled } outcome = Refused;
  // A refusal: the message and the box that gets the focus.
  AnsiString message;
  PlanField focus = PlanField::None;

  // A start:
  double framesPerSecond = 0;
  LxHeader header = {};
  CaptureOptions capture;  // the shell adds the markers, the cursor hook and the captions' looks
  SessionOptions session;
  AnsiString outputPath;   // the first output's file (".exw" for an EXE; "" with no format chosen)
  ExeOutputOptions exe;    // without the custom caption and the stage display
  AviOutputOptions avi;
  WmvOutputOptions wmv;    // without the form's sound settings
};

// The questions asked before a direct AVI or EXE of an odd width or height.
AnsiString oddSizeQuestion(OutputChoice output);

RecordingPlan planRecording(const RecordingRequest& request, RecordingPlanHost& host);
