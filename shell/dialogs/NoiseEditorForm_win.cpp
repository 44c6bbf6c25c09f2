// TQuzaoyinForm; see NoiseEditorForm_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "NoiseEditorForm_win.h"
#include "MciDevice_win.h"

#include <mmsystem.h>

#include <vector>

#include "Canvas.h"
#include "NoiseSettingsForm_win.h"
#include "ShellForms_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {

const char* const kNoiseHelpTopic = "(实战)去噪音.htm";
const char* const kSelectFirst = "请先选中一个区域";
const char* const kMarkFailed = "失败,可能是选中太短或和前后噪音区间间隔太短";
const char* const kWorkWriteFailed = "写入去噪音临时文件失败";
const char* const kReplaceFailed = "保存去噪音后的声音失败，原声音文件没有改变";

// The detection's progress in the shared progress window, its cancel button
// hidden: a detection runs to its end. The window is only painted, never
// pumped, so that nothing of the editor runs in between.
class WaitFormNoiseProgress : public NoiseProgress {
public:
  // showWaitForm alone may leave no window, so the null check guards the hide. Repaint draws the
  // window without processing any queued messages.
  void begin(const AnsiString& label, int maximum) override {
    showWaitForm(label, maximum);
    if (WaitForm) {
      WaitForm->SpeedButton1->Hide();
      WaitForm->Repaint();
    }
  }
  // Does nothing unless the progress window exists and is visible, so a detection without a window
  // still runs.
  void relabel(const AnsiString& label, int maximum) override {
    if (!WaitForm || !WaitForm->Visible()) return;
    WaitForm->Label1->SetCaption(label);
    WaitForm->ProgressBar1->SetMax(maximum);
    WaitForm->Repaint();
  }
  void position(int value) override {
    if (!WaitForm || !WaitForm->Visible()) return;
    WaitForm->ProgressBar1->SetPosition(value);
    WaitForm->ProgressBar1->Repaint();
  }
  // A new instance comes with its cancel button shown.
  void end() override { renewWaitForm(); }
};

// NoiseView's drawing on the image's bitmap.
class ImageCanvas : public NoiseCanvas {
public:
  explicit ImageCanvas(TCanvas& c) : c_(c) {}
  void fillRect(int left, int top, int right, int bottom, uint32_t colour) override {
    c_.Brush.Style = bsSolid;
    c_.Brush.Color = colour;
    const RECT r = {left, top, right, bottom};
    c_.FillRect(r);
  }
  void rectangle(int left, int top, int right, int bottom, uint32_t pen, uint32_t brush) override {
    c_.Pen.Color = pen;
    c_.Pen.Width = 1;
    c_.Brush.Style = bsSolid;
    c_.Brush.Color = brush;
    c_.Rectangle(left, top, right, bottom);
  }
  // The pen width is put back to 1 so a thick line does not widen later drawing.
  void line(int x1, int y1, int x2, int y2, uint32_t colour, int width) override {
    c_.Pen.Color = colour;
    c_.Pen.Width = width;
    c_.MoveTo(x1, y1);
    c_.LineTo(x2, y2);
    c_.Pen.Width = 1;
  }
  void polyline(const std::vector<std::pair<int, int>>& points, uint32_t colour) override {
    std::vector<POINT> p;
    p.reserve(points.size());
    for (const auto& xy : points) p.push_back({xy.first, xy.second});
    c_.Pen.Color = colour;
    c_.Pen.Width = 1;
    c_.Polyline(p);
  }
  // The text is centred on centreX. For example, centreX 100 and a text 40 pixels wide start at x
  // 80. The clear brush lets the picture show behind the letters, and the solid brush is restored
  // for the fills.
  void text(int centreX, int top, const AnsiString& t, uint32_t colour) override {
    c_.Brush.Style = bsClear;
    c_.Font.Color = colour;
    c_.TextOut(centreX - c_.TextWidth(t) / 2, top, t);
    c_.Brush.Style = bsSolid;
  }

private:
  TCanvas& c_;
};

// Runs on the multimedia timer's own thread, so it only posts to the form's window, passed as
// user. previewTick then runs on the GUI thread through Dispatch.
void CALLBACK denoisePreviewTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  PostMessageW(reinterpret_cast<HWND>(user), WM_NOISE_PREVIEW_TICK, 0, 0);
}

}  // namespace

TQuzaoyinForm::TQuzaoyinForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TQuzaoyinForm"); }

TQuzaoyinForm::~TQuzaoyinForm() {
  // A form freed without its close still leaves no timer or device behind.
  if (playing_) stopPreview();
}

void TQuzaoyinForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, ScrollBar1);
  LAYOUT_COMPONENT(b, ScrollBar2);
  LAYOUT_COMPONENT(b, ScrollBar3);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, Button5);
  LAYOUT_COMPONENT(b, Button6);
  LAYOUT_COMPONENT(b, Button7);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, Button5Click);
  LAYOUT_HANDLER(b, Button6Click);
  LAYOUT_HANDLER(b, Button7Click);
  LAYOUT_HANDLER(b, ScrollBar1Change);
  LAYOUT_HANDLER(b, ScrollBar2Change);
  LAYOUT_HANDLER(b, ScrollBar3Change);
  LAYOUT_HANDLER(b, Image1MouseDown);
  LAYOUT_HANDLER(b, Image1MouseMove);
  LAYOUT_HANDLER(b, Image1MouseUp);
}

// GetTempPathW returns the length without the terminator. 0 (failure) or more than MAX_PATH
// (buffer too small) gives an empty folder, and the bare file name is then relative to the current
// directory. A folder such as "C:\Temp" gets its backslash added first (AnsiString indexes from
// 1).
AnsiString TQuzaoyinForm::workingCopyPath() {
  wchar_t folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  AnsiString path = n > 0 && n <= MAX_PATH ? WideToCp936(folder) : AnsiString();
  if (!path.IsEmpty() && path[path.Length()] != '\\') path = path + "\\";
  return path + "qorvcw1.wav";
}

// ---- show and close -------------------------------------------------------------------

void TQuzaoyinForm::FormShow(TObject*) {
  accepted = 0;
  // Each showing builds a fresh editor on fileName, replacing any earlier one.
  editor_ = std::make_unique<NoiseEditor>(fileName, workingCopyPath());
  if (!editor_->usable()) {
    // An empty, short or damaged WAV has nothing to clean.
    ShowMessage(NoiseText::kUnreadable);
    Close();
    return;
  }
  // A stereo file only brings a notice; the editing goes on.
  if (editor_->stereo()) ShowMessage(NoiseText::kStereo);
  view_ = std::make_unique<NoiseView>(*editor_, Image1->Width(), Image1->Height());
  // The vertical zoom is set first. The horizontal zoom returns the scroll range that ScrollBar1
  // must show.
  view_->setVerticalZoom(ScrollBar3->Position());
  showScroll(view_->setHorizontalZoom(ScrollBar2->Position()));
  detect();
  // Stop starts disabled because nothing plays yet. Mark is switched off again after detect's
  // updateMarkButton, and stays off until a mouse release or a recalculation updates it.
  Button6->SetEnabled(false);
  Button3->SetEnabled(false);
}

void TQuzaoyinForm::FormClose(TObject*, TCloseAction& Action) {
  // This refuses closes that do not come from the buttons, since setIdleControls disables those
  // while a preview plays.
  if (playing_) {
    Action = caNone;
    return;
  }
  // The path is taken before the editor is freed. Without an editor, for example when show closed
  // early, the default working-copy path is deleted instead.
  const AnsiString work = editor_ ? editor_->workPath : workingCopyPath();
  // The view was built on the editor, so it goes first. The editor's destroy() runs before its
  // file is moved or deleted.
  view_.reset();
  if (editor_) editor_->destroy();
  editor_.reset();
  if (!accepted) {
    DeleteFile(work);
    return;
  }
  // One step: the file is either the cleaned sound or untouched.
  const std::wstring from = Cp936ToWide(work), to = Cp936ToWide(fileName);
  // COPY_ALLOWED lets the move cross drives (the temporary folder may be on another volume) by
  // copying and deleting. WRITE_THROUGH returns only once the data is flushed. On failure accepted
  // falls back to 0, so the caller abandons the job.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    accepted = 0;
    DeleteFile(work);
    ShowMessage(kReplaceFailed);
  }
}

void TQuzaoyinForm::Button1Click(TObject*) { Close(); }

void TQuzaoyinForm::Button2Click(TObject*) {
  accepted = 1;
  Close();
}

// ---- the stretches ----------------------------------------------------------------------

void TQuzaoyinForm::detect() {
  WaitFormNoiseProgress progress;
  // The write-failure message appears only when detection fails and work() is empty. The picture
  // and the mark button are refreshed in every case.
  if (!editor_->detectNoiseIntervals(progress) && editor_->work().empty()) ShowMessage(kWorkWriteFailed);
  drawView();
  updateMarkButton();
}

void TQuzaoyinForm::Button3Click(TObject*) {
  if (!editor_) return;
  // An empty or reversed selection (selEnd not past selStart) is refused before the editor is
  // asked.
  if (editor_->selEnd - editor_->selStart <= 0) {
    ShowMessage(kSelectFirst);
    return;
  }
  const NoiseEditor::Edit result = editor_->markNoise();
  drawView();
  // Refused gets its own message here. FileError is reported by reportEdit, and any other result
  // is silent.
  if (result == NoiseEditor::Edit::Refused) ShowMessage(kMarkFailed);
  reportEdit(result);
  updateMarkButton();
}

// The settings form is shared, so the editor's current values are copied in before each showing.
// bitsPerSample goes in but is never read back. Detection reruns only after an accepted change.
void TQuzaoyinForm::Button7Click(TObject*) {
  if (!editor_ || !QzysetForm) return;
  QzysetForm->bitsPerSample = editor_->bitsPerSample;
  QzysetForm->threshold = editor_->threshold;
  QzysetForm->noiseMinSeconds = editor_->noiseMinSeconds;
  QzysetForm->voiceMinSeconds = editor_->voiceMinSeconds;
  QzysetForm->ShowModal();
  if (!QzysetForm->accepted) return;
  editor_->threshold = QzysetForm->threshold;
  editor_->noiseMinSeconds = QzysetForm->noiseMinSeconds;
  editor_->voiceMinSeconds = QzysetForm->voiceMinSeconds;
  detect();
}

void TQuzaoyinForm::reportEdit(NoiseEditor::Edit result) {
  if (result == NoiseEditor::Edit::FileError) ShowMessage(kWorkWriteFailed);
}

// Marking is disabled during a preview, whatever the view says.
void TQuzaoyinForm::updateMarkButton() { Button3->SetEnabled(view_ && !playing_ && view_->markEnabled()); }

// ---- the picture ----------------------------------------------------------------------

void TQuzaoyinForm::drawView() {
  TCanvas* canvas = Image1->Canvas();
  // With no view, for example after the unreadable-file path, the image is just cleared to white.
  if (!view_) {
    const RECT all = {0, 0, Image1->Width(), Image1->Height()};
    canvas->Brush.Color = clWhite;
    canvas->FillRect(all);
    return;
  }
  ImageCanvas c(*canvas);
  view_->draw(c);
}

// SetParams can raise ScrollBar1Change. The flag stops that change from being fed back into
// view_->scrolled as if the user had scrolled.
void TQuzaoyinForm::showScroll(const NoiseView::Scroll& s) {
  // The change this makes is the view's own: it must not move the view.
  skipScroll_ = true;
  ScrollBar1->SetParams(s.position, 0, s.maximum);
  skipScroll_ = false;
}

void TQuzaoyinForm::ScrollBar1Change(TObject*) {
  if (skipScroll_ || !view_) return;
  view_->scrolled(ScrollBar1->Position());
  drawView();
}

void TQuzaoyinForm::ScrollBar2Change(TObject*) {
  if (!view_) return;
  showScroll(view_->setHorizontalZoom(ScrollBar2->Position()));
  drawView();
}

void TQuzaoyinForm::ScrollBar3Change(TObject*) {
  if (!view_) return;
  view_->setVerticalZoom(ScrollBar3->Position());
  drawView();
}

void TQuzaoyinForm::Image1MouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!view_ || playing_ || Button != mbLeft) return;
  // Shift is passed so the view can treat a shift-click differently.
  const NoiseView::MouseResult r = view_->mouseDown(X, Y, Shift.Contains(ssShift));
  if (r.redraw) drawView();
  reportEdit(r.edit);
}

void TQuzaoyinForm::Image1MouseMove(TObject*, TShiftState, int X, int Y) {
  if (!view_ || playing_) return;
  bool redraw = false;
  const NoiseCursor cursor = view_->mouseMove(X, Y, redraw);
  const TCursor want = cursor == NoiseCursor::HSplit ? crHSplit : crDefault;
  // The cursor changes only when the wanted shape differs. The stock cursor is also set at once,
  // so the new shape shows without waiting for the next mouse message.
  if (Image1->Cursor() != want) {
    Image1->SetCursor(want);
    ::SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(want == crHSplit ? 32644 : 32512)));
  }
  if (redraw) drawView();
}

void TQuzaoyinForm::Image1MouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
  if (!view_ || playing_ || Button != mbLeft) return;
  const NoiseView::MouseResult r = view_->mouseUp();
  if (r.redraw) drawView();
  reportEdit(r.edit);
  // A release can change the selection, so the mark button is re-evaluated.
  updateMarkButton();
}

// ---- the preview ----------------------------------------------------------------------

void TQuzaoyinForm::Button4Click(TObject*) {
  // Plays the working copy; Button5Click plays the untouched original.
  if (editor_) startPreview(editor_->workPath);
}
void TQuzaoyinForm::Button5Click(TObject*) {
  if (editor_) startPreview(fileName);
}
void TQuzaoyinForm::Button6Click(TObject*) {
  if (playing_) stopPreview();
}

void TQuzaoyinForm::startPreview(const AnsiString& path) {
  if (!view_ || playing_) return;
  const std::wstring element = Cp936ToWide(path);
  MCI_OPEN_PARMSW open = {};
  open.lpstrDeviceType = L"waveaudio";
  open.lpstrElementName = element.c_str();
  if (MciDevice::open(open, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT) != 0) {
    ShowMessage("Open audio device error");
    return;
  }
  device_ = open.wDeviceID;
  MCI_SET_PARMS ms = {};
  ms.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  // Milliseconds make dwFrom below a time in the sound, taken from the view's preview start.
  mciSendCommandW(device_, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&ms));
  MCI_PLAY_PARMS play = {};
  play.dwFrom = static_cast<DWORD>(view_->previewStartMs());
  if (MciDevice::start(device_, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play)) != 0) {
    ShowMessage("Play audio error");
    // A device that opened but would not play is closed and forgotten, leaving playing_ false.
    MciDevice::close(device_);
    device_ = 0;
    return;
  }
  TIMECAPS caps;
  bool timed = timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR;
  // periodSet_ records the 1 ms resolution so that stopPreview ends exactly the period it began. A
  // timer that fails to start leaves the period set for stopPreview to end.
  if (timed && timeBeginPeriod(1) == TIMERR_NOCANDO) timed = false;
  else if (timed) periodSet_ = true;
  if (timed) {
    // Every 100 ms a tick is posted to this form's window handle.
    timer_ = timeSetEvent(100, 1, denoisePreviewTimerProc, reinterpret_cast<DWORD_PTR>(Handle()),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    timed = timer_ != 0;
  }
  // Without a timer the preview still plays; "停止" ends it.
  if (!timed) ShowMessage("Set timer error");
  view_->startPreview();
  playing_ = true;
  setIdleControls(false);
}

void TQuzaoyinForm::previewTick() {
  if (!playing_ || !view_) return;
  const NoiseView::PreviewTick t = view_->previewTick();
  // Inside the visible span, only a red line is drawn over the picture at t.x, with no full
  // redraw. Otherwise the scroll bar moves without skipScroll_, so its change event scrolls the
  // view and redraws it.
  if (t.inView) {
    TCanvas* canvas = Image1->Canvas();
    canvas->Pen.Color = NoiseColours::kRed;
    canvas->Pen.Width = 1;
    canvas->MoveTo(t.x, 0);
    canvas->LineTo(t.x, Image1->Height());
  } else {
    ScrollBar1->SetPosition(t.scrollPosition);
  }
  if (t.stop) stopPreview();
}

// The timer is killed first so no new ticks are posted. The device is then closed, and any ticks
// already queued are removed. playing_ goes false before setIdleControls, because updateMarkButton
// checks it. The final drawView wipes the red play lines.
void TQuzaoyinForm::stopPreview() {
  if (timer_) timeKillEvent(timer_);
  timer_ = 0;
  if (periodSet_) timeEndPeriod(1);
  periodSet_ = false;
  MciDevice::close(device_);
  device_ = 0;
  playing_ = false;
  // Ticks already posted find the preview over.
  MSG m;
  while (HandleAllocated() && PeekMessageW(&m, Handle(), WM_NOISE_PREVIEW_TICK, WM_NOISE_PREVIEW_TICK, PM_REMOVE)) {
  }
  setIdleControls(true);
  drawView();
}

void TQuzaoyinForm::setIdleControls(bool idle) {
  // Everything but Stop and Mark follows the idle state. Mark is decided by updateMarkButton, and
  // Stop is the opposite of idle.
  for (TControl* c : std::vector<TControl*>{ScrollBar1, ScrollBar2, ScrollBar3, Button7, Button5, Button4, Button2,
                                            Button1})
    c->SetEnabled(idle);
  Button6->SetEnabled(!idle);
  if (idle)
    updateMarkButton();
  else
    Button3->SetEnabled(false);
}

void TQuzaoyinForm::Dispatch(TMessage& Message) {
  // Preview ticks are handled here. Every other message goes to the normal form dispatch.
  if (Message.Msg == WM_NOISE_PREVIEW_TICK) {
    previewTick();
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

void TQuzaoyinForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, kNoiseHelpTopic);
  m.Result = 0;
}
