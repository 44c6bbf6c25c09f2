// The screen drawing board (see DrawForm_win.h) and the main form's opening
// and closing of it.
#include "DrawForm_win.h"

#include "MainForm_win.h"

TTmDrawForm* TmDrawForm = nullptr;

TTmDrawForm::TTmDrawForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TTmDrawForm"); }

void TTmDrawForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, SpeedButton1);
  LAYOUT_COMPONENT(b, SpeedButton2);
  LAYOUT_COMPONENT(b, ComboBox1);
  LAYOUT_COMPONENT(b, Label3);
  LAYOUT_COMPONENT(b, ColorDialog1);
  LAYOUT_HANDLER(b, FormCreate);
  LAYOUT_HANDLER(b, FormDestroy);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, SpeedButton1Click);
  LAYOUT_HANDLER(b, SpeedButton2Click);
  LAYOUT_HANDLER(b, ComboBox1Change);
  LAYOUT_HANDLER(b, Label3Click);
  LAYOUT_HANDLER(b, Image1MouseDown);
  LAYOUT_HANDLER(b, Image1MouseMove);
  LAYOUT_HANDLER(b, Image1MouseUp);
}

void TTmDrawForm::FormShow(TObject* Sender) {
  drawing = 0;
  drawnOn_ = false;
  if (tool == 1) SpeedButton2->SetDown(true);
  ComboBox1->SetItemIndex(penWidth - 1);
  Label3->SetColor(static_cast<TColor>(penColor));
}

// After each choice on the panel the board takes the keys back, so that Esc
// reaches it and not the control last used.
void TTmDrawForm::SpeedButton1Click(TObject* Sender) {
  tool = 0;
  SetFocus();
}
void TTmDrawForm::SpeedButton2Click(TObject* Sender) {
  tool = 1;
  SetFocus();
}

void TTmDrawForm::ComboBox1Change(TObject* Sender) {
  penWidth = penWidthFromItem(ComboBox1->ItemIndex(), penWidth);
  SetFocus();
}

void TTmDrawForm::Label3Click(TObject* Sender) {
  ColorDialog1->Color = Label3->Color();
  if (ColorDialog1->Execute()) {
    Label3->SetColor(ColorDialog1->Color);
    penColor = static_cast<int>(ColorDialog1->Color);
  }
  SetFocus();
}

void TTmDrawForm::draw(const std::vector<BoardSegment>& segments) {
  if (segments.empty()) return;
  TCanvas* c = Image1->Canvas();
  for (const BoardSegment& s : segments) {
    // The rubber band is white XOR: drawn again, it is gone.
    c->Pen.Mode = s.rubberBand ? pmXor : pmCopy;
    c->Pen.Color = s.rubberBand ? clWhite : static_cast<TColor>(penColor);
    c->Pen.Width = penWidth;
    c->MoveTo(s.x1, s.y1);
    c->LineTo(s.x2, s.y2);
  }
  c->Pen.Mode = pmCopy;
  c->Pen.Color = static_cast<TColor>(penColor);
}

void TTmDrawForm::Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  drawing = 1;
  drawnOn_ = true;
  stroke_.press(strokeTool(SpeedButton1->Down(), SpeedButton2->Down()), X, Y);
}

void TTmDrawForm::Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
  if (stroke_.drawing()) {
    draw(stroke_.move(X, Y));
    return;
  }
  const int w = Image1->Width(), h = Image1->Height();
  const bool shown = Panel1->Visible();
  const bool inside =
      shown && strictlyInside(X, Y, Panel1->Left(), Panel1->Top(), Panel1->Width(), Panel1->Height());
  switch (panelOnMove(shown, inside, X, Y, w, h)) {
    case PanelMove::Show: {
      const PanelPlace p = panelPlace(w, h, Panel1->Width(), Panel1->Height());
      Panel1->SetBounds(p.left, p.top, Panel1->Width(), Panel1->Height());
      Panel1->Show();
      Panel1->BringToFront();
      break;
    }
    case PanelMove::Hide: Panel1->Hide(); break;
    case PanelMove::Keep: break;
  }
}

void TTmDrawForm::Image1MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
  draw(stroke_.release(X, Y));
  drawing = 0;
}

void TTmDrawForm::Dispatch(TMessage& m) {
  if (m.Msg == WM_KEYDOWN) {
    onKeyDown(m);
    return;
  }
  TForm::Dispatch(m);
}

void TTmDrawForm::onKeyDown(TMessage& m) {
  // The board goes once this handler has returned (closeDrawingBoard
  // releases it): nothing of it is touched after this call.
  if (m.WParam == VK_ESCAPE && MainForm) MainForm->closeDrawingBoard();
}

void TTmDrawForm::HelpRequested(TMessage& m) {
  if (MainForm) PostMessageW(MainForm->Handle(), WM_OPEN_HELP, 0, 0);
  m.Result = 1;
}

void TMainForm::openDrawingBoard() {
  if (TmDrawForm) return;
  TTmDrawForm* board = new TTmDrawForm(this);
  TmDrawForm = board;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  board->SetBounds(0, 0, w, h);
  board->tool = boardTool(drawTool) == DrawTool::Line ? 1 : 0;
  board->penWidth = boardPenWidth(drawPenWidth);
  board->penColor = drawPenColor;
  board->Image1->SetBounds(0, 0, w, h);
  TBitmap* picture = board->Image1->Picture()->Bitmap();
  picture->SetHeight(0);
  picture->SetSize(w, h);
  // The board starts as a snapshot of the screen.
  HDC screen = GetDC(nullptr);
  BitBlt(board->Image1->Canvas()->Handle(), 0, 0, w, h, screen, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
  board->Show();
}

void TMainForm::closeDrawingBoard() {
  TTmDrawForm* board = TmDrawForm;
  if (!board) return;
  TmDrawForm = nullptr;
  drawTool = board->tool;
  drawPenWidth = board->penWidth;
  drawPenColor = board->penColor;
  board->Hide();
  // Deleted after the message in hand: Esc arrives inside the board's own
  // message handler, which must not see its form destroyed under it.
  board->Release();
}
