// Closing the main window: the refusals (preview, recording, a waiting
// schedule), then the teardown of what start-up made, with set.dat written
// back. A teardown step that fails (a set.dat that cannot be saved) is
// reported and the rest still runs: the window never stays half torn down.

#include <cmath>

#include "MainForm_win.h"
#include "HotKeyPage_win.h"
#include "MciDevice_win.h"
#include "Irecorder.h"

#include <mmsystem.h>
#include "RecordingMixer.h"
#include "Registry.h"
#include "SettingsControls_win.h"
#include "SysUtils.h"
#include "SystemHelpers.h"
#include "WebSite_win.h"
#include "WmvLibrary_win.h"
#include "Camera_win.h"
#include "Devices_win.h"
#include "DisplayKeeper_win.h"
#include "MirrorDriver_win.h"
#include "Overlay_win.h"
#include "ShutdownRules.h"

namespace {
bool closingSettingsFailed = false;  // the last close could not write set.dat

void closeMouseHelperWindow() {
  HWND w = FindWindowW(nullptr, L"" HELPER_WINDOW_TITLE);
  if (w) SendMessageW(w, WM_CLOSE, 0, 0);
}
}  // namespace

void TMainForm::FormClose(TObject* Sender, TCloseAction& Action) {
  CloseState state;
  state.loadingSettings = loadingSettings != 0;
  state.previewRunning = SpeedButton21->Caption() != "预览";
  state.recordingExists = !ToolButton2->Enabled();
  state.scheduleState = scheduleState;
  switch (firstCloseStep(state)) {
  case CloseStep::closeEarly:
    stopWinsock();
    return;
  case CloseStep::refusePreview:
    ShowMessage("请先停止预览");
    Action = caNone;
    return;
  case CloseStep::refuseRecording:
    ShowMessage("正在录制动画,如果要关闭软件请先停止录制");
    Action = caNone;
    return;
  case CloseStep::askSchedule:
    if (Application->MessageBox("现在处于定时等待状态,要退出定时并关闭软件吗?", "Vidorra", MB_OKCANCEL) != IDOK) {
      Action = caNone;
      return;
    }
    setScheduleState(0);
    break;
  case CloseStep::tearDown: break;
  }
  stopWinsock();
  MciDevice::close(static_cast<MCIDEVICEID>(mciDeviceId));
  mciDeviceId = 0;
  // May offer the upgrade page; a fetch still under way is not waited for.
  if (N54->Checked()) checkUpdateNotice();

  unregisterHotKeys(*this);
  if (pickHookProc) pickHookProc(FALSE, Handle());
  if (hookLibrary) FreeLibrary(hookLibrary);
  if (hookLibrary1) FreeLibrary(hookLibrary1);
  hookLibrary = hookLibrary1 = nullptr;
  pickHookProc = clickHookProc = nullptr;
  getNowCursorProc = nullptr;
  setcxProc = nullptr;
  unloadWmvLibrary();
  if (instanceMutex) ReleaseMutex(instanceMutex);
  if (soundDoneEvent) CloseHandle(soundDoneEvent);
  soundDoneEvent = nullptr;
  if (isVistaOrLater()) closeMouseHelperWindow();

  closingSettingsFailed = false;
  try {
    updateSettingsFile(settingsPath(*this), [this](SettingsFile& s) { storeIntoSettings(*this, s); });
  } catch (const std::exception& e) {
    closingSettingsFailed = true;
    Application->ShowException(e.what());
  } catch (...) {
    closingSettingsFailed = true;
  }

  // The keeper puts the display acceleration back as it found it.
  delete overlay;
  overlay = nullptr;
  delete mixer;
  mixer = nullptr;
  delete mirrorDriver;
  mirrorDriver = nullptr;
  delete displayKeeper;
  displayKeeper = nullptr;
  delete camera;
  camera = nullptr;
  freeCameraBitmap();
  restoreXvidStatusWindow();
}

void TMainForm::restoreXvidStatusWindow() {
  AnsiString path = appDir + "setc.dat";
  KeptCodecValues kept;
  kept.loadFromFile(path);
  const char* const keys[2] = {"\\Software\\GNU\\XviD", "\\Software\\GNU\\XviD\\config"};
  for (int i = 0; i < 2; ++i) {
    if (kept.value(i) == 0) continue;
    try {
      TRegistry reg;
      reg.RootKey = HKEY_CURRENT_USER;
      if (!reg.OpenKey(keys[i], true)) continue;
      reg.WriteInteger("display_status", kept.value(i));
      kept.setValue(i, 0);
    } catch (...) {
    }
  }
  try {
    kept.saveToFile(path);
  } catch (...) {
  }
}
