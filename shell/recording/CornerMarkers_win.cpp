// The corner markers, the size bar and the cursor marker (see
// CornerMarkers_win.h).
#include "CornerMarkers_win.h"

#include "FrameCapture.h"
#include "MainForm_win.h"
#include "SysUtils.h"
#include "TargetPicking_win.h"

TLeftTopForm* LeftTopForm = nullptr;
TRightTopForm* RightTopForm = nullptr;
TRightBottomForm* RightBottomForm = nullptr;
TLeftBottomForm* LeftBottomForm = nullptr;
TFanweixtForm* FanweixtForm = nullptr;
TVistaMouseForm* VistaMouseForm = nullptr;

namespace {

constexpr TColor kMarkerColours[] = {static_cast<TColor>(0x8000), static_cast<TColor>(0xFF),
                                     static_cast<TColor>(0xFFFF)};

typedef BOOL(WINAPI* SetLayeredProc)(HWND, COLORREF, BYTE, DWORD);

// Looked up when needed: a system without it shows the markers as plain
// windows.
SetLayeredProc layeredFunction() {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  return user ? reinterpret_cast<SetLayeredProc>(GetProcAddress(user, "SetLayeredWindowAttributes")) : nullptr;
}

// Topmost where it stands, and owned by the desktop rather than the main
// form, so hiding the main form for a pick or a recording leaves it.
void floatOverEverything(HWND h) {
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowLongPtrW(h, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
}

// Shown without taking the focus from the form the user works in: the
// markers appear while the range edits are typed in, and the size bar while
// a marker holds the mouse.
void showQuietly(TForm& form) {
  HWND h = form.Handle();
  if (IsWindowVisible(h)) return;
  if (form.OnShow) form.OnShow(&form);
  ShowWindow(h, SW_SHOWNOACTIVATE);
  UpdateWindow(h);
}

template <class F>
void forEachMarker(F f) {
  TCornerMarkerForm* all[] = {LeftTopForm, RightTopForm, RightBottomForm, LeftBottomForm};
  for (TCornerMarkerForm* m : all)
    if (m) f(*m);
}

template <class T>
void closeMarker(T*& slot) {
  if (!slot) return;
  T* form = slot;
  slot = nullptr;
  if (form->HandleAllocated()) ShowWindow(form->Handle(), SW_HIDE);
  // The marker may be the one whose menu or mouse handler runs now.
  form->Release();
}

ScreenRange rangeFromMarkers() {
  return ScreenRange{LeftTopForm->Left() + 8, LeftTopForm->Top() + 8, RightBottomForm->Left() + 32,
                     RightBottomForm->Top() + 32};
}

int screenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int screenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// A running recording holds the markers where they are.
bool isRecordingActive(TMainForm& f) { return f.ToolButton2 && !f.ToolButton2->Enabled(); }

void moveCornerForms(int left, int top, int right, int bottom) {
  if (!cornerFormsExist()) return;
  const ScreenRange r{left, top, right, bottom};
  forEachMarker([&](TCornerMarkerForm& m) {
    const MarkerPlace p = markerPlace(m.corner, r);
    if (p.left != m.Left() || p.top != m.Top()) m.SetBounds(p.left, p.top, 42, 42);
  });
}

// The size bar beside the range, on the screen.
void placeRangeBar() {
  if (!cornerFormsExist() || !FanweixtForm) return;
  HWND bar = FanweixtForm->Handle();
  RECT size;
  GetWindowRect(bar, &size);
  const MarkerPlace p = rangeBarPlace(rangeFromMarkers(), size.right - size.left, size.bottom - size.top,
                                      screenWidth(), screenHeight());
  FanweixtForm->SetBounds(p.left, p.top, size.right - size.left, size.bottom - size.top);
  showQuietly(*FanweixtForm);
}

void hideRangeBar() {
  if (!FanweixtForm || !FanweixtForm->HandleAllocated() || !IsWindowVisible(FanweixtForm->Handle())) return;
  TCloseAction action = caHide;
  if (FanweixtForm->OnClose) FanweixtForm->OnClose(FanweixtForm, action);
  ShowWindow(FanweixtForm->Handle(), SW_HIDE);
}

// The size bar shows the range's size and, magnified, what lies under the
// dragged marker.
void updateRangeBar(TForm* marker) {
  if (!cornerFormsExist() || !FanweixtForm || !marker) return;
  placeRangeBar();
  const ScreenRange r = rangeFromMarkers();
  FanweixtForm->Label2->SetCaption(IntToStr(r.width()));
  FanweixtForm->Label3->SetCaption(IntToStr(r.height()));
  // The layered markers are part of what the bar magnifies: CAPTUREBLT.
  TBitmap* grab = FanweixtForm->Image2->Picture()->Bitmap();
  TBitmap* view = FanweixtForm->Image1->Picture()->Bitmap();
  HWND desktop = GetDesktopWindow();
  HDC screen = GetWindowDC(desktop);
  if (!screen) return;
  BitBlt(static_cast<HDC>(grab->DC()), 0, 0, 40, 40, screen, marker->Left(), marker->Top(), SRCCOPY | CAPTUREBLT);
  ReleaseDC(desktop, screen);
  HDC viewDc = static_cast<HDC>(view->DC());
  SetStretchBltMode(viewDc, BLACKONWHITE);
  StretchBlt(viewDc, 0, 0, view->Width(), view->Height(), static_cast<HDC>(grab->DC()), 0, 0, 40, 40, SRCCOPY);
  GdiFlush();
  // An empty rectangle off the picture: nothing shows, the image repaints.
  FanweixtForm->Image1->Canvas()->Rectangle(-2, -2, 0, 0);
}

// The dragged marker's corner of the range moves to where the marker was
// put; the other markers, the range edits and the size bar follow.
bool dragRangeCorner(TMainForm& f, TForm* marker, int left, int top) {
  auto* m = dynamic_cast<TCornerMarkerForm*>(marker);
  if (!m || !cornerFormsExist()) return false;
  ScreenRange r = rangeFromMarkers();
  if (!::moveRangeCorner(m->corner, left, top, screenWidth(), screenHeight(), r)) return false;
  moveCornerForms(r.left, r.top, r.right, r.bottom);
  writeRangeEdits(f, r);
  updateRangeBar(marker);
  return true;
}

// The recorder's view of the markers, owned by the main form.
class FormCornerMarkers : public TComponent, public CornerMarkers {
public:
  explicit FormCornerMarkers(TMainForm& form) : TComponent(&form), form_(form) {}
  // The markers go with the main form that owns them.
  ~FormCornerMarkers() override {
    LeftTopForm = nullptr;
    RightTopForm = nullptr;
    RightBottomForm = nullptr;
    LeftBottomForm = nullptr;
    VistaMouseForm = nullptr;
  }
  void show(int left, int top, int right, int bottom) override { form_.showCornerForms(left, top, right, bottom); }
  void setState(int state) override { form_.setCornerFormsState(state); }
  void close() override { form_.closeCornerForms(); }

private:
  TMainForm& form_;
};

}  // namespace

// ---- the marker forms -------------------------------------------------------

TCornerMarkerForm::TCornerMarkerForm(TComponent* Owner, const char* layout, Corner c) : TForm(Owner), corner(c) {
  LoadLayout(layout);
  SetWidth(42);
}

void TCornerMarkerForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, Panel2);
  LAYOUT_COMPONENT(b, PopupMenu1);
  LAYOUT_COMPONENT(b, N1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, Panel2MouseDown);
  LAYOUT_HANDLER(b, Panel2MouseMove);
  LAYOUT_HANDLER(b, Panel2MouseUp);
  LAYOUT_HANDLER(b, N1Click);
  LAYOUT_HANDLER(b, PopupMenu1Popup);
}

void TCornerMarkerForm::setMarkerState(int state) {
  if (state < 0 || state > 2) return;
  Panel1->SetColor(kMarkerColours[state]);
  Panel2->SetColor(kMarkerColours[state]);
  Panel1->Repaint();
  Panel2->Repaint();
}

// White is left out and lets the mouse through; the bars show at half
// opacity.
void TCornerMarkerForm::FormShow(TObject*) {
  if (SetLayeredProc setLayered = layeredFunction()) {
    HWND h = Handle();
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    setLayered(h, RGB(255, 255, 255), 127, LWA_COLORKEY | LWA_ALPHA);
    floatOverEverything(h);
  }
  if (corner == Corner::LeftTop) dragging = 0;
}

void TCornerMarkerForm::Panel2MouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft || !MainForm || isRecordingActive(*MainForm)) return;
  POINT p{X, Y};
  ClientToScreen(static_cast<TControl*>(Sender)->Handle(), &p);
  ScreenToClient(Handle(), &p);
  grabX = p.x;
  grabY = p.y;
  setMarkerState(1);
  placeRangeBar();
  updateRangeBar(this);
  dragging = 1;
}

void TCornerMarkerForm::Panel2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  if (!dragging || !MainForm || isRecordingActive(*MainForm)) return;
  POINT p{X, Y};
  ClientToScreen(static_cast<TControl*>(Sender)->Handle(), &p);
  // The keys as they are held now: the marker need not have the keyboard,
  // so the thread's own key state may not have seen them.
  const bool shift = Shift.Contains(ssShift) || GetAsyncKeyState(VK_SHIFT) < 0;
  const bool alt = GetAsyncKeyState(VK_MENU) < 0;
  const MarkerPlace to = draggedMarkerPlace(p.x, p.y, grabX, grabY, Left(), Top(), shift, alt);
  dragRangeCorner(*MainForm, this, to.left, to.top);
}

void TCornerMarkerForm::Panel2MouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft || !dragging) return;
  dragging = 0;
  setMarkerState(0);
  if (MainForm) hideRangeBar();
}

// The main form's check box closes the markers through its own handler.
void TCornerMarkerForm::N1Click(TObject*) {
  if (MainForm) MainForm->CheckBox20->SetChecked(false);
}

void TCornerMarkerForm::PopupMenu1Popup(TObject*) { N1->SetEnabled(MainForm && !isRecordingActive(*MainForm)); }

// ---- the size bar -----------------------------------------------------------

TFanweixtForm::TFanweixtForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TFanweixtForm");
  for (TImage* image : {Image1, Image2}) {
    image->Picture()->Bitmap()->SetPixelFormat(pf24bit);
    image->Picture()->Bitmap()->SetSize(image->Width(), image->Height());
  }
}

void TFanweixtForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Image2);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
}

void TFanweixtForm::FormShow(TObject*) { floatOverEverything(Handle()); }

void TFanweixtForm::FormClose(TObject*, TCloseAction&) {
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- the cursor marker ------------------------------------------------------

TVistaMouseForm::TVistaMouseForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TVistaMouseForm");
  SetWidth(64);
  SetHeight(64);
  firstShow = 1;
  OnShow = [this](TObject*) {
    if (!firstShow) return;
    if (SetLayeredProc setLayered = layeredFunction()) {
      HWND h = Handle();
      // Transparent to the pointer as a whole: the pick looks through the
      // square even where (under Wine) the colour-keyed hole is not.
      SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_TRANSPARENT);
      setLayered(h, RGB(0, 0, 0), 50, LWA_COLORKEY | LWA_ALPHA);
      floatOverEverything(h);
    }
    firstShow = 0;
  };
}

void TVistaMouseForm::DeclareMembers(TFormBinder& b) { LAYOUT_COMPONENT(b, Panel2); }

bool isOwnMarkerWindow(HWND window) {
  if (!window) return false;
  TForm* forms[] = {LeftTopForm, RightTopForm, RightBottomForm, LeftBottomForm, FanweixtForm, VistaMouseForm};
  for (TForm* f : forms)
    if (f && f->HandleAllocated() && f->Handle() == window) return true;
  return false;
}

void installCornerMarkers(TMainForm& form) {
  form.hooks.cornerMarkers = new FormCornerMarkers(form);
}

// ---- the main form's side ---------------------------------------------------

bool cornerFormsExist() { return LeftTopForm != nullptr; }

void TMainForm::showCornerForms(int left, int top, int right, int bottom) {
  if (cornerFormsExist()) {
    moveCornerForms(left, top, right, bottom);
    return;
  }
  const ScreenRange r{left, top, right, bottom};
  auto place = [&](TCornerMarkerForm& m) {
    const MarkerPlace p = markerPlace(m.corner, r);
    m.SetBounds(p.left, p.top, 42, 42);
    showQuietly(m);
  };
  LeftTopForm = new TLeftTopForm(this);
  place(*LeftTopForm);
  RightTopForm = new TRightTopForm(this);
  place(*RightTopForm);
  RightBottomForm = new TRightBottomForm(this);
  place(*RightBottomForm);
  LeftBottomForm = new TLeftBottomForm(this);
  place(*LeftBottomForm);
}

void TMainForm::closeCornerForms() {
  closeMarker(LeftTopForm);
  closeMarker(RightTopForm);
  closeMarker(RightBottomForm);
  closeMarker(LeftBottomForm);
}

void TMainForm::setCornerFormsState(int state) {
  forEachMarker([&](TCornerMarkerForm& m) { m.setMarkerState(state); });
}

void TMainForm::moveCursorMarker(int x, int y) {
  if (!VistaMouseForm) {
    VistaMouseForm = new TVistaMouseForm(this);
    VistaMouseForm->SetBounds(x - 32, y - 32, 64, 64);
    showQuietly(*VistaMouseForm);
    return;
  }
  VistaMouseForm->SetBounds(x - 32, y - 32, 64, 64);
}

void TMainForm::freeCursorMarker() {
  if (!VistaMouseForm) return;
  TVistaMouseForm* form = VistaMouseForm;
  VistaMouseForm = nullptr;
  if (form->HandleAllocated()) ShowWindow(form->Handle(), SW_HIDE);
  form->Release();
}
