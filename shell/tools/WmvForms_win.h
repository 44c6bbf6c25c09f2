// The WMV tools' forms, each opened modally by its menu gate (ToolGates)
// while the helper library morlek.dll is loaded:
//   TWMVjqForm "WMV截取": a WMV's frames shown as the library decodes them,
//              stepped frame by frame and key frame by key frame, played
//              (every frame, or "快放" key frame by key frame), a range
//              marked on the cut-range bar and cut into a new WMV by the
//              library; a frame saved as a picture;
//   TWMVhcForm "WMV合成": two to ten WMVs joined by the library in the
//              list's order, the list kept in the library first.
// The decisions are edit/WmvEdit; the library is wmvHelper(). Windows only.
#pragma once

#include <windows.h>

#include <memory>

#include "Classes.h"
#include "CommonControls.h"
#include "CutEditor_win.h"
#include "Dialogs.h"
#include "Forms.h"
#include "JoinList_win.h"
#include "StdControls.h"
#include "WmvEdit.h"

class TWMVjqForm : public TCutBarEditorForm {
public:
  explicit TWMVjqForm(TComponent* Owner);
  ~TWMVjqForm() override;

  TButton *Button11 = nullptr, *Button12 = nullptr;

  AnsiString wmvPath;  // set by the opener or by "打开"
  int playing = 0;     // 1 while a play timer runs

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void Button3Click(TObject* Sender) override;   // 截取
  void Button5Click(TObject* Sender) override;   // 前一帧
  void Button6Click(TObject* Sender) override;   // 后一帧
  void Button7Click(TObject* Sender) override;   // 快放 / 停止
  void Button8Click(TObject* Sender) override;   // 播放 / 停止
  void Button9Click(TObject* Sender) override;   // 打开
  void Button10Click(TObject* Sender) override;  // 定位
  void Button11Click(TObject* Sender);  // 前一关键帧
  void Button12Click(TObject* Sender);  // 后一关键帧

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  void showShownFrame();
  void moveBy(WmvMove m);
  void startPlaying(bool fast);

  class Host;
  std::unique_ptr<Host> host_;
  std::unique_ptr<WmvCutEditor> editor_;
  bool fast_ = false;     // the running play is "快放"
};

class TWMVhcForm : public TJoinListForm {
public:
  explicit TWMVhcForm(TComponent* Owner);
  ~TWMVhcForm() override;

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;

private:
  class Join;  // the list and the join (JoinList_win.h), in the library first
  std::unique_ptr<FormatsHost> host_;
  std::unique_ptr<WmvMergeList> mergeJob_;  // for the time the form is shown
  std::unique_ptr<Join> join_;
};
