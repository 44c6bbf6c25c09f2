// TTmDrawForm, the screen drawing board: while a recording runs, a borderless
// form over the whole screen holding a snapshot of it, on which the user
// draws freehand or straight lines; the recording takes the board as any
// other screen content once it has been drawn on (until then a direct EXE
// repeats its last picture). The main form opens and closes it
// (TMainForm::openDrawingBoard, closeDrawingBoard) and keeps the pen between
// boards. The decisions live in DrawingBoardRules; this form only gathers
// the pointer and draws. Windows only.
#pragma once

#include "CommonControls.h"
#include "Dialogs.h"
#include "DrawingBoardRules.h"
#include "Forms.h"
#include "StdControls.h"

class TTmDrawForm : public TForm {
public:
  explicit TTmDrawForm(TComponent* Owner);

  TImage* Image1 = nullptr;  // the drawing surface
  TPanel* Panel1 = nullptr;  // the tool panel
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;  // "铅笔", "直线"
  TComboBox* ComboBox1 = nullptr;                                 // the width, "1" to "8"
  TLabel* Label3 = nullptr;                                       // the colour swatch
  TColorDialog* ColorDialog1 = nullptr;

  int tool = 0;  // 0 pencil, 1 straight line
  int penColor = 0;
  int penWidth = 4;
  uint8_t drawing = 0;  // 1 while the button is down on the surface
  // Nothing has been drawn since the board was shown: the screen is still
  // the snapshot, and a direct EXE repeats its last picture meanwhile.
  bool untouched() const { return !drawnOn_; }

  void FormCreate(TObject* Sender) {}
  void FormDestroy(TObject* Sender) {}
  void FormShow(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void ComboBox1Change(TObject* Sender);
  void Label3Click(TObject* Sender);
  void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  void Dispatch(TMessage& Message) override;

protected:
  void DeclareMembers(TFormBinder& b) override;
  void HelpRequested(TMessage& m) override;

private:
  void onKeyDown(TMessage& m);
  void draw(const std::vector<BoardSegment>& segments);
  BoardStroke stroke_;
  bool drawnOn_ = false;
};

// The open board, none while no board is open.
extern TTmDrawForm* TmDrawForm;
