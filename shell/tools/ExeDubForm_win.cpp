// "EXE配音" (TExeForm) and its gate, and the dubbing timer; see
// ExeDubForm_win.h. The new EXE is written by convert/ExeDub.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "ExeDubForm_win.h"
#include "EditFormParts_win.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <atomic>

#include "ExeContainer.h"
#include "ExeDub.h"
#include "ExeToolForms_win.h"
#include "ShellForms_win.h"
#include "SoundFitting.h"
#include "SysUtils.h"
#include "UpdateConfig.h"
#include "WaitForm_win.h"
#include "WavHelpers.h"
#include "WebSite_win.h"
#include "WinRecorderPlatform_win.h"

// ---- the dubbing timer ----------------------------------------------------------------

namespace {
std::atomic<UINT> gDubTimer{0};
bool gDubPeriodSet = false;
DubTicks gDubTicks;  // counted on the timer thread only while it runs

void CALLBACK dubTimerProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (gDubTicks.tick()) PostMessageW(reinterpret_cast<HWND>(user), WM_DUB_END, id, 0);
}
}  // namespace

bool DubTimer::start(HWND target, int periodMs, int32_t frameCount) {
  stop();
  TIMECAPS caps;
  if (periodMs < 1 || timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  if (timeBeginPeriod(1) == TIMERR_NOCANDO) return false;
  gDubPeriodSet = true;
  gDubTicks.start(frameCount);
  gDubTimer = timeSetEvent(static_cast<UINT>(periodMs), 1, dubTimerProc, reinterpret_cast<DWORD_PTR>(target),
                           TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  if (gDubTimer == 0) {
    stop();
    return false;
  }
  return true;
}

void DubTimer::stop() {
  if (gDubTimer) timeKillEvent(gDubTimer);
  gDubTimer = 0;
  if (gDubPeriodSet) timeEndPeriod(1);
  gDubPeriodSet = false;
}

bool DubTimer::isLiveEnd(const TMessage& m) {
  return m.Msg == WM_DUB_END && gDubTimer != 0 && static_cast<UINT>(m.WParam) == gDubTimer;
}

int32_t DubTimer::ticks() { return gDubTicks.ticks(); }

// ---- the gate ---------------------------------------------------------------------------

namespace {
class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// How long the player may take to say that it plays.
constexpr DWORD kPlayerStartWaitMs = 15000;
const char kTimerFailed[] = "设置定时器失败";
const char kHelpTopic[] = "(实战)直接录制生成方式.htm#使用后期配音";
}  // namespace

void TMainForm::EXEE1Click(TObject*) {
  BoxHost host;
  ExeDubProbes probes;
  const AnsiString file = currentFile;
  probes.version = [&] { return exeRecordingVersion(file, host); };
  probes.protection = [&] { return exeProtectionState(file, host); };
  probes.playerSize = [&] { return exePlayerSize(file, host); };
  const AnsiString refusal = exeDubRefusal(probes, exeTrailer.playerSize);
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  if (!ExeForm) return;
  ExeForm->sourceFile = currentFile;
  ExeForm->programFolder = appDir;
  ExeForm->ShowModal();
  FileListBox1->Update();
}

// ---- TExeForm ------------------------------------------------------------------------

TExeForm::TExeForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TExeForm");
  // An edit control reports no click of its own: the button's release is one.
  Memo2->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState, int, int) {
    if (button == mbLeft) Memo2Click(sender);
  };
}

void TExeForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, RadioButton27);
  LAYOUT_COMPONENT(b, RadioButton28);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_COMPONENT(b, SpeedButton2);
  LAYOUT_COMPONENT(b, SpeedButton3);
  LAYOUT_COMPONENT(b, SpeedButton4);
  LAYOUT_COMPONENT(b, SpeedButton5);
  LAYOUT_COMPONENT(b, SpeedButton7);
  LAYOUT_COMPONENT(b, Memo2);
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

void TExeForm::FormShow(TObject*) {
  const AnsiString work = MainForm ? MainForm->Edit2->Text() : AnsiString();
  tempWav = exeDubTempWav(work);
  tempExe = exeDubTempExe(work);
  dubbing = 0;
  showDubButtons(*this);
}

void TExeForm::FormClose(TObject*, TCloseAction& Action) {
  if (dubbing == 1) {
    Action = caNone;
    return;
  }
  DeleteFile(tempWav);
  DeleteFile(tempExe);
}

void TExeForm::RadioButton27Click(TObject*) { chooseDubbingMode(*this); }

void TExeForm::RadioButton28Click(TObject*) { chooseImportMode(*this); }

void TExeForm::idleButtons() { showDubIdleButtons(*this); }

void TExeForm::SpeedButton5Click(TObject*) {
  if (dubbing == 1)
    cancelDubbing();
  else
    startDubbing();
}

void TExeForm::startDubbing() {
  LxHeader header{};
  {
    SilentHost quiet;
    if (!readExePictureHeader(sourceFile, header, quiet)) {
      ShowMessage("failed1");
      return;
    }
  }
  frameCount = header.frameCount;
  msPerFrame = header.msPerFrame;
  HANDLE started = CreateEventW(nullptr, FALSE, FALSE, L"LXPLAYFF");
  if (!started) {
    ShowMessage("failed1");
    return;
  }
  ResetEvent(started);
  const std::wstring path = Cp936ToWide(sourceFile);
  SHELLEXECUTEINFOW run = {};
  run.cbSize = sizeof run;
  run.fMask = SEE_MASK_NOCLOSEPROCESS;
  run.hwnd = Handle();
  run.lpVerb = L"Open";
  run.lpFile = path.c_str();
  run.lpParameters = L"nowav";
  run.lpDirectory = L"";
  run.nShow = SW_SHOWNORMAL;
  const bool launched = ShellExecuteExW(&run) != 0;
  const bool playing = launched && WaitForSingleObject(started, kPlayerStartWaitMs) == WAIT_OBJECT_0;
  CloseHandle(started);
  if (!playing) {
    // A player that never says it plays is not left running silently.
    if (run.hProcess) TerminateProcess(run.hProcess, 1);
    if (run.hProcess) CloseHandle(run.hProcess);
    ShowMessage("录像没有开始播放,无法配音");
    return;
  }
  if (run.hProcess) CloseHandle(run.hProcess);
  DeleteFile(tempWav);
  IDispatch* server = MainForm ? reinterpret_cast<IDispatch*>(MainForm->recorder) : nullptr;
  if (!startSoundServer(server, tempWav, MainForm->soundRate, MainForm->soundBits)) {
    DeleteFile(tempWav);
    ShowMessage("录音失败");
    return;
  }
  tickCount = 0;
  if (!DubTimer::start(Handle(), msPerFrame, frameCount)) {
    // The server records already: it is stopped and its file goes.
    stopSoundServer(server, MainForm->soundDoneEvent);
    DeleteFile(tempWav);
    ShowMessage(kTimerFailed);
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

void TExeForm::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_DUB_END) {
    if (DubTimer::isLiveEnd(Message) && dubbing == 1) endDubbing();
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

void TExeForm::endDubbing() {
  tickCount = DubTimer::ticks();
  DubTimer::stop();
  IDispatch* server = reinterpret_cast<IDispatch*>(MainForm->recorder);
  const bool closed = stopSoundServer(server, MainForm->soundDoneEvent);
  dubbing = 0;
  idleButtons();
  if (!closed) {
    DeleteFile(tempWav);
    ShowMessage("录音没有正常结束,配音失败");
    return;
  }
  fitWaveLength(tempWav, int64_t(msPerFrame) * frameCount);
  SpeedButton7Click(SpeedButton5);
}

void TExeForm::cancelDubbing() {
  if (Application->MessageBox("确认要停止当前的录音吗?", "Vidorra", MB_OKCANCEL) != IDOK) return;
  if (dubbing != 1) return;  // the recording ended while the question was open
  DubTimer::stop();
  stopSoundServer(reinterpret_cast<IDispatch*>(MainForm->recorder), MainForm->soundDoneEvent);
  DeleteFile(tempWav);
  dubbing = 0;
  idleButtons();
}

void TExeForm::SpeedButton7Click(TObject* Sender) {
  AnsiString wav;
  if (Sender == SpeedButton5) {
    wav = tempWav;
  } else {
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
    wav = normalizeWav(MainForm->Edit2->Text(), chosen);
    if (wav.IsEmpty()) {
      ShowMessage(ExeDubText::kWavCheck);
      return;
    }
  }
  if (build(wav) && Sender == SpeedButton5) {
    MessageBeep(MB_OK);
    ShowMessage(ExeDubText::kDubbed);
  }
}

bool TExeForm::build(const AnsiString& wav) {
  // A build that fails leaves nothing to try or confirm.
  SpeedButton3->SetEnabled(false);
  SpeedButton4->SetEnabled(false);
  ExeDubJob job;
  job.sourcePath = sourceFile;
  job.targetPath = tempExe;
  job.stubPath = programFolder + "play.dat";
  job.wavPath = wav;
  job.packing = MainForm->playSettings.soundCodec;
  job.trailerTemplate = MainForm->exeTrailer;
  DeleteFile(tempExe);
  ExeRewriteStatus status;
  {
    WaitFormHost host;
    status = buildDubbedExe(job, host, waitFormJobProgress());
    renewWaitForm();
  }
  if (status != ExeRewriteStatus::Done) return false;
  SpeedButton3->SetEnabled(true);
  SpeedButton4->SetEnabled(true);
  return true;
}

void TExeForm::SpeedButton1Click(TObject*) {
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(sourceFile).c_str(), L"", L"", SW_SHOWNORMAL);
}

void TExeForm::SpeedButton3Click(TObject*) {
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(tempExe).c_str(), L"", L"", SW_SHOWNORMAL);
}

void TExeForm::SpeedButton4Click(TObject*) {
  if (Application->MessageBox("确认使用新的声音吗?", "Vidorra", MB_OKCANCEL) == IDOK) {
    // One step: the source stays as it was unless the new file took its place.
    if (!replaceSourceFile(tempExe, sourceFile)) {
      ShowMessage(ExeDubText::kDeleteFailed);
      return;
    }
  }
  Close();
}

void TExeForm::SpeedButton2Click(TObject*) { Close(); }

void TExeForm::Memo2Click(TObject*) {
  if (!MainForm) return;
  const AnsiString url = webPageUrl(*MainForm, defaultUpdateConfig().proPage.c_str());
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(url).c_str(), L"", L"", SW_SHOWNORMAL);
}

void TExeForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, kHelpTopic);
  m.Result = 0;
}
