// The forms of the tools that read an EXE recording: TEXE2AVIForm
// ("EXE转成AVI") and TEXE2LXForm ("EXE转成LX"), opened by their menu gates
// with the file in Edit1, and TJmForm ("加密"), the protection's choice.
// Each gathers the user's choices and runs its job (convert/ExeTools)
// under the progress window. Windows only.
#pragma once

#include "Dialogs.h"
#include "ExeRewrite.h"
#include "Forms.h"
#include "StdControls.h"

// The progress window (TWaitForm) as the jobs report to it: a stage shows
// it (or moves its label and bar), a step pumps messages and answers false
// once the user closed it.
ExeJobProgress waitFormJobProgress();

class TEXE2AVIForm : public TForm {
public:
  explicit TEXE2AVIForm(TComponent* Owner);
  TEdit *Edit1 = nullptr, *Edit2 = nullptr;
  TLabel* Label2 = nullptr;
  TCheckBox* CheckBox1 = nullptr;
  TRadioButton *RadioButton18 = nullptr, *RadioButton19 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // "浏览": pick an EXE, then check it
  void Button2Click(TObject* Sender);  // close
  void Button3Click(TObject* Sender);  // convert
  void SpeedButton14Click(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  // The checks of the file in Edit1 (cleared when it is refused); its rate
  // into Label2, "自动扩帧" only for a recording with cursors.
  void checkFile();
};

class TEXE2LXForm : public TForm {
public:
  explicit TEXE2LXForm(TComponent* Owner);
  TEdit* Edit1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;
};

class TJmForm : public TForm {
public:
  explicit TJmForm(TComponent* Owner);
  TRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
  TEdit* Edit1 = nullptr;
  TMemo* Memo2 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  uint8_t accepted = 0;

  void FormShow(TObject* Sender);
  void Button2Click(TObject* Sender);  // OK
  void Button1Click(TObject* Sender);  // Cancel
  void SpeedButton14Click(TObject* Sender);
  void Memo2Click(TObject* Sender);    // the page of the site's protection tool

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;
};

extern TEXE2AVIForm* EXE2AVIForm;
extern TEXE2LXForm* EXE2LXForm;
extern TJmForm* JmForm;
