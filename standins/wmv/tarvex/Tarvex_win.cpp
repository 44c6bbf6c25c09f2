// tarvex.exe, the EXE-to-WMV encoder. The program starts it hidden from its
// folder with no arguments once lsasf.set, the picture mapping "QORVIMWMV"
// and the event "qorvimasfevent" are in place, and shows the progress window
// "EXE转成ASF" it reports to with WM_USER+21. The job loop is EncodeJob; the
// pictures go through the WMV encoder core (WMV2 from both codec choices,
// WMA2 for the sound). Exit code 0 done, 2 closed by the program, 1 failed.
#include <windows.h>

#include <string>
#include <vector>

#include "EncodeJob.h"
#include "SysUtils.h"
#include "WmvEncoder.h"
#include "WmvExportProtocol.h"
#include "WmvJobFile.h"

namespace {

std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

std::wstring tempFolder() {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  return n > 0 && n <= MAX_PATH ? std::wstring(buf, n) : std::wstring();
}

// lsasf.set whole: it is a few hundred bytes at most.
bool readJobFile(const std::wstring& path, WmvJobSettings& job, std::string& why) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) {
    why = "lsasf.set 无法打开";
    return false;
  }
  std::vector<uint8_t> bytes(4 + kWmvJobMaxPath + wmvexport::jobfile::kRecordSize + 1);
  DWORD got = 0;
  const bool read = ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(f);
  if (!read) {
    why = "lsasf.set 无法读取";
    return false;
  }
  bytes.resize(got);
  SpanSource src(bytes);
  return readWmvJobSettings(src, job, why);
}

class ProgramSide : public tarvex::EncoderHost {
public:
  ProgramSide() : window_(FindWindowW(nullptr, wmvexport::kProgressCaption)) {}
  ~ProgramSide() override {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (ready_) CloseHandle(ready_);
  }
  bool open() {
    mapping_ = OpenFileMappingW(FILE_MAP_READ, FALSE, wmvexport::kPictureMapping);
    if (mapping_) view_ = static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    MEMORY_BASIC_INFORMATION info = {};
    if (view_ && VirtualQuery(view_, &info, sizeof info) == sizeof info) bytes_ = info.RegionSize;
    ready_ = OpenEventW(SYNCHRONIZE, FALSE, wmvexport::kPictureReadyEvent);
    return view_ && ready_;
  }
  bool waitForPicture(int ms) override { return WaitForSingleObject(ready_, DWORD(ms)) == WAIT_OBJECT_0; }
  bool jobClosed() override {
    HANDLE closed = OpenEventW(SYNCHRONIZE, FALSE, wmvexport::kJobClosedEvent);
    if (!closed) return false;
    CloseHandle(closed);
    return true;
  }
  const uint8_t* channel() override { return view_; }
  std::size_t channelBytes() override { return bytes_; }
  void report(int wParam, int32_t lParam) override {
    if (window_ && IsWindow(window_)) PostMessageW(window_, wmvexport::kEncoderMessage, WPARAM(wParam), LPARAM(lParam));
  }

private:
  HWND window_;
  HANDLE mapping_ = nullptr, ready_ = nullptr;
  const uint8_t* view_ = nullptr;
  std::size_t bytes_ = 0;
};

// The encoder core: the video under a side name beside the output, then the
// output made from it and the WAV.
class CoreEncoder : public tarvex::PictureEncoder {
public:
  explicit CoreEncoder(std::string wav) : wav_(std::move(wav)) {}
  bool start(const WmvJobSettings& job, bool withSound, std::string& why) override {
    output_ = Cp936ToUtf8(AnsiString(job.outputPath.c_str()));
    video_ = output_ + ".video";
    withSound_ = withSound;
    speech_ = job.speechCodec == 1;
    wmvcore::WmvVideoSettings s;
    s.sourceWidth = job.frameWidth, s.sourceHeight = job.frameHeight;
    s.sourceBitsPerPixel = 16;
    s.outputWidth = job.outputWidth, s.outputHeight = job.outputHeight;
    s.frameDuration100ns = wmvPictureDuration(job.header.msPerFrame, job.frameMultiplier);
    s.content = job.useVideoCodec ? wmvcore::WmvContent::Video : wmvcore::WmvContent::Screen;
    s.bitRate = job.bitRate;
    return writer_.open(video_, s, why);
  }
  bool takePicture(const uint8_t* dib, int slot) override {
    std::string why;
    return writer_.convert(dib, slots_[slot], why);
  }
  bool encodePicture(int slot, int64_t time) override {
    std::string why;
    return writer_.encode(slots_[slot], time, why);
  }
  bool finish() override {
    std::string why;
    wmvcore::WmvSoundSettings sound;
    sound.speech = speech_;
    return writer_.close(why) && wmvcore::wmvFinish(video_, withSound_ ? wav_ : std::string(), sound, output_, why);
  }
  void abandon() override {
    writer_.abandon();
    if (!video_.empty()) wmvcore::wmvRemoveFile(video_);
  }

private:
  wmvcore::WmvVideoWriter writer_;
  wmvcore::WmvPicture slots_[2];
  std::string wav_, output_, video_;
  bool withSound_ = false, speech_ = false;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Idle on the message queue before anything else: a starter that waits
  // for this program to become idle (WinExec waits up to 30 s for a program
  // that never waits for input) goes on at once, and with it the program's
  // answers to our reports. Windows counts a look at the empty queue, Wine
  // only a wait on it.
  MSG idle;
  PeekMessageW(&idle, nullptr, 0, 0, PM_NOREMOVE);
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
  ProgramSide program;
  WmvJobSettings job;
  std::string why;
  if (!readJobFile(programFolder() + Cp936ToWide(wmvexport::kJobFileName), job, why)) {
    program.report(wmvexport::kEncodingFailed, tarvex::kBadJobFile);
    return 1;
  }
  if (!program.open()) {
    program.report(wmvexport::kEncodingFailed, tarvex::kNoPictureChannel);
    return 1;
  }
  // The sound is held open from the start, so that it cannot vanish or
  // change before it is encoded at the end.
  const std::wstring wav = tempFolder() + Cp936ToWide(wmvexport::kSoundFileName);
  HANDLE held = INVALID_HANDLE_VALUE;
  if (job.soundFlag == 1) {
    held = CreateFileW(wav.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
      program.report(wmvexport::kEncodingFailed, tarvex::kNoSound);
      return 1;
    }
  }
  CoreEncoder encoder(Cp936ToUtf8(WideToCp936(wav)));
  const tarvex::JobResult r = tarvex::runEncodeJob(job, job.soundFlag == 1, program, encoder);
  if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
  switch (r.end) {
    case tarvex::JobEnd::Done:
      return 0;
    case tarvex::JobEnd::Closed:
      return 2;
    default:
      return 1;
  }
}
