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

// Null until the form is created.
TEXEjqForm* EXEjqForm = nullptr;

namespace {
const char kExeCutTitle[] = "EXE截取";
constexpr uint32_t kProgressYellow = 0x00FFFF;  // clYellow
}  // namespace

TEXEjqForm::TEXEjqForm(TComponent* Owner) : TCutBarEditorForm(Owner) {
  LoadLayout("TEXEjqForm");
  CutEditorControls c{.title = kExeCutTitle, .helpTopic = "(工具)EXE截取.htm", .picture = Image1, .pictureBox = ScrollBox1,
                      .frameBox = Edit1, .playButton = Button8, .barImage = Image2, .barPanel = Panel1, .timeLabel = Label3};
  // Button8, the play and stop button, is in the first list but not the second, and Button9 is in
  // the second only, so opening is barred while a preview runs.
  c.fileControls = {Button1, Button2, Button3, Button5, Button6, Button7, Button8, Button10, Button13};
  c.playLocked = {Button1, Button2, Button3, Button5, Button6, Button7, Button9, Button10};
  CutSource source;
  source.timeText = [this](int frame) {
    // With no recording open the time text is empty.
    if (!viewer_) return AnsiString();
    const LxHeader& h = viewer_->recording().header;
    return AnsiString(cutTimeText(frame, h.frameCount, h.msPerFrame).c_str());
  };
  // A step forward draws on the frame shown; any other move rebuilds from a key frame.
  source.showFrameAt = [this](int frame, CutMove how) {
    return how == CutMove::Forward ? stepFrame(frame) : showFrame(frame, true, true);
  };
  source.barReleased = [this] {
    CutRangeBar& bar = *cut_->bar();
    // After a drag the frame under the bar is rebuilt only if the viewer shows another; if that
    // fails the bar falls back to the frame shown, or to 0 when the viewer has shown none (-1).
    if (viewer_ && viewer_->shownFrame() != bar.currentFrame && !showFrame(bar.currentFrame, true, true))
      bar.currentFrame = viewer_->shownFrame() < 0 ? 0 : viewer_->shownFrame();
  };
  source.playTick = [this] { playTick(); };
  cut_.reset(new CutEditor(*this, playing, std::move(c), std::move(source)));
}

// The preview is stopped before the members it uses go away.
TEXEjqForm::~TEXEjqForm() { cut_->stopPlaying(); }

void TEXEjqForm::DeclareMembers(TFormBinder& b) {
  TCutBarEditorForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_COMPONENT(b, SaveDialog1);
}

// ---- opening and closing -----------------------------------------------------------------

void TEXEjqForm::FormShow(TObject*) {
  // Each showing starts from a one-frame bar, frame "1" and a zero time.
  playing = 0;
  cut_->newBar(1);
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
  Edit1->SetText("1");
  cut_->resetTimeLabel("00:00:00/00:00:00");
  cut_->drawBar();
  // A name set by the opener opens at once through the same path as 打开.
  if (!fileName.IsEmpty()) {
    Button9Click(this);
    return;
  }
  cut_->showNothing();
}

void TEXEjqForm::closeRecording() {
  // Torn down in reverse of building: the viewer reads source_, which wraps stream_, which wraps
  // file_.
  viewer_.reset();
  source_.reset();
  stream_.reset();
  file_.reset();
  // The unpacked sound is a temporary file and is removed with the recording.
  if (!soundFile.IsEmpty()) DeleteFile(soundFile);
  soundFile = AnsiString();
  SetCaption(kExeCutTitle);
}

void TEXEjqForm::Button9Click(TObject*) {
  if (!cut_->chooseFile(fileName, OpenDialog1, "exe", "*.exe|*.exe")) return;
  // The previous recording is closed before the new file is probed.
  closeRecording();
  FileExeProbes probes(fileName, host_);
  const AnsiString refusal = exeEditRefusal(probes);
  // Every refusal leaves the form as with no file: message, recording closed, a one-frame bar
  // drawn, nothing shown.
  auto refuse = [&](const AnsiString& text) {
    ShowMessage(text);
    closeRecording();
    cut_->newBar(1);
    cut_->drawBar();
    cut_->showNothing();
  };
  if (!refusal.IsEmpty()) {
    refuse(refusal);
    return;
  }
  try {
    // fmShareDenyNone leaves the file open to other programs; a file that cannot be opened raises
    // EStreamError, caught below.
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
  cut_->fitPicture(h.width, h.height, false);
  // Integer division, e.g. 40 ms per frame gives 25 and 66 ms gives 15.
  framesPerSecond = 1000 / h.msPerFrame;
  CutRangeBar& bar = cut_->newBar(h.frameCount);
  // Head and tail both start on frame 0.
  bar.headFrame = bar.tailFrame = 0;
  if (!showKeyFrame(0, true)) {
    refuse(exeDamagedEditText(fileName));
    return;
  }
  cut_->showOpened(fileName);

  // The sound, unpacked once for the preview and the cut.
  if (viewer_->recording().soundStart >= 0) {
    // soundStart >= 0 marks a recording with sound; it is unpacked to a fixed name in the working
    // folder.
    soundFile = editWorkingFolder() + "exejqtmp.wav";
    showWaitForm("正在解压缩声音", 100);
    WaitFormHost wait;
    // Only a result of 1 counts; otherwise soundFile is emptied, so the preview and the cut go on
    // without sound.
    if (unpackRecordingSound(*source_, viewer_->recording(), soundFile, wait) != 1) {
      ShowMessage("读取声音失败");
      soundFile = AnsiString();
    }
    renewWaitForm();
  }
}

void TEXEjqForm::FormClose(TObject*, TCloseAction&) {
  // The preview stops before the recording closes, since its ticks step the viewer.
  cut_->stopPlaying();
  closeRecording();
  cut_->closed();
  cut_->dropBar();
}

// ---- frames ------------------------------------------------------------------------------

// Image1 shows the viewer's picture with the cursor drawn where the frame
// has it.
void TEXEjqForm::paintFrame(bool drawCursor) {
  TBitmap* shown = Image1->Picture()->Bitmap();
  // The viewer's picture is copied into Image1's bitmap, so the cursor is drawn on the copy and
  // not on the viewer's own picture.
  shown->Assign(viewer_->picture());
  if (drawCursor && viewer_->cursorShown()) {
    TIcon icon;
    icon.SetBytes(viewer_->icon());
    drawCursorIcon(*shown, icon, viewer_->cursorX(), viewer_->cursorY());
  }
  Image1->Invalidate();
}

bool TEXEjqForm::showKeyFrame(int key, bool drawCursor) {
  if (!viewer_ || !viewer_->showKeyFrame(key)) return false;
  paintFrame(drawCursor);
  // The bar follows the frame the viewer actually shows.
  cut_->bar()->currentFrame = viewer_->shownFrame();
  cut_->frameChanged();
  return true;
}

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
      // A yellow strip on rows 18 to 22 of Image2 grows with the rebuild, e.g. a width of 402 with
      // 50 of 100 frames done ends at x 200.
      c->Rectangle(2, 18, done * (Image2->Width() - 2) / count, 22);
      Image2->Repaint();
    };
  if (!viewer_->showFrame(n, progress)) {
    ShowMessage(exeDamagedEditText(fileName));
    return false;
  }
  paintFrame(drawCursor);
  // Redrawing the bar paints over the progress strip.
  if (showProgress) cut_->drawBar();
  return true;
}

bool TEXEjqForm::stepFrame(int n) {
  // The bar is not moved here; playTick advances currentFrame itself.
  if (!viewer_ || !viewer_->stepFrame(n)) return false;
  paintFrame(true);
  return true;
}

void TEXEjqForm::Button5Click(TObject*) { cut_->previousFrame(); }
void TEXEjqForm::Button6Click(TObject*) { cut_->nextFrame(); }

void TEXEjqForm::Button10Click(TObject*) {
  // Bad text gives 0, so any entry outside 1 to frameCount, or no recording, sends -1 to locate;
  // valid entries are made 0-based.
  const int n = StrToIntDef(Trim(Edit1->Text()), 0);
  cut_->locate(viewer_ && n >= 1 && n <= viewer_->frameCount() ? n - 1 : -1);
}

// ---- preview --------------------------------------------------------------------------

void TEXEjqForm::Button8Click(TObject*) {
  if (playing == 1) {
    cut_->stopPlaying();
    return;
  }
  const int current = cut_->bar()->currentFrame;
  // No preview when the current frame is at lastFrame - 1 or beyond, e.g. lastFrame 100 and frame
  // 99.
  if (!viewer_ || current >= cut_->bar()->lastFrame - 1) return;
  // The period is the frame time, e.g. 25 frames a second gives 40 ms; a zero rate passes 0.
  if (!cut_->startPlaying(framesPerSecond >= 1 ? 1000 / framesPerSecond : 0, Button8)) return;
  showFrame(current, true, true);
  // The sound starts at the current frame's time, e.g. frame 50 at 40 ms per frame is 2000 ms; the
  // product is taken in 64 bits before the DWORD cast.
  cut_->playSound(soundFile, DWORD(int64_t(current) * viewer_->recording().header.msPerFrame));
}

void TEXEjqForm::playTick() {
  CutRangeBar& bar = *cut_->bar();
  // The preview stops at the bar's end or at the first frame that fails to step.
  if (bar.currentFrame < bar.lastFrame - 1 && stepFrame(bar.currentFrame + 1)) {
    ++bar.currentFrame;
    cut_->frameChanged();
    return;
  }
  cut_->stopPlaying();
}

// ---- trial play, the picture, the cut -------------------------------------------------------

void TEXEjqForm::Button7Click(TObject*) {
  const CutRangeBar& bar = *cut_->bar();
  if (!cut_->rangeChosen(bar.headFrame, bar.tailFrame)) return;
  // The recording's own player, its path quoted (a path with spaces would
  // otherwise start another program), plays frames head to tail.
  std::wstring command = L"\"" + Cp936ToWide(fileName) + L"\" playfromto(" +
                         Cp936ToWide(IntToStr(bar.headFrame)) + L"," + Cp936ToWide(IntToStr(bar.tailFrame)) + L")";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION pi = {};
  // Both handles are closed at once, so the form never waits for the player; a failed start is
  // silent.
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void TEXEjqForm::Button13Click(TObject*) {
  if (viewer_) cut_->savePicture();
}

void TEXEjqForm::Button3Click(TObject*) {
  const CutRangeBar& bar = *cut_->bar();
  if (!cut_->rangeChosen(bar.headFrame, bar.tailFrame)) return;
  const AnsiString target = cut_->askTarget(SaveDialog1, "exe", "*.exe|*.exe");
  // Without a main window there is no player trailer, so nothing is cut.
  if (target.IsEmpty() || !MainForm) return;
  ExeCutRequest q;
  q.source = fileName;
  q.head = bar.headFrame;
  q.tail = bar.tailFrame;
  q.target = target;
  q.stubPath = playerStubPath();
  q.templ = MainForm->exeTrailer;
  q.soundWav = soundFile;
  // The cut's own sound goes to a second temporary name beside the unpacked one.
  q.cutWav = editWorkingFolder() + "exejqjqtmp.wav";
  cut_->runJob([&] {
    const EditResult r = cutExeRecording(q, host_, editJobProgress());
    // After the job the head frame is shown and the bar moved to it only if that frame could be
    // rebuilt; any result but Done yields an empty text.
    if (showFrame(q.head, true, true)) cut_->bar()->currentFrame = q.head;
    cut_->frameChanged();
    return AnsiString(r == EditResult::Done ? "截取成功" : "");
  });
}

