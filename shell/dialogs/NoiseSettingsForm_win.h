// TQzysetForm "去噪音计算参数": the noise detection's parameters for the
// noise-removal editor's "重新计算". The editor sets the four fields, shows
// the form modally and takes the values back only when `accepted` is 1; the
// values live in the editor alone (nothing goes to set.dat). The rules are
// NoiseSettings'. Windows only.
#pragma once

#include <cstdint>

#include "Forms.h"
#include "NoiseSettings.h"
#include "StdControls.h"

class TQzysetForm : public TForm {
public:
  explicit TQzysetForm(TComponent* Owner);

  TScrollBar *ScrollBar1 = nullptr, *ScrollBar2 = nullptr, *ScrollBar3 = nullptr;
  TLabel *Label3 = nullptr, *Label4 = nullptr, *Label6 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;

  // Set by the caller before ShowModal, read after it.
  uint8_t accepted = 0;
  int bitsPerSample = 16;
  float threshold = 0.006f;
  float noiseMinSeconds = 0.5f;
  float voiceMinSeconds = 0.1f;

  void FormShow(TObject* Sender);
  void ScrollBar1Change(TObject* Sender);
  void ScrollBar2Change(TObject* Sender);
  void ScrollBar3Change(TObject* Sender);
  void Button2Click(TObject* Sender);  // "确定(&Y)"
  void Button1Click(TObject* Sender);  // "取消(&C)"
  void Button3Click(TObject* Sender);  // "默认值"

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  NoiseSettings settings() const;
  void showPositions();
};
