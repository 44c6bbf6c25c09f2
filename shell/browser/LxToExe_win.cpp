// The generate page's EXE output (see LxToExe_win.h).
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "LxToExe_win.h"

#include <memory>

#include "ExeFromLx.h"
#include "ExeSetForm_win.h"
#include "NewOutput.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

bool chooseNewExeSettings(bool jpegLocked) {
  if (!MainForm) return false;
  std::unique_ptr<TEXESetForm> form(new TEXESetForm(MainForm));
  int32_t& codec = MainForm->playSettings.imageCodec;
  const int32_t before = codec;
  if (jpegLocked) {
    codec = 1;
    form->RadioButton8->SetEnabled(false);
  }
  form->existingExe = 0;
  form->directRecording = 0;
  form->ShowModal();
  const bool accepted = form->accepted != 0;
  // A cancelled form leaves the template's codec as the user had it.
  if (jpegLocked && !accepted && codec == 1) codec = before;
  // "默认设置" may have brought JPEG back from set.def: pictures of 256
  // colours stay lossless.
  if (jpegLocked && accepted && codec == 0) codec = 1;
  return accepted;
}

LxToExeResult writeExeFromLx(TStream& lx, const LxHeader& header, const TStringList& frameIndex,
                             const TStringList& mouseList, const AnsiString& exePath, const LxToExeOptions& options,
                             FormatsHost& host) {
  LxToExeResult result = LxToExeResult::Failed;
  try {
    NewExeFile exe;
    if (!exe.create(options.stubPath, exePath, host)) return LxToExeResult::Failed;

    AnsiString wav;
    if (options.withSound && FileExists(options.soundFile)) {
      wav = options.soundFile;
      showWaitForm("正在处理声音", 100);
    }
    int64_t pictureStart = 0;
    WaitFormHost waitHost;
    FormatsHost& soundHost = wav.IsEmpty() ? host : waitHost;
    if (writeExeSoundHead(exe.stream(), wav, options.playSettings.soundCodec, soundHost, pictureStart) != 1) {
      renewWaitForm();
      return LxToExeResult::Failed;
    }

    ExeFromLxOptions o;
    o.keyFrameInterval = options.keyFrameInterval;
    o.msPerFrame = exeMsPerFrame(options.rate);
    o.workFormat = options.eightBit ? pf8bit : pf16bit;
    o.caption = exeCaptionOf(options.caption, options.showCaption);
    o.playSettings = options.playSettings;
    o.trailer = exe.trailer(options.trailer);

    const int frames = header.frameCount;
    if (!WaitForm || !WaitForm->Visible()) showWaitForm(exeFrameLabel(frames, 0), frames > 1 ? frames - 1 : 1);
    else {
      WaitForm->Label1->SetCaption(exeFrameLabel(frames, 0));
      WaitForm->ProgressBar1->SetMax(frames > 1 ? frames - 1 : 1);
      WaitForm->ProgressBar1->SetPosition(0);
      WaitForm->Repaint();
    }
    const ExeFromLxResult made =
        generateExeFromLx(lx, header, frameIndex, mouseList, o, exe.stream(), host, [](int n, int count) {
          if (WaitForm) WaitForm->Label1->SetCaption(exeFrameLabel(count, n));
          return waitFormStep(n);
        });
    if (made.status == ExeFromLxStatus::Done || made.status == ExeFromLxStatus::Cancelled) {
      exe.keep();
      result = made.status == ExeFromLxStatus::Done ? LxToExeResult::Done : LxToExeResult::Stopped;
    }
  } catch (const Exception& e) {
    // A write that failed before the frames (the disk full in the sound
    // head): the file is gone with NewExeFile.
    host.showMessage(e.Message);
    result = LxToExeResult::Failed;
  }
  renewWaitForm();
  return result;
}
