// The main window's tool menus: each command runs its gate (ToolGates) on
// the selected recording with the EXE probes of the formats library, then
// shows the refusal or hands the tool form its file and shows it modally.
// Nothing is done after the form closes. Windows only.
#include "ExeContainer.h"
#include "MainForm_win.h"
#include "ShellForms_win.h"
#include "ToolGates.h"

namespace {

// A probe that cannot open the file says so in a box.
class BoxHost : public FormatsHost {
public:
  // Any probe's message about the file appears in a message box.
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

template <class Form>
void showTool(Form* form) {
  // A form not created leaves the command doing nothing.
  if (form) form->ShowModal();
}
template <class Form>
void showToolWithEdit(Form* form, const AnsiString& file) {
  if (!form) return;
  // The path goes to Edit1 before showing; an empty path clears whatever the form showed last
  // time.
  form->Edit1->SetText(file);
  form->ShowModal();
}

void runGate(TMainForm& f, ToolGate gate) {
  BoxHost host;
  // The probes are built over the selection but only run if the gate asks them.
  FileExeProbes probes(f.currentFile, host);
  const GateOutcome g = runToolGate(gate, f.currentFile, f.wmvAvailable != 0, f.appDir, probes);
  // A refusal is shown instead of any form.
  if (!g.message.IsEmpty()) {
    ShowMessage(g.message);
    return;
  }
  switch (g.form) {
    case ToolForm::None: break;
    case ToolForm::AVIForm:
      if (!AVIForm) break;
      AVIForm->sourceFile = g.file;
      AVIForm->tempAvi = g.tempAvi;
      AVIForm->programFolder = g.programFolder;
      AVIForm->ShowModal();
      break;
    case ToolForm::AviChangeForm: showToolWithEdit(AviChangeForm, g.file); break;
    case ToolForm::AvihcForm: showTool(AvihcForm); break;
    case ToolForm::AVIjqForm:
      // fileName is set before ShowModal because the form's FormShow opens it.
      if (AVIjqForm) AVIjqForm->fileName = g.file;
      showTool(AVIjqForm);
      break;
    case ToolForm::EXE2AVIForm: showToolWithEdit(EXE2AVIForm, g.file); break;
    case ToolForm::EXE2LXForm: showToolWithEdit(EXE2LXForm, g.file); break;
    case ToolForm::EXEjqForm:
      if (EXEjqForm) EXEjqForm->fileName = g.file;
      showTool(EXEjqForm);
      break;
    case ToolForm::EXEhcForm: showTool(EXEhcForm); break;
    case ToolForm::DJExeForm: showTool(DJExeForm); break;
    case ToolForm::DJExeTqForm:
      if (DJExeTqForm) DJExeTqForm->fileName = g.file;
      showTool(DJExeTqForm);
      break;
    case ToolForm::LXjqForm:
      if (LXjqForm) LXjqForm->fileName = g.file;
      showTool(LXjqForm);
      break;
    case ToolForm::LXhcForm: showTool(LXhcForm); break;
    case ToolForm::WMVjqForm:
      // This form takes its path as wmvPath rather than fileName.
      if (WMVjqForm) WMVjqForm->wmvPath = g.file;
      showTool(WMVjqForm);
      break;
    case ToolForm::WMVhcForm: showTool(WMVhcForm); break;
    case ToolForm::AboutForm: showTool(AboutForm); break;
  }
}

}  // namespace

// Each menu command is one gate run over the main window's selection.
void TMainForm::AVI1Click(TObject*) { runGate(*this, ToolGate::AviDub); }
void TMainForm::AVI3Click(TObject*) { runGate(*this, ToolGate::AviConvert); }
void TMainForm::AVI4Click(TObject*) { runGate(*this, ToolGate::AviMerge); }
void TMainForm::AVIB1Click(TObject*) { runGate(*this, ToolGate::AviCut); }
void TMainForm::EXEAVI1Click(TObject*) { runGate(*this, ToolGate::ExeToAvi); }
void TMainForm::EXELX1Click(TObject*) { runGate(*this, ToolGate::ExeToLx); }
void TMainForm::EXE7Click(TObject*) { runGate(*this, ToolGate::ExeCut); }
void TMainForm::EXE8Click(TObject*) { runGate(*this, ToolGate::ExeMerge); }
void TMainForm::EXE3Click(TObject*) { runGate(*this, ToolGate::MultiExeMerge); }
void TMainForm::EXE4Click(TObject*) { runGate(*this, ToolGate::MultiExeExtract); }
void TMainForm::LX1Click(TObject*) { runGate(*this, ToolGate::LxCut); }
void TMainForm::LX2Click(TObject*) { runGate(*this, ToolGate::LxMerge); }
void TMainForm::WMVW1Click(TObject*) { runGate(*this, ToolGate::WmvCut); }
void TMainForm::WMV1Click(TObject*) { runGate(*this, ToolGate::WmvMerge); }
void TMainForm::A1Click(TObject*) { runGate(*this, ToolGate::About); }
