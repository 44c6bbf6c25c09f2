// Common dialogs through comdlg32's W functions, the one-line question
// InputQuery (a small form of the framework), and the printer. The
// dialog seam (Forms.h) answers open, save, colour and input dialogs in tests.
#include "Dialogs.h"

#include <commdlg.h>

#include <memory>

#include "Forms.h"
#include "StdControls.h"
#include "SysUtils.h"

namespace {
// A dialog's owner is the active window, else the main form's window through Handle(); when
// neither exists the result is null and the dialog has no owner.
HWND OwnerWindow() {
  HWND h = GetActiveWindow();
  if (!h && Application->MainForm()) h = Application->MainForm()->Handle();
  return h;
}
// "text|pattern|text|pattern" into the NUL-separated, double-NUL-ended form.
std::wstring FilterText(const AnsiString& filter) {
  // Each '|' becomes a NUL in place and two NULs are appended, so "Text|*.txt" becomes
  // "Text\0*.txt\0\0".
  std::wstring w = Cp936ToWide(filter);
  for (auto& c : w)
    if (c == L'|') c = L'\0';
  w.push_back(L'\0');
  w.push_back(L'\0');
  return w;
}
}  // namespace

bool TOpenDialog::Execute() { return Run(false); }

bool TOpenDialog::Run(bool save) {
  // Files is cleared first, so a cancelled or failed dialog leaves it empty, with or without a
  // hook.
  Files.Clear();
  // With a dialog hook the system dialog is not shown. The hook gets FileName as its start value.
  // On true its answer becomes FileName and the only entry of Files; on false FileName is left as
  // it was.
  if (TDialogHook* hook = DialogHook()) {
    AnsiString name = FileName;
    if (!hook->FileDialog(save, name)) return false;
    FileName = name;
    Files.Add(name);
    return true;
  }
  // Room for a multiple selection: folder, NUL, names, NUL NUL.
  std::vector<wchar_t> buf(32768, L'\0');
  std::wstring initial = Cp936ToWide(FileName);
  // The initial name is copied only when it fits with room for a NUL. buf is zero-filled, so the
  // copy is terminated. A longer name leaves the buffer empty and the dialog opens with no name.
  if (initial.size() < buf.size() - 1) std::copy(initial.begin(), initial.end(), buf.begin());
  std::wstring filter = FilterText(Filter), ext = Cp936ToWide(DefaultExt), dir = Cp936ToWide(InitialDir),
               title = Cp936ToWide(Title);
  // lpstrDefExt takes the extension without its dot, so ".txt" is passed as "txt".
  if (!ext.empty() && ext[0] == L'.') ext.erase(0, 1);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = OwnerWindow();
  // An empty Filter passes null rather than the bare NULs that FilterText would make of it.
  ofn.lpstrFilter = Filter.IsEmpty() ? nullptr : filter.c_str();
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = buf.data();
  ofn.nMaxFile = static_cast<DWORD>(buf.size());
  ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
  // OFN_EXPLORER is always set, which makes a multiple selection come back NUL-separated; the
  // parsing below relies on that form.
  ofn.Flags = OFN_EXPLORER;
  if (Options & ofOverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
  if (Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
  if (Options & ofAllowMultiSelect) ofn.Flags |= OFN_ALLOWMULTISELECT;
  if (Options & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
  if (Options & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
  if (Options & ofEnableSizing) ofn.Flags |= OFN_ENABLESIZING;
  if (Options & ofNoChangeDir) ofn.Flags |= OFN_NOCHANGEDIR;
  // Both calls fill buf. They return false on Cancel or on an error, and then FileName and
  // FilterIndex stay unchanged.
  BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!ok) return false;
  // The filter the user last chose is kept, so the next Execute starts with it.
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  // first is the text up to the first NUL: the full path when one file comes back, or the folder
  // when several do.
  std::wstring first(buf.data());
  const wchar_t* next = buf.data() + first.size() + 1;
  // A multiple selection shows up as a second string after first, as in folder\0a.txt\0b.txt\0\0.
  // A single file chosen in a multi-select dialog comes back as one full path with nothing after
  // it, and takes the else branch.
  if ((Options & ofAllowMultiSelect) && *next) {
    std::wstring folder = first;
    // A backslash is added unless the folder already ends in one, as a root does: "C:\docs" +
    // "a.txt" gives "C:\docs\a.txt", and "C:\" + "a.txt" gives "C:\a.txt".
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    while (*next) {
      std::wstring name(next);
      Files.Add(WideToCp936(folder + name));
      next += name.size() + 1;
    }
    // FileName becomes the first chosen file.
    FileName = Files[0];
  } else {
    FileName = WideToCp936(first);
    Files.Add(FileName);
  }
  return true;
}

bool TOpenDialog::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "Filter") Filter = v.AsString();
  else if (n == "DefaultExt") DefaultExt = v.AsString();
  else if (n == "FileName") FileName = v.AsString();
  else if (n == "InitialDir") InitialDir = v.AsString();
  else if (n == "Title") Title = v.AsString();
  else if (n == "FilterIndex") FilterIndex = v.AsInt();
  else if (n == "Options") {
    // Maps the layout's option identifiers to their bits.
    static const struct { const char* name; int bit; } k[] = {
        {"ofOverwritePrompt", ofOverwritePrompt}, {"ofHideReadOnly", ofHideReadOnly},
        {"ofAllowMultiSelect", ofAllowMultiSelect}, {"ofPathMustExist", ofPathMustExist},
        {"ofFileMustExist", ofFileMustExist},     {"ofEnableSizing", ofEnableSizing},
        {"ofNoChangeDir", ofNoChangeDir}};
    // Options is replaced, not merged. A list of [ofHideReadOnly] leaves only that bit and clears
    // the default ofEnableSizing.
    Options = 0;
    for (const auto& o : v.AsList()) {
      bool found = false;
      for (const auto& e : k)
        if (o.AsIdent() == e.name) { Options |= e.bit; found = true; }
      // An identifier missing from the table raises, naming its layout line.
      if (!found) throw ELayoutError("layout line " + IntToStr(o.line) + ": unknown option " + o.AsIdent());
    }
  } else return TComponent::SetProperty(n, v);
  return true;
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
  // With a hook the form is never built; the hook decides both the answer and the value.
  if (TDialogHook* hook = DialogHook()) return hook->InputQuery(caption, prompt, value);
  // The layout is UTF-8; the texts of the question are set afterwards.
  static const char* const kLayout =
      u8"form TInputQueryForm {\n"
      u8"  BorderStyle = bsDialog  Position = poScreenCenter  ClientWidth = 300  ClientHeight = 96\n"
      u8"  TLabel Label1 { Bounds = [8, 10, 284, 16] }\n"
      u8"  TEdit Edit1 { Bounds = [8, 30, 284, 21] }\n"
      u8"  TButton Button1 { Caption = \"确定\" ModalResult = mrOk Bounds = [136, 64, 75, 25] }\n"
      u8"  TButton Button2 { Caption = \"取消\" ModalResult = mrCancel Bounds = [217, 64, 75, 25] }\n"
      u8"}\n";
  // The form has no owner. unique_ptr frees it on every way out, including a raise from loading
  // the layout.
  std::unique_ptr<TForm> form(new TForm(nullptr));
  form->LoadLayoutText(kLayout, "InputQuery");
  form->SetCaption(caption);
  // The casts are unchecked and rely on the layout above containing Label1 and Edit1.
  static_cast<TControl*>(form->FindComponent("Label1"))->SetCaption(prompt);
  TEdit* edit = static_cast<TEdit*>(form->FindComponent("Edit1"));
  edit->SetText(value);
  // Focus and selection are set in OnShow, once the window exists, so the whole value is selected
  // when the form appears. The captured edit lives as long as the form, which outlives ShowModal.
  form->OnShow = [edit](TObject*) {
    edit->SetFocus();
    edit->SelectAll();
  };
  // Any result but mrOk, such as Button2 or closing the window, returns false and leaves value
  // untouched.
  if (form->ShowModal() != mrOk) return false;
  value = edit->Text();
  return true;
}

bool TColorDialog::Execute() {
  if (TDialogHook* hook = DialogHook()) return hook->ColorDialog(Color);
  // The custom colours are static, so every TColorDialog in the process shares them for the
  // process's lifetime.
  static COLORREF custom[16] = {};
  CHOOSECOLORW cc = {};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = OwnerWindow();
  cc.rgbResult = Color;
  cc.lpCustColors = custom;
  // CC_RGBINIT makes the dialog start at Color.
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Cancel leaves Color unchanged.
  if (!ChooseColorW(&cc)) return false;
  Color = cc.rgbResult;
  return true;
}

bool TColorDialog::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  // "Options" is accepted and ignored, so layouts that set it still load.
  if (n == "Color") Color = LayoutColor(v);
  else if (n == "Options") {}
  else return TComponent::SetProperty(n, v);
  return true;
}

// There is no hook here: the system font dialog is always shown.
bool TFontDialog::Execute() {
  LOGFONTW lf = {};
  // Font.Height() goes in as the height. The chosen size comes back in iPointSize, in tenths of a
  // point: 120 becomes Size 12, and 105 becomes 10 by integer division.
  lf.lfHeight = Font.Height();
  lf.lfWeight = (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (Font.Style & fsItalic) != 0;
  lf.lfUnderline = (Font.Style & fsUnderline) != 0;
  lf.lfStrikeOut = (Font.Style & fsStrikeOut) != 0;
  lf.lfCharSet = static_cast<BYTE>(Font.Charset);
  std::wstring face = Cp936ToWide(Font.Name);
  // At most LF_FACESIZE-1 characters are copied. lf was zeroed, so a cut name stays
  // NUL-terminated.
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  CHOOSEFONTW cf = {};
  cf.lStructSize = sizeof(cf);
  cf.hwndOwner = OwnerWindow();
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  cf.rgbColors = Font.Color;
  if (!ChooseFontW(&cf)) return false;
  Font.Name = WideToCp936(lf.lfFaceName);
  Font.Size = cf.iPointSize / 10;
  Font.Color = cf.rgbColors;
  // Any weight from FW_BOLD up counts as bold; a lighter weight such as 600 loses bold.
  Font.Style = (lf.lfWeight >= FW_BOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) | (lf.lfUnderline ? fsUnderline : 0) |
               (lf.lfStrikeOut ? fsStrikeOut : 0);
  Font.Charset = lf.lfCharSet;
  return true;
}

namespace {
// PrintDlgW returns FALSE both for Cancel and for "no printer"; the extended
// error tells them apart (PDERR_NODEFAULTPRN, PDERR_NODEVICES).
bool RunPrintDialog(bool setup) {
  // Without any printer the system dialog would show a box of its own first.
  wchar_t name[512];
  DWORD size = 512;
  // Checking for a default printer first means a machine without one gets the framework's message
  // and false, not a system box.
  if (!GetDefaultPrinterW(name, &size)) {
    ShowMessage("没有安装打印机");
    return false;
  }
  PRINTDLGW pd = {};
  pd.lStructSize = sizeof(pd);
  pd.hwndOwner = OwnerWindow();
  // Setup mode only chooses a printer. Print mode asks for a DC and hides the page-range and
  // selection choices.
  pd.Flags = setup ? PD_PRINTSETUP : (PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION);
  if (!PrintDlgW(&pd)) {
    DWORD err = CommDlgExtendedError();
    // Only the no-printer errors show the message. Cancel and other errors return false silently.
    if (err == PDERR_NODEFAULTPRN || err == PDERR_NODEVICES || err == PDERR_PRINTERNOTFOUND)
      ShowMessage("没有安装打印机");
    return false;
  }
  // The device mode and device names blocks are not used and are freed at once.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  // The printer takes ownership of the returned DC. Setup mode asks for no DC, so the printer
  // keeps the DC it has.
  if (pd.hDC) Printer()->SetDC(pd.hDC);
  return true;
}
}  // namespace

bool TPrintDialog::Execute() { return RunPrintDialog(false); }
bool TPrinterSetupDialog::Execute() { return RunPrintDialog(true); }

TPrinter* Printer() {
  // One printer for the whole process, made on the first call.
  static TPrinter printer;
  return &printer;
}

TPrinter::~TPrinter() {
  if (dc_) DeleteDC(dc_);
}

void TPrinter::SetDC(HDC dc) {
  // The old DC is deleted unless the same one is given again. The canvas was made on the old DC,
  // so it is dropped, and Canvas() makes a new one on its next call.
  if (dc_ && dc_ != dc) DeleteDC(dc_);
  dc_ = dc;
  canvas_.reset();
}

HDC TPrinter::EnsureDC() {
  // Without a given DC, one is made on the default printer and kept. EPrinter is raised when there
  // is no default printer or the DC cannot be made.
  if (dc_) return dc_;
  wchar_t name[512];
  DWORD size = 512;
  if (!GetDefaultPrinterW(name, &size)) throw EPrinter("没有安装打印机");
  dc_ = CreateDCW(L"WINSPOOL", name, nullptr, nullptr);
  if (!dc_) throw EPrinter("没有安装打印机");
  return dc_;
}

// Only a printer's DC goes through the spooler; a memory DC is drawn on as it is.
bool TPrinter::Spooled() { return GetDeviceCaps(EnsureDC(), TECHNOLOGY) != DT_RASDISPLAY; }

void TPrinter::BeginDoc() {
  HDC dc = EnsureDC();
  // A memory DC reports raster-display technology and needs no StartDoc. Only printing_ is set, so
  // EndDoc and Abort still pair up.
  if (!Spooled()) {
    printing_ = true;
    return;
  }
  std::wstring title = Cp936ToWide(Title);
  DOCINFOW di = {};
  di.cbSize = sizeof(di);
  di.lpszDocName = title.c_str();
  if (StartDocW(dc, &di) <= 0) throw EPrinter("打印失败");
  // When the page cannot start, the job is aborted before raising. printing_ stays false on either
  // raise.
  if (StartPage(dc) <= 0) {
    AbortDoc(dc);
    throw EPrinter("打印失败");
  }
  printing_ = true;
}

void TPrinter::EndDoc() {
  // printing_ is cleared first, so EndDoc without BeginDoc, or a second EndDoc, does nothing.
  if (!printing_) return;
  printing_ = false;
  if (!Spooled()) return;
  EndPage(dc_);
  ::EndDoc(dc_);
}

void TPrinter::Abort() {
  // The same guard applies here. AbortDoc discards the spooled job.
  if (!printing_) return;
  printing_ = false;
  if (Spooled()) AbortDoc(dc_);
}

// A memory DC's device is the screen: its page is the bitmap selected into it.
int TPrinter::PageSize(int axis) {
  HDC dc = EnsureDC();
  if (!Spooled()) {
    BITMAP bm = {};
    // GetObjectW returns the number of bytes written, and only a full BITMAP is trusted. Otherwise
    // the size falls back to the device caps, which for a memory DC are the screen's.
    if (GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm) == sizeof bm)
      return axis == HORZRES ? bm.bmWidth : bm.bmHeight;
  }
  return GetDeviceCaps(dc, axis);
}
int TPrinter::PageWidth() { return PageSize(HORZRES); }
int TPrinter::PageHeight() { return PageSize(VERTRES); }

TCanvas* TPrinter::Canvas() {
  // The canvas is made once per DC; SetDC resets it.
  if (!canvas_) canvas_.reset(new TCanvas(EnsureDC()));
  return canvas_.get();
}
