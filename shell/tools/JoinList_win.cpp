// The join forms' shared list and join; see JoinList_win.h.
#include "JoinList_win.h"

#include "EditFormParts_win.h"
#include "EditLists.h"
#include "LxMerge.h"
#include "WaitForm_win.h"

// Works for adjacent lines: deleting twice at the lower index removes both, and the two inserts
// put them back reversed. Example: a=2, b=3 holding X, Y leaves Y at 2 and X at 3.
void swapListLines(TListBox& list, int a, int b) {
  TControlItems& items = *list.Items();
  const AnsiString first = items[a], second = items[b];
  const int low = a < b ? a : b;
  items.Delete(low);
  items.Delete(low);
  items.Insert(low, a < b ? first : second);
  items.Insert(low, a < b ? second : first);
}

// Copies the lines in list order, so later changes to the list do not touch the join's inputs.
std::vector<AnsiString> listBoxLines(TListBox& list) {
  std::vector<AnsiString> lines;
  for (int i = 0; i < list.Items()->Count(); ++i) lines.push_back(list.Items()->Strings(i));
  return lines;
}

// Shows a refusal when there is one, and is true only when the refusal is empty.
bool passes(const AnsiString& refusal) {
  if (!refusal.IsEmpty()) ShowMessage(refusal);
  return refusal.IsEmpty();
}

bool acceptAddition(const MergeAddCheck& check) {
  if (check.kind == MergeAddCheck::Refuse) {
    ShowMessage(check.text);
    return false;
  }
  // Refuse shows its text and fails, Ask passes only on OK, and any other kind passes without a
  // box.
  return check.kind != MergeAddCheck::Ask || Application->MessageBox(check.text, "Vidorra", MB_OKCANCEL) == IDOK;
}

int JoinListTool::moveTo(int selected, int listed, bool up) {
  const ListMove m = moveListEntry(listed, selected, up);
  if (!m.refusal.IsEmpty()) ShowMessage(m.refusal);
  // A negative swapWith means no move; JoinList::move stops on it.
  return m.swapWith;
}

// By default only the number of inputs is checked, and a refusal is shown.
bool JoinListTool::joinable(const std::vector<AnsiString>& inputs) { return passes(countRefusal(int(inputs.size()))); }

JoinList::JoinList(TListBox& list, TOpenDialog& open, TSaveDialog& save, JoinListKind kind, JoinListTool& tool)
    : list_(list), open_(open), save_(save), kind_(kind), tool_(tool) {}

void JoinList::show() {
  open_.InitialDir = editWorkingFolder();
  save_.InitialDir = editWorkingFolder();
}

void JoinList::add() {
  // Room is checked before the dialog so a full list does not ask for a file.
  if (!tool_.hasRoom(list_.Items()->Count())) return;
  const AnsiString path = askFile(open_, kind_.ext, kind_.filter);
  if (path.IsEmpty()) return;
  // Counted after the dialog: a modal dialog pumps messages.
  const int listed = list_.Items()->Count();
  // The tool sees the path and the count before the line is added, and is told through added with
  // the same count after.
  if (!tool_.admit(path, listed)) return;
  list_.Items()->Add(path);
  tool_.added(path, listed);
}

void JoinList::remove() {
  const int line = list_.ItemIndex();
  // ItemIndex is -1 with no selection. The tool may still veto the removal, and removed then gets
  // the old line and the new count.
  if (line < 0 || line >= list_.Items()->Count() || !tool_.remove(line)) return;
  list_.Items()->Delete(line);
  tool_.removed(line, list_.Items()->Count());
}

void JoinList::clear() {
  list_.Items()->Clear();
  tool_.cleared();
}

void JoinList::move(bool up) {
  const int from = list_.ItemIndex();
  const int to = tool_.moveTo(from, list_.Items()->Count(), up);
  // The lines are swapped only when the tool gave a target. The selection then follows the moved
  // line, and moved gets both indices.
  if (to < 0) return;
  swapListLines(list_, from, to);
  list_.SetItemIndex(to);
  tool_.moved(from, to);
}

void JoinList::join() {
  const std::vector<AnsiString> inputs = listBoxLines(list_);
  if (!tool_.joinable(inputs)) return;
  const AnsiString target = askFile(save_, kind_.ext, kind_.filter);
  if (target.IsEmpty()) return;
  const JoinEnd end = tool_.join(inputs, target);
  // A job that never started has taken no hold, so nothing is renewed.
  if (end == JoinEnd::NotStarted) return;
  // The job's end: its hold on the other windows is given back here.
  renewWaitForm();
  refreshMainFileList();
  // The done message shows only on Done and only when this kind has a text.
  if (end == JoinEnd::Done && kind_.doneText) ShowMessage(kind_.doneText);
}

// ---- the join form ---------------------------------------------------------------------

void TJoinListForm::DeclareMembers(TFormBinder& b) {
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

void TJoinListForm::FormShow(TObject*) { list_->show(); }

void TJoinListForm::FormClose(TObject*, TCloseAction&) {
  // Cleared on close so that the next opening starts with an empty list.
  ListBox1->Items()->Clear();
  refreshMainFileList();
}

void TJoinListForm::Button1Click(TObject*) { list_->add(); }
void TJoinListForm::Button2Click(TObject*) { list_->clear(); }
void TJoinListForm::Button3Click(TObject*) { Close(); }
void TJoinListForm::Button4Click(TObject*) { list_->join(); }
void TJoinListForm::Button5Click(TObject*) { list_->move(true); }
void TJoinListForm::Button6Click(TObject*) { list_->move(false); }
void TJoinListForm::Button7Click(TObject*) { list_->remove(); }
void TJoinListForm::SpeedButton14Click(TObject*) { openEditHelp(helpTopic_); }

void TJoinListForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
