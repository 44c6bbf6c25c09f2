// The AVI tools' forms, each opened modally by its menu gate (ToolGates):
//   TAvihcForm     "AVI合成": 2 to 10 AVIs of one codec, picture size (and,
//                  for their sound, rate) joined in the list's order; the
//                  compressed pictures are copied sample by sample with
//                  their key-frame flags, the sound block by block, a PCM
//                  track shorter than its picture followed by silence;
//   TAviChangeForm "AVI转换": an AVI saved again with its picture, sound or
//                  both compressed anew (the platform's options dialog),
//                  then, for MP3 sound, the picture's frame rate set so
//                  that it ends with the sound (the forced sync).
// The decisions are edit/AviJoin. Windows only.
#pragma once

#include <memory>

#include "Dialogs.h"
#include "Forms.h"
#include "JoinList_win.h"
#include "StdControls.h"

// A close asked for while the form's job runs (the job pumps messages):
// true when it was refused with `refusal`. A modal form would only close
// once the job's handler returns; the user is told instead.
bool refuseCloseWhileBusy(TMessage& m, bool busy, const char* refusal);

class TAvihcForm : public TJoinListForm {
public:
  explicit TAvihcForm(TComponent* Owner);
  ~TAvihcForm() override;
  TLabel *Label3 = nullptr, *Label4 = nullptr;

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void Button3Click(TObject* Sender) override;  // 关闭
  // Refuses the close box and Alt+F4 while a merge runs.
  void Dispatch(TMessage& Message) override;

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  class Join;  // the list and the join (JoinList_win.h)
  std::unique_ptr<Join> join_;
  bool merging_ = false;  // the form refuses to close meanwhile
};

class TAviChangeForm : public TForm {
public:
  explicit TAviChangeForm(TComponent* Owner);
  TEdit* Edit1 = nullptr;
  TLabel *Label4 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
  TCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // 浏览
  void Button2Click(TObject* Sender);  // 关闭
  void Button3Click(TObject* Sender);  // 转换
  void SpeedButton14Click(TObject* Sender);
  // Refuses the close box and Alt+F4 while a conversion runs.
  void Dispatch(TMessage& Message) override;

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void readCodecs();
  bool converting_ = false;
};
