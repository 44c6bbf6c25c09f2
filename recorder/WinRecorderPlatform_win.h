// The recorder's platform on Windows: the sound server reached through its
// dispatch interface (start, stop with a bounded wait on its stop event, the
// milliseconds recorded, the input level), the capture, the stop hot key
// posted to the main window, file and disk sizes, the kept mixer settings,
// and each written picture told to what the shell shows beside the
// recording (tray icon, monitor window). Handles are void* so that callers
// need no <windows.h>. Windows only.
//
// The capture is one road: the GDI grab with its markers, cursor and
// captions (GdiFrameCapture; for a direct AVI or WMV the still-picture watch
// looks at the picture before the captions go on) or the mirror driver's
// rectangles with the cursor (MirrorCapture); what comes out goes to the
// output unchanged. The shell only hears of the
// picture once the output has it (RecordingSideWork).
#pragma once

#include <cstdint>
#include <memory>

#include "CameraCapture.h"
#include "FrameCapture.h"
#include "MirrorCapture.h"
#include "RecordingSession.h"

struct IDispatch;
class recvolclass;

// What a captured picture means for the windows beside the recording.
struct SideTick {
  bool firstOfFile = false;  // the first picture of an output file
  bool running = false;      // capturing (not a single frame while paused)
  int framesInTime = 0;      // frames written before this picture
  bool monitorDue = false;   // once a second of running pictures
  int inputLevel = 0;        // the sound server's last input level
  AnsiString soundFile;      // first picture of a file: that file's live sound
};

// The shell's side of the tick: the tray icon's blink and the monitor
// window. Told on the GUI thread once the tick's picture is in the output;
// whatever it throws is kept from the recording. picture: the captured
// bitmap, or none when the picture came as the mirror driver's rectangles.
class RecordingSideWork {
public:
  virtual ~RecordingSideWork() = default;
  virtual void pictureTaken(const SideTick& tick, TBitmap* picture) = 0;
};

// How long a stop waits for the sound server to close the WAV file. The
// server closes it within a buffer's time; a server that hangs must not
// hang the GUI thread with it.
constexpr unsigned kSoundStopWaitMs = 10000;

// The sound server's start and stop as every user of it calls them (the
// recorder, the dubbing tools). The start is true only when the server says
// through startreturn that it records into wavPath. The stop clears an old
// signal of the stop event first and is true when the event came within
// kSoundStopWaitMs (the WAV file is closed).
bool startSoundServer(IDispatch* server, const AnsiString& wavPath, int rate, int bits);
bool stopSoundServer(IDispatch* server, void* stopEvent);

struct WinPlatformOptions {
  IDispatch* soundServer = nullptr;  // the Irecorder object (dual); not owned
  void* stopEvent = nullptr;         // HANDLE of "ZORBELSTOPEVENT"; not owned
  int soundRate = 11025;
  int soundBits = 8;
  void* mainWindow = nullptr;        // HWND that takes the stop hot key
  int stopHotKeyId = 0;
  AnsiString folder;                 // the working folder, for free space
  CaptureOptions capture;
  // A full-screen direct EXE with a lossless image codec may take its
  // pictures from the mirror display driver instead of GDI; not owned. The
  // capture then hands the output whole pictures every keyFrameInterval
  // frames and changed rectangles between them.
  MirrorFrameSource* mirror = nullptr;
  int keyFrameInterval = 100;
  // A camera target: each picture is the camera's oldest queued frame, in a
  // bitmap of the capture's size and pixel format; not owned.
  myshexiangtouclass* camera = nullptr;
  // Direct AVI: the still-picture watch ends a recording whose picture has
  // stayed one blank colour.
  bool watchStill = false;
  // "使用过程中尽量保持设置不变": the tick puts the saved source and volume
  // back every 20 s. The saved values are the main form's and may change
  // while recording (the monitor's volume bar); not owned.
  recvolclass* mixer = nullptr;
  bool keepMixer = false;
  const int* savedSoundSource = nullptr;
  const int* savedSoundVolume = nullptr;
  RecordingSideWork* side = nullptr;  // not owned; may be none
};

// Free space of the folder's disk for this user, in MiB; 0 when unknown.
int64_t freeDiskMB(const AnsiString& folder);

class WinRecorderPlatform : public RecorderPlatform {
public:
  explicit WinRecorderPlatform(const WinPlatformOptions& options);
  ~WinRecorderPlatform() override;

  // The session whose frames in time time the capture's markers and the
  // still-picture watch.
  void setSession(const RecordingSession* session) { session_ = session; }
  GdiFrameCapture& frameCapture() { return *capture_; }
  // Starts the mirror driver's mapping when the options give a driver (call
  // before the session starts); true without one. False with the text to
  // show: the start is then abandoned.
  bool startCapture(AnsiString& failure);

  bool startSound(const AnsiString& wavPath) override;
  void stopSound() override;
  int64_t soundMs() override;
  Capture capture(RecordedPicture& picture) override;
  void pictureWritten(const RecordedPicture& picture, int framesBefore) override;
  void postStopCommand() override;
  int64_t fileBytes(const AnsiString& path) override;
  int64_t freeDiskMiB() override;
  void readInputLevel() override;
  void keepMixerSettings() override;
  bool cameraRunning() override;
  int64_t nowMs() override;

  int inputLevel() const { return inputLevel_; }
  // The notice after a watched recording about its pictures, or "".
  AnsiString stillNotice() const;

  // Stops whose wait for the server's stop event ran out: the WAV file may
  // not be complete then.
  int stopTimeouts() const { return stopTimeouts_; }

private:
  WinPlatformOptions options_;
  std::unique_ptr<GdiFrameCapture> capture_;
  std::unique_ptr<MirrorCapture> mirror_;
  std::unique_ptr<TBitmap> cameraPicture_;
  StillPictureWatch still_;
  bool stillStopped_ = false;
  const RecordingSession* session_ = nullptr;
  int64_t lastSoundMs_ = 0;
  int stopTimeouts_ = 0;
  int inputLevel_ = 0;
  int64_t runningPictures_ = 0;
  bool sideOpenedForFile_ = false;
};
