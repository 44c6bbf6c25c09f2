// TMakeFlashForm "生成FLASH", the options of "EXE转成FLASH": sound (MP3
// stream or event sounds), automatic frame expansion, the size in the web
// page, looping, the loading bar with its preload percent and the control
// bar. Created once at start-up and reused, so its controls keep their
// states; the export prepares it and reads it directly
// (FlashExport_win.cpp). Its rules are FlashExportRules. Windows only.
#pragma once

#include <cstdint>

#include "Forms.h"
#include "StdControls.h"

class TMakeFlashForm : public TForm {
public:
  explicit TMakeFlashForm(TComponent* Owner);
  TCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
            *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr;
  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label4 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr;
  TButton *Button2 = nullptr, *Button3 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;

  uint8_t accepted = 0;      // 1 after "确定(&Y)" passed its checks; cleared on show
  int32_t expandFactor = 1;  // 1 unless sound and expansion are both chosen
  int32_t sourceFps = 10;    // the recording's frames a second, set before showing

  void FormShow(TObject* Sender);
  void CheckBox1Click(TObject* Sender);  // "附带声音": the sound choices follow it
  void CheckBox6Click(TObject* Sender);  // "Loading 进度条": the percent and the control bar follow it
  void Button3Click(TObject* Sender);    // "确定(&Y)"
  void Button2Click(TObject* Sender);    // "取消(&C)"
  void SpeedButton14Click(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;
};

extern TMakeFlashForm* MakeFlashForm;
