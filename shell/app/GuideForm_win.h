// TXiangdaoForm ("向导"), the step-by-step guide: a list of topics as radio
// buttons, and the pages of the chosen topic paged with "上一步" and "下一步",
// each page with its help topic behind "帮助". The content is xd.dat of the
// program folder, read once when the form is created (GuideBook: a missing
// or damaged file is an empty guide). The form is not modal; it goes away
// with the main form and comes back with it (showWithMain). Windows only.
#pragma once

#include <memory>
#include <vector>

#include "CommonControls.h"
#include "Forms.h"
#include "GuideBook.h"
#include "StdControls.h"

class TMainForm;

// The guide as the main form uses it (TMainForm::guide): hidden with the
// main form when that goes to the tray, shown again with it, and its check
// box "软件运行后自动显示此窗体" kept in set.dat (line 97).
class MainFormGuide {
public:
  virtual ~MainFormGuide() = default;
  virtual bool guideVisible() = 0;
  virtual void hideGuide() = 0;
  virtual void showGuide() = 0;
  virtual uint8_t showWithMain() = 0;
  virtual void setShowWithMain(uint8_t on) = 0;
  virtual bool showsAtStart() = 0;
  // Ticks or clears the check box; the guide is then to be shown with the
  // main form when it is ticked (and has something to show).
  virtual void setShowsAtStart(bool on) = 0;
};

// A guide on the screen goes away with the main form (to the tray, or
// hidden while recording) and is shown again with it.
void hideGuideWithMainForm(TMainForm& form);

class TXiangdaoForm : public TForm {
public:
  explicit TXiangdaoForm(TComponent* Owner);
  ~TXiangdaoForm() override;
  TImage* Image1 = nullptr;
  TPanel* Panel1 = nullptr;
  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;      // "上一步"
  TButton* Button2 = nullptr;      // "下一步"
  TButton* Button3 = nullptr;      // "帮助"
  TButton* Button4 = nullptr;      // "关闭"
  TCheckBox* CheckBox1 = nullptr;  // "软件运行后自动显示此窗体" (set.dat line 97, negated)

  AnsiString helpTopic;      // the help topic of the page on show
  uint8_t showWithMain = 0;  // 1: shown again when the main form is shown

  GuideBook guide;
  std::vector<TRadioButton*> topicButtons;  // one per topic, on Panel1

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  // Shows the topic list or the current page, as the guide's state says.
  void showView();
  void Dispatch(TMessage& Message) override;  // kComeToTop
  // Posted by the main form's show of the guide: raises it above the main form.
  static constexpr UINT kComeToTop = WM_USER + 1;

protected:
  void DeclareMembers(TFormBinder& b) override;

private:
  class MainFormLink;
  std::unique_ptr<MainFormLink> link_;
};

extern TXiangdaoForm* XiangdaoForm;
