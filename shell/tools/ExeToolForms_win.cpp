// The forms of the EXE tools (see ExeToolForms_win.h).
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "ExeToolForms_win.h"

#include <shellapi.h>

#include "ExeContainer.h"
#include "ExeToAvi_win.h"
#include "ExeTools.h"
#include "FrameCaptions.h"
#include "SysUtils.h"
#include "ToolGates.h"
#include "UpdateConfig.h"
#include "WaitForm_win.h"
#include "WebSite_win.h"

namespace {

class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// The dialogs start in the working folder.
template <class Dialogs>
void startInWorkingFolder(Dialogs& form) {
  // With no main form, both dialogs get an empty InitialDir. The template fits any form that has
  // OpenDialog1 and SaveDialog1 members, as TEXE2AVIForm and TEXE2LXForm do.
  const AnsiString folder = MainForm ? MainForm->Edit2->Text() : AnsiString();
  form.OpenDialog1->InitialDir = folder;
  form.SaveDialog1->InitialDir = folder;
}

void refreshFileList() {
  // Asks the main form's file list to update, so files a job wrote show up. It runs when a tool
  // form closes and after each job, and does nothing when the main form or its list box is absent.
  if (MainForm && MainForm->FileListBox1) MainForm->FileListBox1->Update();
}

// The checks every EXE tool makes of its file: "" when it suits.
AnsiString refusalOf(const AnsiString& path) {
  // A BoxHost lives only for the probe, so any message during probing shows as a box. The refusal
  // is returned for the caller to show, not shown here.
  BoxHost host;
  FileExeProbes probes(path, host);
  return exeToolRefusal(probes);
}

// The system's temporary folder, ending in a separator.
AnsiString systemTempFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  // GetTempPathW gives 0 on failure, or a count above MAX_PATH when the path would not fit the
  // buffer. Both cases give "", so only a path that fit whole is converted.
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  return n > 0 && n <= MAX_PATH ? WideToCp936(buffer) : AnsiString();
}

// The save dialog with an empty name: the chosen path, or "" when cancelled.
AnsiString askOutput(TSaveDialog& dialog) {
  // Cleared first so the dialog does not offer the name chosen last time.
  dialog.FileName = "";
  return dialog.Execute() ? dialog.FileName : AnsiString();
}

}  // namespace

ExeJobProgress waitFormJobProgress() {
  ExeJobProgress p;
  // When the window is hidden, showWaitForm opens it with this label and maximum. When it is
  // already up, the label, maximum and bar are reset and repainted, so each later stage starts its
  // bar from empty.
  p.stage = [](const AnsiString& label, int maximum) {
    if (!WaitForm) return;
    if (!WaitForm->Visible()) {
      showWaitForm(label, maximum);
      return;
    }
    WaitForm->Label1->SetCaption(label);
    WaitForm->ProgressBar1->SetMax(maximum);
    WaitForm->ProgressBar1->SetPosition(0);
    WaitForm->Repaint();
  };
  p.relabel = [](const AnsiString& label) {
    if (WaitForm) WaitForm->Label1->SetCaption(label);
  };
  p.step = [](int position) { return waitFormStep(position); };
  return p;
}

// ---- TEXE2AVIForm ----------------------------------------------------------------

TEXE2AVIForm::TEXE2AVIForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TEXE2AVIForm"); }

void TEXE2AVIForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, RadioButton18);
  LAYOUT_COMPONENT(b, RadioButton19);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_COMPONENT(b, SaveDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

void TEXE2AVIForm::FormShow(TObject*) {
  startInWorkingFolder(*this);
  // When the form opens with a file already in Edit1, it is checked at once so that Label2 and
  // CheckBox1 match it.
  if (!Edit1->Text().IsEmpty()) checkFile();
}

void TEXE2AVIForm::FormClose(TObject*, TCloseAction&) { refreshFileList(); }

void TEXE2AVIForm::Button1Click(TObject*) {
  OpenDialog1->FileName = "";
  if (!OpenDialog1->Execute()) return;
  Edit1->SetText(OpenDialog1->FileName);
  checkFile();
}

void TEXE2AVIForm::checkFile() {
  const AnsiString path = Edit1->Text();
  AnsiString refusal = refusalOf(path);
  LxHeader h{};
  if (refusal.IsEmpty()) {
    BoxHost host;
    // A header out of the file, or one that plays no time, is damage.
    if (!readExePictureHeader(path, h, host) || h.msPerFrame < 1) refusal = exeDamagedText(path);
  }
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    Edit1->SetText("");
    return;
  }
  Label2->SetCaption(IntToStr(1000 / h.msPerFrame) + "帧/秒");
  // Expansion is offered only when hasCursor is exactly 1. Otherwise the box is unchecked before
  // it is disabled, so Button3Click never reads a check left over from an earlier file.
  if (h.hasCursor == 1) {
    CheckBox1->SetEnabled(true);
  } else {
    CheckBox1->SetChecked(false);
    CheckBox1->SetEnabled(false);
  }
}

void TEXE2AVIForm::Button2Click(TObject*) { Close(); }

void TEXE2AVIForm::Button3Click(TObject*) {
  const AnsiString source = Edit1->Text();
  if (source.IsEmpty()) {
    ShowMessage("请先选择要转换的文件");
    return;
  }
  ExeToAviOptions o;
  if (CheckBox1->Checked()) {
    // StrToIntDef turns text that is not a number into 0, which fails the range check. For example
    // " 5 " trims to 5 and passes, while "1" or "abc" is refused. Without the check box, expansion
    // keeps the default of ExeToAviOptions.
    o.expansion = StrToIntDef(Trim(Edit2->Text()), 0);
    if (o.expansion < 2 || o.expansion > 10) {
      ShowMessage("请输入2到10之间的整数");
      Edit2->SetFocus();
      Edit2->SelectAll();
      return;
    }
  }
  // The output is asked for only after the options pass. A cancelled dialog or a missing main form
  // ends here without a job.
  const AnsiString output = askOutput(*SaveDialog1);
  if (output.IsEmpty() || !MainForm) return;
  o.eightBit = RadioButton18->Checked();
  // A name of this tool's own: the WMV export unpacks to its own too.
  o.tempWav = systemTempFolder() + "vidorra_exe2avi.wav";
  WaitFormHost host;
  // The codec choice starts from the main form's kept aviCompressOptions, and this form's window
  // handle is the owner the output gets. The output and the painter live on the stack until the
  // job returns.
  AviFileOutput avi(MainForm->aviCompressOptions, Handle(), host);
  GdiCaptionPainter painter;
  exeToAviJob(source, output, o, avi, &painter, host, waitFormJobProgress());
  // These run whatever the job returned, so the progress window is renewed and the list refreshed
  // even after a failure.
  renewWaitForm();
  refreshFileList();
}

void TEXE2AVIForm::SpeedButton14Click(TObject*) {
  if (MainForm) openHelpTopic(*MainForm, "(工具)EXE转AVI.htm");
}

// F1 opens the same topic as the help button, and Result 0 marks the message handled.
void TEXE2AVIForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

// ---- TEXE2LXForm ----------------------------------------------------------------

TEXE2LXForm::TEXE2LXForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TEXE2LXForm"); }

void TEXE2LXForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_COMPONENT(b, SaveDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
}

// Unlike the AVI form, opening does not check a file already in Edit1.
void TEXE2LXForm::FormShow(TObject*) { startInWorkingFolder(*this); }

void TEXE2LXForm::FormClose(TObject*, TCloseAction&) { refreshFileList(); }

void TEXE2LXForm::Button1Click(TObject*) {
  OpenDialog1->FileName = "";
  if (!OpenDialog1->Execute()) return;
  Edit1->SetText(OpenDialog1->FileName);
  // The file is checked as soon as it is picked. A refused file is cleared from Edit1, so Button3
  // then asks for a file.
  const AnsiString refusal = refusalOf(Edit1->Text());
  if (refusal.IsEmpty()) return;
  ShowMessage(refusal);
  Edit1->SetText("");
}

void TEXE2LXForm::Button2Click(TObject*) { Close(); }

void TEXE2LXForm::Button3Click(TObject*) {
  const AnsiString source = Edit1->Text();
  if (source.IsEmpty()) {
    ShowMessage("请先选择要转换的文件");
    return;
  }
  const AnsiString output = askOutput(*SaveDialog1);
  if (output.IsEmpty()) return;
  WaitFormHost host;
  // This job takes only the two paths, the host and the progress, and needs neither the main form
  // nor any options.
  exeToLxJob(source, output, host, waitFormJobProgress());
  renewWaitForm();
  refreshFileList();
}

void TEXE2LXForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, "(工具)EXE转LX.htm");
  m.Result = 0;
}

// ---- TJmForm ----------------------------------------------------------------------

TJmForm::TJmForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TJmForm");
  // An edit control reports no click of its own: the button's release is one.
  Memo2->OnMouseUp = [this](TObject* sender, TMouseButton button, TShiftState, int, int) {
    // Only the left button counts as a click.
    if (button == mbLeft) Memo2Click(sender);
  };
}

void TJmForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, RadioButton1);
  LAYOUT_COMPONENT(b, RadioButton2);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Memo2);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// Reset on every show, so closing by Cancel or the title bar leaves 0. Only Button2Click sets 1,
// and the caller reads it after the form closes.
void TJmForm::FormShow(TObject*) { accepted = 0; }

void TJmForm::Button2Click(TObject*) {
  // A password is required only when RadioButton2 is chosen. The form then stays open with focus
  // on Edit1.
  if (RadioButton2->Checked() && Edit1->Text().IsEmpty()) {
    ShowMessage("请输入密码");
    Edit1->SetFocus();
    return;
  }
  accepted = 1;
  Close();
}

void TJmForm::Button1Click(TObject*) { Close(); }

void TJmForm::SpeedButton14Click(TObject*) {
  if (MainForm) openHelpTopic(*MainForm, "(实战)EXE加密.htm");
}

void TJmForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

void TJmForm::Memo2Click(TObject*) {
  if (!MainForm) return;
  // The page address comes from the main form and the update config's encryptToolPage. It is
  // widened for ShellExecuteW, which hands it to the shell's "Open" verb with this form's window
  // as owner.
  const AnsiString url = webPageUrl(*MainForm, defaultUpdateConfig().encryptToolPage.c_str());
  ShellExecuteW(Handle(), L"Open", Cp936ToWide(url).c_str(), L"", L"", SW_SHOWNORMAL);
}
