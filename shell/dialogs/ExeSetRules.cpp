// The EXE playback settings form's rules (see ExeSetRules.h).
#include "ExeSetRules.h"

#include <initializer_list>

#include "ByteWriter.h"
#include "SysUtils.h"

const char* const ExeSetText::kHighLosslessWarning =
    "高度无损压缩需要较多的计算，在直接录制EXE中使用此方式可能会影响系统速度，建议先使用中度无损压缩方式或无损压缩方式录制后，"
    "再使用修改EXE播放设置功能转换成高度无损压缩方式;如果一定要直接使用此方式，建议将录制帧数调低，"
    "将帧数过大自动停止录制选项去掉";

namespace {

// In a radio pair exactly one box is checked: the first when firstChecked is true, otherwise the
// second.
void pair(ExeSetBox& first, ExeSetBox& second, bool firstChecked) {
  first.checked = firstChecked;
  second.checked = !firstChecked;
}

// Changes only the enabled state, never the checks.
void enable(std::initializer_list<ExeSetBox*> boxes, bool on) {
  for (ExeSetBox* b : boxes) b->enabled = on;
}

// The radios of a codec field, in the order of the values they stand for.
struct CodecRadio {
  int32_t value;
  ExeSetBox ExeSetControls::*box;
};
// Picture codec values 0 to 3. One table drives both loading and storing, so the two stay each
// other's inverse.
constexpr CodecRadio kImageRadios[] = {{0, &ExeSetControls::imageJpeg},
                                       {1, &ExeSetControls::imageLossless},
                                       {2, &ExeSetControls::imageHigh},
                                       {3, &ExeSetControls::imageMedium}};
// Sound values 1, 2, 5 and 6. A value such as 3 checks no radio on load, and storing then keeps
// the 3.
constexpr CodecRadio kSoundRadios[] = {{1, &ExeSetControls::soundRaw},
                                       {2, &ExeSetControls::soundZlib},
                                       {5, &ExeSetControls::soundMp3},
                                       {6, &ExeSetControls::soundTrueSpeech}};

template <std::size_t N>
void checkCodec(ExeSetControls& c, const CodecRadio (&radios)[N], int32_t value) {
  // Checks only the radio whose value matches and unchecks the others.
  for (const CodecRadio& r : radios) (c.*r.box).checked = r.value == value;
}
template <std::size_t N>
void storeCodec(const ExeSetControls& c, const CodecRadio (&radios)[N], int32_t& value) {
  // The last checked radio in table order wins. With none checked, the value keeps what it had.
  for (const CodecRadio& r : radios)
    if ((c.*r.box).checked) value = r.value;
}

// Full screen plays maximised without a frame; the start radios then
// cannot say otherwise.
void lockStartState(ExeSetControls& c) {
  // Full screen forces maximised and borderless before the four start radios are disabled. Without
  // full screen, they are re-enabled with their checks unchanged.
  const bool full = c.fullScreen.checked;
  if (full) {
    pair(c.maximised, c.normal, true);
    pair(c.standardFrame, c.borderless, false);
  }
  enable({&c.maximised, &c.normal, &c.standardFrame, &c.borderless}, !full);
}

// StrToInt raises EConvertError on text that is not an integer, and its message is kept for the
// user. Other exceptions pass through.
bool readInteger(const AnsiString& text, int32_t& value, AnsiString& message) {
  try {
    value = StrToInt(text);
    return true;
  } catch (const EConvertError& e) {
    message = e.Message;
    return false;
  }
}

}  // namespace

void loadExeSetControls(ExeSetControls& c, const ExePlaySettings& s) {
  c.colour = s.backgroundColour;
  pair(c.maximised, c.normal, s.startMaximised != 0);
  pair(c.positionGiven, c.centred, s.positionSpecified != 0);
  c.x = IntToStr(s.windowX);
  c.y = IntToStr(s.windowY);
  pair(c.standardFrame, c.borderless, s.standardFrame != 0);
  c.loopPlay.checked = s.loopPlay != 0;
  c.autoZoom.checked = s.autoZoom != 0;
  c.exitAtEnd.checked = s.exitAtEnd != 0;
  c.showPlayTime.checked = s.showPlayTime != 0;
  c.contextMenu.checked = s.allowContextMenu != 0;
  c.controlWindow.checked = s.allowControlWindow != 0;
  c.title = AnsiString(s.title);
  c.fullScreen.checked = s.fullScreen != 0;
  c.controlWindowAtStart.checked = s.showControlWindowAtStart != 0;
  checkCodec(c, kImageRadios, s.imageCodec);
  c.initProgress.checked = s.showInitProgress != 0;
  checkCodec(c, kSoundRadios, s.soundCodec);
  c.clickReminder.checked = s.clickReminder != 0;
  c.denoise.checked = s.denoise != 0;
  // A lowQuality of 0 checks "高"; any other value checks "低".
  pair(c.qualityHigh, c.qualityLow, s.lowQuality == 0);
  // The lock comes last, so full screen overrides the stored start state.
  lockStartState(c);
}

void applyExeSetEnables(ExeSetControls& c, const ExeSetMode& mode) {
  // These five are enabled first, so an earlier mode's disables do not linger.
  enable({&c.denoise, &c.soundMp3, &c.soundTrueSpeech, &c.qualityHigh, &c.qualityLow}, true);
  if (!mode.existingExe) {
    // For a new EXE these five are unchecked and disabled.
    for (ExeSetBox* b : {&c.denoise, &c.soundMp3, &c.soundTrueSpeech, &c.qualityHigh, &c.qualityLow}) *b = {false, false};
    return;
  }
  const bool jpeg = c.imageJpeg.checked;
  // Low quality cannot go back to high, and JPEG pictures lock both quality radios.
  if (c.qualityLow.checked || jpeg) enable({&c.qualityHigh, &c.qualityLow}, false);
  if (jpeg) {
    enable({&c.imageLossless, &c.imageJpeg, &c.imageHigh, &c.imageMedium}, false);
  } else {
    enable({&c.imageLossless, &c.imageHigh, &c.imageMedium}, true);
    c.imageJpeg.enabled = false;
  }
  const bool lossy = c.soundMp3.checked || c.soundTrueSpeech.checked;
  // With no sound, or with lossy sound already chosen, all sound radios and noise removal are
  // locked. For example, a soundCodec of 5 checks soundMp3, which disables all five.
  if (!mode.exeHasSound || lossy) {
    enable({&c.soundRaw, &c.soundZlib, &c.soundMp3, &c.soundTrueSpeech, &c.denoise}, false);
    return;
  }
  enable({&c.soundRaw, &c.soundZlib}, true);
  c.denoise.enabled = !c.denoise.checked;  // noise once removed stays removed
  if (!mode.mp3Available) c.soundMp3.enabled = false;
}

void releaseExeSetControls(ExeSetControls& c, const ExeSetMode& mode) {
  // Only the picture radios and the raw and zlib sound radios are re-enabled.
  if (mode.existingExe)
    enable({&c.imageLossless, &c.imageJpeg, &c.imageHigh, &c.imageMedium, &c.soundRaw, &c.soundZlib}, true);
}

ExeSetStoreResult storeExeSetControls(const ExeSetControls& c, ExePlaySettings& s) {
  ExeSetStoreResult r;
  int32_t x = 0, y = 0;
  // X is checked before Y, and both before any write, so a bad Y also leaves a valid X unstored.
  if (!readInteger(c.x, x, r.message)) {
    r.bad = ExeSetField::x;
    return r;
  }
  if (!readInteger(c.y, y, r.message)) {
    r.bad = ExeSetField::y;
    return r;
  }
  s.backgroundColour = c.colour;
  s.startMaximised = c.maximised.checked;
  s.positionSpecified = c.positionGiven.checked;
  s.windowX = x;
  s.windowY = y;
  s.standardFrame = c.standardFrame.checked;
  s.loopPlay = c.loopPlay.checked;
  s.autoZoom = c.autoZoom.checked;
  s.exitAtEnd = c.exitAtEnd.checked;
  s.showPlayTime = c.showPlayTime.checked;
  s.allowContextMenu = c.contextMenu.checked;
  s.allowControlWindow = c.controlWindow.checked;
  // The block's field is 24 bytes with its NUL; a cut through a double-byte
  // character would leave half of it for the player to show.
  s.title = c.title.str().substr(0, cp936FitBytes(c.title.str(), ExePlaySettings::kTitleSize - 1));
  s.fullScreen = c.fullScreen.checked;
  s.showControlWindowAtStart = c.controlWindowAtStart.checked;
  storeCodec(c, kImageRadios, s.imageCodec);
  s.showInitProgress = c.initProgress.checked;
  storeCodec(c, kSoundRadios, s.soundCodec);
  s.clickReminder = c.clickReminder.checked;
  s.denoise = c.denoise.checked;
  s.lowQuality = c.qualityLow.checked;
  return r;
}

// Changes to the window, the title or the other flags never need a new file.
bool exeSetWritesNewFile(const ExeSetMode& mode, const ExePlaySettings& atShow, const ExePlaySettings& now) {
  return mode.existingExe && (now.denoise != atShow.denoise || now.lowQuality != atShow.lowQuality ||
                              now.soundCodec != atShow.soundCodec || now.imageCodec != atShow.imageCodec);
}

void fullScreenClicked(ExeSetControls& c) {
  // Turning full screen off sets normal and the standard frame before the lock releases them.
  if (!c.fullScreen.checked) {
    pair(c.maximised, c.normal, false);
    pair(c.standardFrame, c.borderless, true);
  }
  lockStartState(c);
}

void loopClicked(ExeSetControls& c) { c.exitAtEnd.checked = !c.loopPlay.checked; }
void exitAtEndClicked(ExeSetControls& c) { c.loopPlay.checked = !c.exitAtEnd.checked; }
// Lossy sound clears noise removal.
void lossySoundClicked(ExeSetControls& c) { c.denoise.checked = false; }

const char* highLosslessWarning(const ExeSetMode& mode, bool shown, bool clickedHigh) {
  return clickedHigh && shown && !mode.existingExe && mode.directRecording ? ExeSetText::kHighLosslessWarning
                                                                            : nullptr;
}
