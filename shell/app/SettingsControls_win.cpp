// The main form's side of set.dat: one table of the lines the form keeps in
// its controls and members, each with how the first show fills it and how
// the close writes it back (SettingsFile holds the lines' encodings).
// The rows run in the order the first show fills them: a check box fires
// its OnClick when it is set, and a few rows depend on those before them
// (the special display settings, the camera's, the mixer's).
#include <cmath>
#include <vector>

#include "MainForm_win.h"
#include "SettingsControls_win.h"

#include <vfw.h>

#include "CaptionSettings_win.h"
#include "DisplayKeeper_win.h"
#include "GuideForm_win.h"
#include "RecordingMixer.h"
#include "ShutdownRules.h"
#include "SysUtils.h"
#include "WebSite_win.h"

namespace {

namespace L = SettingsLine;

struct SettingsRow {
  int line;  // the first line of the row's group
  // Fills the control at the first show; null: read elsewhere.
  void (*load)(TMainForm& f, const SettingsFile& s);
  // Writes the line back at the close; null: written by its own page.
  void (*store)(const TMainForm& f, SettingsFile& s);
};

// The usual rows: a check box on a flag line, an edit or a member on an
// integer line.
template <int Line, TCheckBox* TMainForm::*Box>
SettingsRow checkBox() {
  return {Line, [](TMainForm& f, const SettingsFile& s) { (f.*Box)->SetChecked(s.flag(Line)); },
          [](const TMainForm& f, SettingsFile& s) { s.setFlag(Line, (f.*Box)->Checked()); }};
}

template <int Line, TEdit* TMainForm::*Edit>
SettingsRow integerEdit() {
  return {Line, [](TMainForm& f, const SettingsFile& s) { (f.*Edit)->SetText(IntToStr(s.integer(Line))); },
          [](const TMainForm& f, SettingsFile& s) { s.setInteger(Line, StrToIntDef((f.*Edit)->Text(), 0)); }};
}

template <int Line, int TMainForm::*Member>
SettingsRow integerMember() {
  return {Line, [](TMainForm& f, const SettingsFile& s) { f.*Member = s.integer(Line); },
          [](const TMainForm& f, SettingsFile& s) { s.setInteger(Line, f.*Member); }};
}

bool compressorInstalled(const char* fcc) {
  HIC ic = ICOpen(mmioFOURCC('v', 'i', 'd', 'c'), mmioFOURCC(fcc[0], fcc[1], fcc[2], fcc[3]), ICMODE_COMPRESS);
  if (!ic) return false;
  ICClose(ic);
  return true;
}

void selectKey(TComboBox* box, const AnsiString& name) {
  box->SetItemIndex(box->Items()->IndexOf(name));
  if (box->ItemIndex() < 0) box->SetText(name);
}

using F = TMainForm;

const std::vector<SettingsRow>& settingsRows() {
  static const std::vector<SettingsRow> rows = {
      // Lines 0-5 and 73: the hot-key page writes them when it applies.
      {L::hotkeyCtrl,
       [](F& f, const SettingsFile& s) {
         HotKeySettings keys = s.hotKeys();
         f.CheckBox5->SetChecked(keys.ctrl);
         f.CheckBox6->SetChecked(keys.alt);
         f.CheckBox7->SetChecked(keys.shift);
         selectKey(f.ComboBox1, keys.startStop);
         selectKey(f.ComboBox2, keys.pause);
         selectKey(f.ComboBox3, keys.pauseFrame);
         selectKey(f.ComboBox5, keys.drawBoard);
       },
       nullptr},
      // Lines 7-9 and 59-65: read at the form's creation, before the caption
      // form needs them.
      {L::customInfoX, nullptr, [](const F& f, SettingsFile& s) { s.setCustomInfo(f.customInfo); }},
      checkBox<L::recordSound, &F::CheckBox2>(),
      checkBox<L::autoCheck8, &F::CheckBox8>(),
      checkBox<L::stopOnTooManyFrames, &F::CheckBox13>(),
      checkBox<L::recordVideoOverlay, &F::CheckBox16>(),
      {L::captureLayered,
       [](F& f, const SettingsFile& s) {
         f.CheckBox17->SetChecked(s.flag(L::captureLayered));
         f.captureBltFlag = f.CheckBox17->Checked() ? 0x40000000 : 0;
       },
       [](const F& f, SettingsFile& s) { s.setFlag(L::captureLayered, f.CheckBox17->Checked()); }},
      // The mirror driver is never taken from the last run: the box starts clear.
      {L::useMirrorDriver, [](F& f, const SettingsFile&) { f.CheckBox19->SetChecked(false); },
       [](const F& f, SettingsFile& s) { s.setFlag(L::useMirrorDriver, f.CheckBox19->Checked()); }},
      {L::keepDisplaySpecialSetting,
       [](F& f, const SettingsFile& s) {
         if (!f.CheckBox21->Enabled()) return;
         f.CheckBox21->SetChecked(s.flag(L::keepDisplaySpecialSetting));
         if (f.CheckBox21->Checked()) {
           f.CheckBox22->SetChecked(true);
           if (f.displayKeeper) f.displayKeeper->disableAll();
         }
       },
       [](const F& f, SettingsFile& s) {
         s.setFlag(L::keepDisplaySpecialSetting,
                   keepDisplaySpecialLine(f.CheckBox21->Checked(), f.CheckBox22->Checked()));
       }},
      integerMember<L::drawTool, &F::drawTool>(),
      {L::drawPenWidth,
       [](F& f, const SettingsFile& s) {
         f.drawPenWidth = s.integer(L::drawPenWidth);
         if (f.drawPenWidth == 0) f.drawPenWidth = 4;
       },
       [](const F& f, SettingsFile& s) { s.setInteger(L::drawPenWidth, f.drawPenWidth); }},
      integerMember<L::drawPenColor, &F::drawPenColor>(),
      // Line 97, negated: the guide's "软件运行后自动显示此窗体". Without the
      // guide form the line is written back as it was read.
      {L::guideAtStart,
       [](F& f, const SettingsFile& s) {
         if (f.guide) f.guide->setShowsAtStart(s.showGuideAtStart());
       },
       [](const F& f, SettingsFile& s) {
         if (f.guide) s.setShowGuideAtStart(f.guide->showsAtStart());
       }},
      checkBox<L::deferFinalProcessing, &F::CheckBox23>(),
      // Lines 99 and 100: the schedule's times of day; its dates start today.
      {L::scheduleStartTime,
       [](F& f, const SettingsFile& s) {
         TDateTime today = std::floor(Now());
         f.DateTimePicker2->SetDateTime(today + s.timeOfDay(L::scheduleStartTime));
         f.DateTimePicker3->SetDateTime(today + s.timeOfDay(L::scheduleEndTime));
         f.DateTimePicker4->SetDateTime(today);
         f.DateTimePicker5->SetDateTime(today);
       },
       [](const F& f, SettingsFile& s) {
         const TDateTime start = f.DateTimePicker2->DateTime(), end = f.DateTimePicker3->DateTime();
         s.setTimeOfDay(L::scheduleStartTime, start - std::floor(start));
         s.setTimeOfDay(L::scheduleEndTime, end - std::floor(end));
       }},
      // Lines 101-106.
      {L::directWmvSettings, [](F& f, const SettingsFile& s) { s.directWmvSettings(f.directWmvSettings); },
       [](const F& f, SettingsFile& s) { s.setDirectWmvSettings(f.directWmvSettings); }},
      integerEdit<L::regionLeft, &F::Edit3>(),
      integerEdit<L::regionTop, &F::Edit4>(),
      integerEdit<L::regionRight, &F::Edit5>(),
      integerEdit<L::regionBottom, &F::Edit6>(),
      {L::cameraSpecialSetting,
       [](F& f, const SettingsFile& s) {
         if (f.CheckBox21->Checked()) return;
         f.CheckBox24->SetChecked(s.flag(L::cameraSpecialSetting));
         if (f.CheckBox24->Checked()) {
           f.CheckBox25->SetEnabled(true);
           f.CheckBox25->SetChecked(true);
           if (f.displayKeeper) f.displayKeeper->disableDirectDraw();
         }
       },
       [](const F& f, SettingsFile& s) {
         s.setFlag(L::cameraSpecialSetting,
                   cameraSpecialLine(f.CheckBox21->Checked(), f.CheckBox24->Checked(), f.CheckBox25->Checked()));
       }},
      checkBox<L::timeCaptionOn, &F::CheckBox26>(),
      // Lines 112-123: the date/time caption, kept by its dialog.
      {L::timeCaptionPosition, [](F&, const SettingsFile& s) { loadTimeCaptionSettings(s); },
       [](const F&, SettingsFile& s) { storeTimeCaptionSettings(s); }},
      // Lines 125-127: the mixer's source and volume, put back when kept.
      {L::keepMixerSettings,
       [](F& f, const SettingsFile& s) {
         f.CheckBox27->SetChecked(s.flag(L::keepMixerSettings));
         f.savedSoundSource = s.integer(L::mixerSource);
         f.savedSoundVolume = s.integer(L::mixerVolume);
         if (f.CheckBox27->Checked() && f.mixer) applyKeptMixerSettings(*f.mixer, f.savedSoundSource, f.savedSoundVolume);
       },
       [](const F& f, SettingsFile& s) {
         s.setFlag(L::keepMixerSettings, f.CheckBox27->Checked());
         s.setInteger(L::mixerSource, f.savedSoundSource);
         s.setInteger(L::mixerVolume, f.savedSoundVolume);
       }},
      integerMember<L::monitorWindowChoice, &F::monitorWindowChoice>(),
      {L::autoUpdateNotice,
       [](F& f, const SettingsFile& s) {
         f.N54->SetChecked(s.flag(L::autoUpdateNotice));
         if (f.N54->Checked()) startUpdateNotice(f);
       },
       [](const F& f, SettingsFile& s) { s.setFlag(L::autoUpdateNotice, f.N54->Checked()); }},
      checkBox<L::recordDirect, &F::CheckBox11>(),
      checkBox<L::customInfoOn, &F::CheckBox12>(),
      // Lines 36 and 37; the file keeps no WMV choice.
      {L::outputAvi,
       [](F& f, const SettingsFile& s) {
         if (s.directOutput() == DirectOutput::avi)
           f.RadioButton5->SetChecked(true);
         else
           f.RadioButton6->SetChecked(true);
       },
       [](const F& f, SettingsFile& s) {
         s.setDirectOutput(f.RadioButton5->Checked() ? DirectOutput::avi : DirectOutput::exe);
       }},
      {L::tempFolder, [](F& f, const SettingsFile& s) { f.Edit2->SetText(s.tempFolder()); },
       [](const F& f, SettingsFile& s) { s.setTempFolder(f.Edit2->Text()); }},
      checkBox<L::showRegionBeforeRecording, &F::CheckBox1>(),
      // Lines 31 and 40.
      {L::recordCursor, [](F& f, const SettingsFile& s) { f.CheckBox3->SetChecked(s.recordCursorOn()); },
       [](const F& f, SettingsFile& s) { s.setRecordCursor(f.CheckBox3->Checked()); }},
      {L::windowWhileRecording,
       [](F& f, const SettingsFile& s) {
         switch (s.integer(L::windowWhileRecording)) {
           case 1: f.RadioButton1->SetChecked(true); break;
           case 3: f.RadioButton3->SetChecked(true); break;
           default: f.RadioButton2->SetChecked(true); break;
         }
       },
       [](const F& f, SettingsFile& s) {
         s.setInteger(L::windowWhileRecording, f.RadioButton1->Checked() ? 1 : f.RadioButton3->Checked() ? 3 : 2);
       }},
      // Lines 42 and 43.
      {L::soundBits,
       [](F& f, const SettingsFile& s) {
         f.soundBits = s.soundBits();
         (f.soundBits == 16 ? f.RadioButton10 : f.RadioButton4)->SetChecked(true);
         f.soundRate = s.soundRate();
         switch (f.soundRate) {
           case 8000: f.RadioButton11->SetChecked(true); break;
           case 22050: f.RadioButton13->SetChecked(true); break;
           case 44100: f.RadioButton14->SetChecked(true); break;
           default: f.RadioButton12->SetChecked(true); break;
         }
       },
       [](const F& f, SettingsFile& s) { s.setSoundFormat(f.soundBits, f.soundRate); }},
      // Lines 50-58; a file that never chose a compressor gets the best installed.
      {L::aviCompressOptions,
       [](F& f, const SettingsFile& s) {
         f.aviCompressOptions = s.aviCompressValues();
         if (f.aviCompressOptions.fccHandler == 0) {
           const char* chosen = compressorInstalled("xvid") ? "xvid" : compressorInstalled("mp43") ? "mp43" : "msvc";
           f.aviCompressOptions.fccHandler = mmioFOURCC(chosen[0], chosen[1], chosen[2], chosen[3]);
         }
         f.aviCompressOptions.flags |= kAviCompressValid;
       },
       [](const F& f, SettingsFile& s) { s.setAviCompressValues(f.aviCompressOptions); }},
      checkBox<L::clickSound, &F::CheckBox15>(),
      integerEdit<L::frameRate, &F::Edit9>(),
  };
  return rows;
}

}  // namespace

AnsiString settingsPath(const TMainForm& form) { return form.appDir + "set.dat"; }

void fillFromSettings(TMainForm& form, const SettingsFile& s) {
  for (const SettingsRow& row : settingsRows())
    if (row.load) row.load(form, s);
}

void storeIntoSettings(const TMainForm& form, SettingsFile& s) {
  for (const SettingsRow& row : settingsRows())
    if (row.store) row.store(form, s);
}
