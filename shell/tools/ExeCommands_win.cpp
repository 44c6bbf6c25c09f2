// The main window's commands on the selected EXE recording itself: the
// protection (TJmForm, then a new protected EXE), the player upgrade (a new
// EXE behind the current play.dat) and the custom caption edited in place
// through TInfoForm; and the sound unpacking the later export tools call.
// Each checks the recording (ToolGates), asks, and runs its job
// (convert/ExeTools, formats/ExeCaptionFile). Windows only.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <cstdlib>
#include <ctime>

#include "ByteWriter.h"
#include "CaptionDialogs.h"
#include "ExeCaptionFile.h"
#include "ExeContainer.h"
#include "ExeToolForms_win.h"
#include "ExeTools.h"
#include "InfoForm_win.h"
#include "MainFormJob_win.h"
#include "SysUtils.h"
#include "ToolGates.h"
#include "WaitForm_win.h"

namespace {

class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

bool isExeName(const AnsiString& path) { return ExtractFileExt(path).LowerCase() == ".exe"; }

// The check of the selection; false after its refusal.
bool suits(const AnsiString& path, AnsiString (*check)(ExeProbes&)) {
  BoxHost host;
  FileExeProbes probes(path, host);
  const AnsiString refusal = check(probes);
  if (refusal.IsEmpty()) return true;
  ShowMessage(refusal);
  return false;
}

// The shared save dialog for a new EXE named `prefix` + the source's name.
AnsiString askNewExe(TMainForm& f, const char* prefix) {
  f.SaveDialog1->InitialDir = f.Edit2->Text();
  f.SaveDialog1->FileName = AnsiString(prefix) + ExtractFileName(f.currentFile);
  f.SaveDialog1->DefaultExt = "exe";
  f.SaveDialog1->Filter = "*.exe|*.exe";
  return f.SaveDialog1->Execute() ? f.SaveDialog1->FileName : AnsiString();
}

const char kCaptionFailed[] = "修改EXE自设信息失败";

}  // namespace

void TMainForm::N46Click(TObject*) {
  if (!isExeName(currentFile) || !suits(currentFile, protectRefusal) || !JmForm) return;
  JmForm->ShowModal();
  if (JmForm->accepted != 1) return;
  const AnsiString output = askNewExe(*this, "加密");
  if (output.IsEmpty()) return;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const ProtectionKey key = JmForm->RadioButton1->Checked()
                                ? editLockProtection(static_cast<uint32_t>(std::rand()))
                                : passwordProtection(JmForm->Edit1->Text().str());
  MainFormJob job(*this);
  WaitFormHost host;
  protectExeJob(currentFile, output, appDir + "play.dat", key, exeTrailer, host, waitFormJobProgress());
  renewWaitForm();
  FileListBox1->Update();
}

void TMainForm::EXE5Click(TObject*) {
  if (!isExeName(currentFile) || !suits(currentFile, upgradeRefusal)) return;
  const AnsiString output = askNewExe(*this, "升级");
  if (output.IsEmpty()) return;
  ExeJobResult result;
  {
    MainFormJob job(*this);
    WaitFormHost host;
    result = upgradeExeJob(currentFile, output, appDir + "play.dat", exeTrailer, host, waitFormJobProgress());
    renewWaitForm();
  }
  if (result == ExeJobResult::Done) ShowMessage("升级完成,升级后的EXE被保存为" + output);
  FileListBox1->Update();
}

void TMainForm::EXE9Click(TObject*) {
  if (!isExeName(currentFile) || !suits(currentFile, captionRefusal) || !InfoForm) return;
  LxHeader header{};
  BoxHost host;
  CustomCaption caption;
  if (!readExePictureHeader(currentFile, header, host) || !readExeCaption(currentFile, caption)) {
    ShowMessage(kCaptionFailed);
    return;
  }
  TInfoForm& d = *InfoForm;
  const CustomInfo stored = customInfoOfExe(caption);
  d.Edit1->SetText(IntToStr(stored.x));
  d.Edit2->SetText(IntToStr(stored.y));
  d.Edit3->SetText(fitInfoText(stored.text));
  CaptionFont font = stored.font;
  font.name = AnsiString(font.name.str().substr(0, cp936FitBytes(font.name.str(), 19)).c_str());
  d.setCaptionFont(font);
  d.setCorner(kInfoFree);
  d.frameWidth = header.width;
  d.frameHeight = header.height;
  d.ShowModal();
  if (d.accepted == 1) {
    CustomInfo changed;
    changed.x = StrToIntDef(d.Edit1->Text(), 0);
    changed.y = StrToIntDef(d.Edit2->Text(), 0);
    changed.text = d.infoText();
    changed.font = d.captionFont();
    if (!writeExeCaption(currentFile, exeCaptionOf(changed, true))) ShowMessage(kCaptionFailed);
  }
  // The dialog is the recorder's again.
  d.Edit1->SetText(IntToStr(customInfo.x));
  d.Edit2->SetText(IntToStr(customInfo.y));
  d.Edit3->SetText(customInfo.text);
  d.setCaptionFont(customInfoFont(customInfo.font));
  d.Edit4->SetText(IntToStr(customInfo.marginX));
  d.Edit5->SetText(IntToStr(customInfo.marginY));
  d.setCorner(customInfo.corner);
  d.frameWidth = 0;
  d.frameHeight = 0;
}
