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
#include "AviStreamWriter_win.h"
#include "EditFormParts_win.h"
#include "JoinList_win.h"
#include "NewOutput.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {

// The merge of the listed files into out, under the progress window.
void mergeAvis(const std::vector<AnsiString>& paths, const AnsiString& outPath) {
  // inputs owns every source, open holds non-owning pointers to them, and facts holds copies of
  // their details; on an early return, the sources opened so far are destroyed with inputs.
  std::vector<std::unique_ptr<AviJoinSource>> inputs;
  std::vector<AviJoinSource*> open;
  std::vector<AviJoinInput> facts;
  for (const AnsiString& p : paths) {
    inputs.push_back(std::make_unique<AviJoinSource>());
    const AnsiString failed = openAviJoinSource(p, *inputs.back());
    if (!failed.IsEmpty()) {
      ShowMessage(failed);
      return;
    }
    open.push_back(inputs.back().get());
    facts.push_back(inputs.back()->facts);
  }
  const AviJoinCheck check = checkAviJoin(facts);
  if (!check.refusal.IsEmpty()) {
    ShowMessage(check.refusal);
    return;
  }
  // When the check raises an audio note, the user chooses whether to go on; choosing yes joins the
  // video only.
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

  // The frame total is capped at 0x7FFFFFFF for int, and the progress maximum is at least 1 even
  // when the total is 0.
  const int total = int(std::min<int64_t>(check.totalFrames, 0x7FFFFFFF));
  showWaitForm(AnsiString("开始合成视频,总帧数:") + IntToStr(total), std::max(total, 1));
  AviJoinProgress progress;
  progress.video = [&](int64_t frames) {
    WaitForm->Label1->SetCaption(AnsiString("正在组合,已完成") + IntToStr(int(frames)) + "帧");
    // The step is capped at the total, so a frame count past it cannot overrun the bar.
    return waitFormStep(int(std::min<int64_t>(frames, total)));
  };
  progress.soundBegins = [] { showWaitForm("开始保存", 100); };
  // Holds the last percentage shown, so the caption is changed only when the percentage changes.
  int shown = -1;
  progress.sound = [&](int percent) {
    if (percent != shown) WaitForm->Label1->SetCaption(AnsiString("正在保存,已完成") + IntToStr(percent) + "%");
    shown = percent;
    return waitFormStep(percent);
  };
  const AviCopy c = writeAviJoin(open, plan, outPath, progress);
  // The sources are released before the progress window closes and any result is shown.
  open.clear();
  inputs.clear();
  if (WaitForm && WaitForm->Visible()) WaitForm->Close();
  if (c == AviCopy::Cancelled) return;
  if (c != AviCopy::Done)
    ShowMessage("保存AVI文件失败");
  else if (withAudio && !plan.audioNote.IsEmpty())
    ShowMessage(AnsiString("视频合成成功,音频合成失败,原因:") + plan.audioNote);
  else
    ShowMessage("合成成功");
}

}  // namespace

// AVIs whose codecs are the first one's (shown in Label4 and Label3 while
// the list has files); the output may not be an input.
class TAvihcForm::Join : public JoinListTool {
public:
  explicit Join(TAvihcForm& form) : list(form, {"avi", "*.avi|*.avi"}, *this), form_(form) {}
  JoinList list;

  // The first file's codec names become the reference shown in Label4 and Label3; each later file
  // is admitted only if aviMergeAddRefusals returns nothing, and every refusal is shown.
  bool admit(const AnsiString& path, int listed) override {
    AnsiString video, audio;
    aviCodecNames(path, video, audio);
    if (listed == 0) {
      form_.Label4->SetCaption(video);
      form_.Label3->SetCaption(audio);
      return true;
    }
    const std::vector<AnsiString> refusals =
        aviMergeAddRefusals(form_.Label4->Caption(), form_.Label3->Caption(), video, audio);
    for (const AnsiString& r : refusals) ShowMessage(r);
    return refusals.empty();
  }
  void removed(int, int left) override {
    // The list is cleared when its last file is removed.
    if (left == 0) list.clear();
  }
  void cleared() override {
    form_.Label4->SetCaption("");
    form_.Label3->SetCaption("");
  }
  bool joinable(const std::vector<AnsiString>& inputs) override {
    // No join can start while another is running.
    return !form_.merging_ && JoinListTool::joinable(inputs);
  }
  AnsiString countRefusal(int count) override { return aviMergeCountRefusal(count); }
  JoinEnd join(const std::vector<AnsiString>& inputs, const AnsiString& target) override {
    // When the target cannot be cleared, nothing is started; merging_ is set only around
    // mergeAvis, inside its own AVIFileInit/AVIFileExit pair.
    const bool cleared = replaceOutputFile(target, inputs);
    refreshMainFileList();
    if (!cleared) {
      ShowMessage(AnsiString("无法覆盖 ") + target);
      return JoinEnd::NotStarted;
    }
    form_.merging_ = true;
    AVIFileInit();
    mergeAvis(inputs, target);
    AVIFileExit();
    form_.merging_ = false;
    return JoinEnd::Ended;
  }

private:
  TAvihcForm& form_;
};

TAvihcForm::TAvihcForm(TComponent* Owner) : TJoinListForm(Owner, "(工具)AVI合成.htm") {
  LoadLayout("TAvihcForm");
  join_.reset(new Join(*this));
  setJoinList(join_->list);
}

TAvihcForm::~TAvihcForm() = default;

void TAvihcForm::DeclareMembers(TFormBinder& b) {
  TJoinListForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, Label4);
}

void TAvihcForm::FormShow(TObject*) {
  join_->list.show();
  // The codec labels are blanked when the list shows with no files.
  if (ListBox1->Items()->Count() == 0) {
    Label4->SetCaption("");
    Label3->SetCaption("");
  }
}


bool refuseCloseWhileBusy(TMessage& m, bool busy, const char* refusal) {
  // Masking with 0xFFF0 drops the low four bits of the WM_SYSCOMMAND value before it is compared
  // with SC_CLOSE; the message is swallowed (Result 0, returns true) only when busy.
  const bool closing = m.Msg == WM_CLOSE || (m.Msg == WM_SYSCOMMAND && (m.WParam & 0xFFF0) == SC_CLOSE);
  if (!busy || !closing) return false;
  ShowMessage(refusal);
  m.Result = 0;
  return true;
}

void TAvihcForm::Dispatch(TMessage& m) {
  // The close buttons, Button3, and FormClose all check merging_ and refuse with the same text.
  if (!refuseCloseWhileBusy(m, merging_, "正在合成,不能关闭")) TJoinListForm::Dispatch(m);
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
    // caNone keeps the form open while a join is running.
    Action = caNone;
    return;
  }
  Button2Click(this);
  refreshMainFileList();
}

