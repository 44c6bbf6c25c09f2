// TEXEjqForm ("EXE截取"); see EditForms_win.h. Frames come from
// edit/ExeFrameViewer, the cut from edit/ExeCut, the bar from
// edit/CutRangeBar; this file draws them and answers the controls.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "EditForms_win.h"

#include "ExeCut.h"
#include "ExeSound.h"
#include "LxCut.h"
#include "SysUtils.h"
#include "ToolGates.h"
#include "WaitForm_win.h"

// The form instance. It is null until the form is created.
TEXEjqForm* EXEjqForm = nullptr;

namespace {
// This title doubles as the "no file open" marker: Button9Click compares the caption with it to
// decide whether to ask for a file.
const char kExeCutTitle[] = "EXE截取";
constexpr uint32_t kProgressYellow = 0x00FFFF;  // clYellow
}  // namespace

TEXEjqForm::TEXEjqForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TEXEjqForm"); }

TEXEjqForm::~TEXEjqForm() { stopPlaying(); }

void TEXEjqForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ScrollBox1);
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Image2);
  LAYOUT_COMPONENT(b, Panel1);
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
  LAYOUT_COMPONENT(b, Button13);
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, Edit1);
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
  LAYOUT_HANDLER(b, Button8Click);
  LAYOUT_HANDLER(b, Button9Click);
  LAYOUT_HANDLER(b, Button10Click);
  LAYOUT_HANDLER(b, Button13Click);
  LAYOUT_HANDLER(b, Image1Click);
  LAYOUT_HANDLER(b, Image2MouseDown);
  LAYOUT_HANDLER(b, Image2MouseMove);
  LAYOUT_HANDLER(b, Image2MouseUp);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// ---- opening and closing -----------------------------------------------------------------

void TEXEjqForm::enableEditing(bool on) {
  // Button9 (open) and Button4 (close) are left out, so they stay usable with no file open. The
  // bar may not exist yet.
  for (TControl* c : std::initializer_list<TControl*>{Button1, Button2, Button3, Button5, Button6, Button7, Button8,
                                                      Button10, Button13})
    c->SetEnabled(on);
  if (bar_) bar_->enabled = on ? 1 : 0;
}

void TEXEjqForm::showNothing() {
  clearEditImage(*Image1);
  enableEditing(false);
  SetCaption(kExeCutTitle);
}

void TEXEjqForm::FormShow(TObject*) {
  playing = 0;
  // The bar gets a one-frame range until a file is opened and gives it the real frame count.
  bar_.reset(new CutRangeBar(Image2->Width(), Image2->Height(), 1, Panel1->Color()));
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
  Edit1->SetText("1");
  timeText_ = AnsiString();
  Label3->SetCaption("00:00:00/00:00:00");
  drawCutBar(*bar_, *Image2);
  // A file name set before showing is opened directly. The caption is still the bare title here,
  // so Button9Click does not ask for a file.
  if (!fileName.IsEmpty()) {
    Button9Click(this);
    return;
  }
  showNothing();
}

void TEXEjqForm::closeRecording() {
  // The objects are released in reverse order of construction, because each one wraps the next
  // (viewer on source, source on stream, stream on file). The unpacked sound file is deleted.
  viewer_.reset();
  source_.reset();
  stream_.reset();
  file_.reset();
  if (!soundFile.IsEmpty()) DeleteFile(soundFile);
  soundFile = AnsiString();
  SetCaption(kExeCutTitle);
}

void TEXEjqForm::Button9Click(TObject*) {
  // With the bare title and a known file name, the open reuses that name. Once a file is open, the
  // caption is longer, so a click asks for a new file.
  if (Caption() != kExeCutTitle || fileName.IsEmpty()) {
    const AnsiString chosen = askFile(*OpenDialog1, "exe", "*.exe|*.exe");
    if (chosen.IsEmpty()) return;
    fileName = chosen;
  }
  closeRecording();
  FileExeProbes probes(fileName, host_);
  const AnsiString refusal = exeEditRefusal(probes);
  // Any failure shows its message, closes what was opened, and puts back an empty one-frame bar
  // with editing disabled.
  auto refuse = [&](const AnsiString& text) {
    ShowMessage(text);
    closeRecording();
    bar_.reset(new CutRangeBar(Image2->Width(), Image2->Height(), 1, Panel1->Color()));
    drawCutBar(*bar_, *Image2);
    showNothing();
  };
  if (!refusal.IsEmpty()) {
    refuse(refusal);
    return;
  }
  try {
    file_.reset(new TFileStream(fileName, fmOpenRead | fmShareDenyNone));
  } catch (const EStreamError&) {
    refuse("打开文件失败," + fileName);
    return;
  }
  stream_.reset(new StreamSource(*file_));
  source_.reset(new CachedSource(*stream_));
  viewer_.reset(new ExeFrameViewer(host_));
  if (!viewer_->open(*source_)) {
    refuse(exeDamagedEditText(fileName));
    return;
  }
  const LxHeader& h = viewer_->recording().header;
  Label1->SetCaption("总帧数:" + IntToStr(h.frameCount) + " 关键帧数:" + IntToStr(viewer_->keyCount()));
  Image1->SetBounds(Image1->Left(), Image1->Top(), h.width, h.height);
  ScrollBox1->UpdateScrollRange();
  // For example, 100 ms per frame gives 10 frames per second, which sets the preview timer
  // interval.
  framesPerSecond = 1000 / h.msPerFrame;
  bar_.reset(new CutRangeBar(Image2->Width(), Image2->Height(), h.frameCount, Panel1->Color()));
  // The range starts and ends at frame 0, so a cut needs both marks to be set first.
  bar_->headFrame = bar_->tailFrame = 0;
  if (!showKeyFrame(0, true)) {
    refuse(exeDamagedEditText(fileName));
    return;
  }
  enableEditing(true);
  SetCaption(AnsiString(kExeCutTitle) + " " + fileName);

  // The sound, unpacked once for the preview and the cut.
  if (viewer_->recording().soundStart >= 0) {
    soundFile = editWorkingFolder() + "exejqtmp.wav";
    showWaitForm("正在解压缩声音", 100);
    WaitFormHost wait;
    // Any result other than 1 is a failure. soundFile is then cleared, so the preview plays
    // silently and the cut gets no sound file.
    if (unpackRecordingSound(*source_, viewer_->recording(), soundFile, wait) != 1) {
      ShowMessage("读取声音失败");
      soundFile = AnsiString();
    }
    renewWaitForm();
  }
}

void TEXEjqForm::FormClose(TObject*, TCloseAction&) {
  stopPlaying();
  closeRecording();
  refreshMainFileList();
  bar_.reset();
}

// ---- frames ------------------------------------------------------------------------------

// Image1 shows the viewer's picture with the cursor drawn where the frame
// has it.
void TEXEjqForm::paintFrame(bool drawCursor) {
  // The viewer's picture is copied into Image1's bitmap. The cursor icon, when asked for and shown
  // in that frame, is drawn over the copy at the cursor's position.
  TBitmap* shown = Image1->Picture()->Bitmap();
  shown->Assign(viewer_->picture());
  if (drawCursor && viewer_->cursorShown()) {
    TIcon icon;
    icon.SetBytes(viewer_->icon());
    drawCursorIcon(*shown, icon, viewer_->cursorX(), viewer_->cursorY());
  }
  Image1->Invalidate();
}

void TEXEjqForm::frameChanged() {
  // Edit1 shows the frame number one-based, while the bar keeps it zero-based.
  Edit1->SetText(IntToStr(bar_->currentFrame + 1));
  drawCutBar(*bar_, *Image2);
  updateTimeLabel();
}

bool TEXEjqForm::showKeyFrame(int key, bool drawCursor) {
  if (!viewer_ || !viewer_->showKeyFrame(key)) return false;
  paintFrame(drawCursor);
  // The frame actually shown, read back from the viewer, becomes the current frame.
  bar_->currentFrame = viewer_->shownFrame();
  frameChanged();
  return true;
}

// This does not move bar_->currentFrame; callers set it on success. A failure shows the
// damaged-file message.
bool TEXEjqForm::showFrame(int n, bool drawCursor, bool showProgress) {
  if (!viewer_) return false;
  std::function<void(int, int)> progress;
  if (showProgress)
    progress = [this](int done, int count) {
      TCanvas* c = Image2->Canvas();
      c->Pen.Color = kProgressYellow;
      c->Pen.Width = 1;
      c->Brush.Color = kProgressYellow;
      c->Brush.Style = bsSolid;
      // The yellow strip spans x from 2 to done x (width - 2) / count, at y 18..22. For example,
      // width 402 with 50 of 100 done reaches x = 200.
      c->Rectangle(2, 18, done * (Image2->Width() - 2) / count, 22);
      Image2->Repaint();
    };
  if (!viewer_->showFrame(n, progress)) {
    ShowMessage(exeDamagedEditText(fileName));
    return false;
  }
  paintFrame(drawCursor);
  // Redrawing the bar erases the progress strip.
  if (showProgress) drawCutBar(*bar_, *Image2);
  return true;
}

bool TEXEjqForm::stepFrame(int n) {
  if (!viewer_ || !viewer_->stepFrame(n)) return false;
  paintFrame(true);
  return true;
}

void TEXEjqForm::updateTimeLabel() {
  if (!viewer_) return;
  const LxHeader& h = viewer_->recording().header;
  // While the bar is dragged, the label follows the dragged frame rather than the current one.
  const int frame = bar_->dragFrame >= 0 ? bar_->dragFrame : bar_->currentFrame;
  const AnsiString text = cutTimeText(frame, h.frameCount, h.msPerFrame);
  // The caption is set only when the text changes.
  if (text == timeText_) return;
  timeText_ = text;
  Label3->SetCaption(text);
}

void TEXEjqForm::Button5Click(TObject*) {
  // Going back uses showFrame with the progress strip; going forward (Button6) uses stepFrame.
  if (bar_->currentFrame > 0 && showFrame(bar_->currentFrame - 1, true, true)) {
    --bar_->currentFrame;
    frameChanged();
  }
}

void TEXEjqForm::Button6Click(TObject*) {
  if (bar_->currentFrame < bar_->lastFrame && stepFrame(bar_->currentFrame + 1)) {
    ++bar_->currentFrame;
    frameChanged();
  }
}

void TEXEjqForm::Button10Click(TObject*) {
  // Text that is not a number reads as 0 and is rejected, like any number outside 1..frameCount.
  const int n = StrToIntDef(Trim(Edit1->Text()), 0);
  if (!viewer_ || n < 1 || n > viewer_->frameCount()) {
    ShowMessage("输入的数据有误");
    Edit1->SetFocus();
    return;
  }
  if (showFrame(n - 1, true, true)) {
    bar_->currentFrame = n - 1;
    frameChanged();
  }
}

void TEXEjqForm::Button1Click(TObject*) {
  bar_->headFrame = bar_->currentFrame;
  drawCutBar(*bar_, *Image2);
}

void TEXEjqForm::Button2Click(TObject*) {
  bar_->tailFrame = bar_->currentFrame;
  drawCutBar(*bar_, *Image2);
}

void TEXEjqForm::Image2MouseDown(TObject*, TMouseButton, TShiftState, int X, int) {
  if (cutBarMouseDown(bar_.get(), X, *Image2, *Edit1)) updateTimeLabel();
}

void TEXEjqForm::Image2MouseMove(TObject*, TShiftState, int X, int) {
  if (cutBarMouseMove(bar_.get(), X, *Image2, *Edit1)) updateTimeLabel();
}

void TEXEjqForm::Image2MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  if (!bar_ || !bar_->mouseUp()) return;
  // Once a drag ends on a frame other than the shown one, that frame is decoded. If decoding
  // fails, the current frame falls back to the shown frame, or to 0 when none is shown.
  if (viewer_ && viewer_->shownFrame() != bar_->currentFrame && !showFrame(bar_->currentFrame, true, true))
    bar_->currentFrame = viewer_->shownFrame() < 0 ? 0 : viewer_->shownFrame();
  frameChanged();
}

// ---- preview --------------------------------------------------------------------------

void TEXEjqForm::Button8Click(TObject*) {
  if (playing == 1) {
    stopPlaying();
    return;
  }
  // Playing does not start within the last two frames, or with no file open.
  if (!viewer_ || bar_->currentFrame >= bar_->lastFrame - 1) return;
  // The interval is the frame time rounded down: 10 frames per second gives 100 ms.
  if (framesPerSecond < 1 || !EditPreviewTimer::start(Handle(), 1000 / framesPerSecond)) {
    ShowMessage("设置定时器失败");
    return;
  }
  playing = 1;
  Button8->SetCaption("停止");
  bar_->enabled = 0;
  // Button8 stays enabled so it can stop the preview. Button9 is disabled so no file can be opened
  // mid-play.
  for (TControl* c : std::initializer_list<TControl*>{Button1, Button2, Button3, Button5, Button6, Button7, Button9,
                                                      Button10})
    c->SetEnabled(false);
  showFrame(bar_->currentFrame, true, true);
  // Sound starts at the current frame's time, computed in 64 bits. For example, frame 50 at 100 ms
  // starts at 5000 ms.
  if (!soundFile.IsEmpty() &&
      !sound_.play(soundFile, DWORD(int64_t(bar_->currentFrame) * viewer_->recording().header.msPerFrame)))
    ShowMessage("打开声音设备失败");
}

void TEXEjqForm::playTick() {
  // Playing stops before the last frame or when a step fails.
  if (bar_->currentFrame < bar_->lastFrame - 1 && stepFrame(bar_->currentFrame + 1)) {
    ++bar_->currentFrame;
    frameChanged();
    return;
  }
  stopPlaying();
}

void TEXEjqForm::stopPlaying() {
  // Only a running preview is stopped, so the destructor, FormClose and Image1Click can call this
  // freely.
  if (playing != 1) return;
  sound_.close();
  playing = 0;
  EditPreviewTimer::stop();
  Button8->SetCaption("播放");
  if (bar_) bar_->enabled = 1;
  for (TControl* c : std::initializer_list<TControl*>{Button1, Button2, Button3, Button5, Button6, Button7, Button9,
                                                      Button10})
    c->SetEnabled(true);
}

void TEXEjqForm::Image1Click(TObject*) { stopPlaying(); }

void TEXEjqForm::Dispatch(TMessage& Message) {
  if (Message.Msg == kEditPreviewTick) {
    // Every preview-tick message is consumed here. Only a live tick while playing advances a
    // frame, and tickDone follows each such step.
    if (EditPreviewTimer::isLiveTick(Message) && playing == 1) {
      playTick();
      EditPreviewTimer::tickDone();
    }
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

// ---- trial play, the picture, the cut -------------------------------------------------------

void TEXEjqForm::Button7Click(TObject*) {
  // The cut range needs a head mark at or after frame 0 and strictly before the tail mark.
  if (bar_->headFrame < 0 || bar_->headFrame >= bar_->tailFrame) {
    ShowMessage(kCutRangeMessage);
    return;
  }
  // The recording's own player, its path quoted (a path with spaces would
  // otherwise start another program), plays frames head to tail.
  std::wstring command = L"\"" + Cp936ToWide(fileName) + L"\" playfromto(" +
                         Cp936ToWide(IntToStr(bar_->headFrame)) + L"," + Cp936ToWide(IntToStr(bar_->tailFrame)) + L")";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi = {};
  // CreateProcessW may write into its command line, so a writable buffer is passed. Both handles
  // are closed at once, the player runs on its own, and a failed start does nothing.
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void TEXEjqForm::Button13Click(TObject*) {
  if (!viewer_) return;
  saveEditImagePicture(*Image1);
}

void TEXEjqForm::Button3Click(TObject*) {
  if (bar_->headFrame < 0 || bar_->headFrame >= bar_->tailFrame) {
    ShowMessage(kCutRangeMessage);
    return;
  }
  const AnsiString target = askFile(*SaveDialog1, "exe", "*.exe|*.exe");
  // The cut is skipped with no message when no target is chosen or the main form is missing, since
  // the template comes from MainForm.
  if (target.IsEmpty() || !MainForm) return;
  ExeCutRequest q;
  q.source = fileName;
  q.head = bar_->headFrame;
  q.tail = bar_->tailFrame;
  q.target = target;
  q.stubPath = playerStubPath();
  q.templ = MainForm->exeTrailer;
  q.soundWav = soundFile;
  q.cutWav = editWorkingFolder() + "exejqjqtmp.wav";
  const EditResult r = cutExeRecording(q, host_, editJobProgress());
  // After the cut, the head frame is shown again. The lists are refreshed whatever the result, and
  // success alone is announced.
  if (showFrame(q.head, true, true)) bar_->currentFrame = q.head;
  frameChanged();
  renewWaitForm();
  refreshMainFileList();
  if (r == EditResult::Done) ShowMessage("截取成功");
}

void TEXEjqForm::Button4Click(TObject*) { Close(); }

void TEXEjqForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)EXE截取.htm"); }

void TEXEjqForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  // Result 0 marks the help request as handled.
  m.Result = 0;
}
