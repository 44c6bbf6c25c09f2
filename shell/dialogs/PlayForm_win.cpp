// TPlayForm: the trial player (see PlayForm_win.h).
#include "MainForm_win.h"  // first: winsock2.h before windows.h
#include "PlayForm_win.h"
#include "MciDevice_win.h"

#include <windows.h>

#include <mmsystem.h>

#include <atomic>

#include "LxFile.h"
#include "SysUtils.h"

namespace {

constexpr UINT kPlayTick = WM_USER + 16;  // WM_CAPTURE_TICK

// One play timer per process. The callback posts a tick only while none is
// in hand, so it never waits on the GUI thread and ticks never pile up; the
// tick carries its timer's id, and a tick left in the queue by a stopped
// timer is dropped.
UINT gTimerId = 0;
bool gPeriodSet = false;
std::atomic<bool> gTickInHand{false};

void CALLBACK playTimerProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (!gTickInHand.exchange(true)) PostMessageW(reinterpret_cast<HWND>(user), kPlayTick, id, 0);
}

// Keeps the first message a frame decode gives, so that a failing tick says
// it once, after the timer has stopped.
class KeptMessageHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override {
    if (message.IsEmpty()) message = text;
  }
  AnsiString message;
};

// The sound format of the main form, or the program's first one when the
// form plays without a main window around it.
struct SoundFormat {
  int rate = 11025, bits = 8, channels = 1;
};
SoundFormat mainSoundFormat() {
  SoundFormat f;
  if (MainForm) {
    f.rate = MainForm->soundRate;
    f.bits = MainForm->soundBits;
    f.channels = MainForm->soundChannels;
  }
  return f;
}

}  // namespace

TPlayForm::TPlayForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TPlayForm"); }

TPlayForm::~TPlayForm() {
  stopTimer();
  closeSound();
}

void TPlayForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, PopupMenu1);
  LAYOUT_COMPONENT(b, N1);
  LAYOUT_COMPONENT(b, N2);
  LAYOUT_COMPONENT(b, N3);
  LAYOUT_COMPONENT(b, N4);
  LAYOUT_COMPONENT(b, N6);
  LAYOUT_COMPONENT(b, N8);
  LAYOUT_HANDLER(b, FormCreate);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, FormResize);
  LAYOUT_HANDLER(b, N1Click);
  LAYOUT_HANDLER(b, N2Click);
  LAYOUT_HANDLER(b, N3Click);
  LAYOUT_HANDLER(b, N4Click);
  LAYOUT_HANDLER(b, N6Click);
  LAYOUT_HANDLER(b, N8Click);
}

void TPlayForm::FormCreate(TObject*) {
  needsInit = 1;
  rangeStart = rangeEnd = 0;
}

// ---- the start -------------------------------------------------------------------------

void TPlayForm::FormShow(TObject*) {
  if (needsInit != 1) return;
  N4->SetEnabled(rangeEnd <= 0);
  N3->SetEnabled(dubbing != 1);
  needsInit = 0;

  try {
    stream_.reset(new TFileStream(fileName, fmOpenRead | fmShareDenyNone));
  } catch (const EStreamError&) {
    finish("打开文件失败," + fileName);
    return;
  }
  // Everything the ticks rely on is read now: a damaged file stops here,
  // with one message, before any sound or timer starts.
  source_.reset(new TrialPlaySource);
  AnsiString message;
  if (readTrialPlaySource(*stream_, rangeStart, rangeEnd, *source_, message) != 1) {
    finish(message);
    return;
  }
  const int period = trialPlayPeriodMs(framesPerSecond);
  if (period < 0) {
    finish("设置定时器失败");
    return;
  }
  cursor_.reset(new TrialPlayCursor(source_->frameCount, rangeStart, rangeEnd, dubbing == 1));
  cursor_->setPlaying(false);
  frame_.reset(new TBitmap);
  captions_ = MainForm && MainForm->CheckBox10 && MainForm->CheckBox10->Checked();
  if (captions_) info_ = MainForm->customInfo;
  if (!drawCurrent()) return;

  stretch_ = N2->Checked();
  if (BorderStyle() == bsNone)
    placeImage(Screen->Width(), Screen->Height());
  else
    placeImage(ClientWidth(), ClientHeight());
  paintImage();

  if (!startSound()) return;
  if (!startTimer(period)) {
    finish("设置定时器失败");
    return;
  }
  cursor_->setPlaying(true);
}

// Decodes the current frame into the frame bitmap, with the custom caption
// when the main form shows it. On failure the run ends with one message.
bool TPlayForm::drawCurrent() {
  KeptMessageHost host;
  if (drawLxFrame(*stream_, source_->index, cursor_->current(), *frame_, host) != 1) {
    finish(host.message.IsEmpty() ? AnsiString("不能识别此lx文件,可能是版本过旧或不是录像文件")
                                  : host.message);
    return false;
  }
  if (captions_) drawCustomInfo(*frame_, info_);
  return true;
}

void TPlayForm::placeImage(int areaWidth, int areaHeight) {
  const TrialImagePlace p =
      placeTrialImage(source_->header.width, source_->header.height, areaWidth, areaHeight);
  Image1->SetBounds(p.left, p.top, p.width, p.height);
  TBitmap* shown = Image1->Picture()->Bitmap();
  shown->SetPixelFormat(pf24bit);
  shown->SetSize(p.width, p.height);
  if (p.fits) stretch_ = false;
}

void TPlayForm::paintImage() {
  TCanvas* canvas = Image1->Canvas();
  if (stretch_) {
    const RECT all = {0, 0, Image1->Width(), Image1->Height()};
    canvas->StretchDraw(all, *frame_);
  } else {
    canvas->Draw(0, 0, *frame_);
  }
}

bool TPlayForm::startSound() {
  if (dubbing == 1) {
    const SoundFormat f = mainSoundFormat();
    MCI_OPEN_PARMSW open = {};
    open.lpstrDeviceType = L"waveaudio";
    open.lpstrElementName = L"";  // a new recording
    if (MciDevice::open(open, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT) != 0) {
      finish("录音失败");
      return false;
    }
    mciDevice_ = open.wDeviceID;
    MCI_WAVE_SET_PARMS set = {};
    set.wFormatTag = WAVE_FORMAT_PCM;
    set.nChannels = static_cast<WORD>(f.channels);
    set.nSamplesPerSec = static_cast<DWORD>(f.rate);
    set.wBitsPerSample = static_cast<WORD>(f.bits);
    set.nBlockAlign = static_cast<WORD>(f.channels * f.bits / 8);
    set.nAvgBytesPerSec = static_cast<DWORD>(set.nBlockAlign) * static_cast<DWORD>(f.rate);
    const DWORD flags = MCI_WAIT | MCI_WAVE_SET_FORMATTAG | MCI_WAVE_SET_CHANNELS |
                        MCI_WAVE_SET_SAMPLESPERSEC | MCI_WAVE_SET_AVGBYTESPERSEC |
                        MCI_WAVE_SET_BLOCKALIGN | MCI_WAVE_SET_BITSPERSAMPLE;
    MCI_RECORD_PARMS record = {};
    if (mciSendCommandW(mciDevice_, MCI_SET, flags, reinterpret_cast<DWORD_PTR>(&set)) != 0 ||
        MciDevice::start(mciDevice_, MCI_RECORD, 0, reinterpret_cast<DWORD_PTR>(&record)) != 0) {
      finish("录音失败");
      return false;
    }
    return true;
  }
  if (soundFile.IsEmpty()) return true;
  const std::wstring element = Cp936ToWide(soundFile);
  MCI_OPEN_PARMSW open = {};
  open.lpstrDeviceType = L"waveaudio";
  open.lpstrElementName = element.c_str();
  if (MciDevice::open(open, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT) != 0) {
    // The pictures play on without sound; there is nothing to play from.
    ShowMessage("打开声音设备失败");
    return true;
  }
  mciDevice_ = open.wDeviceID;
  MCI_SET_PARMS ms = {};
  ms.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  mciSendCommandW(mciDevice_, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&ms));
  const TrialSoundSpan span = trialSoundSpan(rangeStart, rangeEnd, source_->header.msPerFrame);
  MCI_PLAY_PARMS play = {};
  DWORD flags = MCI_FROM;
  play.dwFrom = span.fromMs;
  if (!span.whole) {
    flags |= MCI_TO;
    play.dwTo = span.toMs;
  }
  if (MciDevice::start(mciDevice_, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
    ShowMessage("播放声音失败");
    closeSound();
  }
  return true;
}

bool TPlayForm::startTimer(int periodMs) {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  if (timeBeginPeriod(1) == TIMERR_NOCANDO) return false;
  gPeriodSet = true;
  gTickInHand = false;
  gTimerId = timeSetEvent(static_cast<UINT>(periodMs), 1, playTimerProc,
                          reinterpret_cast<DWORD_PTR>(Handle()), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  return gTimerId != 0;
}

// Safe at any moment on the GUI thread: the callback never waits on it.
void TPlayForm::stopTimer() {
  if (gTimerId) timeKillEvent(gTimerId);
  gTimerId = 0;
  if (gPeriodSet) timeEndPeriod(1);
  gPeriodSet = false;
}

void TPlayForm::closeSound() {
  MciDevice::close(MCIDEVICEID(mciDevice_));
  mciDevice_ = 0;
}

void TPlayForm::freePlayback() {
  cursor_.reset();
  frame_.reset();
  source_.reset();
  stream_.reset();
}

void TPlayForm::finish(const AnsiString& message) {
  stopTimer();
  if (cursor_) cursor_->setPlaying(false);
  ShowMessage(message);
  Close();
}

void TPlayForm::restart() {
  if (cursor_) cursor_->setPlaying(false);
  closeSound();
  freePlayback();
  needsInit = 1;
  stopTimer();
  FormShow(this);
}

// ---- the ticks -------------------------------------------------------------------------

void TPlayForm::Dispatch(TMessage& Message) {
  if (Message.Msg == kPlayTick) {
    // A tick of a timer stopped since it was posted is dropped; the flag is
    // the new timer's by then.
    const UINT id = static_cast<UINT>(Message.WParam);
    if (gTimerId != 0 && id == gTimerId) {
      playStep();
      // A restart inside the step has a new timer, whose flag is its own.
      if (gTimerId == id) gTickInHand = false;
    }
    Message.Result = 0;
    return;
  }
  if (Message.Msg == WM_KEYDOWN) {
    if (Message.WParam == VK_ESCAPE) Close();
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

void TPlayForm::playStep() {
  if (!cursor_) return;
  switch (cursor_->step(N3->Checked())) {
    case TrialStep::Idle:
      return;
    case TrialStep::Draw:
      if (drawCurrent()) paintImage();
      return;
    case TrialStep::RangeEnd:
    case TrialStep::End:
      finish("试放结束");
      return;
    case TrialStep::Loop:
      restart();
      return;
    case TrialStep::DubbingDone: {
      stopTimer();
      cursor_->setPlaying(false);
      // The save comes after the record's thread has left the recording's file.
      MciDevice::stop(MCIDEVICEID(mciDevice_));
      const std::wstring path = Cp936ToWide(soundFile);
      MCI_SAVE_PARMSW save = {};
      save.lpfilename = path.c_str();
      if (mciSendCommandW(mciDevice_, MCI_SAVE, MCI_WAIT | MCI_SAVE_FILE,
                          reinterpret_cast<DWORD_PTR>(&save)) != 0) {
        closeSound();
        finish("保存声音文件失败");
        return;
      }
      finish("录音成功");
      return;
    }
  }
}

// ---- the menu --------------------------------------------------------------------------

void TPlayForm::N1Click(TObject*) {
  if (N1->Checked()) {
    N1->SetChecked(false);
    SetBorderStyle(bsSizeable);
    SetWindowState(wsNormal);
    SetClientWidth(Screen->Width() / 2);
    SetClientHeight(Screen->Height() / 2);
  } else {
    N1->SetChecked(true);
    SetBorderStyle(bsNone);
    SetWindowState(wsMaximized);
  }
}

void TPlayForm::N2Click(TObject*) {
  const bool on = !N1->Checked();
  N2->SetChecked(on);
  stretch_ = on;
}

void TPlayForm::N3Click(TObject*) { N3->SetChecked(!N3->Checked()); }

void TPlayForm::N4Click(TObject*) { restart(); }

void TPlayForm::N6Click(TObject*) {
  if (!cursor_ || !cursor_->canPause()) return;
  const bool pause = cursor_->playing();
  if (mciDevice_) mciSendCommandW(mciDevice_, pause ? MCI_PAUSE : MCI_RESUME, MCI_WAIT, 0);
  cursor_->setPlaying(!pause);
  N6->SetChecked(pause);
}

void TPlayForm::N8Click(TObject*) { Close(); }

void TPlayForm::FormResize(TObject*) {
  if (Width() <= 10 || Height() <= 10) return;
  stretch_ = N2->Checked();
  if (!source_ || !frame_) return;
  placeImage(ClientWidth(), ClientHeight());
  paintImage();
}

void TPlayForm::FormClose(TObject*, TCloseAction&) {
  closeSound();
  stopTimer();
  if (cursor_) cursor_->setPlaying(false);
  freePlayback();
  N6->SetChecked(false);
  rangeStart = rangeEnd = 0;
}
