// The main form's caption and folder buttons: "设置" of the custom caption
// (SpeedButton11, and SpeedButton9 on the generate page) with TInfoForm,
// "设置" of the date/time caption (SpeedButton24) with TAtimeForm, dragging
// the custom caption on the preview (Image1's mouse), and "选择" of the
// recording folder (SpeedButton3) with TSelDirForm. The dialogs' rules are in
// their forms and in CaptionDialogs. Windows only.
#include "MainForm_win.h"  // first: winsock2.h before windows.h

#include "AtimeForm_win.h"
#include "CaptionSettings_win.h"
#include "CaptionDialogs.h"
#include "Canvas.h"
#include "FrameCaptions.h"
#include "InfoForm_win.h"
#include "SelDirForm_win.h"
#include "SysUtils.h"
#include "WinRecorderPlatform_win.h"

namespace {

// From a press on the custom caption to the release that drops it.
bool captionDragging = false;

// The caption's box on the preview at the preview's scale.
void drawDragBox(TMainForm& f, const CaptionDragBox& b, int dx, int dy) {
  TCanvas& c = *f.Image1->Canvas();
  c.Rectangle(static_cast<int>(b.left) + dx, static_cast<int>(b.top) + dy, static_cast<int>(b.right) + dx,
              static_cast<int>(b.bottom) + dy);
}

CaptionDragBox previewCaptionBox(const TMainForm& f) {
  const CustomInfo& info = f.customInfo;
  return captionDragBox(info.x, info.y, info.textWidth, info.textHeight, f.previewScale);
}

}  // namespace

void TMainForm::declareCaptionMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, SpeedButton3);
  LAYOUT_COMPONENT(b, SpeedButton11);
  LAYOUT_HANDLER(b, SpeedButton3Click);
  LAYOUT_HANDLER(b, SpeedButton9Click);
  LAYOUT_HANDLER(b, SpeedButton11Click);
  LAYOUT_HANDLER(b, Image1MouseDown);
  LAYOUT_HANDLER(b, Image1MouseMove);
  LAYOUT_HANDLER(b, Image1MouseUp);
}

void TMainForm::SpeedButton11Click(TObject* Sender) {
  TInfoForm& d = *InfoForm;
  CustomInfo& info = customInfo;
  d.Edit1->SetText(IntToStr(info.x));
  d.Edit2->SetText(IntToStr(info.y));
  d.Edit3->SetText(info.text);
  d.setCaptionFont(customInfoFont(info.font));
  d.Edit4->SetText(IntToStr(info.marginX));
  d.Edit5->SetText(IntToStr(info.marginY));
  d.setCorner(info.corner);
  d.frameWidth = 0;
  d.frameHeight = 0;
  d.ShowModal();
  if (d.accepted != 1) return;
  info.corner = d.corner();
  // The dialog refused anything but integers in the edits it checked.
  if (info.corner > 0) {
    info.marginX = StrToInt(d.Edit4->Text());
    info.marginY = StrToInt(d.Edit5->Text());
  } else {
    info.x = StrToInt(d.Edit1->Text());
    info.y = StrToInt(d.Edit2->Text());
  }
  info.text = d.infoText();
  info.font = d.captionFont();
  if (previewBitmap) placeCustomInfo(previewBitmap->Width(), previewBitmap->Height());
  TrackBar1Change(this);
}

void TMainForm::SpeedButton9Click(TObject* Sender) { SpeedButton11Click(Sender); }

void TMainForm::SpeedButton24Click(TObject* Sender) { AtimeForm->ShowModal(); }

// ---- dragging the custom caption on the preview -----------------------------------

void TMainForm::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (captionDragging) {  // a second press while dragging cancels the drag
    captionDragging = false;
    return;
  }
  if (!CheckBox12->Checked() || !insideCaptionBox(previewCaptionBox(*this), X, Y)) return;
  if (customInfo.corner != 0) {
    ShowMessage(
        "如果需要直接拖动改变文字的位置,需要在 自设信息设置 窗体上将文字显示位置设置为 指定坐标");
    return;
  }
  captionDragging = true;
  dragRect[0] = dragRect[2] = X;
  dragRect[1] = dragRect[3] = Y;
  TCanvas& c = *Image1->Canvas();
  c.Brush.Style = bsClear;
  c.Pen.Color = clWhite;
  c.Pen.Width = 1;
  c.Pen.Mode = pmCopy;
  drawDragBox(*this, previewCaptionBox(*this), 0, 0);
  c.Pen.Mode = pmXor;
  drawDragBox(*this, previewCaptionBox(*this), 0, 0);
  Image1->Invalidate();
}

void TMainForm::Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  if (!captionDragging || (X == dragRect[2] && Y == dragRect[3])) return;
  const CaptionDragBox box = previewCaptionBox(*this);
  TCanvas& c = *Image1->Canvas();
  c.Brush.Style = bsClear;
  c.Pen.Color = clWhite;
  c.Pen.Mode = pmXor;
  drawDragBox(*this, box, dragRect[2] - dragRect[0], dragRect[3] - dragRect[1]);
  drawDragBox(*this, box, X - dragRect[0], Y - dragRect[1]);
  dragRect[2] = X;
  dragRect[3] = Y;
  Image1->Invalidate();
}

void TMainForm::Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!captionDragging) return;
  TCanvas& c = *Image1->Canvas();
  c.Brush.Style = bsClear;
  c.Pen.Color = clWhite;
  c.Pen.Mode = pmXor;
  drawDragBox(*this, previewCaptionBox(*this), dragRect[2] - dragRect[0], dragRect[3] - dragRect[1]);
  c.Pen.Mode = pmCopy;
  captionDragging = false;
  const CaptionPoint p = droppedCaption(customInfo.x, customInfo.y, previewScale, dragRect[0], dragRect[1], X, Y);
  customInfo.x = p.x;
  customInfo.y = p.y;
  drawPreview();
}

// ---- the recording folder --------------------------------------------------------

void TMainForm::SpeedButton3Click(TObject* Sender) {
  TSelDirForm& d = *SelDirForm;
  d.DirectoryListBox1->SetDirectory(Edit2->Text());
  d.ShowModal();
  if (d.accepted != 1) return;
  AnsiString folder = d.DirectoryListBox1->Directory();
  if (folder.IsEmpty() || folder[folder.Length()] != '\\') folder += "\\";
  Edit2->SetText(folder);
  FileListBox1->SetDirectory(Edit2->Text());
  Label4->SetCaption(IntToStr(freeDiskMB(Edit2->Text())) + "M");
}

// ---- settings lines 112-123 -----------------------------------------------------------

void loadTimeCaptionSettings(const SettingsFile& s) {
  if (AtimeForm) AtimeForm->loadSettings(s);
}

void storeTimeCaptionSettings(SettingsFile& s) {
  if (AtimeForm) AtimeForm->storeSettings(s);
}

TimeCaptionStyle timeCaptionStyle() { return AtimeForm ? AtimeForm->style() : TimeCaptionStyle(); }
