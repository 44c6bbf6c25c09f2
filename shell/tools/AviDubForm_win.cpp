// "AVI配音" (TAVIForm): an AVI given a new sound track, recorded through
// MCI "waveaudio" while MCI "avivideo" plays it, or imported from a mono
// WAV; the new AVI is the source's video stream copied as it is and the
// WAV as its audio stream. The road both dubbing forms share is
// DubKit_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "DubKit_win.h"
#include "ExeDubForm_win.h"
#include "MciDevice_win.h"

#include <mmsystem.h>
#include <vfw.h>

#include "ExeDub.h"
#include "SysUtils.h"
#include "WavHelpers.h"

namespace {

// Shared by every recording failure in start.
const char kRecordFailed[] = "录音失败";

// The MCI error text is fetched as wide characters into a 1024-character buffer and converted to
// code page 936.
AnsiString mciErrorText(MCIERROR e) {
  wchar_t text[1024] = {};
  mciGetErrorStringW(e, text, 1024);
  return WideToCp936(text);
}

void closeDevice(UINT& device) {
  // The ID is reset to 0 after closing, so a later close on the same variable passes 0.
  MciDevice::close(MCIDEVICEID(device));
  device = 0;
}

// The AVIFile objects of one build, released and closed on every path.
struct AviDubFiles {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, sound = nullptr;
  // Each instance pairs AVIFileInit here with AVIFileExit in the destructor, which runs after the
  // sound stream, video stream and file are released.
  AviDubFiles() { AVIFileInit(); }
  ~AviDubFiles() {
    if (sound) AVIStreamRelease(sound);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    AVIFileExit();
  }
};

}  // namespace

// The AVI played from its start by MCI "avivideo" while MCI "waveaudio"
// records the input, saved as "ls\ls.wav" in the program folder once its
// record has stopped; the new AVI is built into tempAvi.
class TAVIForm::Dub : public DubRecording {
public:
  // The kit is given both the form and this object as its recording.
  explicit Dub(TAVIForm& form) : kit(form, *this), form_(form) {}
  DubKit kit;

  // Starts avivideo playing from frame 0 first, reads the frame period and count, and only then
  // opens and starts the recorder; every failure closes the devices already open and returns
  // false.
  bool start(DubTiming& timing) override {
    const std::wstring source = Cp936ToWide(form_.sourceFile);
    MCI_OPEN_PARMSW open = {};
    open.lpstrDeviceType = L"avivideo";
    open.lpstrElementName = source.c_str();
    MCIERROR e = MciDevice::open(open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT);
    if (e) {
      ShowMessage("打开多媒体设备失败:" + mciErrorText(e));
      return false;
    }
    form_.videoDevice = open.wDeviceID;
    MCI_PLAY_PARMS play = {};
    play.dwFrom = 0;
    if (MciDevice::start(form_.videoDevice, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play))) {
      closeDevice(form_.videoDevice);
      ShowMessage("播放失败");
      return false;
    }
    LONG periodMs = 0;
    {
      // The file is read inside this block so it is released before the recorder opens.
      AviDubFiles avi;
      if (AVIFileOpenW(&avi.file, source.c_str(), OF_SHARE_DENY_WRITE, nullptr) != 0) {
        avi.file = nullptr;
        closeDevice(form_.videoDevice);
        ShowMessage("打开AVI文件失败");
        return false;
      }
      if (AVIFileGetStream(avi.file, &avi.video, streamtypeVIDEO, 0) != 0) {
        avi.video = nullptr;
        closeDevice(form_.videoDevice);
        ShowMessage("提取失败");
        return false;
      }
      // The time of sample 1 is one frame's period in milliseconds, e.g. 40 at 25 fps.
      periodMs = AVIStreamSampleToTime(avi.video, 1);
      form_.frameCount = AVIStreamLength(avi.video);
    }
    MCI_OPEN_PARMSW wave = {};
    wave.lpstrDeviceType = L"waveaudio";
    // An empty element name opens waveaudio without an existing file for the new recording.
    wave.lpstrElementName = L"";
    if (MciDevice::open(wave, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT)) {
      closeDevice(form_.videoDevice);
      ShowMessage(kRecordFailed);
      return false;
    }
    form_.waveDevice = wave.wDeviceID;
    const int channels = MainForm->soundChannels, rate = MainForm->soundRate, bits = MainForm->soundBits;
    MCI_WAVE_SET_PARMS set = {};
    set.wFormatTag = WAVE_FORMAT_PCM;
    set.nChannels = WORD(channels);
    set.nSamplesPerSec = DWORD(rate);
    // For example, 16-bit stereo gives a block of 4 bytes, and at 44100 Hz that is 176400 bytes a
    // second.
    set.nBlockAlign = WORD(bits / 8 * channels);
    set.nAvgBytesPerSec = DWORD(set.nBlockAlign) * DWORD(rate);
    set.wBitsPerSample = WORD(bits);
    const DWORD formatFlags = MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                              MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_BITSPERSAMPLE;
    bool recording = false;
    // mciSendCommandW returns 0 on success, so recording starts only after the format has been
    // set.
    if (!mciSendCommandW(form_.waveDevice, MCI_SET, MCI_WAIT | formatFlags, reinterpret_cast<DWORD_PTR>(&set))) {
      MCI_RECORD_PARMS record = {};
      recording = !MciDevice::start(form_.waveDevice, MCI_RECORD, 0, reinterpret_cast<DWORD_PTR>(&record));
    }
    if (!recording) {
      drop();
      ShowMessage(kRecordFailed);
      return false;
    }
    timing.periodMs = int(periodMs);
    timing.frameCount = form_.frameCount;
    return true;
  }
  void drop() override {
    closeDevice(form_.waveDevice);
    closeDevice(form_.videoDevice);
  }
  // Only the video device is closed here; the recorder stays open.
  void halt() override { closeDevice(form_.videoDevice); }
  bool keep() override {
    // The save comes after the record's thread has left the recording's file.
    if (MciDevice::stop(form_.waveDevice)) {
      closeDevice(form_.waveDevice);
      ShowMessage("停止录音失败");
      return false;
    }
    // The recording's folder is made when it is missing.
    CreateDirectoryW(Cp936ToWide(form_.programFolder + "ls").c_str(), nullptr);
    const AnsiString wav = form_.programFolder + "ls\\ls.wav";
    const std::wstring wavName = Cp936ToWide(wav);
    MCI_SAVE_PARMSW save = {};
    save.lpfilename = wavName.c_str();
    // The save happens before the device is closed, and the WAV is deleted on failure as well as
    // after the build.
    const MCIERROR saved =
        mciSendCommandW(form_.waveDevice, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save));
    closeDevice(form_.waveDevice);
    if (saved) {
      DeleteFile(wav);
      ShowMessage("保存声音文件失败");
      return false;
    }
    const bool built = kit.build(wav);
    DeleteFile(wav);
    return built;
  }
  const char* cancel() override {
    // Both devices are closed even when stopping fails; the returned text is non-null only then.
    const MCIERROR e = MciDevice::stop(form_.waveDevice);
    closeDevice(form_.waveDevice);
    closeDevice(form_.videoDevice);
    return e ? "停止录音失败" : nullptr;
  }
  bool build(const AnsiString& wav) override {
    const char* failure = nullptr;
    {
      AviDubFiles avi;
      if (AVIFileOpenW(&avi.file, Cp936ToWide(form_.sourceFile).c_str(), OF_SHARE_DENY_WRITE, nullptr) != 0) {
        avi.file = nullptr;
        failure = "打开AVI文件失败";
      } else if (AVIFileGetStream(avi.file, &avi.video, streamtypeVIDEO, 0) != 0) {
        avi.video = nullptr;
        failure = "提取失败";
      } else if (!wavOpensAsStream(wav) ||
                 AVIStreamOpenFromFileW(&avi.sound, Cp936ToWide(wav).c_str(), streamtypeAUDIO, 0, OF_READ,
                                        nullptr) != 0) {
        avi.sound = nullptr;
        failure = "打开声音文件失败";
      } else {
        // Any earlier temporary AVI is removed before the save.
        DeleteFile(form_.tempAvi);
        PAVISTREAM streams[2] = {avi.video, avi.sound};
        // The zeroed options set only each stream's type.
        AVICOMPRESSOPTIONS plain[2] = {};
        plain[0].fccType = streamtypeVIDEO;
        plain[1].fccType = streamtypeAUDIO;
        LPAVICOMPRESSOPTIONS options[2] = {&plain[0], &plain[1]};
        if (AVISaveVW(Cp936ToWide(form_.tempAvi).c_str(), nullptr, nullptr, 2, streams, options) != AVIERR_OK) {
          failure = "保存AVI文件失败";
        }
      }
    }
    if (failure) ShowMessage(failure);
    return !failure;
  }

private:
  TAVIForm& form_;
};

TAVIForm::TAVIForm(TComponent* Owner) : TDubForm(Owner) {
  LoadLayout("TAVIForm");
  // The Dub is made after the layout is loaded, and its kit is handed to the base form.
  dub_.reset(new Dub(*this));
  setDubKit(dub_->kit);
}

TAVIForm::~TAVIForm() = default;

void TAVIForm::FormClose(TObject*, TCloseAction& Action) {
  // The temporary AVI is deleted only when the kit allows the form to close.
  if (dub_->kit.mayClose(Action)) DeleteFile(tempAvi);
}
