// What the editors' forms share (TLXjqForm, TLXhcForm, TEXEjqForm,
// TAVIjqForm, TEXEhcForm, TDJExeForm, TDJExeTqForm): the progress window as
// their jobs see it, the preview's multimedia timer and its sound through
// MCI "waveaudio", the cut-range bar drawn on an image control and its
// mouse, and small helpers around the main window. Windows only.
#pragma once

#include <windows.h>

#include "CommonControls.h"
#include "CutRangeBar.h"
#include "Dialogs.h"
#include "ExeRewrite.h"
#include "Forms.h"
#include "Host.h"
#include "StdControls.h"

// The preview's tick (WM_USER + 16), posted to the previewing form.
constexpr UINT kEditPreviewTick = WM_USER + 16;

// The progress window for one job: the first stage shows it, later stages
// only relabel it; once the user has closed it every step answers false and
// no stage shows it again, so a cancel is never lost between two checks.
ExeJobProgress editJobProgress();

// A box for each message of a job.
class EditBoxHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { ShowMessage(text); }
};

// The one preview timer of the process (only one preview runs at a time):
// a periodic multimedia timer whose callback posts kEditPreviewTick to the
// window while no tick is in hand, so that stopping it on the GUI thread
// never waits on a callback that waits on the GUI thread.
namespace EditPreviewTimer {
// False when the system timer cannot be had ("设置定时器失败" is the caller's).
bool start(HWND target, int periodMs);
void stop();
// In the form's Dispatch: true for a tick of the running timer; call
// tickDone() once it is handled.
bool isLiveTick(const TMessage& m);
void tickDone();
}  // namespace EditPreviewTimer

// A WAV played through MCI "waveaudio" from a time on.
class EditPreviewSound {
public:
  ~EditPreviewSound() { close(); }
  // False when the device does not open ("打开声音设备失败" is the caller's).
  bool play(const AnsiString& wav, DWORD fromMs);
  void close();
  bool isOpen() const { return device_ != 0; }

private:
  UINT device_ = 0;
};

// The cut-range bar drawn on an image control's bitmap.
class ImageCutBarCanvas : public CutBarCanvas {
public:
  explicit ImageCutBarCanvas(TImage& image) : image_(image) {}
  void rectangle(int x1, int y1, int x2, int y2, uint32_t pen, int penWidth, uint32_t brush) override;
  void line(int x1, int y1, int x2, int y2, uint32_t pen, int penWidth) override;

private:
  TImage& image_;
};
// Draws the bar and shows it.
void drawCutBar(CutRangeBar& bar, TImage& image);
// The cut forms' mouse on the bar's image control, pressed or dragged at x:
// the bar redrawn where it changed and the dragged frame (counted from 1)
// put in frameBox. False when there is no bar or it does not take the mouse.
bool cutBarMouseDown(CutRangeBar* bar, int x, TImage& image, TEdit& frameBox);
bool cutBarMouseMove(CutRangeBar* bar, int x, TImage& image, TEdit& frameBox);

// The main window's working folder (Edit2, ending in a separator), its file
// list refreshed, its play.dat and help.
AnsiString editWorkingFolder();
void refreshMainFileList();
AnsiString playerStubPath();
void openEditHelp(const char* topic);
// A file dialog asked with an empty name: the chosen path, or "".
AnsiString askFile(TOpenDialog& dialog, const char* defaultExt, const char* filter);
// The cut editors' empty picture: the image cleared to the default pen and brush.
void clearEditImage(TImage& image);
// "保存图片" of the cut editors: the main window's save dialog (empty name
// and extension, BMP and JPEG), the image copied into a 24-bit bitmap and
// saved as the name's kind ("保存失败" when it cannot be written).
void saveEditImagePicture(TImage& image);
// A tool's result taking its source's place in one step: the new file takes
// the source's name, or nothing changes (false).
bool replaceSourceFile(const AnsiString& newFile, const AnsiString& source);
