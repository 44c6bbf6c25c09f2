// The sound page's decisions: what the page shows from the recording
// mixer's answers, which message each failure gives, what the buttons that
// reach the system's sound settings run, and the short test recording's
// states and messages. The page's controls are a plain record
// (SoundPageShown) that the Windows side copies from and back to its
// controls; the dialogs, messages, programs and the MCI device are reached
// through SoundPageHost and SoundTestDevice, which the Windows side
// implements and tests fake.
// Portable: no <windows.h>. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "System.h"

class recvolclass;

// The sound page's controls as the handlers read and leave them.
struct SoundPageShown {
  AnsiString deviceName;            // Label45
  std::vector<AnsiString> sources;  // ComboBox4's items
  int itemIndex = -1;               // ComboBox4
  bool sourceListShown = true;      // ComboBox4 shown and Button3 hidden, or the reverse
  AnsiString sourceCaption;         // Label35
  int barPosition = 50;             // TrackBar2: 100 minus the volume
  bool monitorChecked = false;      // CheckBox18
  bool monitorEnabled = false;
  bool monitorVolumeEnabled = false;  // Button1 "音量"
};

// What the sound page asks of the world around it.
class SoundPageHost {
public:
  virtual ~SoundPageHost() = default;
  virtual void message(const AnsiString& text) = 0;
  // The once-only tip dialog: shown unless the user dismissed that text.
  virtual void onceTip(const AnsiString& text) = 0;
  // Starts a program by its command line and waits for its end without a
  // time limit; false when it could not be started.
  virtual bool runAndWait(const AnsiString& commandLine) = 0;
  // Opens a program through the shell with the verb "Open", shown normally.
  virtual void shellOpen(const AnsiString& file, const AnsiString& parameters) = 0;
  // TVistaskForm, modally.
  virtual void showVistaHelp() = 0;
  // TLylyxzForm with the names and their check marks; true after its
  // "确认(&O)", with the marks as the user left them.
  virtual bool chooseSources(const std::vector<AnsiString>& names, std::vector<bool>& checked) = 0;
  // THtbfylForm with its bar at the position; true after its "确认(&O)",
  // with the position the user left.
  virtual bool askMonitorVolume(int& barPosition) = 0;
  // A recording mixer made anew (the default recording device may have
  // changed); null when none can be made.
  virtual recvolclass* newMixer() = 0;
};

// The control panel's sound settings and the system's volume program, by
// Windows version (Vista is 6.0).
AnsiString soundSettingsCommand(bool vistaOrLater);          // Button4 "修改"
AnsiString playbackRecordingCommand();                       // Button2 on Vista or later
AnsiString volumeProgramFile(bool vistaOrLater);             // BitBtn1, with parameter "/r"

// The handlers of the sound page over the main form's state. The mixer
// pointer is the main form's own: the control-panel buttons delete it and
// put the new one there.
struct SoundPage {
  recvolclass*& mixer;
  int& savedSource;
  int& savedVolume;
  SoundPageShown& shown;
  SoundPageHost& host;
  bool vistaOrLater;

  void refresh();            // the page shown
  void sourceChanged();      // ComboBox4Change
  void volumeReleased();     // the bar let go (TrackBar2MouseDownOrUp)
  void recordPlayback();     // Button2Click "录电脑中播放的声音"
  void chooseSources();      // Button3Click "设置录音来源"
  void changeDevice();       // Button4Click "修改"
  void openVolumeProgram();  // BitBtn1Click
  void monitorClicked();     // CheckBox18Click: shown.monitorChecked is the new state
  void monitorVolume();      // Button1Click "音量"

private:
  void afterControlPanel(const AnsiString& commandLine);
};

// ---- the sound test --------------------------------------------------------------
// The wave format of the test recording, from the sound page's choices.
struct SoundTestFormat {
  int channels = 1;
  int rate = 11025;
  int bits = 8;
  int blockAlign = 1;
  int bytesPerSecond = 11025;
};
// rateChoice: 0 "8000", 1 "11025", 2 "22050", anything else 44100.
SoundTestFormat soundTestFormat(bool eightBits, int rateChoice, int channels);

// MCI "waveaudio": each call answers 0 or the MCI error code.
class SoundTestDevice {
public:
  virtual ~SoundTestDevice() = default;
  virtual uint32_t openNew(int& deviceId) = 0;  // an empty element: a recording in memory
  virtual uint32_t setFormat(int deviceId, const SoundTestFormat& format) = 0;  // waited
  virtual uint32_t record(int deviceId) = 0;
  virtual uint32_t stop(int deviceId) = 0;
  virtual uint32_t playFromStartAndWait(int deviceId) = 0;
  virtual void close(int deviceId) = 0;
  virtual AnsiString errorText(uint32_t code) = 0;
};

// BitBtn3 "试录" / "停止" and BitBtn4 "播放" over the main form's device id
// (0: none).
struct SoundTest {
  int& deviceId;
  SoundTestDevice& device;
  SoundPageHost& host;
  AnsiString& recordCaption;  // BitBtn3
  bool& playEnabled;          // BitBtn4

  void recordClicked(const SoundTestFormat& format);  // BitBtn3Click
  void playClicked();                                 // BitBtn4Click
  void end();                                         // a page change or a real recording
};
