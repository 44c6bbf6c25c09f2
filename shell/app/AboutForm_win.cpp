// The about box (see AboutForm_win.h).
#include "AboutForm_win.h"

#include <shellapi.h>

#include "MainForm_win.h"
#include "ProgramPictures_win.h"
#include "SysUtils.h"
#include "UpdateConfig.h"

// Stays null until the about box is created.
TAboutForm* AboutForm = nullptr;

namespace {

// The address is converted from CP936 to UTF-16. The shell's result is not checked.
void openInShell(HWND owner, const AnsiString& address) {
  ShellExecuteW(owner, L"Open", Cp936ToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

void TAboutForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, Label8);
  LAYOUT_COMPONENT(b, Label5);
  LAYOUT_COMPONENT(b, Label6);
  LAYOUT_COMPONENT(b, Label9);
  LAYOUT_COMPONENT(b, Memo1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_HANDLER(b, FormCreate);
  LAYOUT_HANDLER(b, Label5Click);
  LAYOUT_HANDLER(b, Label6Click);
  LAYOUT_HANDLER(b, Button1Click);
}

// Both labels come from the default update configuration: the site of the first host and the
// contact address. The picture is loaded from the ABOUTPICTURE resource.
void TAboutForm::FormCreate(TObject* Sender) {
  const UpdateConfig& config = defaultUpdateConfig();
  Label5->SetCaption(AnsiString(firstSiteBase(config)));
  Label6->SetCaption(AnsiString(config.contactAddress));
  loadProgramPicture(L"ABOUTPICTURE", *Image1->Picture()->Bitmap());
}

// The site of the host in use, as the main window's home-page command opens it.
void TAboutForm::Label5Click(TObject* Sender) {
  // Opens the main form's site address, which can differ from the label's text. Nothing happens
  // without a main form.
  if (MainForm) openInShell(Handle(), MainForm->siteUrl());
}

void TAboutForm::Label6Click(TObject* Sender) {
  // Prefixes "mailto:" so that the shell hands the address to the mail program.
  openInShell(Handle(), AnsiString("mailto:" + defaultUpdateConfig().contactAddress));
}
