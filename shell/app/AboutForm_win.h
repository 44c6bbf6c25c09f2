// TAboutForm ("关于"), the about box: the product's title, version and build,
// its picture, the web address and the contact address as links, and an
// OK button. Shown modally from the help menu's "关于(&A)". The addresses
// are the configured ones (UpdateConfig): the site of the first host and the
// maker's contact address. Windows only.
#pragma once

#include "CommonControls.h"
#include "Forms.h"
#include "StdControls.h"

class TAboutForm : public TForm {
public:
  explicit TAboutForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TAboutForm"); }
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;  // the product title
  TLabel* Label2 = nullptr;  // version
  TLabel* Label8 = nullptr;  // build
  TLabel* Label5 = nullptr;  // the web address
  TLabel* Label6 = nullptr;  // the contact address
  TLabel* Label9 = nullptr;  // the contact line: writes to the contact address too
  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;  // "确定(&Y)"

  void FormCreate(TObject* Sender);
  void Label5Click(TObject* Sender);
  void Label6Click(TObject* Sender);
  void Button1Click(TObject* Sender) { Close(); }

protected:
  void DeclareMembers(TFormBinder& b) override;
};

extern TAboutForm* AboutForm;
