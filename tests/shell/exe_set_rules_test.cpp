// The EXE playback settings form's rules over its control record: which
// controls each mode lets the user change (one table of cases: modes, codecs,
// quality, noise removal, sound or none, MP3 encoder or none), the click
// rules, and storing the controls back: the window position checked before
// anything is stored, the title cut to whole characters within 23 bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ExeSetRules.h"
#include "SettingsFile.h"

namespace {

// The fields the enables depend on; everything else as a new EXE template.
ExePlaySettings settings(int image, int sound, int lowQuality = 0, int denoise = 0) {
  ExePlaySettings s;
  s.startMaximised = 1;
  s.positionSpecified = 1;
  s.standardFrame = 1;
  s.exitAtEnd = 1;
  s.imageCodec = image;
  s.soundCodec = sound;
  s.lowQuality = lowQuality;
  s.denoise = denoise;
  return s;
}

std::string flags(std::initializer_list<ExeSetBox> boxes, bool ExeSetBox::*which) {
  std::string out;
  for (const ExeSetBox& b : boxes) out += b.*which ? '1' : '0';
  return out;
}
// Enabled as "1"/"0": the picture radios 7, 8, 11, 12; the quality radios;
// the sound radios 9, 10, 13, 14; "去噪音".
std::string imageEnables(const ExeSetControls& c) {
  return flags({c.imageLossless, c.imageJpeg, c.imageHigh, c.imageMedium}, &ExeSetBox::enabled);
}
std::string qualityEnables(const ExeSetControls& c) {
  return flags({c.qualityHigh, c.qualityLow}, &ExeSetBox::enabled);
}
std::string soundEnables(const ExeSetControls& c) {
  return flags({c.soundRaw, c.soundZlib, c.soundMp3, c.soundTrueSpeech}, &ExeSetBox::enabled);
}

ExeSetMode newExe() { return {}; }
ExeSetMode direct() {
  ExeSetMode m;
  m.directRecording = true;
  return m;
}
ExeSetMode existing(bool sound, bool mp3) {
  ExeSetMode m;
  m.existingExe = true;
  m.exeHasSound = sound;
  m.mp3Available = mp3;
  return m;
}

// The form as shown: the design's controls (all enabled), loaded, then the
// mode's enables.
ExeSetControls shown(const ExePlaySettings& s, const ExeSetMode& mode) {
  ExeSetControls c;
  loadExeSetControls(c, s);
  applyExeSetEnables(c, mode);
  return c;
}

TEST(ExeSetEnables, EachModeLetsTheUserChangeOnlyWhatItMay) {
  struct Case {
    const char* what;
    ExePlaySettings s;
    ExeSetMode mode;
    const char* image;    // 7 8 11 12
    const char* quality;  // 15 16
    const char* sound;    // 9 10 13 14
    bool denoise;
  } cases[] = {
      // New EXEs: lossy sound, quality and noise removal are not the form's to choose.
      {"new, high lossless, raw", settings(2, 1), newExe(), "1111", "00", "1100", false},
      {"new, JPEG, zlib", settings(0, 2, 1, 1), newExe(), "1111", "00", "1100", false},
      {"direct, MP3 from the file", settings(3, 5), direct(), "1111", "00", "1100", false},
      {"direct without MP3 encoder", settings(1, 6), direct(), "1111", "00", "1100", false},
      // Existing EXEs: only towards smaller files.
      {"JPEG pictures", settings(0, 1), existing(true, true), "0000", "00", "1111", true},
      {"lossless pictures", settings(1, 1), existing(true, true), "1011", "11", "1111", true},
      {"high lossless, low quality", settings(2, 2, 1), existing(true, true), "1011", "00", "1111", true},
      {"medium lossless", settings(3, 2), existing(true, true), "1011", "11", "1111", true},
      {"MP3 sound", settings(1, 5), existing(true, true), "1011", "11", "0000", false},
      {"TrueSpeech sound", settings(1, 6), existing(true, false), "1011", "11", "0000", false},
      {"noise already removed", settings(1, 2, 0, 1), existing(true, true), "1011", "11", "1111", false},
      {"no MP3 encoder", settings(1, 2), existing(true, false), "1011", "11", "1101", true},
      {"no sound", settings(1, 1), existing(false, true), "1011", "11", "0000", false},
      {"no sound, no MP3 encoder", settings(2, 1), existing(false, false), "1011", "11", "0000", false},
      {"unknown sound codec", settings(1, 4), existing(true, true), "1011", "11", "1111", true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    const ExeSetControls c = shown(t.s, t.mode);
    EXPECT_EQ(imageEnables(c), t.image);
    EXPECT_EQ(qualityEnables(c), t.quality);
    EXPECT_EQ(soundEnables(c), t.sound);
    EXPECT_EQ(c.denoise.enabled, t.denoise);
    if (!t.mode.existingExe) {
      // Unchecked as well: a new EXE gets high quality only once the form stores.
      EXPECT_EQ(flags({c.denoise, c.soundMp3, c.soundTrueSpeech, c.qualityHigh, c.qualityLow}, &ExeSetBox::checked),
                "00000");
    }
  }
}

TEST(ExeSetEnables, ClosingAnExistingExeFreesThePictureAndLosslessSoundRadios) {
  ExeSetControls c = shown(settings(0, 5), existing(true, true));
  releaseExeSetControls(c, existing(true, true));
  EXPECT_EQ(imageEnables(c), "1111");
  EXPECT_EQ(soundEnables(c), "1100");
  ExeSetControls n = shown(settings(0, 5), newExe());
  releaseExeSetControls(n, newExe());
  EXPECT_EQ(soundEnables(n), "1100");
}

TEST(ExeSetControls, LoadsEachFieldIntoItsControlAndStoresItBack) {
  ExePlaySettings s;
  s.backgroundColour = 0x123456;
  s.startMaximised = 0;
  s.positionSpecified = 7;  // any non-zero checks
  s.windowX = -40;
  s.windowY = 2000;
  s.standardFrame = 0;
  s.loopPlay = 1;
  s.autoZoom = 1;
  s.exitAtEnd = 0;
  s.showPlayTime = 1;
  s.allowContextMenu = 0;
  s.allowControlWindow = 1;
  s.title = "教程";
  s.fullScreen = 0;
  s.showControlWindowAtStart = 1;
  s.imageCodec = 3;
  s.showInitProgress = 1;
  s.soundCodec = 6;
  s.clickReminder = 1;
  s.denoise = 1;
  s.lowQuality = 1;
  ExeSetControls c;
  loadExeSetControls(c, s);
  EXPECT_EQ(c.colour, 0x123456);
  EXPECT_EQ(flags({c.maximised, c.normal, c.positionGiven, c.centred, c.standardFrame, c.borderless}, &ExeSetBox::checked),
            "011001");
  EXPECT_EQ(c.x, "-40");
  EXPECT_EQ(c.y, "2000");
  EXPECT_EQ(flags({c.loopPlay, c.autoZoom, c.exitAtEnd, c.showPlayTime, c.contextMenu, c.controlWindow, c.fullScreen,
                   c.controlWindowAtStart, c.initProgress, c.clickReminder, c.denoise},
                  &ExeSetBox::checked),
            "11010101111");
  EXPECT_EQ(c.title, "教程");
  EXPECT_EQ(flags({c.imageLossless, c.imageJpeg, c.imageHigh, c.imageMedium}, &ExeSetBox::checked), "0001");
  EXPECT_EQ(flags({c.soundRaw, c.soundZlib, c.soundMp3, c.soundTrueSpeech}, &ExeSetBox::checked), "0001");
  EXPECT_EQ(flags({c.qualityHigh, c.qualityLow}, &ExeSetBox::checked), "01");

  ExePlaySettings back;
  back.hasMouseList = 0;  // not the form's: left as it is
  ASSERT_EQ(storeExeSetControls(c, back).bad, ExeSetField::none);
  s.positionSpecified = 1;  // a check box stores 1
  s.hasMouseList = 0;
  uint8_t a[ExePlaySettings::kSize], b[ExePlaySettings::kSize];
  s.store(a);
  back.store(b);
  EXPECT_EQ(std::string(a, a + sizeof a), std::string(b, b + sizeof b));
}

TEST(ExeSetControls, CodecRadiosFollowTheValuesAndUnknownValuesStay) {
  const struct {
    int value;
    const char* image;  // 7 8 11 12
    const char* sound;  // 9 10 13 14
  } rows[] = {{0, "0100", "0000"}, {1, "1000", "1000"}, {2, "0010", "0100"}, {3, "0001", "0000"},
              {5, "0000", "0010"}, {6, "0000", "0001"}, {-1, "0000", "0000"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    ExeSetControls c;
    loadExeSetControls(c, settings(r.value, r.value));
    EXPECT_EQ(flags({c.imageLossless, c.imageJpeg, c.imageHigh, c.imageMedium}, &ExeSetBox::checked), r.image);
    EXPECT_EQ(flags({c.soundRaw, c.soundZlib, c.soundMp3, c.soundTrueSpeech}, &ExeSetBox::checked), r.sound);
    ExePlaySettings s = settings(-7, -9);  // none checked: the field keeps its value
    storeExeSetControls(c, s);
    EXPECT_EQ(s.imageCodec, r.image == std::string("0000") ? -7 : r.value);
    EXPECT_EQ(s.soundCodec, r.sound == std::string("0000") ? -9 : r.value);
  }
}

TEST(ExeSetControls, ABadPositionStoresNothing) {
  const struct {
    const char* x;
    const char* y;
    ExeSetField bad;
  } rows[] = {{"abc", "5", ExeSetField::x}, {"", "5", ExeSetField::x}, {"12", "1.5", ExeSetField::y},
              {"12", "99999999999", ExeSetField::y}, {"abc", "def", ExeSetField::x}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.x) + "," + r.y);
    ExeSetControls c;
    loadExeSetControls(c, settings(1, 2));
    c.colour = 255;
    c.title = "新标题";
    c.loopPlay.checked = true;
    c.imageHigh.checked = true;
    c.x = r.x;
    c.y = r.y;
    const ExePlaySettings before = settings(3, 1);
    ExePlaySettings s = before;
    const ExeSetStoreResult result = storeExeSetControls(c, s);
    EXPECT_EQ(result.bad, r.bad);
    const AnsiString wrong = r.bad == ExeSetField::x ? r.x : r.y;
    EXPECT_FALSE(result.message.IsEmpty());
    if (!wrong.IsEmpty()) {
      EXPECT_NE(result.message.Pos(wrong), 0);
    }
    uint8_t a[ExePlaySettings::kSize], b[ExePlaySettings::kSize];
    before.store(a);
    s.store(b);
    EXPECT_EQ(std::string(a, a + sizeof a), std::string(b, b + sizeof b));
  }
}

TEST(ExeSetControls, TitleKeepsWholeCharactersWithin23Bytes) {
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";  // 20 characters, 40 bytes
  const struct {
    std::string typed, stored;
  } rows[] = {
      {twenty, "一二三四五六七八九十一"},                            // 22 bytes: the 12th would make 24
      {"a" + twenty, "a一二三四五六七八九十一"},                     // exactly 23
      {"ab" + twenty, "ab一二三四五六七八九十"},                     // 22: no half character
      {"12345678901234567890", "12345678901234567890"},             // 20 single bytes fit
      {"", ""},
  };
  for (const auto& r : rows) {
    ExeSetControls c;
    loadExeSetControls(c, settings(1, 1));
    c.title = AnsiString(r.typed);
    ExePlaySettings s;
    ASSERT_EQ(storeExeSetControls(c, s).bad, ExeSetField::none);
    EXPECT_EQ(s.title, r.stored);
    uint8_t block[ExePlaySettings::kSize];
    s.store(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + ExePlaySettings::kTitleOffset)), r.stored);
  }
}

TEST(ExeSetRules, OnlyTheFourRecodedFieldsOfAnExistingExeAskForANewFile) {
  const ExePlaySettings atShow = settings(2, 2);
  auto changed = [&](void (*change)(ExePlaySettings&)) {
    ExePlaySettings now = atShow;
    change(now);
    return now;
  };
  const ExePlaySettings titleOnly = changed([](ExePlaySettings& s) { s.title = "x", s.loopPlay = 1, s.windowX = 9; });
  EXPECT_FALSE(exeSetWritesNewFile(existing(true, true), atShow, titleOnly));
  for (auto change : {+[](ExePlaySettings& s) { s.imageCodec = 3; }, +[](ExePlaySettings& s) { s.soundCodec = 5; },
                      +[](ExePlaySettings& s) { s.lowQuality = 1; }, +[](ExePlaySettings& s) { s.denoise = 1; }}) {
    const ExePlaySettings now = changed(change);
    EXPECT_TRUE(exeSetWritesNewFile(existing(true, true), atShow, now));
    EXPECT_FALSE(exeSetWritesNewFile(newExe(), atShow, now));
    EXPECT_FALSE(exeSetWritesNewFile(direct(), atShow, now));
  }
}

TEST(ExeSetClicks, FullScreenLocksTheStartStateUntilItIsUnchecked) {
  ExePlaySettings s = settings(2, 1);
  s.startMaximised = 0;
  s.fullScreen = 1;  // a file that says full screen in a normal framed window
  ExeSetControls c;
  loadExeSetControls(c, s);
  const auto start = [](const ExeSetControls& c) {
    return flags({c.maximised, c.normal, c.standardFrame, c.borderless}, &ExeSetBox::checked) + "/" +
           flags({c.maximised, c.normal, c.standardFrame, c.borderless}, &ExeSetBox::enabled);
  };
  EXPECT_EQ(start(c), "1001/0000");
  c.fullScreen.checked = false;
  fullScreenClicked(c);
  EXPECT_EQ(start(c), "0110/1111");
  c.maximised.checked = true, c.normal.checked = false;
  c.fullScreen.checked = true;
  fullScreenClicked(c);
  EXPECT_EQ(start(c), "1001/0000");
  // Loaded without full screen: the radios are free and keep the file's choice.
  loadExeSetControls(c, settings(2, 1));
  EXPECT_EQ(start(c), "1010/1111");
}

TEST(ExeSetClicks, LoopAndExitAtEndStayOppositeAndLossySoundDropsNoiseRemoval) {
  ExeSetControls c;
  loadExeSetControls(c, settings(2, 2));
  ASSERT_TRUE(c.exitAtEnd.checked);
  c.loopPlay.checked = true;
  loopClicked(c);
  EXPECT_FALSE(c.exitAtEnd.checked);
  c.loopPlay.checked = false;
  loopClicked(c);
  EXPECT_TRUE(c.exitAtEnd.checked);
  c.exitAtEnd.checked = false;
  exitAtEndClicked(c);
  EXPECT_TRUE(c.loopPlay.checked);
  c.exitAtEnd.checked = true;
  exitAtEndClicked(c);
  EXPECT_FALSE(c.loopPlay.checked);

  c.denoise.checked = true;
  c.soundMp3.checked = true;
  lossySoundClicked(c);
  EXPECT_FALSE(c.denoise.checked);
}

TEST(ExeSetClicks, HighLosslessWarnsOnlyForDirectRecordingOnceShown) {
  const struct {
    ExeSetMode mode;
    bool shown, high, warns;
  } rows[] = {{direct(), true, true, true},          {direct(), false, true, false},
              {direct(), true, false, false},        {newExe(), true, true, false},
              {existing(true, true), true, true, false}};
  for (const auto& r : rows) EXPECT_EQ(highLosslessWarning(r.mode, r.shown, r.high) != nullptr, r.warns);
}

// "默认设置": set.def's lines (written here) fill the template, the picture
// and sound codecs only for a new EXE; the reload keeps the mode's enables.
TEST(ExeSetDefaults, ExistingExeKeepsItsCodecsAndItsEnables) {
  std::string def;
  for (int line = 0; line < 130; ++line) {
    const char* v = "0";
    if (line == 11 || line == 12 || line == 15 || line == 18) v = "1";
    if (line == 22) v = "";
    if (line == 25) v = "2";
    if (line == 27) v = "1";
    def += std::string(v) + "\r\n";
  }
  SettingsFile setDef;
  setDef.loadFromBytes(def.data(), def.size());

  for (const ExeSetMode& mode : {existing(true, true), newExe()}) {
    SCOPED_TRACE(mode.existingExe ? "existing" : "new");
    ExePlaySettings s = settings(1, 2);
    s.title = "旧标题";
    s.loopPlay = 1, s.exitAtEnd = 0, s.fullScreen = 1, s.startMaximised = 0;
    ExeSetControls c = shown(s, mode);
    const std::string enables = imageEnables(c) + qualityEnables(c) + soundEnables(c);
    setDef.applyFactoryDefaults(s, !mode.existingExe);
    loadExeSetControls(c, s);
    EXPECT_EQ(c.title, "");
    EXPECT_EQ(flags({c.loopPlay, c.exitAtEnd, c.fullScreen, c.maximised}, &ExeSetBox::checked), "0101");
    EXPECT_EQ(flags({c.maximised, c.normal}, &ExeSetBox::enabled), "11");  // full screen is off again
    EXPECT_EQ(imageEnables(c) + qualityEnables(c) + soundEnables(c), enables);
    EXPECT_EQ(c.imageLossless.checked, mode.existingExe);
    EXPECT_EQ(c.imageHigh.checked, !mode.existingExe);
    EXPECT_EQ(c.soundZlib.checked, mode.existingExe);
    EXPECT_EQ(c.soundRaw.checked, !mode.existingExe);
  }
}

// The set.def the build writes: the form's design in lines 10-28 and 67,
// and for every line the fallback text of the line table.
TEST(ExeSetDefaults, BuiltSetDefHoldsTheDesignedForm) {
  std::ifstream in(SET_DEF_FILE, std::ios::binary);
  ASSERT_TRUE(in) << SET_DEF_FILE;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<AnsiString> lines = splitSettingsLines(bytes.data(), bytes.size());
  ASSERT_EQ(lines.size(), 130u);
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // Background black, maximised, position given at 0,0, standard frame, no
  // loop, no zoom, exit at the end, no time, menu or control window, empty
  // title, no full screen, no control window at start, high lossless
  // pictures, no progress window, raw sound, no click reminder.
  const char* const designed[] = {"0", "1", "1", "0", "0", "1", "0", "0", "1", "0",
                                  "0", "0", "",  "0", "0", "2", "0", "1", "0"};
  for (int line = 10; line <= 28; ++line) EXPECT_EQ(lines[line], designed[line - 10]) << "line " << line;
  EXPECT_EQ(lines[67], "0");
  const SettingsFile table;
  for (int line = 0; line < 130; ++line) EXPECT_EQ(lines[line], table.raw(line)) << "line " << line;
}

}  // namespace
