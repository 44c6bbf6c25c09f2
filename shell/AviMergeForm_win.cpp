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
#include "EditLists.h"
#include "NewOutput.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

void swapListLines(TListBox& list, int a, int b);  // LxEditForms_win.cpp

namespace {

// The merge of the listed files into out, under the progress window.
void mergeAvis(const std::vector<AnsiString>& paths, const AnsiString& outPath) {
  // inputs owns the opened sources. open lends raw pointers to writeAviJoin, and facts copies what
  // checkAviJoin and planAviJoin read.
  std::vector<std::unique_ptr<AviJoinSource>> inputs;
  std::vector<AviJoinSource*> open;
  std::vector<AviJoinInput> facts;
  for (const AnsiString& p : paths) {
    inputs.push_back(std::make_unique<AviJoinSource>());
    const AnsiString failed = openAviJoinSource(p, *inputs.back());
    // The first file that fails to open shows its message and ends the merge. The sources opened
    // so far are released when inputs goes out of scope.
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
  bool withAudio = true;
  // An audio mismatch lets the user go on with video only. Answering anything but yes cancels the
  // merge; yes writes without audio.
  if (!check.audioNote.IsEmpty()) {
    if (Application->MessageBox(check.audioNote + ",是否要继续合成?", "Vidorra", MB_YESNO) != IDYES) return;
    withAudio = false;
  }
  const AviJoinPlan plan = planAviJoin(facts, withAudio);
  if (!plan.refusal.IsEmpty()) {
    ShowMessage(plan.refusal);
    return;
  }

  // The total is clamped to the int range for the wait window. A total of 0 still gives the window
  // a range of 1.
  const int total = int(std::min<int64_t>(check.totalFrames, 0x7FFFFFFF));
  showWaitForm(AnsiString("开始合成视频,总帧数:") + IntToStr(total), std::max(total, 1));
  AviJoinProgress progress;
  // The callback's result is passed back to writeAviJoin. Frames beyond the total are clamped so
  // the step never passes the window's range.
  progress.video = [&](int64_t frames) {
    WaitForm->Label1->SetCaption(AnsiString("正在组合,已完成") + IntToStr(int(frames)) + "帧");
    return waitFormStep(int(std::min<int64_t>(frames, total)));
  };
  progress.soundBegins = [] { showWaitForm("开始保存", 100); };
  int shown = -1;
  progress.sound = [&](int percent) {
    // The caption is reset only when the percentage changes, while the step still runs on every
    // call.
    if (percent != shown) WaitForm->Label1->SetCaption(AnsiString("正在保存,已完成") + IntToStr(percent) + "%");
    shown = percent;
    return waitFormStep(percent);
  };
  const AviCopy c = writeAviJoin(open, plan, outPath, progress);
  // open is cleared before inputs because its pointers point into inputs. Both are released before
  // the wait window closes and the result is shown.
  open.clear();
  inputs.clear();
  if (WaitForm && WaitForm->Visible()) WaitForm->Close();
  // A cancelled merge ends without any message.
  if (c == AviCopy::Cancelled) return;
  if (c != AviCopy::Done)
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

// The first file's codec names fill the two labels and become the reference that every later file
// is checked against. Every refusal is shown, and a file is added only when there are none.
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
  // Removing the last entry clears the labels, so the next added file becomes the reference again.
  if (ListBox1->Items()->Count() == 0) Button2Click(this);
}

namespace {
// moveListEntry decides whether a move is allowed and which line to swap with. The selection
// follows the moved line.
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
  // A click while a merge runs is ignored.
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
  // The main file list is refreshed whether or not the old output could be replaced, since
  // replaceOutputFile may have changed the folder.
  const bool cleared = replaceOutputFile(out, paths);
  refreshMainFileList();
  if (!cleared) {
    ShowMessage(AnsiString("无法覆盖 ") + out);
    return;
  }
  merging_ = true;
  // The merge runs between AVIFileInit and AVIFileExit, and merging_ blocks closing the form for
  // that whole span.
  AVIFileInit();
  mergeAvis(paths, out);
  AVIFileExit();
  merging_ = false;
  renewWaitForm();
  refreshMainFileList();
}

bool refuseCloseWhileBusy(TMessage& m, bool busy, const char* refusal) {
  // Both WM_CLOSE and the system-menu close (SC_CLOSE, with the low four bits of wParam masked
  // off) count as closing. Returns true only when the message was swallowed.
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
    // caNone keeps the form open. Otherwise the list and labels are cleared so the next show
    // starts empty.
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
