// The editors' forms, each opened modally by its menu gate (ToolGates):
//   TLXjqForm    "LX截取": step through an .lx recording on a track bar, mark
//                head and tail, preview it with its sound, try the range in
//                TPlayForm, cut it (edit/LxCut);
//   TLXhcForm    "LX合成": 2 to 10 .lx recordings joined (edit/LxMerge);
//   TDJExeForm   "合成多节EXE": EXEs joined into titled sections, and
//   TDJExeTqForm "多节EXE提取": sections written out again (edit/MultiExe);
//   TEXEjqForm   "EXE截取": any frame of an EXE recording (edit/ExeFrameViewer)
//                on the cut-range bar, preview with sound, trial play in the
//                recording's own player, a frame saved as a picture, the cut
//                (edit/ExeCut);
//   TEXEhcForm   "EXE合成": 2 to 10 EXEs joined (edit/ExeMerge).
// Each gathers the user's choices and runs its portable core under the
// progress window. Windows only.
#pragma once

#include <cstdint>
#include <memory>

#include "ByteSource.h"
#include "Classes.h"
#include "CommonControls.h"
#include "CutEditor_win.h"
#include "CutRangeBar.h"
#include "Dialogs.h"
#include "EditFormParts_win.h"
#include "ExeFrameViewer.h"
#include "ExeLayout.h"
#include "Forms.h"
#include "LxFile.h"
#include "StdControls.h"

class TLXjqForm : public TForm {
public:
  explicit TLXjqForm(TComponent* Owner);
  ~TLXjqForm() override;

  TScrollBox* ScrollBox1 = nullptr;
  TImage* Image1 = nullptr;
  TTrackBar* TrackBar1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr;
  TEdit* Edit1 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;

  AnsiString fileName;  // set by the opener or by "打开"
  int framesPerSecond = 0;
  uint8_t playing = 0;
  AnsiString soundFile;
  uint8_t recordingOpen = 0;
  LxHeader header{};

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);   // 定义头
  void Button2Click(TObject* Sender);   // 定义尾
  void Button3Click(TObject* Sender);   // 截取
  void Button4Click(TObject* Sender);   // 关闭
  void Button5Click(TObject* Sender);   // 前一帧
  void Button6Click(TObject* Sender);   // 后一帧
  void Button7Click(TObject* Sender);   // 试放
  void Button8Click(TObject* Sender);   // 播放 / 停止
  void Button9Click(TObject* Sender);   // 打开
  void Button10Click(TObject* Sender);  // 定位
  void TrackBar1Change(TObject* Sender);
  void Image1Click(TObject* Sender);
  void SpeedButton14Click(TObject* Sender);
  void Dispatch(TMessage& Message) override;
  void previewStep();

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void openRecording();
  void closeRecording();

  std::unique_ptr<TFileStream> recordingStream_;
  std::unique_ptr<CutEditor> cut_;
};

class TLXhcForm : public TForm {
public:
  explicit TLXhcForm(TComponent* Owner);
  ~TLXhcForm() override;
  TListBox* ListBox1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  LxHeader referenceHeader{};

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
  class Join;  // the list and the join (JoinList_win.h) for .lx recordings
  std::unique_ptr<Join> join_;
};

class TDJExeForm : public TForm {
public:
  explicit TDJExeForm(TComponent* Owner);
  ~TDJExeForm() override;
  TListBox *ListBox1 = nullptr, *ListBox2 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void ListBox1Click(TObject* Sender);
  void ListBox2Click(TObject* Sender);
  void Button1Click(TObject* Sender);  // 加入
  void Button2Click(TObject* Sender);  // 清空
  void Button3Click(TObject* Sender);  // 关闭
  void Button4Click(TObject* Sender);  // 合成
  void Button5Click(TObject* Sender);  // 上移
  void Button6Click(TObject* Sender);  // 下移
  void Button7Click(TObject* Sender);  // 去除
  void Button8Click(TObject* Sender);  // 修改
  void SpeedButton14Click(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void select(int line);

  class Join;  // the list and the join (JoinList_win.h) as titled sections
  std::unique_ptr<Join> join_;
};

class TDJExeTqForm : public TForm {
public:
  explicit TDJExeTqForm(TComponent* Owner);
  TListBox* ListBox1 = nullptr;
  TMemo* Memo1 = nullptr;
  TButton *Button1 = nullptr, *Button3 = nullptr, *Button4 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  AnsiString fileName;

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);  // 提取选中节
  void Button3Click(TObject* Sender);  // 关闭
  void Button4Click(TObject* Sender);  // 提取所有节
  void SpeedButton14Click(TObject* Sender);
  // One section written out: 1, 0 (reason set) or -1 (cancelled).
  int extractoneexe(int index, const AnsiString& target, AnsiString& reason);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void extract(bool selectedOnly);
};

class TEXEjqForm : public TForm {
public:
  explicit TEXEjqForm(TComponent* Owner);
  ~TEXEjqForm() override;

  TScrollBox* ScrollBox1 = nullptr;
  TImage *Image1 = nullptr, *Image2 = nullptr;
  TPanel* Panel1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr,
          *Button13 = nullptr;
  TLabel *Label1 = nullptr, *Label3 = nullptr;
  TEdit* Edit1 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  AnsiString fileName;
  int framesPerSecond = 0;
  uint8_t playing = 0;
  AnsiString soundFile;  // the recording's sound unpacked, "" without

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);   // 定义头
  void Button2Click(TObject* Sender);   // 定义尾
  void Button3Click(TObject* Sender);   // 截取
  void Button4Click(TObject* Sender);   // 关闭
  void Button5Click(TObject* Sender);   // 前一帧
  void Button6Click(TObject* Sender);   // 后一帧
  void Button7Click(TObject* Sender);   // 试放
  void Button8Click(TObject* Sender);   // 播放 / 停止
  void Button9Click(TObject* Sender);   // 打开
  void Button10Click(TObject* Sender);  // 定位
  void Button13Click(TObject* Sender);  // 保存图片
  void Image1Click(TObject* Sender);
  void Image2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SpeedButton14Click(TObject* Sender);
  void Dispatch(TMessage& Message) override;

  // The frames shown: a key frame, any frame rebuilt from the key frame before
  // it, the next frame of a step or of the preview; each draws Image1 and the bar.
  bool showKeyFrame(int key, bool drawCursor);
  bool showFrame(int n, bool drawCursor, bool showProgress);
  bool stepFrame(int n);
  void playTick();
  void updateTimeLabel() { cut_->updateTimeLabel(); }
  CutRangeBar* bar() { return cut_->bar(); }
  ExeFrameViewer* viewer() { return viewer_.get(); }

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void closeRecording();
  void paintFrame(bool drawCursor);

  std::unique_ptr<TFileStream> file_;
  std::unique_ptr<StreamSource> stream_;
  std::unique_ptr<CachedSource> source_;
  std::unique_ptr<ExeFrameViewer> viewer_;
  std::unique_ptr<CutEditor> cut_;
  EditBoxHost host_;
};

class TEXEhcForm : public TForm {
public:
  explicit TEXEhcForm(TComponent* Owner);
  ~TEXEhcForm() override;
  TListBox* ListBox1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  LxHeader firstHeader{};
  ExePlaySettings firstSettings;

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
  class Join;  // the list and the join (JoinList_win.h) for EXE recordings
  std::unique_ptr<Join> join_;
};

extern TLXjqForm* LXjqForm;
extern TLXhcForm* LXhcForm;
extern TDJExeForm* DJExeForm;
extern TDJExeTqForm* DJExeTqForm;
extern TEXEjqForm* EXEjqForm;
extern TEXEhcForm* EXEhcForm;
