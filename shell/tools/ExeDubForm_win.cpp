// "EXE配音" (TExeForm) and its gate; see ExeDubForm_win.h. The new EXE is
// written by convert/ExeDub.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "DubKit_win.h"
#include "ExeDubForm_win.h"

#include <shellapi.h>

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

// ---- the gate ---------------------------------------------------------------------------

namespace {
class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};
}  // namespace

// The gate asks exeDubRefusal whether the current EXE may be dubbed, comparing against the main
// window's trailer player size; any refusal text is shown and the form never opens. After the
// modal form returns, the file list is updated.
void TMainForm::EXEE1Click(TObject*) {
  BoxHost host;
  ExeDubProbes probes;
  const AnsiString file = currentFile;
  // The three probes are lambdas that capture file and host by reference; both outlive them
  // because exeDubRefusal runs inside this handler.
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

// ---- the recording ---------------------------------------------------------------------

namespace {
// How long the player may take to say that it plays.
constexpr DWORD kPlayerStartWaitMs = 15000;

// The main window's recorder taken as the IDispatch that stopSoundServer drives in drop, halt and
// cancel.
IDispatch* soundServer() { return reinterpret_cast<IDispatch*>(MainForm->recorder); }
}  // namespace

// The recording runs with "nowav" and says it plays through "LXPLAYFF"; the
// sound server records into tempWav meanwhile.
class TExeForm::Dub : public DubRecording {
public:
  // kit is built with the form and this Dub, so DubKit calls back into start, halt, keep and the
  // rest.
  explicit Dub(TExeForm& form) : kit(form, *this), form_(form) {}
  DubKit kit;

  // Reads the picture header quietly, with one "failed1" box instead of the reader's messages. It
  // then launches the EXE with "nowav", waits up to 15 s for the player's signal, and only then
  // starts recording into tempWav. The timing handed back is one period per frame: 500 frames at
  // 40 ms run 20000 ms.
  bool start(DubTiming& timing) override {
    LxHeader header{};
    {
      SilentHost quiet;
      if (!readExePictureHeader(form_.sourceFile, header, quiet)) {
        ShowMessage("failed1");
        return false;
      }
    }
    form_.frameCount = header.frameCount;
    form_.msPerFrame = header.msPerFrame;
    // Auto-reset and unsignalled. If an event of this name already exists it is opened instead,
    // which is why ResetEvent clears any stale signal before the launch.
    HANDLE started = CreateEventW(nullptr, FALSE, FALSE, L"LXPLAYFF");
    if (!started) {
      ShowMessage("failed1");
      return false;
    }
    ResetEvent(started);
    const std::wstring path = Cp936ToWide(form_.sourceFile);
    SHELLEXECUTEINFOW run = {};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS;
    run.hwnd = form_.Handle();
    run.lpVerb = L"Open";
    run.lpFile = path.c_str();
    run.lpParameters = L"nowav";
    run.lpDirectory = L"";
    run.nShow = SW_SHOWNORMAL;
    const bool launched = ShellExecuteExW(&run) != 0;
    // A failed launch skips the wait; a timeout or wait failure counts as not playing.
    const bool playing = launched && WaitForSingleObject(started, kPlayerStartWaitMs) == WAIT_OBJECT_0;
    CloseHandle(started);
    if (!playing) {
      // A player that never says it plays is not left running silently.
      if (run.hProcess) TerminateProcess(run.hProcess, 1);
      if (run.hProcess) CloseHandle(run.hProcess);
      ShowMessage("录像没有开始播放,无法配音");
      return false;
    }
    // On success only the process handle is closed; the player keeps running.
    if (run.hProcess) CloseHandle(run.hProcess);
    // Any earlier recording is removed so the sound server starts an empty file.
    DeleteFile(form_.tempWav);
    IDispatch* server = MainForm ? reinterpret_cast<IDispatch*>(MainForm->recorder) : nullptr;
    if (!startSoundServer(server, form_.tempWav, MainForm->soundRate, MainForm->soundBits)) {
      DeleteFile(form_.tempWav);
      ShowMessage("录音失败");
      return false;
    }
    timing.periodMs = form_.msPerFrame;
    timing.frameCount = form_.frameCount;
    return true;
  }
  void drop() override {
    stopSoundServer(soundServer(), MainForm->soundDoneEvent);
    DeleteFile(form_.tempWav);
  }
  // Whether the stop succeeded is kept for keep, which refuses to build from a recording that did
  // not end properly.
  void halt() override { closed_ = stopSoundServer(soundServer(), MainForm->soundDoneEvent); }
  bool keep() override {
    if (!closed_) {
      DeleteFile(form_.tempWav);
      ShowMessage("录音没有正常结束,配音失败");
      return false;
    }
    // The WAV is fitted to the picture length, computed in 64 bits: 1500 frames × 40 ms gives
    // 60000 ms.
    fitWaveLength(form_.tempWav, int64_t(form_.msPerFrame) * form_.frameCount);
    return kit.build(form_.tempWav);
  }
  const char* cancel() override {
    stopSoundServer(soundServer(), MainForm->soundDoneEvent);
    DeleteFile(form_.tempWav);
    return nullptr;
  }
  // An empty result from normalizeWav means the chosen file was rejected; the message is shown and
  // the empty string returned.
  AnsiString imported(const AnsiString& chosen) override {
    const AnsiString wav = normalizeWav(MainForm->Edit2->Text(), chosen);
    if (wav.IsEmpty()) ShowMessage(ExeDubText::kWavCheck);
    return wav;
  }
  // Assembles the job from the form's paths, the play.dat stub in the program folder, the main
  // window's sound codec and trailer template. The old tempExe is removed first. The wait form
  // host lives in its own block so renewWaitForm runs before the result is read; only Done counts
  // as built.
  bool build(const AnsiString& wav) override {
    ExeDubJob job;
    job.sourcePath = form_.sourceFile;
    job.targetPath = form_.tempExe;
    job.stubPath = form_.programFolder + "play.dat";
    job.wavPath = wav;
    job.packing = MainForm->playSettings.soundCodec;
    job.trailerTemplate = MainForm->exeTrailer;
    DeleteFile(form_.tempExe);
    ExeRewriteStatus status;
    {
      WaitFormHost host;
      status = buildDubbedExe(job, host, waitFormJobProgress());
      renewWaitForm();
    }
    return status == ExeRewriteStatus::Done;
  }

private:
  TExeForm& form_;
  bool closed_ = false;  // the sound server's stop at the timer's end
};

// ---- TExeForm ------------------------------------------------------------------------

TExeForm::TExeForm(TComponent* Owner) : TDubForm(Owner) {
  LoadLayout("TExeForm");
  // An edit control reports no click of its own: the button's release is one.
  Memo2->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState, int, int) {
    if (button == mbLeft) Memo2Click(sender);
  };
  // The Dub is made after the layout loads, and its kit is handed to the TDubForm base.
  dub_.reset(new Dub(*this));
  setDubKit(dub_->kit);
}

TExeForm::~TExeForm() = default;

void TExeForm::DeclareMembers(TFormBinder& b) {
  TDubForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, Memo2);
}

// Temporary paths are derived from the working folder on every showing, before the base form
// shows.
void TExeForm::FormShow(TObject* Sender) {
  const AnsiString work = MainForm ? MainForm->Edit2->Text() : AnsiString();
  tempWav = exeDubTempWav(work);
  tempExe = exeDubTempExe(work);
  TDubForm::FormShow(Sender);
}

// mayClose may veto the close; temporary files are removed only when closing goes ahead.
void TExeForm::FormClose(TObject*, TCloseAction& Action) {
  if (!dub_->kit.mayClose(Action)) return;
  DeleteFile(tempWav);
  DeleteFile(tempExe);
}

// Opens the page from the update configuration through the shell.
void TExeForm::Memo2Click(TObject*) {
  if (!MainForm) return;
  const AnsiString url = webPageUrl(*MainForm, defaultUpdateConfig().proPage.c_str());
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(url).c_str(), L"", L"", SW_SHOWNORMAL);
}
