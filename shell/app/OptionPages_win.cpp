// The main window's option pages: the page commands of the "录像模式" and
// "生成模式" menus, the direct recording switch with its output buttons and
// the AVI compressor choice, the sound format, the generate page's sound
// source and caption switch, the record-video overlay and the layered-window
// capture. The rules that need no window are in OptionRules; the target and
// caption handlers live in TargetPicking_win.cpp and CaptionSettings_win.cpp.
// Windows only.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <vfw.h>

#include <memory>

#include "AviStreams_win.h"
#include "DibHelpers.h"
#include "ExeSetForm_win.h"
#include "FirstShow_win.h"
#include "OnceTipsForm_win.h"
#include "OptionRules.h"
#include "Overlay_win.h"
#include "ShellForms_win.h"
#include "SysUtils.h"

namespace {

constexpr int kCaptureBlt = 0x40000000;  // CAPTUREBLT: layered windows in the capture

// The compressor's scratch AVI and what is opened on it, released and the
// file deleted on every path.
struct ScratchAvi {
  PAVIFILE file = nullptr;
  PAVISTREAM plain = nullptr, test = nullptr;
  HGLOBAL dib = nullptr;
  AnsiString path;
  ScratchAvi() { AVIFileInit(); }
  ~ScratchAvi() {
    if (test) AVIStreamRelease(test);
    if (plain) AVIStreamRelease(plain);
    if (file) AVIFileRelease(file);
    if (dib) GlobalFree(dib);
    AVIFileExit();
    if (!path.IsEmpty()) DeleteFile(path);
  }
};

void keepScalars(const AVICOMPRESSOPTIONS& o, AviCompressValues& v) {
  v.fccType = o.fccType;
  v.fccHandler = o.fccHandler;
  v.keyFrameEvery = o.dwKeyFrameEvery;
  v.quality = static_cast<int32_t>(o.dwQuality);
  v.bytesPerSecond = o.dwBytesPerSecond;
  v.flags = o.dwFlags;
  v.formatSize = o.cbFormat;
  v.parmsSize = o.cbParms;
  v.interleaveEvery = o.dwInterleaveEvery;
}

}  // namespace

void TMainForm::declareOptionMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, SpeedButton10);
  LAYOUT_COMPONENT(b, SpeedButton12);
  LAYOUT_COMPONENT(b, SpeedButton19);
  LAYOUT_COMPONENT(b, Label46);
  LAYOUT_HANDLER(b, N14Click);
  LAYOUT_HANDLER(b, N15Click);
  LAYOUT_HANDLER(b, N16Click);
  LAYOUT_HANDLER(b, N17Click);
  LAYOUT_HANDLER(b, N19Click);
  LAYOUT_HANDLER(b, N20Click);
  LAYOUT_HANDLER(b, O1Click);
  LAYOUT_HANDLER(b, RadioButton4Click);
  LAYOUT_HANDLER(b, RadioButton10Click);
  LAYOUT_HANDLER(b, RadioButton11Click);
  LAYOUT_HANDLER(b, RadioButton12Click);
  LAYOUT_HANDLER(b, RadioButton13Click);
  LAYOUT_HANDLER(b, RadioButton14Click);
  LAYOUT_HANDLER(b, RadioButton5Click);
  LAYOUT_HANDLER(b, RadioButton6Click);
  LAYOUT_HANDLER(b, SpeedButton19Click);
  LAYOUT_HANDLER(b, SpeedButton10Click);
  LAYOUT_HANDLER(b, SpeedButton12Click);
  LAYOUT_HANDLER(b, CheckBox10Click);
  LAYOUT_HANDLER(b, RadioButton26Click);
  LAYOUT_HANDLER(b, CheckBox16Click);
  LAYOUT_HANDLER(b, CheckBox17Click);
}

// ---- page commands ------------------------------------------------------------

namespace {

void showOptionPage(TMainForm& f, int modePage, int optionPage) {
  f.PageControl1->SetActivePageIndex(modePage);
  (modePage == 0 ? f.PageControl2 : f.PageControl3)->SetActivePageIndex(optionPage);
}

// The generate-mode pages work on the selected .lx recording only.
void showGeneratePage(TMainForm& f, int optionPage) {
  if (!isLxRecordingName(f.currentFile)) {
    ShowMessage(OptionText::kSelectLxRecording);
    return;
  }
  showOptionPage(f, 1, optionPage);
}

}  // namespace

void TMainForm::N14Click(TObject*) { showOptionPage(*this, 0, 0); }
void TMainForm::N15Click(TObject*) { showOptionPage(*this, 0, 1); }
void TMainForm::N16Click(TObject*) { showOptionPage(*this, 0, 2); }
void TMainForm::N17Click(TObject*) { showOptionPage(*this, 0, 3); }
void TMainForm::N19Click(TObject*) { showGeneratePage(*this, 0); }
void TMainForm::N20Click(TObject*) { showGeneratePage(*this, 1); }
void TMainForm::O1Click(TObject*) { showGeneratePage(*this, 2); }

// ---- direct recording and its output ------------------------------------------

void TMainForm::CheckBox11Click(TObject*) {
  const bool direct = CheckBox11->Checked();
  TControl* const dependents[] = {CheckBox12,   Label46,      SpeedButton11,  SpeedButton24,
                                  CheckBox26,   RadioButton5, RadioButton6, WMVRadioButton};
  for (TControl* c : dependents) c->SetEnabled(direct);
  if (direct) {
    (RadioButton5->Checked() ? SpeedButton10 : SpeedButton12)->SetEnabled(true);
    return;
  }
  SpeedButton10->SetEnabled(false);
  SpeedButton12->SetEnabled(false);
  showOnceTip(OptionText::kRecordThenGenerate);
}

void TMainForm::RadioButton5Click(TObject*) {
  SpeedButton10->SetEnabled(true);
  SpeedButton12->SetEnabled(false);
  SpeedButton19->SetEnabled(false);
}

void TMainForm::RadioButton6Click(TObject*) {
  SpeedButton10->SetEnabled(false);
  SpeedButton19->SetEnabled(false);
  SpeedButton12->SetEnabled(true);
}

void TMainForm::WMVRadioButtonClick(TObject*) {
  if (!wmvAvailable) {
    ShowMessage(OptionText::kWmvMissing);
    RadioButton6->SetChecked(true);
    return;
  }
  SpeedButton10->SetEnabled(false);
  SpeedButton12->SetEnabled(false);
  SpeedButton19->SetEnabled(true);
  if (!loadingSettings) SpeedButton19Click(this);
}

void TMainForm::SpeedButton19Click(TObject*) {
  if (!wmvAvailable) {
    ShowMessage(OptionText::kWmvMissing);
    return;
  }
  DWmvForm->ShowModal();
}

// The playback settings of EXEs recorded directly: made for one showing.
void TMainForm::SpeedButton12Click(TObject*) {
  std::unique_ptr<TEXESetForm> form(new TEXESetForm(this));
  form->existingExe = 0;
  form->directRecording = 1;
  form->ShowModal();
}

// The AVI compressor: the platform's dialog over a stream of the preview's
// format in a scratch file, and a compressed stream made from the choice as
// a test; a choice that cannot compress turns direct recording off, so that
// the user chooses again.
void TMainForm::SpeedButton10Click(TObject*) {
  showOnceTip(OptionText::kCompressorAdvice);
  ScratchAvi scratch;
  // A name of its own: a recording already there keeps its bytes.
  const AnsiString path = scratchAviPath(Edit2->Text(), Edit1->Text(), [](const AnsiString& p) {
    return FileExists(p);
  });
  if (path.IsEmpty() || AVIFileOpenW(&scratch.file, Cp936ToWide(path).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) !=
      0) {
    scratch.file = nullptr;
    ShowMessage(OptionText::kScratchAviFailed);
    return;
  }
  scratch.path = path;

  // The preview's picture gives the format; before any recording is shown
  // it has none, and one of the screen's size stands in.
  const bool eightBit = previewBitmap && previewBitmap->PixelFormat() == pf8bit;
  TBitmap standIn;
  TBitmap* picture = previewBitmap;
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0) {
    standIn.SetPixelFormat(eightBit ? pf8bit : pf16bit);
    standIn.SetSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    picture = &standIn;
  }
  uint32_t dibBytes = 0;
  scratch.dib = static_cast<HGLOBAL>(makePackedDib(picture->Handle(), eightBit ? 8 : 16, &dibBytes));
  if (!scratch.dib) {
    ShowMessage(OptionText::kScratchAviFailed);
    return;
  }
  auto* format = static_cast<BITMAPINFOHEADER*>(GlobalLock(scratch.dib));
  AVISTREAMINFOW info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = 0;
  info.dwScale = 1;
  info.dwRate = static_cast<DWORD>(compressorTestRate(Edit7->Text()));
  info.dwStart = 0;
  info.dwLength = 0;
  info.dwSuggestedBufferSize = format->biSizeImage;
  info.dwQuality = static_cast<DWORD>(-1);
  info.dwSampleSize = 0;
  SetRect(&info.rcFrame, 0, 0, picture->Width(), picture->Height());
  const LONG formatBytes = static_cast<LONG>(format->biSize + format->biClrUsed * 4);
  if (AVIFileCreateStreamW(scratch.file, &scratch.plain, &info) != 0 ||
      AVIStreamSetFormat(scratch.plain, 0, format, formatBytes) != 0) {
    GlobalUnlock(scratch.dib);
    ShowMessage(OptionText::kScratchAviFailed);
    return;
  }
  GlobalUnlock(scratch.dib);

  aviCompressOptions.flags |= kAviCompressValid;
  aviCompressOptions.quality = -1;
  AVICOMPRESSOPTIONS options = aviDialogOptions(aviCompressOptions);
  LPAVICOMPRESSOPTIONS list[1] = {&options};
  if (!AVISaveOptions(Handle(), 0, 1, &scratch.plain, list)) {
    AVISaveOptionsFree(1, list);
    return;
  }
  options.dwKeyFrameEvery = static_cast<DWORD>(StrToIntDef(Trim(Edit8->Text()), 0));
  options.dwFlags = AVICOMPRESSF_KEYFRAMES;
  const bool compresses = AVIMakeCompressedStream(&scratch.test, scratch.plain, &options, nullptr) == 0;
  if (!compresses) scratch.test = nullptr;
  AVISaveOptionsFree(1, list);
  keepScalars(options, aviCompressOptions);
  if (compresses) return;
  ShowMessage(OptionText::kCompressedStreamFailed);
  if (CheckBox11->Checked())
    CheckBox11->SetChecked(false);  // its click turns the rest off
  else
    CheckBox11Click(this);
}

// ---- the sound format ------------------------------------------------------------

void TMainForm::RadioButton4Click(TObject*) { soundBits = 8; }
void TMainForm::RadioButton10Click(TObject*) { soundBits = 16; }
void TMainForm::RadioButton11Click(TObject*) { soundRate = 8000; }
void TMainForm::RadioButton12Click(TObject*) { soundRate = 11025; }
void TMainForm::RadioButton13Click(TObject*) { soundRate = 22050; }
void TMainForm::RadioButton14Click(TObject*) { soundRate = 44100; }

// ---- the generate-mode pages ----------------------------------------------------------

void TMainForm::CheckBox10Click(TObject* Sender) { TrackBar1Change(Sender); }

// The sound source of the selected recording: live, dubbed, imported.
void TMainForm::RadioButton26Click(TObject* Sender) {
  const int source = Sender == RadioButton27 ? 2 : Sender == RadioButton28 ? 3 : 1;
  writeLxSoundSource(currentFile, source);
}

// ---- the acceleration page --------------------------------------------------------

void TMainForm::CheckBox16Click(TObject*) {
  if (loadingSettings) return;
  if (CheckBox16->Checked() && !overlay) {
    startRecordVideoOverlay(*this, false);
    return;
  }
  delete overlay;
  overlay = nullptr;
}

void TMainForm::CheckBox17Click(TObject*) {
  if (loadingSettings) return;
  if (!CheckBox17->Checked()) {
    captureBltFlag = 0;
    return;
  }
  captureBltFlag = kCaptureBlt;
  ShowMessage(OptionText::kCaptureLayered);
}
