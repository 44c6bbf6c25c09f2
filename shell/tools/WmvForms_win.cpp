// TWMVjqForm ("WMV截取") and TWMVhcForm ("WMV合成"); see WmvForms_win.h.
// The rules are edit/WmvEdit, the bar edit/CutRangeBar; this file draws the
// frames the library decodes and answers the controls.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "WmvForms_win.h"

#include <cstdlib>
#include <cstring>

#include "EditFormParts_win.h"
#include "EditForms_win.h"
#include "JoinList_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"
#include "WmvLibrary_win.h"

namespace {
const char kWmvCutTitle[] = "WMV截取";
const int kFastPlayMs = 250;
}  // namespace

// The cut's messages in boxes, its question as a Yes/No box.
class TWMVjqForm::Host : public WmvEditHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
  bool askYesNo(const AnsiString& question) override {
    return Application->MessageBox(question, "Vidorra", MB_YESNO) == IDYES;
  }
};

// ---- TWMVjqForm --------------------------------------------------------------------

TWMVjqForm::TWMVjqForm(TComponent* Owner) : TCutBarEditorForm(Owner), host_(new Host) {
  LoadLayout("TWMVjqForm");
  CutEditorControls c{.title = kWmvCutTitle, .helpTopic = "(工具)WMV截取.htm", .picture = Image1, .pictureBox = ScrollBox1,
                      .frameBox = Edit1, .playButton = Button8, .barImage = Image2, .barPanel = Panel1, .timeLabel = Label3,
                      .fastButton = Button7};
  c.fileControls = {Button1, Button2, Button3, Button5, Button6, Button7, Button8, Button11, Button12};
  c.playLocked = {Button1, Button2, Button3, Button4, Button5, Button6, Button7,
                  Button8, Button9, Button10, Button11, Button12, Button13, SpeedButton14};
  CutSource source;
  source.bar = [this] { return editor_ ? &editor_->bar() : nullptr; };
  source.timeText = [this](int) { return AnsiString(editor_->timeText().c_str()); };
  source.barReleased = [this] {
    if (editor_->barReleased()) showShownFrame();
  };
  source.playTick = [this] {
    bool keepGoing = false;
    if (editor_->playTick(fast_, keepGoing)) {
      showShownFrame();
      cut_->frameChanged();
    }
    if (!keepGoing) cut_->stopPlaying();
  };
  cut_.reset(new CutEditor(*this, playing, std::move(c), std::move(source)));
}

TWMVjqForm::~TWMVjqForm() {
  cut_->stopPlaying();
  editor_.reset();
}

void TWMVjqForm::DeclareMembers(TFormBinder& b) {
  TCutBarEditorForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, Button11);
  LAYOUT_COMPONENT(b, Button12);
  LAYOUT_HANDLER(b, Button11Click);
  LAYOUT_HANDLER(b, Button12Click);
}

// ---- opening and closing -------------------------------------------------------------

void TWMVjqForm::FormShow(TObject*) {
  cut_->stopPlaying();
  editor_.reset(new WmvCutEditor(wmvHelper(), *host_, Image2->Width(), Image2->Height(), Panel1->Color()));
  playing = 0;
  cut_->resetTimeLabel(nullptr);
  Label1->SetCaption("总帧数:");
  Button10->SetEnabled(true);
  if (!wmvPath.IsEmpty()) {
    Button9Click(this);
    return;
  }
  cut_->showNothing();
  cut_->frameChanged();
}

void TWMVjqForm::Button9Click(TObject*) {
  if (!cut_->chooseFile(wmvPath, MainForm ? MainForm->OpenDialog1 : nullptr, "wmv", "*.wmv|*.wmv")) return;
  if (!editor_->open(wmvPath)) {
    // Not kept: "打开" asks for another file instead of failing on this one again.
    wmvPath = AnsiString();
    cut_->showNothing();
    Button10->SetEnabled(false);
    cut_->frameChanged();
    return;
  }
  const WmvReaderInfo& info = editor_->info();
  cut_->fitPicture(info.width, std::abs(info.height), true);
  showShownFrame();
  cut_->showOpened(wmvPath);
  Button10->SetEnabled(true);
  Label1->SetCaption(editor_->frameCountText());
  cut_->frameChanged();
}

// The library's job reads the file: the job's hold (CutEditor::runJob)
// keeps this form from closing under it.
void TWMVjqForm::FormClose(TObject*, TCloseAction&) {
  cut_->stopPlaying();
  if (editor_) editor_->close();
  cut_->closed();
}

// ---- frames ------------------------------------------------------------------------

// The frame the reader gave last, drawn 1:1 with the reader's header as BI_RGB.
void TWMVjqForm::showShownFrame() {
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
  GdiFlush();
  Image1->Invalidate();
}

void TWMVjqForm::moveBy(WmvMove m) {
  if (!editor_->move(m)) return;
  showShownFrame();
  cut_->frameChanged();
}

void TWMVjqForm::Button5Click(TObject*) { moveBy(WmvMove::PreviousFrame); }
void TWMVjqForm::Button6Click(TObject*) { moveBy(WmvMove::NextFrame); }
void TWMVjqForm::Button11Click(TObject*) { moveBy(WmvMove::PreviousKey); }
void TWMVjqForm::Button12Click(TObject*) { moveBy(WmvMove::NextKey); }

void TWMVjqForm::Button10Click(TObject*) {
  if (!editor_->locate(Edit1->Text().c_str())) return;
  showShownFrame();
  cut_->frameChanged();
}

// ---- playing -----------------------------------------------------------------------

void TWMVjqForm::startPlaying(bool fast) {
  if (!editor_->isOpen()) return;
  if (cut_->startPlaying(fast ? kFastPlayMs : editor_->info().frameDuration, fast ? Button7 : Button8)) fast_ = fast;
}

void TWMVjqForm::Button8Click(TObject*) {
  if (playing == 1) cut_->stopPlaying();
  else startPlaying(false);
}

void TWMVjqForm::Button7Click(TObject*) {
  if (playing == 1) cut_->stopPlaying();
  else startPlaying(true);
}

// ---- picture, cut ------------------------------------------------------------------

void TWMVjqForm::Button3Click(TObject*) {
  const WmvCutRange range = editor_->planCut();
  // The question may have moved the head; the reader stands at the frame shown.
  cut_->drawBar();
  if (!range.ok || !MainForm) return;
  const AnsiString target = cut_->askTarget(MainForm->SaveDialog1, "wmv", "*.wmv|*.wmv");
  if (target.IsEmpty()) return;
  SetCurrentDirectoryW(Cp936ToWide(MainForm->appDir).c_str());
  cut_->runJob([&] {
    runWmvCut(wmvHelper(), wmvPath, target, range.startMs, range.endMs, *host_, editJobProgress());
    return AnsiString();
  });
}

// ---- TWMVhcForm --------------------------------------------------------------------

// The library keeps a list of its own for the merge: every change to the
// list box is made there first, and the list box follows only where the
// library took it.
class TWMVhcForm::Join : public JoinListTool {
public:
  explicit Join(TWMVhcForm& form) : list(form, {"wmv", "*.wmv|*.wmv"}, *this), form_(form) {}
  JoinList list;

  bool admit(const AnsiString& path, int) override { return form_.mergeJob_ && form_.mergeJob_->add(path); }
  bool remove(int line) override { return form_.mergeJob_ && form_.mergeJob_->remove(line); }
  int moveTo(int selected, int, bool up) override {
    return form_.mergeJob_ ? form_.mergeJob_->move(selected, up) : -1;
  }
  void cleared() override {
    if (form_.mergeJob_) form_.mergeJob_->clear();
  }
  bool joinable(const std::vector<AnsiString>&) override {
    return form_.mergeJob_ && JoinListTool::joinable(form_.mergeJob_->paths());
  }
  AnsiString countRefusal(int count) override { return wmvMergeCountRefusal(count); }
  JoinEnd join(const std::vector<AnsiString>&, const AnsiString& target) override {
    if (!form_.mergeJob_) return JoinEnd::NotStarted;  // the form closed behind the save dialog
    runWmvMerge(wmvHelper(), form_.mergeJob_->paths(), target, *form_.host_, editJobProgress());
    return JoinEnd::Ended;
  }

private:
  TWMVhcForm& form_;
};

TWMVhcForm::TWMVhcForm(TComponent* Owner) : TJoinListForm(Owner, "(工具)WMV合成.htm"), host_(new EditBoxHost) {
  LoadLayout("TWMVhcForm");
  join_.reset(new Join(*this));
  setJoinList(join_->list);
}

TWMVhcForm::~TWMVhcForm() { mergeJob_.reset(); }

void TWMVhcForm::FormShow(TObject*) {
  join_->list.show();
  ListBox1->Items()->Clear();
  mergeJob_.reset();
  mergeJob_.reset(new WmvMergeList(wmvHelper(), *host_));
}


void TWMVhcForm::FormClose(TObject* Sender, TCloseAction& Action) {
  TJoinListForm::FormClose(Sender, Action);
  mergeJob_.reset();
}

