// The sound page's dialogs: THtbfylForm "话筒播放音量" (the microphone
// monitor's volume), TLylyxzForm "录音来源选择" (the sources that record when
// the mixer cannot tell the selected one) and TVistaskForm "Vista内录提示"
// (how to record the computer's playback on Vista and later). The first two
// clear their OK flag on every show and set it with "确认(&O)". Windows only.
#pragma once

#include "CommonControls.h"
#include "Forms.h"
#include "StdControls.h"

class THtbfylForm : public TForm {
public:
  explicit THtbfylForm(TComponent* Owner) : TForm(Owner) { LoadLayout("THtbfylForm"); }
  TTrackBar* TrackBar2 = nullptr;  // 0 at the top: 100 minus the volume
  uint8_t accepted = 0;
  void FormShow(TObject* Sender) { accepted = 0; }
  void Button1Click(TObject* Sender);  // "确认(&O)"
  void Button2Click(TObject* Sender) { Close(); }

protected:
  void DeclareMembers(TFormBinder& b) override;
};

class TLylyxzForm : public TForm {
public:
  explicit TLylyxzForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TLylyxzForm"); }
  TCheckListBox* CheckListBox1 = nullptr;
  uint8_t accepted = 0;
  void FormShow(TObject* Sender) { accepted = 0; }
  void Button1Click(TObject* Sender);  // "确认(&O)"
  void Button2Click(TObject* Sender) { Close(); }

protected:
  void DeclareMembers(TFormBinder& b) override;
};

class TVistaskForm : public TForm {
public:
  explicit TVistaskForm(TComponent* Owner);
  TMemo* Memo1 = nullptr;
  void Button1Click(TObject* Sender) { Close(); }
  void Button2Click(TObject* Sender);  // "说明": the help topic, as F1

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;
};

extern THtbfylForm* HtbfylForm;
extern TLylyxzForm* LylyxzForm;
extern TVistaskForm* VistaskForm;
