// TInfoForm; see InfoForm_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "Commands_win.h"
#include "InfoForm_win.h"
#include "SysUtils.h"

#include "CaptionDialogs.h"

const char* const kCaptionHelpTopic = "(实战)直接录制生成方式.htm#设置“自设信息”";

TInfoForm::TInfoForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TInfoForm"); }

void TInfoForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, RadioButton4);
  LAYOUT_COMPONENT(b, RadioButton5);
  LAYOUT_COMPONENT(b, RadioButton6);
  LAYOUT_COMPONENT(b, RadioButton7);
  LAYOUT_COMPONENT(b, RadioButton8);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Edit3);
  LAYOUT_COMPONENT(b, Edit4);
  LAYOUT_COMPONENT(b, Edit5);
  LAYOUT_COMPONENT(b, Label5);
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, FontDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Label5Click);
}

// Each showing starts not accepted. Only Button2Click sets 1, after its checks pass, so Cancel, a
// failed check or any other close leaves 0.
void TInfoForm::FormShow(TObject* Sender) { accepted = 0; }

// RadioButton4 is never tested. Top left is the answer whenever none of the other four buttons is
// checked.
int TInfoForm::corner() {
  if (RadioButton8->Checked()) return kInfoFree;
  if (RadioButton5->Checked()) return kInfoTopRight;
  if (RadioButton6->Checked()) return kInfoBottomLeft;
  if (RadioButton7->Checked()) return kInfoBottomRight;
  return kInfoTopLeft;
}

// The array is indexed by the corner value itself, so its order must match corner(): index 0 is
// RadioButton8 (free) and 1-4 are RadioButton4-7. An out-of-range value such as 7 or -1 checks the
// free button.
void TInfoForm::setCorner(int c) {
  TRadioButton* const buttons[] = {RadioButton8, RadioButton4, RadioButton5, RadioButton6, RadioButton7};
  if (c < 0 || c > 4) c = kInfoFree;
  buttons[c]->SetChecked(true);
}

CaptionFont TInfoForm::captionFont() {
  const TFont& f = *Label5->Font();
  CaptionFont c;
  c.name = f.Name;
  c.size = f.Size;
  c.color = static_cast<uint32_t>(f.Color);
  c.style = f.Style;
  return c;
}

// The font's fields are written in place, then FontChanged is called so the label takes them up.
void TInfoForm::setCaptionFont(const CaptionFont& c) {
  TFont& f = *Label5->Font();
  f.Name = c.name;
  f.Size = c.size;
  f.Color = static_cast<TColor>(c.color);
  f.Style = c.style;
  Label5->FontChanged();
}

AnsiString TInfoForm::infoText() { return fitInfoText(Edit3->Text()); }

void TInfoForm::Button2Click(TObject* Sender) {
  InfoDialogEntry e;
  e.corner = corner();
  e.x = Edit1->Text();
  e.y = Edit2->Text();
  e.marginX = Edit4->Text();
  e.marginY = Edit5->Text();
  e.frameWidth = frameWidth;
  e.frameHeight = frameHeight;
  // Text size is measured only when the picture size is known and the caption sits in a corner.
  // Otherwise textWidth and textHeight keep InfoDialogEntry's own values.
  if (frameWidth != 0 && e.corner != kInfoFree) {
    // Measured on the form's canvas in the caption font, as the picture will show it.
    TCanvas& c = *Canvas();
    const CaptionFont f = captionFont();
    c.Font.Name = f.name;
    c.Font.Size = f.size;
    c.Font.Color = static_cast<TColor>(f.color);
    c.Font.Style = f.style;
    e.textWidth = c.TextWidth(infoText());
    e.textHeight = c.TextHeight(infoText());
  }
  const InfoDialogAnswer a = checkInfoDialog(e);
  // a.wrong indexes this table. 0 means every field passed, and 1-4 name the edit to refocus, in
  // the order x, y, marginX, marginY.
  TEdit* const wrong[] = {nullptr, Edit1, Edit2, Edit4, Edit5};
  if (TEdit* edit = wrong[static_cast<int>(a.wrong)]) {
    ShowMessage("输入的数据有误");
    edit->SetFocus();
    return;
  }
  // When the check placed a corner caption, the computed coordinates overwrite whatever the user
  // typed in Edit1 and Edit2.
  if (a.placed) {
    Edit1->SetText(IntToStr(a.x));
    Edit2->SetText(IntToStr(a.y));
  }
  accepted = 1;
  Close();
}

void TInfoForm::Button1Click(TObject* Sender) {
  accepted = 0;
  Close();
}

// The font dialog opens on the label's current font. Cancelling it leaves the caption font as it
// was.
void TInfoForm::Label5Click(TObject* Sender) {
  FontDialog1->Font.Assign(*Label5->Font());
  if (!FontDialog1->Execute()) return;
  Label5->Font()->Assign(FontDialog1->Font);
  Label5->FontChanged();
}

void TInfoForm::HelpRequested(TMessage& m) {
  // Help opens only when a main form exists; Result is set to 1 either way.
  if (MainForm) openHelpTopic(*MainForm, kCaptionHelpTopic);
  m.Result = 1;
}
