// The sound page's handlers over the recording mixer and the page record,
// and the test recording's two-state button. Every mixer failure value
// becomes one of the page's messages here; the handlers never touch a
// control or the system themselves.
#include "SoundPageRules.h"

#include <algorithm>

#include "Classes.h"
#include "RecordingMixer.h"
#include "SysUtils.h"

namespace {

// Each mixer failure ends in one of these texts through host.message, after which the handler
// returns and leaves the rest of the page as it was.
const char* const kNoSources =
    "获得录音来源失败,可改用操作系统中的音量控制程序进行设置,请按F1键打开帮助,帮助里有详细介绍";
const char* const kNoVolume =
    "获得音量失败,有可能是选择了错误的默认录音设备导致,请尝试在本页面修改默认录音设备。如果默认录音设备没有问题,可改用操作系统中的音量控制程序进行设置,请按F1键打开帮助,帮助里有详细介绍";
const char* const kSourceNotChanged =
    "修改录音来源失败,可改用操作系统中的音量控制程序进行设置,请按F1键打开帮助,帮助里有详细介绍";
const char* const kVolumeNotSet =
    "设置音量失败,可改用操作系统中的音量控制程序进行设置,请按F1键打开帮助,帮助里有详细介绍";
const char* const kMonitorNotSet =
    "设置失败,可改用操作系统中的音量控制程序进行设置,请按F1键打开帮助,帮助里有详细介绍";
const char* const kSourceSet = "已经为你设置了相应的录音来源";
const char* const kSourceAlreadySet = "你已经选择了相应的录音来源,无需修改";
const char* const kNoStereoMix =
    "默认录音设备没有混音选项,无法设置,有可能是你没有正确设置默认录音设备,请尝试点本页面中默认录音设备前面的 修改 按钮修改默认录音设备试试。如果不是默认录音设备设置问题,那可能是此录音设备本身不支持内录功能或没有正确安装专用的驱动程序。另外可尝试改用操作系统中的音量控制程序进行设置,请按F1键打开帮助,帮助里有详细介绍";
const char* const kControlPanelFailed = "显示 声音属性 窗口 失败";
const char* const kDeviceTipVista =
    "    下面会弹出 声音与声音设备属性 窗口,请在此窗口中的录制页面修改录音默认设备,修改好后按 确定 按钮,在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。";
const char* const kDeviceTipXp =
    "    下面会弹出 声音属性 窗口,请在此窗口中修改录音默认设备,修改好后按 确定 按钮,在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。";
const char* const kPlayTestTip = "试放时程序会停止响应,试放结束就会恢复正常";
const char* const kTestIdle = "试录";
const char* const kTestRecording = "停止";

// firstStereoMixItem takes a TStringList, so the names are copied into one; the callers treat a
// negative answer as no stereo mix.
int firstStereoMix(const std::vector<AnsiString>& items) {
  TStringList list;
  for (const AnsiString& s : items) list.Add(s);
  return firstStereoMixItem(list);
}

}  // namespace

// Both forms run the sound applet through rundll32; the Vista form opens it at page index 1.
AnsiString soundSettingsCommand(bool vistaOrLater) {
  return AnsiString("rundll32.exe") +
         (vistaOrLater ? " shell32.dll,Control_RunDLL mmsys.cpl,,1" : " mmsys.cpl,ShowAudioPropertySheet");
}
// Recording the playback on Vista or later is the same applet that changing the device opens.
AnsiString playbackRecordingCommand() { return soundSettingsCommand(true); }
AnsiString volumeProgramFile(bool vistaOrLater) { return vistaOrLater ? "SNDVOL.EXE" : "SNDVOL32.EXE"; }

// ---- the page ---------------------------------------------------------------------
void SoundPage::refresh() {
  if (!mixer) return;
  shown.deviceName = mixer->deviceName;
  TStringList sources;
  mixer->listSources(&sources);
  shown.sources.clear();
  for (int i = 0; i < sources.Count(); ++i) shown.sources.push_back(sources[i]);
  // Cleared first, so a failed source list leaves no stale selection on the page.
  shown.itemIndex = -1;
  if (shown.sources.empty()) {
    host.message(kNoSources);
    return;
  }

  // -1 means the mixer cannot tell the selected source: the list is hidden in favour of Button3
  // and the caption is emptied.
  savedSource = mixer->selectedSource();
  shown.sourceListShown = savedSource != -1;
  shown.itemIndex = savedSource;
  shown.sourceCaption = savedSource == -1 ? AnsiString() : sourceLineCaption(shown.sources[std::size_t(savedSource)]);

  savedVolume = mixer->lineVolume(savedSource);
  if (savedVolume == -1) {
    host.message(kNoVolume);
    return;
  }
  // The bar has 0 at the top, so a volume of 70 puts it at position 30.
  shown.barPosition = 100 - savedVolume;

  // 0 means not muted and -1 means no such control: the box is checked only on 0, disabled on -1,
  // and the volume button follows the check.
  const int muted = mixer->micMonitorMuted();
  shown.monitorChecked = muted == 0;
  shown.monitorEnabled = muted != -1;
  shown.monitorVolumeEnabled = muted == 0;
}

void SoundPage::sourceChanged() {
  const int item = shown.itemIndex;
  // An index outside the list, such as -1 with nothing selected, changes nothing.
  if (!mixer || item < 0 || item >= int(shown.sources.size())) return;
  shown.sourceCaption = sourceLineCaption(shown.sources[std::size_t(item)]);
  // On failure the caption already names the chosen line while savedSource becomes -1.
  if (!mixer->selectSource(item)) {
    savedSource = -1;
    host.message(kSourceNotChanged);
    return;
  }
  savedSource = item;
  savedVolume = mixer->lineVolume(item);
  if (savedVolume == -1) {
    host.message(kNoVolume);
    return;
  }
  shown.barPosition = 100 - savedVolume;
}

void SoundPage::volumeReleased() {
  if (!mixer) return;
  // The reverse of the bar's mapping: position 30 sets volume 70.
  const int volume = 100 - shown.barPosition;
  if (mixer->setLineVolume(shown.itemIndex, volume)) {
    savedVolume = volume;
    return;
  }
  // -1 keeps the same meaning as a volume that could not be read.
  savedVolume = -1;
  host.message(kVolumeNotSet);
}

void SoundPage::afterControlPanel(const AnsiString& commandLine) {
  // Blocks the GUI thread until the program ends; when it cannot start, the old mixer stays.
  if (!host.runAndWait(commandLine)) {
    host.message(kControlPanelFailed);
    return;
  }
  // The user may have chosen another default recording device meanwhile.
  delete mixer;
  mixer = nullptr;
  mixer = host.newMixer();
  refresh();
}

void SoundPage::recordPlayback() {
  if (vistaOrLater) {
    // The stereo mix is a device of its own there: only the user can choose it.
    host.showVistaHelp();
    afterControlPanel(playbackRecordingCommand());
    return;
  }
  if (!mixer) return;
  // Both the unknown-source path and the selection path need the stereo mix's index.
  const int mix = firstStereoMix(shown.sources);
  if (mixer->sourceListUnknown == 1) {
    // Which source records cannot be told: the stereo mix is switched on
    // beside the others.
    if (mix < 0 || mix >= recvolclass::kMaxSources) {
      host.message(kNoStereoMix);
      return;
    }
    // The flag and the mixer line are set together so the record matches the mixer.
    mixer->sourceMuted[mix] = 0;
    mixer->setLineMute(mix, false);
    host.message(kSourceSet);
    return;
  }
  const int item = shown.itemIndex;
  // A stereo mix that is already selected is only reported, not selected again.
  if (item >= 0 && item < int(shown.sources.size()) && isStereoMixName(shown.sources[std::size_t(item)])) {
    host.message(kSourceAlreadySet);
    return;
  }
  if (mix < 0) {
    host.message(kNoStereoMix);
    return;
  }
  // Going through sourceChanged makes the caption, savedSource and the bar follow as they would
  // for a choice by the user.
  shown.itemIndex = mix;
  sourceChanged();
  host.message(kSourceSet);
}

void SoundPage::chooseSources() {
  if (!mixer) return;
  // Only the first kMaxSources lines have mute flags, so only these are offered.
  const std::size_t n = std::min<std::size_t>(shown.sources.size(), recvolclass::kMaxSources);
  const std::vector<AnsiString> names(shown.sources.begin(), shown.sources.begin() + std::ptrdiff_t(n));
  std::vector<bool> checked(n);
  for (std::size_t i = 0; i < n; ++i) checked[i] = mixer->sourceMuted[i] == 0;
  // A cancel, or a host that changed the vector's size, leaves every flag untouched.
  if (!host.chooseSources(names, checked) || checked.size() != n) return;
  // The checked lines are the ones that record.
  for (std::size_t i = 0; i < n; ++i) {
    mixer->sourceMuted[i] = checked[i] ? 0 : 1;
    mixer->setLineMute(int(i), mixer->sourceMuted[i] != 0);
  }
}

void SoundPage::changeDevice() {
  host.onceTip(vistaOrLater ? kDeviceTipVista : kDeviceTipXp);
  afterControlPanel(soundSettingsCommand(vistaOrLater));
}

void SoundPage::openVolumeProgram() { host.shellOpen(volumeProgramFile(vistaOrLater), "/r"); }

void SoundPage::monitorClicked() {
  // The box has already toggled, so its new state is the wanted one; on failure it is flipped
  // back.
  if (!mixer || !mixer->setMicMonitorMute(!shown.monitorChecked)) {
    host.message(kMonitorNotSet);
    shown.monitorChecked = !shown.monitorChecked;
  }
  shown.monitorVolumeEnabled = shown.monitorChecked;
}

void SoundPage::monitorVolume() {
  if (!mixer) return;
  const int volume = mixer->micMonitorVolume();
  if (volume == -1) {
    host.message(kNoVolume);
    return;
  }
  // The dialog's bar uses the same inversion as the page's bar.
  int position = 100 - volume;
  if (!host.askMonitorVolume(position)) return;
  if (!mixer->setMicMonitorVolume(100 - position)) host.message(kVolumeNotSet);
}

// ---- the sound test -----------------------------------------------------------------
SoundTestFormat soundTestFormat(bool eightBits, int rateChoice, int channels) {
  SoundTestFormat f;
  f.channels = channels;
  f.bits = eightBits ? 8 : 16;
  // Any choice outside 0 to 2 gives 44100.
  f.rate = rateChoice == 0 ? 8000 : rateChoice == 1 ? 11025 : rateChoice == 2 ? 22050 : 44100;
  // For example, 16 bits, 2 channels and 22050 give 4 bytes per block and 88200 bytes a second.
  f.blockAlign = f.bits / 8 * channels;
  f.bytesPerSecond = f.blockAlign * f.rate;
  return f;
}

void SoundTest::recordClicked(const SoundTestFormat& format) {
  // The caption is the state: anything but "停止" means no test is recording, so a new one starts.
  if (recordCaption != kTestRecording) {
    // A previous test that was kept for playing is closed first.
    if (deviceId != 0) device.close(deviceId);
    deviceId = 0;
    int id = 0;
    uint32_t error = device.openNew(id);
    if (error != 0) {
      host.message("录音失败,原因:" + device.errorText(error) + " ,设备ID号:" + IntToStr(deviceId));
      return;
    }
    // Stored before the format is set, so that a later failure closes this device.
    deviceId = id;
    error = device.setFormat(deviceId, format);
    if (error == 0) error = device.record(deviceId);
    if (error != 0) {
      host.message("录音失败,原因:" + device.errorText(error) + " ,设备ID号:" + IntToStr(deviceId));
      device.close(deviceId);
      deviceId = 0;
      return;
    }
    recordCaption = kTestRecording;
    playEnabled = false;
    return;
  }
  // Stops the recording, then plays it from the start and waits, which blocks the GUI thread;
  // hence the tip.
  device.stop(deviceId);
  host.onceTip(kPlayTestTip);
  const uint32_t error = device.playFromStartAndWait(deviceId);
  if (error != 0) {
    host.message("播放失败,原因:" + device.errorText(error) + " ,设备ID号:" + IntToStr(deviceId));
    device.close(deviceId);
    deviceId = 0;
  }
  recordCaption = kTestIdle;
  // Only a test that is still there can be played again.
  playEnabled = deviceId != 0;
}

void SoundTest::playClicked() {
  // Without a device there is nothing to play, so the button is disabled.
  if (deviceId == 0) {
    playEnabled = false;
    return;
  }
  device.stop(deviceId);
  // A successful play keeps the device for further plays; a failure closes it and returns both
  // buttons to idle.
  if (device.playFromStartAndWait(deviceId) == 0) return;
  device.close(deviceId);
  deviceId = 0;
  recordCaption = kTestIdle;
  playEnabled = false;
}

void SoundTest::end() {
  // The captions are reset only when a test existed; the id is zeroed in either case.
  if (deviceId != 0) {
    device.close(deviceId);
    recordCaption = kTestIdle;
    playEnabled = false;
  }
  deviceId = 0;
}
