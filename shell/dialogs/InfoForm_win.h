// TInfoForm "设置自设信息": the custom caption's dialog, shown modally by the
// main form's caption button (and, with a picture size, by the EXE caption
// editor). OK checks the edits (CaptionDialogs) and, when the picture size is
// known, writes a corner caption's coordinates into Edit1/Edit2; Label5's
// font is the caption font. Windows only.
#pragma once

#include "Dialogs.h"
#include "Forms.h"
#include "FrameCaptions.h"
#include "StdControls.h"
#include "CommonControls.h"

class TInfoForm : public TForm {
public:
  explicit TInfoForm(TComponent* Owner);

  TRadioButton *RadioButton4 = nullptr, *RadioButton5 = nullptr, *RadioButton6 = nullptr,
               *RadioButton7 = nullptr, *RadioButton8 = nullptr;
  TEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr;
  TLabel* Label5 = nullptr;
  TPanel* Panel1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;
  TFontDialog* FontDialog1 = nullptr;

  uint8_t accepted = 0;
  int frameWidth = 0, frameHeight = 0;  // 0: the picture size is not known

  void FormShow(TObject* Sender);
  void Button2Click(TObject* Sender);  // OK
  void Button1Click(TObject* Sender);  // Cancel
  void Label5Click(TObject* Sender);   // the font dialog

  // The checked position button as infoCorner (0 free, 1-4 the corners), and back.
  int corner();
  void setCorner(int corner);
  // Label5's font as the caption keeps it, and back.
  CaptionFont captionFont();
  void setCaptionFont(const CaptionFont& font);
  // Edit3's text as it is stored: at most 39 bytes of whole characters.
  AnsiString infoText();

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;
};

extern TInfoForm* InfoForm;

// The help topic of both caption dialogs.
extern const char* const kCaptionHelpTopic;
