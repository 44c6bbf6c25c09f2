// The sound page's three dialogs; see the header.
#include "SoundDialogs_win.h"

#include "MainForm_win.h"
#include "Commands_win.h"

namespace {
// The help page and section that Button2Click opens, so both the "说明" button and F1 reach the same
// place in the help.
const char* const kVistaHelpTopic = "(录像模式)声音.htm#VISTA内录设置";
// The instructions, paragraph by paragraph; an empty string is an empty line.
const char* const kVistaSteps[] = {
    "    (！按F1键或点 说明 按钮可以弹出更加详细的带截图的操作说明)VISTA/WIN7中没有办法自动设置,请按下面的方法手工设置:",
    "    下面会弹出 声音与声音设备属性 窗口,请在此窗口中的录制页面中修改录音默认设备为 立体声混音(也有可能是带Mix的英文),修改好后按 确定 按钮。",
    "    如果录制页面中没有这样的选项,请在此页面列表的任意位置单击鼠标右键,勾选弹出菜单中 显示禁用的设备,然后在列表中找到混音选项并用鼠标右键单击,并点弹出菜单中的 启动,启用后将此设备设置为默认设备并确认。",
    "",
    "    如果还是没有找到混音设备,一般来说是因为没有安装声卡专用VISTA/WIN7驱动造成的（VISTA/WIN7里的通用声卡驱动可以正常播放，但很多增强的功能就没有）,如果在XP里可以支持而在VISTA里没有的话就肯定是驱动问题了,解决方法是安装支持VISTA/WIN7系统的声卡专用驱动程序,具体安装方法请点F1看帮助中详细说明。",
    "",
    "    在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。",
};
}  // namespace

// Binds the bar and the three handlers by name to the layout the constructor loads; FormShow
// clears accepted, so a dialog closed any way but "确认(&O)" reads as cancelled to whoever called
// ShowModal.
void THtbfylForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, TrackBar2);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
}
// accepted is set before Close so that the caller, after ShowModal returns, sees the OK and reads
// the bar.
void THtbfylForm::Button1Click(TObject* Sender) {
  accepted = 1;
  Close();
}

void TLylyxzForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, CheckListBox1);
  LAYOUT_HANDLER(b, FormShow);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
}
void TLylyxzForm::Button1Click(TObject* Sender) {
  accepted = 1;
  Close();
}

TVistaskForm::TVistaskForm(TComponent* Owner) : TForm(Owner) {
  LoadLayout("TVistaskForm");
  AnsiString text;
  // The line break goes before every step but the first, so the empty steps become blank lines and
  // nothing trails: "a", "", "b" gives "a\r\n\r\nb".
  for (std::size_t i = 0; i < sizeof kVistaSteps / sizeof kVistaSteps[0]; ++i)
    text += AnsiString(i ? "\r\n" : "") + kVistaSteps[i];
  Memo1->SetText(text);
}
void TVistaskForm::DeclareMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, Memo1);
  LAYOUT_HANDLER(b, Button1Click);
  LAYOUT_HANDLER(b, Button2Click);
}
void TVistaskForm::Button2Click(TObject* Sender) {
  if (MainForm) openHelpTopic(*MainForm, kVistaHelpTopic);
}
// F1 takes the same path as "说明"; Result 1 marks the message as handled.
void TVistaskForm::HelpRequested(TMessage& m) {
  Button2Click(this);
  m.Result = 1;
}
