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
#include "StdControls.h"
#include "WmvEdit.h"

class TWMVjqForm : public TForm {
public:
  explicit TWMVjqForm(TComponent* Owner);
  ~TWMVjqForm() override;

  TScrollBox* ScrollBox1 = nullptr;
  TImage *Image1 = nullptr, *Image2 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel *Label1 = nullptr, *Label3 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr,
          *Button11 = nullptr, *Button12 = nullptr, *Button13 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;

  AnsiString wmvPath;  // set by the opener or by "打开"
  int playing = 0;     // 1 while a play timer runs

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);   // 定义头
  void Button2Click(TObject* Sender);   // 定义尾
  void Button3Click(TObject* Sender);   // 截取
  void Button4Click(TObject* Sender);   // 关闭
  void Button5Click(TObject* Sender);   // 前一帧
  void Button6Click(TObject* Sender);   // 后一帧
  void Button7Click(TObject* Sender);   // 快放 / 停止
  void Button8Click(TObject* Sender);   // 播放 / 停止
  void Button9Click(TObject* Sender);   // 打开
  void Button10Click(TObject* Sender);  // 定位
  void Button11Click(TObject* Sender);  // 前一关键帧
  void Button12Click(TObject* Sender);  // 后一关键帧
  void Button13Click(TObject* Sender);  // 保存图片
  void Image1Click(TObject* Sender);
  void Image2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SpeedButton14Click(TObject* Sender);
  void Dispatch(TMessage& Message) override;

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void showShownFrame();
  void moveBy(WmvMove m);
  void startPlaying(bool fast);

  class Host;
  std::unique_ptr<Host> host_;
  std::unique_ptr<WmvCutEditor> editor_;
  std::unique_ptr<CutEditor> cut_;
  bool fast_ = false;     // the running play is "快放"
};

class TWMVhcForm : public TForm {
public:
  explicit TWMVhcForm(TComponent* Owner);
  ~TWMVhcForm() override;
  TListBox* ListBox1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // 加入
  void Button2Click(TObject* Sender);  // 清空
  void Button3Click(TObject* Sender);  // 关闭
  void Button4Click(TObject* Sender);  // 合成
  void Button5Click(TObject* Sender);  // 上移
  void Button6Click(TObject* Sender);  // 下移
  void Button7Click(TObject* Sender);  // 去除
  void SpeedButton14Click(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  class Join;  // the list and the join (JoinList_win.h), in the library first
  std::unique_ptr<FormatsHost> host_;
  std::unique_ptr<WmvMergeList> mergeJob_;  // for the time the form is shown
  std::unique_ptr<Join> join_;
};
