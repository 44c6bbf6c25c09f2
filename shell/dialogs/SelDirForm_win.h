// TSelDirForm "设置临时文件夹": the recording folder chooser behind the main
// form's "选择" (SpeedButton3): a drive list linked to a folder tree, the
// free space of the chosen drive, and a button that opens the folder in the
// shell. The caller sets DirectoryListBox1's folder, shows the form modally
// and takes the folder when accepted is 1. Windows only.
#pragma once

#include "FileCtrl.h"
#include "Forms.h"
#include "StdControls.h"

class TSelDirForm : public TForm {
public:
  explicit TSelDirForm(TComponent* Owner);

  TDriveComboBox* DriveComboBox1 = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  TLabel* Label4 = nullptr;
  TBitBtn *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
  uint8_t accepted = 0;

  void FormShow(TObject* Sender);
  void BitBtn1Click(TObject* Sender);  // OK
  void BitBtn2Click(TObject* Sender);  // Cancel
  void BitBtn3Click(TObject* Sender);  // open the folder in the shell
  void DriveComboBox1Change(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
};

extern TSelDirForm* SelDirForm;
