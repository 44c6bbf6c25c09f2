// The direct-WMV settings: the output size and bit rate a recording gets from
// them (the expected numbers worked out by hand from the dialog's rules,
// sizes past 32 bits included), the caption font size, the meaning of the six
// set.dat values, and the startlx parameters that follow.
#include <gtest/gtest.h>

#include <vector>

#include "WmvSettings.h"

namespace {

LxHeader header(int32_t width, int32_t height, int32_t msPerFrame = 200, int32_t pixelFormat = 5) {
  return LxHeader{1, width, height, 0, pixelFormat, msPerFrame, 0, 0, 1, 1};
}

WmvSettings settings(int32_t sizeMode, int reduction = 0, int32_t typedWidth = 0,
                     int32_t typedHeight = 0) {
  WmvSettings s;
  s.sizeMode = sizeMode;
  s.reduction = reduction;
  s.typedWidth = typedWidth;
  s.typedHeight = typedHeight;
  return s;
}

enum { Source = WmvSettings::sourceSize, Reduced = WmvSettings::reducedSize, Typed = WmvSettings::typedSize };

TEST(WmvSettings, OutputSizeIsEven) {
  struct Case {
    WmvSettings s;
    int32_t width, height;
    int32_t outWidth, outHeight;
  } cases[] = {
      {settings(Source), 1024, 768, 1024, 768},
      {settings(Source), 801, 601, 800, 600},
      {settings(Reduced, 0), 1024, 768, 512, 384},     // "1/2"
      {settings(Reduced, 1), 1024, 768, 340, 256},     // "1/3": 341 -> 340
      {settings(Reduced, 3), 1366, 768, 272, 152},     // "1/5": 273 x 153
      {settings(Reduced, 4), 801, 601, 80, 60},        // "1/10" divides by 10
      {settings(Reduced, -1), 1024, 768, 512, 384},    // nothing chosen: "1/2"
      {settings(Typed, 0, 401, 301), 1024, 768, 400, 300},
      {settings(Typed, 0, 720, 405), 1024, 768, 720, 404},
      {settings(Typed), 1024, 768, 400, 300},          // not set: the designed "400" x "300"
  };
  for (const auto& c : cases) {
    const WmvSize out = c.s.outputSize(header(c.width, c.height));
    EXPECT_EQ(out.width, c.outWidth) << c.width << " x " << c.height << " mode " << c.s.sizeMode;
    EXPECT_EQ(out.height, c.outHeight) << c.width << " x " << c.height << " mode " << c.s.sizeMode;
  }
}

TEST(WmvSettings, BitRate) {
  auto automatic = [](WmvSettings s, bool screen) {
    s.screenContent = screen ? 1 : 0;
    return s;
  };
  WmvSettings vbr, typed, typedUnset;
  vbr.bitRateMode = WmvSettings::variableBitRate;
  typed.bitRateMode = typedUnset.bitRateMode = WmvSettings::typedBitRateMode;
  typed.typedBitRate = 800;
  struct Case {
    const char* name;
    WmvSettings s;
    LxHeader h;
    int32_t bitRate;
  } cases[] = {
      {"variable", vbr, header(1024, 768), 0},
      {"typed", typed, header(1024, 768), 800000},
      {"typed, not set: the designed 500", typedUnset, header(1024, 768), 500000},
      // 1024 x 768 x 600 / 786432 x 200 = 120000; / 200 = 600; + 50, / 100 = 6
      {"screen, 5 fps", automatic(settings(Source), true), header(1024, 768, 200), 600000},
      // 512 x 384: 30000 / 200 = 150 -> 2
      {"screen, halved", automatic(settings(Reduced, 0), true), header(1024, 768, 200), 200000},
      // 1024 x 768 x 400 / 76800 x 66 = 270336; / 1000 = 270 -> 3
      {"video, 1 fps", automatic(settings(Source), false), header(1024, 768, 1000), 300000},
      // 320 x 240: 26400 / 1000 = 26 -> 0, at least 1
      {"video, small", automatic(settings(Source), false), header(320, 240, 1000), 100000},
      // 1024 x 768 video at 10 fps: 2703 -> 27, at most 9
      {"video, capped", automatic(settings(Source), false), header(1024, 768, 100), 900000},
      // Past 2^31 on the way (32 bits wrap below zero and give 100000):
      // 2000 x 2000 x 600 = 2.4e9: / 786432 = 3051, x 200 = 610200; / 1000 = 610 -> 6
      {"screen, typed 2000 x 2000", automatic(settings(Typed, 0, 2000, 2000), true),
       header(2560, 2048, 1000), 600000},
      // 2560 x 1600 x 600 = 2.46e9: 3125 x 200 = 625000; / 1000 = 625 -> 6
      {"screen, 2560 x 1600", automatic(settings(Source), true), header(2560, 1600, 1000), 600000},
      // 4096 x 2160 x 400 = 3.5e9: 46080 x 66 = 3041280; / 1000 = 3041 -> 30, at most 9
      {"video, 4096 x 2160", automatic(settings(Source), false), header(4096, 2160, 1000), 900000},
      // no frame time (a damaged header): no division by zero
      {"no frame time", automatic(settings(Source), true), header(1024, 768, 0), 900000},
  };
  for (const auto& c : cases) EXPECT_EQ(c.s.bitRate(c.h), c.bitRate) << c.name;
}

TEST(WmvSettings, CaptionFontFollowsTheReduction) {
  struct Case {
    WmvSettings s;
    int32_t headerWidth;
    int size;
  } cases[] = {
      {settings(Source), 1024, 10},
      {settings(Reduced, 0), 1024, 20},   // "1/2"
      {settings(Reduced, 1), 1024, 30},   // "1/3"
      {settings(Reduced, 2), 1024, 40},   // "1/4"
      {settings(Reduced, 3), 1024, 50},   // "1/5"
      {settings(Reduced, 4), 1024, 70},   // "1/10": 7, not 10
      {settings(Typed, 0, 512, 384), 1024, 20},
      {settings(Typed, 0, 300, 200), 1024, 34},  // 10240 / 300
      {settings(Typed), 800, 20},                // not set: 8000 / 400
  };
  for (const auto& c : cases)
    EXPECT_EQ(scaleCaptionFontSize(c.s, header(c.headerWidth, 600), 10), c.size)
        << "mode " << c.s.sizeMode << " reduction " << c.s.reduction;
}

TEST(WmvSettings, SettingsLines) {
  // Members in line order, as read; writing them back gives the same values.
  auto members = [](const WmvSettings& s) {
    return std::vector<int>{s.screenContent, s.bitRateMode, s.typedBitRate,
                            s.sizeMode,      s.typedWidth,  s.typedHeight};
  };
  struct Case {
    const char* name;
    int lines[6];
    std::vector<int> read;
  } cases[] = {
      {"as the dialog stores them", {0, 1, 800, 2, 640, 480}, {0, 1, 800, 2, 640, 480}},
      {"factory defaults", {1, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
      {"variable, reduced, the edits' limits", {1, -1, 10, 1, 2000, 10}, {1, -1, 10, 1, 2000, 10}},
      {"the other limits", {1, 1, 1000, 2, 10, 2000}, {1, 1, 1000, 2, 10, 2000}},
      // values the dialog never stores read as not set; any non-zero flag is screen content
      {"damaged", {7, 2, 1001, 3, 9, -640}, {1, 0, 0, 0, 0, 0}},
      {"damaged the other way", {-1, -2, 9, -1, 2001, 0}, {1, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WmvSettings s = readWmvSettingsLines(c.lines);
    EXPECT_EQ(members(s), c.read);
    int out[6] = {};
    writeWmvSettingsLines(s, out);
    EXPECT_EQ(std::vector<int>(out, out + 6), c.read);
  }
}

TEST(WmvSettings, StartParameters) {
  EXPECT_EQ(wmvBitsPerPixel(3), 0);  // 8 bits: refused
  EXPECT_EQ(wmvBitsPerPixel(5), 16);
  EXPECT_EQ(wmvBitsPerPixel(6), 24);
  EXPECT_EQ(wmvBitsPerPixel(7), 32);

  // Video content at a third, typed 300 kbit/s, speech codec, with sound.
  WmvSettings s = settings(Reduced, 1);
  s.screenContent = 0;
  s.bitRateMode = WmvSettings::typedBitRateMode;
  s.typedBitRate = 300;
  s.speechCodec = true;
  const LxHeader h = header(1024, 768, 100, 7);
  WmvStartParams p = directWmvStartParams(s, h, "D:\\ls\\录像3.wmv", true, "D:\\ls\\录像31.wav", 32);
  EXPECT_EQ(p.path, AnsiString("D:\\ls\\录像3.wmv"));
  EXPECT_EQ(p.header.width, 1024);
  EXPECT_EQ(p.header.msPerFrame, 100);
  EXPECT_TRUE(p.withSound);
  EXPECT_EQ(p.soundPath, AnsiString("D:\\ls\\录像31.wav"));
  EXPECT_EQ(p.contentType, 1);
  EXPECT_EQ(p.bitRate, 300000);
  EXPECT_EQ(p.outputWidth, 340);
  EXPECT_EQ(p.outputHeight, 256);
  EXPECT_EQ(p.bitsPerPixel, 32);
  EXPECT_EQ(p.speechCodec, 1);

  // Screen content at source size without sound: no sound path travels.
  p = directWmvStartParams(WmvSettings{}, header(801, 601), "a.wmv", false, "a1.wav", 16);
  EXPECT_FALSE(p.withSound);
  EXPECT_TRUE(p.soundPath.IsEmpty());
  EXPECT_EQ(p.contentType, 0);
  EXPECT_EQ(p.outputWidth, 800);
  EXPECT_EQ(p.outputHeight, 600);
  EXPECT_EQ(p.speechCodec, 0);
  std::vector<uint8_t> block;
  std::string why;
  WmvStartParams back;
  ASSERT_TRUE(buildWmvStartBlock(p, block));
  EXPECT_TRUE(parseWmvStartBlock(block.data(), block.size(), back, why)) << why;
}

// The dialog's OK: the stored values it makes, the edit it sends the user
// back to, and that a refusal changes nothing.
TEST(WmvSettings, DialogOkChecksTheEditsAndStoresTheChoices) {
  WmvSettings before;
  before.typedWidth = 640;
  before.typedHeight = 480;
  before.typedBitRate = 300;
  auto input = [](bool video, bool cbr, bool typed, const char* rate, int32_t size, const char* w,
                  const char* h) {
    WmvDialogInput in;
    in.videoContent = video;
    in.constantRate = cbr;
    in.typedRate = typed;
    in.rateText = rate;
    in.sizeMode = size;
    in.widthText = w;
    in.heightText = h;
    return in;
  };
  struct Case {
    const char* name;
    WmvDialogInput in;
    bool accepted;
    WmvDialogField focus;
    int32_t screen, rateMode, rate, size, width, height;
  } cases[] = {
      {"VBR, source size, screen", input(false, false, true, "x", Source, "x", "x"), true, WmvDialogField::None, 1,
       -1, 300, Source, 640, 480},
      {"a reduction marks video", input(false, true, false, "x", Reduced, "x", "x"), true, WmvDialogField::None, 0,
       0, 300, Reduced, 640, 480},
      {"typed size and rate", input(true, true, true, " 1000", Typed, "10", "2000"), true, WmvDialogField::None, 0,
       1, 1000, Typed, 10, 2000},
      {"width too small", input(true, true, true, "500", Typed, "9", "300"), false, WmvDialogField::Width, 1, 0,
       300, Source, 640, 480},
      {"height not a number", input(true, false, false, "", Typed, "400", "3o0"), false, WmvDialogField::Height,
       1, 0, 300, Source, 640, 480},
      {"rate too high", input(true, true, true, "1001", Typed, "400", "300"), false, WmvDialogField::BitRate, 1, 0,
       300, Source, 640, 480},
      {"rate ignored with VBR", input(true, false, true, "abc", Source, "", ""), true, WmvDialogField::None, 0, -1,
       300, Source, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WmvDialogVerdict v = acceptWmvDialog(before, c.in);
    EXPECT_EQ(v.accepted, c.accepted);
    EXPECT_EQ(v.focus, c.focus);
    EXPECT_EQ(v.settings.screenContent, c.screen);
    EXPECT_EQ(v.settings.bitRateMode, c.rateMode);
    EXPECT_EQ(v.settings.typedBitRate, c.rate);
    EXPECT_EQ(v.settings.sizeMode, c.size);
    EXPECT_EQ(v.settings.typedWidth, c.width);
    EXPECT_EQ(v.settings.typedHeight, c.height);
  }
}

}  // namespace
