// TSelDirForm; see SelDirForm_win.h.
#include "SelDirForm_win.h"

#include <windows.h>
#include <shellapi.h>

#include "SysUtils.h"
#include "WinRecorderPlatform_win.h"

// The combo is linked to the list first, so the OnChange read on the next line is the list's
// handler as it stands after SetDirList.
TSelDirForm::TSelDirForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TSelDirForm");
  DriveComboBox1->SetDirList(DirectoryListBox1);
  // A drive the list reaches by a double click (a folder of another drive
  // cannot be reached so) or the combo shows the space of its drive.
  DirectoryListBox1->OnChange = [this, follow = DirectoryListBox1->OnChange](TObject* sender) {
    // The list's earlier handler, captured when the lambda was made, still runs first; only after
    // it is the free-space label refreshed for the combo's drive.
    if (follow) follow(sender);
    DriveComboBox1Change(DriveComboBox1);
  };
}

void TSelDirForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, DriveComboBox1);
  LAYOUT_COMPONENT(b, DirectoryListBox1);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, BitBtn1);
  LAYOUT_COMPONENT(b, BitBtn2);
  LAYOUT_COMPONENT(b, BitBtn3);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, BitBtn1Click);
  LAYOUT_HANDLER(b, BitBtn2Click);
  LAYOUT_HANDLER(b, BitBtn3Click);
  LAYOUT_HANDLER(b, DriveComboBox1Change);
}

void TSelDirForm::FormShow(TObject* Sender) {
  // Reset at every show, so a close by Cancel or the close box reads as not accepted, even after
  // an earlier OK.
  accepted = 0;
  DriveComboBox1Change(DriveComboBox1);
}

void TSelDirForm::BitBtn1Click(TObject* Sender) {
  accepted = 1;
  Close();
}

void TSelDirForm::BitBtn2Click(TObject* Sender) {
  accepted = 0;
  Close();
}

void TSelDirForm::BitBtn3Click(TObject* Sender) {
  // The folder path is converted from CP936 to wide text because the wide ShellExecuteW is used.
  ShellExecuteW(Handle(), L"open", Cp936ToWide(DirectoryListBox1->Directory()).c_str(), nullptr, nullptr,
                SW_SHOWNORMAL);
}

void TSelDirForm::DriveComboBox1Change(TObject* Sender) {
  // The root is built from the drive letter alone, e.g. 'D' gives "D:\", and the label then shows
  // the free megabytes, such as "2048M".
  const AnsiString root = AnsiString(std::string(1, DriveComboBox1->Drive())) + ":\\";
  Label4->SetCaption(IntToStr(freeDiskMB(root)) + "M");
}
