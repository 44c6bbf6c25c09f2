// TASFSetForm; see the header.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "ASFSetForm_win.h"
#include "Commands_win.h"

// Round-trips the dialog's controls through a WmvSetForm value: controls() reads them into it, a
// rule from WmvExportRules changes it, and show() writes it back, so each handler is read, change,
// write. FormShow applies the suggestions for msPerFrame and hasCursor this way, and the size
// presets and quick buttons use their own rules. Button1Click lets confirmWmvSetForm validate and
// copies its result into the public result fields before closing. accepted becomes 1 only there,
// while a show and Cancel reset it. fps_ and suggestedVideoCodec travel inside the value rather
// than in any control.
TASFSetForm::TASFSetForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TASFSetForm"); }

void TASFSetForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, CheckBox2);
  LAYOUT_COMPONENT(b, CheckBox3);
  LAYOUT_COMPONENT(b, CheckBox4);
  LAYOUT_COMPONENT(b, RadioButton1);
  LAYOUT_COMPONENT(b, RadioButton2);
  LAYOUT_COMPONENT(b, RadioButton3);
  LAYOUT_COMPONENT(b, RadioButton4);
  LAYOUT_COMPONENT(b, RadioButton5);
  LAYOUT_COMPONENT(b, RadioButton6);
  LAYOUT_COMPONENT(b, RadioButton7);
  LAYOUT_COMPONENT(b, RadioButton8);
  LAYOUT_COMPONENT(b, RadioButton9);
  LAYOUT_COMPONENT(b, ComboBox1);
  LAYOUT_COMPONENT(b, ComboBox2);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Edit3);
  LAYOUT_COMPONENT(b, Edit4);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, Label7);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, Button5);
  LAYOUT_COMPONENT(b, Button6);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, ComboBox2Select);
  LAYOUT_HANDLER(b, RadioButton6Click);
  LAYOUT_HANDLER(b, RadioButton7Click);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, Button5Click);
  LAYOUT_HANDLER(b, Button6Click);
  LAYOUT_HANDLER(b, SpeedButton1Click);
}

WmvSetForm TASFSetForm::controls() const {
  WmvSetForm f;
  f.videoCodec = CheckBox1->Checked();
  // RadioButton4 gives 1, RadioButton5 gives 2, and anything else gives 0, which show() maps back
  // to RadioButton3, so reading and writing round-trip.
  f.sizeChoice = RadioButton4->Checked() ? 1 : RadioButton5->Checked() ? 2 : 0;
  f.divisorIndex = ComboBox1->ItemIndex();
  f.widthText = Edit1->Text();
  f.heightText = Edit3->Text();
  f.followMouse = RadioButton9->Checked();
  // Only RadioButton8's enabled state is read; show() enables or disables both placement buttons
  // from this one flag.
  f.placementEnabled = RadioButton8->Enabled();
  f.expand = CheckBox2->Checked();
  // CheckBox2's enabled state alone stands for the expand group; show() applies it to Edit4 as
  // well.
  f.expandEnabled = CheckBox2->Enabled();
  f.multiplierText = Edit4->Text();
  f.rateLabel = Label7->Caption();
  f.cbr = RadioButton7->Checked();
  f.manualBitRate = RadioButton2->Checked();
  f.bitRateText = Edit2->Text();
  f.antiFlicker = CheckBox3->Checked();
  f.antiFlickerEnabled = CheckBox3->Enabled();
  f.speechCodec = CheckBox4->Checked();
  f.fps = fps_;
  f.suggestedVideoCodec = suggestedVideoCodec != 0;
  return f;
}

void TASFSetForm::show(const WmvSetForm& f) {
  CheckBox1->SetChecked(f.videoCodec);
  (f.sizeChoice == 1 ? RadioButton4 : f.sizeChoice == 2 ? RadioButton5 : RadioButton3)->SetChecked(true);
  ComboBox1->SetItemIndex(f.divisorIndex);
  Edit1->SetText(f.widthText);
  Edit3->SetText(f.heightText);
  (f.followMouse ? RadioButton9 : RadioButton8)->SetChecked(true);
  RadioButton8->SetEnabled(f.placementEnabled);
  RadioButton9->SetEnabled(f.placementEnabled);
  CheckBox2->SetChecked(f.expand);
  CheckBox2->SetEnabled(f.expandEnabled);
  Edit4->SetEnabled(f.expandEnabled);
  Edit4->SetText(f.multiplierText);
  Label7->SetCaption(f.rateLabel);
  (f.cbr ? RadioButton7 : RadioButton6)->SetChecked(true);
  (f.manualBitRate ? RadioButton2 : RadioButton1)->SetChecked(true);
  Edit2->SetText(f.bitRateText);
  CheckBox3->SetChecked(f.antiFlicker);
  CheckBox3->SetEnabled(f.antiFlickerEnabled);
  CheckBox4->SetChecked(f.speechCodec);
  fps_ = f.fps;
  suggestedVideoCodec = f.suggestedVideoCodec ? 1 : 0;
  // Re-derives the bit-rate group's enabled state from the cbr value just written.
  RadioButton7Click(this);
}

void TASFSetForm::FormShow(TObject*) {
  // Starts from the controls as the last showing left them and lets the rule overwrite what the
  // new inputs decide.
  WmvSetForm f = controls();
  // Only hasCursor equal to 1 counts as a recording with a cursor.
  showWmvSetForm(f, msPerFrame, hasCursor == 1);
  show(f);
  // Closing without confirming leaves accepted at 0 for the caller.
  accepted = 0;
}

void TASFSetForm::ComboBox2Select(TObject*) {
  WmvSetForm f = controls();
  chooseWmvSizePreset(f, ComboBox2->ItemIndex());
  show(f);
}

// The bit-rate group follows the constant bit rate.
void TASFSetForm::RadioButton6Click(TObject*) { RadioButton7Click(this); }
// Both VBR and CBR clicks end here: the group is enabled exactly when RadioButton7 is checked.
void TASFSetForm::RadioButton7Click(TObject*) {
  const bool on = RadioButton7->Checked();
  RadioButton1->SetEnabled(on);
  RadioButton2->SetEnabled(on);
  Edit2->SetEnabled(on);
  Label4->SetEnabled(on);
}

void TASFSetForm::quick(WmvQuickButton button) {
  WmvSetForm f = controls();
  pressWmvQuickButton(f, button);
  show(f);
}
void TASFSetForm::Button3Click(TObject*) { quick(WmvQuickButton::PlayOnComputer); }
void TASFSetForm::Button4Click(TObject*) { quick(WmvQuickButton::BurnDvd); }
void TASFSetForm::Button5Click(TObject*) { quick(WmvQuickButton::ShareOnline); }
void TASFSetForm::Button6Click(TObject*) { quick(WmvQuickButton::VideoSite); }

void TASFSetForm::Button1Click(TObject*) {
  WmvSetForm f = controls();
  // The rule may change f as well as judge it, which is why show() follows whether or not it
  // accepted.
  const WmvSetResult r = confirmWmvSetForm(f, sourceWidth, sourceHeight, msPerFrame);
  show(f);  // a scaled whole picture switched the video codec and anti-flicker on
  if (!r.accepted) {
    ShowMessage(r.message);
    TEdit* edit = nullptr;
    // Divisor errors focus ComboBox1, the four text fields focus and select their edit, and any
    // other field moves no focus.
    switch (r.focus) {
      case WmvSetField::Multiplier: edit = Edit4; break;
      case WmvSetField::Width: edit = Edit1; break;
      case WmvSetField::Height: edit = Edit3; break;
      case WmvSetField::BitRate: edit = Edit2; break;
      default: break;
    }
    if (edit) {
      edit->SetFocus();
      edit->SelectAll();
    } else if (r.focus == WmvSetField::Divisor) {
      ComboBox1->SetFocus();
    }
    // On refusal no result field is touched and the dialog stays open.
    return;
  }
  accepted = 1;
  screenCodec = r.screenCodec ? 1 : 0;
  sizeMode = r.sizeMode;
  outputWidth = r.outputWidth;
  outputHeight = r.outputHeight;
  frameMultiplier = r.frameMultiplier;
  manualBitRate = r.manualBitRate ? 1 : 0;
  bitRate = r.bitRate;
  followMouse = r.followMouse ? 1 : 0;
  // The inputs are overwritten with the frame size the rule settled on.
  sourceWidth = r.frameWidth;
  sourceHeight = r.frameHeight;
  Close();
}

void TASFSetForm::Button2Click(TObject*) {
  accepted = 0;
  Close();
}

void TASFSetForm::SpeedButton1Click(TObject*) {
  // Needs MainForm, because the topic is opened through it.
  if (MainForm) openHelpTopic(*MainForm, "(实战)生成WMV动画.htm");
}

void TASFSetForm::HelpRequested(TMessage& m) {
  SpeedButton1Click(this);
  // Result 0 marks the help request as handled.
  m.Result = 0;
}
