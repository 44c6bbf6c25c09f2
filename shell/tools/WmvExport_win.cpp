// "EXE转成WMV/ASF" (EXEASF1 to EXEASF3): the selected EXE recording is
// checked (WmvExportRules), its settings asked in TASFSetForm, the output
// chosen, and the job handed to TASFWaitForm, which sets it up; then the
// encoder tarvex.exe is started hidden and the progress window answers its
// requests until it reports the end. Windows only.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "ASFSetForm_win.h"
#include "ASFWaitForm_win.h"
#include "ExeContainer.h"
#include "ExeTools.h"
#include "MainFormJob_win.h"
#include "SysUtils.h"
#include "ToolGates.h"
#include "WmvExportProtocol.h"
#include "WmvExportRules.h"

namespace {

class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// An existing output is deleted, and again with its attributes cleared.
bool clearOutput(const AnsiString& path) {
  if (!FileExists(path)) return true;
  DeleteFile(path);
  if (FileExists(path)) {
    SetFileAttributesW(Cp936ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFile(path);
  }
  return !FileExists(path);
}

}  // namespace

void TMainForm::EXEASF1Click(TObject*) {
  if (mainFormJobRunning()) return;
  // The job file, the mapping and the events have fixed names: a second
  // export would take the pictures from under the running encoder.
  if (ASFWaitForm && ASFWaitForm->jobActive()) {
    ShowMessage("正在转换WMV，请等它完成后再转换");
    return;
  }
  const AnsiString source = currentFile;
  BoxHost box;
  {
    FileExeProbes probes(source, box);
    const AnsiString refusal = wmvExportRefusal(source, wmvAvailable != 0, probes);
    if (!refusal.IsEmpty()) {
      ShowMessage(refusal);
      return;
    }
  }
  LxHeader h{};
  if (readExePictureHeader(source, h, box) != 1) return;
  const AnsiString odd = wmvSizeRefusal(h);
  if (!odd.IsEmpty()) {
    ShowMessage(odd);
    return;
  }
  if (h.msPerFrame < 1 || h.frameCount < 1 || h.width < 2 || h.height < 2) {
    ShowMessage(exeDamagedText(source));
    return;
  }

  TASFSetForm& form = *ASFSetForm;
  form.Edit2->SetText(IntToStr(wmvSuggestedKilobits(h.width, h.height, h.msPerFrame)));
  form.CheckBox1->SetChecked(wmvSuggestsVideoCodec(FileSizeOf(source), h.width, h.height, h.frameCount));
  form.sourceWidth = h.width;
  form.sourceHeight = h.height;
  form.msPerFrame = h.msPerFrame;
  form.hasCursor = h.hasCursor == 1 ? 1 : 0;
  form.ShowModal();
  if (form.accepted != 1) return;

  SaveDialog1->FileName = "";
  SaveDialog1->DefaultExt = "wmv";
  SaveDialog1->Filter = "*.wmv|*.wmv|.asf|*.asf";
  if (!SaveDialog1->Execute()) return;
  const AnsiString output = SaveDialog1->FileName;
  if (!clearOutput(output)) {
    ShowMessage("无法覆盖 " + output);
    return;
  }

  TASFWaitForm& wait = *ASFWaitForm;
  wait.sourcePath = source;
  WmvJobSettings& s = wait.settings;
  s = WmvJobSettings();
  s.outputPath = std::string(output.c_str());
  s.useVideoCodec = form.screenCodec ? 0 : 1;
  s.bitRate = form.bitRate;
  s.frameWidth = form.sourceWidth;
  s.frameHeight = form.sourceHeight;
  s.outputWidth = form.outputWidth;
  s.outputHeight = form.outputHeight;
  s.frameMultiplier = form.frameMultiplier;
  s.followMouse = form.followMouse;
  s.speechCodec = form.CheckBox4->Checked() ? 1 : 0;
  wait.antiFlicker = form.CheckBox3->Checked();
  wait.SetFormStyle(fsStayOnTop);
  wait.Show();
  wait.Repaint();
  if (!wait.prepareWmvExport()) {
    wait.Close();
    return;
  }
  SetCurrentDirectoryW(Cp936ToWide(appDir).c_str());
  const AnsiString encoder = appDir + wmvexport::kEncoderProgram;
  if (WinExec(("\"" + encoder + "\"").c_str(), SW_HIDE) <= 31) {
    wait.Close();
    ShowMessage("不能启动" + encoder + ",WMV文件没有生成");
  }
}
