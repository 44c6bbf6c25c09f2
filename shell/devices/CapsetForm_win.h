// TCapsetForm "摄像头设置": the camera's stream format, a format name
// ("RGB24", "YUY2", "I420", "MJPG") and a size of that format, from the
// list the device offers (mysxtgsclass). For the same device the earlier
// choice stays; a size the format lacks falls back to 320 x 240, else the
// first (chooseSize). CapsetChooser is the camera's CameraChooser through
// the form. Windows only.
#pragma once

#include "CameraCapture.h"
#include "Forms.h"
#include "StdControls.h"

class TCapsetForm : public TForm {
public:
  explicit TCapsetForm(TComponent* Owner);
  TLabel* Label4 = nullptr;  // the device's name
  TComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr;
  TButton *Button1 = nullptr, *Button2 = nullptr;

  void FormShow(TObject* Sender);
  void ComboBox1Click(TObject* Sender);
  void ComboBox2Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button1Click(TObject* Sender);

  const mysxtgsclass* list = nullptr;  // the formats shown
  AnsiString chosenFormat;
  int chosenWidth = 320, chosenHeight = 240;
  bool accepted = false;
  AnsiString filledFor;  // the device the lists were last filled for

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  void rememberSelection();
};

extern TCapsetForm* CapsetForm;

// Asks through CapsetForm (made on first use when the application did not
// create it), modally.
class CapsetChooser : public CameraChooser {
public:
  bool choose(const AnsiString& deviceName, const mysxtgsclass& list, AnsiString& format, int& width,
              int& height) override;
};
