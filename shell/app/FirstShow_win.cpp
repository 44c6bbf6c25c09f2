// The main form's first show: the screen's depth and capture speed, every
// control filled from set.dat, the four hot keys, the working folder and the
// next recording name. A missing, short or damaged set.dat reads as its
// fallbacks line by line (SettingsFile), so the show always completes and
// leaves the form working.
#include <cmath>

#include "Graphics.h"
#include "MainForm_win.h"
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

}  // namespace

void TMainForm::FormShow(TObject* Sender) {
  if (loadingSettings && !shownOnce_) firstShow();
  // Every show brings the guide back when it went away with the main form.
  if (guide && guide->showWithMain() == 1) guide->showGuide();
}

void TMainForm::firstShow() {
  shownOnce_ = true;
  if (isVistaOrLater()) showOnceTip(TipText::kVistaColourScheme);

  HDC dc = GetDC(nullptr);
  int depth = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(nullptr, dc);
  if (depth == 4) ShowMessage("本软件不支持16色");
  captureSpeedMs = measureCaptureSpeed(captureBltFlag);
  if (CheckBox21->Enabled() && captureSpeedMs < 70) {
    CheckBox21->SetChecked(false);
    CheckBox21->SetEnabled(false);
    CheckBox22->SetChecked(false);
    CheckBox22->SetEnabled(false);
  }
  const bool win7 = osVersion.dwPlatformId == VER_PLATFORM_WIN32_NT &&
                    (osVersion.dwMajorVersion > 6 || (osVersion.dwMajorVersion == 6 && osVersion.dwMinorVersion >= 1));
  CaptureChoice choice = chooseCapture(depth, isVistaOrLater(), win7, captureSpeedMs,
                                       SpeedButton13->Enabled() || CheckBox21->Enabled());
  if (choice.advice == ScreenAdvice::use16BitColour) ShowMessage(StartupText::kUse16BitColour);
  if (choice.advice == ScreenAdvice::tryDriverAcceleration) showOnceTip(StartupText::kTryDriverAcceleration);
  const bool eightBit = choice.eightBit;
  TPixelFormat capturePf = eightBit ? pf8bit : pf16bit;
  capturePixelFormat = static_cast<uint8_t>(capturePf);

  appDir = ExtractFilePath(Application->ExeName());
  SettingsFile s;
  s.loadFromFile(settingsPath());
  fillFromSettings(s);
  playSettings = s.exePlaySettings(eightBit);

  HotKeySettings keys = s.hotKeys();
  registerHotKeys(keys, false);

  setUpWorkingFolder(s);
  delete previewBitmap;
  previewBitmap = new TBitmap();
  previewBitmap->SetPixelFormat(capturePf);

  RadioButton7Click(this);
  pickMode = 0;
  CheckBox11Click(this);
  CheckBox12Click(this);
  if (Edit5->Text() == "0") Edit5->SetText(IntToStr(GetSystemMetrics(SM_CXSCREEN)));
  if (Edit6->Text() == "0") Edit6->SetText(IntToStr(GetSystemMetrics(SM_CYSCREEN)));
  startRecordVideoOverlay();
  loadingSettings = 0;
}

// The record-video indicator needs a stretchable overlay of the display;
// where there is none the object is dropped and the option only records
// what the screen shows. An overlay surface that cannot be made although
// the display offers overlays usually means a video already holds it:
// the tip says so at the first show, not when the option is ticked.
void TMainForm::startRecordVideoOverlay(bool tipWhenTaken) {
  if (!CheckBox16->Checked() || !hasDirectDrawEx()) return;
  overlay = new ddoverlayclass(Handle());
  int result = overlay->loadDirectDraw();
  if (result == 1) result = overlay->canStretchOverlay();
  if (result == 1) result = overlay->createPrimarySurface();
  if (result == 1) {
    result = overlay->createOverlaySurface(40, 20);
    if (result != 1 && tipWhenTaken) showOnceTip(TipText::kVideoMayBeOpen);
  }
  if (result == 1) {
    Timer1->SetEnabled(true);
    // The overlay shows through wherever Image2 is painted in its colour key.
    TCanvas* canvas = Image2->Canvas();
    canvas->Brush.Color = overlay->colorKey;
    canvas->Pen.Color = overlay->colorKey;
    canvas->Rectangle(-1, -1, Image2->Width() + 1, Image2->Height() + 1);
    Image2->Invalidate();
  } else if (result == 0) {
    delete overlay;
    overlay = nullptr;
  }
}

void TMainForm::setUpWorkingFolder(const SettingsFile& s) {
  // The fallback folder is the program's own "ls\": made here when missing,
  // so that recordings always have somewhere to go.
  WorkingFolder folder = workingFolder(s, appDir);
  if (folder.fellBack) ensureFolder(folder.path);
  Edit2->SetText(folder.path);
  FileListBox1->SetDirectory(folder.path);
  nextFileNumber = nextFreeFileNumber(folder.path);
  Edit1->SetText(recordingBaseName(nextFileNumber));
  Label4->SetCaption(IntToStr(static_cast<int>(freeDiskMB(folder.path))) + "M");
}
