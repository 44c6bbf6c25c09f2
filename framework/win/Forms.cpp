// TForm (styles, showing, modal loop, closing rules, the layout loader),
// TApplication (message loop, short cuts, F1, exception box, deferred
// deletes, timers), the dialog seam and the component class table.
#include "Forms.h"

#include <algorithm>
#include <set>

#include "CommonControls.h"
#include "Dialogs.h"
#include "FileCtrl.h"
#include "Menus.h"
#include "StdControls.h"
#include "SysUtils.h"

// Both globals are created during static initialization and are never deleted here, so forms and
// components may use them from their constructors onward.
TApplication* Application = new TApplication();
TScreen* Screen = new TScreen();

namespace {
// While set, TApplication::MessageBox hands every box to this hook, and no real Windows box
// appears.
TDialogHook* g_hook = nullptr;
// These are components queued by ReleaseLater, deleted when the utility window handles
// kReleaseMsg. FormDestroyed nulls the entry of a form that is destroyed sooner, so the later
// delete acts on a null pointer.
std::vector<TComponent*> g_releases;
// This message is posted only to the application's message-only window and is handled by
// UtilWndProc.
const UINT kReleaseMsg = WM_APP + 1;

// The table is filled on its first use, so a RegisterComponentClass call always finds the built-in
// entries present and replaces one when it writes the same name.
std::map<std::string, TComponentFactory>& Factories() {
  static std::map<std::string, TComponentFactory> table;
  if (table.empty()) {
// Maps the class's own spelling, such as "TButton", to a factory that constructs that class with o
// as its owner.
#define CLASS(T) table[#T] = [](TComponent* o) -> TComponent* { return new T(o); }
    CLASS(TButton); CLASS(TBitBtn); CLASS(TSpeedButton); CLASS(TLabel); CLASS(TEdit); CLASS(TMemo);
    CLASS(TCheckBox); CLASS(TRadioButton); CLASS(TComboBox); CLASS(TListBox); CLASS(TFileListBox);
    CLASS(TGroupBox); CLASS(TScrollBar); CLASS(TPanel); CLASS(TBevel); CLASS(TShape); CLASS(TImage);
    CLASS(TScrollBox); CLASS(TPageControl); CLASS(TTabSheet); CLASS(TTrackBar); CLASS(TCheckListBox); CLASS(TProgressBar);
    CLASS(TToolBar); CLASS(TToolButton); CLASS(TDateTimePicker); CLASS(TStatusBar); CLASS(TTimer);
    CLASS(TMainMenu); CLASS(TPopupMenu); CLASS(TMenuItem); CLASS(TOpenDialog); CLASS(TSaveDialog);
    CLASS(TColorDialog); CLASS(TFontDialog); CLASS(TPrintDialog); CLASS(TPrinterSetupDialog);
    CLASS(TDriveComboBox); CLASS(TDirectoryListBox);
#undef CLASS
  }
  return table;
}

[[noreturn]] void LayoutFail(const AnsiString& form, int line, const AnsiString& what) {
  throw ELayoutError(form + " line " + IntToStr(line) + ": " + what);
}

// Visits components depth first: each component's Loaded runs before those of the components it
// owns.
void LoadedAll(TComponent* c) {
  c->Loaded();
  for (int i = 0; i < c->ComponentCount(); ++i) LoadedAll(c->Components(i));
}
}  // namespace

// A name already present, built-in or not, is overwritten.
void RegisterComponentClass(const char* name, TComponentFactory factory) { Factories()[name] = factory; }

// A class name that is not in the table throws; BuildChildren catches that error and throws it
// again with the form name and layout line added.
TComponent* CreateComponentByClass(const AnsiString& name, TComponent* owner) {
  auto it = Factories().find(name.str());
  if (it == Factories().end()) throw ELayoutError("unknown component class " + name);
  return it->second(owner);
}

// --- dialog seam ----------------------------------------------------------------
TDialogHook* SetDialogHook(TDialogHook* hook) {
  // Returns the hook it replaces so the caller can put it back when done.
  TDialogHook* old = g_hook;
  g_hook = hook;
  return old;
}
TDialogHook* DialogHook() { return g_hook; }

// Records the box and shows it to onBox first, then answers from the front of the queue. Once the
// queue is empty every box answers IDOK.
int TRecordingDialogHook::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
  boxes.push_back({text, caption, flags});
  if (onBox) onBox(boxes.back());
  if (answers.empty()) return IDOK;
  int a = answers.front();
  answers.erase(answers.begin());
  return a;
}
// Each call uses up one queued answer. An empty queued answer, or an empty queue, returns false
// and leaves fileName as it was.
bool TRecordingDialogHook::FileDialog(bool, AnsiString& fileName) {
  if (fileAnswers.empty()) return false;
  AnsiString a = fileAnswers.front();
  fileAnswers.erase(fileAnswers.begin());
  if (a.IsEmpty()) return false;
  fileName = a;
  return true;
}
// A queued clDefault, or an empty queue, counts as a cancelled dialog: color is left untouched.
bool TRecordingDialogHook::ColorDialog(TColor& color) {
  if (colorAnswers.empty()) return false;
  TColor c = colorAnswers.front();
  colorAnswers.erase(colorAnswers.begin());
  if (c == clDefault) return false;
  color = c;
  return true;
}

// Records the prompt together with the value it held before the answer. With no queued answer it
// returns false and leaves value unchanged.
bool TRecordingDialogHook::InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value) {
  inputs.push_back({caption, prompt, value});
  if (inputAnswers.empty()) return false;
  value = inputAnswers.front();
  inputAnswers.erase(inputAnswers.begin());
  return true;
}

// --- forms --------------------------------------------------------------------------
TForm::TForm(TComponent* AOwner) : TControl(AOwner) {
  // A form starts hidden and 400 by 300. CW_USEDEFAULT leaves placement to Windows until bounds or
  // Position say otherwise.
  visible_ = false;
  width_ = 400;
  height_ = 300;
  left_ = CW_USEDEFAULT;
  top_ = CW_USEDEFAULT;
}

TForm::~TForm() {
  // The canvas's device context belongs to the window (CS_OWNDC).
  canvas_.reset();
  // Exceptions from OnDestroy are swallowed because a destructor must not throw.
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
    }
  }
  // Clears MainForm and any pending release entry for this form, so the deferred delete does not
  // reach it a second time.
  Application->FormDestroyed(this);
  // The menu is detached from the window that is going away.
  if (menu_) menu_->window_ = nullptr;
}

// Any border style not named here, bsSizeable among them, gets the sizable overlapped frame.
void TForm::CreateParams(Params& p) {
  p.className = L"VidorraForm";
  p.ownClass = true;
  switch (borderStyle_) {
    case bsNone: p.style = WS_POPUP; break;
    case bsSingle: p.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; break;
    case bsDialog: p.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME; p.exStyle = WS_EX_DLGMODALFRAME; break;
    case bsToolWindow: p.style = WS_POPUP | WS_CAPTION | WS_SYSMENU; p.exStyle = WS_EX_TOOLWINDOW; break;
    case bsSizeToolWin: p.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME; p.exStyle = WS_EX_TOOLWINDOW; break;
    default: p.style = WS_OVERLAPPEDWINDOW; break;
  }
  // WS_CLIPCHILDREN keeps the form's own painting from drawing over its child controls.
  p.style |= WS_CLIPCHILDREN;
  if (formStyle_ == fsStayOnTop) p.exStyle |= WS_EX_TOPMOST;
  // Visibility is the form's own business (DoShow), never the creation's.
  visible_ = false;
}

// Re-styles a window that already exists. SWP_FRAMECHANGED makes Windows recompute the frame, and
// the insert-after handle sets or clears topmost to match formStyle_.
void TForm::ApplyStyle() {
  if (!hwnd_) return;
  Params p;
  // Read before CreateParams, which resets visible_; the real visibility is then written back and
  // kept in the new style.
  bool vis = IsWindowVisible(hwnd_) != 0;
  CreateParams(p);
  visible_ = vis;
  SetWindowLongW(hwnd_, GWL_STYLE, p.style | (vis ? WS_VISIBLE : 0));
  SetWindowLongW(hwnd_, GWL_EXSTYLE, p.exStyle);
  SetWindowPos(hwnd_, formStyle_ == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void TForm::SetBorderStyle(TBorderStyle b) {
  borderStyle_ = b;
  ApplyStyle();
}

void TForm::SetFormStyle(TFormStyle s) {
  formStyle_ = s;
  ApplyStyle();
}

// While the window is shown, the real window answers. Otherwise the stored request is returned,
// and DoShow applies it.
TWindowState TForm::WindowState() {
  if (hwnd_ && IsWindowVisible(hwnd_)) {
    if (IsZoomed(hwnd_)) return wsMaximized;
    if (IsIconic(hwnd_)) return wsMinimized;
    return wsNormal;
  }
  return windowState_;
}

// For a hidden form the state is only stored; DoShow's ShowWindow applies it on the next show.
void TForm::SetWindowState(TWindowState s) {
  windowState_ = s;
  if (hwnd_ && IsWindowVisible(hwnd_))
    ShowWindow(hwnd_, s == wsMaximized ? SW_MAXIMIZE : s == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

// Before the window exists, a client size from the layout (clientW_ at or above 0) is returned,
// else the whole form width.
int TForm::ClientWidth() {
  if (hwnd_) return TControl::ClientWidth();
  return clientW_ >= 0 ? clientW_ : width_;
}
int TForm::ClientHeight() {
  if (hwnd_) return TControl::ClientHeight();
  return clientH_ >= 0 ? clientH_ : height_;
}

// Frame width is the window width minus the client width. Example: window 416, client 400, w 300,
// giving a new window width of 316.
void TForm::SetClientWidth(int w) {
  clientW_ = w;
  if (!hwnd_) return;
  RECT wr, cr;
  GetWindowRect(hwnd_, &wr);
  GetClientRect(hwnd_, &cr);
  SetBounds(wr.left, wr.top, w + (wr.right - wr.left) - cr.right, wr.bottom - wr.top);
}

// The menu bar counts as part of the frame here, which is why SetMenu reapplies the requested
// client height.
void TForm::SetClientHeight(int h) {
  clientH_ = h;
  if (!hwnd_) return;
  RECT wr, cr;
  GetWindowRect(hwnd_, &wr);
  GetClientRect(hwnd_, &cr);
  SetBounds(wr.left, wr.top, wr.right - wr.left, h + (wr.bottom - wr.top) - cr.bottom);
}

void TForm::SetMenu(TMainMenu* menu) {
  menu_ = menu;
  if (menu_) menu_->window_ = hwnd_;
  if (hwnd_) {
    ::SetMenu(hwnd_, menu_ ? menu_->Handle() : nullptr);
    // Attaching a menu bar takes height from the client area; reapplying clientH_ keeps the client
    // height the layout asked for.
    if (clientH_ >= 0) SetClientHeight(clientH_);
  }
}

// The canvas is made once on the window's DC and reused until the destructor drops it.
TCanvas* TForm::Canvas() {
  if (!canvas_) canvas_.reset(new TCanvas(GetDC(Handle())));
  return canvas_.get();
}

void TForm::SetColor(TColor c) { TControl::SetColor(c); }

// The HDC argument is ignored; an OnPaint handler draws through Canvas().
void TForm::Paint(HDC) {
  if (OnPaint) OnPaint(this);
}

// Bounds are recorded only when the window is not minimized, so they keep the last normal size and
// place.
void TForm::Resized() {
  if (hwnd_) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    if (!IsIconic(hwnd_)) {
      left_ = r.left;
      top_ = r.top;
      width_ = r.right - r.left;
      height_ = r.bottom - r.top;
    }
  }
  if (OnResize) OnResize(this);
}

// Centering happens only on the first show, and all three center kinds use the primary screen
// size. Example: a 400x300 window on a 1920x1080 screen goes to 760,390.
void TForm::DoShow() {
  HWND h = Handle();
  if (!shownOnce_) {
    shownOnce_ = true;
    if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter) {
      RECT r;
      GetWindowRect(h, &r);
      int w = r.right - r.left, ht = r.bottom - r.top;
      SetBounds((GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - ht) / 2, w, ht);
    }
  }
  // Set before OnShow so a handler that hides or closes the form clears it, and the check below
  // then skips showing.
  visible_ = true;
  if (OnShow) OnShow(this);
  if (!hwnd_ || !visible_) return;  // OnShow may have closed it again
  // Uses the stored windowState_ rather than WindowState(), which would report on the window as it
  // stands before it is shown.
  ShowWindow(h, windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : windowState_ == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW);
  SetForegroundWindow(h);
  UpdateWindow(h);
}

// Showing goes through DoShow only when the window is not already on screen. OnHide fires only
// when a shown window was really hidden.
void TForm::SetVisible(bool on) {
  bool shown = hwnd_ && IsWindowVisible(hwnd_);
  if (on) {
    if (!shown) DoShow();
    return;
  }
  visible_ = false;
  if (shown) {
    ShowWindow(hwnd_, SW_HIDE);
    if (OnHide) OnHide(this);
  }
}

// Collects the thread's top-level windows that are both visible and enabled.
static BOOL CALLBACK CollectEnabledWindow(HWND h, LPARAM l) {
  if (IsWindowVisible(h) && IsWindowEnabled(h)) reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
  return TRUE;
}

int TForm::ShowModal() {
  if (modal_) throw Exception("ShowModal: the form is already modal");
  modal_ = true;
  modalResult_ = mrNone;
  // Every other window of the thread is disabled while the form is modal.
  std::vector<HWND> disabled;
  // Only windows that were enabled get disabled, so exactly those are enabled again afterwards;
  // the form itself is left alone.
  EnumThreadWindows(GetCurrentThreadId(), CollectEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
  HWND self = Handle();
  for (HWND h : disabled)
    if (h != self) EnableWindow(h, FALSE);
  try {
    Show();
    for (;;) {
      // A form hidden without a result counts as cancelled.
      if (modalResult_ == mrNone && !Visible()) modalResult_ = mrCancel;
      if (modalResult_ != mrNone) {
        // With the default caHide the loop ends. caNone refuses the close: the result is cleared
        // and the form is shown again if it had been hidden.
        TCloseAction action = caHide;
        if (OnClose) OnClose(this, action);
        if (action != caNone) break;
        modalResult_ = mrNone;
        if (!Visible()) Show();
      }
      MSG msg;
      // got <= 0 means WM_QUIT or an error. The quit is posted again with its exit code so the
      // outer loop also stops, and the result falls back to mrCancel.
      BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        break;
      }
      Application->Dispatch(msg);
    }
  } catch (...) {
    for (HWND h : disabled) EnableWindow(h, TRUE);
    modal_ = false;
    throw;
  }
  for (HWND h : disabled) EnableWindow(h, TRUE);
  // The form is hidden only after the other windows are enabled again.
  Hide();
  modal_ = false;
  return modalResult_;
}

// --- TWindowHold ---------------------------------------------------------------
namespace {
// Holds that are alive, in creation order. Holds consults every one of them.
std::vector<TWindowHold*> g_holds;

BOOL CALLBACK CollectShownWindow(HWND h, LPARAM l) {
  if (IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
  return TRUE;
}
}  // namespace

// Disables every visible window of the thread except keep. It remembers only the windows it
// disabled itself, plus the window that was active.
TWindowHold::TWindowHold(HWND keep) : active_(GetActiveWindow()) {
  EnumThreadWindows(GetCurrentThreadId(), CollectShownWindow, reinterpret_cast<LPARAM>(&held_));
  // Removing keep from held_ means Holds reports false for that window.
  held_.erase(std::remove(held_.begin(), held_.end(), keep), held_.end());
  for (HWND h : held_)
    if (IsWindowEnabled(h)) {
      EnableWindow(h, FALSE);
      disabled_.push_back(h);
    }
  g_holds.push_back(this);
}

// The hold is unregistered first; windows that still exist are then enabled again.
TWindowHold::~TWindowHold() {
  g_holds.erase(std::remove(g_holds.begin(), g_holds.end(), this), g_holds.end());
  for (HWND h : disabled_)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  // With every other window disabled, a progress window the user closed
  // left the thread without an active window: the boxes that follow the
  // job would have no owner to stay in front of.
  if (!GetActiveWindow() && active_ && IsWindow(active_) && IsWindowVisible(active_) && IsWindowEnabled(active_))
    SetActiveWindow(active_);
}

// Compares root ancestors, so a child control of a held window is held too. Dispatch uses this to
// ignore closing and short cuts for such windows.
bool TWindowHold::Holds(HWND w) {
  if (g_holds.empty() || !w) return false;
  const HWND top = GetAncestor(w, GA_ROOT);
  for (const TWindowHold* hold : g_holds)
    if (std::find(hold->held_.begin(), hold->held_.end(), top) != hold->held_.end()) return true;
  return false;
}

void TForm::Close() {
  // closing_ stops re-entry while OnClose runs, such as a handler that calls Close itself.
  if (closing_) return;
  if (modal_) {
    // The modal loop runs OnClose and may be refused there.
    SetModalResult(mrCancel);
    return;
  }
  // For the main form, any action other than caNone hides the form and ends the application; the
  // action's own kind is not used.
  bool isMain = Application->MainForm() == this;
  TCloseAction action = caHide;
  closing_ = true;
  try {
    if (OnClose) OnClose(this, action);
  } catch (...) {
    closing_ = false;
    throw;
  }
  closing_ = false;
  if (action == caNone) return;
  if (isMain) {
    Hide();
    Application->Terminate();
    return;
  }
  switch (action) {
    case caMinimize: ShowWindow(Handle(), SW_MINIMIZE); break;
    // caFree hides the form now; the delete runs only when the posted release message is handled,
    // after the current handler has returned.
    case caFree: Hide(); Release(); break;
    default: Hide(); break;
  }
}

void TForm::SetModalResult(TModalResult r) {
  modalResult_ = r;
  // A result set by a message sent from another thread is set inside the
  // modal loop's GetMessage, which a sent message does not end: the post
  // wakes the loop to see it.
  if (modal_ && r != mrNone && HandleAllocated()) PostMessageW(Handle(), WM_NULL, 0, 0);
}

// Repeated calls queue the form only once.
void TForm::Release() { Application->ReleaseLater(this); }

// Returns false when the handler zeroed the key, so the caller drops it. Characters at 0x80 or
// above pass without OnKeyPress, since it takes a single char.
bool TForm::PreviewKey(UINT msg, WPARAM& key) {
  if (msg == WM_CHAR) {
    if (!OnKeyPress || key >= 0x80) return true;
    char c = static_cast<char>(key);
    OnKeyPress(this, c);
    key = static_cast<unsigned char>(c);
    return c != 0;
  }
  // Any message other than WM_CHAR and WM_KEYDOWN is handed to OnKeyUp.
  TKeyEvent& ev = msg == WM_KEYDOWN ? OnKeyDown : OnKeyUp;
  if (!ev) return true;
  WORD k = static_cast<WORD>(key);
  ev(this, k, KeyShiftState());
  key = k;
  return k != 0;
}

void TForm::WndProc(TMessage& m) { Dispatch(m); }

namespace {
// Menu captions as the test robot names them: without '&', a trailing "(&X)"
// and the short cut after a tab.
AnsiString PlainCaption(const AnsiString& text) {
  // Works in UTF-16 so a double-byte character counts as one. Examples: "&Open\tCtrl+O" becomes
  // "Open", "File(&F)" becomes "File", and "A&&B" becomes "A&B".
  std::wstring s = Cp936ToWide(text);
  std::size_t tab = s.find(L'\t');
  if (tab != std::wstring::npos) s.erase(tab);
  if (s.size() >= 4 && s[s.size() - 4] == L'(' && s[s.size() - 3] == L'&' && s.back() == L')') s.erase(s.size() - 4);
  std::wstring out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'&') {
      if (i + 1 < s.size() && s[i + 1] == L'&') out += L'&', ++i;
      continue;
    }
    out += s[i];
  }
  return WideToCp936(out);
}

// The robot's request "choose the menu item at this path" (a global atom
// with "item/item", UTF-16; an item by its caption or, where the caption
// holds a slash, its component name): menu handles cannot be read across processes
// under Wine, so the form looks the item up itself. Each submenu on the way
// opens as the user's would (its item's OnClick). A path may begin with the
// name of one of the form's popup menus, which then opens as a right click
// opens it (its OnPopup). Result: the command id (then posted as WM_COMMAND),
// 0 when there is no such shown and enabled item.
// A path that begins with "?" only asks how its last item stands once the
// menus on the way have opened: kRobotMenuFound, plus kRobotMenuShown and
// kRobotMenuEnabled as they hold; 0 when there is no such item.
constexpr LRESULT kRobotMenuFound = 4, kRobotMenuShown = 1, kRobotMenuEnabled = 2;
LRESULT RobotMenuCommand(TForm* form, TMainMenu* menu, ATOM atom) {
  wchar_t buf[512];
  // A length of 0 means the atom could not be read, and nothing is done.
  UINT n = GlobalGetAtomNameW(atom, buf, 512);
  if (n == 0) return 0;
  AnsiString path = WideToCp936(std::wstring(buf, n));
  // The "?" prefix switches to query mode and is stripped before the path is walked.
  const bool query = path.Pos("?") == 1;
  if (query) path = path.SubString(2, path.Length());
  // Takes one part off the front: "File/Open" yields "File" and leaves "Open"; the last part
  // leaves path empty.
  auto nextPart = [&path] {
    int slash = path.Pos("/");
    AnsiString part = slash ? path.SubString(1, slash - 1) : path;
    path = slash ? path.SubString(slash + 1, path.Length()) : AnsiString();
    return part;
  };
  // Without a popup menu prefix, the walk starts at the main menu's items.
  TMenuItem* item = menu ? menu->Items() : nullptr;
  {
    // The first part is only peeked at; it is consumed only when it names a popup menu, so
    // otherwise it still matches the main menu.
    int slash = path.Pos("/");
    AnsiString first = slash ? path.SubString(1, slash - 1) : path;
    if (TPopupMenu* popup = dynamic_cast<TPopupMenu*>(form->FindComponent(first))) {
      nextPart();
      if (popup->OnPopup) popup->OnPopup(popup);
      item = popup->Items();
    }
  }
  if (!item) return 0;
  while (!path.IsEmpty()) {
    AnsiString part = nextPart();
    const bool last = path.IsEmpty();
    TMenuItem* next = nullptr;
    // Hidden items are skipped except as a query's last part, so a query can report on a hidden
    // item. An item matches by plain caption or by component name.
    for (int i = 0; i < item->Count() && !next; ++i)
      if ((item->Items(i)->Visible() || (query && last)) &&
          (PlainCaption(item->Items(i)->Caption()) == PlainCaption(part) || item->Items(i)->Name() == part))
        next = item->Items(i);
    if (query && last && next)
      return kRobotMenuFound | (next->Visible() ? kRobotMenuShown : 0) | (next->Enabled() ? kRobotMenuEnabled : 0);
    // A missing or disabled item anywhere on the way ends the walk with 0.
    if (!next || !next->Enabled()) return 0;
    // Clicking each submenu on the way lets its handler update its children. For example,
    // "?File/Save" clicks File before it reads how Save stands.
    if (next->Count() > 0) next->Click();
    item = next;
  }
  // A path that ends on a submenu names no command.
  if (item->Count() > 0) return 0;
  // Posted, not sent, so the command runs after this request has returned its id.
  PostMessageW(form->Handle(), WM_COMMAND, MAKEWPARAM(item->Command(), 0), 0);
  return item->Command();
}
}  // namespace

void TForm::Dispatch(TMessage& m) {
  // Registered once per process; the same name gives the same id in each process.
  static const UINT robotMenu = RegisterWindowMessageW(L"VidorraRobotMenu");
  if (m.Msg == robotMenu) {
    m.Result = RobotMenuCommand(this, menu_, static_cast<ATOM>(m.WParam));
    return;
  }
  switch (m.Msg) {
    case WM_INITMENUPOPUP:
      // A nonzero HIWORD of lParam marks the window menu. Only submenus of the form's own menu bar
      // fire their item's Click.
      if (!HIWORD(m.LParam) && menu_)
        if (TMenuItem* item = menu_->SubMenuOwner(reinterpret_cast<HMENU>(m.WParam))) item->Click();
      break;
    case WM_CLOSE:
      // A close while the window is held is ignored. Result 0 without the default handling keeps
      // the window from being destroyed.
      if (!TWindowHold::Holds(hwnd_)) Close();
      m.Result = 0;
      return;
    case WM_HELP:
      HelpRequested(m);
      return;
    case WM_ACTIVATE:
      if (LOWORD(m.WParam) != WA_INACTIVE && OnActivate) OnActivate(this);
      break;
    case WM_SYSCOMMAND:
      // The low four bits of a system command's wParam are used by Windows itself, so they are
      // masked off before the compare.
      if ((m.WParam & 0xFFF0) == SC_CLOSE) {
        if (!TWindowHold::Holds(hwnd_)) Close();
        m.Result = 0;
        return;
      }
      break;
  }
  TControl::WndProc(m);
}

bool TForm::SetProperty(const AnsiString& n, const TLayoutValue& v) {
  if (n == "BorderStyle") {
    // The enum value is the list index, so this order must match TBorderStyle; for example,
    // "bsDialog" is index 3.
    static const char* k[] = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
    for (int i = 0; i < 6; ++i)
      if (v.AsIdent() == k[i]) { SetBorderStyle(static_cast<TBorderStyle>(i)); return true; }
    LayoutFail(Name(), v.line, "unknown border style " + v.AsIdent());
  }
  if (n == "WindowState") {
    static const char* k[] = {"wsNormal", "wsMinimized", "wsMaximized"};
    for (int i = 0; i < 3; ++i)
      if (v.AsIdent() == k[i]) { SetWindowState(static_cast<TWindowState>(i)); return true; }
    LayoutFail(Name(), v.line, "unknown window state " + v.AsIdent());
  }
  if (n == "Position") {
    static const char* k[] = {"poDesigned", "poScreenCenter", "poDesktopCenter", "poMainFormCenter"};
    for (int i = 0; i < 4; ++i)
      if (v.AsIdent() == k[i]) { SetPosition(static_cast<TPosition>(i)); return true; }
    LayoutFail(Name(), v.line, "unknown position " + v.AsIdent());
  }
  if (n == "FormStyle") {
    const AnsiString& s = v.AsIdent();
    if (s != "fsNormal" && s != "fsStayOnTop") LayoutFail(Name(), v.line, "unknown form style " + s);
    SetFormStyle(s == "fsStayOnTop" ? fsStayOnTop : fsNormal);
    return true;
  }
  if (n == "KeyPreview") { keyPreview_ = v.AsBool(); return true; }
  if (n == "ClientWidth") { SetClientWidth(v.AsInt()); return true; }
  if (n == "ClientHeight") { SetClientHeight(v.AsInt()); return true; }
  // Only the menu's name is stored; ApplyLayout resolves it once every component exists.
  if (n == "Menu") { refs_["Menu"] = v.AsIdent(); return true; }
  // Only stored here. ApplyLayout clears visible_ afterwards and shows the form once loading is
  // done.
  if (n == "Visible") { visible_ = v.AsBool(); return true; }  // shown after loading
  // Accepted so layouts that set it load, but it has no effect.
  if (n == "BorderIcons") return true;
  return TControl::SetProperty(n, v);
}

bool TForm::BindEvent(const AnsiString& n, const THandlerRef& h) {
  if (n == "OnCreate") return Take(n, h, OnCreate);
  if (n == "OnShow") return Take(n, h, OnShow);
  if (n == "OnHide") return Take(n, h, OnHide);
  if (n == "OnClose") return Take(n, h, OnClose);
  if (n == "OnResize") return Take(n, h, OnResize);
  if (n == "OnDestroy") return Take(n, h, OnDestroy);
  if (n == "OnActivate") return Take(n, h, OnActivate);
  if (n == "OnPaint") return Take(n, h, OnPaint);
  return TControl::BindEvent(n, h);
}

// The first main menu becomes the form's menu; later ones are still accepted as components but are
// not attached.
bool TForm::AdoptChild(TComponent* child) {
  if (TMainMenu* m = dynamic_cast<TMainMenu*>(child)) {
    if (!menu_) SetMenu(m);
    return true;
  }
  return TControl::AdoptChild(child);
}

// --- the layout loader ----------------------------------------------------------
void TForm::LoadLayout(const AnsiString& resourceName) {
  // The layout is an RCDATA resource looked up under the upper-case form of the given name.
  std::wstring wname = Cp936ToWide(resourceName.UpperCase());
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, wname.c_str(), reinterpret_cast<LPCWSTR>(RT_RCDATA));
  if (!res) throw ELayoutError("no layout resource " + resourceName);
  HGLOBAL data = LoadResource(module, res);
  DWORD size = SizeofResource(module, res);
  // The resource bytes are not null-terminated, so the text is built from the reported size.
  const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
  if (!bytes) throw ELayoutError("cannot read the layout resource " + resourceName);
  LoadLayoutText(std::string(bytes, size), resourceName);
}

void TForm::LoadLayoutText(const std::string& utf8, const AnsiString& sourceName) {
  std::unique_ptr<TLayoutNode> root = ParseLayout(utf8, sourceName);
  ApplyLayout(*root);
}

void TForm::ApplyLayout(const TLayoutNode& root) {
  TFormBinder binder;
  DeclareMembers(binder);
  AnsiString formName = root.name;
  // A form without a name takes its layout's class name minus a leading "T": "TMainForm" becomes
  // "MainForm".
  if (Name().IsEmpty()) SetName(formName.SubString(1, 1) == "T" ? formName.SubString(2, formName.Length()) : formName);
  bool showAfter = false;
  for (const TLayoutProperty& p : root.properties) {
    // A property starting with "On" is an event; its value must name a handler the class declared
    // in DeclareMembers.
    if (p.name.SubString(1, 2) == "On") {
      auto it = binder.handlers_.find(p.value.AsIdent().str());
      if (it == binder.handlers_.end())
        LayoutFail(formName, p.value.line, "the class declares no handler " + p.value.AsIdent());
      if (!BindEvent(p.name, it->second)) LayoutFail(formName, p.value.line, "a form has no event " + p.name);
    } else if (!SetProperty(p.name, p.value)) {
      LayoutFail(formName, p.value.line, "a form has no property " + p.name);
    }
    if (p.name == "Visible") showAfter = p.value.AsBool();
  }
  // The form does not count as shown while it is being built.
  visible_ = false;
  std::set<std::string> seen;
  BuildChildren(this, root, binder);
  // Every component slot the class declares must have a component of that name in the layout.
  for (const auto& slot : binder.components_)
    if (!FindComponent(slot.first))
      LayoutFail(formName, root.line, "the class declares " + AnsiString(slot.first) + " but the layout has none");
  auto menuRef = refs_.find("Menu");
  if (menuRef != refs_.end()) {
    TMainMenu* m = dynamic_cast<TMainMenu*>(FindComponent(menuRef->second));
    if (!m) LayoutFail(formName, root.line, "no main menu named " + menuRef->second);
    SetMenu(m);
  }
  LoadedAll(this);
  int cw = clientW_, ch = clientH_;
  // Creates the window here. The client sizes the layout asked for are then applied against the
  // real frame.
  Handle();
  if (cw >= 0) SetClientWidth(cw);
  if (ch >= 0) SetClientHeight(ch);
  // Attaches the menu again, because the earlier SetMenu ran before the window existed and gave
  // the menu no window.
  if (menu_) SetMenu(menu_);
  if (OnCreate) OnCreate(this);
  // Only forms other than the main form are shown here; Run shows the main form.
  if (showAfter && Application->MainForm() && Application->MainForm() != this) Show();
}

// Every component is owned by the form, while AdoptChild places it under its layout parent. Names
// are therefore unique across the whole form.
void TForm::BuildChildren(TComponent* parent, const TLayoutNode& node, TFormBinder& binder) {
  AnsiString formName = Name();
  for (const auto& child : node.children) {
    if (FindComponent(child->name)) LayoutFail(formName, child->line, "two components named " + child->name);
    TComponent* c;
    try {
      c = CreateComponentByClass(child->type, this);
    } catch (const ELayoutError& e) {
      // The class-table error is thrown again with the form name and this child's line.
      LayoutFail(formName, child->line, e.Message);
    }
    c->SetName(child->name);
    if (!parent->AdoptChild(c)) LayoutFail(formName, child->line, parent->Name() + " cannot hold " + child->name);
    auto slot = binder.components_.find(child->name.str());
    // A declared slot rejects a component whose class does not fit the declaration.
    if (slot != binder.components_.end() && !slot->second(c))
      LayoutFail(formName, child->line, "the class declares " + child->name + " of another class than " + child->type);
    for (const TLayoutProperty& p : child->properties) {
      if (p.name.SubString(1, 2) == "On") {
        auto it = binder.handlers_.find(p.value.AsIdent().str());
        if (it == binder.handlers_.end())
          LayoutFail(formName, p.value.line, "the class declares no handler " + p.value.AsIdent());
        if (!c->BindEvent(p.name, it->second))
          LayoutFail(formName, p.value.line, child->type + " has no event " + p.name);
      } else if (!c->SetProperty(p.name, p.value)) {
        LayoutFail(formName, p.value.line, child->type + " has no property " + p.name);
      }
    }
    BuildChildren(c, *child, binder);
  }
}

// --- application ----------------------------------------------------------------------
namespace {
LRESULT CALLBACK UtilWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kReleaseMsg) {
    // Swapping first means releases queued by the destructors go into a fresh list, handled by the
    // message each of those queuings posts.
    std::vector<TComponent*> doomed;
    doomed.swap(g_releases);
    for (TComponent* c : doomed) delete c;
    return 0;
  }
  // Exceptions from a timer handler are shown in a box instead of leaving the window procedure.
  if (msg == WM_TIMER) {
    try {
      TTimer::Fire(w);
    } catch (const Exception& e) {
      Application->ShowException(e.Message);
    } catch (const std::exception& e) {
      Application->ShowException(AnsiString(e.what()));
    }
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}
}  // namespace

TApplication::TApplication() : TComponent(nullptr) {}

// Creates, on first use, a message-only window (HWND_MESSAGE) that is never shown and receives the
// release and timer messages.
HWND TApplication::Handle() {
  if (!util_) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = UtilWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VidorraApplication";
    RegisterClassW(&wc);
    util_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  return util_;
}

AnsiString TApplication::ExeName() const {
  wchar_t buf[MAX_PATH * 2];
  // n is the count of characters written, so the name is built without relying on a terminator.
  DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH * 2);
  return WideToCp936(std::wstring(buf, n));
}

// The first form reported as created becomes the main form.
void TApplication::FormCreated(TForm* form) {
  if (!mainForm_) mainForm_ = form;
}

void TApplication::FormDestroyed(TForm* form) {
  if (mainForm_ == form) mainForm_ = nullptr;
  for (auto& c : g_releases)
    if (c == form) c = nullptr;
}

void TApplication::ReleaseLater(TComponent* c) {
  // A component already queued is not queued again; each new entry posts its own release message.
  for (TComponent* r : g_releases)
    if (r == c) return;
  g_releases.push_back(c);
  PostMessageW(Handle(), kReleaseMsg, 0, 0);
}

// Runs until Terminate sets terminated_ or WM_QUIT arrives.
void TApplication::Run() {
  terminated_ = false;
  if (mainForm_) mainForm_->Show();
  while (!terminated_) {
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) break;
    Dispatch(msg);
  }
  terminated_ = true;
}

// Handles only the messages already queued and never waits. WM_QUIT is taken off the queue and
// only sets terminated_.
void TApplication::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      terminated_ = true;
      break;
    }
    Dispatch(msg);
  }
}

// Waits for exactly one message; WM_QUIT or an error marks the application terminated.
void TApplication::HandleMessage() {
  MSG msg;
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
    terminated_ = true;
    return;
  }
  Dispatch(msg);
}

// Sets the flag and posts the quit, so loops that test either one stop.
void TApplication::Terminate() {
  terminated_ = true;
  PostQuitMessage(0);
}

// The order is: OnMessage, then menu short cuts and F1 for key downs, then translation and
// dispatch. An earlier stage that handles the message ends the chain.
void TApplication::Dispatch(MSG& msg) {
  if (OnMessage) {
    bool handled = false;
    Guard([&] { OnMessage(msg, handled); });
    if (handled) return;
  }
  // Short cuts and F1 apply only to key downs inside a form whose window is not held.
  if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.hwnd) {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    TForm* form = dynamic_cast<TForm*>(TControl::FromHandle(root));
    if (form && !TWindowHold::Holds(root)) {
      WORD key = static_cast<WORD>(msg.wParam);
      // Short cuts of the form's menus, main and popup alike.
      for (int i = 0; i < form->ComponentCount(); ++i)
        if (TMenu* m = dynamic_cast<TMenu*>(form->Components(i))) {
          bool handled = false;
          Guard([&] { handled = m->HandleShortCut(key); });
          if (handled) return;
        }
      if (key == VK_F1) {
        // A window-type help request that names the focused window, sent to the form so
        // HelpRequested handles it.
        HELPINFO hi = {sizeof(hi), HELPINFO_WINDOW, 0, msg.hwnd, 0, {0, 0}};
        SendMessageW(root, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
        return;
      }
    }
  }
  // Translated after dispatching, so that a key a handler swallowed makes no character.
  bool key = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  // Cleared before each dispatch; when a handler sets it, TranslateMessage is skipped so no
  // character message follows the key.
  g_keySwallowed = false;
  if (!key) TranslateMessage(&msg);
  DispatchMessageW(&msg);
  if (key && !g_keySwallowed) TranslateMessage(&msg);
}

// Exceptions from work are shown in a box and end there. Other exception types still propagate.
void TApplication::Guard(const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    ShowException(e.Message);
  } catch (const std::exception& e) {
    ShowException(AnsiString(e.what()));
  }
}

void TApplication::ShowException(const AnsiString& message) {
  AnsiString text = message;
  // An empty message would give a blank box, so it is replaced.
  if (text.IsEmpty()) text = "Exception";
  MessageBox(text, title_, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, UINT flags) {
  if (g_hook) return g_hook->MessageBox(text, caption, flags);
  // The active window owns the box so that it stays in front of it; with a hook set, no real box
  // is made.
  HWND owner = GetActiveWindow();
  return MessageBoxW(owner, Cp936ToWide(text).c_str(), Cp936ToWide(caption).c_str(), flags);
}

void ShowMessage(const AnsiString& text) {
  AnsiString caption = Application->Title();
  // Without a title the caption is the executable's name without extension, such as "Demo" for
  // "C:\app\Demo.exe".
  if (caption.IsEmpty()) caption = ChangeFileExt(ExtractFileName(Application->ExeName()), "");
  Application->MessageBox(text, caption, MB_OK);
}
