// TEXESetForm "EXE播放设置": edits the main form's playback-settings
// template (TMainForm::playSettings) in place. Its caller creates it, sets
// the mode, shows it modally, reads `accepted` and frees it:
//   the recording page's "设置" (TMainForm::SpeedButton12Click): the
//     defaults of EXEs recorded directly (directRecording 1), kept in set.dat;
//   the generate page's EXE output: the settings of the EXE about to be
//     written, kept in set.dat;
//   "修改EXE播放设置": the settings of an existing EXE (existingExe 1), which
//     the caller has loaded into the template and restores afterwards; not
//     kept in set.dat.
// The rules live in ExeSetRules; the handlers copy the controls into its
// record, apply a rule and copy the record back. Windows only.
#pragma once

#include <cstdint>
#include <memory>

#include "CommonControls.h"
#include "Dialogs.h"
#include "ExeLayout.h"
#include "ExeSetRules.h"
#include "Forms.h"
#include "StdControls.h"

class TEXESetForm : public TForm {
public:
  explicit TEXESetForm(TComponent* Owner);

  TShape* Shape1 = nullptr;
  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr, *RadioButton4 = nullptr,
               *RadioButton5 = nullptr, *RadioButton6 = nullptr, *RadioButton7 = nullptr, *RadioButton8 = nullptr,
               *RadioButton9 = nullptr, *RadioButton10 = nullptr, *RadioButton11 = nullptr,
               *RadioButton12 = nullptr, *RadioButton13 = nullptr, *RadioButton14 = nullptr,
               *RadioButton15 = nullptr, *RadioButton16 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr;  // "X:", "Y:", "标题："
  TCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr,
            *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr, *CheckBox8 = nullptr,
            *CheckBox9 = nullptr, *CheckBox10 = nullptr, *CheckBox16 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;  // "取消(&C)", "确定(&Y)", "默认设置"
  TSpeedButton* SpeedButton14 = nullptr;                               // "说明"
  TColorDialog* ColorDialog1 = nullptr;

  // Set by the caller before ShowModal.
  uint8_t existingExe = 0, directRecording = 0;
  uint8_t exeHasSound = 0;      // existing EXE: it has a sound track
  AnsiString sourceExePath;     // existing EXE: its path
  // 1 when "确定(&Y)" stored the settings and wrote no new file.
  uint8_t accepted = 0;
  // 1 from the end of the show until the close.
  uint8_t shown = 0;
  // The template as the show found it (an existing EXE's own settings).
  ExePlaySettings settingsAtShow;
  // Where a recoded copy of an existing EXE is saved; made by the show,
  // freed by the close.
  std::unique_ptr<TSaveDialog> saveDialog;

  void FormCreate(TObject* Sender);
  // Button3 as the sender reloads the controls only: no new settingsAtShow,
  // no change of what is enabled.
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button2Click(TObject* Sender);  // "确定(&Y)"
  void Button1Click(TObject* Sender);  // "取消(&C)"
  void Button3Click(TObject* Sender);  // "默认设置": set.def
  void Shape1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void CheckBox7Click(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
  void CheckBox2Click(TObject* Sender);
  void RadioButton7Click(TObject* Sender);   // also 11, 12 and 16
  void RadioButton13Click(TObject* Sender);  // also 14
  void RadioButton9Click(TObject* Sender) {}
  void RadioButton10Click(TObject* Sender) {}
  void CheckBox16Click(TObject* Sender) {}
  void SpeedButton14Click(TObject* Sender);  // "说明"

  // Writes the existing EXE at source again as target with the settings
  // (its pictures and sound recoded as they say); false when it failed.
  bool rewriteExe(const AnsiString& source, const AnsiString& target, const ExePlaySettings& settings);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  ExeSetMode mode() const;
  ExeSetControls controls();
  void showControls(const ExeSetControls& c);
  // The existing EXE's branch of "确定(&Y)" when it must be recoded.
  void saveRecodedExe();
  bool applying_ = false;  // the controls are being set: their clicks are not the user's
};
