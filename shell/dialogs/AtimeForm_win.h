// TAtimeForm "显示时间 设置": the date/time caption's dialog, shown modally
// by the main form's "设置" beside "在每帧上显示时间". Its controls are the
// caption's settings: the position buttons, "透明", the box colour (Label4's
// font colour) and the font (the sample Label5's) act at once and stay on
// Cancel; the free coordinates (captionX, captionY) change only on OK. The
// recorder takes the style from here at each start; the settings file's
// lines 112-123 are read into it at the first show and written from it at
// close. Windows only.
#pragma once

#include "CommonControls.h"
#include "Dialogs.h"
#include "Forms.h"
#include "FrameCaptions.h"
#include "StdControls.h"

class SettingsFile;

class TAtimeForm : public TForm {
public:
  explicit TAtimeForm(TComponent* Owner);

  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr,
               *RadioButton4 = nullptr, *RadioButton5 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr;
  TLabel *Label4 = nullptr, *Label5 = nullptr;
  TCheckBox* CheckBox1 = nullptr;
  TPanel* Panel1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;
  TFontDialog* FontDialog1 = nullptr;
  TColorDialog* ColorDialog1 = nullptr;

  int captionX = 0, captionY = 0;  // the free position

  void FormShow(TObject* Sender);
  void Button2Click(TObject* Sender);  // OK
  void Button1Click(TObject* Sender);  // Cancel
  void Label5Click(TObject* Sender);   // the font dialog
  void Label4Click(TObject* Sender);   // the colour dialog

  // The checked position button, 1 to 5 (0 when none is).
  int position();
  void setPosition(int position);
  // What drawTimeCaption draws by.
  TimeCaptionStyle style();
  // Settings lines 112-123 into the controls (line 117 "0": only the
  // position and the free coordinates), and back.
  void loadSettings(const SettingsFile& s);
  void storeSettings(SettingsFile& s);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;
};

extern TAtimeForm* AtimeForm;
