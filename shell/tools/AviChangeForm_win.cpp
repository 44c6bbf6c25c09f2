// TAviChangeForm "AVI转换"; see AviToolForms_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <vfw.h>

#include <algorithm>
#include <vector>

#include "Acm.h"
#include "AviJoin.h"
#include "AviSoundConvert.h"
#include "AviToolForms_win.h"
#include "AviStreamWriter_win.h"
#include "AvwFile.h"
#include "EditFormParts_win.h"
#include "NewOutput.h"
#include "OnceTipsForm_win.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {

const char kPcmTip[] =
    "原来的音频是PCM未压缩的,建议在下面即将弹出的窗体中'格式'选择MPEG Layer-3,使声音得到比较好的压缩。"
    "如果你比较熟悉音频编码器,可以自由设置。";

bool fileExists(const AnsiString& path) {
  const DWORD a = GetFileAttributesW(Cp936ToWide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// An AVI open for reading, its first video and audio streams (either may be
// missing), released in order.
struct AviRead {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  bool open(const AnsiString& path) {
    if (AVIFileOpenW(&file, Cp936ToWide(path).c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
      file = nullptr;
      return false;
    }
    if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) != 0) video = nullptr;
    if (AVIFileGetStream(file, &audio, streamtypeAUDIO, 0) != 0) audio = nullptr;
    return true;
  }
  void release() {
    if (audio) AVIStreamRelease(audio);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    audio = video = nullptr;
    file = nullptr;
  }
  ~AviRead() { release(); }
};

std::vector<uint8_t> formatOf(PAVISTREAM s) {
  LONG size = 0;
  if (AVIStreamReadFormat(s, AVIStreamStart(s), nullptr, &size) != 0 || size <= 0 || size > (1 << 20)) return {};
  std::vector<uint8_t> f(size_t(size), 0);
  if (AVIStreamReadFormat(s, AVIStreamStart(s), f.data(), &size) != 0) return {};
  return f;
}

// The share of the progress bar the running step fills: a conversion that
// writes its sound itself goes through several steps.
int progressBase = 0, progressSpan = 100;

BOOL CALLBACK conversionProgress(int percent) {
  if (!WaitForm || !WaitForm->Visible()) return AVIERR_USERABORT;
  Application->ProcessMessages();
  if (!WaitForm || !WaitForm->Visible()) return AVIERR_USERABORT;
  const int shown = progressBase + std::clamp(percent, 0, 100) * progressSpan / 100;
  WaitForm->Label1->SetCaption(AnsiString("正在转换,已完成") + IntToStr(shown) + "%");
  WaitForm->ProgressBar1->SetPosition(shown);
  WaitForm->Repaint();
  return 0;
}

bool progressStep(int base, int span, int percent) {
  progressBase = base;
  progressSpan = span;
  const bool go = conversionProgress(percent) == 0;
  progressBase = 0;
  progressSpan = 100;
  return go;
}

BOOL CALLBACK syncProgress(int percent) {
  if (WaitForm) {
    WaitForm->ProgressBar1->SetPosition(percent + 100);
    WaitForm->Repaint();
  }
  return 0;
}

// Every byte of the sound stream, up to 64 KiB a read (one sample a read
// where samples vary in size).
bool readAllAudio(PAVISTREAM s, DWORD sampleSize, std::vector<uint8_t>& data) {
  data.clear();
  const LONG end = AVIStreamEnd(s);
  const LONG most = sampleSize ? LONG(std::max<DWORD>(1, 65536 / sampleSize)) : 1;
  for (LONG pos = AVIStreamStart(s); pos < end;) {
    LONG bytes = 0, samples = 0;
    if (AVIStreamRead(s, pos, std::min(most, end - pos), nullptr, 0, &bytes, &samples) != 0 || bytes < 0 ||
        samples <= 0)
      return false;
    if (data.size() + size_t(bytes) > (size_t(1) << 30)) return false;
    const size_t at = data.size();
    data.resize(at + size_t(bytes));
    if (bytes > 0 && AVIStreamRead(s, pos, samples, data.data() + at, bytes, &bytes, &samples) != 0) return false;
    if (samples <= 0) return false;
    pos += samples;
  }
  return !data.empty();
}

// The sound header as the file's chunks and the sound's format make it:
// the platform's writer under Wine counts written blocks in its length, and
// gives a compressed sound of fixed-size blocks (MP3) the samples a second
// as its rate, not the bytes, so that readers time its blocks wrongly; the
// sync reads the sound by that length.
void fixSoundHeader(const AnsiString& path, const std::vector<uint8_t>& format) {
  try {
    TFileStream f(path, fmOpenReadWrite | fmShareExclusive);
    AviSoundChunks c;
    if (!readAviSoundChunks(f, c)) return;
    const AviSoundTarget t = aviSoundTarget(format);
    if (t.ok && (format[0] | format[1] << 8) != 1 && c.sampleSize != 0 && c.sampleSize == t.sampleSize)
      setAviStreamTimeBase(f, "auds", t.scale, t.rate, t.sampleSize);
    if (c.samples() <= 0xFFFFFFFFu) setAviStreamLength(f, "auds", uint32_t(c.samples()));
  } catch (const Exception&) {
  }
}

// The forced sync of the converted file: true when there was nothing to do
// (no MP3 sound) or the file was replaced in one step by a copy whose
// picture ends with its sound.
bool syncMp3Sound(const AnsiString& path) {
  WaitForm->ProgressBar1->SetMax(200);
  WaitForm->Label1->SetCaption("进一步处理");
  WaitForm->ProgressBar1->SetPosition(0);
  WaitForm->SpeedButton1->SetVisible(false);
  WaitForm->Show();
  WaitForm->Repaint();

  const AnsiString temp = path + ".avi";
  bool saved = false;
  std::vector<uint8_t> soundFormat;
  {
    AviRead in;
    AVISTREAMINFOW videoInfo{}, audioInfo{};
    if (!in.open(path) || !in.video || !in.audio || AVIStreamInfoW(in.video, &videoInfo, sizeof videoInfo) != 0 ||
        AVIStreamInfoW(in.audio, &audioInfo, sizeof audioInfo) != 0)
      return false;
    WaitForm->ProgressBar1->SetPosition(10);
    const std::vector<uint8_t> format = formatOf(in.audio);
    if (format.size() < 12) return false;
    if ((format[0] | format[1] << 8) != 85) return true;
    soundFormat = format;
    std::vector<uint8_t> data;
    if (!readAllAudio(in.audio, audioInfo.dwSampleSize, data)) return false;
    WaitForm->ProgressBar1->SetPosition(50);
    const uint32_t samplesPerSec = uint32_t(format[4] | format[5] << 8 | format[6] << 16 | format[7] << 24);
    const uint32_t avgBytesPerSec = uint32_t(format[8] | format[9] << 8 | format[10] << 16 | format[11] << 24);
    const Mp3SyncPlan plan =
        planMp3Sync(data.data(), data.size(), samplesPerSec, avgBytesPerSec, videoInfo.dwRate, videoInfo.dwScale);
    WaitForm->ProgressBar1->SetPosition(100);
    if (!plan.ok) return false;
    videoInfo.dwRate = plan.rate;
    videoInfo.dwScale = plan.scale;
    PAVISTREAM edited = nullptr;
    if (CreateEditableStream(&edited, in.video) != 0) return false;
    if (EditStreamSetInfoW(edited, &videoInfo, sizeof videoInfo) == 0) {
      AVICOMPRESSOPTIONS plain[2] = {};
      LPAVICOMPRESSOPTIONS options[2] = {&plain[0], &plain[1]};
      PAVISTREAM streams[2] = {edited, in.audio};
      DeleteFileW(Cp936ToWide(temp).c_str());
      saved = AVISaveVW(Cp936ToWide(temp).c_str(), nullptr, syncProgress, 2, streams, options) == 0;
    }
    AVIStreamRelease(edited);
  }
  if (!saved) {
    DeleteFileW(Cp936ToWide(temp).c_str());
    return false;
  }
  fixSoundHeader(temp, soundFormat);
  // One step: the converted file stays whole until the synced copy takes
  // its name.
  if (!replaceSourceFile(temp, path)) {
    DeleteFileW(Cp936ToWide(temp).c_str());
    ShowMessage("删除原文件失败");
    return false;
  }
  return true;
}

// The format the sound dialog chose, empty when it left none.
std::vector<uint8_t> chosenFormat(const AVICOMPRESSOPTIONS& o) {
  if (!o.lpFormat || o.cbFormat < 16 || o.cbFormat > (1 << 16)) return {};
  const auto* p = static_cast<const uint8_t*>(o.lpFormat);
  // The dialog's buffer may be larger than the format it holds.
  size_t size = o.cbFormat;
  if (size >= 18) size = std::min<size_t>(size, 18 + size_t(p[16] | p[17] << 8));
  return std::vector<uint8_t>(p, p + size);
}

// Whether the chosen sound format differs from the source's: PCM by its
// 16 bytes, others whole.
bool soundFormatChanges(const std::vector<uint8_t>& source, const std::vector<uint8_t>& chosen) {
  if (source.size() >= 16 && chosen.size() >= 16 && source[0] == 1 && source[1] == 0 && chosen[0] == 1 &&
      chosen[1] == 0)
    return !std::equal(source.begin(), source.begin() + 16, chosen.begin());
  return source != chosen;
}

// The conversion with a new sound format. The platform's save cannot
// compress sound under Wine (AVIERR_UNSUPPORTED), so the new file is written
// here: the pictures copied as stored (when they are compressed anew, the
// platform first saves them alone to a scratch file beside the output), the
// sound converted through the ACM a second at a time and written at the
// stream's end, its header's length set afterwards. The output is left for
// the caller to delete on failure; the scratch file never stays.
bool saveWithNewSound(const AnsiString& source, PAVISTREAM video, PAVISTREAM audio, const AnsiString& out, LPAVICOMPRESSOPTIONS videoOptions,
                      const std::vector<uint8_t>& soundFormat) {
  const std::vector<uint8_t> sourceFormat = formatOf(audio);
  const AviSoundTarget target = aviSoundTarget(soundFormat);
  AVISTREAMINFOW soundInfo{};
  if (!target.ok || sourceFormat.size() < 16 || AVIStreamInfoW(audio, &soundInfo, sizeof soundInfo) != 0)
    return false;
  const AnsiString scratch = out + ".v.avi";
  struct Scratch {
    AnsiString path;
    AviRead pictures;
    ~Scratch() {
      pictures.release();
      if (!path.IsEmpty()) DeleteFileW(Cp936ToWide(path).c_str());
    }
  } s;
  // Pictures: a third of the bar when saved anew first, then the copy, then the sound.
  int at = 0;
  if (videoOptions) {
    s.path = scratch;
    DeleteFileW(Cp936ToWide(scratch).c_str());
    progressBase = 0;
    progressSpan = 34;
    const bool saved = AVISaveVW(Cp936ToWide(scratch).c_str(), nullptr, conversionProgress, 1, &video,
                                 &videoOptions) == 0;
    progressBase = 0;
    progressSpan = 100;
    if (!saved || !s.pictures.open(scratch) || !s.pictures.video) return false;
    video = s.pictures.video;
    at = 34;
  }
  const int copySpan = (100 - at) / 3;
  AVISTREAMINFOW pictureInfo{};
  const std::vector<uint8_t> pictureFormat = formatOf(video);
  if (AVIStreamInfoW(video, &pictureInfo, sizeof pictureInfo) != 0 || pictureFormat.empty()) return false;
  soundInfo.fccHandler = 0;
  soundInfo.dwScale = target.scale;
  soundInfo.dwRate = target.rate;
  soundInfo.dwSampleSize = target.sampleSize;
  soundInfo.dwSuggestedBufferSize = 0;
  soundInfo.dwInitialFrames = 0;

  struct Output {
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr, audio = nullptr;
    ~Output() {
      if (audio) AVIStreamRelease(audio);
      if (video) AVIStreamRelease(video);
      if (file) AVIFileRelease(file);
    }
  };
  int64_t written = 0;
  {
    Output o;
    if (AVIFileOpenW(&o.file, Cp936ToWide(out).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) != 0) {
      o.file = nullptr;
      return false;
    }
    if (!(o.video = createAviStream(o.file, pictureInfo, pictureFormat)) ||
        !(o.audio = createAviStream(o.file, soundInfo, soundFormat)))
      return false;
    const int64_t frames = std::max<LONG>(AVIStreamLength(video), 0);
    if (copyAviVideo(video, aviKeyFrames(videoOptions ? scratch : source, video), frames, o.video, 0, [&](int64_t done) {
          return progressStep(at, copySpan, int(done * 100 / std::max<int64_t>(frames, 1)));
        }) != AviCopy::Done)
      return false;
    const int soundAt = at + copySpan;
    if (writeConvertedSound(audio, sourceFormat, o.audio, soundFormat, written, [&](int percent) {
          return progressStep(soundAt, 100 - soundAt, percent);
        }) != AviCopy::Done)
      return false;
  }
  return setAviSoundLength(out, written);
}

int keyFrameEvery() {
  try {
    return StrToInt(MainForm->GenerateKeyFrameEdit->Text());
  } catch (const Exception&) {
    return 0;
  }
}

}  // namespace

TAviChangeForm::TAviChangeForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TAviChangeForm"); }

void TAviChangeForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, Label5);
  LAYOUT_COMPONENT(b, Label6);
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, CheckBox2);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_COMPONENT(b, SaveDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

void TAviChangeForm::FormShow(TObject*) {
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
  CheckBox1->SetChecked(false);
  CheckBox2->SetChecked(false);
  CheckBox1->SetEnabled(false);
  CheckBox2->SetEnabled(false);
  Label4->SetCaption("");
  Label5->SetCaption("");
  Label6->SetCaption("");
  if (!Edit1->Text().IsEmpty()) readCodecs();
}

void TAviChangeForm::readCodecs() {
  if (Edit1->Text().IsEmpty() || !fileExists(Edit1->Text())) return;
  Label4->SetCaption("");
  Label5->SetCaption("");
  Label6->SetCaption("");
  CheckBox1->SetChecked(false);
  CheckBox2->SetChecked(false);
  CheckBox1->SetEnabled(false);
  CheckBox2->SetEnabled(false);
  AVIFileInit();
  {
    AviRead in;
    if (in.open(Edit1->Text())) {
      AVISTREAMINFOW info{};
      if (in.video && AVIStreamInfoW(in.video, &info, sizeof info) == 0) {
        Label4->SetCaption(videoCodecName(info.fccHandler));
        CheckBox1->SetEnabled(true);
      }
      if (in.audio) {
        const std::vector<uint8_t> f = formatOf(in.audio);
        const int tag = f.size() >= 2 ? (f[0] | f[1] << 8) : 0;
        Label5->SetCaption(acmFormatTagName(int16_t(tag)));
        if (tag == 1) Label6->SetCaption("(建议转换成MPEG Layer-3,使文件更小)");
        CheckBox2->SetEnabled(true);
      }
    }
  }
  AVIFileExit();
}

void TAviChangeForm::Button1Click(TObject*) {
  const AnsiString path = askFile(*OpenDialog1, "avi", "*.avi|*.avi");
  if (path.IsEmpty()) return;
  Edit1->SetText(path);
  readCodecs();
}

void TAviChangeForm::Button3Click(TObject*) {
  if (converting_) return;
  const AnsiString source = Edit1->Text();
  if (source.IsEmpty() || !fileExists(source)) {
    ShowMessage("请先选择一个有效的AVI录像文件");
    return;
  }
  if (!CheckBox1->Checked() && !CheckBox2->Checked()) {
    ShowMessage("请选择要转换的项目");
    return;
  }
  AVIFileInit();
  AviRead in;
  if (!in.open(source)) {
    ShowMessage("打开AVI文件失败");
    AVIFileExit();
    return;
  }
  const AnsiString out = askFile(*SaveDialog1, "avi", "*.avi|*.avi");
  bool go = !out.IsEmpty();
  if (go) {
    const bool cleared = replaceOutputFile(out, {source});
    refreshMainFileList();
    if (!cleared) {
      ShowMessage(AnsiString("无法覆盖 ") + out);
      go = false;
    } else if (!in.video) {
      ShowMessage("提取视频流失败");
      go = false;
    }
  }
  AVICOMPRESSOPTIONS videoOptions{}, audioOptions{};
  LPAVICOMPRESSOPTIONS videoList[1] = {&videoOptions}, audioList[1] = {&audioOptions};
  bool videoChosen = false, audioChosen = false;
  if (go && CheckBox1->Checked()) {
    videoChosen = AVISaveOptions(Handle(), 0, 1, &in.video, videoList) != FALSE;
    if (!videoChosen) {
      AVISaveOptionsFree(1, videoList);
      go = false;
    }
  }
  if (go && CheckBox2->Checked() && in.audio) {
    if (Label5->Caption() == acmFormatTagName(1)) showOnceTip(kPcmTip);
    audioChosen = AVISaveOptions(Handle(), 0, 1, &in.audio, audioList) != FALSE;
    if (!audioChosen) {
      AVISaveOptionsFree(1, audioList);
      go = false;
    }
  }
  if (go) {
    if (videoChosen) {
      videoOptions.dwKeyFrameEvery = DWORD(std::max(keyFrameEvery(), 0));
      // The dialog's choice stays valid: without that flag the platform
      // would copy the picture as it is.
      videoOptions.dwFlags = AVICOMPRESSF_KEYFRAMES | (videoOptions.dwFlags & AVICOMPRESSF_VALID);
    }
    converting_ = true;
    showWaitForm("开始转换", 100);
    AVICOMPRESSOPTIONS plainVideo{}, plainAudio{};
    PAVISTREAM streams[2] = {in.video, in.audio};
    LPAVICOMPRESSOPTIONS options[2] = {videoChosen ? &videoOptions : &plainVideo,
                                       audioChosen ? &audioOptions : &plainAudio};
    const std::vector<uint8_t> soundFormat = audioChosen ? chosenFormat(audioOptions) : std::vector<uint8_t>();
    const bool newSound = audioChosen && !soundFormat.empty() && soundFormatChanges(formatOf(in.audio), soundFormat);
    const bool saved =
        newSound ? saveWithNewSound(source, in.video, in.audio, out, videoChosen ? &videoOptions : nullptr, soundFormat)
                 : AVISaveVW(Cp936ToWide(out).c_str(), nullptr, conversionProgress, in.audio ? 2 : 1, streams,
                             options) == 0;
    renewWaitForm();
    if (videoChosen) AVISaveOptionsFree(1, videoList);
    if (audioChosen) AVISaveOptionsFree(1, audioList);
    const bool hadAudio = in.audio != nullptr;
    const std::vector<uint8_t> outSound = newSound ? soundFormat : hadAudio ? formatOf(in.audio) : std::vector<uint8_t>();
    in.release();
    if (!saved) {
      DeleteFileW(Cp936ToWide(out).c_str());
      ShowMessage("保存AVI文件失败");
    } else if (hadAudio) {
      fixSoundHeader(out, outSound);
      const bool synced = syncMp3Sound(out);
      renewWaitForm();
      Application->ProcessMessages();
      ShowMessage(synced ? "转换成功" : "转换成功,声音强制同步处理失败");
    } else {
      ShowMessage("转换成功");
    }
    converting_ = false;
  }
  in.release();
  AVIFileExit();
  refreshMainFileList();
}

void TAviChangeForm::Dispatch(TMessage& m) {
  if (!refuseCloseWhileBusy(m, converting_, "正在转换,不能关闭")) TForm::Dispatch(m);
}

void TAviChangeForm::Button2Click(TObject*) {
  if (converting_)
    ShowMessage("正在转换,不能关闭");
  else
    Close();
}

void TAviChangeForm::FormClose(TObject*, TCloseAction& Action) {
  if (converting_) {
    ShowMessage("正在转换,不能关闭");
    Action = caNone;
    return;
  }
  refreshMainFileList();
}

void TAviChangeForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)AVI转换.htm"); }

void TAviChangeForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
