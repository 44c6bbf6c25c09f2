// The standard controls on BUTTON, STATIC, EDIT, COMBOBOX, LISTBOX and
// SCROLLBAR windows. Check boxes and radio buttons use the non-automatic
// button styles: the framework owns the checked state, so that a user's
// click and a change made in code follow the same rules.
#include "StdControls.h"

#include <algorithm>
#include <set>

#include "Forms.h"
#include "SysUtils.h"

namespace {
// Every layout error message carries the line of the offending value, so an author can find it in
// the layout text; the function never returns, which is why callers such as ModalResultByName may
// end with it.
[[noreturn]] void BadValue(const TLayoutValue& v, const AnsiString& what) {
  throw ELayoutError("layout line " + IntToStr(v.line) + ": " + what);
}
// A ModalResult value may be a plain number, taken as it is, or one of the eight mr names; any
// other identifier aborts the load through BadValue.
int ModalResultByName(const TLayoutValue& v) {
  if (v.kind == TLayoutValue::Number) return v.AsInt();
  static const struct { const char* n; int r; } k[] = {{"mrNone", mrNone}, {"mrOk", mrOk}, {"mrCancel", mrCancel},
                                                       {"mrAbort", mrAbort}, {"mrRetry", mrRetry}, {"mrIgnore", mrIgnore},
                                                       {"mrYes", mrYes}, {"mrNo", mrNo}};
  for (const auto& e : k)
    if (v.AsIdent() == e.n) return e.r;
  BadValue(v, "unknown modal result " + v.AsIdent());
}
// Turns a layout list value into its strings, in order; Items and Lines properties both read
// through it.
std::vector<AnsiString> Strings(const TLayoutValue& v) {
  std::vector<AnsiString> out;
  for (const auto& s : v.AsList()) out.push_back(s.AsString());
  return out;
}
}  // namespace

// --- item lists ---------------------------------------------------------------------
int TControlItems::Add(const AnsiString& s) {
  // items_ is the master copy and exists before and without a window, so the window only mirrors
  // it when a handle is already allocated; Fill copies the whole list into a window created later.
  items_.push_back(s);
  if (owner_->HandleAllocated())
    SendMessageW(owner_->Handle(), combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp936ToWide(s).c_str()));
  // The new item is always appended, so its index is the last one: with three items already
  // present, Add returns 3.
  return Count() - 1;
}
void TControlItems::Insert(int index, const AnsiString& s) {
  // Index equal to Count() is allowed and appends; anything beyond throws before either the copy
  // or the window changes.
  if (index < 0 || index > Count()) throw EStringListError("list index out of bounds (" + IntToStr(index) + ")");
  items_.insert(items_.begin() + index, s);
  if (owner_->HandleAllocated())
    SendMessageW(owner_->Handle(), combo_ ? CB_INSERTSTRING : LB_INSERTSTRING, index,
                 reinterpret_cast<LPARAM>(Cp936ToWide(s).c_str()));
}
void TControlItems::Delete(int index) {
  if (index < 0 || index >= Count()) throw EStringListError("list index out of bounds (" + IntToStr(index) + ")");
  items_.erase(items_.begin() + index);
  if (owner_->HandleAllocated()) SendMessageW(owner_->Handle(), combo_ ? CB_DELETESTRING : LB_DELETESTRING, index, 0);
}
void TControlItems::Clear() {
  items_.clear();
  if (owner_->HandleAllocated()) SendMessageW(owner_->Handle(), combo_ ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
}
// The comparison ignores case on both sides, so "Apple" finds "apple"; the first match wins and -1
// means none.
int TControlItems::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].LowerCase() == s.LowerCase()) return i;
  return -1;
}
const AnsiString& TControlItems::Strings(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError("list index out of bounds (" + IntToStr(index) + ")");
  return items_[index];
}
void TControlItems::Assign(const TStringList& list) {
  // Assign replaces rather than merges: the old items go first, and each Add then mirrors to the
  // window if one exists.
  Clear();
  for (int i = 0; i < list.Count(); ++i) Add(list[i]);
}
AnsiString TControlItems::Text() const {
  AnsiString t;
  // Every item, the last one included, is followed by CR LF: items "a" and "b" give "a\r\nb\r\n".
  for (const auto& s : items_) t += s + "\r\n";
  return t;
}
// Called when the window has just been created, so it only adds and does not clear; calling it
// again on the same window would add each item twice.
void TControlItems::Fill() {
  HWND h = owner_->Handle();
  for (const auto& s : items_)
    SendMessageW(h, combo_ ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Cp936ToWide(s).c_str()));
}

// --- buttons ------------------------------------------------------------------------------
TButton::TButton(TComponent* AOwner) : TControl(AOwner) {}

void TButton::CreateParams(Params& p) {
  p.className = L"BUTTON";
  // BS_DEFPUSHBUTTON is chosen only from the Default property at creation time; changing default_
  // afterwards does not restyle an existing window.
  p.style = WS_CHILD | WS_TABSTOP | (default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}
void TButton::Command(WORD code) {
  if (code == BN_CLICKED) Click();
}
void TButton::Click() {
  // The form's modal result is set before the Click handlers run, so a handler already sees the
  // result the button will close the form with.
  if (modalResult_ != mrNone)
    if (TForm* f = ParentForm()) f->SetModalResult(modalResult_);
  TControl::Click();
}
bool TButton::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  // Kind, Glyph, Flat and NumGlyphs are accepted and ignored so layouts that use them still load;
  // anything unknown falls through to TControl.
  if (n == "ModalResult") modalResult_ = ModalResultByName(v);
  else if (n == "Default") default_ = v.AsBool();
  else if (n == "Cancel") cancel_ = v.AsBool();
  else if (n == "Kind" || n == "Glyph" || n == "Flat" || n == "NumGlyphs") {
    // Glyph-related looks: the plain button stands in.
  } else return TControl::SetProperty(n, v);
  return true;
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TButton(AOwner) {}
void TSpeedButton::CreateParams(Params& p) {
  p.className = L"BUTTON";
  // A push-like check box shows the "down" state; the framework sets it.
  p.style = WS_CHILD | (group_ > 0 ? (BS_CHECKBOX | BS_PUSHLIKE) : BS_PUSHBUTTON);
}
void TSpeedButton::InitWindow() {
  // Creates the window already showing the Down state that was set while no window existed.
  if (group_ > 0) SendMessageW(hwnd_, BM_SETCHECK, down_ ? BST_CHECKED : BST_UNCHECKED, 0);
}
void TSpeedButton::SetDown(bool on) {
  // A button outside any group can never stay down, so SetDown(true) on it is silently turned into
  // false.
  if (group_ == 0) on = false;
  if (on == down_) return;
  down_ = on;
  if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  // Going down releases every other button of the same group under the same parent, both in down_
  // and in its window; going up touches no other button, so a group may end with none down.
  if (on && parent_)
    for (int i = 0; i < parent_->ControlCount(); ++i)
      if (auto* s = dynamic_cast<TSpeedButton*>(parent_->Controls(i)))
        if (s != this && s->group_ == group_ && s->down_) {
          s->down_ = false;
          if (s->hwnd_) SendMessageW(s->hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
        }
}
void TSpeedButton::Click() {
  // For a grouped button: an up button goes down; a down button goes up only with AllowAllUp;
  // otherwise it stays down and its window check is restored.
  if (group_ > 0) {
    if (!down_) SetDown(true);
    else if (allowAllUp_) SetDown(false);
    else if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);  // the window toggled on its own
  }
  // The Click handlers and modal result run after the down state is settled, whichever branch was
  // taken.
  TButton::Click();
}
bool TSpeedButton::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  // Down must come after GroupIndex in the layout, since group_ is still 0 when Down is read
  // first; a true Down without a group fails the load.
  if (n == "Down") { bool d = v.AsBool(); if (group_ == 0 && d) BadValue(v, "Down needs a GroupIndex first"); SetDown(d); }
  else if (n == "GroupIndex") group_ = v.AsInt();
  else if (n == "AllowAllUp") allowAllUp_ = v.AsBool();
  else return TButton::SetProperty(n, v);
  return true;
}

// --- labels --------------------------------------------------------------------------------
TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) { height_ = 13; }

void TLabel::CreateParams(Params& p) {
  p.className = L"STATIC";
  // Alignment maps straight onto the STATIC alignment styles, so it is fixed when the window is
  // created.
  p.style = WS_CHILD | SS_NOTIFY | (alignment_ == taCenter ? SS_CENTER : alignment_ == taRightJustify ? SS_RIGHT : SS_LEFT);
  // SS_LEFTNOWORDWRAP exists only for left alignment, so a centred or right-aligned label always
  // wraps.
  if (!wordWrap_ && alignment_ == taLeftJustify) p.style |= SS_LEFTNOWORDWRAP;
}
void TLabel::InitWindow() { Fit(); }
void TLabel::Fit() {
  // Only an auto-sized, non-wrapping, unaligned label with a window is measured; in every other
  // case the bounds stay as set.
  if (!autoSize_ || wordWrap_ || !hwnd_ || align_ != alNone) return;
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, hfont_);
  std::wstring w = Cp936ToWide(caption_);
  RECT r = {0, 0, 0, 0};
  // DT_CALCRECT measures without drawing; an empty caption is measured as one space so the label
  // keeps one line's height.
  DrawTextW(dc, w.empty() ? L" " : w.c_str(), -1, &r, DT_CALCRECT);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  // An empty caption keeps the old width and only takes the measured height; otherwise both width
  // and height follow the text.
  SetBounds(left_, top_, w.empty() ? width_ : r.right, r.bottom);
}
void TLabel::SetCaption(const AnsiString& text) {
  TControl::SetCaption(text);
  // Resizes after the text changes so the auto-sized bounds always match the current caption.
  Fit();
}
void TLabel::SetTransparent(bool on) {
  transparent_ = on;
  Invalidate();
}
void TLabel::SetColor(TColor c) {
  // A coloured label is a swatch: it paints its own background.
  transparent_ = c == clDefault;
  TControl::SetColor(c);
}
void TLabel::Command(WORD code) {
  // SS_NOTIFY in CreateParams is what makes the static window send these click notifications at
  // all.
  if (code == STN_CLICKED) Click();
  else if (code == STN_DBLCLK && OnDblClick) OnDblClick(this);
}
bool TLabel::CtlColor(HDC dc, LRESULT& brush) {
  SetTextColor(dc, font_.Color);
  if (transparent_) {
    SetBkMode(dc, TRANSPARENT);
    // A transparent label hands back its parent's background brush, so its cell blends with the
    // form or panel behind it; with no parent the system button-face brush is used.
    brush = reinterpret_cast<LRESULT>(parent_ ? parent_->BackgroundBrush() : GetSysColorBrush(COLOR_BTNFACE));
  } else {
    SetBkColor(dc, color_);
    // An opaque label fills its cell with its own colour's brush.
    brush = reinterpret_cast<LRESULT>(BackgroundBrush());
  }
  return true;
}
bool TLabel::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "Transparent") transparent_ = v.AsBool();
  else if (n == "AutoSize") autoSize_ = v.AsBool();
  else if (n == "WordWrap") wordWrap_ = v.AsBool();
  else if (n == "Alignment") {
    const AnsiString& a = v.AsIdent();
    if (a == "taLeftJustify") alignment_ = taLeftJustify;
    else if (a == "taRightJustify") alignment_ = taRightJustify;
    else if (a == "taCenter") alignment_ = taCenter;
    else BadValue(v, "unknown alignment " + a);
  } else if (n == "Color") SetColor(LayoutColor(v));
  else return TControl::SetProperty(n, v);
  return true;
}

// --- edits ----------------------------------------------------------------------------------
TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) { width_ = 121; height_ = 21; }

void TEdit::CreateParams(Params& p) {
  p.className = L"EDIT";
  // ES_AUTOHSCROLL lets a single-line edit hold text wider than the box.
  p.style = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL;
  if (readOnly_) p.style |= ES_READONLY;
  if (passwordChar_) p.style |= ES_PASSWORD;
  if (border_) p.exStyle = WS_EX_CLIENTEDGE;
}
void TEdit::InitWindow() {
  // The window's own limit counts UTF-16 units: a first bound only; the
  // byte limit is kept in Command.
  if (maxLength_ > 0) SendMessageW(hwnd_, EM_LIMITTEXT, maxLength_, 0);
  // The cast keeps a char above 127 from being sign-extended into a huge WPARAM.
  if (passwordChar_) SendMessageW(hwnd_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
}
void TEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  if (hwnd_) SendMessageW(hwnd_, EM_SETREADONLY, on, 0);
}
void TEdit::SetMaxLength(int n) {
  maxLength_ = n;
  // A non-positive length is sent as 0, which EM_LIMITTEXT treats as its largest limit.
  if (hwnd_) SendMessageW(hwnd_, EM_LIMITTEXT, n > 0 ? n : 0, 0);
}
void TEdit::SetPasswordChar(char c) {
  passwordChar_ = c;
  if (hwnd_) {
    SendMessageW(hwnd_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
    Invalidate();
  }
}
void TEdit::SelectAll() {
  if (hwnd_) SendMessageW(hwnd_, EM_SETSEL, 0, -1);
}
void TEdit::SetCaption(const AnsiString& text) {
  // inCode_ marks text set by the program, so Command skips the byte-length trim for it; OnChange
  // still fires.
  inCode_ = true;
  try {
    TControl::SetCaption(text);
  } catch (...) {
    // The flag is cleared on the error path too, or every later user change would skip the trim.
    inCode_ = false;
    throw;
  }
  inCode_ = false;
}
void TEdit::Command(WORD code) {
  if (code != EN_CHANGE) return;
  // The byte count is taken in CP936, where a Chinese character takes two bytes: with MaxLength 5,
  // "ab中文" is 6 bytes, the loop drops "文" and keeps "ab中" at 4 bytes.
  if (!inCode_ && maxLength_ > 0) {
    std::wstring w = WindowTextW();
    if (WideToCp936(w).Length() > maxLength_) {
      // Keep the longest run of whole characters that fits.
      while (!w.empty() && WideToCp936(w).Length() > maxLength_) w.pop_back();
      // The rewrite sends EN_CHANGE again; inCode_ lets that nested call pass straight to OnChange
      // without trimming.
      inCode_ = true;
      SetWindowTextW(hwnd_, w.c_str());
      inCode_ = false;
      // The caret goes to the end of the kept text, then a beep tells the user the input was cut.
      SendMessageW(hwnd_, EM_SETSEL, w.size(), w.size());
      MessageBeep(MB_OK);
    }
  }
  if (OnChange) OnChange(this);
}
std::wstring TEdit::WindowTextW() {
  int n = GetWindowTextLengthW(hwnd_);
  // The buffer has one extra unit for the terminating null GetWindowTextW writes; the string is
  // then cut to the count actually copied.
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd_, &w[0], n + 1);
  w.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return w;
}
bool TEdit::CtlColor(HDC dc, LRESULT& brush) {
  // Returning false with default colours leaves the edit's painting to the system.
  if (color_ == clDefault && font_.Color == clBlack) return false;
  SetTextColor(dc, font_.Color);
  TColor bk = color_ == clDefault ? clWindow : color_;
  SetBkColor(dc, bk);
  // The brush is created on first need and then reused for every later paint.
  if (!brush_) brush_ = CreateSolidBrush(bk);
  brush = reinterpret_cast<LRESULT>(brush_);
  return true;
}
bool TEdit::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "ReadOnly") readOnly_ = v.AsBool();
  else if (n == "MaxLength") maxLength_ = v.AsInt();
  else if (n == "PasswordChar") {
    AnsiString s = v.AsString();
    // AnsiString indexes from 1, so s[1] is the first character; an empty string turns the
    // password char off.
    passwordChar_ = s.IsEmpty() ? 0 : s[1];
  } else if (n == "BorderStyle") {
    const AnsiString& b = v.AsIdent();
    // Only bsNone and bsSingle are accepted; bsSingle gives the sunken client edge.
    if (b != "bsNone" && b != "bsSingle") BadValue(v, "unknown border style " + b);
    border_ = b == "bsSingle";
  } else return TControl::SetProperty(n, v);
  return true;
}
bool TEdit::BindEvent(const AnsiString& n, const THandlerRef& h) {
  if (n == "OnChange") return Take(n, h, OnChange);
  return TControl::BindEvent(n, h);
}

TMemo::TMemo(TComponent* AOwner) : TEdit(AOwner) { width_ = 185; height_ = 89; }
void TMemo::CreateParams(Params& p) {
  TEdit::CreateParams(p);
  // The inherited auto horizontal scroll is removed first, so it comes back only when word wrap is
  // off; multi-line, vertical scroll and Return keys are always added.
  p.style = (p.style & ~ES_AUTOHSCROLL) | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
  if (!wordWrap_) p.style |= ES_AUTOHSCROLL;
  // Any ScrollBars value other than ssNone gives only a vertical bar.
  if (scrollBars_) p.style |= WS_VSCROLL;
}
TStringList TMemo::Lines() {
  TStringList l;
  // Built on each call from the current text, so edits to the returned list do not reach the memo.
  l.SetText(Text());
  return l;
}
void TMemo::SetLines(const TStringList& lines) {
  AnsiString t = lines.Text();
  // TStringList text ends with CR LF; removing the final pair stops the memo from showing an empty
  // last line: "a\r\nb\r\n" becomes "a\r\nb".
  if (t.Length() >= 2 && t.SubString(t.Length() - 1, 2) == "\r\n") t = t.SubString(1, t.Length() - 2);
  SetText(t);
}
void TMemo::AddLine(const AnsiString& line) {
  AnsiString t = Text();
  // The CR LF separator is added only when text exists, so the first line does not start with an
  // empty one.
  SetText(t.IsEmpty() ? line : t + "\r\n" + line);
}
bool TMemo::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "Lines") {
    AnsiString text;
    std::vector<AnsiString> lines = Strings(v);
    // Lines are joined with CR LF and no trailing break, matching what SetLines produces.
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
    SetCaption(text);
  } else if (n == "WordWrap") wordWrap_ = v.AsBool();
  else if (n == "ScrollBars") scrollBars_ = v.AsIdent() != "ssNone";
  else return TEdit::SetProperty(n, v);
  return true;
}

// --- check boxes and radio buttons ------------------------------------------------------------
TCheckBox::TCheckBox(TComponent* AOwner) : TControl(AOwner) { width_ = 97; height_ = 17; }

void TCheckBox::CreateParams(Params& p) {
  p.className = L"BUTTON";
  // The non-automatic BS_CHECKBOX does not toggle itself; the click comes to Command and the
  // framework flips the state.
  p.style = WS_CHILD | WS_TABSTOP | BS_CHECKBOX;
}
void TCheckBox::InitWindow() { SendMessageW(hwnd_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0); }
void TCheckBox::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  // Click fires on every real change, whether it came from the user or from code; setting the same
  // value fires nothing.
  Click();
}
void TCheckBox::Command(WORD code) {
  // A user click inverts the framework's state, which then updates the window and fires Click.
  if (code == BN_CLICKED) SetChecked(!checked_);
}
bool TCheckBox::CtlColor(HDC dc, LRESULT& brush) {
  SetTextColor(dc, font_.Color);
  SetBkMode(dc, TRANSPARENT);
  // The check box paints over its own background brush, with transparent text behind the caption.
  brush = reinterpret_cast<LRESULT>(BackgroundBrush());
  return true;
}
bool TCheckBox::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  // Loading sets the state quietly: no form exists to hear a click yet.
  if (n == "Checked") checked_ = v.AsBool();
  else if (n == "Alignment" || n == "State") {}
  else return TControl::SetProperty(n, v);
  return true;
}

void TRadioButton::CreateParams(Params& p) {
  p.className = L"BUTTON";
  // Like check boxes, the non-automatic style leaves checking and group exclusion to SetChecked.
  p.style = WS_CHILD | WS_TABSTOP | BS_RADIOBUTTON;
}
void TRadioButton::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  // Unchecking touches only this button and fires no Click.
  if (!on) return;
  // Checking unchecks every other radio button under the same parent, whatever its group, without
  // firing their Click, and then fires this one's Click.
  if (parent_)
    for (int i = 0; i < parent_->ControlCount(); ++i)
      if (auto* r = dynamic_cast<TRadioButton*>(parent_->Controls(i)))
        if (r != this && r->checked_) {
          r->checked_ = false;
          if (r->hwnd_) SendMessageW(r->hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
        }
  Click();
}
void TRadioButton::Command(WORD code) {
  // A click on a checked radio button changes nothing and fires nothing.
  if (code == BN_CLICKED && !checked_) SetChecked(true);
}

// --- combo box ---------------------------------------------------------------------------------
TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner), items_(this, true) { width_ = 145; height_ = 21; }

void TComboBox::CreateParams(Params& p) {
  p.className = L"COMBOBOX";
  // DropDownCount does not enter the style; the list's height comes from SetBounds.
  p.style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL |
            (style_ == csDropDownList ? CBS_DROPDOWNLIST : style_ == csSimple ? CBS_SIMPLE : CBS_DROPDOWN);
}
void TComboBox::SetBounds(int left, int top, int width, int height) {
  // The window's height includes the dropped-down list.
  TControl::SetBounds(left, top, width, height);
  // Each DropDownCount unit adds 18 pixels to the window: height 21 with 8 items gives a 165-pixel
  // window, while the control keeps 21 as its height.
  if (hwnd_) SetWindowPos(hwnd_, nullptr, left, top, width, height + 18 * dropDown_, SWP_NOZORDER | SWP_NOACTIVATE);
}
void TComboBox::InitWindow() {
  // Re-applies the bounds so the new window gets the drop-down height, then fills the items and
  // restores the selection or, for an editable style, the typed text.
  SetBounds(left_, top_, width_, height_);
  items_.Fill();
  if (index_ >= 0) SendMessageW(hwnd_, CB_SETCURSEL, index_, 0);
  else if (style_ != csDropDownList) SetWindowTextW(hwnd_, Cp936ToWide(caption_).c_str());
}
int TComboBox::ItemIndex() {
  // With a window the selection is read back, so a user's choice is seen; CB_GETCURSEL gives -1
  // when nothing is selected.
  if (hwnd_) index_ = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
  return index_;
}
void TComboBox::SetItemIndex(int i) {
  // An out-of-range index clears the selection to -1 rather than throwing; the caption follows
  // only a real selection.
  index_ = (i >= 0 && i < items_.Count()) ? i : -1;
  if (hwnd_) SendMessageW(hwnd_, CB_SETCURSEL, index_, 0);
  if (index_ >= 0) caption_ = items_[index_];
}
AnsiString TComboBox::Caption() {
  if (hwnd_) caption_ = WindowText(hwnd_);
  return caption_;
}
void TComboBox::SetCaption(const AnsiString& text) {
  caption_ = text;
  int i = items_.IndexOf(text);
  // A drop-down list can only show items, so an unknown text clears the selection there; in an
  // editable style a matching item is selected, and other text is typed into the edit part.
  if (style_ == csDropDownList || i >= 0) {
    index_ = i;
    if (hwnd_) SendMessageW(hwnd_, CB_SETCURSEL, i, 0);
  } else if (hwnd_) {
    SetWindowTextW(hwnd_, Cp936ToWide(text).c_str());
  }
}
void TComboBox::Command(WORD code) {
  if (code == CBN_SELCHANGE) {
    // The selection is read before the handlers run, so OnSelect and OnChange both see the new
    // ItemIndex and Caption.
    index_ = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
    if (index_ >= 0) caption_ = items_[index_];
    if (OnSelect) OnSelect(this);
    if (OnChange) OnChange(this);
  } else if (code == CBN_EDITCHANGE) {
    // Typing in the edit part fires OnChange only, never OnSelect.
    if (OnChange) OnChange(this);
  }
}
bool TComboBox::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "Items") {
    items_.Clear();
    // Items replaces the whole list; ItemIndex must follow Items in the layout, because
    // SetItemIndex checks against the items loaded so far.
    for (const auto& s : Strings(v)) items_.Add(s);
  } else if (n == "ItemIndex") SetItemIndex(v.AsInt());
  else if (n == "Style") {
    const AnsiString& s = v.AsIdent();
    if (s == "csDropDown") style_ = csDropDown;
    else if (s == "csDropDownList") style_ = csDropDownList;
    else if (s == "csSimple") style_ = csSimple;
    else BadValue(v, "unknown combo box style " + s);
  } else if (n == "DropDownCount") dropDown_ = v.AsInt();
  else if (n == "Sorted") {}
  else return TControl::SetProperty(n, v);
  return true;
}
bool TComboBox::BindEvent(const AnsiString& n, const THandlerRef& h) {
  if (n == "OnChange") return Take(n, h, OnChange);
  if (n == "OnSelect") return Take(n, h, OnSelect);
  return TControl::BindEvent(n, h);
}

// --- list boxes ----------------------------------------------------------------------------------
TListBox::TListBox(TComponent* AOwner) : TControl(AOwner), items_(this, false) { width_ = 121; height_ = 97; }

void TListBox::CreateParams(Params& p) {
  p.className = L"LISTBOX";
  // LBS_NOTIFY makes the list report selection changes; LBS_NOINTEGRALHEIGHT keeps the exact
  // height asked for.
  p.style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  if (multi_) p.style |= LBS_EXTENDEDSEL;
  p.exStyle = WS_EX_CLIENTEDGE;
}
void TListBox::InitWindow() {
  items_.Fill();
  if (index_ >= 0) SetItemIndex(index_);
}
int TListBox::ItemIndex() {
  // A multi-select list reports the caret item, since it has no single current selection.
  if (hwnd_) index_ = static_cast<int>(SendMessageW(hwnd_, multi_ ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
  // For a multi-select list a caret on an unselected item counts as -1 only when nothing at all is
  // selected.
  if (multi_ && index_ >= 0 && !Selected(index_)) {
    // The caret of a multi-select list sits somewhere even with nothing chosen.
    if (SelCount() == 0) return -1;
  }
  return index_;
}
void TListBox::SetItemIndex(int i) {
  index_ = (i >= 0 && i < items_.Count()) ? i : -1;
  if (!hwnd_) return;
  if (multi_) {
    // Wparam FALSE with index -1 clears every selection before the one chosen item is selected and
    // given the caret.
    SendMessageW(hwnd_, LB_SETSEL, FALSE, -1);
    if (index_ >= 0) {
      SendMessageW(hwnd_, LB_SETSEL, TRUE, index_);
      SendMessageW(hwnd_, LB_SETCARETINDEX, index_, FALSE);
    }
  } else {
    SendMessageW(hwnd_, LB_SETCURSEL, index_, 0);
  }
}
bool TListBox::Selected(int i) {
  if (i < 0 || i >= items_.Count()) throw EStringListError("list index out of bounds (" + IntToStr(i) + ")");
  // Without a window only the remembered ItemIndex counts as selected.
  if (!hwnd_) return i == index_;
  return SendMessageW(hwnd_, LB_GETSEL, i, 0) > 0;
}
void TListBox::SetSelected(int i, bool on) {
  if (i < 0 || i >= items_.Count()) throw EStringListError("list index out of bounds (" + IntToStr(i) + ")");
  if (!Handle()) return;
  if (multi_) SendMessageW(hwnd_, LB_SETSEL, on, i);
  else SendMessageW(hwnd_, LB_SETCURSEL, on ? i : -1, 0);
}
int TListBox::SelCount() {
  // Without a window the count is 1 or 0 from the remembered index; a single-select list with a
  // window likewise counts at most one.
  if (!hwnd_) return index_ >= 0 ? 1 : 0;
  if (!multi_) return SendMessageW(hwnd_, LB_GETCURSEL, 0, 0) >= 0 ? 1 : 0;
  return static_cast<int>(SendMessageW(hwnd_, LB_GETSELCOUNT, 0, 0));
}
void TListBox::Command(WORD code) {
  // Every selection change, by mouse or keyboard, reaches the Click handlers.
  if (code == LBN_SELCHANGE) Click();
}
bool TListBox::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "Items") {
    items_.Clear();
    for (const auto& s : Strings(v)) items_.Add(s);
  } else if (n == "ItemIndex") SetItemIndex(v.AsInt());
  else if (n == "MultiSelect") multi_ = v.AsBool();
  else if (n == "ExtendedSelect" || n == "Sorted") {}
  else return TControl::SetProperty(n, v);
  return true;
}

TFileListBox::TFileListBox(TComponent* AOwner) : TListBox(AOwner) {}

void TFileListBox::SetDirectory(const AnsiString& dir) {
  directory_ = dir;
  Update();
}
void TFileListBox::SetMask(const AnsiString& mask) {
  mask_ = mask;
  Update();
}
void TFileListBox::Update() {
  std::set<std::wstring> seen;
  std::vector<std::pair<std::wstring, AnsiString>> names;
  AnsiString base = directory_;
  // A separator is appended only when the directory does not already end in one, and an empty
  // directory leaves the mask relative to the current directory.
  if (!base.IsEmpty() && base[base.Length()] != '\\' && base[base.Length()] != '/') base += "\\";
  AnsiString rest = mask_;
  while (!rest.IsEmpty()) {
    int semi = rest.Pos(";");
    // The mask may hold several patterns split by semicolons: "*.txt; *.log" runs "*.txt" and then
    // "*.log", each trimmed; empty pieces are skipped.
    AnsiString one = Trim(semi ? rest.SubString(1, semi - 1) : rest);
    rest = semi ? rest.SubString(semi + 1, rest.Length()) : AnsiString();
    if (one.IsEmpty()) continue;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Cp936ToWide(base + one).c_str(), &fd);
    // A pattern that finds nothing, or a directory that does not exist, adds no names and raises
    // no error.
    if (h == INVALID_HANDLE_VALUE) continue;
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      std::wstring key = fd.cFileName;
      CharLowerBuffW(&key[0], static_cast<DWORD>(key.size()));
      // Names are keyed in lower case, so a file matched by two patterns, or differing only in
      // case, is listed once.
      if (seen.insert(key).second) names.push_back({key, WideToCp936(fd.cFileName)});
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  // Sorting the pairs orders by the lower-case key, so the list is alphabetical without regard to
  // case.
  std::sort(names.begin(), names.end());
  // The selected file's name is kept across the refill and selected again if it is still present;
  // otherwise nothing stays selected.
  AnsiString keep = index_ >= 0 && index_ < items_.Count() ? items_[index_] : AnsiString();
  items_.Clear();
  for (const auto& n : names) items_.Add(n.second);
  index_ = -1;
  if (!keep.IsEmpty()) SetItemIndex(items_.IndexOf(keep));
}
AnsiString TFileListBox::FileName() {
  // ItemIndex reads the window, so the name follows the user's current choice; no selection gives
  // an empty string.
  int i = ItemIndex();
  if (i < 0 || i >= items_.Count()) return AnsiString();
  AnsiString base = directory_;
  if (!base.IsEmpty() && base[base.Length()] != '\\' && base[base.Length()] != '/') base += "\\";
  return base + items_[i];
}
void TFileListBox::SetFileName(const AnsiString& path) {
  const AnsiString name = ExtractFileName(path);
  for (int i = 0; i < items_.Count(); ++i)
    if (items_[i].LowerCase() == name.LowerCase()) {
      SetItemIndex(i);
      return;
    }
  SetItemIndex(-1);
}
bool TFileListBox::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  // Mask and Directory are only stored here; the list is filled by a later SetDirectory, SetMask
  // or Update.
  if (n == "Mask") mask_ = v.AsString();
  else if (n == "Directory") directory_ = v.AsString();
  else return TListBox::SetProperty(n, v);
  return true;
}

// --- group box, scroll bar -----------------------------------------------------------------------
TGroupBox::TGroupBox(TComponent* AOwner) : TControl(AOwner) { width_ = 185; height_ = 105; }
void TGroupBox::CreateParams(Params& p) {
  p.className = L"BUTTON";
  // WS_CLIPSIBLINGS keeps the box from painting over the controls placed on top of it.
  p.style = WS_CHILD | BS_GROUPBOX | WS_CLIPSIBLINGS;
}
void TGroupBox::WndProc(TMessage& m) {
  // The BUTTON class leaves a group box's inside unpainted, and the parent
  // clips its children: the box paints its own background.
  if (m.Msg == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd_, &r);
    FillRect(reinterpret_cast<HDC>(m.WParam), &r, BackgroundBrush());
    // A nonzero result tells the system the background is already erased.
    m.Result = 1;
    return;
  }
  TControl::WndProc(m);
}
bool TGroupBox::CtlColor(HDC dc, LRESULT& brush) {
  SetTextColor(dc, font_.Color);
  SetBkMode(dc, TRANSPARENT);
  brush = reinterpret_cast<LRESULT>(BackgroundBrush());
  return true;
}

TScrollBar::TScrollBar(TComponent* AOwner) : TControl(AOwner) { width_ = 121; height_ = 17; }
void TScrollBar::CreateParams(Params& p) {
  p.className = L"SCROLLBAR";
  p.style = WS_CHILD | (kind_ == sbVertical ? SBS_VERT : SBS_HORZ);
}
void TScrollBar::InitWindow() {
  // The fields follow SCROLLINFO's order: size, mask, min, max, page (0, so no proportional
  // thumb), position and track position.
  SCROLLINFO si = {sizeof(si), SIF_RANGE | SIF_POS, min_, max_, 0, position_, 0};
  SetScrollInfo(hwnd_, SB_CTL, &si, TRUE);
}
int TScrollBar::Position() { return position_; }
void TScrollBar::SetParams(int position, int min, int max) {
  // An inverted range collapses to its minimum, and the position is clamped into range: min 0, max
  // 100, position 150 gives 100; min 10, max 5 gives max 10 and position 10.
  if (max < min) max = min;
  position = std::min(std::max(position, min), max);
  bool moved = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  if (hwnd_) InitWindow();
  // OnChange fires only when the clamped position actually moved, not for a change of range alone.
  if (moved && OnChange) OnChange(this);
}
void TScrollBar::Scrolled(TMessage& m) {
  int pos = position_;
  // The vertical scroll codes share these values, so one switch serves both kinds of bar.
  switch (LOWORD(m.WParam)) {
    case SB_LINELEFT: pos -= small_; break;
    case SB_LINERIGHT: pos += small_; break;
    case SB_PAGELEFT: pos -= large_; break;
    case SB_PAGERIGHT: pos += large_; break;
    case SB_LEFT: pos = min_; break;
    case SB_RIGHT: pos = max_; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      SCROLLINFO si = {sizeof(si), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      GetScrollInfo(hwnd_, SB_CTL, &si);
      // Dragging reads the track position, which is the live thumb place while the bar's own
      // position is not yet set.
      pos = si.nTrackPos;
      break;
    }
    // Other codes such as SB_ENDSCROLL change nothing and fire nothing.
    default: return;
  }
  // The new position goes through SetParams, so steps past either end are clamped: at position 2
  // with SmallChange 5 and Min 0, a line-left lands on 0.
  SetParams(pos, min_, max_);
}
bool TScrollBar::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  // Layout values are stored without clamping or events; the range is first checked by SetParams.
  if (n == "Min") min_ = v.AsInt();
  else if (n == "Max") max_ = v.AsInt();
  else if (n == "Position") position_ = v.AsInt();
  else if (n == "LargeChange") large_ = v.AsInt();
  else if (n == "SmallChange") small_ = v.AsInt();
  else if (n == "Kind") {
    const AnsiString& k = v.AsIdent();
    if (k != "sbHorizontal" && k != "sbVertical") BadValue(v, "unknown scroll bar kind " + k);
    kind_ = k == "sbVertical" ? sbVertical : sbHorizontal;
  } else return TControl::SetProperty(n, v);
  return true;
}
bool TScrollBar::BindEvent(const AnsiString& n, const THandlerRef& h) {
  // OnScroll and OnChange share one event, so either name in a layout binds the same handler.
  if (n == "OnChange" || n == "OnScroll") return Take(n, h, OnChange);
  return TControl::BindEvent(n, h);
}
