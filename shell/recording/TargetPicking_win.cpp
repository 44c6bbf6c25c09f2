// Choosing the screen target (see TargetPicking_win.h).
#include "TargetPicking_win.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "BmpHeader_win.h"
#include "CornerMarkers_win.h"
#include "MainForm_win.h"
#include "OnceTipsForm_win.h"
#include "SysUtils.h"
#include "SystemHelpers.h"
#include "TargetRules.h"

namespace {

const int kOutlinePen = 3;

// Which watcher reports the pointer to the main form now: none, trebis.dll's
// hook or the mouse-effect helper.
enum class Watcher { None, Hook, Helper };
Watcher armedWatcher = Watcher::None;
bool outlineDrawn = false;  // a window outline or a band is on the screen

const char* const kWindowPickTip =
    "选择窗口时,有的窗口可能无法选中,比如新版的QQ窗口。如果有这种情况,请选中 范围 选项,直接在界面上拖动范围标记来"
    "选择录像范围。具体请按F1打开帮助";

int screenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int screenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

bool markersAvailable(TMainForm& form) { return form.CheckBox20->Enabled(); }

// An outline or band drawn with XOR on the desktop: drawing the same
// rectangle again takes it away.
void xorOutline(const int r[4]) {
  HWND desktop = GetDesktopWindow();
  HDC dc = GetWindowDC(desktop);
  if (!dc) return;
  HPEN pen = CreatePen(PS_SOLID, kOutlinePen, RGB(255, 255, 255));
  SetROP2(dc, R2_XORPEN);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, pen);
  Rectangle(dc, r[0], r[1], r[2], r[3]);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  SetROP2(dc, R2_COPYPEN);
  ReleaseDC(desktop, dc);
}

// While picking, the main window gets out of the way as it does while
// recording; the end of the pick undoes it.
void hideForPick(TMainForm& form) {
  if (form.RadioButton2->Checked()) {
    form.Hide();
  } else if (form.RadioButton3->Checked()) {
    form.addTrayIcon();
    form.Hide();
  }
}
void showAfterPick(TMainForm& form) {
  if (form.RadioButton2->Checked()) {
    form.Show();
  } else if (form.RadioButton3->Checked()) {
    form.Show();
    form.removeTrayIcon();
  }
}

// The window at a screen point, looking through the program's own markers:
// under Wine even the see-through parts of a layered window are found by
// WindowFromPoint, and a marker is never what the user picks.
HWND windowUnderPoint(POINT pt) {
  HWND found = WindowFromPoint(pt);
  HWND top = found ? GetAncestor(found, GA_ROOT) : nullptr;
  if (!isOwnMarkerWindow(top)) return found;
  for (HWND h = GetWindow(top, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (!IsWindowVisible(h) || isOwnMarkerWindow(h)) continue;
    const LONG ex = GetWindowLongW(h, GWL_EXSTYLE);
    if ((ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
    RECT r;
    if (!GetWindowRect(h, &r) || !PtInRect(&r, pt)) continue;
    HWND inner = h;
    for (;;) {
      POINT c = pt;
      ScreenToClient(inner, &c);
      HWND child = ChildWindowFromPointEx(inner, c, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
      if (!child || child == inner) break;
      inner = child;
    }
    return inner;
  }
  return GetDesktopWindow();
}

// All pixels of an 8- or 16-bit picture alike (a capture that came out
// black); deeper pictures are never taken for uniform.
bool isUniformPicture(TBitmap& picture) {
  const TPixelFormat pf = picture.PixelFormat();
  if ((pf != pf8bit && pf != pf16bit) || picture.Empty()) return false;
  const int bytes = pf == pf8bit ? 1 : 2;
  const uint8_t* bits = picture.Bits();
  const std::size_t stride = static_cast<std::size_t>(picture.Stride());
  const uint8_t* first = bits + stride * static_cast<std::size_t>(picture.Height() - 1);  // top row, bottom-up DIB
  for (int y = 0; y < picture.Height(); ++y) {
    const uint8_t* row = bits + stride * static_cast<std::size_t>(y);
    for (int x = 0; x < picture.Width(); ++x)
      if (std::memcmp(row + x * bytes, first, static_cast<std::size_t>(bytes)) != 0) return false;
  }
  return true;
}

// The part of the area on the screen into the canvas at its place, the rest
// black: a window reaching past the screen's edge is copied as far as it
// shows (a copy from outside the screen may fail as a whole).
void copyScreenArea(HDC canvas, HDC screen, int width, int height, int left, int top, DWORD rop) {
  const int l = left < 0 ? 0 : left, t = top < 0 ? 0 : top;
  const int r = std::min(left + width, screenWidth()), b = std::min(top + height, screenHeight());
  if (l != left || t != top || r != left + width || b != top + height) PatBlt(canvas, 0, 0, width, height, BLACKNESS);
  if (r > l && b > t) BitBlt(canvas, l - left, t - top, r - l, b - t, screen, l, t, rop);
}

// The area into the preview picture. With "自动" the snapshot doubles as a
// measurement: four copies, each read back as 16-bit pixels with a pass over
// them standing for the coding of a frame, give the frame rate to advise.
void snapshotTarget(TMainForm& form, HDC screen, int width, int height, int left, int top) {
  TBitmap& picture = *form.previewBitmap;
  form.placeCustomInfo(picture.Width(), picture.Height());
  const DWORD rop = SRCCOPY | static_cast<DWORD>(form.captureBltFlag);
  HDC canvas = static_cast<HDC>(picture.DC());
  if (!form.CheckBox8->Checked()) {
    copyScreenArea(canvas, screen, width, height, left, top, rop);
    GdiFlush();
    form.drawPreview();
    return;
  }
  const BmpInfo layout = BmpInfo::plain(picture.Width(), picture.Height(), 16);
  BitmapInfoWithMasks bi(layout);
  std::vector<uint8_t> pixels(layout.imageBytes());
  const DWORD t0 = GetTickCount();
  for (int round = 0; round < 4; ++round) {
    copyScreenArea(canvas, screen, width, height, left, top, rop);
    GdiFlush();
    HBITMAP handle = static_cast<HBITMAP>(picture.Handle());
    GetDIBits(screen, handle, 0, static_cast<UINT>(picture.Height()), pixels.data(), bi.get(), DIB_RGB_COLORS);
    for (uint8_t& b : pixels) {
      if (b == 10) b = 11;
      b ^= 10;
    }
  }
  const unsigned elapsed = static_cast<unsigned>(GetTickCount() - t0);
  form.drawPreview();
  const FrameRateAdvice advice = frameRateAdvice(elapsed, form.RadioButton7->Checked());
  if (form.Label28) form.Label28->SetCaption(advice.highest.c_str());
  form.Edit9->SetText(advice.proposal.c_str());
}

// The area of the screen as the preview picture: sized, taken from the
// desktop and, when asked, kept as "nowlx.bmp".
void snapshotArea(TMainForm& form, int left, int top, int width, int height, bool save) {
  if (!form.previewBitmap || width <= 0 || height <= 0) return;
  form.previewBitmap->SetSize(width, height);
  HWND desktop = GetDesktopWindow();
  HDC screen = GetWindowDC(desktop);
  if (!screen) return;
  snapshotTarget(form, screen, width, height, left, top);
  ReleaseDC(desktop, screen);
  if (!save) return;
  try {
    form.previewBitmap->SaveToFile(form.appDir + "nowlx.bmp");
  } catch (const Exception&) {
    // The snapshot is a convenience for the preview; a read-only program
    // folder must not end the choice.
  }
}

bool rangeFromEdits(TMainForm& form, ScreenRange& r) {
  return parseRangeEdits(form.Edit3->Text().c_str(), form.Edit4->Text().c_str(), form.Edit5->Text().c_str(),
                         form.Edit6->Text().c_str(), screenWidth(), screenHeight(), r);
}

void setEnabled(TMainForm& form, const char* name, bool on) {
  if (auto* c = dynamic_cast<TControl*>(form.FindComponent(name))) c->SetEnabled(on);
  else if (auto* m = dynamic_cast<TMenuItem*>(form.FindComponent(name))) m->SetEnabled(on);
}

// The camera's buttons belong to the camera target only.
void disableCameraButtons(TMainForm& form) {
  setEnabled(form, "SpeedButton20", false);
  setEnabled(form, "SpeedButton25", false);
  form.SpeedButton21->SetEnabled(false);
}

// A watcher that is there: the helper's window from Vista on, the hook
// library's entry before. Without one a pick could never end.
bool canArm(Watcher w) {
  return w == Watcher::Helper ? FindWindowA(nullptr, HELPER_WINDOW_TITLE) != nullptr : pickHookProc != nullptr;
}
// A pick that no watcher could be armed for would wait for a click that
// never comes: the user is told instead. what: "窗口" or "范围".
bool armableOrSaid(Watcher w, const char* what) {
  if (canArm(w)) return true;
  const AnsiString watcher = w == Watcher::Helper ? "鼠标监视程序pellun.exe没有运行" : "鼠标监视库trebis.dll不可用";
  ShowMessage(watcher + ",无法选择" + what + "。请关闭本软件后重新打开再试。");
  return false;
}
void arm(TMainForm& form, Watcher w) {
  if (w == Watcher::Helper)
    notifyMouseHelperWindow(kHelperPickWindow);
  else
    pickHookProc(TRUE, form.Handle());
  armedWatcher = w;
}
void disarm(TMainForm& form) {
  if (armedWatcher == Watcher::Helper)
    notifyMouseHelperWindow(kHelperStop);
  else if (armedWatcher == Watcher::Hook && pickHookProc)
    pickHookProc(FALSE, form.Handle());
  armedWatcher = Watcher::None;
  form.hotKeysArmed = 1;
}

// Another target chosen while a pick runs: the pick ends without a result,
// its marks go and the main window comes back.
void endPickInProgress(TMainForm& form) {
  if (armedWatcher == Watcher::None) return;
  disarm(form);
  if (outlineDrawn) {
    xorOutline(form.pickMode == 1 ? form.dragRect : form.pickWindowRect);
    outlineDrawn = false;
  }
  if (form.pickMode == 2) {
    form.freeCursorMarker();
    if (markersAvailable(form)) form.closeCornerForms();
  }
  form.pickMode = -1;
  showAfterPick(form);
}

void onPickMove(TMainForm& form, TMessage& m) {
  if (armedWatcher == Watcher::None) return;
  const int x = static_cast<int>(m.WParam), y = static_cast<int>(m.LParam);
  if (form.pickMode == 1) {
    if (outlineDrawn) xorOutline(form.dragRect);
    form.dragRect[2] = x;
    form.dragRect[3] = y;
    xorOutline(form.dragRect);
    outlineDrawn = true;
    return;
  }
  if (form.pickMode != 2) return;
  POINT pt{x, y};
  if (isVistaOrLater() && markersAvailable(form)) {
    // The point inside the square's see-through hole.
    form.moveCursorMarker(x, y);
    pt = POINT{x + 3, y + 3};
  }
  HWND window = windowUnderPoint(pt);
  form.targetWindow = window;
  RECT r;
  if (!window || !GetWindowRect(window, &r)) return;
  const int now[4] = {r.left, r.top, r.right, r.bottom};
  if (std::memcmp(now, form.pickWindowRect, sizeof now) == 0) return;
  if (markersAvailable(form)) {
    form.showCornerForms(r.left, r.top, r.right, r.bottom);
    form.setCornerFormsState(1);
    return;
  }
  if (outlineDrawn) xorOutline(form.pickWindowRect);
  xorOutline(now);
  outlineDrawn = true;
  std::memcpy(form.pickWindowRect, now, sizeof now);
}

void rangePickEnd(TMainForm& form, int x, int y) {
  disarm(form);
  form.dragRect[2] = x;
  form.dragRect[3] = y;
  if (outlineDrawn) xorOutline(form.dragRect);
  outlineDrawn = false;
  const ScreenRange r = normaliseBand(form.dragRect[0], form.dragRect[1], form.dragRect[2], form.dragRect[3]);
  writeRangeEdits(form, r);
  form.dragRect[0] = r.left;
  form.dragRect[1] = r.top;
  form.dragRect[2] = r.width();
  form.dragRect[3] = r.height();
  snapshotArea(form, r.left, r.top, r.width(), r.height(), true);
  showAfterPick(form);
  if (markersAvailable(form) && form.CheckBox20->Checked())
    form.showCornerForms(StrToIntDef(form.Edit3->Text(), 0), StrToIntDef(form.Edit4->Text(), 0),
                         StrToIntDef(form.Edit5->Text(), 0), StrToIntDef(form.Edit6->Text(), 0));
}

void windowPickEnd(TMainForm& form) {
  form.pickMode = -1;
  disarm(form);
  if (isVistaOrLater()) form.freeCursorMarker();
  if (outlineDrawn) xorOutline(form.pickWindowRect);
  outlineDrawn = false;
  if (markersAvailable(form) && cornerFormsExist()) form.closeCornerForms();

  // The window under the pointer now is the target; its handle and its
  // rectangle are taken together, so the recording captures the window the
  // edits describe.
  POINT pt;
  GetCursorPos(&pt);
  HWND window = windowUnderPoint(pt);
  RECT r = {};
  if (window && GetWindowRect(window, &r)) form.targetWindow = window;
  form.pickWindowRect[0] = r.left;
  form.pickWindowRect[1] = r.top;
  form.pickWindowRect[2] = r.right;
  form.pickWindowRect[3] = r.bottom;
  const ScreenRange picked{r.left, r.top, r.right, r.bottom};
  writeRangeEdits(form, picked);
  form.dragRect[2] = picked.width();
  form.dragRect[3] = picked.height();
  snapshotArea(form, r.left, r.top, picked.width(), picked.height(), true);
  if (form.previewBitmap && isUniformPicture(*form.previewBitmap))
    ShowMessage(
        "如果录制得到的是黑屏,没有图象,请看 向导 窗体第6条关于录视频的说明,按说明设置就可以录到图像。使用 文件/向导 "
        "菜单就可以打开 向导 窗体。");
  showAfterPick(form);

  ScreenRange clipped = picked;
  if (clipped.left < 0) clipped.left = 0;
  if (clipped.top < 0) clipped.top = 0;
  if (clipped.right > screenWidth()) clipped.right = screenWidth();
  if (clipped.bottom > screenHeight()) clipped.bottom = screenHeight();
  if (clipped == picked) return;
  writeRangeEdits(form, clipped);
  ShowMessage(
      "由于你选择的窗口处于最大化状态或有一部分处于屏幕外部,本软件将自动选择在屏幕范围内的区域并自动切换到范围方式");
  form.RadioButton8->SetEnabled(false);
  form.RadioButton9->SetChecked(true);
  form.RadioButton8->SetEnabled(true);
}

void onPickDone(TMainForm& form, TMessage& m) {
  if (armedWatcher == Watcher::None) return;
  const int x = static_cast<int>(m.WParam), y = static_cast<int>(m.LParam);
  switch (form.pickMode) {
    case 0:
      form.dragRect[0] = form.dragRect[2] = x;
      form.dragRect[1] = form.dragRect[3] = y;
      outlineDrawn = false;
      form.pickMode = 1;
      break;
    case 1:
      rangePickEnd(form, x, y);
      break;
    case 2:
      windowPickEnd(form);
      break;
  }
}

}  // namespace

void writeRangeEdits(TMainForm& form, const ScreenRange& r) {
  form.Edit3->SetText(IntToStr(r.left));
  form.Edit4->SetText(IntToStr(r.top));
  form.Edit5->SetText(IntToStr(r.right));
  form.Edit6->SetText(IntToStr(r.bottom));
  if (form.Label21) form.Label21->SetCaption(IntToStr(r.width()));
  if (form.Label22) form.Label22->SetCaption(IntToStr(r.height()));
}

void installTargetPicking(TMainForm& form) {
  TMainForm* f = &form;
  form.hooks.onPickMove = [f](TMessage& m) { onPickMove(*f, m); };
  form.hooks.onPickDone = [f](TMessage& m) { onPickDone(*f, m); };
}

bool notifyMouseHelperWindow(int command) {
  HWND helper = FindWindowA(nullptr, HELPER_WINDOW_TITLE);
  if (!helper || !MainForm) return false;
  SendMessageW(helper, kHelperCommandMessage, static_cast<WPARAM>(command),
               reinterpret_cast<LPARAM>(MainForm->Handle()));
  return true;
}

void TMainForm::declareTargetMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_COMPONENT(b, SpeedButton2);
  LAYOUT_COMPONENT(b, Label21);
  LAYOUT_COMPONENT(b, Label22);
  LAYOUT_COMPONENT(b, Label28);
  LAYOUT_HANDLER(b, RadioButton8Click);
  LAYOUT_HANDLER(b, RadioButton9Click);
  LAYOUT_HANDLER(b, SpeedButton1Click);
  LAYOUT_HANDLER(b, SpeedButton2Click);
  LAYOUT_HANDLER(b, CheckBox20Click);
  LAYOUT_HANDLER(b, Edit3Click);
  LAYOUT_HANDLER(b, Edit3KeyUp);
  LAYOUT_HANDLER(b, Edit3KeyPress);
}

// "全屏": the whole desktop as the snapshot, kept as "nowlx.bmp".
void TMainForm::RadioButton7Click(TObject*) {
  endPickInProgress(*this);
  if (markersAvailable(*this) && cornerFormsExist()) closeCornerForms();
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  snapshotArea(*this, 0, 0, desktop.right - desktop.left, desktop.bottom - desktop.top, false);
  SpeedButton2->SetEnabled(false);
  SpeedButton1->SetEnabled(false);
  disableCameraButtons(*this);
  CheckBox28->SetChecked(false);
  if (!previewBitmap || previewBitmap->Empty()) return;
  try {
    previewBitmap->SaveToFile(appDir + "nowlx.bmp");
  } catch (const Exception&) {
  }
}

// "窗口": the pick starts at once.
void TMainForm::RadioButton8Click(TObject*) {
  if (loadingSettings) return;
  showOnceTip(kWindowPickTip);
  if (markersAvailable(*this) && cornerFormsExist()) closeCornerForms();
  SpeedButton2->SetEnabled(false);
  disableCameraButtons(*this);
  SpeedButton1->SetEnabled(true);
  CheckBox28->SetChecked(monitorWindowChoice != 0);
  SpeedButton1Click(this);
}

// "范围": the range of the edits (the whole screen becomes the middle 320 x
// 240), shown with the markers when they are asked for.
void TMainForm::RadioButton9Click(TObject*) {
  if (loadingSettings) return;
  endPickInProgress(*this);
  ScreenRange r;
  bool valid = rangeFromEdits(*this, r);
  if (valid && centreWholeScreenRange(r, screenWidth(), screenHeight())) writeRangeEdits(*this, r);
  if (markersAvailable(*this) && valid && CheckBox20->Checked()) showCornerForms(r.left, r.top, r.right, r.bottom);
  // Edits that make no range keep the preview as it is.
  if (valid) snapshotArea(*this, r.left, r.top, r.width(), r.height(), false);
  SpeedButton2->SetEnabled(true);
  SpeedButton1->SetEnabled(false);
  disableCameraButtons(*this);
  CheckBox28->SetChecked(monitorWindowChoice != 0);
}

void TMainForm::SpeedButton1Click(TObject*) {
  if (loadingSettings) return;
  const Watcher w = isVistaOrLater() ? Watcher::Helper : Watcher::Hook;
  if (!armableOrSaid(w, "窗口")) return;
  endPickInProgress(*this);
  hideForPick(*this);
  for (int& v : pickWindowRect) v = 0;
  outlineDrawn = false;
  pickMode = 2;
  hotKeysArmed = 0;
  arm(*this, w);
}

void TMainForm::SpeedButton2Click(TObject*) {
  if (isVistaOrLater()) {
    // No rubber band from Vista on: the markers are the way.
    if (!CheckBox20->Checked()) CheckBox20->SetChecked(true);
    ShowMessage("请直接拖动屏幕上的范围标记调整范围");
    return;
  }
  if (!armableOrSaid(Watcher::Hook, "范围")) return;
  endPickInProgress(*this);
  if (markersAvailable(*this)) closeCornerForms();
  hideForPick(*this);
  outlineDrawn = false;
  pickMode = 0;
  hotKeysArmed = 0;
  arm(*this, Watcher::Hook);
}

void TMainForm::CheckBox20Click(TObject*) {
  if (loadingSettings) return;
  if (CheckBox20->Checked()) {
    if (RadioButton9->Checked()) RadioButton9Click(this);
  } else if (cornerFormsExist()) {
    closeCornerForms();
  }
}

// A click in a range edit chooses the range target.
void TMainForm::Edit3Click(TObject* Sender) {
  if (!RadioButton9->Checked()) RadioButton9->SetChecked(true);
  if (auto* edit = dynamic_cast<TControl*>(Sender)) edit->SetFocus();
}

void TMainForm::Edit3KeyUp(TObject*, WORD&, TShiftState) {
  ScreenRange r;
  if (rangeFromEdits(*this, r)) {
    Label21->SetCaption(IntToStr(r.width()));
    Label22->SetCaption(IntToStr(r.height()));
  } else {
    Label21->SetCaption("Error");
    Label22->SetCaption("Error");
  }
}

// Enter moves the markers to the typed range.
void TMainForm::Edit3KeyPress(TObject*, char& Key) {
  if (Key != 13 || !CheckBox20->Checked() || !RadioButton9->Checked() || Label21->Caption() == "Error") return;
  ScreenRange r;
  if (rangeFromEdits(*this, r)) showCornerForms(r.left, r.top, r.right, r.bottom);
}

void TMainForm::enableTargetControls(bool on) {
  FileListBox1->SetEnabled(on);
  for (const char* name : {"F1", "E2", "E1", "N18", "T1", "ShexiangtouRadioButton", "SpeedButton20"})
    setEnabled(*this, name, on);
  for (TControl* c : std::initializer_list<TControl*>{RadioButton7, RadioButton8, RadioButton9, Edit3, Edit4,
                                                      Edit5, Edit6})
    c->SetEnabled(on);
}
