// The road every join form travels: TLXhcForm "LX合成", TEXEhcForm "EXE合成",
// TWMVhcForm "WMV合成", TAvihcForm "AVI合成" and TDJExeForm "合成多节EXE" each
// keep a list box of files with "加入" (the open dialog, then the file's
// checks), "去除", "清空", "上移" / "下移" and "合成" (the list's checks, the
// save dialog, then the job under the progress window, whose hold keeps the
// program to one job at a time until the window is renewed here).
//
// JoinList owns that road; a form says what differs through JoinListTool:
// how a file is checked as it is added, what it keeps in step with the list
// (a reference header, the WMV library's own list, the section titles, the
// codec labels), the limits on the list and the join itself. TJoinListForm
// holds the controls and handlers every join form has, each handler one
// call into the kit; the forms keep their names, layouts and texts.
// Windows only.
#pragma once

#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "StdControls.h"

// Swaps two lines of a list box.
void swapListLines(TListBox& list, int a, int b);
// The lines of a list box in their order.
std::vector<AnsiString> listBoxLines(TListBox& list);

// A check's refusal shown, if it has one: true when there was none.
bool passes(const AnsiString& refusal);

struct MergeAddCheck;
// A file's check as it is added (edit/LxMerge.h): a refusal shown, a
// question asked (OK adds); true when the file goes on the list.
bool acceptAddition(const MergeAddCheck& check);

// How a join ended, as the kit needs to know it.
enum class JoinEnd {
  NotStarted,  // no job ran (a message said why, or there was nothing to do)
  Ended,       // the job ran and ended: failed, cancelled, or done
  Done,        // the job ran and wrote its output
};

// What one join form does differently. admit and join are each form's own;
// the other hooks default to a plain list with nothing kept beside it.
class JoinListTool {
public:
  virtual ~JoinListTool() = default;

  // "加入" before the open dialog: false when the list has no room (the
  // message shown).
  virtual bool hasRoom(int /*listed*/) { return true; }
  // The chosen file's checks, each refusal or question put to the user:
  // true lists it. listed: the files already on the list.
  virtual bool admit(const AnsiString& path, int listed) = 0;
  // After path went to the end of the list, as line `line`.
  virtual void added(const AnsiString& /*path*/, int /*line*/) {}
  // "去除" of a listed line: false keeps it.
  virtual bool remove(int /*line*/) { return true; }
  // After the line left the list box; left: the lines still listed.
  virtual void removed(int /*line*/, int /*left*/) {}
  // "上移" / "下移" of the selected line (any value, -1 for none): the line
  // it swaps with, or -1 after the refusal was shown (by default those of
  // moveListEntry: none selected, already at the top or the bottom).
  virtual int moveTo(int selected, int listed, bool up);
  // After the list box's lines from and to swapped, to selected.
  virtual void moved(int /*from*/, int /*to*/) {}
  // "清空", after the list box emptied.
  virtual void cleared() {}
  // "合成" before the save dialog: false when the list may not be joined as
  // it is (the message shown). The default asks countRefusal.
  virtual bool joinable(const std::vector<AnsiString>& inputs);
  // The list's length refused ("必须加入两个以上的...", "...不能超过10个"), or "".
  virtual AnsiString countRefusal(int /*count*/) { return AnsiString(); }
  // The job: the listed inputs joined into target.
  virtual JoinEnd join(const std::vector<AnsiString>& inputs, const AnsiString& target) = 0;
};

// A form's kind of file and what it says once a join is done.
struct JoinListKind {
  const char* ext;                 // the dialogs' default extension: "lx"
  const char* filter;              // and their filter: "*.lx|*.lx"
  const char* doneText = nullptr;  // shown after a job that wrote its output
};

// The shared road over one form's list box and file dialogs; it lives as
// long as the form's controls.
class JoinList {
public:
  JoinList(TListBox& list, TOpenDialog& open, TSaveDialog& save, JoinListKind kind, JoinListTool& tool);
  // Over a join form's ListBox1, OpenDialog1 and SaveDialog1.
  template <class Form>
  JoinList(Form& f, JoinListKind kind, JoinListTool& tool)
      : JoinList(*f.ListBox1, *f.OpenDialog1, *f.SaveDialog1, kind, tool) {}

  // The form shows: both dialogs open in the working folder.
  void show();
  void add();          // 加入
  void remove();       // 去除 the selected line (none: nothing)
  void clear();        // 清空
  void move(bool up);  // 上移 / 下移
  void join();         // 合成

private:
  TListBox& list_;
  TOpenDialog& open_;
  TSaveDialog& save_;
  JoinListKind kind_;
  JoinListTool& tool_;
};

// A join form: the controls every join form binds from its layout
// (ListBox1; Button1 to Button7: "加入", "清空", "关闭", "合成", "上移",
// "下移", "去除"; SpeedButton14 for help; OpenDialog1, SaveDialog1) and their
// handlers, each one call into the form's JoinList. A form binds its own
// controls after these and overrides the handlers it does its own way.
class TJoinListForm : public TForm {
public:
  TListBox* ListBox1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  // The list shown.
  virtual void FormShow(TObject* Sender);
  // The list emptied and the main window's file list refreshed.
  virtual void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // 加入
  void Button2Click(TObject* Sender);  // 清空
  virtual void Button3Click(TObject* Sender);  // 关闭
  void Button4Click(TObject* Sender);  // 合成
  void Button5Click(TObject* Sender);  // 上移
  void Button6Click(TObject* Sender);  // 下移
  void Button7Click(TObject* Sender);  // 去除
  void SpeedButton14Click(TObject* Sender);  // the form's help topic

protected:
  TJoinListForm(TComponent* Owner, const char* helpTopic) : TForm(Owner), helpTopic_(helpTopic) {}
  // Set once the layout is loaded: the road over this form's list.
  void setJoinList(JoinList& list) { list_ = &list; }
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  JoinList* list_ = nullptr;
  const char* helpTopic_;
};
