// The drive and folder pickers: TDriveComboBox lists the drives of the
// machine as "c: [label]" and, when linked to a TDirectoryListBox, moves that
// list to the chosen drive; TDirectoryListBox shows the path of its folder
// from the drive's root down, then the folder's subfolders, and opens an
// entry on a double click (or Enter). Windows only.
#pragma once

#include "StdControls.h"

class TDirectoryListBox : public TListBox {
public:
  explicit TDirectoryListBox(TComponent* AOwner);
  // The folder shown: "C:\" for a root, else without a trailing backslash.
  const AnsiString& Directory() const { return directory_; }
  // Shows that folder (a trailing backslash is dropped); a folder that does
  // not exist is refused and the list stays. OnChange fires when it moved.
  bool SetDirectory(const AnsiString& dir);
  // The drive letter of the folder shown, lower case.
  char Drive() const;
  // Moves to the drive's current folder on this process, else its root.
  void SetDrive(char letter);
  // The folder of list entry i (an ancestor of the folder or a subfolder).
  AnsiString PathOfItem(int i) const;
  // Opens the selected entry, as a double click does.
  void OpenSelected();
  TNotifyEvent OnChange;
  bool BindEvent(const AnsiString& name, const THandlerRef& handler) override;
  void WndProc(TMessage& m) override;

protected:
  void InitWindow() override;
  void Command(WORD code) override;

private:
  void Fill();
  AnsiString directory_;
  std::vector<AnsiString> paths_;  // the folder of each entry
  int openIndex_ = -1;             // the entry of the folder itself
};

class TDriveComboBox : public TComboBox {
public:
  explicit TDriveComboBox(TComponent* AOwner);
  char Drive() const { return drive_; }  // lower case
  void SetDrive(char letter);            // silent; moves the linked list
  TDirectoryListBox* DirList() const { return dirList_; }
  // Links a folder list: choosing a drive moves it there, and the combo
  // follows the list's drive.
  void SetDirList(TDirectoryListBox* list);
  // Reads the drives again.
  void Refresh();

protected:
  void InitWindow() override;
  void Command(WORD code) override;

private:
  std::vector<char> letters_;
  char drive_ = 'c';
  TDirectoryListBox* dirList_ = nullptr;
};
