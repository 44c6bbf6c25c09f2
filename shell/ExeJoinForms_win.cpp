// The forms that join EXE recordings: TEXEhcForm ("EXE合成"), TDJExeForm
// ("合成多节EXE") and TDJExeTqForm ("多节EXE提取"); see EditForms_win.h. The
// work is edit/ExeMerge and edit/MultiExe.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "EditForms_win.h"

#include "EditLists.h"
#include "ExeMerge.h"
#include "MultiExe.h"
#include "SysUtils.h"
#include "ToolGates.h"
#include "WaitForm_win.h"

// Drives three dialog forms over EXE recordings: one joins several EXE recordings into one, one
// packs several EXEs as titled sections of a single multi-section EXE, and one extracts the
// sections of such a file back out as separate EXEs. Each form gathers its inputs in list boxes
// and checks each added file with the edit layer's refusal functions. It then hands the finished
// list to mergeExeRecordings, buildMultiExe or extractExeSection, together with the player stub
// path and the main form's EXE trailer. After each job the wait form is renewed and the main file
// list is refreshed.
TEXEhcForm* EXEhcForm = nullptr;
TDJExeForm* DJExeForm = nullptr;
TDJExeTqForm* DJExeTqForm = nullptr;

namespace {

// Copies every line of the list in display order, which is the order in which the join and build
// jobs receive their inputs.
std::vector<AnsiString> listLines(TListBox& list) {
  std::vector<AnsiString> lines;
  for (int i = 0; i < list.Items()->Count(); ++i) lines.push_back(list.Items()->Strings(i));
  return lines;
}

// Moves the selected line of the list; true when it moved (its new index in `to`).
bool moveSelected(TListBox& list, bool up, int& to) {
  // An empty refusal means the move is allowed and swapWith is the line to trade places with;
  // otherwise the refusal text is shown and the list is left as it was.
  const ListMove m = moveListEntry(list.Items()->Count(), list.ItemIndex(), up);
  if (!m.refusal.IsEmpty()) {
    ShowMessage(m.refusal);
    return false;
  }
  swapListLines(list, list.ItemIndex(), m.swapWith);
  list.SetItemIndex(m.swapWith);
  to = m.swapWith;
  return true;
}

}  // namespace

// ---- TEXEhcForm ----------------------------------------------------------------------

TEXEhcForm::TEXEhcForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TEXEhcForm"); }

// Registers, by name, the controls and event handlers that the layout loaded in the constructor
// refers to.
void TEXEhcForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ListBox1);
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

// Both dialogs start in the working folder on every show, so a working folder changed in the main
// form takes effect the next time this form opens.
void TEXEhcForm::FormShow(TObject*) {
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
}

// Adds one EXE after three checks: the probes must raise no edit refusal, the header and play
// settings must read back, and the file must suit the first file in the list.
void TEXEhcForm::Button1Click(TObject*) {
  const AnsiString path = askFile(*OpenDialog1, "exe", "*.exe|*.exe");
  if (path.IsEmpty()) return;
  EditBoxHost host;
  FileExeProbes probes(path, host);
  const AnsiString refusal = exeEditRefusal(probes);
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  LxHeader h{};
  ExePlaySettings s;
  if (!readExeHeaderAndSettings(path, h, s)) {
    ShowMessage(exeDamagedEditText(path));
    return;
  }
  // Read before the Add below; when the list was empty, the check does not compare against
  // firstHeader, which may still hold a file from an earlier list.
  const bool empty = ListBox1->Items()->Count() == 0;
  const MergeAddCheck c = checkExeMergeAddition(empty, firstHeader, firstSettings, h, s);
  if (c.kind == MergeAddCheck::Refuse) {
    ShowMessage(c.text);
    return;
  }
  // An Ask result adds the file only if the user answers OK; Cancel or closing the box drops it.
  if (c.kind == MergeAddCheck::Ask && Application->MessageBox(c.text, "Vidorra", MB_OKCANCEL) != IDOK) return;
  // The reference header and settings are taken only from the file that starts an empty list;
  // every later addition is compared against them.
  if (empty) {
    firstHeader = h;
    firstSettings = s;
  }
  ListBox1->Items()->Add(path);
}

void TEXEhcForm::Button2Click(TObject*) { ListBox1->Items()->Clear(); }

// ItemIndex is -1 when nothing is selected, so the range test turns the button into a no-op in
// that case.
void TEXEhcForm::Button7Click(TObject*) {
  const int i = ListBox1->ItemIndex();
  if (i >= 0 && i < ListBox1->Items()->Count()) ListBox1->Items()->Delete(i);
}

// The moved-to index is not needed here, because this form keeps only one list.
void TEXEhcForm::Button5Click(TObject*) {
  int to;
  moveSelected(*ListBox1, true, to);
}

void TEXEhcForm::Button6Click(TObject*) {
  int to;
  moveSelected(*ListBox1, false, to);
}

// Joins the listed EXEs in their shown order. The count check comes before the save dialog, so the
// user is not asked for a target when the list cannot be joined.
void TEXEhcForm::Button4Click(TObject*) {
  const std::vector<AnsiString> inputs = listLines(*ListBox1);
  const AnsiString refusal = exeMergeCountRefusal(int(inputs.size()));
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  const AnsiString target = askFile(*SaveDialog1, "exe", "*.exe|*.exe");
  // MainForm supplies the trailer template, so the job needs it as well as a chosen target.
  if (target.IsEmpty() || !MainForm) return;
  ExeMergeRequest q;
  q.inputs = inputs;
  q.firstHeader = firstHeader;
  q.firstSettings = firstSettings;
  q.target = target;
  q.stubPath = playerStubPath();
  q.templ = MainForm->exeTrailer;
  // Scratch sound files in the working folder that the merge job uses for one input's unpacked
  // sound and for the joined sound.
  q.unpackWav = editWorkingFolder() + "exehcwavtmp.wav";
  q.joinedWav = editWorkingFolder() + "exehcallwavtmp.wav";
  EditBoxHost host;
  mergeExeRecordings(q, host, editJobProgress());
  // Runs even when the merge did not finish, so the wait form and the main list are reset after
  // every attempt.
  renewWaitForm();
  refreshMainFileList();
}

void TEXEhcForm::Button3Click(TObject*) { Close(); }

// Clearing the list makes the next file added after reopening the form set the reference header
// again.
void TEXEhcForm::FormClose(TObject*, TCloseAction&) {
  ListBox1->Items()->Clear();
  refreshMainFileList();
}

void TEXEhcForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)EXE合成.htm"); }

// A help request opens the same page as the help button; Result 0 marks the message as handled.
void TEXEhcForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

// ---- TDJExeForm ----------------------------------------------------------------------

TDJExeForm::TDJExeForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TDJExeForm"); }

void TDJExeForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ListBox1);
  LAYOUT_COMPONENT(b, ListBox2);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, Button5);
  LAYOUT_COMPONENT(b, Button6);
  LAYOUT_COMPONENT(b, Button7);
  LAYOUT_COMPONENT(b, Button8);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, OpenDialog1);
  LAYOUT_COMPONENT(b, SaveDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, ListBox1Click);
  LAYOUT_HANDLER(b, ListBox2Click);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, Button5Click);
  LAYOUT_HANDLER(b, Button6Click);
  LAYOUT_HANDLER(b, Button7Click);
  LAYOUT_HANDLER(b, Button8Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// Unlike the join form, this form resets its section lists and title box on every show.
void TDJExeForm::FormShow(TObject*) {
  OpenDialog1->InitialDir = editWorkingFolder();
  SaveDialog1->InitialDir = editWorkingFolder();
  ListBox1->Items()->Clear();
  ListBox2->Items()->Clear();
  Edit1->SetText("");
}

// Keeps path line i (ListBox1) and title line i (ListBox2) selected together. Edit1 gets that
// title, or an empty text when line is out of range, such as -1 after a click below the last line.
void TDJExeForm::select(int line) {
  ListBox1->SetItemIndex(line);
  ListBox2->SetItemIndex(line);
  Edit1->SetText(line >= 0 && line < ListBox2->Items()->Count() ? ListBox2->Items()->Strings(line) : AnsiString());
}

void TDJExeForm::ListBox1Click(TObject*) { select(ListBox1->ItemIndex()); }
void TDJExeForm::ListBox2Click(TObject*) { select(ListBox2->ItemIndex()); }

// The room check runs before the open dialog, so a full list refuses at once.
void TDJExeForm::Button1Click(TObject*) {
  const AnsiString roomless = multiExeAddRefusal(ListBox1->Items()->Count());
  if (!roomless.IsEmpty()) {
    ShowMessage(roomless);
    return;
  }
  const AnsiString path = askFile(*OpenDialog1, "exe", "*.exe|*.exe");
  if (path.IsEmpty()) return;
  EditBoxHost host;
  FileExeProbes probes(path, host);
  const AnsiString refusal = sectionInputRefusal(probes);
  if (!refusal.IsEmpty()) {
    ShowMessage(refusal);
    return;
  }
  // Both lists grow together; this keeps the rule that line i of each list describes the same
  // section.
  ListBox1->Items()->Add(path);
  ListBox2->Items()->Add(sectionTitleFromPath(path));
  select(ListBox1->Items()->Count() - 1);
}

// Replaces the selected section's title with Edit1's text. It uses ListBox1's index, which select
// keeps equal to ListBox2's.
void TDJExeForm::Button8Click(TObject*) {
  const int line = ListBox1->ItemIndex();
  if (line < 0 || line >= ListBox2->Items()->Count()) {
    ShowMessage("请先选择要进行修改的标题");
    return;
  }
  if (Edit1->Text().IsEmpty()) {
    ShowMessage("标题不能为空");
    return;
  }
  // Deleting and then inserting at the same index replaces the title in place, so the paths stay
  // aligned with their titles.
  ListBox2->Items()->Delete(line);
  ListBox2->Items()->Insert(line, Edit1->Text());
  select(line);
}

void TDJExeForm::Button7Click(TObject*) {
  const int line = ListBox1->ItemIndex();
  if (line < 0 || line >= ListBox1->Items()->Count()) return;
  // Deleting from both lists keeps the paths and titles aligned line by line.
  ListBox1->Items()->Delete(line);
  ListBox2->Items()->Delete(line);
  Edit1->SetText("");
}

void TDJExeForm::Button2Click(TObject*) {
  ListBox1->Items()->Clear();
  ListBox2->Items()->Clear();
  Edit1->SetText("");
}

// from must be read before moveSelected, because moveSelected changes ListBox1's selection; the
// titles are then swapped with the same two indices.
void TDJExeForm::move(bool up) {
  int to;
  const int from = ListBox1->ItemIndex();
  if (!moveSelected(*ListBox1, up, to)) return;
  swapListLines(*ListBox2, from, to);
  select(to);
}

void TDJExeForm::Button5Click(TObject*) { move(true); }
void TDJExeForm::Button6Click(TObject*) { move(false); }

// Builds the multi-section EXE with path i paired with title i. An empty title is used only if the
// title list were shorter than the path list.
void TDJExeForm::Button4Click(TObject*) {
  const std::vector<AnsiString> paths = listLines(*ListBox1), titles = listLines(*ListBox2);
  if (paths.empty() || !MainForm) return;
  const AnsiString output = askFile(*SaveDialog1, "exe", "*.exe|*.exe");
  if (output.IsEmpty()) return;
  std::vector<MultiExeInput> inputs;
  for (std::size_t i = 0; i < paths.size(); ++i) inputs.push_back({paths[i], i < titles.size() ? titles[i] : ""});
  EditBoxHost host;
  const EditResult r = buildMultiExe(inputs, output, playerStubPath(), MainForm->exeTrailer, host, editJobProgress());
  renewWaitForm();
  refreshMainFileList();
  // The success message appears only on Done; any other outcome is left to the job's own reporting
  // through host.
  if (r == EditResult::Done) ShowMessage("合成成功");
}

void TDJExeForm::Button3Click(TObject*) { Close(); }

void TDJExeForm::FormClose(TObject*, TCloseAction&) { refreshMainFileList(); }

void TDJExeForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)合成多节EXE.htm"); }

void TDJExeForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}

// ---- TDJExeTqForm ----------------------------------------------------------------------

TDJExeTqForm::TDJExeTqForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TDJExeTqForm"); }

void TDJExeTqForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, ListBox1);
  LAYOUT_COMPONENT(b, Memo1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, SaveDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
}

// Lists the section titles of fileName, which is expected to be set before the form is shown. If
// the listing fails, the list stays empty and nothing can be extracted.
void TDJExeTqForm::FormShow(TObject*) {
  SaveDialog1->InitialDir = editWorkingFolder();
  Memo1->Clear();
  ListBox1->Items()->Clear();
  std::vector<AnsiString> titles;
  EditBoxHost host;
  if (!listMultiExeSections(fileName, titles, host)) return;
  for (const AnsiString& t : titles) ListBox1->Items()->Add(t);
}

// Returns extractExeSection's code unchanged; extract treats 1 as success, -1 as a user stop and
// any other value as a failure explained in reason. Without MainForm, a default trailer is used.
int TDJExeTqForm::extractoneexe(int index, const AnsiString& target, AnsiString& reason) {
  const ExeTrailer templ = MainForm ? MainForm->exeTrailer : ExeTrailer();
  return extractExeSection(fileName, index, target, playerStubPath(), templ, reason, editJobProgress());
}

// Extracts the selected sections, or all of them, in list order and stops at the first cancel,
// stop or failure. For an existing target, Yes overwrites it, No asks for another name and Cancel
// ends the whole run.
void TDJExeTqForm::extract(bool selectedOnly) {
  if (selectedOnly && ListBox1->SelCount() < 1) {
    ShowMessage("请先选中一节或多节");
    return;
  }
  showWaitForm("开始提取", 1);
  for (int i = 0; i < ListBox1->Items()->Count(); ++i) {
    if (selectedOnly && !ListBox1->Selected(i)) continue;
    AnsiString target = sectionOutputName(fileName, i);
    if (FileExists(target)) {
      const int answer =
          Application->MessageBox(target + "已经存在，是否要覆盖？", "Vidorra", MB_YESNOCANCEL);
      // The message box takes focus away, so focus is handed back to the wait form while it is
      // still showing.
      if (WaitForm && WaitForm->Visible()) WaitForm->SetFocus();
      if (answer == IDCANCEL) break;
      if (answer == IDNO) {
        const AnsiString chosen = askFile(*SaveDialog1, "exe", "*.exe|*.exe");
        if (chosen.IsEmpty()) break;
        target = chosen;
      }
    }
    AnsiString reason;
    // Each section's progress starts on a window that is shown again.
    if (WaitForm && !WaitForm->Visible()) showWaitForm("开始提取", 1);
    const int r = extractoneexe(i, target, reason);
    // Section numbers are shown one-based: index 0 is reported as section 1.
    const AnsiString number = IntToStr(i + 1);
    Memo1->AddLine("从" + fileName + "中提取第" + number + "节");
    // Only a success goes on to the next section; both other outcomes are shown and logged, and
    // then the loop breaks.
    if (r == 1) {
      Memo1->AddLine("--提取成功,被存为" + target);
      continue;
    }
    if (r == -1) {
      ShowMessage("提取第" + number + "节时用户终止");
      Memo1->AddLine("--用户终止");
    } else {
      ShowMessage("提取第" + number + "节时失败,原因:" + reason);
      Memo1->AddLine("--提取失败,原因:" + reason);
    }
    break;
  }
  // Runs after a full run and after an early stop alike, so files extracted before a failure still
  // show in the main list.
  renewWaitForm();
  refreshMainFileList();
}

void TDJExeTqForm::Button1Click(TObject*) { extract(true); }
void TDJExeTqForm::Button4Click(TObject*) { extract(false); }
void TDJExeTqForm::Button3Click(TObject*) { Close(); }
void TDJExeTqForm::FormClose(TObject*, TCloseAction&) { refreshMainFileList(); }

void TDJExeTqForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)多节EXE提取.htm"); }

void TDJExeTqForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
