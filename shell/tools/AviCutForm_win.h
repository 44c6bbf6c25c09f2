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

class TAVIjqForm : public TCutBarEditorForm {
public:
  explicit TAVIjqForm(TComponent* Owner);
  ~TAVIjqForm() override;

  TLabel* Label2 = nullptr;
  TButton *Button11 = nullptr, *Button12 = nullptr;

  AnsiString fileName;  // set by the opener or by "打开"
  PAVIFILE aviFile = nullptr;
  PAVISTREAM videoStream = nullptr;
  PAVISTREAM audioStream = nullptr;
  PGETFRAME frameReader = nullptr;
  int framesPerSecond = 0;
  int playing = 0;
  AVISTREAMINFOA videoInfo{};
  AviKeyFrames keyFrames;

  void FormShow(TObject* Sender) override;
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void Button3Click(TObject* Sender) override;   // 截取
  void Button5Click(TObject* Sender) override;   // 前一帧
  void Button6Click(TObject* Sender) override;   // 后一帧
  void Button7Click(TObject* Sender) override;   // 试放
  void Button8Click(TObject* Sender) override;   // 播放 / 停止
  void Button9Click(TObject* Sender) override;   // 打开
  void Button10Click(TObject* Sender) override;  // 定位
  void Button11Click(TObject* Sender);  // 前一关键帧
  void Button12Click(TObject* Sender);  // 后一关键帧

  void buildKeyFrameList();
  int32_t prevKeyFrame(int32_t n) const { return keyFrames.prev(n); }
  int32_t nextKeyFrame(int32_t n) const { return keyFrames.next(n); }
  // The cut of first .. last into path under the progress window.
  bool writeCut(const AnsiString& path, int32_t first, int32_t last, bool startAtKeyFrame);

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  void closeFile();
  void showNothing();
  void showFrame();
  double rate() const;

  bool aviInitialised_ = false;
};
