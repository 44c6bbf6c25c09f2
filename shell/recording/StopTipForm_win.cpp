// The stop tip (see StopTipForm_win.h).
#include "StopTipForm_win.h"

#include "MainForm_win.h"
#include "SettingsControls_win.h"
#include "StopKeyText.h"

TTsForm* TsForm = nullptr;

TTsForm::TTsForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TTsForm"); }

void TTsForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, Button1);
}

void showStopKeyTip(TMainForm& main) {
  const AnsiString path = settingsPath(main);
  SettingsFile settings;
  settings.loadFromFile(path);
  if (settings.stopTipDismissed()) return;
  // The form is created for the first tip only and reused at later starts.
  if (!TsForm) Application->CreateForm(TsForm);
  TsForm->Label2->SetCaption(spellStopKey(settings.hotKeys()));
  // The main form comes to the screen before ShowModal, which returns only when the tip is closed.
  main.Show();
  TsForm->ShowModal();
  // An unticked box leaves set.dat as it was, so the tip comes again.
  if (!TsForm->CheckBox1->Checked()) return;
  try {
    rewriteStopTipDismissed(path);
  } catch (const Exception&) {
    // The tip simply comes again next time.
  }
}
