// Components and the control base: ownership, window creation, the two
// window procedures (the framework's own classes and subclassed Win32
// controls), notification reflection, mouse and key events, colours, fonts
// and alignment. Exceptions never leave a window procedure: they become the
// application's exception box.
#include "Controls.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>

#include "CommonControls.h"
#include "Forms.h"
#include "Menus.h"
#include "SysUtils.h"

namespace {
const wchar_t kObjProp[] = L"VidorraObject";
// A global atom with the component's name, so that the test robot can find
// controls of another process by name.
const wchar_t kNameProp[] = L"VidorraName";
const wchar_t kOwnClass[] = L"VidorraControl";
const wchar_t kFormClass[] = L"VidorraForm";

void RegisterClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = FrameworkWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.style = CS_DBLCLKS;
  wc.lpszClassName = kOwnClass;
  RegisterClassExW(&wc);
  // CS_OWNDC: a form's canvas keeps one device context for the form's life.
  wc.style = CS_DBLCLKS | CS_OWNDC;
  wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
  if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
}

void Deliver(TControl* c, TMessage& m) {
  try {
    c->WndProc(m);
  } catch (const Exception& e) {
    Application->ShowException(e.Message);
  } catch (const std::exception& e) {
    Application->ShowException(AnsiString(e.what()));
  }
}
}  // namespace

// --- components ---------------------------------------------------------------
TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  // Registers this component in its owner's list, so the owner's destructor deletes it.
  if (owner_) owner_->components_.push_back(this);
}

// Owned components are deleted from the back of the list; the loop ends only because each child's
// destructor erases itself from this list.
TComponent::~TComponent() {
  // Owned components go first, newest first; each one unhooks itself.
  while (!components_.empty()) delete components_.back();
  // Unhooks from the owner so that the owner's delete loop sees its list shrink by one each turn.
  if (owner_) {
    auto& v = owner_->components_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

// Searches only the directly owned components and compares names case-insensitively; the first
// match wins when names repeat, and nullptr means none matched.
TComponent* TComponent::FindComponent(const AnsiString& name) const {
  for (TComponent* c : components_)
    if (c->Name().LowerCase() == name.LowerCase()) return c;
  return nullptr;
}

// Property setters form a chain: each class handles its own names and falls back to its base, and
// false tells the layout loader that no class knew the name.
bool TComponent::SetProperty(const AnsiString& name, const TLayoutValue& v) {
  if (name == "Tag") { tag_ = v.AsInt(); return true; }
  return false;
}
bool TComponent::BindEvent(const AnsiString&, const THandlerRef&) { return false; }
bool TComponent::AdoptChild(TComponent*) { return false; }

// A number is taken as a raw TColor; an identifier is looked up in the table, so "clRed" gives
// clRed; any other identifier throws with the layout line.
TColor LayoutColor(const TLayoutValue& v) {
  if (v.kind == TLayoutValue::Number) return static_cast<TColor>(v.number);
  static const struct { const char* name; TColor color; } kColors[] = {
      {"clBlack", clBlack},   {"clWhite", clWhite},   {"clRed", clRed},         {"clLime", clLime},
      {"clBlue", clBlue},     {"clYellow", clYellow}, {"clGray", clGray},       {"clSilver", clSilver},
      {"clBtnFace", clBtnFace}, {"clNavy", clNavy},   {"clMaroon", clMaroon},   {"clGreen", clGreen},
      {"clOlive", clOlive},   {"clPurple", clPurple}, {"clTeal", clTeal},       {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},     {"clWindow", clWindow}, {"clWindowText", clWindowText},
      {"clDefault", clDefault},
  };
  const AnsiString& id = v.AsIdent();
  for (const auto& c : kColors)
    if (id == c.name) return c.color;
  throw ELayoutError("layout line " + IntToStr(v.line) + ": unknown colour " + id);
}

// Set when a key message is eaten, either by the form's key preview or by an OnKeyDown/OnKeyUp
// handler that zeroes the key.
bool g_keySwallowed = false;

// GetKeyState sets the high bit for a pressed key, which makes the SHORT negative.
TShiftState KeyShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.bits |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s.bits |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s.bits |= ssAlt;
  return s;
}

// Buttons and Shift/Ctrl come from the message's MK_ flags; Alt is not among them, so it is read
// from the keyboard state.
TShiftState MouseShiftState(WPARAM w) {
  TShiftState s;
  if (w & MK_SHIFT) s.bits |= ssShift;
  if (w & MK_CONTROL) s.bits |= ssCtrl;
  if (w & MK_LBUTTON) s.bits |= ssLeft;
  if (w & MK_RBUTTON) s.bits |= ssRight;
  if (w & MK_MBUTTON) s.bits |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s.bits |= ssAlt;
  return s;
}

// --- controls -----------------------------------------------------------------
TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

// Children only lose their windows here, not their objects, because ownership is separate from
// parenthood; clearing their parent_ keeps their later destruction from touching this list.
TControl::~TControl() {
  for (TControl* c : controls_) {
    c->DestroyHandle();
    c->parent_ = nullptr;
  }
  controls_.clear();
  if (parent_) {
    auto& v = parent_->controls_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  DestroyHandle();
  if (hfont_) DeleteObject(hfont_);
  if (brush_) DeleteObject(brush_);
}

// Returns nullptr for a window without the object property, such as a foreign window or one whose
// handle is being destroyed.
TControl* TControl::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  return static_cast<TControl*>(GetPropW(hwnd, kObjProp));
}

// Walks to the topmost parent; the result is nullptr when that root is not a form.
TForm* TControl::ParentForm() {
  TControl* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TForm*>(c);
}

// A window's parent is fixed when the window is created, so a move destroys the handle and
// recreates it only if the new parent already has a window. Otherwise the parent's CreateHandle
// creates it later.
void TControl::SetParent(TControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    auto& v = parent_->controls_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    DestroyHandle();
  }
  parent_ = parent;
  if (parent_) {
    parent_->controls_.push_back(this);
    if (parent_->hwnd_) {
      CreateHandle();
      if (align_ != alNone) parent_->RealignChildren();
      parent_->ChildrenChanged();
    }
  }
}

// Creates the window lazily, first asking the parent chain for its handles; a parent without a
// window leaves hwnd_ null.
HWND TControl::Handle() {
  if (!hwnd_ && (!parent_ || parent_->Handle())) CreateHandle();
  return hwnd_;
}

// Defaults for the framework's own class; a control wrapping a Win32 class sets className and
// clears ownClass, which makes CreateHandle subclass it.
void TControl::CreateParams(Params& p) {
  p.className = kOwnClass;
  p.ownClass = true;
  p.style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

// Order: window, object property, name atom, subclassing, font, InitWindow, then children,
// alignment and ChildrenChanged.
void TControl::CreateHandle() {
  if (hwnd_) return;
  RegisterClasses();
  Params p;
  CreateParams(p);
  if (visible_) p.style |= WS_VISIBLE;
  if (!enabled_) p.style |= WS_DISABLED;
  // A control without its own font takes a copy of its parent's at creation.
  if (!fontSet_ && parent_) font_ = parent_->font_;
  HWND parentWnd = parent_ ? parent_->hwnd_ : nullptr;
  // Child windows get increasing IDs from 1000 that are never reused; top-level windows get none,
  // since for them that argument names a menu.
  static int nextId = 1000;
  HMENU id = (p.style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)) : nullptr;
  // Only own-class windows receive this pointer as the creation parameter, which FrameworkWndProc
  // picks up on WM_NCCREATE.
  HWND h = CreateWindowExW(p.exStyle, p.className, Cp936ToWide(caption_).c_str(), p.style, left_, top_, width_, height_,
                           parentWnd, id, GetModuleHandleW(nullptr), p.ownClass ? this : nullptr);
  if (!h) throw EOutOfResources("cannot create the window of " + Name());
  hwnd_ = h;
  // For subclassed controls the property is set only after creation, so their creation messages go
  // to their own class procedure alone.
  SetPropW(h, kObjProp, this);
  if (!Name().IsEmpty()) {
    ATOM atom = GlobalAddAtomW(Cp936ToWide(Name()).c_str());
    SetPropW(h, kNameProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
  }
  // Swaps in FrameworkSubclassProc and keeps the previous procedure for DefaultHandler and for
  // restoring in DestroyHandle.
  if (!p.ownClass)
    oldProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkSubclassProc)));
  if (hfont_) DeleteObject(hfont_);
  hfont_ = font_.Create();
  SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(hfont_), FALSE);
  InitWindow();
  // Iterates a copy, so changes to controls_ while children are created cannot invalidate the
  // loop.
  for (TControl* c : std::vector<TControl*>(controls_)) c->CreateHandle();
  RealignChildren();
  ChildrenChanged();
}

// Children go first. hwnd_ is cleared before DestroyWindow, so the dying window's messages fail
// the hwnd_ test in FrameworkWndProc and go to DefWindowProc.
void TControl::DestroyHandle() {
  if (!hwnd_) return;
  for (TControl* c : controls_) c->DestroyHandle();
  HWND h = hwnd_;
  hwnd_ = nullptr;
  // Messages of the dying window no longer reach this object.
  RemovePropW(h, kObjProp);
  if (HANDLE atom = RemovePropW(h, kNameProp)) GlobalDeleteAtom(static_cast<ATOM>(reinterpret_cast<UINT_PTR>(atom)));
  // A subclassed window gets its old procedure back; an own-class window loses its object pointer
  // from the user data.
  if (oldProc_) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldProc_));
  else SetWindowLongPtrW(h, GWLP_USERDATA, 0);
  oldProc_ = nullptr;
  DestroyWindow(h);
}

// Negative sizes clamp to 0. The parent's inSetBounds_ is set while it realigns, so the SetBounds
// calls it makes do not start another realignment of the same parent.
void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  if (hwnd_ && !inSetBounds_) {
    inSetBounds_ = true;
    SetWindowPos(hwnd_, nullptr, left_, top_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    inSetBounds_ = false;
  }
  if (parent_ && align_ != alNone && !parent_->inSetBounds_) parent_->RealignChildren();
  if (parent_ && hwnd_ && !parent_->inSetBounds_) parent_->ChildrenChanged();
}

// With a window, this is the client area without the frame; without one, it falls back to the
// stored outer width.
int TControl::ClientWidth() {
  RECT r;
  if (hwnd_ && GetClientRect(hwnd_, &r)) return r.right;
  return width_;
}
int TControl::ClientHeight() {
  RECT r;
  if (hwnd_ && GetClientRect(hwnd_, &r)) return r.bottom;
  return height_;
}

void TControl::SetAlign(TAlign a) {
  align_ = a;
  if (parent_) parent_->RealignChildren();
}

// Edges are filled in pass order, and each pass shrinks the free rectangle. Example: a 400x300
// client with a top child 30 high, a left child 100 wide and a client child gives 0,0,400,30, then
// 0,30,100,270, then 100,30,300,270. Hidden children are skipped.
void TControl::RealignChildren() {
  if (!hwnd_) return;
  RECT r;
  GetClientRect(hwnd_, &r);
  inSetBounds_ = true;
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : controls_) {
      if (c->align_ != pass || !c->visible_) continue;
      int w = r.right - r.left, h = r.bottom - r.top;
      switch (pass) {
        case alTop: c->SetBounds(r.left, r.top, w, c->height_); r.top += c->height_; break;
        case alBottom: c->SetBounds(r.left, r.bottom - c->height_, w, c->height_); r.bottom -= c->height_; break;
        case alLeft: c->SetBounds(r.left, r.top, c->width_, h); r.left += c->width_; break;
        case alRight: c->SetBounds(r.right - c->width_, r.top, c->width_, h); r.right -= c->width_; break;
        default: c->SetBounds(r.left, r.top, w, h); break;
      }
    }
  }
  inSetBounds_ = false;
}

// Reads the live window text, since the user may have edited it.
AnsiString TControl::Caption() {
  if (hwnd_) caption_ = WindowText(hwnd_);
  return caption_;
}

void TControl::SetCaption(const AnsiString& text) {
  caption_ = text;
  if (hwnd_) SetWindowTextW(hwnd_, Cp936ToWide(text).c_str());
}

void TControl::SetEnabled(bool on) {
  enabled_ = on;
  if (hwnd_) EnableWindow(hwnd_, on);
}

// SW_SHOWNA shows the window without activating it.
void TControl::SetVisible(bool on) {
  visible_ = on;
  if (hwnd_) ShowWindow(hwnd_, on ? SW_SHOWNA : SW_HIDE);
  if (parent_ && align_ != alNone) parent_->RealignChildren();
}

// The brush is only dropped here; BackgroundBrush recreates it in the new colour when next asked.
void TControl::SetColor(TColor c) {
  color_ = c;
  if (brush_) { DeleteObject(brush_); brush_ = nullptr; }
  Invalidate();
}

// clDefault takes the nearest parent's brush, or the system button-face brush at the top. Only
// brush_ is owned and deleted by this control.
HBRUSH TControl::BackgroundBrush() {
  if (color_ == clDefault) return parent_ ? parent_->BackgroundBrush() : GetSysColorBrush(COLOR_BTNFACE);
  if (!brush_) brush_ = CreateSolidBrush(color_);
  return brush_;
}

// Children without their own font copy this font and recurse; their fontSet_ is reset afterwards,
// so they keep following their parent.
void TControl::FontChanged() {
  fontSet_ = true;
  if (hwnd_) {
    HFONT old = hfont_;
    hfont_ = font_.Create();
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(hfont_), TRUE);
    if (old) DeleteObject(old);
  }
  for (TControl* c : controls_)
    if (!c->fontSet_) {
      c->font_ = font_;
      c->FontChanged();
      c->fontSet_ = false;
    }
}

bool TControl::Focused() { return hwnd_ && GetFocus() == hwnd_; }
void TControl::SetFocus() {
  if (Handle()) ::SetFocus(hwnd_);
}
void TControl::Invalidate() {
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}
void TControl::Repaint() {
  if (hwnd_) {
    InvalidateRect(hwnd_, nullptr, TRUE);
    UpdateWindow(hwnd_);
  }
}
void TControl::BringToFront() {
  if (hwnd_) SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
// Creates the handle first if needed, so messages reach a window that exists.
LRESULT TControl::Perform(UINT msg, WPARAM w, LPARAM l) { return SendMessageW(Handle(), msg, w, l); }

// Does nothing without a window. SWP_FRAMECHANGED makes Windows apply style bits that change the
// frame.
void TControl::SetStyleBit(DWORD bit, bool on, bool ex) {
  if (!hwnd_) return;
  int which = ex ? GWL_EXSTYLE : GWL_STYLE;
  LONG s = GetWindowLongW(hwnd_, which);
  SetWindowLongW(hwnd_, which, on ? (s | bit) : (s & ~bit));
  SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// Returns false, leaving default colouring, when both colour and font colour are defaults.
// Otherwise it sets the DC colours and returns the brush the parent hands back to Windows.
bool TControl::CtlColor(HDC dc, LRESULT& brush) {
  if (color_ == clDefault && font_.Color == clBlack) return false;
  SetTextColor(dc, font_.Color);
  if (color_ != clDefault) SetBkColor(dc, color_);
  brush = reinterpret_cast<LRESULT>(BackgroundBrush());
  return true;
}

// Subclassed controls fall through to their original class procedure; own-class windows fall
// through to DefWindowProc.
void TControl::DefaultHandler(TMessage& m) {
  if (!hwnd_) return;
  m.Result = oldProc_ ? CallWindowProcW(oldProc_, hwnd_, m.Msg, m.WParam, m.LParam)
                      : DefWindowProcW(hwnd_, m.Msg, m.WParam, m.LParam);
}

namespace {
// What only the user makes (a click, a selection, a menu command, a mouse
// press) and what is dropped in a held window (TWindowHold): notices a
// control sends when code changes it (EN_CHANGE and the like) pass.
bool IsUserInput(const TMessage& m) {
  switch (m.Msg) {
    case WM_COMMAND:
      // Menus and short cuts (no control); a control's click, selection
      // change or double click (BN_CLICKED, LBN_/CBN_SELCHANGE, LBN_DBLCLK).
      return !m.LParam || HIWORD(m.WParam) <= 2;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_CONTEXTMENU:
      return true;
  }
  return false;
}
}  // namespace

// Checks run in order: the robot's cursor query, dropping user input to a held window, the
// reflected and own cases, and finally DefaultHandler.
void TControl::WndProc(TMessage& m) {
  // The reply is cursor_ plus one, so cursor value 0 answers 1.
  static const UINT robotCursor = RegisterWindowMessageW(L"VidorraRobotCursor");
  if (m.Msg == robotCursor) {
    m.Result = cursor_ + 1;
    return;
  }
  if (hwnd_ && IsUserInput(m) && TWindowHold::Holds(hwnd_)) {
    m.Result = 0;
    return;
  }
  switch (m.Msg) {
    // Child notifications arrive at the parent and are reflected to the child found by the lParam
    // handle. A toolbar is routed by button ID, other controls by notification code. Without a
    // control, codes 0 and 1 are menu commands and accelerators.
    case WM_COMMAND:
      if (m.LParam) {
        if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam))) {
          if (dynamic_cast<TToolBar*>(c)) ToolButtonCommand(LOWORD(m.WParam));
          else c->Command(HIWORD(m.WParam));
          m.Result = 0;
          return;
        }
      } else if (HIWORD(m.WParam) <= 1) {
        if (TMenuItem* item = TMenuItem::FromCommand(LOWORD(m.WParam))) {
          item->Click();
          m.Result = 0;
          return;
        }
      }
      break;
    // The child's Notify sets the result itself; if no control claims it, tool button tooltips get
    // a try.
    case WM_NOTIFY: {
      NMHDR* hdr = reinterpret_cast<NMHDR*>(m.LParam);
      if (TControl* c = FromHandle(hdr->hwndFrom)) {
        c->Notify(hdr, m);
        return;
      }
      if (ToolButtonTip(hdr)) return;
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (m.LParam)
        if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam))) {
          c->Scrolled(m);
          m.Result = 0;
          return;
        }
      break;
    // Returning here keeps the brush CtlColor stored in m.Result instead of letting the default
    // handler overwrite it.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      if (TControl* c = FromHandle(reinterpret_cast<HWND>(m.LParam)))
        if (c->CtlColor(reinterpret_cast<HDC>(m.WParam), m.Result)) return;
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TMouseButton b = m.Msg == WM_RBUTTONDOWN ? mbRight : m.Msg == WM_MBUTTONDOWN ? mbMiddle : mbLeft;
      TShiftState s = MouseShiftState(m.WParam);
      if (m.Msg == WM_LBUTTONDBLCLK) s.bits |= ssDouble;
      // Capture makes the release arrive even when the pointer has left the window.
      if (m.Msg == WM_LBUTTONDOWN && ClicksFromMouse()) {
        mouseDown_ = true;
        SetCapture(hwnd_);
      }
      if (m.Msg == WM_LBUTTONDBLCLK && OnDblClick) OnDblClick(this);
      if (OnMouseDown) OnMouseDown(this, b, s, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      TMouseButton b = m.Msg == WM_RBUTTONUP ? mbRight : m.Msg == WM_MBUTTONUP ? mbMiddle : mbLeft;
      int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      bool click = false;
      // A click needs the release inside the client area. Example: press a 100x20 control, drag to
      // x=120 and release; no Click fires.
      if (m.Msg == WM_LBUTTONUP && mouseDown_) {
        mouseDown_ = false;
        if (GetCapture() == hwnd_) ReleaseCapture();
        click = x >= 0 && y >= 0 && x < ClientWidth() && y < ClientHeight();
      }
      if (OnMouseUp) OnMouseUp(this, b, MouseShiftState(m.WParam), x, y);
      // The hwnd_ test covers an OnMouseUp handler that destroyed the window.
      if (click && hwnd_) Click();
      break;
    }
    case WM_MOUSEMOVE:
      if (OnMouseMove) OnMouseMove(this, MouseShiftState(m.WParam), GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      break;
    case WM_CONTEXTMENU:
      // Only the menu request for this control's own window is handled, so one a child passed up
      // is not shown twice.
      if (popup_ && reinterpret_cast<HWND>(m.WParam) == hwnd_) {
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        // -1,-1 marks a request from the keyboard, so the menu opens at the cursor's screen
        // position.
        if (x == -1 && y == -1) {
          POINT p;
          GetCursorPos(&p);
          x = p.x;
          y = p.y;
        }
        popup_->SetPopupComponent(this);
        popup_->Popup(x, y);
        m.Result = 0;
        return;
      }
      break;
    case WM_SETCURSOR:
      // Only applies in this control's client area; cursor_ indexes the table.
      if (cursor_ != crDefault && reinterpret_cast<HWND>(m.WParam) == hwnd_ && LOWORD(m.LParam) == HTCLIENT) {
        // IDC_ARROW, IDC_ARROW, IDC_HAND, IDC_CROSS, IDC_IBEAM, IDC_WAIT, IDC_SIZEWE
        static const WORD kCursors[] = {32512, 32512, 32649, 32515, 32513, 32514, 32644};
        ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(kCursors[cursor_])));
        m.Result = TRUE;
        return;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      WORD key = static_cast<WORD>(m.WParam);
      bool down = m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN;
      TForm* form = ParentForm();
      // The form's preview can veto the key before the control's own handlers see it.
      if (form && form != this && form->KeyPreview() && !form->PreviewKey(down ? WM_KEYDOWN : WM_KEYUP, m.WParam)) {
        g_keySwallowed = true;
        m.Result = 0;
        return;
      }
      key = static_cast<WORD>(m.WParam);
      TKeyEvent& ev = down ? OnKeyDown : OnKeyUp;
      if (ev) {
        ev(this, key, KeyShiftState());
        // A handler that sets the key to 0 swallows the message; any other value replaces the key
        // the default handler receives.
        if (key == 0) { g_keySwallowed = true; m.Result = 0; return; }
        m.WParam = key;
      }
      break;
    }
    case WM_CHAR: {
      TForm* form = ParentForm();
      if (form && form != this && form->KeyPreview() && !form->PreviewKey(WM_CHAR, m.WParam)) {
        m.Result = 0;
        return;
      }
      // Only single-byte keys reach OnKeyPress; Chinese input passes untouched.
      if (OnKeyPress && m.WParam < 0x80) {
        char c = static_cast<char>(m.WParam);
        OnKeyPress(this, c);
        if (c == 0) { m.Result = 0; return; }
        m.WParam = static_cast<unsigned char>(c);
      }
      break;
    }
    case WM_SIZE:
      // Own-class windows only; a subclassed control's WM_SIZE is left to its class procedure.
      if (!oldProc_) {
        RealignChildren();
        Resized();
      }
      break;
    case WM_ERASEBKGND:
      if (!oldProc_) {
        RECT r;
        GetClientRect(hwnd_, &r);
        FillRect(reinterpret_cast<HDC>(m.WParam), &r, BackgroundBrush());
        // A non-zero result tells Windows the background has been erased.
        m.Result = 1;
        return;
      }
      break;
    case WM_PAINT:
      if (!oldProc_) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        // BeginPaint/EndPaint validate the update region, so WM_PAINT does not repeat.
        Paint(dc);
        EndPaint(hwnd_, &ps);
        m.Result = 0;
        return;
      }
      break;
  }
  DefaultHandler(m);
}

bool TControl::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "Left") SetLeft(v.AsInt());
  else if (n == "Top") SetTop(v.AsInt());
  else if (n == "Width") SetWidth(v.AsInt());
  else if (n == "Height") SetHeight(v.AsInt());
  else if (n == "Bounds") {
    const auto& l = v.AsList();
    // Bounds must be a four-element list; other sizes throw with the layout line.
    if (l.size() != 4) throw ELayoutError("layout line " + IntToStr(v.line) + ": Bounds takes [left, top, width, height]");
    SetBounds(l[0].AsInt(), l[1].AsInt(), l[2].AsInt(), l[3].AsInt());
  } else if (n == "Caption" || n == "Text") SetCaption(v.AsString());
  else if (n == "Enabled") SetEnabled(v.AsBool());
  else if (n == "Visible") SetVisible(v.AsBool());
  else if (n == "Hint") SetHint(v.AsString());
  else if (n == "ShowHint") SetShowHint(v.AsBool());
  else if (n == "Color") SetColor(LayoutColor(v));
  else if (n == "Cursor") {
    const AnsiString& c = v.AsIdent();
    if (c == "crHandPoint") cursor_ = crHandPoint;
    else if (c == "crCross") cursor_ = crCross;
    else if (c == "crHSplit") cursor_ = crHSplit;
    else if (c == "crDefault" || c == "crArrow") cursor_ = crDefault;
    else throw ELayoutError("layout line " + IntToStr(v.line) + ": unknown cursor " + c);
  } else if (n == "Align") {
    // The index found becomes the TAlign value, so this table must follow the enum's order;
    // "alLeft" gives 3.
    static const char* kAligns[] = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};
    const AnsiString& a = v.AsIdent();
    int i = 0;
    while (i < 6 && a != kAligns[i]) ++i;
    if (i == 6) throw ELayoutError("layout line " + IntToStr(v.line) + ": unknown alignment " + a);
    SetAlign(static_cast<TAlign>(i));
  } else if (n == "Font.Name") { font_.Name = v.AsString(); fontSet_ = true; }
  else if (n == "Font.Size") { font_.Size = v.AsInt(); fontSet_ = true; }
  else if (n == "Font.Height") { font_.Size = (std::abs(v.AsInt()) * 72 + 48) / 96; fontSet_ = true; }
  else if (n == "Font.Color") { font_.Color = LayoutColor(v); fontSet_ = true; }
  else if (n == "Font.Style") {
    int style = 0;
    for (const auto& s : v.AsList()) {
      const AnsiString& id = s.AsIdent();
      if (id == "fsBold") style |= fsBold;
      else if (id == "fsItalic") style |= fsItalic;
      else if (id == "fsUnderline") style |= fsUnderline;
      else if (id == "fsStrikeOut") style |= fsStrikeOut;
      else throw ELayoutError("layout line " + IntToStr(s.line) + ": unknown font style " + id);
    }
    font_.Style = style;
    fontSet_ = true;
  } else if (n == "PopupMenu") refs_["PopupMenu"] = v.AsIdent();
  else if (n == "TabOrder" || n == "TabStop" || n == "ParentFont" || n == "ParentColor") {
    // Accepted for readability of layouts; tab order follows creation order.
  } else return TComponent::SetProperty(n, v);
  return true;
}

// Each known event name binds through Take; unknown names fall back to the base, which refuses
// them.
bool TControl::BindEvent(const AnsiString& n, const THandlerRef& h) {
  if (n == "OnClick") return Take(n, h, OnClick);
  if (n == "OnDblClick") return Take(n, h, OnDblClick);
  if (n == "OnMouseDown") return Take(n, h, OnMouseDown);
  if (n == "OnMouseUp") return Take(n, h, OnMouseUp);
  if (n == "OnMouseMove") return Take(n, h, OnMouseMove);
  if (n == "OnKeyDown") return Take(n, h, OnKeyDown);
  if (n == "OnKeyUp") return Take(n, h, OnKeyUp);
  if (n == "OnKeyPress") return Take(n, h, OnKeyPress);
  return TComponent::BindEvent(n, h);
}

// Controls are parented here. Menu items are refused, and other non-visual components are accepted
// without any action.
bool TControl::AdoptChild(TComponent* child) {
  if (TControl* c = dynamic_cast<TControl*>(child)) {
    c->SetParent(this);
    return true;
  }
  // Non-visual components (timers, dialogs, popup menus) may sit anywhere.
  return dynamic_cast<TMenuItem*>(child) == nullptr;
}

// The popup menu is looked up among the components owned by the parent form. A missing form, a
// missing name or a non-popup component throws.
void TControl::Loaded() {
  auto it = refs_.find("PopupMenu");
  if (it != refs_.end()) {
    TForm* form = ParentForm();
    TComponent* c = form ? form->FindComponent(it->second) : nullptr;
    popup_ = dynamic_cast<TPopupMenu*>(c);
    if (!popup_) throw ELayoutError(Name() + ": no popup menu named " + it->second);
  }
}

// On WM_NCCREATE the object pointer is stored in the user data and hwnd_ is set early, so creation
// messages already reach WndProc.
LRESULT CALLBACK FrameworkWndProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  TControl* c;
  if (msg == WM_NCCREATE) {
    c = static_cast<TControl*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(c));
    if (c) c->hwnd_ = hwnd;
  } else {
    c = reinterpret_cast<TControl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  // Messages before WM_NCCREATE, or after DestroyHandle cleared hwnd_, go straight to
  // DefWindowProc.
  if (!c || !c->hwnd_) return DefWindowProcW(hwnd, msg, w, l);
  TMessage m = {msg, w, l, 0};
  Deliver(c, m);
  return m.Result;
}

// Finds the object through the window property; once DestroyHandle has removed it, messages fall
// to DefWindowProc.
LRESULT CALLBACK FrameworkSubclassProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  TControl* c = TControl::FromHandle(hwnd);
  if (!c || !c->oldProc_) return DefWindowProcW(hwnd, msg, w, l);
  TMessage m = {msg, w, l, 0};
  Deliver(c, m);
  return m.Result;
}

AnsiString WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  // The buffer gets one extra character for the terminator, and the string is cut back to the
  // count actually copied; a negative count gives an empty string.
  std::wstring w(static_cast<std::size_t>(n) + 1, L'\0');
  n = GetWindowTextW(hwnd, &w[0], n + 1);
  w.resize(static_cast<std::size_t>(std::max(0, n)));
  return WideToCp936(w);
}
