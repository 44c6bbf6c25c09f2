// TQuzaoyinForm "去噪音": where the user checks and corrects the noise
// removal of one WAV before it is used. Its caller (the EXE settings
// rewrite) creates it, sets fileName, shows it modally, reads `accepted`
// (0: abandon the job) and frees it.
//
// The form is thin: NoiseEditor (edit/) finds the stretches and keeps the
// working copy, "qorvcw1.wav" in the system's temporary folder; NoiseView
// says what the picture shows and what the mouse does; the form draws with
// GDI, plays through MCI "waveaudio" with a multimedia timer that posts
// WM_USER+20, and on "确定(&Y)" puts the working copy in the file's place in
// one step (a failure is told and leaves the file as it was). Closing is
// refused while a preview plays. Windows only.
#pragma once

#include <cstdint>
#include <memory>

#include "CommonControls.h"
#include "Forms.h"
#include "NoiseEditor.h"
#include "NoiseView.h"
#include "StdControls.h"

// Posted by the preview's timer to its form.
constexpr UINT WM_NOISE_PREVIEW_TICK = WM_USER + 20;

class TQuzaoyinForm : public TForm {
public:
  explicit TQuzaoyinForm(TComponent* Owner);
  ~TQuzaoyinForm() override;

  TImage* Image1 = nullptr;
  TScrollBar *ScrollBar1 = nullptr, *ScrollBar2 = nullptr, *ScrollBar3 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr;

  AnsiString fileName;   // the WAV to clean, set by the caller
  uint8_t accepted = 0;  // 1 once "确定(&Y)" put the cleaned sound in its place

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // "取消(&C)"
  void Button2Click(TObject* Sender);  // "确定(&Y)"
  void Button3Click(TObject* Sender);  // "标记噪音"
  void Button4Click(TObject* Sender);  // "播放": the working copy
  void Button5Click(TObject* Sender);  // "播放原声"
  void Button6Click(TObject* Sender);  // "停止"
  void Button7Click(TObject* Sender);  // "重新计算"
  void ScrollBar1Change(TObject* Sender);
  void ScrollBar2Change(TObject* Sender);
  void ScrollBar3Change(TObject* Sender);
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Dispatch(TMessage& Message) override;

  // The working copy's path: the system's temporary folder + "qorvcw1.wav".
  static AnsiString workingCopyPath();

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void detect();
  void drawView();
  void showScroll(const NoiseView::Scroll& s);
  void updateMarkButton();
  void reportEdit(NoiseEditor::Edit result);
  void startPreview(const AnsiString& path);
  void previewTick();
  void stopPreview();
  void setIdleControls(bool idle);

  std::unique_ptr<NoiseEditor> editor_;
  std::unique_ptr<NoiseView> view_;
  bool skipScroll_ = false;  // a scroll change the view made itself
  bool playing_ = false;
  UINT device_ = 0;  // the MCI device while a preview plays
  UINT timer_ = 0;
  bool periodSet_ = false;
};
