// The recorder's platform on Windows (see WinRecorderPlatform_win.h).
#include "WinRecorderPlatform_win.h"

#include <winsock2.h>
#include <windows.h>
#include <oleauto.h>

#include "RecordingMixer.h"
#include "SoundSync.h"
#include "SysUtils.h"
#include "TickSideWork.h"

namespace {

// Dispatch ids of the sound server's interface, fixed by its type library.
constexpr DISPID kDispStop = 1;
constexpr DISPID kDispStart = 2;
constexpr DISPID kDispNowTime = 3;
constexpr DISPID kDispStartReturn = 4;
constexpr DISPID kDispInputLevel = 5;  // yinliangv

HRESULT invoke(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT argCount, VARIANT* result) {
  if (!d) return E_POINTER;
  DISPPARAMS params = {args, nullptr, argCount, 0};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

bool getInt(IDispatch* d, DISPID id, int& value) {
  VARIANT v;
  VariantInit(&v);
  HRESULT hr = invoke(d, id, DISPATCH_PROPERTYGET, nullptr, 0, &v);
  if (FAILED(hr)) return false;
  bool ok = SUCCEEDED(VariantChangeType(&v, &v, 0, VT_I4));
  if (ok) value = v.lVal;
  VariantClear(&v);
  return ok;
}

}  // namespace

WinRecorderPlatform::WinRecorderPlatform(const WinPlatformOptions& options)
    : options_(options), capture_(new GdiFrameCapture(options.capture)) {
  if (options.mirror) mirror_.reset(new MirrorCapture(*options.mirror, options.keyFrameInterval));
}

WinRecorderPlatform::~WinRecorderPlatform() = default;

bool startSoundServer(IDispatch* d, const AnsiString& wavPath, int rate, int bits) {
  if (!d) return false;
  // Arguments go in reverse order: bits, rate, path.
  VARIANT args[3];
  for (VARIANT& a : args) VariantInit(&a);
  args[0].vt = VT_I4;
  args[0].lVal = bits;
  args[1].vt = VT_I4;
  args[1].lVal = rate;
  args[2].vt = VT_BSTR;
  args[2].bstrVal = SysAllocString(Cp936ToWide(wavPath).c_str());
  if (!args[2].bstrVal) return false;
  invoke(d, kDispStart, DISPATCH_METHOD, args, 3, nullptr);
  VariantClear(&args[2]);
  int result = 0;
  // The start's own result is not trusted: the server tells through
  // startreturn whether the file is being recorded.
  return getInt(d, kDispStartReturn, result) && result != 0;
}

bool stopSoundServer(IDispatch* d, void* stopEvent) {
  if (!d) return false;
  HANDLE done = static_cast<HANDLE>(stopEvent);
  // An old signal left from an earlier stop must not stand for this one.
  if (done) ResetEvent(done);
  invoke(d, kDispStop, DISPATCH_METHOD, nullptr, 0, nullptr);
  return done && WaitForSingleObject(done, kSoundStopWaitMs) == WAIT_OBJECT_0;
}

bool WinRecorderPlatform::startSound(const AnsiString& wavPath) {
  if (!startSoundServer(options_.soundServer, wavPath, options_.soundRate, options_.soundBits)) return false;
  lastSoundMs_ = 0;
  return true;
}

void WinRecorderPlatform::stopSound() {
  if (!options_.soundServer) return;
  if (!stopSoundServer(options_.soundServer, options_.stopEvent)) ++stopTimeouts_;
}

int64_t WinRecorderPlatform::soundMs() {
  int ms = 0;
  // A failed read keeps the last value: the sync then changes nothing.
  if (getInt(options_.soundServer, kDispNowTime, ms) && ms >= 0) lastSoundMs_ = ms;
  return lastSoundMs_;
}

bool WinRecorderPlatform::startCapture(AnsiString& failure) { return !mirror_ || mirror_->start(failure); }

bool WinRecorderPlatform::cameraRunning() { return options_.camera && options_.camera->running.load(); }

int64_t WinRecorderPlatform::nowMs() { return static_cast<int64_t>(GetTickCount()); }

RecorderPlatform::Capture WinRecorderPlatform::capture(RecordedPicture& picture) {
  const int frames = session_ ? session_->framesInTime() : 0;
  if (options_.camera) {
    if (!cameraPicture_) {
      cameraPicture_.reset(new TBitmap);
      cameraPicture_->SetPixelFormat(options_.capture.pixelFormat);
      cameraPicture_->SetSize(options_.capture.width, options_.capture.height);
    }
    if (!options_.camera->takeFrame(cameraPicture_.get())) return Capture::Nothing;
    picture.bitmap = cameraPicture_.get();
    return Capture::Picture;
  }
  if (mirror_ && mirror_->active()) {
    capture_->takeCursor(picture.cursor);
    // The tick reports what is thrown as its error and stops.
    if (!mirror_->capture(picture, frames)) throw Exception("mirror grab");
    return Capture::Picture;
  }
  if (!options_.watchStill || !session_) return capture_->capture(picture, frames);
  // The watch sees the picture before its captions: a time caption on a
  // blank capture would otherwise make every picture differ.
  const Capture result = capture_->capture(picture, frames, [&](const TBitmap& grabbed) {
    return still_.mustStop(grabbed, frames + 1, session_->header().msPerFrame,
                           session_->state().schedule() == ScheduleState::Running);
  });
  if (result == Capture::StillBlank) stillStopped_ = true;
  return result;
}

AnsiString WinRecorderPlatform::stillNotice() const {
  return options_.watchStill ? stillPictureNotice(still_, stillStopped_) : AnsiString();
}

void WinRecorderPlatform::pictureWritten(const RecordedPicture& picture, int framesBefore) {
  if (!options_.side) return;
  SideTick tick;
  tick.framesInTime = framesBefore;
  tick.running = session_ && session_->state().state() == RecorderState::Recording;
  // Until the server reports a level, sound is taken to be coming in.
  if (framesBefore == 0) inputLevel_ = kStartInputLevel;
  tick.inputLevel = inputLevel_;
  // Each output file (a split starts a new one at frame 0) gets its own
  // monitor window.
  if (framesBefore > 0) sideOpenedForFile_ = false;
  tick.firstOfFile = framesBefore == 0 && !sideOpenedForFile_;
  if (tick.firstOfFile) {
    sideOpenedForFile_ = true;
    // A split has moved the sound on to the new file's side file.
    if (session_ && session_->output()) tick.soundFile = soundPathFor(*session_->output());
  }
  if (tick.running) {
    ++runningPictures_;
    tick.monitorDue = monitorDue(runningPictures_, session_->header().msPerFrame);
  }
  try {
    const bool bitmap = picture.pixels == RecordedPicture::Pixels::Bitmap;
    options_.side->pictureTaken(tick, bitmap ? &capture_->bitmap() : nullptr);
  } catch (...) {
    // A window beside the recording that cannot draw must not end it.
  }
}

void WinRecorderPlatform::readInputLevel() {
  int level = 0;
  if (getInt(options_.soundServer, kDispInputLevel, level)) inputLevel_ = level;
}

void WinRecorderPlatform::keepMixerSettings() {
  if (!options_.keepMixer || !options_.mixer || !options_.savedSoundSource || !options_.savedSoundVolume) return;
  applyKeptMixerSettings(*options_.mixer, *options_.savedSoundSource, *options_.savedSoundVolume);
}

void WinRecorderPlatform::postStopCommand() {
  PostMessageW(static_cast<HWND>(options_.mainWindow), WM_HOTKEY, static_cast<WPARAM>(options_.stopHotKeyId), 0);
}

int64_t WinRecorderPlatform::fileBytes(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Cp936ToWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int64_t freeDiskMB(const AnsiString& folder) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(Cp936ToWide(folder).c_str(), &available, nullptr, nullptr)) return 0;
  return int64_t(available.QuadPart / (1024 * 1024));
}

int64_t WinRecorderPlatform::freeDiskMiB() { return freeDiskMB(options_.folder); }
