// TAvihcForm "AVI合成"; see AviToolForms_win.h.
//
// The join writes the new file itself instead of pasting the inputs into
// editable streams and saving those: under Wine a stream that has had a
// second file pasted into it hands out decompressed frames, so a join of
// compressed AVIs came out uncompressed. Each input's samples are copied
// as stored, with their key-frame flags.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include <vfw.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Acm.h"
#include "AviJoin.h"
#include "AviToolForms_win.h"
#include "AvwFile.h"
#include "EditFormParts_win.h"
#include "EditLists.h"
#include "NewOutput.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

void swapListLines(TListBox& list, int a, int b);  // LxEditForms_win.cpp

namespace {

// The most one read of a picture or a sound block may take: more is a
// damaged index, not a recording.
constexpr LONG kMaxReadBytes = 256 << 20;

// One input, open while the merge runs.
struct AviInput {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  AVISTREAMINFOW videoInfo{}, audioInfo{};
  AviJoinInput facts;
  ~AviInput() {
    if (audio) AVIStreamRelease(audio);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
  }
};

std::vector<uint8_t> streamFormat(PAVISTREAM s) {
  LONG size = 0;
  if (AVIStreamReadFormat(s, AVIStreamStart(s), nullptr, &size) != 0 || size <= 0 || size > (1 << 20)) return {};
  std::vector<uint8_t> f(size_t(size), 0);
  if (AVIStreamReadFormat(s, AVIStreamStart(s), f.data(), &size) != 0) return {};
  f.resize(size_t(std::max<LONG>(size, 0)));
  return f;
}

// Opens an input as the check pass does: "" or the message that stops it.
AnsiString openInput(const AnsiString& path, AviInput& in) {
  in.facts.path = path;
  if (AVIFileOpenW(&in.file, Cp936ToWide(path).c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
    in.file = nullptr;
    return path + "打开文件失败";
  }
  if (AVIFileGetStream(in.file, &in.video, streamtypeVIDEO, 0) != 0) {
    in.video = nullptr;
    return path + "获取视频流失败";
  }
  if (AVIStreamInfoW(in.video, &in.videoInfo, sizeof in.videoInfo) != 0) return path + "获取视频流信息失败";
  const RECT& r = in.videoInfo.rcFrame;
  in.facts.width = r.right - r.left;
  in.facts.height = r.bottom - r.top;
  in.facts.scale = in.videoInfo.dwScale;
  in.facts.rate = in.videoInfo.dwRate;
  in.facts.frames = std::max<LONG>(AVIStreamLength(in.video), 0);
  in.facts.videoFormat = streamFormat(in.video);
  if (AVIFileGetStream(in.file, &in.audio, streamtypeAUDIO, 0) != 0) in.audio = nullptr;
  if (in.audio && AVIStreamInfoW(in.audio, &in.audioInfo, sizeof in.audioInfo) == 0) {
    in.facts.audioFormat = streamFormat(in.audio);
    in.facts.audioLength = std::max<LONG>(AVIStreamLength(in.audio), 0);
    in.facts.hasAudio = in.facts.audioFormat.size() >= 14;
  }
  return AnsiString();
}

// The new file and its streams; the file is deleted unless the merge ends
// with everything written.
struct AviOutput {
  AnsiString path;
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  bool complete = false;
  void release() {
    if (audio) AVIStreamRelease(audio);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    audio = video = nullptr;
    file = nullptr;
  }
  ~AviOutput() {
    release();
    if (!complete && !path.IsEmpty()) DeleteFileW(Cp936ToWide(path).c_str());
  }
};

PAVISTREAM createStream(PAVIFILE file, AVISTREAMINFOW info, const std::vector<uint8_t>& format) {
  info.dwStart = 0;
  info.dwLength = 0;
  PAVISTREAM s = nullptr;
  if (AVIFileCreateStreamW(file, &s, &info) != 0) return nullptr;
  if (AVIStreamSetFormat(s, 0, const_cast<uint8_t*>(format.data()), LONG(format.size())) != 0) {
    AVIStreamRelease(s);
    return nullptr;
  }
  return s;
}

enum class Copy { Done, Failed, Cancelled };

// The input's pictures at `at` on: each sample as stored, a key frame
// flagged as one.
Copy copyVideo(const AviInput& in, PAVISTREAM out, int64_t at, int64_t total) {
  const LONG start = AVIStreamStart(in.video);
  std::vector<uint8_t> buffer(1);
  for (LONG j = 0; j < LONG(in.facts.frames); ++j) {
    LONG bytes = 0, samples = 0;
    // The size comes from the file's index: a damaged one is refused, not allocated.
    if (AVIStreamRead(in.video, start + j, 1, nullptr, 0, &bytes, &samples) != 0 || bytes < 0 || bytes > kMaxReadBytes)
      return Copy::Failed;
    buffer.resize(size_t(bytes) + 1);
    if (bytes > 0 && AVIStreamRead(in.video, start + j, 1, buffer.data(), bytes, &bytes, &samples) != 0)
      return Copy::Failed;
    const DWORD flags = AVIStreamIsKeyFrame(in.video, start + j) ? AVIIF_KEYFRAME : 0;
    if (AVIStreamWrite(out, LONG(at + j), 1, buffer.data(), bytes, flags, nullptr, nullptr) != 0) return Copy::Failed;
    if (j % 25 == 24) {
      WaitForm->Label1->SetCaption(AnsiString("正在组合,已完成") + IntToStr(int(at + j + 1)) + "帧");
      if (!waitFormStep(int(std::min<int64_t>(at + j + 1, total)))) return Copy::Cancelled;
    }
  }
  return Copy::Done;
}

// Where the next sound block goes: the stream's end as the platform counts
// it (Windows in samples, Wine in blocks, refusing any other position).
LONG soundEnd(PAVISTREAM out) { return AVIStreamLength(out); }

// The input's sound, about a second a block, at the end of out; then, for
// PCM shorter than its pictures, silence up to their end. `written` is the
// samples put there.
Copy copyAudio(const AviInput& in, PAVISTREAM out, bool pad, int64_t& written) {
  written = 0;
  const DWORD sampleSize = in.audioInfo.dwSampleSize;
  const uint32_t perSecond = in.facts.audioFormat.size() >= 12
                                 ? uint32_t(in.facts.audioFormat[8] | in.facts.audioFormat[9] << 8 |
                                            in.facts.audioFormat[10] << 16 | in.facts.audioFormat[11] << 24)
                                 : 0;
  const LONG block = sampleSize ? LONG(std::max<uint32_t>(1, std::min<uint32_t>(perSecond / sampleSize, 1 << 20)))
                                : 1;
  const LONG start = AVIStreamStart(in.audio), end = start + LONG(in.facts.audioLength);
  std::vector<uint8_t> buffer;
  for (LONG pos = start; pos < end;) {
    const LONG n = std::min(block, end - pos);
    LONG bytes = 0, samples = 0;
    if (AVIStreamRead(in.audio, pos, n, nullptr, 0, &bytes, &samples) != 0 || bytes <= 0 || bytes > kMaxReadBytes ||
        samples <= 0)
      return Copy::Failed;
    buffer.resize(size_t(bytes));
    if (AVIStreamRead(in.audio, pos, n, buffer.data(), bytes, &bytes, &samples) != 0 || samples <= 0)
      return Copy::Failed;
    if (AVIStreamWrite(out, soundEnd(out), samples, buffer.data(), bytes, AVIIF_KEYFRAME, nullptr, nullptr) != 0)
      return Copy::Failed;
    written += samples;
    pos += samples;
    if (!waitFormStep(WaitForm->ProgressBar1->Position())) return Copy::Cancelled;
  }
  if (!pad) return Copy::Done;
  int64_t silence = pcmPadBlocks(in.facts.audioFormat, in.facts.frames, in.facts.scale, in.facts.rate, written);
  const int fill = pcmSilenceByte(in.facts.audioFormat);
  const LONG align = LONG(in.facts.audioFormat[12] | in.facts.audioFormat[13] << 8);
  const LONG perChunk = LONG(std::max<uint32_t>(1, uint32_t(in.facts.audioFormat[4] | in.facts.audioFormat[5] << 8 |
                                                             in.facts.audioFormat[6] << 16)));
  while (silence > 0) {
    const LONG n = LONG(std::min<int64_t>(silence, perChunk));
    buffer.assign(size_t(n) * size_t(align), uint8_t(fill));
    if (AVIStreamWrite(out, soundEnd(out), n, buffer.data(), LONG(buffer.size()), AVIIF_KEYFRAME, nullptr,
                       nullptr) != 0)
      return Copy::Failed;
    written += n;
    silence -= n;
  }
  return Copy::Done;
}

// The sound header's length in samples, which the platform counts in
// written blocks under Wine.
bool finishAudioLength(const AnsiString& path, int64_t samples) {
  try {
    TFileStream f(path, fmOpenReadWrite | fmShareExclusive);
    return setAviStreamLength(f, "auds", uint32_t(samples));
  } catch (const Exception&) {
    return false;
  }
}

// The merge of the listed files into out, under the progress window.
void mergeAvis(const std::vector<AnsiString>& paths, const AnsiString& outPath) {
  std::vector<std::unique_ptr<AviInput>> inputs;
  std::vector<AviJoinInput> facts;
  for (const AnsiString& p : paths) {
    inputs.push_back(std::make_unique<AviInput>());
    const AnsiString failed = openInput(p, *inputs.back());
    if (!failed.IsEmpty()) {
      ShowMessage(failed);
      return;
    }
    facts.push_back(inputs.back()->facts);
  }
  const AviJoinCheck check = checkAviJoin(facts);
  if (!check.refusal.IsEmpty()) {
    ShowMessage(check.refusal);
    return;
  }
  bool withAudio = true;
  if (!check.audioNote.IsEmpty()) {
    if (Application->MessageBox(check.audioNote + ",是否要继续合成?", "Vidorra", MB_YESNO) != IDYES) return;
    withAudio = false;
  }
  const AviJoinPlan plan = planAviJoin(facts, withAudio);
  if (!plan.refusal.IsEmpty()) {
    ShowMessage(plan.refusal);
    return;
  }

  AviOutput out;
  out.path = outPath;
  bool made = AVIFileOpenW(&out.file, Cp936ToWide(outPath).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE,
                           nullptr) == 0;
  if (!made) out.file = nullptr;
  if (made) made = (out.video = createStream(out.file, inputs[0]->videoInfo, facts[0].videoFormat)) != nullptr;
  if (made && plan.audioFiles > 0)
    made = (out.audio = createStream(out.file, inputs[0]->audioInfo, facts[0].audioFormat)) != nullptr;
  if (!made) {
    ShowMessage("保存AVI文件失败");
    return;
  }

  const int total = int(std::min<int64_t>(check.totalFrames, 0x7FFFFFFF));
  showWaitForm(AnsiString("开始合成视频,总帧数:") + IntToStr(total), std::max(total, 1));
  int64_t videoEnd = 0;
  Copy c = Copy::Done;
  for (size_t i = 0; i < inputs.size() && c == Copy::Done; ++i) {
    c = copyVideo(*inputs[i], out.video, videoEnd, total);
    if (c != Copy::Done) break;
    videoEnd += facts[i].frames;
    WaitForm->Label1->SetCaption(AnsiString("正在组合,已完成") + IntToStr(int(videoEnd)) + "帧");
    if (!waitFormStep(int(std::min<int64_t>(videoEnd, total)))) c = Copy::Cancelled;
  }
  int64_t audioEnd = 0;
  if (c == Copy::Done && plan.audioFiles > 0) {
    showWaitForm("开始保存", 100);
    for (size_t i = 0; i < plan.audioFiles && c == Copy::Done; ++i) {
      int64_t written = 0;
      c = copyAudio(*inputs[i], out.audio, i + 1 < plan.audioFiles, written);
      audioEnd += written;
      const int percent = int((i + 1) * 100 / plan.audioFiles);
      WaitForm->Label1->SetCaption(AnsiString("正在保存,已完成") + IntToStr(percent) + "%");
      if (c == Copy::Done && !waitFormStep(percent)) c = Copy::Cancelled;
    }
  }
  out.release();
  inputs.clear();
  if (c == Copy::Done && (plan.audioFiles == 0 || finishAudioLength(outPath, audioEnd))) out.complete = true;
  if (WaitForm && WaitForm->Visible()) WaitForm->Close();
  if (c == Copy::Cancelled) return;
  if (!out.complete)
    ShowMessage("保存AVI文件失败");
  else if (withAudio && !plan.audioNote.IsEmpty())
    ShowMessage(AnsiString("视频合成成功,音频合成失败,原因:") + plan.audioNote);
  else
    ShowMessage("合成成功");
}

}  // namespace

TAvihcForm::TAvihcForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TAvihcForm"); }

void TAvihcForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ListBox1);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, Label4);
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

void TAvihcForm::FormShow(TObject*) {
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
  if (ListBox1->Items()->Count() == 0) {
    Label4->SetCaption("");
    Label3->SetCaption("");
  }
}

void TAvihcForm::Button1Click(TObject*) {
  const AnsiString path = askFile(*OpenDialog1, "avi", "*.avi|*.avi");
  if (path.IsEmpty()) return;
  AnsiString video, audio;
  aviCodecNames(path, video, audio);
  if (ListBox1->Items()->Count() == 0) {
    ListBox1->Items()->Add(path);
    Label4->SetCaption(video);
    Label3->SetCaption(audio);
    return;
  }
  const std::vector<AnsiString> refusals = aviMergeAddRefusals(Label4->Caption(), Label3->Caption(), video, audio);
  for (const AnsiString& r : refusals) ShowMessage(r);
  if (refusals.empty()) ListBox1->Items()->Add(path);
}

void TAvihcForm::Button2Click(TObject*) {
  ListBox1->Items()->Clear();
  Label4->SetCaption("");
  Label3->SetCaption("");
}

void TAvihcForm::Button7Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i < 0 || i >= ListBox1->Items()->Count()) return;
  ListBox1->Items()->Delete(i);
  if (ListBox1->Items()->Count() == 0) Button2Click(this);
}

namespace {
void moveAviLine(TListBox& list, bool up) {
  const ListMove m = moveListEntry(list.Items()->Count(), list.ItemIndex(), up);
  if (!m.refusal.IsEmpty()) {
    ShowMessage(m.refusal);
    return;
  }
  swapListLines(list, list.ItemIndex(), m.swapWith);
  list.SetItemIndex(m.swapWith);
}
}  // namespace

void TAvihcForm::Button5Click(TObject*) { moveAviLine(*ListBox1, true); }
void TAvihcForm::Button6Click(TObject*) { moveAviLine(*ListBox1, false); }

void TAvihcForm::Button4Click(TObject*) {
  if (merging_) return;
  std::vector<AnsiString> paths;
  for (int i = 0; i < ListBox1->Items()->Count(); ++i) paths.push_back(ListBox1->Items()->Strings(i));
  const AnsiString refusal = aviMergeCountRefusal(int(paths.size()));
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  const AnsiString out = askFile(*SaveDialog1, "avi", "*.avi|*.avi");
  if (out.IsEmpty()) return;
  const bool cleared = replaceOutputFile(out, paths);
  refreshMainFileList();
  if (!cleared) {
    ShowMessage(AnsiString("无法覆盖 ") + out);
    return;
  }
  merging_ = true;
  AVIFileInit();
  mergeAvis(paths, out);
  AVIFileExit();
  merging_ = false;
  renewWaitForm();
  refreshMainFileList();
}

bool refuseCloseWhileBusy(TMessage& m, bool busy, const char* refusal) {
  const bool closing = m.Msg == WM_CLOSE || (m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_CLOSE);
  if (!busy || !closing) return false;
  ShowMessage(refusal);
  m.Result = 0;
  return true;
}

void TAvihcForm::Dispatch(TMessage& m) {
  if (!refuseCloseWhileBusy(m, merging_, "正在合成,不能关闭")) TForm::Dispatch(m);
}

void TAvihcForm::Button3Click(TObject*) {
  if (merging_)
    ShowMessage("正在合成,不能关闭");
  else
    Close();
}

void TAvihcForm::FormClose(TObject*, TCloseAction& Action) {
  if (merging_) {
    ShowMessage("正在合成,不能关闭");
    Action = caNone;
    return;
  }
  Button2Click(this);
  refreshMainFileList();
}

void TAvihcForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)AVI合成.htm"); }

void TAvihcForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
