// The cut editors' common road; see CutEditor_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "CutEditor_win.h"

#include "LxCut.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

// Keeps a reference to the form, so the form must outlive the kit; the controls and the source are
// moved in and read on every later call.
CutEditor::CutEditor(TForm& form, PlayingFlag playing, CutEditorControls controls, CutSource source)
    : form_(form), playing_(playing), c_(std::move(controls)), source_(std::move(source)) {}

// ---- the file ------------------------------------------------------------------------

bool CutEditor::chooseFile(AnsiString& fileName, TOpenDialog* dialog, const char* ext, const char* filter,
                           bool always) {
  // When the caption is still the bare title and fileName is already set, the name handed in is
  // used without a dialog. Once a file is open the caption reads "title name", so a later call
  // asks again. With always set, the dialog is shown in every case.
  if (!always && form_.Caption() == c_.title && !fileName.IsEmpty()) return true;
  if (!dialog) return false;
  const AnsiString chosen = askFile(*dialog, ext, filter);
  if (chosen.IsEmpty()) return false;
  fileName = chosen;
  return true;
}

// fileControls are switched first and alwaysOn after, so a control in both lists stays enabled
// even when on is false. The bar's enabled flag (1 or 0) gates its mouse.
void CutEditor::enableFile(bool on) {
  for (TControl* c : c_.fileControls) c->SetEnabled(on);
  for (TControl* c : c_.alwaysOn) c->SetEnabled(true);
  if (CutRangeBar* b = bar()) b->enabled = on ? 1 : 0;
}

void CutEditor::showNothing() {
  clearEditImage(*c_.picture);
  enableFile(false);
  form_.SetCaption(c_.title);
}

// The caption differs from the bare title from here on, which is what chooseFile checks before
// reusing fileName.
void CutEditor::showOpened(const AnsiString& fileName) {
  enableFile(true);
  form_.SetCaption(AnsiString(c_.title) + " " + fileName);
}

// The scroll range is updated after the resize so the box can scroll over the new size.
void CutEditor::fitPicture(int width, int height, bool sizeBitmap) {
  TImage& p = *c_.picture;
  p.SetBounds(p.Left(), p.Top(), width, height);
  if (sizeBitmap) p.Picture()->Bitmap()->SetSize(width, height);
  c_.pictureBox->UpdateScrollRange();
}

void CutEditor::closed() {
  form_.SetCaption(c_.title);
  refreshMainFileList();
}

// ---- the bar -------------------------------------------------------------------------

CutRangeBar* CutEditor::bar() { return source_.bar ? source_.bar() : ownBar_.get(); }

// Replaces any earlier own bar and is sized to barImage. When source_.bar is set, bar() never
// returns this one.
CutRangeBar& CutEditor::newBar(int frameCount) {
  ownBar_.reset(new CutRangeBar(c_.barImage->Width(), c_.barImage->Height(), frameCount, c_.barPanel->Color()));
  return *ownBar_;
}

void CutEditor::drawBar() {
  if (CutRangeBar* b = bar()) drawCutBar(*b, *c_.barImage);
}

// The frame box counts from 1: currentFrame 0 shows as "1".
void CutEditor::frameChanged() {
  CutRangeBar* b = bar();
  if (!b) return;
  c_.frameBox->SetText(IntToStr(b->currentFrame + 1));
  drawCutBar(*b, *c_.barImage);
  updateTimeLabel();
}

// While a drag runs, dragFrame (0 or more) is shown instead of the current frame. An empty text,
// or one equal to the cached timeText_, leaves the label untouched.
void CutEditor::updateTimeLabel() {
  CutRangeBar* b = bar();
  if (!b || !c_.timeLabel || !source_.timeText) return;
  const AnsiString text = source_.timeText(b->dragFrame >= 0 ? b->dragFrame : b->currentFrame);
  if (text.IsEmpty() || text == timeText_) return;
  timeText_ = text;
  c_.timeLabel->SetCaption(text);
}

// Clearing the cache makes the next updateTimeLabel set the caption even when its text matches the
// one shown before.
void CutEditor::resetTimeLabel(const char* text) {
  timeText_ = AnsiString();
  if (text) c_.timeLabel->SetCaption(text);
}

// Needs a bar; bar() is used without a null check here and in defineTail, previousFrame and
// nextFrame.
void CutEditor::defineHead() {
  bar()->headFrame = bar()->currentFrame;
  drawBar();
}

void CutEditor::defineTail() {
  bar()->tailFrame = bar()->currentFrame;
  drawBar();
}

// The time label is refreshed only when cutBarMouseDown reports a change.
void CutEditor::mouseDown(int x) {
  if (cutBarMouseDown(bar(), x, *c_.barImage, *c_.frameBox)) updateTimeLabel();
}

void CutEditor::mouseMove(int x) {
  if (cutBarMouseMove(bar(), x, *c_.barImage, *c_.frameBox)) updateTimeLabel();
}

// Acts only when the bar reports an ended drag: the source shows the bar's frame first, then the
// box, bar and label follow it.
void CutEditor::mouseUp() {
  CutRangeBar* b = bar();
  if (!b || !b->mouseUp()) return;
  if (source_.barReleased) source_.barReleased();
  frameChanged();
}

// The current frame moves only when the source has shown the frame; on failure the bar and the
// frame box keep their old frame.
void CutEditor::goTo(int frame, CutMove how) {
  if (!source_.showFrameAt || !source_.showFrameAt(frame, how)) return;
  bar()->currentFrame = frame;
  frameChanged();
}

// Stops at frame 0; nextFrame likewise stops at lastFrame.
void CutEditor::previousFrame() {
  if (bar()->currentFrame > 0) goTo(bar()->currentFrame - 1, CutMove::Back);
}

void CutEditor::nextFrame() {
  if (bar()->currentFrame < bar()->lastFrame) goTo(bar()->currentFrame + 1, CutMove::Forward);
}

void CutEditor::locate(int frame) {
  if (frame < 0) refuseTypedFrame();
  else goTo(frame, CutMove::Jump);
}

void CutEditor::refuseTypedFrame() {
  ShowMessage("输入的数据有误");
  c_.frameBox->SetFocus();
}

// ---- the preview ---------------------------------------------------------------------

bool CutEditor::startPlaying(int periodMs, TButton* own) {
  // When the timer fails nothing else changes. own is left enabled so the same button can stop the
  // preview.
  if (!EditPreviewTimer::start(form_.Handle(), periodMs)) {
    ShowMessage("设置定时器失败");
    return false;
  }
  playing_.set(1);
  own->SetCaption("停止");
  for (TControl* c : c_.playLocked)
    if (c != own) c->SetEnabled(false);
  if (CutRangeBar* b = bar()) b->enabled = 0;
  return true;
}

void CutEditor::playSound(const AnsiString& wav, DWORD fromMs) {
  // Without the device the pictures play on without sound.
  if (!wav.IsEmpty() && !sound_.play(wav, fromMs)) ShowMessage("打开声音设备失败");
}

// Does nothing unless playing, so Image1Click can call it at any time. The flag is cleared before
// the timer stops, so a tick still queued fails the check in dispatch. Both captions are reset,
// whichever button started the play.
void CutEditor::stopPlaying() {
  if (playing_.get() != 1) return;
  sound_.close();
  playing_.set(0);
  EditPreviewTimer::stop();
  if (c_.fastButton) c_.fastButton->SetCaption("快放");
  c_.playButton->SetCaption("播放");
  for (TControl* c : c_.playLocked) c->SetEnabled(true);
  if (CutRangeBar* b = bar()) b->enabled = 1;
}

bool CutEditor::dispatch(TMessage& message) {
  if (message.Msg != kEditPreviewTick) return false;
  // The timer posts the next tick only once this one is handled.
  if (EditPreviewTimer::isLiveTick(message) && playing_.get() == 1) {
    source_.playTick();
    EditPreviewTimer::tickDone();
  }
  // The tick is marked handled even when stale, so the form does not pass it on.
  message.Result = 0;
  return true;
}

// ---- trial play, the picture, the cut ------------------------------------------------

bool CutEditor::rangeChosen(int head, int tail) {
  // head 10 and tail 10 is refused; head 10 and tail 11 is accepted; a head below 0 is refused.
  if (head >= 0 && head < tail) return true;
  ShowMessage(kCutRangeMessage);
  return false;
}

AnsiString CutEditor::askTarget(TOpenDialog* dialog, const char* ext, const char* filter) {
  return dialog ? askFile(*dialog, ext, filter) : AnsiString();
}

// The wait form is renewed and the file list refreshed before any message box, so the box appears
// over the updated list.
void CutEditor::runJob(const std::function<AnsiString()>& job) {
  const AnsiString message = job();
  renewWaitForm();
  refreshMainFileList();
  if (!message.IsEmpty()) ShowMessage(message);
}

void CutEditor::savePicture() { saveEditImagePicture(*c_.picture); }

void CutEditor::help() { openEditHelp(c_.helpTopic); }

// ---- the editors' forms ----------------------------------------------------------------

void TCutEditorForm::DeclareMembers(TFormBinder& b) {
  // Binds by layout name; TCutBarEditorForm calls this first and then binds its own controls.
  LAYOUT_COMPONENT(b, ScrollBox1);
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, Button5);
  LAYOUT_COMPONENT(b, Button6);
  LAYOUT_COMPONENT(b, Button7);
  LAYOUT_COMPONENT(b, Button8);
  LAYOUT_COMPONENT(b, Button9);
  LAYOUT_COMPONENT(b, Button10);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, Button5Click);
  LAYOUT_HANDLER(b, Button6Click);
  LAYOUT_HANDLER(b, Button7Click);
  LAYOUT_HANDLER(b, Button8Click);
  LAYOUT_HANDLER(b, Button9Click);
  LAYOUT_HANDLER(b, Button10Click);
  LAYOUT_HANDLER(b, Image1Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

void TCutEditorForm::Button4Click(TObject*) { Close(); }
void TCutEditorForm::Image1Click(TObject*) { cut_->stopPlaying(); }
void TCutEditorForm::SpeedButton14Click(TObject*) { cut_->help(); }

// Until the layout has made cut_, every message goes straight to TForm.
void TCutEditorForm::Dispatch(TMessage& Message) {
  if (cut_ && cut_->dispatch(Message)) return;
  TForm::Dispatch(Message);
}

// F1 does what the help button does.
void TCutEditorForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

// The shared members are bound before the bar's own.
void TCutBarEditorForm::DeclareMembers(TFormBinder& b) {
  TCutEditorForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, Image2);
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, Button13);
  LAYOUT_HANDLER(b, Button13Click);
  LAYOUT_HANDLER(b, Image2MouseDown);
  LAYOUT_HANDLER(b, Image2MouseMove);
  LAYOUT_HANDLER(b, Image2MouseUp);
}

void TCutBarEditorForm::Button1Click(TObject*) { cut_->defineHead(); }
void TCutBarEditorForm::Button2Click(TObject*) { cut_->defineTail(); }
void TCutBarEditorForm::Button13Click(TObject*) { cut_->savePicture(); }
void TCutBarEditorForm::Image2MouseDown(TObject*, TMouseButton, TShiftState, int X, int) { cut_->mouseDown(X); }
void TCutBarEditorForm::Image2MouseMove(TObject*, TShiftState, int X, int) { cut_->mouseMove(X); }
void TCutBarEditorForm::Image2MouseUp(TObject*, TMouseButton, TShiftState, int, int) { cut_->mouseUp(); }
