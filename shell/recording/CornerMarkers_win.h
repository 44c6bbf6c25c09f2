// The four corner markers of a range (TLeftTopForm, TRightTopForm,
// TRightBottomForm, TLeftBottomForm), the size bar TFanweixtForm shown while
// one is dragged, and the cursor marker TVistaMouseForm of a window pick on
// Vista and later. The markers are half-transparent layered windows around
// the range; dragging one changes the range and the main form's range edits
// (the arithmetic is TargetRules). The main form's methods that create,
// move, colour and close them are defined here too. Windows only.
#pragma once

#include "CommonControls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdControls.h"
#include "TargetRules.h"

class TMainForm;

// What the four markers share: an L of two panels that carry the drag, and a
// menu whose one item hides the markers for good.
class TCornerMarkerForm : public TForm {
public:
  TCornerMarkerForm(TComponent* Owner, const char* layout, Corner corner);
  const Corner corner;
  TPanel *Panel1 = nullptr, *Panel2 = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* N1 = nullptr;
  uint8_t dragging = 0;
  int grabX = 0, grabY = 0;

  // 0 green, 1 red, 2 yellow; any other state changes nothing.
  void setMarkerState(int state);
  void FormShow(TObject* Sender);
  void Panel2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void Panel2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  void Panel2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void N1Click(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);

protected:
  void DeclareMembers(TFormBinder& b) override;
};

class TLeftTopForm : public TCornerMarkerForm {
public:
  explicit TLeftTopForm(TComponent* Owner) : TCornerMarkerForm(Owner, "TLeftTopForm", Corner::LeftTop) {}
};
class TRightTopForm : public TCornerMarkerForm {
public:
  explicit TRightTopForm(TComponent* Owner) : TCornerMarkerForm(Owner, "TRightTopForm", Corner::RightTop) {}
};
class TRightBottomForm : public TCornerMarkerForm {
public:
  explicit TRightBottomForm(TComponent* Owner)
      : TCornerMarkerForm(Owner, "TRightBottomForm", Corner::RightBottom) {}
};
class TLeftBottomForm : public TCornerMarkerForm {
public:
  explicit TLeftBottomForm(TComponent* Owner) : TCornerMarkerForm(Owner, "TLeftBottomForm", Corner::LeftBottom) {}
};

// The size bar: made at start-up, shown only while a marker is dragged.
class TFanweixtForm : public TForm {
public:
  explicit TFanweixtForm(TComponent* Owner);
  TImage *Image1 = nullptr, *Image2 = nullptr;
  TLabel *Label2 = nullptr, *Label3 = nullptr;
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);

protected:
  void DeclareMembers(TFormBinder& b) override;
};

// The square that follows the pointer while a window is picked.
class TVistaMouseForm : public TForm {
public:
  explicit TVistaMouseForm(TComponent* Owner);
  TPanel* Panel2 = nullptr;
  uint8_t firstShow = 1;

protected:
  void DeclareMembers(TFormBinder& b) override;
};

// Null while the markers (or the cursor marker) do not exist.
extern TLeftTopForm* LeftTopForm;
extern TRightTopForm* RightTopForm;
extern TRightBottomForm* RightBottomForm;
extern TLeftBottomForm* LeftBottomForm;
extern TFanweixtForm* FanweixtForm;
extern TVistaMouseForm* VistaMouseForm;

// Whether the four corner markers are on the screen.
bool cornerFormsExist();

// Whether a top-level window is one of the program's own markers (the four
// corners, the size bar, the cursor marker): a pick never takes one.
bool isOwnMarkerWindow(HWND window);

// Gives the recorder the markers (TMainForm::hooks.cornerMarkers). Called once,
// after the main form's layout is loaded.
void installCornerMarkers(TMainForm& form);
