// TPlayForm ("试放"): plays an .lx recording inside the program, full screen
// by default, frame after frame at a chosen rate, with the recording's sound
// through the MCI "waveaudio" device, or, when dubbing, recording the sound
// input into a WAV while the pictures play. The generate page's trial play
// and "dub now" and the .lx cut tool's range preview set the members below
// and show it modally; the form does the rest, driven by its own multimedia
// timer. The decisions (period, frames, ends, pause, the picture's place,
// the check of the file) are in TrialPlay.h. Windows only.
//
// The whole recording is checked before the timer starts: a damaged file, an
// open failure or a rate not above 0 gives one message and the form closes.
// The timer callback only posts a tick, and only while none is in hand, so
// the GUI thread may stop the timer at any moment without waiting on it.
#pragma once

#include <cstdint>
#include <memory>

#include "Classes.h"
#include "CommonControls.h"
#include "Forms.h"
#include "FrameCaptions.h"
#include "Graphics.h"
#include "Menus.h"
#include "TrialPlay.h"

class TPlayForm : public TForm {
public:
  explicit TPlayForm(TComponent* Owner);
  ~TPlayForm() override;

  TImage* Image1 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem *N1 = nullptr, *N2 = nullptr, *N3 = nullptr, *N4 = nullptr, *N6 = nullptr, *N8 = nullptr;

  // Set by the callers before ShowModal.
  AnsiString fileName;   // the .lx recording
  AnsiString soundFile;  // trial play: the side file to play, or empty; dubbing: the WAV to save
  uint8_t dubbing = 0;   // 1: record the sound input while playing
  float framesPerSecond = 5;
  uint8_t needsInit = 1;           // the show prepares playback only when 1, and clears it
  int rangeStart = 0, rangeEnd = 0;  // rangeEnd 0: to the end; both 0 again after each close

  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void N1Click(TObject* Sender);  // "全屏幕"
  void N2Click(TObject* Sender);  // "自动缩放"
  void N3Click(TObject* Sender);  // "循环播放"
  void N4Click(TObject* Sender);  // "重新开始"
  void N6Click(TObject* Sender);  // "暂停"
  void N8Click(TObject* Sender);  // "退出"
  void Dispatch(TMessage& Message) override;

  // The frame on show (-1 before the first), and whether the ticks advance.
  int currentFrame() const { return cursor_ ? cursor_->current() : -1; }
  bool playing() const { return cursor_ && cursor_->playing(); }

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  void playStep();
  bool drawCurrent();
  void paintImage();
  void placeImage(int areaWidth, int areaHeight);
  bool startSound();
  bool startTimer(int periodMs);
  void stopTimer();
  void closeSound();
  void freePlayback();
  void restart();
  // Stops the timer, shows the message once and closes.
  void finish(const AnsiString& message);

  std::unique_ptr<TFileStream> stream_;
  std::unique_ptr<TrialPlaySource> source_;
  std::unique_ptr<TrialPlayCursor> cursor_;
  std::unique_ptr<TBitmap> frame_;
  unsigned mciDevice_ = 0;
  bool stretch_ = true;
  bool captions_ = false;
  CustomInfo info_;
};

extern TPlayForm* PlayForm;
