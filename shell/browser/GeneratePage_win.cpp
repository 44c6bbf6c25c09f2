// The generate page ("生成模式"): the tab change, the trial play and the dub
// of the selected .lx recording through TPlayForm, the import of a WAV as
// its sound, and "输出", which writes the recording as an AVI (LxToAvi_win)
// or a self-playing EXE (LxToExe_win). The checks of the page's edits and
// the reading of the recording are in GeneratePageRules.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <memory>

#include "GeneratePageRules.h"
#include "LxFile.h"
#include "LxFramePictures.h"
#include "LxToAvi_win.h"
#include "LxToExe_win.h"
#include "MainFormJob_win.h"
#include "NewOutput.h"
#include "OptionRules.h"
#include "PlayForm_win.h"
#include "RecordingBrowser_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"
#include "WavHelpers.h"
#include "WinRecorderPlatform_win.h"

void TMainForm::declareGenerateMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Label15);
  LAYOUT_COMPONENT(b, GenerateKeyFrameEdit);
  LAYOUT_COMPONENT(b, CheckBox9);
  LAYOUT_COMPONENT(b, SpeedButton5);
  LAYOUT_COMPONENT(b, SpeedButton6);
  LAYOUT_COMPONENT(b, SpeedButton7);
  LAYOUT_COMPONENT(b, SpeedButton8);
  LAYOUT_HANDLER(b, PageControl1Change);
  LAYOUT_HANDLER(b, SpeedButton5Click);
  LAYOUT_HANDLER(b, SpeedButton6Click);
  LAYOUT_HANDLER(b, SpeedButton7Click);
  LAYOUT_HANDLER(b, SpeedButton8Click);
}

// ---- the checks ------------------------------------------------------------------------

namespace {

// Shows the verdict's message and focuses the edit, or gives the edit the
// verdict's text.
bool takeEdit(TEdit* edit, const EditVerdict& verdict) {
  if (!verdict.ok) {
    ShowMessage(verdict.message);
    edit->SetFocus();
    return false;
  }
  edit->SetText(verdict.text);
  return true;
}

// 1-3 by RadioButton26-28.
int chosenSoundKind(TMainForm& f) {
  return f.RadioButton27->Checked() ? 2 : f.RadioButton28->Checked() ? 3 : 1;
}

// The chosen side file when "附带配音" is on.
bool checkGenerateSound(TMainForm& f) {
  if (!f.CheckBox4->Checked()) return true;
  const AnsiString side = f.soundSideFileName(f.currentFile, chosenSoundKind(f));
  if (FileExists(side)) return true;
  ShowMessage(GenerateText::kSoundFileMissing + side);
  return false;
}

}  // namespace

// ---- the handlers ------------------------------------------------------------------------

void TMainForm::PageControl1Change(TObject*) {
  const bool generate = PageControl1->ActivePageIndex() == 1;
  // A scheduled start waits on the recording page.
  if (scheduleState == 1 && generate) {
    PageControl1->SetActivePageIndex(0);
    return;
  }
  if (generate) {
    if (!isLxRecordingName(currentFile)) {
      ShowMessage(OptionText::kSelectLxRecording);
      PageControl3->SetEnabled(false);
    }
    return;
  }
  // Back on the recording page: the last target snapshot in the preview.
  currentFile = "";
  FileListBox1->Update();
  FileListBox1->SetItemIndex(-1);
  const AnsiString snapshot = appDir + "nowlx.bmp";
  if (previewBitmap && FileExists(snapshot)) {
    try {
      previewBitmap->LoadFromFile(snapshot);
    } catch (const Exception&) {
      // A damaged snapshot leaves the preview as it was.
    }
  }
  TrackBar1Change(this);
}

void TMainForm::SpeedButton8Click(TObject*) {
  if (!isLxRecordingName(currentFile)) return;
  if (!takeEdit(GenerateKeyFrameEdit, checkKeyFrameInterval(GenerateKeyFrameEdit->Text()))) return;
  const EditVerdict rate = checkPlayRate(Edit7->Text(), RadioButton20->Checked());
  if (!takeEdit(Edit7, rate) || !checkGenerateSound(*this)) return;
  PlayForm->soundFile = CheckBox4->Checked() ? soundSideFileName(currentFile, chosenSoundKind(*this)) : AnsiString();
  PlayForm->fileName = currentFile;
  PlayForm->framesPerSecond = static_cast<float>(rate.value);
  PlayForm->dubbing = 0;
  PlayForm->needsInit = 1;
  PlayForm->ShowModal();
}

void TMainForm::SpeedButton5Click(TObject*) {
  if (!isLxRecordingName(currentFile)) return;
  const EditVerdict rate = checkPlayRate(Edit7->Text(), RadioButton20->Checked());
  if (!takeEdit(Edit7, rate)) return;
  const AnsiString dubbed = soundSideFileName(currentFile, 2);
  if (FileExists(dubbed)) {
    if (Application->MessageBox(GenerateText::kOverwriteDubbed, "Vidorra", MB_OKCANCEL) != IDOK) return;
    // The new sound must not end up beside the old one it was meant to replace.
    if (!removeFileForReplace(dubbed)) {
      ShowMessage("此文件无法覆盖");
      return;
    }
  }
  PlayForm->soundFile = dubbed;
  PlayForm->fileName = currentFile;
  PlayForm->framesPerSecond = static_cast<float>(rate.value);
  PlayForm->dubbing = 1;
  PlayForm->needsInit = 1;
  PlayForm->ShowModal();
  showSideFileMark(*this, 2);
}

void TMainForm::SpeedButton7Click(TObject*) {
  if (!isLxRecordingName(currentFile)) return;
  OpenDialog1->DefaultExt = ".wav";
  OpenDialog1->Filter = "*.wav|*.wav";
  OpenDialog1->FileName = "";
  if (!OpenDialog1->Execute()) return;
  const AnsiString chosen = OpenDialog1->FileName;
  const int channels = wavChannelCount(chosen);
  if (channels == 0) {
    ShowMessage(GenerateText::kReadSoundFailed);
    return;
  }
  if (channels == 2) {
    ShowMessage(GenerateText::kStereoRefused);
    return;
  }
  const AnsiString imported = soundSideFileName(currentFile, 3);
  if (FileExists(imported)) {
    if (Application->MessageBox(GenerateText::kOverwriteImported, "Vidorra", MB_OKCANCEL) != IDOK) return;
    removeFileForReplace(imported);
  }
  // The side file gets its samples behind the plain 44-byte header that
  // every reader of side files expects.
  const AnsiString plain = normalizeWav(Edit2->Text(), chosen);
  const bool copied =
      !plain.IsEmpty() && CopyFileW(Cp936ToWide(plain).c_str(), Cp936ToWide(imported).c_str(), TRUE) != FALSE;
  if (!plain.IsEmpty() && plain != chosen) DeleteFile(plain);
  if (!copied) ShowMessage(GenerateText::kImportFailed);
  showSideFileMark(*this, 3);
}

// "输出": the checks of the edits, the output's name, then the recording
// read and handed to the AVI or the EXE writer. A job of the main window
// from the name on: meanwhile its commands and hot keys do nothing.
void TMainForm::SpeedButton6Click(TObject*) {
  if (!isLxRecordingName(currentFile)) return;
  const bool avi = RadioButton20->Checked();
  const EditVerdict key = checkKeyFrameInterval(GenerateKeyFrameEdit->Text());
  if (!takeEdit(GenerateKeyFrameEdit, key)) return;
  const EditVerdict rate = checkPlayRate(Edit7->Text(), avi);
  if (!takeEdit(Edit7, rate)) return;
  int expansion = 1;
  if (avi && CheckBox14->Checked()) {
    const EditVerdict factor = checkExpansionFactor(Edit13->Text());
    if (!takeEdit(Edit13, factor)) return;
    expansion = static_cast<int>(factor.value);
  }
  if (!checkGenerateSound(*this)) return;
  const AnsiString sound = CheckBox4->Checked() ? soundSideFileName(currentFile, chosenSoundKind(*this)) : AnsiString();
  const int k = static_cast<int>(key.value);

  SaveDialog1->InitialDir = Edit2->Text();
  SaveDialog1->DefaultExt = avi ? "avi" : "exe";
  SaveDialog1->Filter = avi ? "*.avi|*.avi" : "*.exe|*.exe";
  SaveDialog1->FileName = "";
  if (!SaveDialog1->Execute()) return;
  const AnsiString output = SaveDialog1->FileName;
  // The recording and its sound are what the output is made of.
  if (!replaceOutputFile(output, {currentFile, sound})) {
    ShowMessage(GenerateText::kCannotReplace);
    return;
  }

  MainFormJob job(*this);
  std::unique_ptr<TFileStream> recording;
  LxHeader header{};
  TStringList frameIndex, mouseList;
  try {
    recording.reset(new TFileStream(currentFile, fmOpenRead));
  } catch (const Exception&) {
    ShowMessage("打开文件失败," + currentFile);
    return;
  }
  if (!readGenerateSource(*recording, header, frameIndex, mouseList)) {
    ShowMessage(GenerateText::kRecordingDamaged);
    return;
  }
  placeCustomInfo(header.width, header.height);

  bool ranToEnd = false;
  WaitFormHost host;
  if (avi) {
    LxToAviOptions o;
    o.framesPerSecond = static_cast<int>(rate.value);
    o.expansion = expansion;
    o.keyFrameEvery = k;
    o.compress = CheckBox9->Checked();
    o.eightBit = RadioButton18->Checked();
    o.showCaption = CheckBox10->Checked();
    o.caption = customInfo;
    o.withSound = CheckBox4->Checked();
    o.soundFile = sound;
    o.ownerWindow = Handle();
    const LxToAviResult r = writeAviFromLx(*recording, header, frameIndex, mouseList, output, o, host);
    ranToEnd = r == LxToAviResult::Done || r == LxToAviResult::Stopped;
  } else {
    const bool eightBit = RadioButton18->Checked();
    if (!chooseNewExeSettings(filePixelFormat == pf8bit || eightBit)) return;
    LxToExeOptions o;
    o.keyFrameInterval = k;
    o.rate = rate.value;
    o.eightBit = eightBit;
    o.showCaption = CheckBox10->Checked();
    o.caption = customInfo;
    o.withSound = CheckBox4->Checked();
    o.soundFile = sound;
    o.stubPath = appDir + "play.dat";
    o.playSettings = playSettings;
    o.trailer = exeTrailer;
    const LxToExeResult r = writeExeFromLx(*recording, header, frameIndex, mouseList, output, o, host);
    ranToEnd = r != LxToExeResult::Failed;
  }
  if (!ranToEnd) return;
  recording.reset();
  Label4->SetCaption(IntToStr(static_cast<int>(freeDiskMB(Edit2->Text()))) + "M");
  FileListBox1->Update();
}
