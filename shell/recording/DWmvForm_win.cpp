// TDWmvForm; see the header.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "DWmvForm_win.h"

#include "SysUtils.h"
#include "WmvExportRules.h"
#include "WmvOutput.h"

// Loads the layout, then fills Memo1 with a notice about recording errors followed by
// kWmvHotfixAddress.
TDWmvForm::TDWmvForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TDWmvForm");
  Memo1->SetText(AnsiString("如果录制时出错,可能是你的电脑上安装的 Windows Media Player 11 软件有一个补丁(KB932390)没有打上,"
                            "请到下面网址下载补丁安装:\r\n") +
                 kWmvHotfixAddress);
}

// Binds each named control of the layout to its field and each named event to its handler.
void TDWmvForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, CheckBox4);
  LAYOUT_COMPONENT(b, RadioButton1);
  LAYOUT_COMPONENT(b, RadioButton2);
  LAYOUT_COMPONENT(b, RadioButton3);
  LAYOUT_COMPONENT(b, RadioButton4);
  LAYOUT_COMPONENT(b, RadioButton5);
  LAYOUT_COMPONENT(b, RadioButton6);
  LAYOUT_COMPONENT(b, RadioButton7);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Edit3);
  LAYOUT_COMPONENT(b, ComboBox1);
  LAYOUT_COMPONENT(b, ComboBox2);
  LAYOUT_COMPONENT(b, Memo1);
  LAYOUT_COMPONENT(b, GroupBox1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, RadioButton4Click);
  LAYOUT_HANDLER(b, RadioButton5Click);
  LAYOUT_HANDLER(b, RadioButton6Click);
  LAYOUT_HANDLER(b, RadioButton7Click);
  LAYOUT_HANDLER(b, ComboBox2Select);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, SpeedButton1Click);
}

// Starts from the main form's stored lines, or from default WmvSettings when MainForm is null,
// then takes the reduction and speech codec from the controls. An index outside
// 0..kWmvReductionCount-1, such as -1 with nothing selected, gives reduction 0.
WmvSettings TDWmvForm::settings() const {
  WmvSettings s = MainForm ? readWmvSettingsLines(MainForm->directWmvSettings) : WmvSettings();
  const int reduction = ComboBox1->ItemIndex();
  s.reduction = reduction >= 0 && reduction < kWmvReductionCount ? reduction : 0;
  s.speechCodec = CheckBox4->Checked();
  return s;
}

// Switches the group box, the rate radios, the rate edit and its labels together; FormShow and
// RadioButton6/7 decide whether they are usable.
void TDWmvForm::enableBitRate(bool on) {
  GroupBox1->SetEnabled(on);
  for (TControl* c : {static_cast<TControl*>(RadioButton1), static_cast<TControl*>(RadioButton2),
                      static_cast<TControl*>(Edit2), static_cast<TControl*>(Label2), static_cast<TControl*>(Label3),
                      static_cast<TControl*>(Label4)})
    c->SetEnabled(on);
}

// Reloads the radios and CheckBox1 from settings() on every show, so choices left by a cancelled
// dialog give way to the stored values. CheckBox1 is checked when screenContent is 0.
void TDWmvForm::FormShow(TObject*) {
  const WmvSettings s = settings();
  CheckBox1->SetChecked(s.screenContent == 0);
  if (s.bitRateMode == WmvSettings::variableBitRate) {
    RadioButton6->SetChecked(true);
  } else {
    // Constant rate: RadioButton2 for a typed rate, RadioButton1 otherwise.
    RadioButton7->SetChecked(true);
    (s.bitRateMode == WmvSettings::typedBitRateMode ? RadioButton2 : RadioButton1)->SetChecked(true);
  }
  enableBitRate(s.bitRateMode != WmvSettings::variableBitRate);
  (s.sizeMode == WmvSettings::reducedSize ? RadioButton4
   : s.sizeMode == WmvSettings::typedSize ? RadioButton5
                                          : RadioButton3)
      ->SetChecked(true);
  // A zero value leaves the edit's text as it was.
  if (s.typedWidth) Edit1->SetText(IntToStr(s.typedWidth));
  if (s.typedHeight) Edit3->SetText(IntToStr(s.typedHeight));
  if (s.typedBitRate) Edit2->SetText(IntToStr(s.typedBitRate));
  // settings() already reads a missing selection as reduction 0; selecting item 0 makes the box
  // agree.
  if (ComboBox1->ItemIndex() < 0) ComboBox1->SetItemIndex(0);
}

void TDWmvForm::RadioButton4Click(TObject*) { CheckBox1->SetChecked(true); }
void TDWmvForm::RadioButton5Click(TObject*) { CheckBox1->SetChecked(true); }
void TDWmvForm::RadioButton6Click(TObject*) { enableBitRate(false); }
void TDWmvForm::RadioButton7Click(TObject*) { enableBitRate(true); }

// The presets are the WMV export's: "320*240(MP4)" is 320 x 240 in both.
void TDWmvForm::ComboBox2Select(TObject*) {
  // Any index outside the preset table, including -1, changes nothing. A preset also switches to
  // the typed size and checks CheckBox1.
  const int i = ComboBox2->ItemIndex();
  if (i < 0 || i >= kWmvSizePresetCount) return;
  Edit1->SetText(IntToStr(kWmvSizePresets[i].width));
  Edit3->SetText(IntToStr(kWmvSizePresets[i].height));
  RadioButton5->SetChecked(true);
  CheckBox1->SetChecked(true);
}

void TDWmvForm::Button1Click(TObject*) {
  // Without the main form nothing is checked and the dialog stays open.
  if (!MainForm) return;
  WmvDialogInput in;
  in.videoContent = CheckBox1->Checked();
  in.constantRate = RadioButton7->Checked();
  in.typedRate = RadioButton2->Checked();
  in.rateText = Edit2->Text();
  in.sizeMode = RadioButton4->Checked()   ? WmvSettings::reducedSize
                : RadioButton5->Checked() ? WmvSettings::typedSize
                                          : WmvSettings::sourceSize;
  in.widthText = Edit1->Text();
  in.heightText = Edit3->Text();
  // The current settings() are the base, so the reduction and speech codec follow the controls.
  const WmvDialogVerdict v = acceptWmvDialog(settings(), in);
  // CheckBox1 takes the verdict's value even when the input is refused.
  CheckBox1->SetChecked(v.videoContent);
  if (!v.accepted) {
    ShowMessage("输入有误,请修改");
    // Width focuses Edit1, Height focuses Edit3, and any other field focuses the rate edit Edit2.
    TEdit* edit = v.focus == WmvDialogField::Width ? Edit1 : v.focus == WmvDialogField::Height ? Edit3 : Edit2;
    edit->SetFocus();
    edit->SelectAll();
    return;
  }
  // Written to the main form only after acceptance; then the dialog closes.
  writeWmvSettingsLines(v.settings, MainForm->directWmvSettings);
  Close();
}

void TDWmvForm::Button2Click(TObject*) { Close(); }

void TDWmvForm::SpeedButton1Click(TObject*) {
  if (MainForm) openHelpTopic(*MainForm, "(录像模式)基本设置.htm#3.如果要直接录制生成WMV动画");
}

// A help request opens the same topic as SpeedButton1.
void TDWmvForm::HelpRequested(TMessage& m) {
  SpeedButton1Click(this);
  m.Result = 0;
}
