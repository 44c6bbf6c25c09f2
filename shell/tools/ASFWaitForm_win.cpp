// TASFWaitForm; see the header.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "ASFWaitForm_win.h"
#include "WaitForm_win.h"

#include <cstring>

#include "Canvas.h"
#include "DibHelpers.h"
#include "ExeContainer.h"
#include "ExeSound.h"
#include "ExeTools.h"
#include "FrameCaptions.h"
#include "LxFile.h"
#include "PictureHelpers.h"
#include "SysUtils.h"
#include "WmvExportProtocol.h"
#include "WmvFrameProducer.h"

namespace {

// Lets the sound unpacker and the frame producer report problems as message boxes.
class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// The click mark: circles of radius 20 (a double click) and 15 around the
// click, pen width 2, no fill.
void drawClickMark(TBitmap& picture, const WmvClickMark& c) {
  HDC dc = static_cast<HDC>(picture.DC());
  HPEN pen = CreatePen(PS_SOLID, kWmvClickPen, COLORREF(c.colour));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush makes Ellipse draw outlines only, so the picture stays visible inside the
  // rings.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  if (c.outerRing)
    Ellipse(dc, c.x - kWmvClickOuterRadius, c.y - kWmvClickOuterRadius, c.x + kWmvClickOuterRadius,
            c.y + kWmvClickOuterRadius);
  Ellipse(dc, c.x - kWmvClickRadius, c.y - kWmvClickRadius, c.x + kWmvClickRadius, c.y + kWmvClickRadius);
  // The previous objects are selected back before the pen is deleted, since GDI must not delete a
  // pen still selected into a DC.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

}  // namespace

// Everything one export owns, freed together by job_.reset(). Members are destroyed in reverse
// order, so the producer goes before the recording and the source before the stream it reads.
struct TASFWaitForm::Job {
  BoxHost host;
  std::unique_ptr<TFileStream> stream;
  std::unique_ptr<StreamSource> source;
  ExeRecording recording;
  CustomInfo caption;
  std::unique_ptr<WmvFrameProducer> producer;
  TBitmap output;
  std::unique_ptr<gaosimohuclass> smoother;
};

TASFWaitForm::TASFWaitForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TASFWaitForm");
  // Before the window shows: the hold takes the windows shown until now.
  OnShow = [this](TObject*) {
    // Created at most once per showing and released in FormClose.
    if (!hold_) hold_.reset(new TWindowHold(Handle()));
    logProgressText(Caption());
  };
}

TASFWaitForm::~TASFWaitForm() {
  releaseJob();
  closeEvents();
}

void TASFWaitForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Label1);
  LAYOUT_COMPONENT(b, ProgressBar1);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_HANDLER(b, SpeedButton1Click);
  LAYOUT_HANDLER(b, FormClose);
}

AnsiString TASFWaitForm::soundFilePath() {
  wchar_t folder[MAX_PATH + 1] = {};
  // GetTempPathW returns the length without the terminator, a larger required size when the buffer
  // is too small, or 0 on failure. Only 1..MAX_PATH is used, and otherwise the bare file name is
  // returned.
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  return (n > 0 && n <= MAX_PATH ? WideToCp936(folder) : AnsiString()) + wmvexport::kSoundFileName;
}

// Kept apart from releaseJob: FormClose releases the job but leaves closeEvent_ set, which makes
// wmEncoderProgress ignore the encoder's late messages.
void TASFWaitForm::closeEvents() {
  if (closeEvent_) CloseHandle(closeEvent_);
  if (readyEvent_) CloseHandle(readyEvent_);
  closeEvent_ = readyEvent_ = nullptr;
}

void TASFWaitForm::releaseJob() {
  job_.reset();
  if (view_) UnmapViewOfFile(view_);
  if (mapping_) CloseHandle(mapping_);
  view_ = nullptr;
  mapping_ = nullptr;
  viewBytes_ = 0;
  active_ = false;
}

bool TASFWaitForm::prepareWmvExport() {
  releaseJob();
  closeEvents();
  const AnsiString soundPath = soundFilePath();
  // Clears a sound file left by an earlier export before this one may write its own.
  DeleteFile(soundPath);
  job_.reset(new Job);
  Job& j = *job_;
  auto fail = [&] {
    releaseJob();
    DeleteFile(soundPath);
    return false;
  };

  try {
    // fmShareDenyNone lets the recording be read while other handles have it open.
    j.stream.reset(new TFileStream(sourcePath, fmOpenRead | fmShareDenyNone));
  } catch (const Exception&) {
    ShowMessage(exeDamagedText(sourcePath));
    return fail();
  }
  j.source.reset(new StreamSource(*j.stream));
  if (!j.recording.open(*j.source)) {
    ShowMessage(exeDamagedText(sourcePath));
    return fail();
  }
  const ExeRecording& rec = j.recording;

  settings.header = rec.header;
  settings.soundFlag = 0;
  // A recording without sound, or one whose sound fails to unpack, still exports; soundFlag stays
  // 0 and the encoder gets no sound.
  if (rec.soundStart >= 0) {
    j.stream->Seek(rec.soundStart, soFromBeginning);
    if (unpackExeSoundTrack(soundPath, *j.stream, rec.settings.soundCodec, j.host) == 1)
      settings.soundFlag = 1;
    else
      ShowMessage("读取声音失败");
  }

  const AnsiString jobFile = MainForm->appDir + wmvexport::kJobFileName;
  if (!writeWmvJobSettings(jobFile, settings)) {
    ShowMessage("新建文件失败," + jobFile);
    return fail();
  }

  ProgressBar1->SetMax(wmvProgressMaximum(rec.header.frameCount));
  ProgressBar1->SetPosition(0);
  j.caption = customInfoOfExe(rec.caption);

  // The mapping holds the recording's picture and the pictures put into it
  // (the following window may be larger than the recording); mapped at
  // its full size, so a smaller one left by an earlier job is refused
  // rather than overrun.
  const int64_t bytes = wmvMappingBytes(settings);
  // The mapping size is passed as a 32-bit low DWORD with the high part 0, hence the INT32_MAX
  // bound.
  if (bytes <= 0 || bytes > INT32_MAX) {
    ShowMessage("cfm error 1");
    return fail();
  }
  // INVALID_HANDLE_VALUE backs the named mapping with the paging file rather than a disk file.
  mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(bytes),
                                wmvexport::kPictureMapping);
  if (!mapping_) {
    ShowMessage("cfm error 1");
    return fail();
  }
  view_ = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, SIZE_T(bytes));
  if (!view_) {
    ShowMessage("mvof error 1");
    return fail();
  }
  viewBytes_ = bytes;
  // The smoother is sized for the settings' frame and runs only on output of exactly that size.
  if (antiFlicker) j.smoother.reset(new gaosimohuclass(settings.frameWidth, settings.frameHeight));
  // Auto-reset event, initially unsignalled: each SetEvent wakes one wait.
  readyEvent_ = CreateEventW(nullptr, FALSE, FALSE, wmvexport::kPictureReadyEvent);
  if (!readyEvent_) {
    ShowMessage("cfm error 1");
    return fail();
  }

  std::function<void(TBitmap&)> drawCaption;
  // Captures j by reference, which stays valid because the producer lives inside the same Job.
  if (!j.caption.text.IsEmpty()) drawCaption = [&j](TBitmap& picture) { drawCustomInfo(picture, j.caption); };
  j.producer.reset(new WmvFrameProducer(j.recording, settings, j.host, drawCaption));
  active_ = true;
  // The first picture is put into the mapping before any encoder starts.
  if (!produceWmvFrame()) {
    // Told already (a damaged first frame); the window closes without an encoder.
    DeleteFile(soundPath);
    return false;
  }
  return true;
}

bool TASFWaitForm::produceWmvFrame() {
  if (!view_ || !job_ || !job_->producer) return false;
  Job& j = *job_;
  WmvPicture p;
  // A positive result is a picture, 0 means every frame is done, and a negative one means the
  // recording is damaged.
  const int r = j.producer->next(p);
  if (r == 0) return false;
  if (r < 0) {
    // The encoder is told before the message: it must not wait out its
    // picture timeout holding the sound, nor be answered while the box shows.
    stopEncoder();
    releaseJob();
    ShowMessage(exeDamagedText(sourcePath));
    return false;
  }
  if (p.changed) {
    TBitmap& out = j.output;
    wmvViewportPicture(j.producer->frame(), p, out);
    if (p.click.shown) drawClickMark(out, p.click);
    if (p.cursorShown) drawCursorIcon(out, j.producer->icon(), p.cursorX, p.cursorY);
    // When following the mouse, the caption is redrawn in the output's corner at a font size
    // scaled to the output width, at the top or bottom as wmvFollowCaption decides.
    if (settings.followMouse == 1 && !j.caption.text.IsEmpty()) {
      const WmvFollowCaption at =
          wmvFollowCaption(j.caption.y, settings.header.width, settings.header.height, settings.outputWidth);
      CustomInfo info = j.caption;
      info.font.size = at.fontSize;
      info.corner = kInfoFree;
      placeCustomInfo(info, out.Width(), out.Height(), *out.Canvas());
      info.x = out.Width() - kWmvCaptionMargin - info.textWidth;
      info.y = at.atTop ? kWmvCaptionMargin : out.Height() - kWmvCaptionMargin - info.textHeight;
      drawCustomInfo(out, info);
    }
    if (j.smoother) {
      // The smoother works on 16-bit pixels, so the bitmap is converted before its bits are cast
      // to uint16_t.
      out.SetPixelFormat(pf16bit);
      if (out.Width() == j.smoother->width && out.Height() == j.smoother->height)
        j.smoother->smooth(reinterpret_cast<uint16_t*>(out.Bits()));
    }
    // DIB rows are padded to 4 bytes. For example, width 801 gives (12816+31)/32*4 = 1604 bytes a
    // row, times the height; a picture larger than the view is not copied.
    const int64_t need = (int64_t(16) * out.Width() + 31) / 32 * 4 * out.Height();
    if (need <= viewBytes_) readDibBits(out.Handle(), 16, view_);
  } else {
    // A marker in place of pixels tells the encoder to repeat its previous picture.
    std::memcpy(view_, wmvexport::kNoNewPicture, wmvexport::kNoNewPictureSize);
  }
  // Signalled in both cases, so the waiting encoder always wakes.
  if (readyEvent_) SetEvent(readyEvent_);
  return true;
}

void TASFWaitForm::SpeedButton1Click(TObject*) {
  SetFormStyle(fsNormal);
  Close();
}

void TASFWaitForm::stopEncoder() {
  // Its existence stops the encoder; the picture event wakes one that waits.
  if (!closeEvent_) closeEvent_ = CreateEventW(nullptr, FALSE, FALSE, wmvexport::kJobClosedEvent);
  if (readyEvent_) SetEvent(readyEvent_);
}

void TASFWaitForm::FormClose(TObject*, TCloseAction&) {
  if (active_) stopEncoder();
  // Records whether an encoder was told to stop, which decides how long the sound file is retried
  // below.
  const bool encoding = closeEvent_ != nullptr;
  releaseJob();
  // The encoder holds the sound open until it ends: a little while for it
  // (the next export deletes a file still left).
  const AnsiString sound = soundFilePath();
  // After a stop there are up to 15 attempts 200 ms apart, about 2.8 s in all, while the encoder
  // lets go of the file; otherwise there is one attempt.
  for (int i = 0; i < (encoding ? 15 : 1) && FileExists(sound); ++i) {
    if (i > 0) Sleep(200);
    DeleteFile(sound);
  }
  hold_.reset();
}

void TASFWaitForm::Dispatch(TMessage& Message) {
  // The encoder's message is handled here before the form's normal dispatch sees it.
  if (Message.Msg == wmvexport::kEncoderMessage) {
    wmEncoderProgress(Message);
    return;
  }
  TForm::Dispatch(Message);
}

void TASFWaitForm::wmEncoderProgress(TMessage& Message) {
  Message.Result = 0;
  if (closeEvent_ || !active_) return;  // the job has ended
  const int32_t done = job_ && job_->producer ? job_->producer->framesDone() : 0;
  switch (Message.WParam) {
    case wmvexport::kPictureTaken:
      ProgressBar1->SetPosition(done);
      // Each picture the encoder takes triggers the next one, so frames are produced one per
      // request.
      produceWmvFrame();
      break;
    case wmvexport::kEncodingDone:
      ShowMessage(kWmvDone);
      SetFormStyle(fsNormal);
      Close();
      break;
    case wmvexport::kEncodingFailed:
      // The failure is only reported, and the window stays open until the user closes it.
      ShowMessage(wmvEncoderFailureText(int32_t(Message.LParam), done));
      break;
    default:
      break;
  }
}
