// What the editors' forms share (see EditFormParts_win.h).
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "EditFormParts_win.h"
#include "MciDevice_win.h"

#include <mmsystem.h>

#include <atomic>
#include <memory>

#include "LxFramePictures.h"
#include "PictureNames.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

// ---- progress ----------------------------------------------------------------------

ExeJobProgress editJobProgress() {
  // The flag sits in a shared_ptr so the stage and step lambdas, and every copy of the returned
  // progress, see the same answer to whether the wait form has been shown for this job.
  auto shown = std::make_shared<bool>(false);
  ExeJobProgress p;
  p.stage = [shown](const AnsiString& label, int maximum) {
    // With no wait form the flag stays false, so step keeps answering true and the job runs
    // without a window.
    if (!WaitForm) return;
    if (!*shown) {
      *shown = true;
      // The first stage opens the window with its label and maximum; only later stages relabel and
      // reset the bar.
      showWaitForm(label, maximum);
      return;
    }
    if (!WaitForm->Visible()) return;  // closed by the user: the next step says so
    WaitForm->Label1->SetCaption(label);
    WaitForm->ProgressBar1->SetMax(maximum);
    WaitForm->ProgressBar1->SetPosition(0);
    WaitForm->Repaint();
  };
  p.relabel = [](const AnsiString& label) {
    if (WaitForm && WaitForm->Visible()) {
      WaitForm->Label1->SetCaption(label);
      WaitForm->Label1->Repaint();
    }
  };
  // Before the first stage every step goes on; after it the answer comes from waitFormStep, so a
  // window the user closed stays closed for the rest of the job.
  p.step = [shown](int position) { return !*shown || waitFormStep(position); };
  return p;
}

// ---- the preview timer ---------------------------------------------------------------------

namespace {
// The single timer's state lives at file scope and is shared by start, stop and isLiveTick.
UINT gTimerId = 0;
bool gPeriodSet = false;
// Set by the timer's callback thread and cleared on the GUI thread by tickDone, so at most one
// tick message is queued at a time.
std::atomic<bool> gTickInHand{false};

void CALLBACK previewTimerProc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  // exchange returns the old value, so only the call that turns the flag from false to true posts;
  // the timer id rides in wParam so isLiveTick can tell this timer's ticks from an earlier one's.
  if (!gTickInHand.exchange(true)) PostMessageW(reinterpret_cast<HWND>(user), kEditPreviewTick, id, 0);
}
}  // namespace

bool EditPreviewTimer::start(HWND target, int periodMs) {
  // Restarting kills any running timer and ends its period request first, so timeBeginPeriod and
  // timeEndPeriod stay paired.
  stop();
  TIMECAPS caps;
  if (periodMs < 1 || timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return false;
  // The 1 ms resolution request is recorded in gPeriodSet so stop ends it once and only when it
  // was granted.
  if (timeBeginPeriod(1) == TIMERR_NOCANDO) return false;
  gPeriodSet = true;
  // Cleared before the new timer exists so its first tick can post.
  gTickInHand = false;
  gTimerId = timeSetEvent(static_cast<UINT>(periodMs), 1, previewTimerProc, reinterpret_cast<DWORD_PTR>(target),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  if (gTimerId == 0) {
    // gTimerId is 0 here, so stop only ends the period request.
    stop();
    return false;
  }
  return true;
}

void EditPreviewTimer::stop() {
  // Both steps check their flag, so stop on a stopped timer does nothing.
  if (gTimerId) timeKillEvent(gTimerId);
  gTimerId = 0;
  if (gPeriodSet) timeEndPeriod(1);
  gPeriodSet = false;
}

bool EditPreviewTimer::isLiveTick(const TMessage& m) {
  // A tick still queued after stop, or one from a replaced timer, carries a zero or different id
  // and is not live.
  return m.Msg == kEditPreviewTick && gTimerId != 0 && static_cast<UINT>(m.WParam) == gTimerId;
}

// Ticks that fired while one was in hand were dropped, not queued; the next one after this posts
// again.
void EditPreviewTimer::tickDone() { gTickInHand = false; }

// ---- the preview's sound -----------------------------------------------------------------

bool EditPreviewSound::play(const AnsiString& wav, DWORD fromMs) {
  // Any device already open is closed first, so the object holds one device at most.
  close();
  // The code page 936 path becomes UTF-16 for the wide MCI call; element must outlive the open.
  const std::wstring element = Cp936ToWide(wav);
  MCI_OPEN_PARMSW open = {};
  open.lpstrDeviceType = L"waveaudio";
  open.lpstrElementName = element.c_str();
  if (MciDevice::open(open, MCI_WAIT | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT) != 0) return false;
  // device_ is set only after a successful open, so isOpen stays false on failure.
  device_ = open.wDeviceID;
  MCI_SET_PARMS ms = {};
  ms.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
  // Milliseconds format makes dwFrom below a time in ms, e.g. fromMs 2000 starts two seconds in;
  // the result of this set is not checked.
  mciSendCommandW(device_, MCI_SET, MCI_WAIT | MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&ms));
  MCI_PLAY_PARMS play = {};
  play.dwFrom = fromMs;
  MciDevice::start(device_, MCI_PLAY, MCI_FROM, reinterpret_cast<DWORD_PTR>(&play));
  return true;
}

void EditPreviewSound::close() {
  // device_ is zeroed so isOpen answers false afterwards.
  MciDevice::close(device_);
  device_ = 0;
}

// ---- the cut-range bar ---------------------------------------------------------------------

void ImageCutBarCanvas::rectangle(int x1, int y1, int x2, int y2, uint32_t pen, int penWidth, uint32_t brush) {
  TCanvas* c = image_.Canvas();
  // Pen and brush are set in full on every call, so nothing left from earlier drawing on the
  // canvas affects the bar.
  c->Pen.Color = pen;
  c->Pen.Width = penWidth;
  c->Pen.Mode = pmCopy;
  c->Brush.Color = brush;
  c->Brush.Style = bsSolid;
  c->Rectangle(x1, y1, x2, y2);
}

void ImageCutBarCanvas::line(int x1, int y1, int x2, int y2, uint32_t pen, int penWidth) {
  TCanvas* c = image_.Canvas();
  c->Pen.Color = pen;
  c->Pen.Width = penWidth;
  c->Pen.Mode = pmCopy;
  c->MoveTo(x1, y1);
  c->LineTo(x2, y2);
}

void drawCutBar(CutRangeBar& bar, TImage& image) {
  ImageCutBarCanvas canvas(image);
  // The bar draws itself through the canvas callbacks onto the image's bitmap; Invalidate then
  // repaints the control.
  bar.drawCutBar(canvas);
  image.Invalidate();
}

bool cutBarMouseDown(CutRangeBar* bar, int x, TImage& image, TEdit& frameBox) {
  if (!bar || !bar->mouseDown(x)) return false;
  drawCutBar(*bar, image);
  // dragFrame counts from 0 and the box from 1, so dragFrame 0 shows "1".
  frameBox.SetText(IntToStr(bar->dragFrame + 1));
  return true;
}

bool cutBarMouseMove(CutRangeBar* bar, int x, TImage& image, TEdit& frameBox) {
  if (!bar || !bar->dragging) return false;
  // The bar is redrawn only when mouseMove reports a change, but the frame box is set on every
  // move while dragging.
  if (bar->mouseMove(x)) drawCutBar(*bar, image);
  frameBox.SetText(IntToStr(bar->dragFrame + 1));
  return true;
}

// ---- the main window ---------------------------------------------------------------------

AnsiString editWorkingFolder() { return MainForm && MainForm->Edit2 ? MainForm->Edit2->Text() : AnsiString(); }

void refreshMainFileList() {
  if (MainForm && MainForm->FileListBox1) MainForm->FileListBox1->Update();
}

// Without a main window the bare name is returned.
AnsiString playerStubPath() { return MainForm ? MainForm->appDir + "play.dat" : AnsiString("play.dat"); }

void openEditHelp(const char* topic) {
  if (MainForm) openHelpTopic(*MainForm, topic);
}

AnsiString askFile(TOpenDialog& dialog, const char* defaultExt, const char* filter) {
  // The old name is cleared so a previous choice is not offered again; the folder is filled only
  // when empty, so a folder set earlier stays.
  dialog.FileName = "";
  dialog.DefaultExt = defaultExt;
  dialog.Filter = filter;
  if (dialog.InitialDir.IsEmpty()) dialog.InitialDir = editWorkingFolder();
  return dialog.Execute() ? dialog.FileName : AnsiString();
}

void clearEditImage(TImage& image) {
  TCanvas* canvas = image.Canvas();
  // Default pen and brush, then a rectangle over the whole image, paint the empty picture.
  canvas->Pen = TPen();
  canvas->Brush = TBrush();
  canvas->Rectangle(0, 0, image.Width(), image.Height());
  image.Invalidate();
}

void saveEditImagePicture(TImage& image) {
  if (!MainForm) return;
  TSaveDialog& dialog = *MainForm->SaveDialog1;
  dialog.FileName = "";
  dialog.DefaultExt = "";
  dialog.Filter = "*.bmp;*jpg|*.bmp;*.jpg";
  if (!dialog.Execute()) return;
  const PictureFile file = currentFramePicture(dialog.FileName);
  TBitmap picture;
  picture.Assign(*image.Picture()->Bitmap());
  // The picture is a copy converted to 24 bits, so the image's own bitmap keeps its format.
  picture.SetPixelFormat(pf24bit);
  std::vector<uint8_t> bytes;
  pictureBytes(picture, file.kind, bytes);
  if (!replacePictureFile(file.path, bytes.data(), bytes.size())) ShowMessage("保存失败");
}

bool replaceSourceFile(const AnsiString& newFile, const AnsiString& source) {
  // The flags let an existing source be replaced, let the move fall back to a copy across volumes,
  // and make the call return only once the move is flushed.
  return MoveFileExW(Cp936ToWide(newFile).c_str(), Cp936ToWide(source).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}
