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
// codec labels), the limits on the list and the join itself. The forms keep
// their controls, handlers and texts; a handler is one call into the kit.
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

// The members every join form binds from its layout: ListBox1, Button1 to
// Button7 ("加入", "清空", "关闭", "合成", "上移", "下移", "去除"),
// SpeedButton14 (help), OpenDialog1, SaveDialog1, and the handlers of the
// form and of those buttons under the same names.
template <class Form>
void declareJoinFormMembers(TFormBinder& b, Form& f) {
  b.Component("ListBox1", f.ListBox1);
  b.Component("Button1", f.Button1);
  b.Component("Button2", f.Button2);
  b.Component("Button3", f.Button3);
  b.Component("Button4", f.Button4);
  b.Component("Button5", f.Button5);
  b.Component("Button6", f.Button6);
  b.Component("Button7", f.Button7);
  b.Component("SpeedButton14", f.SpeedButton14);
  b.Component("OpenDialog1", f.OpenDialog1);
  b.Component("SaveDialog1", f.SaveDialog1);
  b.Handler("FormShow", &f, &Form::FormShow);
  b.Handler("FormClose", &f, &Form::FormClose);
  b.Handler("Button1Click", &f, &Form::Button1Click);
  b.Handler("Button2Click", &f, &Form::Button2Click);
  b.Handler("Button3Click", &f, &Form::Button3Click);
  b.Handler("Button4Click", &f, &Form::Button4Click);
  b.Handler("Button5Click", &f, &Form::Button5Click);
  b.Handler("Button6Click", &f, &Form::Button6Click);
  b.Handler("Button7Click", &f, &Form::Button7Click);
  b.Handler("SpeedButton14Click", &f, &Form::SpeedButton14Click);
}
