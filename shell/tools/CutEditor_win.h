// The cut editors' common road (TAVIjqForm, TEXEjqForm, TLXjqForm,
// TWMVjqForm): choosing the file, the empty and the opened state, the
// cut-range bar with its mouse, head and tail and the time label under it,
// the preview on the shared timer with its sound, the range check before a
// trial play or a cut, the picture saved, and the cut run as the one job of
// the program under the progress window. TCutEditorForm and
// TCutBarEditorForm hold the controls and handlers the editors share; what
// differs between the kinds of file (how a frame is shown, what a preview
// tick does, the time text) reaches the kit through CutSource. Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "EditFormParts_win.h"

// How a frame is reached, for a source that shows frames differently when
// stepping forward (from the frame shown) than when jumping.
enum class CutMove { Back, Forward, Jump };

// What a kind of file does for the kit. Unset members are skipped.
struct CutSource {
  // The bar of the open file, or null; unset: the kit's own bar (newBar).
  std::function<CutRangeBar*()> bar;
  // The time label's text with the bar at frame; "" leaves the label.
  std::function<AnsiString(int frame)> timeText;
  // Shows frame; false when it could not be shown (the bar stays).
  std::function<bool(int frame, CutMove how)> showFrameAt;
  // After a drag on the bar ended: the bar's current frame shown.
  std::function<void()> barReleased;
  // One tick of the preview; the source stops the preview at its end.
  std::function<void()> playTick;
};

// The form's "playing" member (1 while the preview runs), an int or a byte
// as the form has it.
class PlayingFlag {
public:
  PlayingFlag(int& flag) : wide_(&flag) {}
  PlayingFlag(uint8_t& flag) : narrow_(&flag) {}
  int get() const { return wide_ ? *wide_ : *narrow_; }
  void set(int on) {
    if (wide_) *wide_ = on;
    else *narrow_ = uint8_t(on);
  }

private:
  int* wide_ = nullptr;
  uint8_t* narrow_ = nullptr;
};

// The form's controls the kit works.
struct CutEditorControls {
  const char* title = "";      // the caption with no file open
  const char* helpTopic = "";
  TImage* picture = nullptr;   // the frame shown
  TScrollBox* pictureBox = nullptr;
  TEdit* frameBox = nullptr;   // the frame's number, counted from 1
  TButton* playButton = nullptr;  // "播放" / "停止"
  TImage* barImage = nullptr;  // the cut-range bar's image, null without a bar
  TPanel* barPanel = nullptr;  // its background colour
  TLabel* timeLabel = nullptr;
  TButton* fastButton = nullptr;  // "快放" / "停止", where there is one
  std::vector<TControl*> fileControls = {};  // enabled while a file is open
  std::vector<TControl*> playLocked = {};    // disabled while the preview plays
  std::vector<TControl*> alwaysOn = {};      // enabled whenever the file's controls are set
};

class CutEditor {
public:
  CutEditor(TForm& form, PlayingFlag playing, CutEditorControls controls, CutSource source);

  // ---- the file ----
  // "打开": a file is chosen in dialog unless the form, still showing its
  // bare title, was handed one (always: ask all the same). False when there
  // is no dialog or the user cancels.
  bool chooseFile(AnsiString& fileName, TOpenDialog* dialog, const char* ext, const char* filter,
                  bool always = false);
  // No file: the picture cleared, the file's controls off, the bare title.
  void showNothing();
  // The file's controls on or off, with the bar's mouse.
  void enableFile(bool on);
  // The title with the file's name.
  void showOpened(const AnsiString& fileName);
  // The picture sized to the file's frames (its bitmap too when asked).
  void fitPicture(int width, int height, bool sizeBitmap);
  // The form closed: the bare title, the main window's file list refreshed.
  void closed();

  // ---- the bar ----
  CutRangeBar* bar();
  // The kit's own bar for frameCount frames, drawn with no range.
  CutRangeBar& newBar(int frameCount);
  void dropBar() { ownBar_.reset(); }
  void drawBar();
  // The frame box, the bar and the time label after the current frame moved.
  void frameChanged();
  void updateTimeLabel();
  // The time label shows text, as after a fresh start.
  void resetTimeLabel(const char* text);
  void defineHead();
  void defineTail();
  void mouseDown(int x);
  void mouseMove(int x);
  void mouseUp();
  // The frame shown through the source and made the current one.
  void goTo(int frame, CutMove how);
  void previousFrame();
  void nextFrame();
  // "定位" to frame (counted from 0; below 0: "输入的数据有误").
  void locate(int frame);
  void refuseTypedFrame();

  // ---- the preview ----
  // The timer at periodMs ("设置定时器失败" when it cannot run), own
  // showing "停止" and everything else of playLocked disabled.
  bool startPlaying(int periodMs, TButton* own);
  // The sound from fromMs on, when there is a WAV ("打开声音设备失败").
  void playSound(const AnsiString& wav, DWORD fromMs);
  void stopPlaying();
  // In the form's Dispatch: true for the preview's tick, handled.
  bool dispatch(TMessage& message);

  // ---- trial play, the picture, the cut ----
  // A range of at least two frames from head, else kCutRangeMessage.
  bool rangeChosen(int head, int tail);
  // The cut's file from dialog ("" when none or cancelled).
  AnsiString askTarget(TOpenDialog* dialog, const char* ext, const char* filter);
  // The cut as the one job of the program. The job shows the progress
  // window; from its first show until the job ends here, the window's hold
  // keeps every other window, this form with its "打开", "截取" and close
  // box included, from acting, so nothing the cut reads is closed or
  // replaced under it while it pumps messages. The job answers the box to
  // show at its end ("" for none); the main window's file list is
  // refreshed before it.
  void runJob(const std::function<AnsiString()>& job);
  void savePicture();
  void help();

private:
  TForm& form_;
  PlayingFlag playing_;
  CutEditorControls c_;
  CutSource source_;
  std::unique_ptr<CutRangeBar> ownBar_;
  EditPreviewSound sound_;
  AnsiString timeText_;
};

// A cut editor's form: the controls every cut editor binds from its layout
// (ScrollBox1 and Image1 with the frame, Label1, Edit1 with the frame's
// number; Button1 to Button10: "定义头", "定义尾", "截取", "关闭", "前一帧",
// "后一帧", the trial or fast play, "播放", "打开", "定位"; SpeedButton14 for
// help) and their handlers. What every editor does alike is here, a call
// into the kit each; a form says the rest and binds its own controls after
// these.
class TCutEditorForm : public TForm {
public:
  TScrollBox* ScrollBox1 = nullptr;
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;

  virtual void FormShow(TObject* Sender) = 0;
  virtual void FormClose(TObject* Sender, TCloseAction& Action) = 0;
  virtual void Button1Click(TObject* Sender) = 0;   // 定义头
  virtual void Button2Click(TObject* Sender) = 0;   // 定义尾
  virtual void Button3Click(TObject* Sender) = 0;   // 截取
  void Button4Click(TObject* Sender);               // 关闭
  virtual void Button5Click(TObject* Sender) = 0;   // 前一帧
  virtual void Button6Click(TObject* Sender) = 0;   // 后一帧
  virtual void Button7Click(TObject* Sender) = 0;   // 试放, or 快放 / 停止
  virtual void Button8Click(TObject* Sender) = 0;   // 播放 / 停止
  virtual void Button9Click(TObject* Sender) = 0;   // 打开
  virtual void Button10Click(TObject* Sender) = 0;  // 定位
  void Image1Click(TObject* Sender);                // stops the preview
  void SpeedButton14Click(TObject* Sender);
  // The preview's ticks go to the kit.
  void Dispatch(TMessage& Message) override;

protected:
  using TForm::TForm;
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

  // Made by the form once its layout is loaded.
  std::unique_ptr<CutEditor> cut_;
};

// A cut editor with the cut-range bar (EXE, AVI, WMV): Image2 holds the bar
// and takes its mouse, Panel1 lies behind it, Label3 shows the time and
// Button13 is "保存图片".
class TCutBarEditorForm : public TCutEditorForm {
public:
  TImage* Image2 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel* Label3 = nullptr;
  TButton* Button13 = nullptr;

  void Button1Click(TObject* Sender) override;  // 定义头
  void Button2Click(TObject* Sender) override;  // 定义尾
  virtual void Button13Click(TObject* Sender);  // 保存图片
  void Image2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

protected:
  using TCutEditorForm::TCutEditorForm;
  void DeclareMembers(TFormBinder& b) override;
};
