// The main window's commands of the file and help menus, the list's context
// menu, the toolbar's help, guide, web and contact buttons and the "说明"
// buttons of the schedule and other-settings pages. Each is thin: the help
// topic comes from HelpTopics, the printed rectangle from FramePrint, and
// the shell and HTML Help show what they show (their failures are theirs).
// MainForm_win.h first: it brings winsock2.h in before windows.h.
#include "MainForm_win.h"

#include <shellapi.h>

#include "Commands_win.h"
#include "FramePrint.h"
#include "HelpTopics.h"
#include "SysUtils.h"
#include "UpdateConfig.h"

namespace {
const UINT kHelpDisplayTopic = 0;  // HH_DISPLAY_TOPIC
}  // namespace

bool printPreviewFrame(TPrinter& printer, TBitmap& picture, int imageWidth, int imageHeight) {
  PrintRect r;
  if (!framePrintRect(printer.PageWidth(), imageWidth, imageHeight, r)) return false;
  printer.Title = "Vidorra";
  printer.BeginDoc();
  printer.Canvas()->StretchDraw(RECT{r.left, r.top, r.right, r.bottom}, picture);
  printer.EndDoc();
  return true;
}

void openWithShell(HWND owner, const AnsiString& target) {
  ShellExecuteW(owner, L"Open", Cp936ToWide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TMainForm::declareCommandMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, PrintDialog1);
  LAYOUT_COMPONENT(b, PrinterSetupDialog1);
  LAYOUT_HANDLER(b, P1Click);
  LAYOUT_HANDLER(b, N5Click);
  LAYOUT_HANDLER(b, N39Click);
  LAYOUT_HANDLER(b, N47Click);
  LAYOUT_HANDLER(b, N37Click);
  LAYOUT_HANDLER(b, B1Click);
  LAYOUT_HANDLER(b, W1Click);
  LAYOUT_HANDLER(b, N2Click);
  LAYOUT_HANDLER(b, SpeedButton16Click);
  LAYOUT_HANDLER(b, SpeedButton17Click);
  LAYOUT_HANDLER(b, FormDblClick);
}

// HTML Help shows the page; without the entry point (start-up said so
// already) nothing happens.
void openHelpTopic(const TMainForm& form, const char* topic, HWND owner) {
  if (!htmlHelpProc) return;
  AnsiString target = form.appDir + "help.chm";
  if (topic) target = target + "::/" + topic;
  htmlHelpProc(owner, Cp936ToWide(target).c_str(), kHelpDisplayTopic, 0);
}

void TMainForm::H2Click(TObject*) {
  openHelpTopic(*this, helpTopicForPage(PageControl1->ActivePageIndex(), PageControl2->ActivePageIndex(),
                                        PageControl3->ActivePageIndex()));
}
void TMainForm::N37Click(TObject*) { openHelpTopic(*this, kHelpIndexTopic, Handle()); }
void TMainForm::SpeedButton16Click(TObject*) { openHelpTopic(*this, "(录像模式)定时.htm"); }
void TMainForm::SpeedButton17Click(TObject*) { openHelpTopic(*this, "(录像模式)其它设置.htm"); }

void TMainForm::P1Click(TObject*) {
  if (!PrintDialog1->Execute()) return;
  printPreviewFrame(*Printer(), *Image1->Picture()->Bitmap(), Image1->Width(), Image1->Height());
}
void TMainForm::N5Click(TObject*) { PrinterSetupDialog1->Execute(); }

void TMainForm::N39Click(TObject*) { openWithShell(Handle(), Edit2->Text()); }
void TMainForm::N47Click(TObject*) { FileListBox1->Update(); }
void TMainForm::B1Click(TObject*) { openWithShell(Handle(), appDir + "使用必读.txt"); }
void TMainForm::W1Click(TObject*) { openWithShell(Handle(), siteUrl()); }
void TMainForm::N2Click(TObject*) {
  openWithShell(Handle(), AnsiString(("mailto:" + defaultUpdateConfig().contactAddress).c_str()));
}

void TMainForm::FormDblClick(TObject*) { SetCaption(Caption() + "d"); }
