// The sound page's handlers on the main form. Each copies the page's
// controls into a SoundPageShown, lets SoundPage (SoundPageRules) decide over
// the recording mixer, and copies the result back; this file only supplies
// what SoundPageHost and SoundTestDevice ask for: message boxes, the
// once-only tips, the three dialogs, the programs of the system's sound
// settings (started and waited for on the GUI thread, as their tips tell the
// user) and MCI "waveaudio" for the test recording.
#include "MainForm_win.h"
#include "Commands_win.h"
#include "MciDevice_win.h"

#include <mmsystem.h>

#include "OnceTipsForm_win.h"
#include "RecordingMixer.h"
#include "SoundDialogs_win.h"
#include "SoundPageRules.h"
#include "SoundPage_win.h"
#include "SysUtils.h"
#include "SystemHelpers.h"

namespace {

class PageHost : public SoundPageHost {
public:
  explicit PageHost(TMainForm& form) : form_(form) {}
  void message(const AnsiString& text) override { ShowMessage(text); }
  void onceTip(const AnsiString& text) override { showOnceTip(text); }
  bool runAndWait(const AnsiString& commandLine) override {
    std::wstring cmd = Cp936ToWide(commandLine);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    return true;
  }
  void shellOpen(const AnsiString& file, const AnsiString& parameters) override {
    ShellExecuteW(form_.Handle(), L"Open", Cp936ToWide(file).c_str(), Cp936ToWide(parameters).c_str(), nullptr,
                  SW_SHOWNORMAL);
  }
  void showVistaHelp() override {
    if (VistaskForm) VistaskForm->ShowModal();
  }
  bool chooseSources(const std::vector<AnsiString>& names, std::vector<bool>& checked) override {
    if (!LylyxzForm) return false;
    TCheckListBox* list = LylyxzForm->CheckListBox1;
    list->Clear();
    for (std::size_t i = 0; i < names.size(); ++i) list->Add(names[i], checked[i]);
    LylyxzForm->ShowModal();
    if (!LylyxzForm->accepted) return false;
    for (std::size_t i = 0; i < names.size(); ++i) checked[i] = list->Checked(int(i));
    return true;
  }
  bool askMonitorVolume(int& barPosition) override {
    if (!HtbfylForm) return false;
    HtbfylForm->TrackBar2->SetPosition(barPosition);
    HtbfylForm->ShowModal();
    if (!HtbfylForm->accepted) return false;
    barPosition = HtbfylForm->TrackBar2->Position();
    return true;
  }
  recvolclass* newMixer() override { return new recvolclass(); }

private:
  TMainForm& form_;
};

// MCI "waveaudio" by its command messages.
class WaveAudio : public SoundTestDevice {
public:
  uint32_t openNew(int& deviceId) override {
    MCI_OPEN_PARMSW open = {};
    open.lpstrDeviceType = L"waveaudio";
    open.lpstrElementName = L"";
    const MCIERROR e = MciDevice::open(open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT);
    if (e == 0) deviceId = int(open.wDeviceID);
    return e;
  }
  uint32_t setFormat(int deviceId, const SoundTestFormat& f) override {
    MCI_WAVE_SET_PARMS set = {};
    set.wFormatTag = WAVE_FORMAT_PCM;
    set.nChannels = WORD(f.channels);
    set.nSamplesPerSec = DWORD(f.rate);
    set.nBlockAlign = WORD(f.blockAlign);
    set.nAvgBytesPerSec = DWORD(f.bytesPerSecond);
    set.wBitsPerSample = WORD(f.bits);
    return mciSendCommandW(MCIDEVICEID(deviceId), MCI_SET,
                           MCI_WAIT | MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS | MCI_WAVE_SET_SAMPLESPERSEC |
                               MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_AVGBYTESPERSEC | MCI_WAVE_SET_BITSPERSAMPLE,
                           reinterpret_cast<DWORD_PTR>(&set));
  }
  uint32_t record(int deviceId) override {
    MCI_RECORD_PARMS rec = {};
    return MciDevice::start(MCIDEVICEID(deviceId), MCI_RECORD, 0, reinterpret_cast<DWORD_PTR>(&rec));
  }
  uint32_t stop(int deviceId) override {
    return MciDevice::stop(MCIDEVICEID(deviceId));
  }
  uint32_t playFromStartAndWait(int deviceId) override {
    MCI_PLAY_PARMS play = {};
    play.dwFrom = 0;
    return mciSendCommandW(MCIDEVICEID(deviceId), MCI_PLAY, MCI_FROM | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&play));
  }
  void close(int deviceId) override { MciDevice::close(MCIDEVICEID(deviceId)); }
  AnsiString errorText(uint32_t code) override {
    wchar_t text[256] = {};
    if (!mciGetErrorStringW(code, text, 256)) return AnsiString();
    return WideToCp936(text);
  }
};

}  // namespace

void TMainForm::declareSoundMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, BitBtn1);
  LAYOUT_COMPONENT(b, BitBtn2);
  LAYOUT_HANDLER(b, ComboBox4Change);
  LAYOUT_HANDLER(b, TrackBar2Enter);
  LAYOUT_HANDLER(b, TrackBar2Exit);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, BitBtn1Click);
  LAYOUT_HANDLER(b, BitBtn2Click);
  LAYOUT_HANDLER(b, BitBtn3Click);
  LAYOUT_HANDLER(b, BitBtn4Click);
  LAYOUT_HANDLER(b, CheckBox18Click);
}

namespace {

SoundPageShown gather(TMainForm& f) {
  SoundPageShown s;
  s.deviceName = f.Label45->Caption();
  for (int i = 0; i < f.ComboBox4->Items()->Count(); ++i) s.sources.push_back(f.ComboBox4->Items()->Strings(i));
  s.itemIndex = f.ComboBox4->ItemIndex();
  s.sourceListShown = f.ComboBox4->Visible();
  s.sourceCaption = f.Label35->Caption();
  s.barPosition = f.TrackBar2->Position();
  s.monitorChecked = f.CheckBox18->Checked();
  s.monitorEnabled = f.CheckBox18->Enabled();
  s.monitorVolumeEnabled = f.Button1->Enabled();
  return s;
}

void show(TMainForm& f, const SoundPageShown& s) {
  f.Label45->SetCaption(s.deviceName);
  bool same = int(s.sources.size()) == f.ComboBox4->Items()->Count();
  for (std::size_t i = 0; same && i < s.sources.size(); ++i) same = f.ComboBox4->Items()->Strings(int(i)) == s.sources[i];
  if (!same) {
    f.ComboBox4->Items()->Clear();
    for (const AnsiString& name : s.sources) f.ComboBox4->Items()->Add(name);
  }
  f.ComboBox4->SetItemIndex(s.itemIndex);
  f.ComboBox4->SetVisible(s.sourceListShown);
  f.Button3->SetVisible(!s.sourceListShown);
  f.Label35->SetCaption(s.sourceCaption);
  f.TrackBar2->SetPosition(s.barPosition);
  // Setting the box must not reach the mixer through its click handler.
  TNotifyEvent click = f.CheckBox18->OnClick;
  f.CheckBox18->OnClick = nullptr;
  f.CheckBox18->SetChecked(s.monitorChecked);
  f.CheckBox18->OnClick = click;
  f.CheckBox18->SetEnabled(s.monitorEnabled);
  f.Button1->SetEnabled(s.monitorVolumeEnabled);
}

// Runs one of the page's handlers over the controls.
template <class Handler>
void onPage(TMainForm& f, Handler handler) {
  SoundPageShown shown = gather(f);
  PageHost host(f);
  SoundPage page{f.mixer, f.savedSoundSource, f.savedSoundVolume, shown, host, isVistaOrLater()};
  handler(page);
  show(f, shown);
}

template <class Handler>
void onTest(TMainForm& f, Handler handler) {
  WaveAudio device;
  PageHost host(f);
  AnsiString caption = f.BitBtn3->Caption();
  bool playEnabled = f.BitBtn4->Enabled();
  SoundTest test{f.mciDeviceId, device, host, caption, playEnabled};
  handler(test);
  f.BitBtn3->SetCaption(caption);
  f.BitBtn4->SetEnabled(playEnabled);
}

// The volume bar's message filter: the moments the user lets the bar go.
void TrackBar2MouseDownOrUp(TMainForm& f, MSG& msg, bool& handled) {
  if (msg.hwnd != f.TrackBar2->Handle()) return;
  if (msg.message != WM_KEYUP && msg.message != WM_LBUTTONUP && msg.message != WM_MOUSEWHEEL) return;
  if (msg.message == WM_MOUSEWHEEL) {
    // The bar moves while the wheel message is handled: the volume must be
    // the one it moved to, not the one before the turn.
    DispatchMessageW(&msg);
    handled = true;
  }
  onPage(f, [](SoundPage& p) { p.volumeReleased(); });
}

}  // namespace

void refreshSoundPage(TMainForm& form) {
  onPage(form, [](SoundPage& p) { p.refresh(); });
}

void TMainForm::ComboBox4Change(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.sourceChanged(); });
}

// While the volume bar has the focus, the application's message filter
// watches it for the moments the user lets it go.
void TMainForm::TrackBar2Enter(TObject* Sender) {
  Application->OnMessage = [this](MSG& msg, bool& handled) { TrackBar2MouseDownOrUp(*this, msg, handled); };
}
void TMainForm::TrackBar2Exit(TObject* Sender) { Application->OnMessage = nullptr; }

void TMainForm::Button2Click(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.recordPlayback(); });
}
void TMainForm::Button3Click(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.chooseSources(); });
}
void TMainForm::Button4Click(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.changeDevice(); });
}
void TMainForm::BitBtn1Click(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.openVolumeProgram(); });
}
void TMainForm::CheckBox18Click(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.monitorClicked(); });
}
void TMainForm::Button1Click(TObject* Sender) {
  onPage(*this, [](SoundPage& p) { p.monitorVolume(); });
}
void TMainForm::BitBtn2Click(TObject* Sender) { openHelpTopic(*this, "(录像模式)声音.htm"); }

// The test recording takes the page's format, which the recording then
// keeps as the main form's sound format too.
void TMainForm::BitBtn3Click(TObject* Sender) {
  const int rateChoice = RadioButton11->Checked() ? 0 : RadioButton12->Checked() ? 1 : RadioButton13->Checked() ? 2 : 3;
  const SoundTestFormat format = soundTestFormat(RadioButton4->Checked(), rateChoice, soundChannels);
  onTest(*this, [&](SoundTest& t) {
    if (BitBtn3->Caption() != "停止") {
      soundBits = format.bits;
      soundRate = format.rate;
    }
    t.recordClicked(format);
  });
}
void TMainForm::BitBtn4Click(TObject* Sender) {
  onTest(*this, [](SoundTest& t) { t.playClicked(); });
}
void endSoundTest(TMainForm& form) {
  onTest(form, [](SoundTest& t) { t.end(); });
}
