// The recording browser on the main window: a click in the working folder's
// list makes that file the current recording and shows it (status line,
// first frame, the generate page for an .lx recording), offers to finish or
// repair what a direct recording left unfinished, and takes an EXE with a
// damaged tail through its repair questions first. What is shown comes from
// RecordingView (portable, tested natively); this file puts it into the
// controls and reads the AVI and WMV facts from their Windows components.
#include "MainForm_win.h"  // winsock2.h before windows.h

#include <vfw.h>

#include <memory>

#include "AvwFinish.h"
#include "BmpHeader_win.h"
#include "Canvas.h"
#include "ExwFinish.h"
#include "FrameCaptions.h"
#include "MainFormJob_win.h"
#include "RecordingBrowser_win.h"
#include "RecordingNames.h"
#include "RecordingView.h"
#include "SysUtils.h"
#include "WaitForm_win.h"
#include "WmvLibrary_win.h"

namespace {

const char kTitle[] = "Vidorra";
// These are COLORREF values (0x00BBGGRR): 0x8000 is mid green, 255 is pure red.
const TColor kPresent = 0x8000, kMissing = 255;  // "有" green, "无" red

// Messages in boxes, questions as Yes/No boxes titled "Vidorra".
class BoxHost : public BrowserHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
  // Only IDYES counts as yes; any other return of the box is taken as no.
  bool ask(const AnsiString& question) override {
    return Application->MessageBox(question, kTitle, MB_YESNO) == IDYES;
  }
};

// The same Yes/No box as BoxHost::ask, for the questions this file asks itself rather than through
// a host.
bool askYesNo(const AnsiString& question) { return Application->MessageBox(question, kTitle, MB_YESNO) == IDYES; }

// The first frame's pixels behind a BITMAPINFOHEADER (and its palette), drawn
// 1:1 into the preview when the header is one a picture can have here.
void takeFirstFrame(TBitmap& preview, const BITMAPINFOHEADER* h) {
  // A header that fails firstFrameFits (its bit count, or a size measured against the screen's)
  // leaves the preview bitmap as it was.
  if (!firstFrameFits(h->biBitCount, h->biWidth, h->biHeight, GetSystemMetrics(SM_CXSCREEN),
                      GetSystemMetrics(SM_CYSCREEN)))
    return;
  const int w = h->biWidth, ht = h->biHeight;
  preview.SetSize(w, ht);
  // The pixels follow the header and, for bit counts that carry one, its palette;
  // firstFrameBitsOffset gives that distance from the header's start.
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(h) + firstFrameBitsOffset(h->biBitCount);
  // Source and destination rectangles are both w x ht, so StretchDIBits copies without scaling;
  // DIB_RGB_COLORS reads any palette entries as RGB values.
  StretchDIBits(static_cast<HDC>(preview.DC()), 0, 0, w, ht, 0, 0, w, ht, bits,
                reinterpret_cast<const BITMAPINFO*>(h), DIB_RGB_COLORS, SRCCOPY);
  // Completes the thread's batched GDI drawing so the bitmap holds the pixels before anything
  // reads it.
  GdiFlush();
}

}  // namespace

// Registers with the binder the components and handlers that the browser code names.
void TMainForm::declareBrowserMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, StatusBar1);
  LAYOUT_COMPONENT(b, Edit7);
  LAYOUT_COMPONENT(b, Edit10);
  LAYOUT_COMPONENT(b, Edit11);
  LAYOUT_COMPONENT(b, Edit12);
  LAYOUT_COMPONENT(b, Edit13);
  LAYOUT_COMPONENT(b, Label13);
  LAYOUT_COMPONENT(b, Label26);
  LAYOUT_COMPONENT(b, Label30);
  LAYOUT_COMPONENT(b, Label31);
  LAYOUT_COMPONENT(b, Label32);
  LAYOUT_COMPONENT(b, RadioButton18);
  LAYOUT_COMPONENT(b, RadioButton19);
  LAYOUT_COMPONENT(b, RadioButton20);
  LAYOUT_COMPONENT(b, RadioButton21);
  LAYOUT_COMPONENT(b, RadioButton26);
  LAYOUT_COMPONENT(b, RadioButton27);
  LAYOUT_COMPONENT(b, RadioButton28);
  LAYOUT_COMPONENT(b, CheckBox4);
  LAYOUT_COMPONENT(b, CheckBox14);
  LAYOUT_HANDLER(b, FileListBox1Click);
  LAYOUT_HANDLER(b, RadioButton20Click);
  LAYOUT_HANDLER(b, RadioButton21Click);
}

// ---- the facts of every status line ----------------------------------------------

float TMainForm::fileSizeKB(const AnsiString& path) { return static_cast<float>(::fileSizeKB(path)); }

// FILE_SHARE_WRITE lets the file be opened even while another handle has it open for writing.
AnsiString TMainForm::fileCreationText(const AnsiString& path) {
  HANDLE f = CreateFileW(Cp936ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return "-1";
  FILETIME created, local;
  SYSTEMTIME t;
  // The chain stops at the first failing call; the handle is closed either way, and any failure
  // gives "-1" like a failed open.
  const bool ok = GetFileTime(f, &created, nullptr, nullptr) && FileTimeToLocalFileTime(&created, &local) &&
                  FileTimeToSystemTime(&local, &t);
  CloseHandle(f);
  if (!ok) return "-1";
  // The UTC creation time has been turned into local time; creationTimeText formats it to the
  // minute.
  return creationTimeText(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

// ---- the list --------------------------------------------------------------------

namespace {

// The int cast drops the fraction of the size: 1234.9 KB is passed as 1234.
AnsiString fileFacts(TMainForm& f, const AnsiString& path) {
  return fileFactsText(static_cast<int>(f.fileSizeKB(path)), f.fileCreationText(path));
}

// What moving the trial bar does (its change handler, the preview's): for
// the kinds other than .lx only the preview is drawn again.
void redrawTrialFrame(TMainForm& f) {
  if (f.TrackBar1->OnChange) f.TrackBar1->OnChange(f.TrackBar1);
  else f.drawPreview();
}

// The trial bar of every kind but .lx: disabled with maximum 1, and the
// preview redrawn from previewBitmap.
void leaveTrialBar(TMainForm& f) {
  f.TrackBar1->SetEnabled(false);
  f.TrackBar1->SetMax(1);
  redrawTrialFrame(f);
}

// Declared ahead so the click handler can dispatch to them before their definitions.
void finishOrRepairExw(TMainForm& f);
void finishAvw(TMainForm& f);
void selectExe(TMainForm& f);
bool showLx(TMainForm& f);

}  // namespace

void TMainForm::FileListBox1Click(TObject* Sender) {
  // While a progress-window job runs the list is not a way into a second one.
  if (mainFormJobRunning()) return;
  const AnsiString selected = FileListBox1->FileName();
  if (selected.IsEmpty()) return;
  // Clicking the file that is already current skips the whole dispatch, so an unfinished recording
  // is not asked about again; an .lx only returns to the generate page.
  if (selected != currentFile) {
    // currentFile is set before the helpers run, since they all read it, and it stays set even
    // when the user declines or a job fails.
    currentFile = selected;
    switch (recordingKindOf(currentFile)) {
      case RecordingKind::UnfinishedExe:
        finishOrRepairExw(*this);
        return;
      case RecordingKind::UnfinishedAvi:
        finishAvw(*this);
        return;
      case RecordingKind::Avi:
      case RecordingKind::Wmv:
        PageControl1->SetActivePageIndex(0);
        if (recordingKindOf(currentFile) == RecordingKind::Avi) showAviInfo(currentFile);
        else showWmvInfo(currentFile);
        redrawTrialFrame(*this);
        TrackBar1->SetMax(1);
        TrackBar1->SetEnabled(false);
        return;
      case RecordingKind::Exe:
        selectExe(*this);
        return;
      case RecordingKind::Lx:
        // A failed .lx view returns here, leaving page 0 that showLx selected instead of the
        // generate page.
        if (!showLx(*this)) return;
        break;
    }
  }
  if (hasLxExtension(currentFile)) PageControl1->SetActivePageIndex(1);
}

namespace {

// exwNeedsRepair returning 0 leads to finishing the recording in place; any other value leads to a
// repair written to a new EXE the user names, with the unfinished file left behind.
void finishOrRepairExw(TMainForm& f) {
  // The status line shows size and creation time while the questions are open.
  f.StatusBar1->SetSimpleText(fileFacts(f, f.currentFile));
  WaitFormHost host;
  const AnsiString exw = f.currentFile;
  if (exwNeedsRepair(exw, host) == 0) {
    if (!askYesNo("此EXE录像还未最后完成,现在要完成它吗?")) {
      leaveTrialBar(f);
      return;
    }
    ExwFinishOptions options;
    options.soundCodec = f.playSettings.soundCodec;
    options.clickSoundFolder = f.appDir;
    // Each stage's text goes to the wait form's label as the job proceeds.
    options.showStage = setWaitFormLabel;
    bool done;
    {
      // The job object lives only for this block, so the result messages below come after it has
      // ended and after renewWaitForm.
      MainFormJob job(f);
      showWaitForm("开始准备完成", 100);
      done = finishExwRecording(exw, liveSoundFileName(exw), options, host);
      renewWaitForm();
    }
    if (done) {
      ShowMessage("完成EXE成功");
      f.FileListBox1->Update();
    } else {
      ShowMessage("完成EXE失败");
    }
  } else {
    if (!askYesNo("未完成的录像,是否进行修复?")) {
      leaveTrialBar(f);
      return;
    }
    // The proposed name prefixes "修复" to the EXE name derived from the unfinished file, in the
    // working folder shown in Edit2.
    f.SaveDialog1->FileName = "修复" + ExtractFileName(exeNameFor(exw));
    f.SaveDialog1->DefaultExt = "exe";
    f.SaveDialog1->Filter = "*.exe|*.exe";
    f.SaveDialog1->InitialDir = f.Edit2->Text();
    if (!f.SaveDialog1->Execute()) {
      leaveTrialBar(f);
      return;
    }
    const AnsiString live = liveSoundFileName(exw);
    ExwRepairOptions options;
    options.stubPath = f.appDir + "play.dat";
    options.playerSize = f.exeTrailer.playerSize;
    options.playSettings = f.playSettings;
    options.trailer = f.exeTrailer;
    options.showStage = setWaitFormLabel;
    AnsiString written;
    {
      MainFormJob job(f);
      showWaitForm("开始准备修复", 100);
      // A live sound file that does not exist is passed as an empty name; a non-empty result is
      // the path reported to the user, an empty one means failure.
      written = repairExwRecording(exw, FileExists(live) ? live : AnsiString(), f.SaveDialog1->FileName, options, host);
      renewWaitForm();
    }
    if (!written.IsEmpty()) {
      ShowMessage("修复成功,保存为" + written + ",查看确认修复后再手工删除此未完成文件");
      f.FileListBox1->Update();
    } else {
      ShowMessage("修复失败");
    }
  }
  // Both job branches end with no trial frames and an empty status line; the branches the user
  // declined return earlier through leaveTrialBar, which keeps the status line.
  f.TrackBar1->SetMax(1);
  f.TrackBar1->SetEnabled(false);
  f.StatusBar1->SetSimpleText("");
}

// The same shape as the EXE case with a single question: an unfinished AVI is only finished in
// place, with no repair path.
void finishAvw(TMainForm& f) {
  f.StatusBar1->SetSimpleText(fileFacts(f, f.currentFile));
  if (!askYesNo("此AVI录像还未最后完成,现在要完成它吗?")) {
    leaveTrialBar(f);
    return;
  }
  WaitFormHost host;
  bool done;
  {
    MainFormJob job(f);
    showWaitForm("开始准备完成", 100);
    done = finishAvwRecording(f.currentFile, liveSoundFileName(f.currentFile), f.appDir, host);
    renewWaitForm();
  }
  if (done) {
    ShowMessage("完成AVI成功");
    f.FileListBox1->Update();
  } else {
    ShowMessage("完成AVI失败");
  }
  f.TrackBar1->SetMax(1);
  f.TrackBar1->SetEnabled(false);
  f.StatusBar1->SetSimpleText("");
}

// The page and trial bar are reset before selectExeRecording, which may ask its questions through
// BoxHost; when it says not to show, they stay reset and the preview is untouched.
void selectExe(TMainForm& f) {
  f.PageControl1->SetActivePageIndex(0);
  f.TrackBar1->SetEnabled(false);
  f.TrackBar1->SetMax(1);
  BoxHost host;
  const ExeSelection sel = selectExeRecording(f.currentFile, host);
  if (!sel.show) return;
  f.showExeInfo(f.currentFile);
  redrawTrialFrame(f);
  // The upgrade is offered only after the recording's facts and picture are shown.
  if (sel.offerUpgrade && askYesNo(kExeUpgradeQuestion)) {
    // The upgrade belongs to the Edit menu's item; the list only starts it.
    if (TMenuItem* upgrade = dynamic_cast<TMenuItem*>(f.FindComponent("EXE5"))) upgrade->Click();
  }
}

// viewLxRecordingFile fills view and the preview bitmap; a false return here keeps
// FileListBox1Click from switching to the generate page.
bool showLx(TMainForm& f) {
  BoxHost host;
  LxView view;
  if (!viewLxRecordingFile(f.currentFile, fileFacts(f, f.currentFile), view, *f.previewBitmap, host)) {
    f.PageControl1->SetActivePageIndex(0);
    f.TrackBar1->SetEnabled(false);
    f.TrackBar1->SetMax(1);
    return false;
  }
  const LxHeader& h = view.header;
  // A recording of no frames has no frame to step to.
  f.TrackBar1->SetEnabled(h.frameCount > 0);
  f.PageControl3->SetEnabled(true);
  f.PageControl3->SetActivePageIndex(0);
  f.Edit10->SetText(IntToStr(h.frameCount));
  f.Label26->SetCaption("总帧数:" + IntToStr(h.frameCount));
  f.Edit11->SetText(IntToStr(h.width));
  f.Edit12->SetText(IntToStr(h.height));
  // With no known rate Edit7 keeps its previous text; with one, the AVI output (RadioButton20)
  // gets the AVI form of the rate.
  if (view.rateKnown) {
    f.Label13->SetCaption(view.fpsText + "帧/秒");
    f.Edit7->SetText(f.RadioButton20->Checked() ? view.aviFpsText : view.fpsText);
  } else {
    f.Label13->SetCaption("");
  }
  f.StatusBar1->SetSimpleText(view.status);
  // Only a hasCursor of exactly 1 enables the cursor options; any other value unchecks and
  // disables them.
  const bool cursor = h.hasCursor == 1;
  if (!cursor) f.CheckBox14->SetChecked(false);
  f.CheckBox14->SetEnabled(cursor);
  f.Edit13->SetEnabled(cursor);
  // The caption is drawn into previewBitmap itself, before drawPreview, and only when a frame was
  // read.
  if (view.hasFrame && f.CheckBox10->Checked()) {
    drawCustomInfo(*f.previewBitmap, f.customInfo);
  }
  // Read after the view drew into the bitmap, and needed before the RadioButton20/21 handlers
  // below, which test it for pf8bit.
  f.filePixelFormat = static_cast<uint8_t>(f.previewBitmap->PixelFormat());
  f.drawPreview();
  // The maximum is the last frame index: 10 frames give 0..9; no frames give 0 with the bar
  // already disabled.
  f.TrackBar1->SetMax(h.frameCount > 0 ? h.frameCount - 1 : 0);
  f.TrackBar1->SetPosition(0);
  // Running the checked output's handler again sets the colour choices for this recording's pixel
  // format.
  if (f.RadioButton20->Checked()) f.RadioButton20Click(&f);
  else f.RadioButton21Click(&f);

  // kind is used as 1-3, indexing the side files, radio buttons and labels at kind - 1, so
  // lxSoundSideKind's result must stay in that range.
  const int kind = lxSoundSideKind(h.soundSource);
  const LxSideFiles side = lxSideFiles(f.currentFile);
  // The sound box is ticked when the side file of the recording's own sound kind exists; all three
  // marks are shown below regardless.
  f.CheckBox4->SetChecked(side.exists[kind - 1]);
  TRadioButton* kinds[3] = {f.RadioButton26, f.RadioButton27, f.RadioButton28};
  kinds[kind - 1]->SetChecked(true);
  for (int k = 1; k <= 3; ++k) showSideFileMark(f, k, side.exists[k - 1]);
  return true;
}

}  // namespace

// Existence is checked on the side file name soundSideFileName gives for currentFile and kind.
void showSideFileMark(TMainForm& f, int kind) {
  showSideFileMark(f, kind, FileExists(f.soundSideFileName(f.currentFile, kind)));
}

void showSideFileMark(TMainForm& f, int kind, bool exists) {
  // kind must be 1-3: kind 1 is Label30, kind 3 is Label32.
  TLabel* const labels[3] = {f.Label30, f.Label31, f.Label32};
  TLabel* label = labels[kind - 1];
  label->SetCaption(exists ? "有" : "无");
  label->Font()->Color = exists ? kPresent : kMissing;
  label->FontChanged();
}

// ---- the generate page's output choice -----------------------------------------------

void TMainForm::RadioButton20Click(TObject* Sender) {
  // An AVI of an 8-bit recording keeps its 256 colours.
  const bool eightBit = filePixelFormat == pf8bit;
  // For an 8-bit recording 256 colours is forced and the other choice disabled; otherwise both are
  // enabled and RadioButton19 is selected, replacing any earlier pick.
  RadioButton18->SetEnabled(true);
  RadioButton19->SetEnabled(!eightBit);
  (eightBit ? RadioButton18 : RadioButton19)->SetChecked(true);
}

void TMainForm::RadioButton21Click(TObject* Sender) {
  const bool eightBit = filePixelFormat == pf8bit;
  // The other output locks both choices for an 8-bit recording, leaving 256 colours checked;
  // otherwise both are enabled with RadioButton19 selected.
  RadioButton18->SetEnabled(!eightBit);
  RadioButton19->SetEnabled(!eightBit);
  (eightBit ? RadioButton18 : RadioButton19)->SetChecked(true);
}

// ---- properties of the foreign and self-playing kinds ------------------------------

void TMainForm::showAviInfo(const AnsiString& path) {
  // A digit appended to this text tells which step failed: 1 no stream information, 2 no frame 0,
  // 3 no frame decoder, 4 an exception.
  const AnsiString noFrame =
      "提取首帧失败,使用有的AVI编码器可能就会有此问题,如果可以正常播放不需要理会此提示,如果无法正常播放请使用其它AVI压缩设置(编码器)";
  // Each path out after AVIFileInit releases what it opened, in reverse order, and then calls
  // AVIFileExit.
  AVIFileInit();
  PAVIFILE file = nullptr;
  PAVISTREAM stream = nullptr;
  PGETFRAME frames = nullptr;
  if (AVIFileOpenW(&file, Cp936ToWide(path).c_str(), OF_READ | OF_SHARE_DENY_NONE, nullptr) != 0) {
    ShowMessage("打开AVI文件失败");
    AVIFileExit();
    return;
  }
  // Takes the file's first video stream (index 0).
  if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != 0) {
    ShowMessage("提取失败");
    AVIFileRelease(file);
    AVIFileExit();
    return;
  }
  AVISTREAMINFOW info = {};
  if (AVIStreamInfoW(stream, &info, sizeof info) != 0) {
    // Without the stream's information there is no width to test: no frame.
    ShowMessage(noFrame + " 1");
  } else {
    AviStreamFacts facts;
    facts.rate = info.dwRate;
    facts.scale = info.dwScale;
    facts.length = info.dwLength;
    facts.frameRight = info.rcFrame.right;
    facts.frameBottom = info.rcFrame.bottom;
    // The header's length and AVIStreamLength are both passed, and aviStatusLine chooses from
    // them.
    facts.streamLength = AVIStreamLength(stream);
    StatusBar1->SetSimpleText(aviStatusLine(facts, fileFacts(*this, path)));
    // The status line is already set; an odd width only skips the first frame.
    if (info.rcFrame.right % 2 != 0) {
      ShowMessage(
          "此AVI文件宽度是奇数,无法提取首帧,可能播放也会不正常(请播放试试)。强烈建议录制时请将录制范围宽度调整为偶数。");
    } else {
      try {
        // A null format asks for the decoder's default; if that is refused, a 32-bit plain header
        // of the frame's size, with its image size filled in, is asked for.
        frames = AVIStreamGetFrameOpen(stream, nullptr);
        if (!frames) {
          BmpInfo layout = BmpInfo::plain(info.rcFrame.right, info.rcFrame.bottom, 32);
          layout.sizeImage = layout.imageBytes();
          BITMAPINFOHEADER want = bitmapInfoHeader(layout);
          frames = AVIStreamGetFrameOpen(stream, &want);
        }
        if (!frames) {
          ShowMessage(noFrame + " 3");
        } else if (auto* h = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, 0))) {
          takeFirstFrame(*previewBitmap, h);
        } else {
          ShowMessage(noFrame + " 2");
        }
      } catch (const Exception&) {
        ShowMessage(noFrame + " 4");
      }
    }
  }
  // frames is opened only on some paths, while the stream and file are open on every path that
  // reaches here.
  if (frames) AVIStreamGetFrameClose(frames);
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  AVIFileExit();
}

void TMainForm::showWmvInfo(const AnsiString& path) {
  // Without WMV support nothing is read and the status line keeps its previous text.
  if (!wmvAvailable) {
    ShowMessage("此电脑上还没有安装wmv支持文件,本软件的wmv格式功能无法使用");
    return;
  }
  WmvFirstFrame first;
  // Only a result of 1 counts as success.
  if (wmvGetFirstVideoFrame(path, first) != 1) {
    ShowMessage("swfp error 1");
    return;
  }
  // first.frame may be null: the status line then shows a 0 x 0 size and no picture is taken.
  const BITMAPINFOHEADER* h = reinterpret_cast<const BITMAPINFOHEADER*>(first.frame);
  WmvFacts facts;
  facts.msPerFrame = first.msPerFrame;
  facts.bitRate = first.bitRate;
  facts.frameCount = first.frameCount;
  facts.width = h ? h->biWidth : 0;
  facts.height = h ? h->biHeight : 0;
  StatusBar1->SetSimpleText(wmvStatusLine(facts, fileFacts(*this, path)));
  if (h) takeFirstFrame(*previewBitmap, h);
  // Frees the frame after takeFirstFrame has copied its pixels into the preview, so h is not used
  // afterwards.
  wmvFreeFirstVideoFrame();
}

void TMainForm::showExeInfo(const AnsiString& path) {
  BoxHost host;
  ExeView view;
  viewExeRecordingFile(path, fileFacts(*this, path), view, *previewBitmap, host);
  // For a protected recording the preview is overwritten with white and the status text drawn in
  // red at (50, 20).
  if (view.protection) {
    // A protected recording is not read: its protection stands in its place.
    TCanvas& c = *previewBitmap->Canvas();
    c.Brush.Style = bsSolid;
    c.Brush.Color = clWhite;
    c.Pen.Color = clWhite;
    c.Pen.Width = 1;
    c.Pen.Mode = pmCopy;
    // The rectangle reaches one pixel past each edge so its white outline falls outside and the
    // whole bitmap is filled.
    c.Rectangle(-1, -1, previewBitmap->Width() + 1, previewBitmap->Height() + 1);
    c.Font.Name = "宋体";
    c.Font.Size = 12;
    c.Font.Color = clRed;
    c.Font.Style = 0;
    // A clear brush draws the text without a background box.
    c.Brush.Style = bsClear;
    c.TextOut(50, 20, view.status);
  }
  // An empty status leaves the previous status line in place.
  if (!view.status.IsEmpty()) StatusBar1->SetSimpleText(view.status);
}
