// The step-by-step guide window (see GuideForm_win.h).
#include "GuideForm_win.h"

#include "MainForm_win.h"
#include "Commands_win.h"
#include "ProgramPictures_win.h"
#include "SysUtils.h"

TXiangdaoForm* XiangdaoForm = nullptr;

// The guide as the main form sees it: hidden with it, shown with it, and the
// check box of set.dat line 97.
class TXiangdaoForm::MainFormLink : public MainFormGuide {
public:
  explicit MainFormLink(TXiangdaoForm& form) : form_(form) {}
  bool guideVisible() override { return form_.Visible(); }
  void hideGuide() override { form_.Hide(); }
  void showGuide() override {
    form_.Show();
    // Shown with the main form, the guide would end up behind it once the
    // main form's own show completes: it comes to the top after that.
    PostMessageW(form_.Handle(), kComeToTop, 0, 0);
  }
  uint8_t showWithMain() override { return form_.showWithMain; }
  void setShowWithMain(uint8_t on) override { form_.showWithMain = on; }
  bool showsAtStart() override { return form_.CheckBox1->Checked(); }
  void setShowsAtStart(bool on) override {
    form_.CheckBox1->SetChecked(on);
    // An empty guide (no xd.dat) has nothing to show at start.
    form_.showWithMain = on && !form_.guide.topics.empty() ? 1 : 0;
  }

private:
  TXiangdaoForm& form_;
};

void TXiangdaoForm::Dispatch(TMessage& Message) {
  if (Message.Msg == kComeToTop) {
    if (Visible()) SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Message.Result = 0;
    return;
  }
  TForm::Dispatch(Message);
}

TXiangdaoForm::TXiangdaoForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TXiangdaoForm");
  link_ = std::make_unique<MainFormLink>(*this);
  if (MainForm) MainForm->guide = link_.get();
}

void hideGuideWithMainForm(TMainForm& form) {
  MainFormGuide* guide = form.guide;
  if (guide && guide->guideVisible()) {
    guide->hideGuide();
    guide->setShowWithMain(1);
  }
}

// The guide lives as long as the program; the main form's link goes with it.
TXiangdaoForm::~TXiangdaoForm() = default;

void TXiangdaoForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Image1);
  LAYOUT_COMPONENT(b, Panel1);
  LAYOUT_COMPONENT(b, Memo1);
  LAYOUT_COMPONENT(b, Button1);
  LAYOUT_COMPONENT(b, Button2);
  LAYOUT_COMPONENT(b, Button3);
  LAYOUT_COMPONENT(b, Button4);
  LAYOUT_COMPONENT(b, CheckBox1);
  LAYOUT_HANDLER(b, FormCreate);
  LAYOUT_HANDLER(b, FormClose);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
  LAYOUT_HANDLER(b, Button3Click);
  LAYOUT_HANDLER(b, Button4Click);
}

void TXiangdaoForm::FormCreate(TObject* Sender) {
  guide = loadGuidePages(ExtractFilePath(Application->ExeName()) + "xd.dat");
  for (std::size_t i = 0; i < guide.topics.size(); ++i) {
    auto* button = new TRadioButton(this);
    button->SetName("RadioButton" + IntToStr(static_cast<int>(i) + 1));
    button->SetParent(Panel1);
    button->SetBounds(10, 10 + 30 * static_cast<int>(i), 450, 20);
    button->Font()->Name = "宋体";
    button->Font()->Size = 9;
    button->FontChanged();
    button->SetCaption(guide.topics[i].title);
    topicButtons.push_back(button);
  }
  if (!topicButtons.empty()) topicButtons.front()->SetChecked(true);
  showView();
  loadProgramPicture(L"GUIDEPICTURE", *Image1->Picture()->Bitmap());
}

void TXiangdaoForm::showView() {
  const GuideView v = guide.view();
  for (TRadioButton* button : topicButtons) button->SetVisible(v.topicList);
  Memo1->SetVisible(!v.topicList);
  if (!v.topicList) Memo1->SetText(v.text);
  helpTopic = v.helpTopic;
  Button1->SetEnabled(v.previousEnabled);
  Button2->SetEnabled(v.nextEnabled);
  Button3->SetVisible(v.helpVisible);
}

void TXiangdaoForm::Button2Click(TObject* Sender) {
  int chosen = -1;
  for (std::size_t i = 0; i < topicButtons.size() && chosen < 0; ++i)
    if (topicButtons[i]->Checked()) chosen = static_cast<int>(i);
  guide.next(chosen);
  showView();
}

void TXiangdaoForm::Button1Click(TObject* Sender) {
  guide.previous();
  showView();
}

void TXiangdaoForm::Button4Click(TObject* Sender) {
  guide.close();
  showView();
  Close();
}

void TXiangdaoForm::FormClose(TObject* Sender, TCloseAction& Action) { showWithMain = 0; }

void TXiangdaoForm::Button3Click(TObject* Sender) {
  if (MainForm && !helpTopic.IsEmpty()) openHelpTopic(*MainForm, helpTopic.c_str());
}
