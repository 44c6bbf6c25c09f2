// TAVIjqForm "AVI截取": any frame of an AVI shown (decompressed by the
// platform), a range marked on the cut-range bar, played back, previewed
// through MCI "avivideo", and cut into a new AVI by the cut writer
// (edit/AviCutWriter_win), which re-encodes only the frames before the
// range's first key frame; a frame saved as a picture. Opened by the main
// window's "AVI截取" items with the selected AVI. Windows only.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <memory>

#include "AviCut.h"
#include "AviCutWriter_win.h"
#include "Classes.h"
#include "CommonControls.h"
#include "CutEditor_win.h"
#include "CutRangeBar.h"
#include "Dialogs.h"
#include "Forms.h"
#include "StdControls.h"

class TAVIjqForm : public TForm {
public:
  explicit TAVIjqForm(TComponent* Owner);
  ~TAVIjqForm() override;

  TScrollBox* ScrollBox1 = nullptr;
  TImage *Image1 = nullptr, *Image2 = nullptr;
  TPanel* Panel1 = nullptr;
  TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr, *Button4 = nullptr, *Button5 = nullptr,
          *Button6 = nullptr, *Button7 = nullptr, *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr,
          *Button11 = nullptr, *Button12 = nullptr, *Button13 = nullptr;
  TSpeedButton* SpeedButton14 = nullptr;

  AnsiString fileName;  // set by the opener or by "打开"
  PAVIFILE aviFile = nullptr;
  PAVISTREAM videoStream = nullptr;
  PAVISTREAM audioStream = nullptr;
  PGETFRAME frameReader = nullptr;
  int framesPerSecond = 0;
  int playing = 0;
  AVISTREAMINFOA videoInfo{};
  AviKeyFrames keyFrames;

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
  void Button11Click(TObject* Sender);  // 前一关键帧
  void Button12Click(TObject* Sender);  // 后一关键帧
  void Button13Click(TObject* Sender);  // 保存图片
  void Image1Click(TObject* Sender);
  void Image2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SpeedButton14Click(TObject* Sender);
  void Dispatch(TMessage& Message) override;

  void buildKeyFrameList();
  int32_t prevKeyFrame(int32_t n) const { return keyFrames.prev(n); }
  int32_t nextKeyFrame(int32_t n) const { return keyFrames.next(n); }
  // The cut of first .. last into path under the progress window.
  bool writeCut(const AnsiString& path, int32_t first, int32_t last, bool startAtKeyFrame);

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void closeFile();
  void showNothing();
  void showFrame();
  double rate() const;

  std::unique_ptr<CutEditor> cut_;
  bool aviInitialised_ = false;
};
