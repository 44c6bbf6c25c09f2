// The main form's first show: the screen's depth and capture speed, every
// control filled from set.dat, the four hot keys, the working folder and the
// next recording name. A missing, short or damaged set.dat reads as its
// fallbacks line by line (SettingsFile), so the show always completes and
// leaves the form working.
#include "FirstShow_win.h"

#include <cmath>

#include "Graphics.h"
#include "MainForm_win.h"
#include "GuideForm_win.h"
#include "HotKeyPage_win.h"
#include "SettingsControls_win.h"
#include "BmpHeader_win.h"
#include "WinRecorderPlatform_win.h"

#include <vfw.h>
#include "RecordingMixer.h"
#include "RecordingNames.h"
#include "SysUtils.h"
#include "SystemHelpers.h"
#include "DisplayKeeper_win.h"
#include "OnceTipsForm_win.h"
#include "Overlay_win.h"

namespace {

int measureCaptureSpeed(int bltFlag) {
  HDC screen = GetDC(nullptr);
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  BitmapInfoWithMasks bi(BmpInfo::plain(w, h, 16));
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, bi.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  DWORD start = GetTickCount();
  BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY | bltFlag);
  int ms = static_cast<int>(GetTickCount() - start);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  ReleaseDC(nullptr, screen);
  return ms;
}

// Set once the first show ran: later shows of the form only bring the guide
// back.
bool shownOnce = false;

void setUpWorkingFolder(TMainForm& f, const SettingsFile& s) {
  // The fallback folder is the program's own "ls\": made here when missing,
  // so that recordings always have somewhere to go.
  WorkingFolder folder = workingFolder(s, f.appDir);
  if (folder.fellBack) ensureFolder(folder.path);
  f.Edit2->SetText(folder.path);
  f.FileListBox1->SetDirectory(folder.path);
  f.nextFileNumber = nextFreeFileNumber(folder.path);
  f.Edit1->SetText(recordingBaseName(f.nextFileNumber));
  f.Label4->SetCaption(IntToStr(static_cast<int>(freeDiskMB(folder.path))) + "M");
}

void firstShow(TMainForm& f) {
  shownOnce = true;
  if (isVistaOrLater()) showOnceTip(TipText::kVistaColourScheme);

  HDC dc = GetDC(nullptr);
  int depth = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  if (depth == 4) ShowMessage("本软件不支持16色");
  f.captureSpeedMs = measureCaptureSpeed(f.captureBltFlag);
  if (f.CheckBox21->Enabled() && f.captureSpeedMs < 70) {
    f.CheckBox21->SetChecked(false);
    f.CheckBox21->SetEnabled(false);
    f.CheckBox22->SetChecked(false);
    f.CheckBox22->SetEnabled(false);
  }
  const OSVERSIONINFOA& os = f.osVersion;
  const bool win7 = os.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                    (os.dwMajorVersion > 6 || (os.dwMajorVersion == 6 && os.dwMinorVersion >= 1));
  CaptureChoice choice = chooseCapture(depth, isVistaOrLater(), win7, f.captureSpeedMs,
                                       f.SpeedButton13->Enabled() || f.CheckBox21->Enabled());
  if (choice.advice == ScreenAdvice::use16BitColour) ShowMessage(StartupText::kUse16BitColour);
  if (choice.advice == ScreenAdvice::tryDriverAcceleration) showOnceTip(StartupText::kTryDriverAcceleration);
  const bool eightBit = choice.eightBit;
  TPixelFormat capturePf = eightBit ? pf8bit : pf16bit;
  f.capturePixelFormat = static_cast<uint8_t>(capturePf);

  f.appDir = ExtractFilePath(Application->ExeName());
  SettingsFile s;
  s.loadFromFile(settingsPath(f));
  fillFromSettings(f, s);
  f.playSettings = s.exePlaySettings(eightBit);

  HotKeySettings keys = s.hotKeys();
  registerHotKeys(f, keys, false);

  setUpWorkingFolder(f, s);
  delete f.previewBitmap;
  f.previewBitmap = new TBitmap();
  f.previewBitmap->SetPixelFormat(capturePf);

  f.RadioButton7Click(&f);
  f.pickMode = 0;
  f.CheckBox11Click(&f);
  f.CheckBox12Click(&f);
  if (f.Edit5->Text() == "0") f.Edit5->SetText(IntToStr(GetSystemMetrics(SM_CXSCREEN)));
  if (f.Edit6->Text() == "0") f.Edit6->SetText(IntToStr(GetSystemMetrics(SM_CYSCREEN)));
  startRecordVideoOverlay(f);
  f.loadingSettings = 0;
}

}  // namespace

void TMainForm::FormShow(TObject* Sender) {
  if (loadingSettings && !shownOnce) firstShow(*this);
  // Every show brings the guide back when it went away with the main form.
  if (guide && guide->showWithMain() == 1) guide->showGuide();
}

// The record-video indicator needs a stretchable overlay of the display;
// where there is none the object is dropped and the option only records
// what the screen shows. An overlay surface that cannot be made although
// the display offers overlays usually means a video already holds it:
// the tip says so at the first show, not when the option is ticked.
void startRecordVideoOverlay(TMainForm& f, bool tipWhenTaken) {
  if (!f.CheckBox16->Checked() || !hasDirectDrawEx()) return;
  f.overlay = new ddoverlayclass(f.Handle());
  int result = f.overlay->loadDirectDraw();
  if (result == 1) result = f.overlay->canStretchOverlay();
  if (result == 1) result = f.overlay->createPrimarySurface();
  if (result == 1) {
    result = f.overlay->createOverlaySurface(40, 20);
    if (result != 1 && tipWhenTaken) showOnceTip(TipText::kVideoMayBeOpen);
  }
  if (result == 1) {
    f.Timer1->SetEnabled(true);
    // The overlay shows through wherever Image2 is painted in its colour key.
    TCanvas* canvas = f.Image2->Canvas();
    canvas->Brush.Color = f.overlay->colorKey;
    canvas->Pen.Color = f.overlay->colorKey;
    canvas->Rectangle(-1, -1, f.Image2->Width() + 1, f.Image2->Height() + 1);
    f.Image2->Invalidate();
  } else if (result == 0) {
    delete f.overlay;
    f.overlay = nullptr;
  }
}

