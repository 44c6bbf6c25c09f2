// TAtimeForm; see AtimeForm_win.h.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "AtimeForm_win.h"
#include "Commands_win.h"
#include "SysUtils.h"

#include "CaptionDialogs.h"
#include "InfoForm_win.h"
#include "SettingsFile.h"
#include "SettingsLines.h"

TAtimeForm::TAtimeForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TAtimeForm"); }

void TAtimeForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, RadioButton1);
  LAYOUT_COMPONENT(b, RadioButton2);
  LAYOUT_COMPONENT(b, RadioButton3);
  LAYOUT_COMPONENT(b, RadioButton4);
  LAYOUT_COMPONENT(b, RadioButton5);
  LAYOUT_COMPONENT(b, Edit1);
  LAYOUT_COMPONENT(b, Edit2);
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, Label5);
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, FontDialog1);
  LAYOUT_COMPONENT(b, ColorDialog1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Label5Click);
  LAYOUT_HANDLER(b, Label4Click);
}

void TAtimeForm::FormShow(TObject* Sender) {
  // Label5 doubles as the live sample: it shows the present date and time in the caption's current
  // font.
  Label5->SetCaption(timeCaptionText(localClockNow(), systemDateTimePictures()));
  Edit1->SetText(IntToStr(captionX));
  Edit2->SetText(IntToStr(captionY));
}

void TAtimeForm::Button2Click(TObject* Sender) {
  // Only the free position has coordinates to check; for the other buttons OK simply closes,
  // everything else having already taken effect.
  if (RadioButton5->Checked()) {
    int x = 0, y = 0;
    const InfoEdit wrong = checkTimeCaptionPosition(Edit1->Text(), Edit2->Text(), x, y);
    if (wrong != InfoEdit::None) {
      ShowMessage("输入的数据有误");
      (wrong == InfoEdit::X ? Edit1 : Edit2)->SetFocus();
      return;
    }
    captionX = x;
    captionY = y;
  }
  Close();
}

void TAtimeForm::Button1Click(TObject* Sender) { Close(); }

void TAtimeForm::Label5Click(TObject* Sender) {
  // The font dialog starts from the sample's font so Cancel or an unchanged OK keeps it as it is.
  FontDialog1->Font.Assign(*Label5->Font());
  if (!FontDialog1->Execute()) return;
  TFont& f = *Label5->Font();
  f.Style = FontDialog1->Font.Style;
  f.Size = FontDialog1->Font.Size;
  f.Name = FontDialog1->Font.Name;
  f.Color = FontDialog1->Font.Color;
  // Needed after the direct field writes so the label redraws in the new font.
  Label5->FontChanged();
}

void TAtimeForm::Label4Click(TObject* Sender) {
  ColorDialog1->Color = Label4->Font()->Color;
  if (!ColorDialog1->Execute()) return;
  // The box colour is stored as Label4's font colour; style() and storeSettings read it back from
  // there.
  Label4->Font()->Color = ColorDialog1->Color;
  Label4->FontChanged();
}

int TAtimeForm::position() {
  TRadioButton* const buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
  // The first checked button wins: RadioButton3 checked gives 3.
  for (int i = 0; i < 5; ++i)
    if (buttons[i]->Checked()) return i + 1;
  return 0;
}

void TAtimeForm::setPosition(int p) {
  TRadioButton* const buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5};
  // Out-of-range values, such as 0 from an unset setting, change nothing and leave the designed
  // selection.
  if (p >= 1 && p <= 5) buttons[p - 1]->SetChecked(true);
}

TimeCaptionStyle TAtimeForm::style() {
  TimeCaptionStyle s;
  s.position = position();
  s.x = captionX;
  s.y = captionY;
  s.transparent = CheckBox1->Checked();
  s.backColor = static_cast<uint32_t>(Label4->Font()->Color);
  const TFont& f = *Label5->Font();
  s.font.name = f.Name;
  s.font.size = f.Size;
  s.font.color = static_cast<uint32_t>(f.Color);
  s.font.style = f.Style;
  return s;
}

void TAtimeForm::loadSettings(const SettingsFile& s) {
  namespace L = SettingsLine;
  setPosition(s.integer(L::timeCaptionPosition));
  captionX = s.integer(L::timeCaptionX);
  captionY = s.integer(L::timeCaptionY);
  // Font size 0 marks a file where the font was never stored, so the transparency flag, box colour
  // and font keep their designed values.
  if (s.integer(L::timeCaptionFontSize) == 0) return;  // never chosen: the designed look
  CheckBox1->SetChecked(s.flag(L::timeCaptionFlag));
  Label4->Font()->Color = static_cast<TColor>(s.integer(L::timeCaptionBackColor));
  Label4->FontChanged();
  TFont& f = *Label5->Font();
  f.Size = s.integer(L::timeCaptionFontSize);
  f.Color = static_cast<TColor>(s.integer(L::timeCaptionFontColor));
  // An empty stored name keeps the current font name instead of clearing it.
  if (!s.text(L::timeCaptionFontName).IsEmpty()) f.Name = s.text(L::timeCaptionFontName);
  // The four stored flags are combined: bold and italic set gives fsBold | fsItalic, and the
  // others are left off.
  f.Style = (s.flag(L::timeCaptionBold) ? fsBold : 0) | (s.flag(L::timeCaptionItalic) ? fsItalic : 0) |
            (s.flag(L::timeCaptionUnderline) ? fsUnderline : 0) | (s.flag(L::timeCaptionStrikeOut) ? fsStrikeOut : 0);
  Label5->FontChanged();
}

void TAtimeForm::storeSettings(SettingsFile& s) {
  namespace L = SettingsLine;
  s.setInteger(L::timeCaptionPosition, position());
  s.setInteger(L::timeCaptionX, captionX);
  s.setInteger(L::timeCaptionY, captionY);
  s.setFlag(L::timeCaptionFlag, CheckBox1->Checked());
  s.setInteger(L::timeCaptionBackColor, static_cast<int>(Label4->Font()->Color));
  const TFont& f = *Label5->Font();
  // A real font size is never 0, so once stored, the next loadSettings reads the full look.
  s.setInteger(L::timeCaptionFontSize, f.Size);
  s.setInteger(L::timeCaptionFontColor, static_cast<int>(f.Color));
  s.setText(L::timeCaptionFontName, f.Name);
  s.setFlag(L::timeCaptionBold, (f.Style & fsBold) != 0);
  s.setFlag(L::timeCaptionItalic, (f.Style & fsItalic) != 0);
  s.setFlag(L::timeCaptionUnderline, (f.Style & fsUnderline) != 0);
  s.setFlag(L::timeCaptionStrikeOut, (f.Style & fsStrikeOut) != 0);
}

void TAtimeForm::HelpRequested(TMessage& m) {
  if (MainForm) openHelpTopic(*MainForm, kCaptionHelpTopic);
  m.Result = 1;
}
