// The .lx editors' forms: TLXjqForm ("LX截取") and TLXhcForm ("LX合成"); see
// EditForms_win.h. The cut and the join are edit/LxCut and edit/LxMerge.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "EditForms_win.h"

#include "EditLists.h"
#include "LxCut.h"
#include "LxMerge.h"
#include "PlayForm_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

// Drives two forms over .lx recordings. The cut form opens one recording, shows any frame by track
// bar position, previews frames on a timer with optional sound, and cuts the selected frame range
// to a new file. The join form collects compatible recordings in a list and merges them, taking
// the first added file's header as the reference for later ones. While recordingOpen is 1, the cut
// form keeps an open file stream and the parsed header. swapListLines is also used by the EXE
// forms to move list lines.
TLXjqForm* LXjqForm = nullptr;
TLXhcForm* LXhcForm = nullptr;

namespace {
const char kLxCutTitle[] = "LX截取";
const char kNotLatestLx[] = "此LX文件不是最新版的录像文件，不能使用此功能";
}  // namespace

void swapListLines(TListBox& list, int a, int b) {
  TControlItems& items = *list.Items();
  const AnsiString first = items[a], second = items[b];
  const int low = a < b ? a : b;
  items.Delete(low);
  items.Delete(low);
  items.Insert(low, a < b ? first : second);
  items.Insert(low, a < b ? second : first);
}

// ---- TLXjqForm ------------------------------------------------------------------------

TLXjqForm::TLXjqForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TLXjqForm"); }

// Stops any running preview, so the timer and the sound do not keep running after the form is
// gone.
TLXjqForm::~TLXjqForm() { stopPreview(); }

void TLXjqForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ScrollBox1);
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, TrackBar1);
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
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, Edit1);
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
  LAYOUT_HANDLER(b, TrackBar1Change);
  LAYOUT_HANDLER(b, Image1Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// Button4 (close) and Button9 (open) are not in this list, so a file can still be opened or the
// form closed while editing is off.
void TLXjqForm::enableEditing(bool on) {
  for (TControl* c : std::initializer_list<TControl*>{TrackBar1, Button1, Button2, Button3, Button5, Button6, Button7,
                                                      Button8, Button10})
    c->SetEnabled(on);
}

void TLXjqForm::showNothing() {
  clearEditImage(*Image1);
  enableEditing(false);
  SetCaption(kLxCutTitle);
}

void TLXjqForm::closeRecording() {
  recordingStream_.reset();
  recordingOpen = 0;
}

// fileName may be set by the caller before showing; if it is empty, the form opens blank with
// editing disabled.
void TLXjqForm::FormShow(TObject*) {
  playing = 0;
  if (!fileName.IsEmpty())
    openRecording();
  else
    showNothing();
}

void TLXjqForm::Button9Click(TObject*) {
  if (!MainForm) return;
  const AnsiString chosen = askFile(*MainForm->OpenDialog1, "lx", "*.lx|*.lx");
  if (chosen.IsEmpty()) return;
  fileName = chosen;
  openRecording();
}

void TLXjqForm::openRecording() {
  closeRecording();
  EditBoxHost host;
  // Recordings below version 6 are refused before any stream is opened.
  if (lxRecordingVersion(fileName, host) < 6) {
    ShowMessage(kNotLatestLx);
    showNothing();
    return;
  }
  try {
    recordingStream_.reset(new TFileStream(fileName, fmOpenRead | fmShareDenyNone));
  } catch (const EStreamError&) {
    ShowMessage("打开文件失败," + fileName);
    showNothing();
    return;
  }
  uint8_t head[kLxHeaderSize];
  if (recordingStream_->Read(head, kLxHeaderSize) != kLxHeaderSize) {
    closeRecording();
    ShowMessage("此LX文件格式不能识别," + fileName);
    showNothing();
    return;
  }
  readLxHeader(head, header);
  // Every value must be positive: frameCount sets the track bar's maximum to frameCount-1, and
  // msPerFrame is a divisor below and in the trial play.
  if (header.frameCount < 1 || header.msPerFrame < 1 || header.width < 1 || header.height < 1) {
    closeRecording();
    ShowMessage("此LX文件格式不能识别," + fileName);
    showNothing();
    return;
  }
  Label1->SetCaption("总帧数:" + IntToStr(header.frameCount));
  Image1->SetBounds(Image1->Left(), Image1->Top(), header.width, header.height);
  ScrollBox1->UpdateScrollRange();
  // Integer division: 40 ms per frame gives 25 frames per second, and more than 1000 ms per frame
  // gives 0, which the preview button refuses.
  framesPerSecond = 1000 / header.msPerFrame;
  TrackBar1->SetSelStart(0);
  TrackBar1->SetSelEnd(0);
  TrackBar1->SetMax(header.frameCount - 1);
  TrackBar1->SetPosition(0);
  // Set before TrackBar1Change so that frame 0 is drawn at once.
  recordingOpen = 1;
  TrackBar1Change(this);
  enableEditing(true);
  SetCaption(AnsiString(kLxCutTitle) + " " + fileName);
  soundFile = lxSoundSideFileName(fileName, header.soundSource);
}

// Edit1 shows the one-based frame number, then the frame at that position is read from the open
// stream into Image1's bitmap.
void TLXjqForm::TrackBar1Change(TObject*) {
  const int position = TrackBar1->Position();
  Edit1->SetText(IntToStr(position + 1));
  if (!recordingOpen || !recordingStream_) return;
  EditBoxHost host;
  TBitmap* shown = Image1->Picture()->Bitmap();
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
  // The typed number is one-based and text that is not a number becomes -1 and is refused; for
  // example, "25" moves the track bar to position 24.
  const int n = StrToIntDef(Trim(Edit1->Text()), -1);
  if (n < 1 || n > header.frameCount) {
    ShowMessage("输入的数据有误");
    Edit1->SetFocus();
    return;
  }
  TrackBar1->SetPosition(n - 1);
}

// ---- the preview ----

void TLXjqForm::Button8Click(TObject*) {
  // One button toggles the preview. The timer period is 1000/framesPerSecond, so 25 frames per
  // second ticks every 40 ms.
  if (playing == 1) {
    stopPreview();
    return;
  }
  if (!recordingOpen || framesPerSecond < 1 || !EditPreviewTimer::start(Handle(), 1000 / framesPerSecond)) {
    ShowMessage("设置定时器失败");
    return;
  }
  playing = 1;
  Button8->SetCaption("停止");
  for (TControl* c : std::initializer_list<TControl*>{TrackBar1, Button1, Button2, Button3, Button5, Button6, Button7,
                                                      Button9, Button10})
    c->SetEnabled(false);
  // Sound starts at the current frame's time; position 100 at 40 ms per frame starts 4000 ms in.
  // The 64-bit product keeps long recordings from overflowing int.
  if (!soundFile.IsEmpty() &&
      !sound_.play(soundFile, DWORD(int64_t(TrackBar1->Position()) * header.msPerFrame)))
    ShowMessage("打开声音设备失败");  // the pictures play on without sound
}

// Each timer tick advances one frame through TrackBar1Change; at the last frame the preview stops
// by itself.
void TLXjqForm::previewStep() {
  if (TrackBar1->Position() < TrackBar1->Max())
    TrackBar1->SetPosition(TrackBar1->Position() + 1);
  else
    stopPreview();
}

// Returns at once when not playing, so the destructor, FormClose and Image1Click may all call it.
void TLXjqForm::stopPreview() {
  if (playing != 1) return;
  sound_.close();
  playing = 0;
  EditPreviewTimer::stop();
  Button8->SetCaption("播放");
  for (TControl* c : std::initializer_list<TControl*>{TrackBar1, Button1, Button2, Button3, Button5, Button6, Button7,
                                                      Button9, Button10})
    c->SetEnabled(true);
}

void TLXjqForm::Image1Click(TObject*) { stopPreview(); }

void TLXjqForm::Dispatch(TMessage& Message) {
  if (Message.Msg == kEditPreviewTick) {
    // Ticks that are not live, or that arrive after playing was cleared, are swallowed without
    // stepping.
    if (EditPreviewTimer::isLiveTick(Message) && playing == 1) {
      previewStep();
      EditPreviewTimer::tickDone();
    }
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

// ---- trial play and the cut ----

void TLXjqForm::Button7Click(TObject*) {
  // Trial play needs SelStart below SelEnd; an equal start and end counts as no range.
  if (TrackBar1->SelStart() >= TrackBar1->SelEnd()) {
    ShowMessage(kCutRangeMessage);
    return;
  }
  if (!PlayForm) return;
  const AnsiString side = lxSoundSideFileName(fileName, header.soundSource);
  const bool dubbed = MainForm && MainForm->CheckBox4 && MainForm->CheckBox4->Checked();
  // Sound is used only when the main form's CheckBox4 is checked and the side sound file exists;
  // otherwise PlayForm gets an empty name.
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
  // Cuts frames from SelStart to SelEnd into a new .lx file chosen by the user.
  const int from = TrackBar1->SelStart(), to = TrackBar1->SelEnd();
  if (from >= to) {
    ShowMessage(kCutRangeMessage);
    return;
  }
  if (!MainForm) return;
  const AnsiString target = askFile(*MainForm->SaveDialog1, "lx", "*.lx|*.lx");
  if (target.IsEmpty()) return;
  EditBoxHost host;
  const EditResult r = cutLxRecording(fileName, from, to, target, host, editJobProgress());
  renewWaitForm();
  if (r == EditResult::Done) ShowMessage("截取成功");
  refreshMainFileList();
}

void TLXjqForm::Button4Click(TObject*) { Close(); }

void TLXjqForm::FormClose(TObject*, TCloseAction&) {
  // Stopping the preview before closing the stream keeps timer ticks from reading a closed
  // recording.
  stopPreview();
  closeRecording();
  SetCaption(kLxCutTitle);
  refreshMainFileList();
}

void TLXjqForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)LX截取.htm"); }

void TLXjqForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

// ---- TLXhcForm ------------------------------------------------------------------------

TLXhcForm::TLXhcForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TLXhcForm"); }

void TLXhcForm::DeclareMembers(TFormBinder& b) {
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

void TLXhcForm::FormShow(TObject*) {
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
}

// Adds a .lx file only if it is version 6 or later and its header reads back. The file that starts
// an empty list sets referenceHeader, and later files are checked against it.
void TLXhcForm::Button1Click(TObject*) {
  const AnsiString path = askFile(*OpenDialog1, "lx", "*.lx|*.lx");
  if (path.IsEmpty()) return;
  EditBoxHost host;
  LxHeader h{};
  if (lxRecordingVersion(path, host) < 6 || !readLxHeaderFile(path, h)) {
    ShowMessage(kNotLatestLx);
    return;
  }
  const bool empty = ListBox1->Items()->Count() == 0;
  const MergeAddCheck c = checkLxMergeAddition(empty, referenceHeader, h);
  if (c.kind == MergeAddCheck::Refuse) {
    ShowMessage(c.text);
    return;
  }
  // An Ask result adds the file only when the user answers OK.
  if (c.kind == MergeAddCheck::Ask && Application->MessageBox(c.text, "Vidorra", MB_OKCANCEL) != IDOK) return;
  if (empty) referenceHeader = h;
  ListBox1->Items()->Add(path);
}

void TLXhcForm::Button7Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i >= 0 && i < ListBox1->Items()->Count()) ListBox1->Items()->Delete(i);
}

void TLXhcForm::Button2Click(TObject*) { ListBox1->Items()->Clear(); }

namespace {
// The same steps as moveSelected in the EXE forms. from is read before the swap, because the swap
// and SetItemIndex move the selection.
void moveLine(TListBox& list, bool up) {
  const ListMove m = moveListEntry(list.Items()->Count(), list.ItemIndex(), up);
  if (!m.refusal.IsEmpty()) {
    ShowMessage(m.refusal);
    return;
  }
  const int from = list.ItemIndex();
  swapListLines(list, from, m.swapWith);
  list.SetItemIndex(m.swapWith);
}
}  // namespace

void TLXhcForm::Button5Click(TObject*) { moveLine(*ListBox1, true); }
void TLXhcForm::Button6Click(TObject*) { moveLine(*ListBox1, false); }

void TLXhcForm::Button4Click(TObject*) {
  std::vector<AnsiString> inputs;
  for (int i = 0; i < ListBox1->Items()->Count(); ++i) inputs.push_back(ListBox1->Items()->Strings(i));
  // The count check comes before the save dialog, so no target is asked for when the list cannot
  // be merged.
  const AnsiString refusal = lxMergeCountRefusal(int(inputs.size()));
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  const AnsiString result = askFile(*SaveDialog1, "lx", "*.lx|*.lx");
  if (result.IsEmpty()) return;
  EditBoxHost host;
  mergeLxRecordings(inputs, referenceHeader, result, host, editJobProgress());
  // Runs after every merge attempt, so the wait form and the main file list are reset whatever the
  // result.
  renewWaitForm();
  refreshMainFileList();
}

void TLXhcForm::Button3Click(TObject*) { Close(); }

void TLXhcForm::FormClose(TObject*, TCloseAction&) {
  // Clearing the list makes the next file added after reopening the form set referenceHeader
  // again.
  ListBox1->Items()->Clear();
  refreshMainFileList();
}

void TLXhcForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)LX合成.htm"); }

void TLXhcForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
