// TMakeFlashForm; see the header.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "MakeFlashForm_win.h"

#include "FlashExportRules.h"

TMakeFlashForm::TMakeFlashForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TMakeFlashForm"); }

void TMakeFlashForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, CheckBox2);
  LAYOUT_COMPONENT(b, CheckBox3);
  LAYOUT_COMPONENT(b, CheckBox4);
  LAYOUT_COMPONENT(b, CheckBox5);
  LAYOUT_COMPONENT(b, CheckBox6);
  LAYOUT_COMPONENT(b, CheckBox7);
  LAYOUT_COMPONENT(b, RadioButton1);
  LAYOUT_COMPONENT(b, RadioButton2);
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, CheckBox1Click);
  LAYOUT_HANDLER(b, CheckBox6Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// Clears the answer of an earlier showing and reapplies the sound choices, since the form is
// reused with its controls' states.
void TMakeFlashForm::FormShow(TObject*) {
  accepted = 0;
  CheckBox1Click(this);
}

void TMakeFlashForm::CheckBox1Click(TObject*) {
  // The choices depend on "附带声音" and on whether the main window has MP3 support.
  const FlashSoundChoices c = flashSoundChoices(CheckBox1->Checked(), MainForm && MainForm->mp3Available != 0);
  RadioButton1->SetEnabled(c.streamEnabled);
  RadioButton2->SetEnabled(c.eventEnabled);
  // Event sounds may be checked here but never unchecked, so the user's stream choice stays when
  // still allowed.
  if (c.checkEvent) RadioButton2->SetChecked(true);
}

void TMakeFlashForm::CheckBox6Click(TObject*) {
  const bool loading = CheckBox6->Checked();
  // The control bar is checked and enabled only while the loading bar is; unticking the loading
  // bar also unticks it.
  CheckBox7->SetChecked(loading);
  CheckBox7->SetEnabled(loading);
  Label1->SetEnabled(loading);
  Edit1->SetEnabled(loading);
  Label4->SetEnabled(loading);
}

void TMakeFlashForm::Button3Click(TObject*) {
  FlashOptionsInput in;
  in.percentText = Edit1->Text();
  in.percentEnabled = Edit1->Enabled();
  in.withSound = CheckBox1->Checked();
  in.autoExpand = CheckBox2->Checked();
  in.factorText = Edit2->Text();
  in.sourceFps = sourceFps;
  const FlashOptionsVerdict v = checkFlashOptions(in);
  // Stored even when the options are refused.
  expandFactor = v.expandFactor;
  if (!v.accepted) {
    ShowMessage(v.message);
    // The focus goes to the field the verdict names: the preload percent or the expansion factor.
    TEdit* edit = v.focus == FlashOptionsField::Percent ? Edit1 : Edit2;
    edit->SetFocus();
    edit->SelectAll();
    return;
  }
  // Set only here, so closing by "取消(&C)" or the window leaves it 0 for the export to read.
  accepted = 1;
  Close();
}

void TMakeFlashForm::Button2Click(TObject*) { Close(); }

void TMakeFlashForm::SpeedButton14Click(TObject*) {
  if (MainForm) openHelpTopic(*MainForm, "(实战)制作FLASH录像.htm");
}

void TMakeFlashForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  // F1 opens the same help topic as the speed button.
  m.Result = 0;
}
