// TDriveComboBox and TDirectoryListBox; see FileCtrl.h.
#include "FileCtrl.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "SysUtils.h"

namespace {

bool isFolder(const AnsiString& path) {
  // A missing path or any error gives INVALID_FILE_ATTRIBUTES, so the result is false; a file is
  // false too.
  const DWORD a = GetFileAttributesW(Cp936ToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

AnsiString withSlash(const AnsiString& dir) {
  // AnsiString indexes from 1, so dir[dir.Length()] is the last character. An empty string stays
  // empty.
  if (!dir.IsEmpty() && dir[dir.Length()] != '\\') return dir + "\\";
  return dir;
}

// "C:\x\y\" -> "C:\x\y"; a root keeps its backslash.
AnsiString normalised(AnsiString dir) {
  while (dir.Length() > 3 && dir[dir.Length()] == '\\') dir = dir.SubString(1, dir.Length() - 1);
  // The trimming loop stops at length 3, so "C:\\" becomes "C:\". A bare "C:" becomes its root
  // "C:\".
  if (dir.Length() == 2 && dir[2] == ':') dir += "\\";
  return dir;
}

// Indentation that shows the depth of an entry.
AnsiString indent(int depth) { return AnsiString(std::string(std::size_t(depth) * 2, ' ')); }

}  // namespace

// --- folder list ------------------------------------------------------------------------------
TDirectoryListBox::TDirectoryListBox(TComponent* AOwner) : TListBox(AOwner) {
  wchar_t w[MAX_PATH] = {};
  // The list starts at the process's current folder. If the call fails, directory_ stays empty and
  // Drive() reports 'c'.
  if (GetCurrentDirectoryW(MAX_PATH, w)) directory_ = normalised(WideToCp936(w));
}

char TDirectoryListBox::Drive() const {
  // directory_[1] is the drive letter, returned in lower case.
  return directory_.IsEmpty() ? 'c' : static_cast<char>(std::tolower(static_cast<unsigned char>(directory_[1])));
}

bool TDirectoryListBox::SetDirectory(const AnsiString& dir) {
  const AnsiString d = normalised(dir);
  // Only a drive-letter path to an existing folder is taken. "\\server\share" or a missing folder
  // returns false and leaves the list as it was.
  if (d.Length() < 3 || d[2] != ':' || !isFolder(d)) return false;
  // The list is refilled every time, but OnChange fires only when the folder differs ignoring
  // case.
  const bool moved = d.LowerCase() != directory_.LowerCase();
  directory_ = d;
  Fill();
  if (moved && OnChange) OnChange(this);
  return true;
}

void TDirectoryListBox::SetDrive(char letter) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  AnsiString root = AnsiString(std::string(1, up)) + ":\\";
  // The process keeps a current folder per drive in "=X:".
  wchar_t var[4] = {L'=', wchar_t(up), L':', 0}, cur[MAX_PATH] = {};
  // n is the length without the NUL on success, or the needed size when the buffer is too small,
  // so only 0 < n < MAX_PATH is a complete value. A remembered folder that no longer exists is
  // refused, and the root is used instead.
  const DWORD n = GetEnvironmentVariableW(var, cur, MAX_PATH);
  if (n > 0 && n < MAX_PATH && SetDirectory(WideToCp936(cur))) return;
  SetDirectory(root);
}

AnsiString TDirectoryListBox::PathOfItem(int i) const {
  // Any out-of-range index, including -1 for no selection, gives an empty path.
  return i >= 0 && i < static_cast<int>(paths_.size()) ? paths_[std::size_t(i)] : AnsiString();
}

void TDirectoryListBox::Fill() {
  paths_.clear();
  items_.Clear();
  // The path from the root down: "C:\", then each folder on the way.
  const AnsiString d = directory_;
  if (d.IsEmpty()) return;
  std::vector<AnsiString> parts;
  // Drops the first three characters ("C:\") and splits the rest at backslashes: "C:\x\y" gives x
  // and y, and a root gives nothing.
  AnsiString rest = d.SubString(4, d.Length());
  while (!rest.IsEmpty()) {
    const int slash = rest.Pos("\\");
    parts.push_back(slash ? rest.SubString(1, slash - 1) : rest);
    rest = slash ? rest.SubString(slash + 1, rest.Length()) : AnsiString();
  }
  AnsiString path = d.SubString(1, 3);
  items_.Add(path);
  paths_.push_back(path);
  // paths_ runs parallel to items_, index for index. For "C:\x\y" the rows are "C:\", "  x" (C:\x)
  // and "    y" (C:\x\y).
  for (std::size_t k = 0; k < parts.size(); ++k) {
    path = withSlash(path) + parts[k];
    items_.Add(indent(int(k) + 1) + parts[k]);
    paths_.push_back(path);
  }
  // openIndex_ is the row of the open folder, the last one in the chain.
  openIndex_ = static_cast<int>(paths_.size()) - 1;
  // The subfolders of the folder, sorted by name without regard to case.
  std::vector<std::pair<std::wstring, AnsiString>> subs;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(Cp936ToWide(withSlash(d) + "*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring key = name;
      // Pairs sort by the lower-cased key first, so case does not affect the order.
      CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
      subs.push_back({key, WideToCp936(name)});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  std::sort(subs.begin(), subs.end());
  // Subfolders sit one level below the open folder: depth 3 for C:\x\y.
  const int depth = static_cast<int>(parts.size()) + 1;
  for (const auto& s : subs) {
    items_.Add(indent(depth) + s.second);
    paths_.push_back(withSlash(d) + s.second);
  }
  SetItemIndex(openIndex_);
}

void TDirectoryListBox::InitWindow() {
  // The list is refilled when the window is made, before the base InitWindow runs.
  Fill();
  TListBox::InitWindow();
}

void TDirectoryListBox::OpenSelected() {
  const int i = ItemIndex();
  // Nothing happens with no selection or on the open folder's own row. Any other row opens its
  // folder, which refills the list.
  if (i >= 0 && i != openIndex_) SetDirectory(PathOfItem(i));
}

void TDirectoryListBox::Command(WORD code) {
  // The folder opens before OnDblClick runs, so the handler sees the new folder. The base Command
  // is not called for a double click.
  if (code == LBN_DBLCLK) {
    OpenSelected();
    if (OnDblClick) OnDblClick(this);
    return;
  }
  TListBox::Command(code);
}

void TDirectoryListBox::WndProc(TMessage& m) {
  // Enter opens the selected row and is consumed.
  if (m.Msg == WM_KEYDOWN && m.WParam == VK_RETURN) {
    OpenSelected();
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_GETDLGCODE) {
    TListBox::WndProc(m);
    // Asking for all keys keeps Enter from going to a dialog's default button, so the branch above
    // receives it.
    m.Result |= DLGC_WANTALLKEYS;
    return;
  }
  TListBox::WndProc(m);
}

bool TDirectoryListBox::BindEvent(const AnsiString& n, const THandlerRef& h) {
  if (n == "OnChange") return Take(n, h, OnChange);
  return TListBox::BindEvent(n, h);
}

// --- drive combo ------------------------------------------------------------------------------
TDriveComboBox::TDriveComboBox(TComponent* AOwner) : TComboBox(AOwner) {
  // The drop-down list style lets the user pick only a listed drive.
  SetStyle(csDropDownList);
  Refresh();
}

void TDriveComboBox::Refresh() {
  letters_.clear();
  Items()->Clear();
  // Bit i of the mask is drive 'a'+i. letters_ runs parallel to Items, index for index.
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const char letter = static_cast<char>('a' + i);
    wchar_t root[4] = {wchar_t(L'A' + i), L':', L'\\', 0}, label[MAX_PATH + 1] = {};
    AnsiString text = AnsiString(std::string(1, letter)) + ":";
    // Removable and network drives are not asked for a label: that can wait on the drive.
    const UINT type = GetDriveTypeW(root);
    // Only fixed and RAM drives get a suffix, and only when their label is non-empty, as in "c:
    // [Data]".
    if ((type == DRIVE_FIXED || type == DRIVE_RAMDISK) &&
        GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0) && label[0])
      text = text + " [" + WideToCp936(label) + "]";
    letters_.push_back(letter);
    Items()->Add(text);
  }
  // Reselects the kept drive; if that drive is gone, nothing is selected.
  SetDrive(drive_);
}

void TDriveComboBox::SetDrive(char letter) {
  // Letters are kept in lower case, and a drive that is not listed is ignored.
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  const auto it = std::find(letters_.begin(), letters_.end(), letter);
  if (it == letters_.end()) return;
  drive_ = letter;
  SetItemIndex(static_cast<int>(it - letters_.begin()));
  // The list moves only when it is on another drive. Its wrapped OnChange calls SetDrive with the
  // same letter, which then does not move the list again.
  if (dirList_ && dirList_->Drive() != letter) dirList_->SetDrive(letter);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list) {
  dirList_ = list;
  if (!list) return;
  // The list's existing OnChange is wrapped rather than replaced: the combo follows a drive change
  // first, then the earlier handler runs.
  const auto follow = list->OnChange;
  list->OnChange = [this, follow](TObject* sender) {
    if (dirList_ && dirList_->Drive() != drive_) SetDrive(dirList_->Drive());
    if (follow) follow(sender);
  };
  SetDrive(list->Drive());
}

void TDriveComboBox::InitWindow() {
  TComboBox::InitWindow();
  // The kept drive is selected again once the window exists.
  SetDrive(drive_);
}

void TDriveComboBox::Command(WORD code) {
  if (code == CBN_SELCHANGE) {
    // The selection is read from the window, as the user left it, and drive_ is set directly.
    const int i = static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
    if (i >= 0 && i < static_cast<int>(letters_.size())) {
      drive_ = letters_[std::size_t(i)];
      if (dirList_ && dirList_->Drive() != drive_) dirList_->SetDrive(drive_);
    }
  }
  // The base Command runs for every code, including CBN_SELCHANGE.
  TComboBox::Command(code);
}
