// The sound page over fake recording mixers: what the page shows and says
// for each mixer layout and handler (one table), the programs the system
// buttons run on each Windows version, and the test recording's states and
// messages over a fake MCI device. The messages are the program's texts as
// the user reads them, written out here rather than taken from the unit.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../recorder/mixer_fake.h"
#include "SoundPageRules.h"
#include "SysUtils.h"

namespace {

// The Chinese message constants are the user-facing texts the rows below expect, compared
// verbatim. Each test builds a fresh fixture: a Page (fake mixer, mixer object, saved values,
// shown state, FakeHost, SoundPage) or a TestRun (FakeMci, FakeHost, SoundTest), calls refresh or
// the action, then checks the host's recorded calls, the saved values and the shown state. The
// fakes only record what the page asks and hand back answers queued beforehand. That lets one
// table drive every mixer layout and handler with no real dialogs, control panels or devices.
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

// Stands in for the page's UI and shell: every call is recorded for the test to compare, and
// dialog answers come from queues filled before the action.
class FakeHost : public SoundPageHost {
public:
  // Each vector keeps the order of calls, so a test can compare the whole sequence, not just the
  // last call.
  std::vector<std::string> messages, tips, commands, opened;
  int vistaHelps = 0;
  bool startFails = false;
  std::function<void()> whileRunning;  // the user in the control panel
  std::deque<std::vector<bool>> sourceAnswers;  // empty: cancelled
  std::vector<std::vector<bool>> sourcesOffered;
  std::deque<int> volumeAnswers;  // none: cancelled
  std::vector<int> volumesOffered;
  FakeMixer* next = nullptr;  // the mixer a new object finds
  // Counts every newMixer call, including ones that return nullptr, so a test can tell when the
  // page tried to rebuild its mixer.
  int newMixers = 0;

  void message(const AnsiString& t) override { messages.push_back(t.str()); }
  void onceTip(const AnsiString& t) override { tips.push_back(t.str()); }
  // whileRunning runs inside the call, before it returns, so a test can check state while the
  // control panel is still open; a failed start skips it and returns false.
  bool runAndWait(const AnsiString& c) override {
    commands.push_back(c.str());
    if (startFails) return false;
    if (whileRunning) whileRunning();
    return true;
  }
  void shellOpen(const AnsiString& f, const AnsiString& p) override { opened.push_back(f.str() + "|" + p.str()); }
  void showVistaHelp() override { ++vistaHelps; }
  // Records the checked states the page offered before any answer, then pops one queued answer per
  // call; an empty queue reports a cancelled dialog and leaves checked untouched.
  bool chooseSources(const std::vector<AnsiString>& names, std::vector<bool>& checked) override {
    EXPECT_EQ(names.size(), checked.size());
    sourcesOffered.push_back(checked);
    if (sourceAnswers.empty()) return false;
    checked = sourceAnswers.front();
    sourceAnswers.pop_front();
    return true;
  }
  // Same pattern as chooseSources: the offered position is logged, then the front answer replaces
  // it or the call reports a cancel.
  bool askMonitorVolume(int& position) override {
    volumesOffered.push_back(position);
    if (volumeAnswers.empty()) return false;
    position = volumeAnswers.front();
    volumeAnswers.pop_front();
    return true;
  }
  // The page owns the returned object; with next unset it gets nullptr, which the last part of the
  // system-settings test uses.
  recvolclass* newMixer() override {
    ++newMixers;
    return next ? new recvolclass(*next) : nullptr;
  }
};

// ---- mixer layouts beyond the shared ones ----------------------------------------
FakeMixer monitorUnmuted() {
  // Index 1 of the monitor line's controls is its mute; writing mute(false) turns the microphone
  // monitor on from the start.
  FakeMixer m = muxThreeSources();
  m.devices[1].others[0].controls[1] = mute(false);
  return m;
}
FakeMixer noMonitor() {
  FakeMixer m = muxThreeSources();
  // Removing every other line of device 1 leaves the page with no monitor line to show or set.
  m.devices[1].others.clear();
  return m;
}
// The destination has neither a MIXER nor a MUX control: which source
// records cannot be told.
FakeMixer unknownSelector() {
  FakeMixer m = muxThreeSources();
  // Replacing the whole list drops the selector that muxThreeSources has at index 2, keeping only
  // volume and mute.
  m.devices[0].destination.controls = {volume(32768), mute(true)};
  return m;
}
FakeMixer unknownWithoutMix() {
  FakeMixer m = unknownSelector();
  // The last source is the stereo mix line (the first row checks sources[2] is "Stereo Mix"), so
  // this layout has two sources.
  m.devices[0].sources.pop_back();
  return m;
}
FakeMixer knownWithoutMix() {
  FakeMixer m = muxThreeSources();
  m.devices[0].sources.pop_back();
  // Keeps a known MUX selector but lists only line-in and microphone, so the selection is known
  // yet no stereo mix can be chosen.
  m.devices[0].destination.controls[2] = selector(kMixerCtlMux, {kLineInLine, kMicLine}, kLineInLine);
  return m;
}
FakeMixer volumeUnreadable() {
  FakeMixer m = muxThreeSources();
  // Both the destination's and line-in's volume reads fail, so the page cannot read a volume
  // whichever line it uses.
  m.devices[0].destination.controls[0].failRead = true;
  m.devices[0].sources[1].controls[0].failRead = true;
  return m;
}
FakeMixer selectorRefuses() {
  FakeMixer m = muxThreeSources();
  // Control 2 is the MUX selector; only writes fail, so the page still shows the current source.
  m.devices[0].destination.controls[2].failWrite = true;
  return m;
}
FakeMixer volumeRefuses() {
  FakeMixer m = muxThreeSources();
  m.devices[0].destination.controls[0].failWrite = true;
  m.devices[0].sources[1].controls[0].failWrite = true;
  return m;
}
FakeMixer monitorRefuses() {
  FakeMixer m = muxThreeSources();
  m.devices[1].others[0].controls[1].failWrite = true;
  return m;
}

// The last value written to a line's control of a type; empty when none.
std::vector<uint32_t> lastWrite(const FakeMixer& m, uint32_t line, uint32_t type) {
  // Walking from the end finds the most recent write, so a row sees the final value after several
  // writes to the same control.
  for (auto it = m.writes.rbegin(); it != m.writes.rend(); ++it)
    if (it->lineId == line && it->type == type) return it->values;
  return {};
}

// Members start in declaration order: fake first so the mixer can be built from it, and page last
// because it takes references to the members before it.
struct Page {
  FakeMixer fake;
  recvolclass* mixer;
  // -7 is outside any value the page saves, so rows that expect -7 show the page never saved a
  // source or volume.
  int savedSource = -7, savedVolume = -7;
  SoundPageShown shown;
  FakeHost host;
  SoundPage page;
  // The page gets the mixer pointer member, and may replace or clear it, as the system-settings
  // test checks.
  Page(FakeMixer m, bool vista)
      : fake(std::move(m)), mixer(new recvolclass(fake)),
        page{mixer, savedSource, savedVolume, shown, host, vista} {}
  // Deletes whatever the page left in mixer; when the page cleared it to nullptr the delete does
  // nothing.
  ~Page() { delete mixer; }
};

// What the page shows after the action, by control.
struct Shows {
  bool listShown;  // ComboBox4 (else Button3 "设置录音来源")
  int item;
  const char* caption;  // Label35
  int bar;              // TrackBar2
  bool monitorChecked, monitorEnabled, volumeButton;
};

TEST(SoundPage, WhatThePageShowsAndSaysForEachMixerAndHandler) {
  // Shared expectations: lineIn is muxThreeSources after refresh (item 1, bar 80 for volume 20);
  // unknown shows the setter button and bar 50; untouched is the state refresh leaves when no
  // mixer data could be read.
  const Shows lineIn{true, 1, "", 80, false, true, false};
  const Shows unknown{false, -1, "", 50, false, true, false};
  const Shows untouched{true, -1, "", 50, false, false, false};
  struct Row {
    const char* name;
    std::function<FakeMixer()> mixer;
    std::function<void(Page&)> act;  // after the page was shown
    std::vector<const char*> messages;
    int savedSource, savedVolume;
    Shows shows;
    std::function<void(Page&)> check;
  };
  const auto none = [](Page&) {};
  // choose and release build actions that first set the control as the user would, then call the
  // handler that reads it back from shown.
  const auto choose = [](int item) {
    return [item](Page& p) {
      p.shown.itemIndex = item;
      p.page.sourceChanged();
    };
  };
  const auto release = [](int position) {
    return [position](Page& p) {
      p.shown.barPosition = position;
      p.page.volumeReleased();
    };
  };
  const auto clickMonitor = [](Page& p) {
    // The box flips before the handler runs, as a real checkbox does before its click event; on
    // refusal the page must turn it back, as the refused row checks.
    p.shown.monitorChecked = !p.shown.monitorChecked;
    p.page.monitorClicked();
  };
  // Each row names a layout, an action after refresh, the messages, the saved source and volume,
  // what the controls show, and an optional extra check.
  const Row rows[] = {
      // ---- the page shown ------------------------------------------------------
      {"MUX, line-in selected, monitor muted", muxThreeSources, none, {}, 1, 20, lineIn,
       [](Page& p) {
         EXPECT_EQ(p.shown.deviceName, "Fake Audio In");
         ASSERT_EQ(p.shown.sources.size(), 3u);
         EXPECT_EQ(p.shown.sources[2], "Stereo Mix");
       }},
      {"MIXER control, stereo mix selected (no volume of its own: the destination's)", mixerControlLayout, none,
       {}, 2, 50, {true, 2, "混音,用于录播放的声音", 50, false, true, false}, nullptr},
      {"monitor not muted", monitorUnmuted, none, {}, 1, 20, {true, 1, "", 80, true, true, true}, nullptr},
      {"no microphone monitor", noMonitor, none, {}, 1, 20, {true, 1, "", 80, false, false, false}, nullptr},
      {"source unknown: the setter instead of the list, the destination's volume", unknownSelector, none, {}, -1,
       50, unknown, nullptr},
      {"no recording device", noDevice, none, {kNoSources}, -7, -7, untouched, nullptr},
      {"no recording line", noRecordingLine, none, {kNoSources}, -7, -7, untouched, nullptr},
      {"volume unreadable: the monitor is left as it was", volumeUnreadable, none, {kNoVolume}, 1, -1,
       {true, 1, "", 50, false, false, false}, nullptr},
      // ---- ComboBox4Change ---------------------------------------------------------
      {"choosing the microphone", muxThreeSources, choose(0), {}, 0, 100, {true, 0, "麦克风、话筒", 0, false, true, false},
       [](Page& p) { EXPECT_EQ(lastWrite(p.fake, 0xFFFF0000, kMixerCtlMux), (std::vector<uint32_t>{0, 0, 1})); }},
      {"nothing chosen: nothing happens", muxThreeSources, choose(-1), {}, 1, 20, {true, -1, "", 80, false, true, false},
       nullptr},
      {"the selector refuses", selectorRefuses, choose(0), {kSourceNotChanged}, -1, 20,
       {true, 0, "麦克风、话筒", 80, false, true, false}, nullptr},
      // ---- the volume bar let go ------------------------------------------------------
      {"volume set on the source and the destination", muxThreeSources, release(30), {}, 1, 70,
       {true, 1, "", 30, false, true, false},
       [](Page& p) {
         // The bar is inverted: position 30 saves volume 70, and 70 % of 65535 is 45874 after
         // truncation; the same value goes to line-in and the destination.
         EXPECT_EQ(lastWrite(p.fake, kLineInLine, kMixerCtlVolume), (std::vector<uint32_t>{45874}));
         EXPECT_EQ(lastWrite(p.fake, 0xFFFF0000, kMixerCtlVolume), (std::vector<uint32_t>{45874}));
       }},
      {"source unknown: the destination alone", unknownSelector, release(90), {}, -1, 10,
       {false, -1, "", 90, false, true, false},
       [](Page& p) { EXPECT_EQ(lastWrite(p.fake, 0xFFFF0000, kMixerCtlVolume), (std::vector<uint32_t>{6553})); }},
      {"volume refused", volumeRefuses, release(30), {kVolumeNotSet}, 1, -1, {true, 1, "", 30, false, true, false},
       nullptr},
      // ---- "录电脑中播放的声音" before Vista ---------------------------------------------
      {"stereo mix selected for the user", muxThreeSources, [](Page& p) { p.page.recordPlayback(); },
       {kSourceSet}, 2, 50, {true, 2, "混音,用于录播放的声音", 50, false, true, false},
       [](Page& p) { EXPECT_EQ(lastWrite(p.fake, 0xFFFF0000, kMixerCtlMux), (std::vector<uint32_t>{1, 0, 0})); }},
      {"stereo mix already selected", mixerControlLayout, [](Page& p) { p.page.recordPlayback(); },
       {kSourceAlreadySet}, 2, 50, {true, 2, "混音,用于录播放的声音", 50, false, true, false},
       [](Page& p) { EXPECT_TRUE(lastWrite(p.fake, 0xFFFF0000, kMixerCtlMixer).empty()); }},
      {"no stereo mix to select", knownWithoutMix, [](Page& p) { p.page.recordPlayback(); }, {kNoStereoMix}, 1,
       20, lineIn, nullptr},
      {"source unknown: the stereo mix line is unmuted instead", unknownSelector,
       [](Page& p) {
         p.fake.devices[0].sources[2].controls[0].values = {1};  // muted since the page was shown
         p.page.recordPlayback();
       },
       {kSourceSet}, -1, 50, unknown,
       [](Page& p) {
         // The write is checked, and so is the object's sourceMuted cache, so later reads match
         // what was written.
         EXPECT_EQ(lastWrite(p.fake, kStereoMixLine, kMixerCtlMute), (std::vector<uint32_t>{0}));
         EXPECT_EQ(p.mixer->sourceMuted[2], 0);
       }},
      {"source unknown, no stereo mix", unknownWithoutMix, [](Page& p) { p.page.recordPlayback(); },
       {kNoStereoMix}, -1, 50, unknown, [](Page& p) { EXPECT_TRUE(lastWrite(p.fake, kMicLine, kMixerCtlMute).empty()); }},
      // ---- "设置录音来源": the checked lines record -------------------------------------
      {"sources chosen in the dialog", unknownSelector,
       [](Page& p) {
         p.host.sourceAnswers.push_back({false, true, false});
         p.page.chooseSources();
       },
       {}, -1, 50, unknown,
       [](Page& p) {
         ASSERT_EQ(p.host.sourcesOffered.size(), 1u);
         EXPECT_EQ(p.host.sourcesOffered[0], (std::vector<bool>{true, false, true}));  // unmuted at start
         // The answer {false, true, false} gives mute 1 on the microphone, 0 on line-in and 1 on
         // stereo mix: an unchecked source is muted.
         EXPECT_EQ(lastWrite(p.fake, kMicLine, kMixerCtlMute), (std::vector<uint32_t>{1}));
         EXPECT_EQ(lastWrite(p.fake, kLineInLine, kMixerCtlMute), (std::vector<uint32_t>{0}));
         EXPECT_EQ(lastWrite(p.fake, kStereoMixLine, kMixerCtlMute), (std::vector<uint32_t>{1}));
         EXPECT_EQ(p.mixer->sourceMuted[0], 1);
         EXPECT_EQ(p.mixer->sourceMuted[1], 0);
       }},
      {"source dialog cancelled", unknownSelector, [](Page& p) { p.page.chooseSources(); }, {}, -1, 50, unknown,
       [](Page& p) {
         EXPECT_EQ(p.host.sourcesOffered.size(), 1u);
         EXPECT_TRUE(lastWrite(p.fake, kMicLine, kMixerCtlMute).empty());
       }},
      // ---- "把话筒声音播放出来" and its "音量" ----------------------------------------------
      {"monitor switched on", muxThreeSources, clickMonitor, {}, 1, 20, {true, 1, "", 80, true, true, true},
       [](Page& p) { EXPECT_EQ(lastWrite(p.fake, kPlayMicLine, kMixerCtlMute), (std::vector<uint32_t>{0})); }},
      {"monitor switched off", monitorUnmuted, clickMonitor, {}, 1, 20, lineIn,
       [](Page& p) { EXPECT_EQ(lastWrite(p.fake, kPlayMicLine, kMixerCtlMute), (std::vector<uint32_t>{1})); }},
      {"monitor refused: the box turned back", monitorRefuses, clickMonitor, {kMonitorNotSet}, 1, 20, lineIn,
       nullptr},
      {"monitor volume set in the dialog", monitorUnmuted,
       [](Page& p) {
         p.host.volumeAnswers.push_back(30);
         p.page.monitorVolume();
       },
       {}, 1, 20, {true, 1, "", 80, true, true, true},
       [](Page& p) {
         EXPECT_EQ(p.host.volumesOffered, std::vector<int>{91});  // 6553 of 65535 is 9 %
         // The dialog's 30 is inverted the same way as the main bar: 70 % of 65535 gives 45874.
         EXPECT_EQ(lastWrite(p.fake, kPlayMicLine, kMixerCtlVolume), (std::vector<uint32_t>{45874}));
       }},
      {"monitor volume dialog cancelled", monitorUnmuted, [](Page& p) { p.page.monitorVolume(); }, {}, 1, 20,
       {true, 1, "", 80, true, true, true},
       [](Page& p) { EXPECT_TRUE(lastWrite(p.fake, kPlayMicLine, kMixerCtlVolume).empty()); }},
      {"monitor volume unreadable", noMonitor, [](Page& p) { p.page.monitorVolume(); }, {kNoVolume}, 1, 20,
       {true, 1, "", 80, false, false, false}, [](Page& p) { EXPECT_TRUE(p.host.volumesOffered.empty()); }},
      {"monitor volume refused", monitorUnmuted,
       [](Page& p) {
         // The write failure is set after refresh, so the page reads the volume and shows the
         // dialog before the write is refused.
         p.fake.devices[1].others[0].controls[0].failWrite = true;
         p.host.volumeAnswers.push_back(30);
         p.page.monitorVolume();
       },
       {kVolumeNotSet}, 1, 20, {true, 1, "", 80, true, true, true}, nullptr},
  };
  // Each row gets its own Page, so no mixer writes, messages or queued answers leak between rows.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // All table rows run as before Vista; the Vista branches are covered in the next test.
    Page p(r.mixer(), false);
    p.page.refresh();
    r.act(p);
    std::vector<std::string> want(r.messages.begin(), r.messages.end());
    EXPECT_EQ(p.host.messages, want);
    EXPECT_EQ(p.savedSource, r.savedSource);
    EXPECT_EQ(p.savedVolume, r.savedVolume);
    EXPECT_EQ(p.shown.sourceListShown, r.shows.listShown);
    EXPECT_EQ(p.shown.itemIndex, r.shows.item);
    EXPECT_EQ(p.shown.sourceCaption, r.shows.caption);
    EXPECT_EQ(p.shown.barPosition, r.shows.bar);
    EXPECT_EQ(p.shown.monitorChecked, r.shows.monitorChecked);
    EXPECT_EQ(p.shown.monitorEnabled, r.shows.monitorEnabled);
    EXPECT_EQ(p.shown.monitorVolumeEnabled, r.shows.volumeButton);
    // check runs last, after the common comparisons, and only when the row supplies one.
    if (r.check) r.check(p);
  }
}

// ---- the system's sound settings ------------------------------------------------------
const char* const kVistaPanel = "rundll32.exe shell32.dll,Control_RunDLL mmsys.cpl,,1";
const char* const kXpPanel = "rundll32.exe mmsys.cpl,ShowAudioPropertySheet";
const char* const kVistaDeviceTip =
    "    下面会弹出 声音与声音设备属性 窗口,请在此窗口中的录制页面修改录音默认设备,修改好后按 确定 按钮,在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。";
const char* const kXpDeviceTip =
    "    下面会弹出 声音属性 窗口,请在此窗口中修改录音默认设备,修改好后按 确定 按钮,在设置过程中Vidorra会停止响应,设置窗体关闭后就会恢复响应。";

// Each row clicks one button with a changed default device waiting behind the control panel, then
// repeats with a panel that fails to start.
TEST(SoundPage, TheSystemsSoundSettingsByWindowsVersion) {
  struct Row {
    const char* name;
    bool vista;
    std::function<void(SoundPage&)> click;
    std::vector<const char*> tips;
    const char* command;
    int vistaHelps;
  };
  const Row rows[] = {
      {"修改 on Vista and later", true, [](SoundPage& s) { s.changeDevice(); }, {kVistaDeviceTip}, kVistaPanel, 0},
      {"修改 on XP", false, [](SoundPage& s) { s.changeDevice(); }, {kXpDeviceTip}, kXpPanel, 0},
      {"录电脑中播放的声音 on Vista and later", true, [](SoundPage& s) { s.recordPlayback(); }, {}, kVistaPanel, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The user picks another default recording device in the control panel:
    // the page shows that device's mixer once the panel is closed.
    FakeMixer other = knownWithoutMix();
    // The different name and two sources let the test prove the page shows the new mixer after the
    // panel closes.
    other.waveInName = L"Other In";
    Page p(muxThreeSources(), r.vista);
    p.page.refresh();
    p.host.next = &other;
    // Any mixer made while the panel is open would fail this check: the page must wait for
    // runAndWait to return first.
    p.host.whileRunning = [&] { EXPECT_EQ(p.host.newMixers, 0) << "the mixer was made before the panel closed"; };
    r.click(p.page);
    EXPECT_EQ(p.host.tips, std::vector<std::string>(r.tips.begin(), r.tips.end()));
    EXPECT_EQ(p.host.commands, std::vector<std::string>{r.command});
    EXPECT_EQ(p.host.vistaHelps, r.vistaHelps);
    EXPECT_TRUE(p.host.messages.empty());
    EXPECT_EQ(p.host.newMixers, 1);
    EXPECT_EQ(p.shown.deviceName, "Other In");
    EXPECT_EQ(p.shown.sources.size(), 2u);
    // The closes counter on the first fake shows the old mixer object was deleted when the new one
    // replaced it.
    EXPECT_EQ(p.fake.closes, 2) << "the old mixer object was not deleted";

    // A control panel that cannot be started leaves the mixer as it was.
    Page q(muxThreeSources(), r.vista);
    q.page.refresh();
    // With startFails, runAndWait returns false before whileRunning, and the page must not rebuild
    // its mixer.
    q.host.startFails = true;
    r.click(q.page);
    EXPECT_EQ(q.host.messages, std::vector<std::string>{"显示 声音属性 窗口 失败"});
    EXPECT_EQ(q.host.newMixers, 0);
    EXPECT_EQ(q.shown.sources.size(), 3u);
  }
  // "使用系统中的音量控制程序": the recording volume of the system's program.
  for (bool vista : {false, true}) {
    Page p(muxThreeSources(), vista);
    p.page.openVolumeProgram();
    // The same /r argument opens the recording volume; only the program name differs between the
    // two Windows versions.
    EXPECT_EQ(p.host.opened, std::vector<std::string>{vista ? "SNDVOL.EXE|/r" : "SNDVOL32.EXE|/r"});
  }
  // No mixer can be made after the panel: the page stays, nothing is asked of it.
  Page p(muxThreeSources(), true);
  p.page.refresh();
  // next is unset, so the rebuild after the panel returns nullptr and the page must clear its
  // mixer pointer.
  p.page.recordPlayback();
  EXPECT_EQ(p.mixer, nullptr);
  p.page.refresh();
  // With no mixer, each handler must return quietly; any message here would fail the empty check
  // below.
  p.page.sourceChanged();
  p.page.volumeReleased();
  p.page.monitorVolume();
  EXPECT_TRUE(p.host.messages.empty());
}

// ---- the test recording -----------------------------------------------------------------
class FakeMci : public SoundTestDevice {
public:
  // Each fail field is the code the matching call returns; zero means success, and errorText turns
  // a code into "E" plus the number.
  uint32_t failOpen = 0, failFormat = 0, failRecord = 0, failPlay = 0;
  // Ids start at 4 and rise per open, so calls and messages show which recording each step used.
  int nextId = 4;
  std::vector<std::string> calls;
  SoundTestFormat format;
  uint32_t openNew(int& id) override {
    calls.push_back("open");
    if (failOpen) return failOpen;
    id = nextId++;
    return 0;
  }
  uint32_t setFormat(int id, const SoundTestFormat& f) override {
    calls.push_back("format " + std::to_string(id));
    format = f;
    return failFormat;
  }
  uint32_t record(int id) override {
    calls.push_back("record " + std::to_string(id));
    return failRecord;
  }
  uint32_t stop(int id) override {
    calls.push_back("stop " + std::to_string(id));
    return 0;
  }
  uint32_t playFromStartAndWait(int id) override {
    calls.push_back("play " + std::to_string(id));
    return failPlay;
  }
  void close(int id) override { calls.push_back("close " + std::to_string(id)); }
  AnsiString errorText(uint32_t code) override { return "E" + IntToStr(int(code)); }
};

struct TestRun {
  int id = 0;
  FakeMci mci;
  FakeHost host;
  AnsiString caption = "试录";
  bool play = false;
  // Declared last so the id, devices, host, caption and play flag it refers to already exist.
  SoundTest test{id, mci, host, caption, play};
};

TEST(SoundTest, RecordStopPlayAndEachFailure) {
  // The format is fixed here; the format table below checks soundTestFormat.
  const SoundTestFormat f = soundTestFormat(true, 1, 1);
  {
    SCOPED_TRACE("record, stop and hear it, play again, leave the page");
    TestRun t;
    // The first click opens, formats and records, and the caption becomes the stop text while play
    // stays off.
    t.test.recordClicked(f);
    EXPECT_EQ(t.caption, "停止");
    EXPECT_FALSE(t.play);
    EXPECT_EQ(t.id, 4);
    // The second click stops and plays once straight away, with a tip first because playback
    // blocks the program.
    t.test.recordClicked(f);
    EXPECT_EQ(t.host.tips, std::vector<std::string>{"试放时程序会停止响应,试放结束就会恢复正常"});
    EXPECT_EQ(t.caption, "试录");
    EXPECT_TRUE(t.play);
    // Playing again stops the device and plays it from the start, as the call list shows (stop 4,
    // play 4).
    t.test.playClicked();
    // A second test closes the first before it opens its own.
    t.test.recordClicked(f);
    EXPECT_EQ(t.id, 5);
    // Leaving the page closes the open recording and resets the id, caption and play flag.
    t.test.end();
    EXPECT_EQ(t.id, 0);
    EXPECT_EQ(t.caption, "试录");
    EXPECT_FALSE(t.play);
    EXPECT_EQ(t.mci.calls, (std::vector<std::string>{"open", "format 4", "record 4", "stop 4", "play 4", "stop 4",
                                                      "play 4", "close 4", "open", "format 5", "record 5",
                                                      "close 5"}));
    EXPECT_TRUE(t.host.messages.empty());
  }
  struct Row {
    const char* name;
    // A pointer to a FakeMci member picks which step fails, so each row can set a different field
    // to 263.
    uint32_t FakeMci::*fail;
    const char* message;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {"no device (no capture under the driver)", &FakeMci::failOpen, "录音失败,原因:E263 ,设备ID号:0", {"open"}},
      {"format refused", &FakeMci::failFormat, "录音失败,原因:E263 ,设备ID号:4", {"open", "format 4", "close 4"}},
      {"recording refused", &FakeMci::failRecord, "录音失败,原因:E263 ,设备ID号:4",
       {"open", "format 4", "record 4", "close 4"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TestRun t;
    t.mci.*r.fail = 263;
    t.test.recordClicked(f);
    EXPECT_EQ(t.host.messages, std::vector<std::string>{r.message});
    EXPECT_EQ(t.mci.calls, r.calls);
    EXPECT_EQ(t.caption, "试录");
    EXPECT_FALSE(t.play);
    EXPECT_EQ(t.id, 0);
  }
  {
    SCOPED_TRACE("playing after the stop fails: said, and nothing left to play");
    TestRun t;
    t.mci.failPlay = 277;
    t.test.recordClicked(f);
    // The stop click plays the recording; its failure is shown, and the device is given up so
    // nothing is left to play.
    t.test.recordClicked(f);
    EXPECT_EQ(t.host.messages, std::vector<std::string>{"播放失败,原因:E277 ,设备ID号:4"});
    EXPECT_EQ(t.caption, "试录");
    EXPECT_FALSE(t.play);
    EXPECT_EQ(t.id, 0);
  }
  {
    SCOPED_TRACE("播放 fails: closed without a message");
    TestRun t;
    t.test.recordClicked(f);
    t.test.recordClicked(f);
    // The failure is set after the stop click, so only the later play button fails; that path
    // closes the device without a message.
    t.mci.failPlay = 277;
    t.test.playClicked();
    EXPECT_TRUE(t.host.messages.empty());
    EXPECT_EQ(t.mci.calls.back(), "close 4");
    EXPECT_FALSE(t.play);
    EXPECT_EQ(t.id, 0);
  }
}

TEST(SoundTest, TheWaveFormatOfThePagesChoices) {
  struct Row {
    bool eight;
    int rateChoice, channels;
    int rate, bits, blockAlign, bytesPerSecond;
  };
  // blockAlign is channels times bits over 8, and bytesPerSecond is rate times blockAlign: 44100 ×
  // 4 gives 176400. A rate choice of -1 gives 44100, as choice 3 does.
  const Row rows[] = {
      {true, 0, 1, 8000, 8, 1, 8000},       {true, 1, 1, 11025, 8, 1, 11025},
      {false, 2, 1, 22050, 16, 2, 44100},   {false, 3, 2, 44100, 16, 4, 176400},
      {true, -1, 2, 44100, 8, 2, 88200},
  };
  for (const Row& r : rows) {
    const SoundTestFormat f = soundTestFormat(r.eight, r.rateChoice, r.channels);
    // The trace names the row by its expected rate, bits and channels, since rows have no name.
    SCOPED_TRACE(testing::Message() << r.rate << " " << r.bits << " " << r.channels);
    EXPECT_EQ(f.rate, r.rate);
    EXPECT_EQ(f.bits, r.bits);
    EXPECT_EQ(f.channels, r.channels);
    EXPECT_EQ(f.blockAlign, r.blockAlign);
    EXPECT_EQ(f.bytesPerSecond, r.bytesPerSecond);
  }
}

}  // namespace
