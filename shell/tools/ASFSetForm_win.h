// TASFSetForm "EXE转成WMV设置", the settings of "EXE转成WMV/ASF": codec kind,
// output size and how a smaller picture is made, frame multiplication, bit
// rate, anti-flicker and speech coding of the sound. Created once at
// start-up and reused, so its controls keep their states; the export
// (WmvExport_win.cpp) sets the inputs and the suggestions in CheckBox1 and
// Edit2 before showing it modally and reads the results afterwards. Its
// rules are WmvExportRules. Windows only.
#pragma once

#include <cstdint>

#include "Forms.h"
#include "StdControls.h"
#include "WmvExportRules.h"

class TASFSetForm : public TForm {
public:
  explicit TASFSetForm(TComponent* Owner);
  TCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr,
               *RadioButton5 = nullptr, *RadioButton6 = nullptr, *RadioButton7 = nullptr, *RadioButton8 = nullptr,
               *RadioButton9 = nullptr;
  TComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
  TLabel *Label4 = nullptr, *Label7 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr;
  TSpeedButton* SpeedButton1 = nullptr;

  // Inputs, set before showing.
  int32_t sourceWidth = 0, sourceHeight = 0;  // replaced by the output size when following the cursor
  int32_t msPerFrame = 100;
  uint8_t hasCursor = 0;
  // Results.
  uint8_t accepted = 0;             // 1 after "确认(&O)"
  uint8_t screenCodec = 1;          // 1: CheckBox1 off
  uint8_t suggestedVideoCodec = 0;  // CheckBox1 as it was shown
  int32_t sizeMode = 0;             // 0 source size, 1 divided, 2 set
  int32_t outputWidth = 0, outputHeight = 0;
  int32_t frameMultiplier = 1;
  int32_t manualBitRate = 0;
  int32_t bitRate = 0;  // bit/s, 0 variable
  int32_t followMouse = 0;

  void FormShow(TObject* Sender);
  void ComboBox2Select(TObject* Sender);   // a size preset
  void RadioButton6Click(TObject* Sender);  // VBR: the bit-rate group off
  void RadioButton7Click(TObject* Sender);  // CBR: the bit-rate group on
  void Button3Click(TObject* Sender);       // "用于在电脑上直接播放"
  void Button4Click(TObject* Sender);       // "用于刻录成DVD光盘"
  void Button5Click(TObject* Sender);       // "用于上传到视频分享网站"
  void Button6Click(TObject* Sender);       // the video site: as Button3
  void Button1Click(TObject* Sender);       // "确认(&O)"
  void Button2Click(TObject* Sender);       // "取消(&C)"
  void SpeedButton1Click(TObject* Sender);  // "说明"

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  // The controls as the rules see them, and back.
  WmvSetForm controls() const;
  void show(const WmvSetForm& f);
  void quick(WmvQuickButton button);
  int fps_ = 0;
};

extern TASFSetForm* ASFSetForm;
