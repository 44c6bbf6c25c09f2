// The forms that join EXE recordings: TEXEhcForm ("EXE合成"), TDJExeForm
// ("合成多节EXE") and TDJExeTqForm ("多节EXE提取"); see EditForms_win.h. The
// work is edit/ExeMerge and edit/MultiExe.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "EditForms_win.h"

#include "ExeMerge.h"
#include "JoinList_win.h"
#include "MultiExe.h"
#include "SysUtils.h"
#include "ToolGates.h"
#include "WaitForm_win.h"

// The three form pointers start null until a form is assigned to them.
TEXEhcForm* EXEhcForm = nullptr;
TDJExeForm* DJExeForm = nullptr;
TDJExeTqForm* DJExeTqForm = nullptr;

// ---- TEXEhcForm ----------------------------------------------------------------------

// EXE recordings the editors take whose picture goes with the first one's.
class TEXEhcForm::Join : public JoinListTool {
public:
  // The list takes the extension, the file filter and this Join as its tool.
  explicit Join(TEXEhcForm& form) : list(form, {"exe", "*.exe|*.exe"}, *this), form_(form) {}
  JoinList list;

  // An EXE passes three checks in order: the edit refusal probes, a readable header and settings,
  // and checkExeMergeAddition against the first entry. listed == 0 marks the first file, whose
  // header and settings become the reference for every later addition.
  bool admit(const AnsiString& path, int listed) override {
    EditBoxHost host;
    FileExeProbes probes(path, host);
    if (!passes(exeEditRefusal(probes))) return false;
    LxHeader h{};
    ExePlaySettings s;
    if (!readExeHeaderAndSettings(path, h, s)) {
      ShowMessage(exeDamagedEditText(path));
      return false;
    }
    if (!acceptAddition(checkExeMergeAddition(listed == 0, form_.firstHeader, form_.firstSettings, h, s)))
      return false;
    // The reference is stored only after acceptance, so a refused first file never becomes it.
    if (listed == 0) {
      form_.firstHeader = h;
      form_.firstSettings = s;
    }
    return true;
  }
  AnsiString countRefusal(int count) override { return exeMergeCountRefusal(count); }
  // Without the main window there is no trailer template, so nothing starts. The merge unpacks and
  // joins sound through two WAV files in the working folder and reports through its own host; this
  // returns Ended either way.
  JoinEnd join(const std::vector<AnsiString>& inputs, const AnsiString& target) override {
    if (!MainForm) return JoinEnd::NotStarted;
    ExeMergeRequest q;
    q.inputs = inputs;
    q.firstHeader = form_.firstHeader;
    q.firstSettings = form_.firstSettings;
    q.target = target;
    q.stubPath = playerStubPath();
    q.templ = MainForm->exeTrailer;
    q.unpackWav = editWorkingFolder() + "exehcwavtmp.wav";
    q.joinedWav = editWorkingFolder() + "exehcallwavtmp.wav";
    EditBoxHost host;
    mergeExeRecordings(q, host, editJobProgress());
    return JoinEnd::Ended;
  }

private:
  TEXEhcForm& form_;
};

TEXEhcForm::TEXEhcForm(TComponent* Owner) : TJoinListForm(Owner, "(工具)EXE合成.htm") {
  LoadLayout("TEXEhcForm");
  join_.reset(new Join(*this));
  setJoinList(join_->list);
}

TEXEhcForm::~TEXEhcForm() = default;




// ---- TDJExeForm ----------------------------------------------------------------------

// Up to 50 EXEs as sections, each with its title in ListBox2 on the same
// line; the selected line's title is in Edit1 to be changed ("修改").
class TDJExeForm::Join : public JoinListTool {
public:
  // Unlike TEXEhcForm's list, this one is also given the text "合成成功".
  explicit Join(TDJExeForm& form) : list(form, {"exe", "*.exe|*.exe", "合成成功"}, *this), form_(form) {}
  JoinList list;

  // The count limit lives in multiExeAddRefusal.
  bool hasRoom(int listed) override { return passes(multiExeAddRefusal(listed)); }
  bool admit(const AnsiString& path, int) override {
    EditBoxHost host;
    FileExeProbes probes(path, host);
    return passes(sectionInputRefusal(probes));
  }
  // ListBox2 is kept line for line with the file list: each added path gets its title appended,
  // and the new line is selected in both lists.
  void added(const AnsiString& path, int line) override {
    form_.ListBox2->Items()->Add(sectionTitleFromPath(path));
    form_.select(line);
  }
  // The same line is dropped from the titles, and the edited title is cleared.
  void removed(int line, int) override {
    form_.ListBox2->Items()->Delete(line);
    form_.Edit1->SetText("");
  }
  // The titles swap with their files so each title stays beside its EXE.
  void moved(int from, int to) override {
    swapListLines(*form_.ListBox2, from, to);
    form_.select(to);
  }
  void cleared() override {
    form_.ListBox2->Items()->Clear();
    form_.Edit1->SetText("");
  }
  // join reads MainForm->exeTrailer, so joining needs the main window as well as at least one
  // path.
  bool joinable(const std::vector<AnsiString>& paths) override { return !paths.empty() && MainForm != nullptr; }
  // Each path is paired with the title on the same line; a path with no title gets an empty one.
  // Only Done becomes JoinEnd::Done, and every other result becomes Ended.
  JoinEnd join(const std::vector<AnsiString>& paths, const AnsiString& target) override {
    const std::vector<AnsiString> titles = listBoxLines(*form_.ListBox2);
    std::vector<MultiExeInput> inputs;
    for (std::size_t i = 0; i < paths.size(); ++i) inputs.push_back({paths[i], i < titles.size() ? titles[i] : ""});
    EditBoxHost host;
    const EditResult r = buildMultiExe(inputs, target, playerStubPath(), MainForm->exeTrailer, host, editJobProgress());
    return r == EditResult::Done ? JoinEnd::Done : JoinEnd::Ended;
  }

private:
  TDJExeForm& form_;
};

TDJExeForm::TDJExeForm(TComponent* Owner) : TJoinListForm(Owner, "(工具)合成多节EXE.htm") {
  LoadLayout("TDJExeForm");
  join_.reset(new Join(*this));
  setJoinList(join_->list);
}

TDJExeForm::~TDJExeForm() = default;

void TDJExeForm::DeclareMembers(TFormBinder& b) {
  TJoinListForm::DeclareMembers(b);
  LAYOUT_COMPONENT(b, ListBox2);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Button8);
  LAYOUT_HANDLER(b, ListBox1Click);
  LAYOUT_HANDLER(b, ListBox2Click);
  LAYOUT_HANDLER(b, Button8Click);
}

// The list is shown first, then both list boxes and the title edit start empty.
void TDJExeForm::FormShow(TObject*) {
  join_->list.show();
  ListBox1->Items()->Clear();
  ListBox2->Items()->Clear();
  Edit1->SetText("");
}

// Selects the line in both lists. Edit1 gets the title only for a line in range, so −1 clears it.
void TDJExeForm::select(int line) {
  ListBox1->SetItemIndex(line);
  ListBox2->SetItemIndex(line);
  Edit1->SetText(line >= 0 && line < ListBox2->Items()->Count() ? ListBox2->Items()->Strings(line) : AnsiString());
}

void TDJExeForm::ListBox1Click(TObject*) { select(ListBox1->ItemIndex()); }
void TDJExeForm::ListBox2Click(TObject*) { select(ListBox2->ItemIndex()); }

// The line comes from ListBox1 and must exist in ListBox2. Delete followed by Insert at the same
// index replaces the title without moving the others, and the line is then reselected.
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
  ListBox2->Items()->Delete(line);
  ListBox2->Items()->Insert(line, Edit1->Text());
  select(line);
}


void TDJExeForm::FormClose(TObject*, TCloseAction&) { refreshMainFileList(); }


// ---- TDJExeTqForm ----------------------------------------------------------------------

TDJExeTqForm::TDJExeTqForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TDJExeTqForm"); }

// Binds the layout's components and handlers by name.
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

// If the sections of fileName cannot be listed, the list stays empty and the host has reported
// why.
void TDJExeTqForm::FormShow(TObject*) {
  SaveDialog1->InitialDir = editWorkingFolder();
  Memo1->Clear();
  ListBox1->Items()->Clear();
  std::vector<AnsiString> titles;
  EditBoxHost host;
  if (!listMultiExeSections(fileName, titles, host)) return;
  for (const AnsiString& t : titles) ListBox1->Items()->Add(t);
}

// Without the main window a default trailer is used. extract reads the result 1 as success and −1
// as a user stop; any other value is a failure with reason filled.
int TDJExeTqForm::extractoneexe(int index, const AnsiString& target, AnsiString& reason) {
  const ExeTrailer templ = MainForm ? MainForm->exeTrailer : ExeTrailer();
  return extractExeSection(fileName, index, target, playerStubPath(), templ, reason, editJobProgress());
}

// Walks every section, skipping unselected ones when selectedOnly is set. For an existing target,
// Yes overwrites it, No asks for another name, and Cancel or an empty choice ends the run. The
// first failure or stop is reported and ends the loop. Afterwards the wait form is renewed and the
// main file list refreshed.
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
      // The message box may take focus from the wait form; it is given back.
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
    // Sections are numbered from 1 for the user: index 0 is section 1.
    const AnsiString number = IntToStr(i + 1);
    Memo1->AddLine("从" + fileName + "中提取第" + number + "节");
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
  renewWaitForm();
  refreshMainFileList();
}

void TDJExeTqForm::Button1Click(TObject*) { extract(true); }
void TDJExeTqForm::Button4Click(TObject*) { extract(false); }
void TDJExeTqForm::Button3Click(TObject*) { Close(); }
void TDJExeTqForm::FormClose(TObject*, TCloseAction&) { refreshMainFileList(); }

void TDJExeTqForm::SpeedButton14Click(TObject*) { openEditHelp("(工具)多节EXE提取.htm"); }

// Help requests open the same page as the help button.
void TDJExeTqForm::HelpRequested(TMessage& m) {
  SpeedButton14Click(this);
  m.Result = 0;
}
