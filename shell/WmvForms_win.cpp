// TWMVjqForm ("WMV截取") and TWMVhcForm ("WMV合成"); see WmvForms_win.h.
// The rules are edit/WmvEdit, the bar edit/CutRangeBar; this file draws the
// frames the library decodes and answers the controls.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "WmvForms_win.h"

#include <cstdlib>
#include <cstring>

#include "EditFormParts_win.h"
#include "EditForms_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"
#include "WmvLibrary_win.h"

namespace {
// Also serves as a marker: the caption is this bare title only while no file is open.
const char kWmvCutTitle[] = "WMV截取";
// The fast-play interval in milliseconds; normal play uses the reader's frame duration instead.
const int kFastPlayMs = 250;
}  // namespace

// The cut's messages in boxes, its question as a Yes/No box.
class TWMVjqForm::Host : public WmvEditHost {
public:
  // Passes the editor's messages and its Yes/No question to the user.
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
  bool askYesNo(const AnsiString& question) override {
    return Application->MessageBox(question, "Vidorra", MB_YESNO) == IDYES;
  }
};

// ---- TWMVjqForm --------------------------------------------------------------------

TWMVjqForm::TWMVjqForm(TComponent* Owner) : TForm(Owner), host_(new Host) { LoadLayout("TWMVjqForm"); }

// Playback is stopped before the editor goes, so that no tick is handled against a destroyed
// editor.
TWMVjqForm::~TWMVjqForm() {
  stopPlaying();
  editor_.reset();
}

void TWMVjqForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ScrollBox1);
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Image2);
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, Label3);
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
  LAYOUT_COMPONENT(b, Button11);
  LAYOUT_COMPONENT(b, Button12);
  LAYOUT_COMPONENT(b, Button13);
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
  LAYOUT_HANDLER(b, Button11Click);
  LAYOUT_HANDLER(b, Button12Click);
  LAYOUT_HANDLER(b, Button13Click);
  LAYOUT_HANDLER(b, Image1Click);
  LAYOUT_HANDLER(b, Image2MouseDown);
  LAYOUT_HANDLER(b, Image2MouseMove);
  LAYOUT_HANDLER(b, Image2MouseUp);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// ---- opening and closing -------------------------------------------------------------

// The buttons that need an open file, and the bar's mouse.
void TWMVjqForm::enableFrameButtons(bool on) {
  // Buttons 4, 9, 10 and 13 and the help button are not in this list, so they stay usable without
  // an open file.
  for (TControl* c : std::initializer_list<TControl*>{Button1, Button2, Button3, Button5, Button6, Button7, Button8,
                                                      Button11, Button12})
    c->SetEnabled(on);
  // The editor does not exist before the first show, so only the buttons change then.
  if (editor_) editor_->bar().enabled = on ? 1 : 0;
}

void TWMVjqForm::showNothing() {
  clearEditImage(*Image1);
  enableFrameButtons(false);
  SetCaption(kWmvCutTitle);
}

// Each show builds a fresh editor sized to Image2. A path that was set before the show is opened
// at once without a dialog; otherwise the form starts empty.
void TWMVjqForm::FormShow(TObject*) {
  stopPlaying();
  editor_.reset(new WmvCutEditor(wmvHelper(), *host_, Image2->Width(), Image2->Height(), Panel1->Color()));
  playing = 0;
  timeText_ = AnsiString();
  Label1->SetCaption("总帧数:");
  Button10->SetEnabled(true);
  if (!wmvPath.IsEmpty()) {
    Button9Click(this);
    return;
  }
  showNothing();
  frameChanged();
}

void TWMVjqForm::Button9Click(TObject*) {
  // The dialog is skipped only when the caption is the bare title and a path is already set, as
  // after FormShow. Once a file is open, the caption is the title plus the path, so a click asks
  // for a new file.
  if (Caption() != kWmvCutTitle || wmvPath.IsEmpty()) {
    if (!MainForm) return;
    const AnsiString chosen = askFile(*MainForm->OpenDialog1, "wmv", "*.wmv|*.wmv");
    if (chosen.IsEmpty()) return;
    wmvPath = chosen;
  }
  if (!editor_->open(wmvPath)) {
    // Not kept: "打开" asks for another file instead of failing on this one again.
    wmvPath = AnsiString();
    showNothing();
    Button10->SetEnabled(false);
    frameChanged();
    return;
  }
  const WmvReaderInfo& info = editor_->info();
  // The height can be negative for a top-down frame, so its absolute value is used. Image1 and its
  // bitmap get the frame's size at 1:1.
  const int w = info.width, h = std::abs(info.height);
  Image1->SetBounds(Image1->Left(), Image1->Top(), w, h);
  Image1->Picture()->Bitmap()->SetSize(w, h);
  ScrollBox1->UpdateScrollRange();
  showShownFrame();
  enableFrameButtons(true);
  Button10->SetEnabled(true);
  SetCaption(AnsiString(kWmvCutTitle) + " " + wmvPath);
  Label1->SetCaption(editor_->frameCountText());
  frameChanged();
}

// The library's job runs while its progress pumps messages: the progress
// window holds this form meanwhile, so it is not closed under the job.
void TWMVjqForm::FormClose(TObject*, TCloseAction&) {
  stopPlaying();
  SetCaption(kWmvCutTitle);
  if (editor_) editor_->close();
  refreshMainFileList();
}

// ---- frames ------------------------------------------------------------------------

// The frame the reader gave last, drawn 1:1 with the reader's header as BI_RGB.
void TWMVjqForm::showShownFrame() {
  // With no decoded pixels yet, nothing is drawn. The reader's header is copied, then forced to
  // uncompressed RGB with no colour table.
  const uint8_t* pixels = editor_->pixels();
  if (!pixels) return;
  const WmvReaderInfo& info = editor_->info();
  BITMAPINFO bmi{};
  std::memcpy(&bmi.bmiHeader, info.bitmapHeader, sizeof bmi.bmiHeader);
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biCompression = BI_RGB;
  bmi.bmiHeader.biClrUsed = 0;
  const int w = info.width, h = std::abs(info.height);
  TBitmap* shown = Image1->Picture()->Bitmap();
  StretchDIBits(static_cast<HDC>(shown->DC()), 0, 0, w, h, 0, 0, w, h, pixels, &bmi, DIB_RGB_COLORS, SRCCOPY);
  // Flushes GDI's batched drawing into the bitmap before the repaint is asked for.
  GdiFlush();
  Image1->Invalidate();
}

void TWMVjqForm::frameChanged() {
  // The reader counts frames from 0 and the edit box from 1: frame 0 shows as "1".
  Edit1->SetText(IntToStr(editor_->currentFrame() + 1));
  drawCutBar(editor_->bar(), *Image2);
  updateTimeLabel();
}

void TWMVjqForm::updateTimeLabel() {
  // The label is set only when the text changed, which avoids a caption update on every playing
  // tick.
  const AnsiString text = editor_->timeText().c_str();
  if (text == timeText_) return;
  timeText_ = text;
  Label3->SetCaption(text);
}

void TWMVjqForm::moveBy(WmvMove m) {
  // A move that fails leaves the picture, the edit box and the bar unchanged.
  if (!editor_->move(m)) return;
  showShownFrame();
  frameChanged();
}

void TWMVjqForm::Button5Click(TObject*) { moveBy(WmvMove::PreviousFrame); }
void TWMVjqForm::Button6Click(TObject*) { moveBy(WmvMove::NextFrame); }
void TWMVjqForm::Button11Click(TObject*) { moveBy(WmvMove::PreviousKey); }
void TWMVjqForm::Button12Click(TObject*) { moveBy(WmvMove::NextKey); }

void TWMVjqForm::Button10Click(TObject*) {
  // Parses Edit1's text; text that cannot be located changes nothing.
  if (!editor_->locate(Edit1->Text().c_str())) return;
  showShownFrame();
  frameChanged();
}

// Marking a head or a tail changes only the bar; the frame shown stays the same.
void TWMVjqForm::Button1Click(TObject*) {
  editor_->defineHead();
  drawCutBar(editor_->bar(), *Image2);
}

void TWMVjqForm::Button2Click(TObject*) {
  editor_->defineTail();
  drawCutBar(editor_->bar(), *Image2);
}

// The mouse can reach the bar before the first show, when there is no editor yet.
void TWMVjqForm::Image2MouseDown(TObject*, TMouseButton, TShiftState, int X, int) {
  if (editor_) cutBarMouseDown(&editor_->bar(), X, *Image2, *Edit1);
}

void TWMVjqForm::Image2MouseMove(TObject*, TShiftState, int X, int) {
  if (editor_) cutBarMouseMove(&editor_->bar(), X, *Image2, *Edit1);
}

void TWMVjqForm::Image2MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  // Nothing happens unless a drag ended on the bar. The frame is redrawn only when the release
  // moved the reader. The edit box, bar and time are refreshed in both cases.
  if (!editor_ || !editor_->bar().mouseUp()) return;
  if (editor_->barReleased()) showShownFrame();
  frameChanged();
}

// ---- playing -----------------------------------------------------------------------

void TWMVjqForm::startPlaying(bool fast) {
  // Does nothing without an open file. If the timer fails, the failure is reported and playing
  // stays 0.
  if (!editor_->isOpen()) return;
  if (!EditPreviewTimer::start(Handle(), fast ? kFastPlayMs : editor_->info().frameDuration)) {
    ShowMessage("设置定时器失败");
    return;
  }
  playing = 1;
  fast_ = fast;
  TButton* own = fast ? Button7 : Button8;
  own->SetCaption("停止");
  // Only the pressed play button stays enabled, and it now reads "停止". The bar also stops taking
  // the mouse.
  for (TControl* c : std::initializer_list<TControl*>{Button1, Button2, Button3, Button4, Button5, Button6, Button7,
                                                      Button8, Button9, Button10, Button11, Button12, Button13,
                                                      SpeedButton14})
    if (c != own) c->SetEnabled(false);
  editor_->bar().enabled = 0;
}

// Does nothing unless playing. Restores both play captions and enables every control that
// startPlaying disabled.
void TWMVjqForm::stopPlaying() {
  if (playing != 1) return;
  playing = 0;
  EditPreviewTimer::stop();
  Button7->SetCaption("快放");
  Button8->SetCaption("播放");
  for (TControl* c : std::initializer_list<TControl*>{Button4, Button9, Button10, Button13, SpeedButton14})
    c->SetEnabled(true);
  enableFrameButtons(true);
}

void TWMVjqForm::Button8Click(TObject*) {
  if (playing == 1) stopPlaying();
  else startPlaying(false);
}

void TWMVjqForm::Button7Click(TObject*) {
  if (playing == 1) stopPlaying();
  else startPlaying(true);
}

void TWMVjqForm::Image1Click(TObject*) { stopPlaying(); }

// Ticks that are stale, or that come while not playing, are swallowed without tickDone. A live
// tick draws a new frame only when playTick produced one, and stops playback when playTick says
// so.
void TWMVjqForm::Dispatch(TMessage& Message) {
  if (Message.Msg == kEditPreviewTick) {
    // The timer posts the next tick only once this one is handled.
    if (EditPreviewTimer::isLiveTick(Message) && playing == 1) {
      bool keepGoing = false;
      if (editor_->playTick(fast_, keepGoing)) {
        showShownFrame();
        frameChanged();
      }
      if (!keepGoing) stopPlaying();
      EditPreviewTimer::tickDone();
    }
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

// ---- picture, cut ------------------------------------------------------------------

void TWMVjqForm::Button13Click(TObject*) { saveEditImagePicture(*Image1); }

void TWMVjqForm::Button3Click(TObject*) {
  // planCut may ask a question that moves the head, so the bar is redrawn even when the cut is
  // refused.
  const WmvCutRange range = editor_->planCut();
  // The question may have moved the head; the reader stands at the frame shown.
  drawCutBar(editor_->bar(), *Image2);
  if (!range.ok || !MainForm) return;
  const AnsiString target = askFile(*MainForm->SaveDialog1, "wmv", "*.wmv|*.wmv");
  if (target.IsEmpty()) return;
  // The program folder becomes the current directory before the library's cut runs.
  SetCurrentDirectoryW(Cp936ToWide(MainForm->appDir).c_str());
  runWmvCut(wmvHelper(), wmvPath, target, range.startMs, range.endMs, *host_, editJobProgress());
  renewWaitForm();
  refreshMainFileList();
}

void TWMVjqForm::Button4Click(TObject*) { Close(); }

void TWMVjqForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)WMV截取.htm"); }

void TWMVjqForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

// ---- TWMVhcForm --------------------------------------------------------------------

TWMVhcForm::TWMVhcForm(TComponent* Owner) : TForm(Owner), host_(new EditBoxHost) { LoadLayout("TWMVhcForm"); }

// The merge list is dropped explicitly before the form's other members.
TWMVhcForm::~TWMVhcForm() { mergeJob_.reset(); }

void TWMVhcForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ListBox1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, Button5);
  LAYOUT_COMPONENT(b, Button6);
  LAYOUT_COMPONENT(b, Button7);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_COMPONENT(b, SaveDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, Button5Click);
  LAYOUT_HANDLER(b, Button6Click);
  LAYOUT_HANDLER(b, Button7Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// Every show starts an empty list. The old merge job is destroyed before the new one is built.
void TWMVhcForm::FormShow(TObject*) {
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
  ListBox1->Items()->Clear();
  mergeJob_.reset();
  mergeJob_.reset(new WmvMergeList(wmvHelper(), *host_));
}

void TWMVhcForm::Button1Click(TObject*) {
  const AnsiString path = askFile(*OpenDialog1, "wmv", "*.wmv|*.wmv");
  if (path.IsEmpty() || !mergeJob_) return;
  // A path enters the list only when the job accepted it, so list lines and job entries keep the
  // same indexes.
  if (mergeJob_->add(path)) ListBox1->Items()->Add(path);
}

void TWMVhcForm::Button7Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  // A line is deleted only when the job removed the same index; with nothing selected, the index
  // is -1.
  if (mergeJob_ && mergeJob_->remove(i)) ListBox1->Items()->Delete(i);
}

void TWMVhcForm::moveSelected(bool up) {
  // move returns the new index, or a negative value when the line cannot move. The selection
  // follows the moved line.
  const int i = ListBox1->ItemIndex(), to = mergeJob_ ? mergeJob_->move(i, up) : -1;
  if (to < 0) return;
  swapListLines(*ListBox1, i, to);
  ListBox1->SetItemIndex(to);
}

void TWMVhcForm::Button5Click(TObject*) { moveSelected(true); }
void TWMVhcForm::Button6Click(TObject*) { moveSelected(false); }

void TWMVhcForm::Button2Click(TObject*) {
  ListBox1->Items()->Clear();
  if (mergeJob_) mergeJob_->clear();
}

void TWMVhcForm::Button4Click(TObject*) {
  if (!mergeJob_) return;
  // A non-empty refusal for the current file count is shown, and no file is asked for.
  const AnsiString refusal = wmvMergeCountRefusal(int(mergeJob_->paths().size()));
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  const AnsiString target = askFile(*SaveDialog1, "wmv", "*.wmv|*.wmv");
  if (target.IsEmpty()) return;
  runWmvMerge(wmvHelper(), mergeJob_->paths(), target, *host_, editJobProgress());
  renewWaitForm();
  refreshMainFileList();
}

void TWMVhcForm::Button3Click(TObject*) { Close(); }

// The job is dropped on close; the next FormShow builds a new one.
void TWMVhcForm::FormClose(TObject*, TCloseAction&) {
  ListBox1->Items()->Clear();
  refreshMainFileList();
  mergeJob_.reset();
}

void TWMVhcForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)WMV合成.htm"); }

void TWMVhcForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
