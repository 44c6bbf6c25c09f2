// The .lx editors' forms: TLXjqForm ("LX截取") and TLXhcForm ("LX合成"); see
// EditForms_win.h. The cut and the join are edit/LxCut and edit/LxMerge.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "EditForms_win.h"

#include "JoinList_win.h"
#include "LxCut.h"
#include "LxMerge.h"
#include "PlayForm_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

// Set to the forms created at start-up; the tool menus read them and skip a form whose pointer is
// still null.
TLXjqForm* LXjqForm = nullptr;
TLXhcForm* LXhcForm = nullptr;

namespace {
const char kLxCutTitle[] = "LX截取";
const char kNotLatestLx[] = "此LX文件不是最新版的录像文件，不能使用此功能";
}  // namespace

// ---- TLXjqForm ------------------------------------------------------------------------

TLXjqForm::TLXjqForm(TComponent* Owner) : TCutEditorForm(Owner) {
  LoadLayout("TLXjqForm");
  CutEditorControls c{.title = kLxCutTitle, .helpTopic = "(工具)LX截取.htm", .picture = Image1, .pictureBox = ScrollBox1,
                      .frameBox = Edit1, .playButton = Button8};
  c.fileControls = {TrackBar1, Button1, Button2, Button3, Button5, Button6, Button7, Button8, Button10};
  c.playLocked = {TrackBar1, Button1, Button2, Button3, Button5, Button6, Button7, Button9, Button10};
  CutSource source;
  source.playTick = [this] { previewStep(); };
  cut_.reset(new CutEditor(*this, playing, std::move(c), std::move(source)));
}

// Stops the preview timer and sound before the editor they belong to goes away with the form.
TLXjqForm::~TLXjqForm() { cut_->stopPlaying(); }

void TLXjqForm::DeclareMembers(TFormBinder& b) {
  TCutEditorForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, TrackBar1);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_HANDLER(b, TrackBar1Change);
}

// Drops the open stream and the flag together: TrackBar1Change draws only when both are set.
void TLXjqForm::closeRecording() {
  recordingStream_.reset();
  recordingOpen = 0;
}

// fileName is what the tool menu gave the form just before showing it; empty when the selection
// was not an .lx, so the editor shows no picture until a file is chosen.
void TLXjqForm::FormShow(TObject*) {
  playing = 0;
  if (!fileName.IsEmpty())
    openRecording();
  else
    cut_->showNothing();
}

void TLXjqForm::Button9Click(TObject*) {
  // Uses the main window's open dialog when there is one; a cancelled or refused choice leaves the
  // current recording as it is.
  if (!cut_->chooseFile(fileName, MainForm ? MainForm->OpenDialog1 : nullptr, "lx", "*.lx|*.lx", true)) return;
  openRecording();
}

void TLXjqForm::openRecording() {
  // Any earlier recording is closed first, so each refusal below leaves nothing open.
  closeRecording();
  EditBoxHost host;
  // Recordings below version 6 are refused before the file is opened for frames.
  if (lxRecordingVersion(fileName, host) < 6) {
    ShowMessage(kNotLatestLx);
    cut_->showNothing();
    return;
  }
  try {
    // fmShareDenyNone lets the file stay open elsewhere while it is read here; a failed open
    // throws EStreamError, caught below.
    recordingStream_.reset(new TFileStream(fileName, fmOpenRead | fmShareDenyNone));
  } catch (const EStreamError&) {
    ShowMessage("打开文件失败," + fileName);
    cut_->showNothing();
    return;
  }
  uint8_t head[kLxHeaderSize];
  // A short read counts as an unknown format; header is filled only from a whole header, and the
  // check below stops before reading its fields.
  const bool whole = recordingStream_->Read(head, kLxHeaderSize) == kLxHeaderSize;
  if (whole) readLxHeader(head, header);
  if (!whole || header.frameCount < 1 || header.msPerFrame < 1 || header.width < 1 || header.height < 1) {
    closeRecording();
    ShowMessage("此LX文件格式不能识别," + fileName);
    cut_->showNothing();
    return;
  }
  // The count is shown one-based while the track bar is zero-based: 250 frames give positions 0 to
  // 249 and frames 1 to 250 in Edit1.
  Label1->SetCaption("总帧数:" + IntToStr(header.frameCount));
  cut_->fitPicture(header.width, header.height, false);
  // Integer frames a second: 40 ms a frame gives 25, 30 ms gives 33, and anything above 1000 ms
  // gives 0.
  framesPerSecond = 1000 / header.msPerFrame;
  TrackBar1->SetSelStart(0);
  TrackBar1->SetSelEnd(0);
  TrackBar1->SetMax(header.frameCount - 1);
  TrackBar1->SetPosition(0);
  // The flag is set before the call below so that frame 0 is drawn at once.
  recordingOpen = 1;
  TrackBar1Change(this);
  cut_->showOpened(fileName);
  // The sound file sits beside the recording, named from the header's sound source; the preview
  // plays it.
  soundFile = lxSoundSideFileName(fileName, header.soundSource);
}

void TLXjqForm::TrackBar1Change(TObject*) {
  const int position = TrackBar1->Position();
  Edit1->SetText(IntToStr(position + 1));
  // Edit1 follows the position even with no recording open; only the drawing needs the stream.
  if (!recordingOpen || !recordingStream_) return;
  EditBoxHost host;
  TBitmap* shown = Image1->Picture()->Bitmap();
  // The frame is decoded straight into the image's own bitmap, then repainted.
  readLxFrame(*recordingStream_, position, *shown, host);
  Image1->Invalidate();
}

void TLXjqForm::Button5Click(TObject*) {
  if (TrackBar1->Position() > 0) TrackBar1->SetPosition(TrackBar1->Position() - 1);
}

void TLXjqForm::Button6Click(TObject*) {
  if (TrackBar1->Position() < TrackBar1->Max()) TrackBar1->SetPosition(TrackBar1->Position() + 1);
}

void TLXjqForm::Button1Click(TObject*) { TrackBar1->SetSelStart(TrackBar1->Position()); }
void TLXjqForm::Button2Click(TObject*) { TrackBar1->SetSelEnd(TrackBar1->Position()); }

void TLXjqForm::Button10Click(TObject*) {
  // Non-numbers become -1 and are refused like any frame outside 1 to frameCount; typing 1 moves
  // to position 0.
  const int n = StrToIntDef(Trim(Edit1->Text()), -1);
  if (n < 1 || n > header.frameCount) cut_->refuseTypedFrame();
  else TrackBar1->SetPosition(n - 1);
}

// ---- the preview ----

void TLXjqForm::Button8Click(TObject*) {
  if (playing == 1) {
    cut_->stopPlaying();
    return;
  }
  // The tick interval is rebuilt from framesPerSecond: 40 ms a frame gives 25, then 1000 / 25 = 40
  // ms; with no recording or 0 frames a second the interval passed is 0.
  if (!cut_->startPlaying(recordingOpen && framesPerSecond >= 1 ? 1000 / framesPerSecond : 0, Button8)) return;
  // The sound starts at the current frame's time, multiplied in 64 bits: position 100 at 40 ms a
  // frame starts at 4000 ms.
  cut_->playSound(soundFile, DWORD(int64_t(TrackBar1->Position()) * header.msPerFrame));
}

void TLXjqForm::previewStep() {
  // Each tick moves one frame, and the position change draws it; at the last frame the preview
  // stops itself.
  if (TrackBar1->Position() < TrackBar1->Max())
    TrackBar1->SetPosition(TrackBar1->Position() + 1);
  else
    cut_->stopPlaying();
}

// ---- trial play and the cut ----

void TLXjqForm::Button7Click(TObject*) {
  // Needs a chosen range and a play window; otherwise nothing happens.
  if (!cut_->rangeChosen(TrackBar1->SelStart(), TrackBar1->SelEnd()) || !PlayForm) return;
  const AnsiString side = lxSoundSideFileName(fileName, header.soundSource);
  const bool dubbed = MainForm && MainForm->CheckBox4 && MainForm->CheckBox4->Checked();
  // Dubbed sound is used only when the main window's CheckBox4 is ticked and the side file exists;
  // otherwise the trial play is silent.
  PlayForm->soundFile = dubbed && FileExists(side) ? side : AnsiString();
  PlayForm->rangeStart = TrackBar1->SelStart();
  PlayForm->rangeEnd = TrackBar1->SelEnd();
  PlayForm->fileName = fileName;
  PlayForm->framesPerSecond = float(1000 / header.msPerFrame);
  PlayForm->dubbing = 0;
  PlayForm->needsInit = 1;
  PlayForm->ShowModal();
}

void TLXjqForm::Button3Click(TObject*) {
  // Read once here, so the job cuts the range as it stood when the target was asked for.
  const int from = TrackBar1->SelStart(), to = TrackBar1->SelEnd();
  if (!cut_->rangeChosen(from, to)) return;
  const AnsiString target = cut_->askTarget(MainForm ? MainForm->SaveDialog1 : nullptr, "lx", "*.lx|*.lx");
  if (target.IsEmpty()) return;
  cut_->runJob([&] {
    EditBoxHost host;
    const EditResult r = cutLxRecording(fileName, from, to, target, host, editJobProgress());
    // Only a finished cut gives a text to show; failure or cancelling gives an empty one.
    return AnsiString(r == EditResult::Done ? "截取成功" : "");
  });
}

void TLXjqForm::FormClose(TObject*, TCloseAction&) {
  // Playing stops before the stream closes, so no tick reads a closed recording.
  cut_->stopPlaying();
  closeRecording();
  cut_->closed();
}

// ---- TLXhcForm ------------------------------------------------------------------------

// Recordings of version 6 or later whose header goes with the first one's.
class TLXhcForm::Join : public JoinListTool {
public:
  // The list is built before form_ is set, as members are initialised in declaration order; it is
  // given this tool only by reference.
  explicit Join(TLXhcForm& form) : list(form, {"lx", "*.lx|*.lx"}, *this), form_(form) {}
  JoinList list;

  bool admit(const AnsiString& path, int listed) override {
    EditBoxHost host;
    LxHeader h{};
    // A version below 6, or a header that cannot be read, is refused with the same message.
    if (lxRecordingVersion(path, host) < 6 || !readLxHeaderFile(path, h)) {
      ShowMessage(kNotLatestLx);
      return false;
    }
    // listed == 0 marks the first file, checked without comparing; later files are checked against
    // referenceHeader.
    if (!acceptAddition(checkLxMergeAddition(listed == 0, form_.referenceHeader, h))) return false;
    // Only a file accepted onto an empty list sets the reference header the others must match.
    if (listed == 0) form_.referenceHeader = h;
    return true;
  }
  AnsiString countRefusal(int count) override { return lxMergeCountRefusal(count); }
  JoinEnd join(const std::vector<AnsiString>& inputs, const AnsiString& target) override {
    EditBoxHost host;
    // The merge's result is not passed on: Ended is returned whatever it did.
    mergeLxRecordings(inputs, form_.referenceHeader, target, host, editJobProgress());
    return JoinEnd::Ended;
  }

private:
  TLXhcForm& form_;
};

TLXhcForm::TLXhcForm(TComponent* Owner) : TJoinListForm(Owner, "(工具)LX合成.htm") {
  LoadLayout("TLXhcForm");
  // After LoadLayout, because the JoinList constructor dereferences ListBox1 and both dialogs,
  // which the layout binds.
  join_.reset(new Join(*this));
  setJoinList(join_->list);
}

TLXhcForm::~TLXhcForm() = default;



