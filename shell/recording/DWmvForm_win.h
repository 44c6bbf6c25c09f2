// TDWmvForm "直接录制WMV设置": the settings of a direct WMV recording.
// Created once at start-up; the main window keeps the six stored values
// (TMainForm::directWmvSettings, set.dat lines 101-106), which the form shows
// and, on "确认(&O)", stores back. The recorder reads settings() at every
// start: the stored values with the reduction and the speech codec as the
// form's controls hold them (neither is stored). Its OK rules are
// acceptWmvDialog (WmvSettings.h). Windows only.
#pragma once

#include "Forms.h"
#include "StdControls.h"
#include "WmvSettings.h"

class TDWmvForm : public TForm {
public:
  explicit TDWmvForm(TComponent* Owner);
  TCheckBox *CheckBox1 = nullptr, *CheckBox4 = nullptr;
  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
               *RadioButton4 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr,
               *RadioButton7 = nullptr;
  TLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;
  TComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
  TMemo* Memo1 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;

  // What a direct WMV recording starts with.
  WmvSettings settings() const;

  void FormShow(TObject* Sender);
  void RadioButton4Click(TObject* Sender);  // a reduced or typed size is video
  void RadioButton5Click(TObject* Sender);
  void RadioButton6Click(TObject* Sender);  // VBR: the bit-rate group is off
  void RadioButton7Click(TObject* Sender);  // CBR: it is on
  void ComboBox2Select(TObject* Sender);    // a preset fills the typed size
  void Button1Click(TObject* Sender);       // "确认(&O)"
  void Button2Click(TObject* Sender);       // "取消(&C)"
  void SpeedButton1Click(TObject* Sender);  // "说明"

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void enableBitRate(bool on);
};

extern TDWmvForm* DWmvForm;
