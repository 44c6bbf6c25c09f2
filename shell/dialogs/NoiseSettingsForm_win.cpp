// TQzysetForm; see NoiseSettingsForm_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "NoiseSettingsForm_win.h"

namespace {
const char* const kNoiseHelpTopic = "(实战)去噪音.htm";
}

TQzysetForm::TQzysetForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TQzysetForm"); }

void TQzysetForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ScrollBar1);
  LAYOUT_COMPONENT(b, ScrollBar2);
  LAYOUT_COMPONENT(b, ScrollBar3);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, Label6);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, ScrollBar1Change);
  LAYOUT_HANDLER(b, ScrollBar2Change);
  LAYOUT_HANDLER(b, ScrollBar3Change);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
}

// The four caller-set fields packed into the form NoiseSettings' functions take.
NoiseSettings TQzysetForm::settings() const {
  return NoiseSettings{bitsPerSample, threshold, noiseMinSeconds, voiceMinSeconds};
}

void TQzysetForm::showPositions() {
  const NoiseSettingsPositions p = noiseSettingsPositions(settings());
  // A negative strength position leaves ScrollBar1 where it was.
  if (p.strength >= 0) ScrollBar1->SetPosition(p.strength);
  ScrollBar2->SetPosition(p.noiseMin);
  ScrollBar3->SetPosition(p.voiceMin);
  // The labels follow the bars even where a position did not move.
  ScrollBar1Change(ScrollBar1);
  ScrollBar2Change(ScrollBar2);
  ScrollBar3Change(ScrollBar3);
}

// Each showing starts not accepted and moves the bars to the values the caller set.
void TQzysetForm::FormShow(TObject*) {
  accepted = 0;
  showPositions();
}

void TQzysetForm::ScrollBar1Change(TObject*) { Label3->SetCaption(noiseStrengthText(ScrollBar1->Position())); }
void TQzysetForm::ScrollBar2Change(TObject*) { Label4->SetCaption(noiseMinText(ScrollBar2->Position())); }
void TQzysetForm::ScrollBar3Change(TObject*) { Label6->SetCaption(voiceMinText(ScrollBar3->Position())); }

void TQzysetForm::Button2Click(TObject*) {
  NoiseSettings s = settings();
  // storeNoiseSettings turns the three bar positions back into values in s. Only the three
  // detection values are copied out; bitsPerSample stays as the caller gave it.
  storeNoiseSettings(s, ScrollBar1->Position(), ScrollBar2->Position(), ScrollBar3->Position());
  threshold = s.threshold;
  noiseMinSeconds = s.noiseMinSeconds;
  voiceMinSeconds = s.voiceMinSeconds;
  accepted = 1;
  Close();
}

void TQzysetForm::Button1Click(TObject*) { Close(); }

// Defaults go into the fields and onto the bars but are not accepted. Cancelling afterwards still
// leaves accepted 0, so the caller ignores them.
void TQzysetForm::Button3Click(TObject*) {
  NoiseSettings s = settings();
  defaultNoiseSettings(s);
  threshold = s.threshold;
  noiseMinSeconds = s.noiseMinSeconds;
  voiceMinSeconds = s.voiceMinSeconds;
  showPositions();
}

void TQzysetForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, kNoiseHelpTopic);
  // Result is 0 here, as in the noise editor's help.
  m.Result = 0;
}
