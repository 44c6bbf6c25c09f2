// The camera's format dialog (see the header).
#include "CapsetForm_win.h"

TCapsetForm::TCapsetForm(TComponent* Owner) : TForm(Owner) { LoadLayout("TCapsetForm"); }

void TCapsetForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Label4);
  LAYOUT_COMPONENT(b, ComboBox1);
  LAYOUT_COMPONENT(b, ComboBox2);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, ComboBox1Click);
  LAYOUT_HANDLER(b, ComboBox2Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button1Click);
}

// Clears accepted on every show, so closing by Button1 or by the window leaves choose returning
// false. The lists are refilled only when the device name differs from the last fill; for the same
// device the early return keeps both combo boxes and their selections as they were.
void TCapsetForm::FormShow(TObject*) {
  accepted = false;
  if (!list || Label4->Caption() == filledFor) return;
  filledFor = Label4->Caption();
  ComboBox1->Items()->Clear();
  for (const AnsiString& name : formatNames(*list)) ComboBox1->Items()->Add(name);
  // Selects the first format, or none when the list is empty, then fills the size box for that
  // choice.
  ComboBox1->SetItemIndex(ComboBox1->Items()->Count() > 0 ? 0 : -1);
  ComboBox1Click(this);
}

void TCapsetForm::ComboBox1Click(TObject*) {
  ComboBox2->Items()->Clear();
  if (!list || ComboBox1->ItemIndex() < 0) return;
  const AnsiString name = ComboBox1->Items()->Strings(ComboBox1->ItemIndex());
  // sizesOf gives indexes into list for the entries of this format; each index becomes one line of
  // ComboBox2, in the same order.
  for (int at : sizesOf(*list, name)) ComboBox2->Items()->Add(sizeText((*list)[at].width, (*list)[at].height));
  // chooseSize picks the position in that size list from the remembered chosenWidth and
  // chosenHeight.
  ComboBox2->SetItemIndex(chooseSize(*list, name, chosenWidth, chosenHeight));
}

void TCapsetForm::rememberSelection() {
  if (!list || ComboBox1->ItemIndex() < 0 || ComboBox2->ItemIndex() < 0) return;
  const AnsiString name = ComboBox1->Items()->Strings(ComboBox1->ItemIndex());
  const std::vector<int> sizes = sizesOf(*list, name);
  const int i = ComboBox2->ItemIndex();
  // The size box's index must stay inside the sizes found again here, or the lookup below would
  // read past the vector.
  if (i >= static_cast<int>(sizes.size())) return;
  chosenFormat = name;
  chosenWidth = (*list)[sizes[static_cast<std::size_t>(i)]].width;
  chosenHeight = (*list)[sizes[static_cast<std::size_t>(i)]].height;
}

void TCapsetForm::ComboBox2Click(TObject*) { rememberSelection(); }

void TCapsetForm::Button2Click(TObject*) {
  if (ComboBox1->ItemIndex() < 0 || ComboBox2->ItemIndex() < 0) {
    ShowMessage("请先设置相关选项");
    return;
  }
  rememberSelection();
  accepted = true;
  Close();
}

void TCapsetForm::Button1Click(TObject*) { Close(); }

// The form is made once and reused. list points at the caller's list only while ShowModal runs and
// is cleared afterwards. format, width and height are written only when the dialog was accepted.
bool CapsetChooser::choose(const AnsiString& deviceName, const mysxtgsclass& list, AnsiString& format, int& width,
                           int& height) {
  if (!CapsetForm) CapsetForm = new TCapsetForm(Application);
  CapsetForm->list = &list;
  CapsetForm->Label4->SetCaption(deviceName);
  CapsetForm->ShowModal();
  CapsetForm->list = nullptr;
  if (!CapsetForm->accepted) return false;
  format = CapsetForm->chosenFormat;
  width = CapsetForm->chosenWidth;
  height = CapsetForm->chosenHeight;
  return true;
}
