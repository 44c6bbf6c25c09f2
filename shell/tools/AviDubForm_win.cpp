// "AVI配音" (TAVIForm): an AVI given a new sound track, recorded through
// MCI "waveaudio" while MCI "avivideo" plays it, or imported from a mono
// WAV; the new AVI is the source's video stream copied as it is and the
// WAV as its audio stream. See ExeDubForm_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "ExeDubForm_win.h"
#include "EditFormParts_win.h"
#include "MciDevice_win.h"

#include <mmsystem.h>
#include <shellapi.h>
#include <vfw.h>

#include "ExeDub.h"
#include "SysUtils.h"
#include "WavHelpers.h"

namespace {

const char kHelpTopic[] = "(实战)直接录制生成方式.htm#使用后期配音";
const char kRecordFailed[] = "录音失败";

AnsiString mciErrorText(MCIERROR e) {
  wchar_t text[1024] = {};
  mciGetErrorStringW(e, text, 1024);
  return WideToCp936(text);
}

void closeDevice(UINT& device) {
  MciDevice::close(MCIDEVICEID(device));
  device = 0;
}

// The AVIFile objects of one build, released and closed on every path.
struct AviDubFiles {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, sound = nullptr;
  AviDubFiles() { AVIFileInit(); }
  ~AviDubFiles() {
    if (sound) AVIStreamRelease(sound);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    AVIFileExit();
  }
};

}  // namespace

TAVIForm::TAVIForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TAVIForm"); }

void TAVIForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, RadioButton27);
  LAYOUT_COMPONENT(b, RadioButton28);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_COMPONENT(b, SpeedButton2);
  LAYOUT_COMPONENT(b, SpeedButton3);
  LAYOUT_COMPONENT(b, SpeedButton4);
  LAYOUT_COMPONENT(b, SpeedButton5);
  LAYOUT_COMPONENT(b, SpeedButton7);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, RadioButton27Click);
  LAYOUT_HANDLER(b, RadioButton28Click);
  LAYOUT_HANDLER(b, SpeedButton5Click);
  LAYOUT_HANDLER(b, SpeedButton7Click);
  LAYOUT_HANDLER(b, SpeedButton1Click);
  LAYOUT_HANDLER(b, SpeedButton3Click);
  LAYOUT_HANDLER(b, SpeedButton4Click);
  LAYOUT_HANDLER(b, SpeedButton2Click);
}

AnsiString TAVIForm::recordedWav() const { return programFolder + "ls\\ls.wav"; }

void TAVIForm::FormShow(TObject*) {
  dubbing = 0;
  showDubButtons(*this);
}

void TAVIForm::FormClose(TObject*, TCloseAction& Action) {
  if (dubbing == 1) {
    Action = caNone;
    return;
  }
  DeleteFile(tempAvi);
}

void TAVIForm::RadioButton27Click(TObject*) { chooseDubbingMode(*this); }

void TAVIForm::RadioButton28Click(TObject*) { chooseImportMode(*this); }

void TAVIForm::idleButtons() { showDubIdleButtons(*this); }

void TAVIForm::SpeedButton5Click(TObject*) {
  if (dubbing == 1)
    cancelDubbing();
  else
    startDubbing();
}

void TAVIForm::startDubbing() {
  const std::wstring source = Cp936ToWide(sourceFile);
  MCI_OPEN_PARMSW open = {};
  open.lpstrDeviceType = L"avivideo";
  open.lpstrElementName = source.c_str();
  MCIERROR e = MciDevice::open(open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT);
  if (e) {
    ShowMessage("打开多媒体设备失败:" + mciErrorText(e));
    return;
  }
  videoDevice = open.wDeviceID;
  MCI_PLAY_PARMS play = {};
  play.dwFrom = 0;
  if (MciDevice::start(videoDevice, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play))) {
    closeDevice(videoDevice);
    ShowMessage("播放失败");
    return;
  }
  LONG periodMs = 0;
  {
    AviDubFiles avi;
    if (AVIFileOpenW(&avi.file, source.c_str(), OF_SHARE_DENY_WRITE, nullptr) != 0) {
      avi.file = nullptr;
      closeDevice(videoDevice);
      ShowMessage("打开AVI文件失败");
      return;
    }
    if (AVIFileGetStream(avi.file, &avi.video, streamtypeVIDEO, 0) != 0) {
      avi.video = nullptr;
      closeDevice(videoDevice);
      ShowMessage("提取失败");
      return;
    }
    periodMs = AVIStreamSampleToTime(avi.video, 1);
    frameCount = AVIStreamLength(avi.video);
  }
  MCI_OPEN_PARMSW wave = {};
  wave.lpstrDeviceType = L"waveaudio";
  wave.lpstrElementName = L"";
  if (MciDevice::open(wave, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT)) {
    closeDevice(videoDevice);
    ShowMessage(kRecordFailed);
    return;
  }
  waveDevice = wave.wDeviceID;
  const int channels = MainForm->soundChannels, rate = MainForm->soundRate, bits = MainForm->soundBits;
  MCI_WAVE_SET_PARMS set = {};
  set.wFormatTag = WAVE_FORMAT_PCM;
  set.nChannels = WORD(channels);
  set.nSamplesPerSec = DWORD(rate);
  set.nBlockAlign = WORD(bits / 8 * channels);
  set.nAvgBytesPerSec = DWORD(set.nBlockAlign) * DWORD(rate);
  set.wBitsPerSample = WORD(bits);
  const DWORD formatFlags = MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                            MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_BITSPERSAMPLE;
  const char* failure = nullptr;
  if (mciSendCommandW(waveDevice, MCI_SET, MCI_WAIT | formatFlags, reinterpret_cast<DWORD_PTR>(&set))) {
    failure = kRecordFailed;
  } else {
    MCI_RECORD_PARMS record = {};
    if (MciDevice::start(waveDevice, MCI_RECORD, 0, reinterpret_cast<DWORD_PTR>(&record))) {
      failure = kRecordFailed;
    } else {
      tickCount = 0;
      if (!DubTimer::start(Handle(), int(periodMs), frameCount)) failure = "设置定时器失败";
    }
  }
  if (failure) {
    closeDevice(waveDevice);
    closeDevice(videoDevice);
    ShowMessage(failure);
    return;
  }
  dubbing = 1;
  SpeedButton5->SetCaption("取消配音");
  RadioButton28->SetEnabled(false);
  SpeedButton1->SetEnabled(false);
  SpeedButton2->SetEnabled(false);
  SpeedButton3->SetEnabled(false);
  SpeedButton4->SetEnabled(false);
}

void TAVIForm::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_DUB_END) {
    if (DubTimer::isLiveEnd(Message) && dubbing == 1) endDubbing();
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

void TAVIForm::endDubbing() {
  tickCount = DubTimer::ticks();
  DubTimer::stop();
  closeDevice(videoDevice);
  dubbing = 0;
  idleButtons();
  // The save comes after the record's thread has left the recording's file.
  if (MciDevice::stop(waveDevice)) {
    closeDevice(waveDevice);
    ShowMessage("停止录音失败");
    return;
  }
  // The recording's folder is made when it is missing.
  CreateDirectoryW(Cp936ToWide(programFolder + "ls").c_str(), nullptr);
  const AnsiString wav = recordedWav();
  const std::wstring wavName = Cp936ToWide(wav);
  MCI_SAVE_PARMSW save = {};
  save.lpfilename = wavName.c_str();
  const MCIERROR saved =
      mciSendCommandW(waveDevice, MCI_SAVE, MCI_SAVE_FILE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&save));
  closeDevice(waveDevice);
  if (saved) {
    DeleteFile(wav);
    ShowMessage("保存声音文件失败");
    return;
  }
  const bool built = build(wav);
  DeleteFile(wav);
  if (built) {
    MessageBeep(MB_OK);
    ShowMessage(ExeDubText::kDubbed);
  }
}

void TAVIForm::cancelDubbing() {
  if (Application->MessageBox("确认要停止当前的录音吗?", "Vidorra", MB_OKCANCEL) != IDOK) return;
  if (dubbing != 1) return;  // the recording ended while the question was open
  DubTimer::stop();
  const MCIERROR e = MciDevice::stop(waveDevice);
  closeDevice(waveDevice);
  closeDevice(videoDevice);
  dubbing = 0;
  idleButtons();
  if (e) ShowMessage("停止录音失败");
}

void TAVIForm::SpeedButton7Click(TObject*) {
  if (!OpenDialog1->Execute()) return;
  const AnsiString chosen = OpenDialog1->FileName;
  const int channels = wavChannelCount(chosen);
  if (channels == 0) {
    ShowMessage(ExeDubText::kNoWavInfo);
    return;
  }
  if (channels == 2) {
    ShowMessage(ExeDubText::kStereo);
    return;
  }
  build(chosen);
}

bool TAVIForm::build(const AnsiString& wav) {
  SpeedButton3->SetEnabled(false);
  SpeedButton4->SetEnabled(false);
  const char* failure = nullptr;
  {
    AviDubFiles avi;
    if (AVIFileOpenW(&avi.file, Cp936ToWide(sourceFile).c_str(), OF_SHARE_DENY_WRITE, nullptr) != 0) {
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
      DeleteFile(tempAvi);
      PAVISTREAM streams[2] = {avi.video, avi.sound};
      AVICOMPRESSOPTIONS plain[2] = {};
      plain[0].fccType = streamtypeVIDEO;
      plain[1].fccType = streamtypeAUDIO;
      LPAVICOMPRESSOPTIONS options[2] = {&plain[0], &plain[1]};
      if (AVISaveVW(Cp936ToWide(tempAvi).c_str(), nullptr, nullptr, 2, streams, options) != AVIERR_OK) {
        failure = "保存AVI文件失败";
      }
    }
  }
  if (failure) {
    ShowMessage(failure);
    return false;
  }
  SpeedButton3->SetEnabled(true);
  SpeedButton4->SetEnabled(true);
  return true;
}

void TAVIForm::SpeedButton1Click(TObject*) {
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(sourceFile).c_str(), L"", L"", SW_SHOWNORMAL);
}

void TAVIForm::SpeedButton3Click(TObject*) {
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(tempAvi).c_str(), L"", L"", SW_SHOWNORMAL);
}

void TAVIForm::SpeedButton4Click(TObject*) {
  if (Application->MessageBox("确认使用新的声音吗?", "Vidorra", MB_OKCANCEL) == IDOK &&
      !replaceSourceFile(tempAvi, sourceFile)) {
    ShowMessage(ExeDubText::kDeleteFailed);
    return;
  }
  Close();
}

void TAVIForm::SpeedButton2Click(TObject*) { Close(); }

void TAVIForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, kHelpTopic);
  m.Result = 0;
}
