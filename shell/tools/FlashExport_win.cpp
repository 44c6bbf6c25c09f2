// "EXE转成FLASH" (EXEFLASH1 to EXEFLASH3): the selected EXE recording is
// checked (FlashExportRules), its options asked in TMakeFlashForm, its
// sound (MP3 stream or event sounds) and pictures written into the
// hand-over files (convert/FlashHandover, formats/FlashSound,
// convert/EventSound), and the SWF maker fenwa.exe started; the progress
// window then follows the maker's WM_FLASH_PROGRESS until it reports the
// end. Windows only.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <memory>

#include "Acm.h"
#include "EventSound.h"
#include "ExeContainer.h"
#include "ExeSound.h"
#include "ExeTools.h"
#include "FlashExportRules.h"
#include "FlashHandover.h"
#include "FlashSound.h"
#include "FrameCaptions.h"
#include "MainFormJob_win.h"
#include "MakeFlashForm_win.h"
#include "NoiseEditorForm_win.h"
#include "SelectBitrateForm_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"
#include "WavHelpers.h"

namespace {

const char kMakerCaption[] = "正在处理生成FLASH动画";

class BoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// The probes of the formats library on the selected file.
class FileFlashProbes : public FlashExeProbes {
public:
  FileFlashProbes(const AnsiString& path, FormatsHost& host) : path_(path), host_(host), probes_(path, host) {}
  int version() override { return probes_.version(); }
  int protection() override { return probes_.protection(); }
  int soundPacking() override { return probes_.soundPacking(); }
  int imageCodec() override { return exeImageCodec(path_, host_); }

private:
  AnsiString path_;
  FormatsHost& host_;
  FileExeProbes probes_;
};

// The caption drawn with the recorder's GDI text on a 32-bit picture.
class GdiFlashCaption : public CaptionRenderer {
public:
  bool render(const CustomCaption& caption, uint32_t background, CaptionPicture& out) override {
    CustomInfo info = customInfoOfExe(caption);
    info.x = info.y = 0;
    TBitmap picture;
    picture.SetPixelFormat(pf32bit);
    picture.SetSize(1, 1);
    drawCustomInfo(picture, info);  // measures the text
    if (info.textWidth <= 0 || info.textHeight <= 0 || info.textWidth > kMaxPictureSide ||
        info.textHeight > kMaxPictureSide)
      return false;
    picture.SetSize(info.textWidth, info.textHeight);
    for (int y = 0; y < picture.Height(); ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(picture.ScanLine(y));
      for (int x = 0; x < picture.Width(); ++x) row[x] = background;
    }
    drawCustomInfo(picture, info);
    out.width = picture.Width();
    out.height = picture.Height();
    out.pixels.clear();
    for (int y = 0; y < picture.Height(); ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(picture.ScanLine(y));
      for (int x = 0; x < picture.Width(); ++x) out.pixels.push_back(row[x] & 0xFFFFFF);
    }
    return true;
  }
};

class WaitFormEventProgress : public EventSoundProgress {
public:
  void begin(const AnsiString& label, int maximum) override {
    if (!WaitForm) return;
    WaitForm->Label1->SetCaption(label);
    WaitForm->ProgressBar1->SetMax(maximum);
    WaitForm->ProgressBar1->SetPosition(0);
    WaitForm->Repaint();
  }
  bool step(int position) override { return waitFormStep(position); }
};

void relabel(const char* text) {
  setWaitFormLabel(text);
  if (WaitForm) WaitForm->Repaint();
}

// A message while the progress window is up: the window is hidden first,
// since the box would go with it when the window is replaced.
void tellAfterHiding(const AnsiString& text) {
  if (WaitForm) WaitForm->Hide();
  ShowMessage(text);
}

bool askOk(const AnsiString& text) { return Application->MessageBox(text, "Vidorra", MB_OKCANCEL) == IDOK; }

// The page beside the SWF; false when the export stops.
bool writeFlashPage(const AnsiString& swfPath, const LxHeader& h) {
  const AnsiString page = flashPagePath(swfPath);
  if (FileExists(page) && !askOk(page + " 文件已经存在,是否覆盖?")) return false;
  const std::string text = flashPageText(swfPath, h.width, h.height);
  TMemoryStream m;
  m.Write(text.data(), int(text.size()));
  try {
    m.SaveToFile(page);
  } catch (const Exception&) {
    ShowMessage(page + " 保存失败");
    return false;
  }
  return true;
}

// 8 or 16: the bits per sample of a WAV's 44-byte header; 0 when unreadable.
int wavBits(const AnsiString& path) {
  auto in = OpenFileStream(path, fmOpenRead | fmShareDenyNone);
  uint8_t head[44];
  if (!in || in->Read(head, 44) != 44) return 0;
  return head[34] | head[35] << 8;
}

// The maker has the files while the progress window shows its caption;
// closing the window tells it to stop.
bool flashJobHandedOver() { return WaitForm && WaitForm->Visible() && WaitForm->Caption() == kMakerCaption; }

}  // namespace

void TMainForm::deleteFlashTempFiles() { ::deleteFlashTempFiles(Edit2->Text()); }

void TMainForm::EXEFLASH1Click(TObject*) {
  if (mainFormJobRunning()) return;
  // The hand-over files have fixed names: a second export would rewrite
  // what the running maker reads.
  if (flashJobHandedOver()) {
    ShowMessage("正在生成FLASH动画，请等它完成后再转换");
    return;
  }
  const AnsiString source = currentFile;
  BoxHost box;
  {
    FileFlashProbes probes(source, box);
    const AnsiString refusal = flashExportRefusal(source, probes);
    if (!refusal.IsEmpty()) {
      ShowMessage(refusal);
      return;
    }
  }
  LxHeader h{};
  if (!readExePictureHeader(source, h, box)) return;
  if (h.msPerFrame < 1 || h.frameCount < 1) {
    ShowMessage(exeDamagedText(source));
    return;
  }
  if (flashAsksLength(h.frameCount) && !askOk(kFlashLengthQuestion)) return;
  if (flashLooksLikeVideo(FileSizeOf(source), h.width, h.height, h.frameCount) && !askOk(kFlashVideoQuestion))
    return;

  TMakeFlashForm& form = *MakeFlashForm;
  form.sourceFps = 1000 / h.msPerFrame;
  form.Label2->SetCaption(IntToStr(form.sourceFps) + "帧/秒");
  form.CheckBox2->SetEnabled(h.hasCursor == 1);
  if (h.hasCursor != 1) form.CheckBox2->SetChecked(false);
  const bool hasSound = exeHasSound(source, box) == 1;
  form.CheckBox1->SetEnabled(hasSound);
  form.CheckBox1->SetChecked(hasSound);
  form.ShowModal();
  if (form.accepted != 1) return;

  SaveDialog1->FileName = "";
  SaveDialog1->DefaultExt = "swf";
  SaveDialog1->Filter = "*.swf|*.swf";
  if (!SaveDialog1->Execute()) return;
  const AnsiString swf = SaveDialog1->FileName;
  if (form.CheckBox4->Checked() && !writeFlashPage(swf, h)) return;

  const AnsiString temp = Edit2->Text();
  const AnsiString tmpPath = temp + "lsflash.tmp", wavPath = temp + "lsflash.wav";
  bool soundStarted = false;
  WaitFormHost host;
  auto abandon = [&] {
    DeleteFile(tmpPath);
    if (soundStarted) ::deleteFlashTempFiles(temp);
    renewWaitForm();
  };

  int soundMode = 0;
  FlashPicturesResult pictures;
  {
    MainFormJob job(*this);
    TFileStream in(source, fmOpenRead | fmShareDenyNone);
    StreamSource recording(in);
    ExeRecording rec;
    if (!rec.open(recording)) {
      ShowMessage(exeDamagedText(source));
      return;
    }
    DeleteFile(tmpPath);
    showWaitForm("正在准备转换", 100);

    if (rec.dataStartWord != 0 && rec.soundStart >= 0 && form.CheckBox1->Checked()) {
      soundStarted = true;
      relabel("正在准备转换-处理声音");
      DeleteFile(wavPath);
      in.Seek(rec.soundStart, soFromBeginning);
      // A track that does not unpack has been told about; the movie is made without sound.
      if (unpackExeSoundTrack(wavPath, in, rec.settings.soundCodec, host) == 1) {
        if (wavBits(wavPath) == 8) {
          const AnsiString narrow = temp + "lsflash1.wav";
          DeleteFile(narrow);
          RenameFile(wavPath, narrow);
          const int widened = convertWav8To16(narrow, wavPath, host);
          DeleteFile(narrow);
          if (widened != 1) return abandon();
        }
        if (form.RadioButton2->Checked()) {
          if (form.CheckBox3->Checked()) {
            if (rec.settings.denoise == 0) {
              const bool shown = WaitForm && WaitForm->Visible();
              if (shown) WaitForm->Hide();
              std::unique_ptr<TQuzaoyinForm> noise(new TQuzaoyinForm(this));
              noise->fileName = wavPath;
              noise->ShowModal();
              if (noise->accepted == 0) return abandon();
              if (shown && WaitForm) WaitForm->Show();
            }
            WaitFormEventProgress progress;
            if (writeFlashEventSounds(wavPath, temp, h.msPerFrame, &progress) != 1) return abandon();
          }
          soundMode = 1;
        } else if (form.RadioButton1->Checked()) {
          float ms = float(h.msPerFrame);
          if (form.CheckBox2->Checked()) ms /= float(form.expandFactor);
          SelectBitrateChooser chooser;
          const int made = makeFlashSound(wavPath, temp + "lsflash.mp3", ms, systemAcm(), chooser, host);
          if (made == 0) ShowMessage(AnsiString("处理声音出错,") + "2");
          if (made != 1) return abandon();
          soundMode = 2;
        }
      }
    }

    relabel("正在准备转换-处理图象");
    if (WaitForm) WaitForm->ProgressBar1->SetMax(h.frameCount);
    {
      TFileStream out(tmpPath, fmCreate);
      StreamSink sink(out);
      pictures = writeFlashPictures(recording, sink, host, [](int n) { return waitFormStep(n); });
    }
    if (pictures.status == 0) ShowMessage(exeDamagedText(source));
    if (pictures.status != 1) return abandon();
    if (pictures.pictures > kMaxFlashPictures) {
      tellAfterHiding("录像文件太长无法转换");
      return abandon();
    }

    if (WaitForm) {
      WaitForm->SetCaption(kMakerCaption);
      setWaitFormLabel(soundMode ? "正在转换-处理声音" : "正在转换-预处理图象");
      WaitForm->ProgressBar1->SetMax(h.frameCount);
      WaitForm->ProgressBar1->SetPosition(0);
      WaitForm->Repaint();
    }
    FlashJobSettings s;
    s.tempFolder = temp;
    s.outputPath = swf;
    s.soundMode = soundMode;
    s.autoExpand = form.CheckBox2->Checked() ? 1 : 0;
    s.expandFactor = form.expandFactor;
    s.notOriginalSize = form.CheckBox4->Checked() ? 0 : 1;
    s.loop = form.CheckBox5->Checked() ? 1 : 0;
    s.bars = controlBarKind(form.CheckBox6->Checked(), form.CheckBox7->Checked());
    GdiFlashCaption painter;
    const AnsiString settingsPath = appDir + "lsflash.set";
    if (!writeFlashJobSettings(settingsPath, s, flashCaptionBlock(rec.caption, painter))) {
      ShowMessage("新建文件失败," + settingsPath);
      return abandon();
    }
    if (s.bars != 0) writeControlBarFile(appDir + "lsflashkzt.set", s.bars, StrToIntDef(form.Edit1->Text(), 30));
  }

  SetCurrentDirectoryW(Cp936ToWide(appDir).c_str());
  const AnsiString maker = appDir + "fenwa.exe";
  if (WinExec(("\"" + maker + "\"").c_str(), SW_HIDE) <= 31) {
    tellAfterHiding("不能启动" + maker + ",FLASH动画没有生成");
    abandon();
    return;
  }
  // The maker reads the hand-over files until it is done: the job holds the
  // program's windows until the progress window closes.
  if (WaitForm) WaitForm->jobEndsAtClose();
}
