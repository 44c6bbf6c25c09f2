// The main form's handlers of the devices: the mirror driver's tab (its
// switch, installation and help), the two special display settings, the
// camera target's buttons with its preview and the camera's frame notices,
// and the record-video overlay's once-a-second painter. Each handler is a few
// lines over the device objects (MirrorDriver_win, DisplayAcceleration,
// recorder/CameraCapture, Overlay_win); where a device is missing, as under
// Wine, the objects answer as such and the handlers show their messages.
#include "MainForm_win.h"

#include <atomic>
#include <cmath>

#include "CameraCapture.h"
#include "Camera_win.h"
#include "CapsetForm_win.h"
#include "Commands_win.h"
#include "CornerMarkers_win.h"
#include "Devices_win.h"
#include "DisplayAcceleration.h"
#include "MirrorDriver_win.h"
#include "OnceTipsForm_win.h"
#include "Overlay_win.h"
#include "SetupmdForm_win.h"
#include "SysUtils.h"

namespace {

const char* const kRestoreTip = "下面恢复回进行特殊设置前的状态,屏幕可能会闪一下,这是正常现象";
const char* const kVideoSettingTip =
    "    下面要进行特殊设置保证可以录到视频,屏幕可能会闪一下,这是正常现象。\r\n"
    "    设置后正在播放的视频如果无法继续正常播放,请关闭后重新打开播放即可。\r\n"
    "    使用此设置后可能会造成一些游戏无法运行或效果变差,只有在按推荐的方式无法录到视频的情况下才建议使用此功能。";
const char* const kCameraTip =
    "注意事项：\t\n"
    "    1.录像时如果要看到视频内容,请选择'录像时显示本软件'选项 \t\n"
    "    2.下面会弹出摄像头设置属性窗体,有的电脑上可能会慢一点,请稍等 \t\n"
    "    3.在设置窗体中,除非明确知道某项设置的作用,否则不要去修改。分辨率一般用320*240,电脑性能好的话可以用640*480。"
    "像数深度应该设置成RGB24,如果没有RGB24的话可以选YUV2、I420或MJPG。 \t\n"
    "    4.如果有需要按 预览 按钮,这样就可以看到图像了,准备好后不需要停止预览就可以直接开始录像。如果需要修改设置,"
    "先按 停止预览。不预览直接开始录像也可以。";
const char* const kPreviewTip = "开始预览后,可以通过快捷键或开始录制按钮直接开始录制;如果需要修改设置,请先按 停止预览";
const char* const kAccelerationHelpTopic = "(录像模式)驱动加速.htm#对显卡进行特殊设置实现更快速录屏";

// 1 while a preview frame is in hand or no preview may be drawn (read on the
// camera's streaming thread).
std::atomic<int> previewOwed{1};

// What the camera preview draws into Image1; none while no preview runs.
TBitmap* cameraBitmap = nullptr;

// The camera's frame queue is locked by the named event for the whole run.
EventQueueLock& cameraQueueLock() {
  // A function-local static is made on the first call and lives until the process ends, so the
  // camera always holds a valid lock pointer.
  static EventQueueLock lock;
  return lock;
}

}  // namespace

void TMainForm::declareDeviceMembers(TFormBinder& b) {
  LAYOUT_COMPONENT(b, SpeedButton14);
  LAYOUT_COMPONENT(b, SpeedButton15);
  LAYOUT_COMPONENT(b, SpeedButton20);
  LAYOUT_COMPONENT(b, SpeedButton25);
  LAYOUT_COMPONENT(b, ShexiangtouRadioButton);
  LAYOUT_HANDLER(b, CheckBox19Click);
  LAYOUT_HANDLER(b, SpeedButton13Click);
  LAYOUT_HANDLER(b, SpeedButton14Click);
  LAYOUT_HANDLER(b, CheckBox21Click);
  LAYOUT_HANDLER(b, CheckBox24Click);
  LAYOUT_HANDLER(b, SpeedButton15Click);
  LAYOUT_HANDLER(b, ShexiangtouRadioButtonClick);
  LAYOUT_HANDLER(b, SpeedButton20Click);
  LAYOUT_HANDLER(b, SpeedButton25Click);
  LAYOUT_HANDLER(b, SpeedButton21Click);
  LAYOUT_HANDLER(b, Timer1Timer);
}

void installDevices(TMainForm& form) {
  // Static, so the chooser's address handed to the camera stays valid for the whole run.
  static CapsetChooser chooser;
  form.camera = new myshexiangtouclass(directShowCamera(), &chooser, &cameraQueueLock(),
                                       [](const AnsiString& m) { ShowMessage(m); });
  // The lambdas capture the form by reference, so the form must outlive the camera. notify is
  // called on DirectShow's streaming thread, not the UI thread.
  form.camera->notify = [&form](int mode) { form.notifyCameraFrame(mode); };
  form.hooks.onCameraPreview = [&form](TMessage&) {
    // previewOwed is a handshake with notifyCameraFrame. It is set to 1 while a frame is drawn, so
    // no further messages are posted, and set back to 0 afterwards. When it was set to 1 by
    // stopping the preview, messages still queued return here without drawing.
    if (previewOwed.load() > 0) return;
    previewOwed.store(1);
    // Draws only when takeFrame reports that a frame was copied into cameraBitmap.
    if (form.camera && cameraBitmap && form.camera->takeFrame(cameraBitmap)) {
      form.Image1->Canvas()->Draw(0, 0, *cameraBitmap);
      form.Image1->Invalidate();
    }
    previewOwed.store(0);
  };
}

void freeCameraBitmap() {
  delete cameraBitmap;
  cameraBitmap = nullptr;
}

void TMainForm::notifyCameraFrame(int mode) {
  // Frames arriving while the camera is not running are ignored. Mode 2 is the preview and mode 1
  // the recording; any other mode does nothing.
  if (!camera || !camera->running.load()) return;
  // Posted rather than sent, so the streaming thread never waits on the UI thread.
  if (mode == 2 && previewOwed.load() == 0) PostMessageW(Handle(), WM_CAMERA_PREVIEW, 0, 0);
  if (mode == 1 && hooks.onCameraFrame) hooks.onCameraFrame();
}

// ---- the mirror driver -----------------------------------------------------------------

void TMainForm::CheckBox19Click(TObject*) {
  // loadingSettings keeps the handler quiet while saved settings set the box.
  if (loadingSettings || !mirrorDriver) return;
  // attach answers an empty string on success. On failure the box is unchecked and disabled, so
  // the attach is not tried again.
  if (CheckBox19->Enabled() && CheckBox19->Checked() && !mirrorDriver->isAttached()) {
    const std::string failure = mirrorDriver->attach();
    if (!failure.empty()) {
      ShowMessage(failure.c_str());
      CheckBox19->SetChecked(false);
      CheckBox19->SetEnabled(false);
    }
  } else if (CheckBox19->Enabled() && !CheckBox19->Checked()) {
    mirrorDriver->detachMirrorDriver();
  }
}

void TMainForm::SpeedButton13Click(TObject*) {
  // At 30 ms or less per captured frame, the setup form is not offered.
  if (captureSpeedMs <= 30) {
    ShowMessage("本电脑录屏速度已足够快,没必要使用此功能");
    return;
  }
  (new TSetupmdForm(this))->Show();
}

void TMainForm::SpeedButton14Click(TObject*) { openHelpTopic(*this, kMirrorHelpTopic); }

// ---- the special display settings ------------------------------------------------------

void TMainForm::CheckBox21Click(TObject*) {
  // The two special settings exclude each other: each handler does nothing while the other box is
  // checked.
  if (loadingSettings || CheckBox24->Checked() || !displayKeeper) return;
  if (CheckBox21->Checked()) {
    displayKeeper->disableAll();
  } else {
    showOnceTip(kRestoreTip);
    displayKeeper->restoreLevel();
  }
}

void TMainForm::CheckBox24Click(TObject*) {
  if (loadingSettings || CheckBox21->Checked() || !displayKeeper) return;
  if (CheckBox24->Checked()) {
    showOnceTip(kVideoSettingTip);
    // CheckBox25 is usable only while the video setting is on; turning that setting off also
    // unchecks it.
    CheckBox25->SetEnabled(true);
    displayKeeper->disableDirectDraw();
  } else {
    showOnceTip(kRestoreTip);
    CheckBox25->SetEnabled(false);
    CheckBox25->SetChecked(false);
    displayKeeper->restoreLevel();
  }
}

void TMainForm::SpeedButton15Click(TObject*) { openHelpTopic(*this, kAccelerationHelpTopic); }

// ---- the camera target -----------------------------------------------------------------

void TMainForm::ShexiangtouRadioButtonClick(TObject*) {
  if (loadingSettings) return;
  // Selecting the camera target sets the frame rate field to 15 when CheckBox8 is checked.
  if (CheckBox8->Checked()) Edit9->SetText("15");
  if (CheckBox20->Enabled() && cornerFormsExist()) closeCornerForms();
  SpeedButton2->SetEnabled(false);
  SpeedButton1->SetEnabled(false);
  SpeedButton20->SetEnabled(true);
  SpeedButton25->SetEnabled(true);
  SpeedButton21->SetEnabled(true);
  CheckBox28->SetChecked(monitorWindowChoice != 0);
  // On selection of an unconfigured camera, the tip is shown and then the settings are opened at
  // once.
  if (camera && !camera->configured) {
    showOnceTip(kCameraTip);
    SpeedButton20Click(this);
  }
}

void TMainForm::SpeedButton20Click(TObject*) {
  if (!camera) return;
  // An empty message from the configure result means there is nothing to report.
  const AnsiString message = cameraSetupMessage(camera->configure());
  if (!message.IsEmpty()) ShowMessage(message);
}

void TMainForm::SpeedButton25Click(TObject*) {
  if (!camera) return;
  // The message is only advice; the property pages are still opened.
  if (!camera->configured) ShowMessage("请先按设置按钮进行设置");
  camera->showProperties();
}

void TMainForm::SpeedButton21Click(TObject*) {
  if (!camera) return;
  // The button's caption doubles as the preview state.
  if (SpeedButton21->Caption() == "停止预览") {
    previewOwed.store(1);  // preview frames still queued are not drawn
    camera->stop();
    // The bitmap is deleted only after stop, and previewOwed is already 1, so the preview handler
    // cannot draw into it.
    delete cameraBitmap;
    cameraBitmap = nullptr;
    SpeedButton21->SetCaption("预览");
    enableTargetControls(true);
    return;
  }
  showOnceTip(kPreviewTip);
  // Field parsing, for example: "30" gives 25, "0.5" gives 1 and "12.7" gives 12. Text that is not
  // a number throws and keeps 15, as does a non-finite value. The result is written back to the
  // field.
  int fps = 15;
  try {
    const double typed = StrToFloat(Trim(Edit9->Text()));
    if (std::isfinite(typed)) fps = typed > 25 ? 25 : typed < 1 ? 1 : static_cast<int>(typed);
  } catch (const Exception&) {
  }
  Edit9->SetText(IntToStr(fps));
  // The interval is 1000 / fps ms; at 15 fps that is 66. Mode 2 makes the frames come back as
  // preview notices. A result of 0 returns silently, a negative one shows its message, and a
  // positive one goes on.
  const int started = camera->startGraph(1000 / fps, 2);
  if (started == 0) return;
  if (started < 0) {
    ShowMessage(cameraStartMessage(started));
    return;
  }
  const int w = camera->width, h = camera->height;
  Image1->SetBounds(Image1->Left(), Image1->Top(), w, h);
  TBitmap* shown = Image1->Picture()->Bitmap();
  shown->SetPixelFormat(pf24bit);
  shown->SetSize(w, h);
  ScrollBox1->UpdateScrollRange();
  placeCustomInfo(w, h);
  delete cameraBitmap;
  cameraBitmap = new TBitmap();
  // The bitmap's pixel format follows the camera's bits per pixel: 16, 24, and anything else as
  // 32.
  cameraBitmap->SetPixelFormat(camera->bitsPerPixel == 16 ? pf16bit : camera->bitsPerPixel == 24 ? pf24bit : pf32bit);
  cameraBitmap->SetSize(w, h);
  SpeedButton21->SetCaption("停止预览");
  enableTargetControls(false);
  // Set to 0 last, once cameraBitmap exists, so only now may preview messages be posted and drawn.
  previewOwed.store(0);
}

// ---- the record-video overlay ----------------------------------------------------------

void TMainForm::Timer1Timer(TObject*) {
  POINT origin = {0, 0};
  // Image2's client origin in screen coordinates, given to the painter together with whether the
  // form is minimized.
  ClientToScreen(static_cast<HWND>(Image2->Handle()), &origin);
  paintOverlay(overlay, appDir, IsIconic(Handle()) != FALSE, origin);
}
