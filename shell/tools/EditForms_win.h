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
#include "JoinList_win.h"
#include "LxFile.h"
#include "StdControls.h"

class TLXjqForm : public TCutEditorForm {
public:
  explicit TLXjqForm(TComponent* Owner);
  ~TLXjqForm() override;

  TTrackBar* TrackBar1 = nullptr;
  TLabel* Label2 = nullptr;

  AnsiString fileName;  // set by the opener or by "打开"
  int framesPerSecond = 0;
  uint8_t playing = 0;
  AnsiString soundFile;
  uint8_t recordingOpen = 0;
  LxHeader header{};

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void Button1Click(TObject* Sender) override;   // 定义头
  void Button2Click(TObject* Sender) override;   // 定义尾
  void Button3Click(TObject* Sender) override;   // 截取
  void Button5Click(TObject* Sender) override;   // 前一帧
  void Button6Click(TObject* Sender) override;   // 后一帧
  void Button7Click(TObject* Sender) override;   // 试放
  void Button8Click(TObject* Sender) override;   // 播放 / 停止
  void Button9Click(TObject* Sender) override;   // 打开
  void Button10Click(TObject* Sender) override;  // 定位
  void TrackBar1Change(TObject* Sender);
  void previewStep();

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  void openRecording();
  void closeRecording();

  std::unique_ptr<TFileStream> recordingStream_;
};

class TLXhcForm : public TJoinListForm {
public:
  explicit TLXhcForm(TComponent* Owner);
  ~TLXhcForm() override;
  LxHeader referenceHeader{};

private:
  class Join;  // the list and the join (JoinList_win.h) for .lx recordings
  std::unique_ptr<Join> join_;
};

class TDJExeForm : public TJoinListForm {
public:
  explicit TDJExeForm(TComponent* Owner);
  ~TDJExeForm() override;
  TListBox* ListBox2 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton* Button8 = nullptr;

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void ListBox1Click(TObject* Sender);
  void ListBox2Click(TObject* Sender);
  void Button8Click(TObject* Sender);  // 修改

protected:
  void DeclareMembers(TFormBinder& b) override;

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

class TEXEjqForm : public TCutBarEditorForm {
public:
  explicit TEXEjqForm(TComponent* Owner);
  ~TEXEjqForm() override;

  TOpenDialog* OpenDialog1 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;

  AnsiString fileName;
  int framesPerSecond = 0;
  uint8_t playing = 0;
  AnsiString soundFile;  // the recording's sound unpacked, "" without

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void Button3Click(TObject* Sender) override;   // 截取
  void Button5Click(TObject* Sender) override;   // 前一帧
  void Button6Click(TObject* Sender) override;   // 后一帧
  void Button7Click(TObject* Sender) override;   // 试放
  void Button8Click(TObject* Sender) override;   // 播放 / 停止
  void Button9Click(TObject* Sender) override;   // 打开
  void Button10Click(TObject* Sender) override;  // 定位
  void Button13Click(TObject* Sender) override;  // 保存图片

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

private:
  void closeRecording();
  void paintFrame(bool drawCursor);

  std::unique_ptr<TFileStream> file_;
  std::unique_ptr<StreamSource> stream_;
  std::unique_ptr<CachedSource> source_;
  std::unique_ptr<ExeFrameViewer> viewer_;
  EditBoxHost host_;
};

class TEXEhcForm : public TJoinListForm {
public:
  explicit TEXEhcForm(TComponent* Owner);
  ~TEXEhcForm() override;
  LxHeader firstHeader{};
  ExePlaySettings firstSettings;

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
