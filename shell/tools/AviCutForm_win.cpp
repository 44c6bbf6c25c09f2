// TAVIjqForm ("AVI截取"); see AviCutForm_win.h. The rules are edit/AviCut,
// the cut edit/AviCutWriter_win, the bar edit/CutRangeBar; this file holds
// the AVIFile objects, draws the frames and answers the controls.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "AviCutForm_win.h"

#include <mmsystem.h>

#include <cmath>
#include <vector>

#include "AviStreamWriter_win.h"
#include "EditFormParts_win.h"
#include "LxCut.h"
#include "MciDevice_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {
// Used only as the editor's title in the control set built by the constructor.
const char kAviCutTitle[] = "AVI截取";
// Part one of the question asked in Button3Click; it is joined with the seconds from
// aviCutQuestionSeconds and then kKeyFrameQuestion2.
const char kKeyFrameQuestion1[] =
    "    现在定义的截取范围不是从关键帧开始的,和关键帧相差";
const char kKeyFrameQuestion2[] =
    "秒,这样截取后得到的文件前面几秒图像质量可能会变差一些(但不一定能看出来),本软件可以自动把开始位置往前面移动几秒到"
    "关键帧位置再截取,这样就没有前几秒截取后图像质量变化的问题。\r\n"
    "    是否要本软件自动从关键帧开始截取？如果开始位置差几秒没关系建议选是,如果截取位置是精确到帧的请选否,"
    "如果不清楚区别可以两个都试一下看效果。";
}  // namespace

// The control lists below copy the component pointer values at this moment, so LoadLayout has to
// run first to set them.
TAVIjqForm::TAVIjqForm(TComponent* Owner) : TCutBarEditorForm(Owner) {
  LoadLayout("TAVIjqForm");
  CutEditorControls c{.title = kAviCutTitle, .helpTopic = "(工具)AVI截取.htm", .picture = Image1, .pictureBox = ScrollBox1,
                      .frameBox = Edit1, .playButton = Button8, .barImage = Image2, .barPanel = Panel1, .timeLabel = Label3};
  // Button9 (打开) and Button10 (定位) are not in fileControls; Button8 (播放/停止) and Button13 are not
  // in playLocked; Button10 is the only control in alwaysOn.
  c.fileControls = {Button1, Button2, Button3, Button5, Button6, Button7, Button8, Button11, Button12, Button13};
  c.playLocked = {Button1, Button2, Button3, Button5, Button6, Button7, Button9, Button10, Button11, Button12};
  c.alwaysOn = {Button10};
  CutSource source;
  // The time text is worked out from the frame, the stream's total length and its rate; before a
  // file is open, videoInfo is zeroed, so the length and rate are 0.
  source.timeText = [this](int frame) { return AnsiString(aviCutTimeText(frame, videoInfo.dwLength, rate()).c_str()); };
  // Moves straight to the frame whatever the CutMove is and reports success each time, even when
  // showFrame draws nothing.
  source.showFrameAt = [this](int frame, CutMove) {
    cut_->bar()->currentFrame = frame;
    showFrame();
    return true;
  };
  source.barReleased = [this] { showFrame(); };
  // Each timer tick moves one frame forward; on the last frame it stops playback instead of going
  // past the bar.
  source.playTick = [this] {
    CutRangeBar& bar = *cut_->bar();
    if (bar.currentFrame < bar.lastFrame) cut_->goTo(bar.currentFrame + 1, CutMove::Forward);
    else cut_->stopPlaying();
  };
  // cut_ is made last; the lambdas above use cut_ only when they are called, which happens after
  // it exists.
  cut_.reset(new CutEditor(*this, playing, std::move(c), std::move(source)));
}

// Playback stops before the streams are released, and AVIFileExit is called only when FormShow has
// called AVIFileInit, so the two stay paired.
TAVIjqForm::~TAVIjqForm() {
  cut_->stopPlaying();
  closeFile();
  if (aviInitialised_) AVIFileExit();
}

// Adds Label2, the two key-frame buttons and their handlers to the base form's members.
void TAVIjqForm::DeclareMembers(TFormBinder& b) {
  TCutBarEditorForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, Label2);
  LAYOUT_COMPONENT(b, Button11);
  LAYOUT_COMPONENT(b, Button12);
  LAYOUT_HANDLER(b, Button11Click);
  LAYOUT_HANDLER(b, Button12Click);
}

// ---- opening and closing -------------------------------------------------------------

double TAVIjqForm::rate() const {
  // Frames per second as a fraction, e.g. dwRate 30000 and dwScale 1001 give 29.97; the result is
  // 0 when no file is open, because videoInfo is zeroed then.
  return videoInfo.dwScale ? double(videoInfo.dwRate) / videoInfo.dwScale : 0.0;
}

void TAVIjqForm::showNothing() {
  // A one-frame bar, so the bar code always has a frame to point at when nothing is open.
  cut_->newBar(1);
  cut_->drawBar();
  cut_->showNothing();
}

// Clears old key frames and any open file each time the form is shown; when the opener has set
// fileName, the file is opened through the 打开 path, otherwise the form shows an empty view.
void TAVIjqForm::FormShow(TObject*) {
  keyFrames.frames.clear();
  cut_->newBar(1);
  if (!aviInitialised_) {
    AVIFileInit();
    aviInitialised_ = true;
  }
  closeFile();
  playing = 0;
  cut_->resetTimeLabel("00:00:00/00:00:00");
  cut_->drawBar();
  if (!fileName.IsEmpty()) {
    Button9Click(this);
    return;
  }
  showNothing();
}

void TAVIjqForm::closeFile() {
  // Releases in reverse order of opening (frame reader, streams, file), then nulls every handle
  // and zeroes videoInfo, so calling it twice does nothing and rate() returns 0.
  if (frameReader) AVIStreamGetFrameClose(frameReader);
  if (audioStream) AVIStreamRelease(audioStream);
  if (videoStream) AVIStreamRelease(videoStream);
  if (aviFile) AVIFileRelease(aviFile);
  frameReader = nullptr;
  audioStream = videoStream = nullptr;
  aviFile = nullptr;
  videoInfo = AVISTREAMINFOA{};
}

void TAVIjqForm::buildKeyFrameList() {
  keyFrames = aviKeyFrames(fileName, videoStream);
}

void TAVIjqForm::Button9Click(TObject*) {
  // Each failure below goes through refuse, which names the file, releases whatever was already
  // opened and goes back to the empty one-frame view.
  if (!cut_->chooseFile(fileName, MainForm ? MainForm->OpenDialog1 : nullptr, "avi", "*.avi|*.avi")) return;
  closeFile();
  auto refuse = [&](const char* what) {
    ShowMessage(fileName + what);
    closeFile();
    showNothing();
  };
  if (AVIFileOpenA(&aviFile, fileName.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
    // Cleared so that closeFile does not release a file that was never opened.
    aviFile = nullptr;
    refuse("打开AVI文件失败");
    return;
  }
  // The audio stream is optional: without one, the file still opens with audioStream left null.
  if (AVIFileGetStream(aviFile, &audioStream, streamtypeAUDIO, 0) != 0) audioStream = nullptr;
  if (AVIFileGetStream(aviFile, &videoStream, streamtypeVIDEO, 0) != 0) {
    videoStream = nullptr;
    refuse("提取失败");
    return;
  }
  // A zero rate, scale or length is refused, and so is a length above INT32_MAX, because the bar
  // and frame numbers are int.
  if (AVIStreamInfoA(videoStream, &videoInfo, sizeof videoInfo) != 0 || videoInfo.dwRate == 0 ||
      videoInfo.dwScale == 0 || videoInfo.dwLength == 0 || videoInfo.dwLength > INT32_MAX) {
    refuse("获取视频流信息失败");
    return;
  }
  buildKeyFrameList();
  // The decompressor's own output format is tried first; if that fails, 32-bit RGB at the frame
  // size is asked for, e.g. 640x480 gives biSizeImage 640*480*4 = 1228800. frameReader can still
  // be null after both tries, and then showFrame draws nothing.
  frameReader = AVIStreamGetFrameOpen(videoStream, nullptr);
  if (!frameReader) {
    BITMAPINFOHEADER want{};
    want.biSize = sizeof want;
    want.biWidth = videoInfo.rcFrame.right;
    want.biHeight = videoInfo.rcFrame.bottom;
    want.biPlanes = 1;
    want.biBitCount = 32;
    want.biCompression = BI_RGB;
    want.biSizeImage = DWORD(int64_t(want.biWidth) * want.biHeight * 4);
    frameReader = AVIStreamGetFrameOpen(videoStream, &want);
  }
  // Integer division: 30000/1001 gives 29, which is used only for the play period.
  framesPerSecond = int(videoInfo.dwRate / videoInfo.dwScale);
  const int w = videoInfo.rcFrame.right - videoInfo.rcFrame.left, h = videoInfo.rcFrame.bottom - videoInfo.rcFrame.top;
  // A width or height that is empty or negative is passed as 1.
  cut_->fitPicture(w > 0 ? w : 1, h > 0 ? h : 1, true);
  // The bar spans dwLength frames: the head, tail and current frame start at 0, and lastFrame is
  // dwLength-1.
  CutRangeBar& bar = cut_->newBar(int(videoInfo.dwLength));
  bar.headFrame = bar.tailFrame = 0;
  bar.currentFrame = 0;
  bar.lastFrame = int(videoInfo.dwLength) - 1;
  showFrame();
  cut_->frameChanged();
  cut_->showOpened(fileName);
  Label1->SetCaption("总帧数:" + IntToStr(int(videoInfo.dwLength)));
}

// The cut reads the file, its streams and the decompressor: the job's hold
// (CutEditor::runJob) keeps this and "打开" from releasing them under it.
void TAVIjqForm::FormClose(TObject*, TCloseAction&) {
  // Playback stops before the handles are released, so a tick cannot reach showFrame with a file
  // half closed.
  cut_->stopPlaying();
  closeFile();
  cut_->closed();
  keyFrames.frames.clear();
}

// ---- frames ------------------------------------------------------------------------

// The current frame drawn 1:1 into Image1's bitmap; nothing when it does
// not decompress, is damaged or is twice the screen in either way.
void TAVIjqForm::showFrame() {
  const int current = cut_->bar()->currentFrame;
  // The box shows the frame number counted from 1, even when the frame cannot be drawn.
  Edit1->SetText(IntToStr(current + 1));
  if (!frameReader) return;
  // Bar frames count from 0, so they are offset by the stream's first frame position.
  const LONG base = aviFirstFramePosition(videoStream, videoInfo);
  auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(frameReader, base + current));
  if (!dib) return;
  const int64_t at = dibPixelOffset(dib, SIZE_MAX / 2);
  // A negative offset means dibPixelOffset rejected the header, and nothing is drawn.
  if (at < 0) return;
  const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  // A negative biHeight marks a top-down DIB, and its size is the absolute value, e.g. -480 gives
  // 480.
  const int w = h->biWidth, ht = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  // On a 1920x1080 screen, frames 3840 wide or 2160 high or more are skipped.
  if (w >= 2 * GetSystemMetrics(SM_CXSCREEN) || ht >= 2 * GetSystemMetrics(SM_CYSCREEN)) return;
  TBitmap* shown = Image1->Picture()->Bitmap();
  shown->SetSize(w, ht);
  // The source and target rectangles are the same size, so the copy is 1:1 with no scaling.
  StretchDIBits(static_cast<HDC>(shown->DC()), 0, 0, w, ht, 0, 0, w, ht, dib + at,
                reinterpret_cast<const BITMAPINFO*>(dib), DIB_RGB_COLORS, SRCCOPY);
  // Batched GDI drawing is finished before the image is asked to repaint.
  GdiFlush();
  Image1->Invalidate();
}

void TAVIjqForm::Button5Click(TObject*) { cut_->previousFrame(); }
void TAVIjqForm::Button6Click(TObject*) { cut_->nextFrame(); }

void TAVIjqForm::Button11Click(TObject*) {
  const int current = cut_->bar()->currentFrame;
  // The search starts one frame back, because prevKeyFrame can return the frame it is given; at
  // frame 0 nothing is searched, and -1 means there is no key frame to go to.
  const int32_t k = current > 0 ? prevKeyFrame(current - 1) : -1;
  if (k >= 0) cut_->goTo(k, CutMove::Jump);
}

void TAVIjqForm::Button12Click(TObject*) {
  const CutRangeBar& bar = *cut_->bar();
  // The search starts one frame after the current one; -1 means no move.
  const int32_t k = bar.currentFrame + 1 < bar.lastFrame ? nextKeyFrame(bar.currentFrame + 1) : -1;
  if (k >= 0) cut_->goTo(k, CutMove::Jump);
}

void TAVIjqForm::Button10Click(TObject*) {
  // With no stream open, the length passed is 0.
  cut_->locate(aviTypedFrame(Edit1->Text().c_str(), videoStream ? int32_t(videoInfo.dwLength) : 0));
}

// ---- playback ----------------------------------------------------------------------

void TAVIjqForm::Button8Click(TObject*) {
  // The same button starts and stops playback.
  if (playing == 1) {
    cut_->stopPlaying();
    return;
  }
  if (!videoStream) return;
  // A stream of less than a frame a second plays at its own period.
  const double r = rate();
  // For example, 25 fps gives 40 ms and 29.97 fps gives 1000/29 = 34 ms. A rate of 0.5 makes
  // framesPerSecond 0 and the period floor(1000/0.5) = 2000 ms, capped at 60000 ms.
  const int period = framesPerSecond > 0 ? 1000 / framesPerSecond
                                         : (r > 0 ? int(std::min(60000.0, std::floor(1000.0 / r))) : 0);
  cut_->startPlaying(period, Button8);
}

// ---- preview, picture, cut ----------------------------------------------------------

void TAVIjqForm::Button7Click(TObject*) {
  const CutRangeBar& bar = *cut_->bar();
  // The preview plays only the chosen head..tail range through MCI avivideo; MCI_WAIT blocks until
  // it ends, and the device is closed whether the play worked or not.
  if (!cut_->rangeChosen(bar.headFrame, bar.tailFrame)) return;
  const std::wstring element = Cp936ToWide(fileName);
  MCI_OPEN_PARMSW open{};
  open.lpstrDeviceType = L"avivideo";
  open.lpstrElementName = element.c_str();
  const MCIERROR e = MciDevice::open(open, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT);
  if (e != 0) {
    char text[256] = "";
    mciGetErrorStringA(e, text, sizeof text);
    ShowMessage(AnsiString("打开多媒体设备失败:") + text);
    return;
  }
  MCI_PLAY_PARMS play{};
  play.dwFrom = DWORD(bar.headFrame);
  play.dwTo = DWORD(bar.tailFrame);
  if (mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_FROM | MCI_TO | MCI_WAIT, DWORD_PTR(&play)) != 0)
    ShowMessage("试放失败");
  MciDevice::close(open.wDeviceID);
}

bool TAVIjqForm::writeCut(const AnsiString& path, int32_t first, int32_t last, bool startAtKeyFrame) {
  // Hands the open handles, stream info and key-frame list to the writer; each progress position
  // is passed on to waitFormStep.
  AviCutSource s;
  s.video = videoStream;
  s.audio = audioStream;
  s.frames = frameReader;
  s.videoInfo = videoInfo;
  s.keys = &keyFrames;
  return writeAviCut(s, path.c_str(), first, last, startAtKeyFrame, [](int position) { return waitFormStep(position); });
}

void TAVIjqForm::Button3Click(TObject*) {
  const int head = cut_->bar()->headFrame, tail = cut_->bar()->tailFrame;
  if (!cut_->rangeChosen(head, tail)) return;
  bool atKey = false;
  // prevKeyFrame can return head itself; the question is asked only when an earlier key frame
  // exists, e.g. head 130 with key frame 100. Otherwise the cut starts at head without asking.
  const int32_t k = prevKeyFrame(head);
  if (k >= 0 && k != head) {
    const AnsiString question =
        AnsiString(kKeyFrameQuestion1) + IntToStr(aviCutQuestionSeconds(head, k, rate())) + kKeyFrameQuestion2;
    atKey = Application->MessageBox(question, "Vidorra", MB_YESNO) == IDYES;
  }
  const AnsiString target = cut_->askTarget(MainForm ? MainForm->SaveDialog1 : nullptr, "avi", "*.avi|*.avi");
  if (target.IsEmpty()) return;
  // When the first delete fails, the file's attributes are set to normal (which clears read-only)
  // and the delete is tried again.
  if (FileExists(target) && !DeleteFile(target)) {
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFile(target);
  }
  refreshMainFileList();
  // If the old file still exists, the cut is not started.
  if (FileExists(target)) {
    ShowMessage("无法覆盖 " + target);
    return;
  }
  // The job captures head, tail, atKey and target by reference and returns the text for its
  // outcome.
  cut_->runJob([&] {
    showWaitForm("开始保存", 100);
    return AnsiString(writeCut(target, head, tail, atKey) ? "截取完成" : "保存AVI文件失败");
  });
}

