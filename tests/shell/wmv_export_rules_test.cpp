// The WMV export's command and settings form, as tables: the refusals, the
// suggestions, what showing sets (also for a recording slower than a frame
// a second), the size presets, the quick buttons and the checks of
// "确认(&O)" with the settings they give.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "WmvExportRules.h"

namespace {

// Fake probes with fixed answers. The defaults (version 8, protection 0, packing 1) are values
// that the refusal rows accept.
struct Probes : ExeProbes {
  int v = 8, p = 0, s = 1;
  int version() override { return v; }
  int protection() override { return p; }
  int soundPacking() override { return s; }
};

}  // namespace

// The row order shows the precedence. A missing wmv support is reported even for a good EXE, and
// the file name is checked before version, protection and packing. REC.EXE is accepted, so the
// extension is matched without regard to case. Protection 2 with packing 5 reports encryption
// rather than lossy sound. Packing 2 passes, while 5 and 6 are refused.
TEST(WmvExportRules, Refusals) {
  const char* const noWmv = "此电脑上还没有安装wmv支持文件,本软件的wmv格式功能无法使用";
  struct Row {
    const char* file;
    bool wmv;
    int version, protection, packing;
    const char* message;
  } rows[] = {
      {"C:\\a\\rec.exe", false, 8, 0, 1, noWmv},
      {"", true, 8, 0, 1, "请先在录像文件列表中选中一个EXE录像文件"},
      {"C:\\a\\rec.lx", true, 8, 0, 1, "请先在录像文件列表中选中一个EXE录像文件"},
      {"C:\\a\\REC.EXE", true, 8, 0, 2, ""},
      {"C:\\a\\rec.exe", true, 7, 0, 1, "此EXE不是最新版的录像文件，不能使用此功能"},
      {"C:\\a\\rec.exe", true, 101, 0, 1, "此EXE是合成多节EXE，不能使用此功能"},
      {"C:\\a\\rec.exe", true, 8, 2, 5, "此EXE已经加密过，无法进行编辑"},
      {"C:\\a\\rec.exe", true, 8, 0, 5, "声音是有损压缩的EXE不支持此操作"},
      {"C:\\a\\rec.exe", true, 8, 0, 6, "声音是有损压缩的EXE不支持此操作"},
  };
  for (const Row& r : rows) {
    Probes p;
    p.v = r.version, p.p = r.protection, p.s = r.packing;
    EXPECT_EQ(wmvExportRefusal(r.file, r.wmv, p).str(), std::string(r.message))
        << r.file << " " << r.wmv << " " << r.version << " " << r.protection << " " << r.packing;
  }
  // A width of 641 or a height of 479 is refused, while 640 × 480 gives an empty message.
  const char* const odd = "此录像的长宽不是偶数，不能转换";
  EXPECT_EQ(wmvSizeRefusal(LxHeader{1, 641, 480, 1, 5, 100, 0, 0, 1, 1}).str(), std::string(odd));
  EXPECT_EQ(wmvSizeRefusal(LxHeader{1, 640, 479, 1, 5, 100, 0, 0, 1, 1}).str(), std::string(odd));
  EXPECT_EQ(wmvSizeRefusal(LxHeader{1, 640, 480, 1, 5, 100, 0, 0, 1, 1}).str(), std::string());
}

// The row comments give the kilobits, and the step is (kilobits + 50) / 100, held between 1 and 9.
// For example, 468 gives 518 / 100 = 5, and 1518 gives 15, held at 9.
TEST(WmvExportRules, Suggestions) {
  struct Row {
    int32_t w, h, ms;
    bool video;
    int32_t step;
  } rows[] = {
      {1024, 768, 200, false, 6},  // 600 x 200 / 200 = 600: (600 + 50) / 100
      {640, 480, 100, false, 5},   // 234 x 200 / 100 = 468
      {16, 16, 1000, false, 1},    // 0, held at 1
      {2000, 2000, 200, false, 9}, // 4,000,000 x 600 needs 64 bits: 3051
      {352, 288, 200, true, 2},    // 528 x 66 / 200 = 174
      {720, 405, 66, true, 9},     // 1518
      {320, 240, 200, true, 1},    // 132
      {640, 480, 0, false, 9},     // no frame time: counted as 1 ms, not a division by zero
  };
  for (const Row& r : rows)
    EXPECT_EQ(wmvBitRateStep(r.w, r.h, r.ms, r.video), r.step) << r.w << "x" << r.h << " " << r.ms << " " << r.video;
  // The suggested kilobits equal the step times 100: step 6 gives 600, and the held step 1 gives
  // 100.
  EXPECT_EQ(wmvSuggestedKilobits(1024, 768, 200), 600);
  EXPECT_EQ(wmvSuggestedKilobits(16, 16, 1000), 100);
  // 640 x 480 x 2 bytes x 100 frames = 61,440,000; the file less 700 KiB against a tenth of it.
  EXPECT_FALSE(wmvSuggestsVideoCodec(716800 + 6144000, 640, 480, 100));
  EXPECT_TRUE(wmvSuggestsVideoCodec(716800 + 6144001, 640, 480, 100));
}

// The label is 1000 / ms truncated, so 66 ms gives 15 and 2000 or 0 ms gives 0. The multiplier
// matches 15 divided by those frames a second, truncated, so 2 fps gives 7. Where that comes to 1,
// at 0 fps, or without a cursor, the text is 1 and multiplying is disabled.
TEST(WmvExportRules, Showing) {
  struct Row {
    int32_t ms;
    bool cursor;
    const char* label;
    const char* multiplier;
    bool expandEnabled;
  } rows[] = {
      {200, true, "5帧/秒", "3", true},     {1000, true, "1帧/秒", "15", true},
      {500, true, "2帧/秒", "7", true},     {125, true, "8帧/秒", "1", false},
      {66, true, "15帧/秒", "1", false},    {200, false, "5帧/秒", "1", false},
      {2000, true, "0帧/秒", "1", false},   // slower than a frame a second: no multiplication
      {0, true, "0帧/秒", "1", false},
  };
  for (const Row& r : rows) {
    WmvSetForm f;
    // These fields are set first to show what showing overwrites. Following becomes the cursor
    // flag, anti-flicker is cleared and disabled, and suggestedVideoCodec then reads true.
    f.videoCodec = true;
    f.followMouse = true;
    f.antiFlicker = true;
    showWmvSetForm(f, r.ms, r.cursor);
    const std::string at = std::to_string(r.ms) + (r.cursor ? " cursor" : " no cursor");
    EXPECT_EQ(f.rateLabel.str(), std::string(r.label)) << at;
    EXPECT_EQ(f.multiplierText.str(), std::string(r.multiplier)) << at;
    EXPECT_EQ(f.expandEnabled, r.expandEnabled) << at;
    EXPECT_EQ(f.placementEnabled, r.cursor) << at;
    EXPECT_EQ(f.followMouse, r.cursor) << at;  // without a cursor the whole picture is scaled
    EXPECT_FALSE(f.antiFlicker || f.antiFlickerEnabled) << at;
    EXPECT_TRUE(f.suggestedVideoCodec) << at;
  }
}

// The loop indexes rows by preset, so rows must hold at least kWmvSizePresetCount entries. The
// last two rows give no item text and check only the sizes. Each preset types its size and sets
// sizeChoice 2.
TEST(WmvExportRules, SizePresets) {
  struct Row {
    const char* item;
    const char* w;
    const char* h;
  } rows[] = {
      {"400*300", "400", "300"},           {"800*600", "800", "600"},
      {"640*480", "640", "480"},           {"720*405(16:9 DVD)", "720", "405"},
      {"720*540(4:3 DVD)", "720", "540"},  {"720*576(DVD)", "720", "576"},
      {"352*288(VCD PAL)", "352", "288"},  {"320*240(MP4)", "320", "240"},  // as its name says
      {"176*144(3GP)", "176", "144"},      {nullptr, "480", "360"},
      {nullptr, "464", "348"},
  };
  for (int i = 0; i < kWmvSizePresetCount; ++i) {
    if (rows[i].item) {
      EXPECT_EQ(std::string(kWmvSizePresets[i].item), rows[i].item) << i;
    }
    WmvSetForm f;
    chooseWmvSizePreset(f, i);
    EXPECT_EQ(f.widthText.str(), rows[i].w) << i;
    EXPECT_EQ(f.heightText.str(), rows[i].h) << i;
    EXPECT_EQ(f.sizeChoice, 2) << i;
  }
  WmvSetForm f;
  // One past the last preset sets sizeChoice 0, and the width text then reads 400.
  chooseWmvSizePreset(f, kWmvSizePresetCount);
  EXPECT_EQ(f.sizeChoice, 0);
  EXPECT_EQ(f.widthText.str(), "400");
}

// As the rows read, PlayOnComputer and ShareOnline take the suggested codec, BurnDvd always
// chooses video, and VideoSite never does. The buttons that leave sizeChoice 0 keep the stale 1 ×
// 2 texts.
TEST(WmvExportRules, QuickButtons) {
  struct Row {
    WmvQuickButton button;
    int32_t ms;
    bool cursor, suggested;
    bool video;
    int size;
    const char* w;
    const char* h;
    bool follow, flicker, flickerEnabled, expand;
    const char* multiplier;
  } rows[] = {
      {WmvQuickButton::PlayOnComputer, 200, true, true, true, 0, "1", "2", false, false, false, false, "3"},
      {WmvQuickButton::VideoSite, 333, true, false, false, 0, "1", "2", false, false, false, true, "2"},
      {WmvQuickButton::BurnDvd, 500, true, false, true, 2, "720", "405", false, true, true, true, "3"},
      {WmvQuickButton::ShareOnline, 1000, true, false, false, 2, "480", "360", true, false, false, true, "5"},
      // Without a cursor there is no window to follow and no multiplication.
      {WmvQuickButton::ShareOnline, 1000, false, true, true, 2, "480", "360", false, false, false, false, "1"},
      {WmvQuickButton::BurnDvd, 66, true, false, true, 2, "720", "405", false, true, true, false, "1"},
  };
  for (const Row& r : rows) {
    WmvSetForm f;
    f.videoCodec = r.suggested;
    showWmvSetForm(f, r.ms, r.cursor);
    // What an earlier use of the form may have left.
    f.cbr = true;
    f.sizeChoice = 1;
    f.widthText = "1", f.heightText = "2";
    // Following is set against the expectation only with a cursor, and expand only where showing
    // enabled it.
    f.followMouse = !r.follow && r.cursor;
    f.expand = !r.expand && f.expandEnabled;
    pressWmvQuickButton(f, r.button);
    const std::string at = std::to_string(int(r.button)) + " at " + std::to_string(r.ms) + " ms";
    // Every button turns the fixed bit rate off.
    EXPECT_FALSE(f.cbr) << at;
    EXPECT_EQ(f.videoCodec, r.video) << at;
    EXPECT_EQ(f.sizeChoice, r.size) << at;
    EXPECT_EQ(f.widthText.str(), r.w) << at;
    EXPECT_EQ(f.heightText.str(), r.h) << at;
    EXPECT_EQ(f.followMouse, r.follow) << at;
    EXPECT_EQ(f.antiFlicker, r.flicker) << at;
    EXPECT_EQ(f.antiFlickerEnabled, r.flickerEnabled) << at;
    EXPECT_EQ(f.expand, r.expand) << at;
    EXPECT_EQ(f.multiplierText.str(), r.multiplier) << at;
  }
}

// Fields are checked in order, so a bad multiplier is reported before a bad width. Expanded frames
// may reach 25 a second: 5 fps × 5 passes, while × 6 gives 30 and is refused. With multiplication
// off, its text is ignored.
TEST(WmvExportRules, Confirm) {
  const char* const bad = "输入有误,请修改";
  const char* const fast = "扩帧后不能大于25帧/秒";
  using Set = std::function<void(WmvSetForm&)>;
  struct Row {
    const char* what;
    // A typed 401 × 301 gives 400 × 300, an odd size rounded down to even. A third of 1024 × 768
    // is 341.3 and so 340 by 256, while a tenth of 18 is refused. A changed size without following
    // turns on the video codec and anti-flicker, and following keeps the screen codec. Following
    // at the source size reports false.
    int32_t w, h, ms;
    Set set;
    const char* message;
    WmvSetField focus;
    // bitRate is in bits a second, so typed 1000 gives 1,000,000. Without cbr, the typed text is
    // ignored and 0 results. The automatic rate is the suggested kilobits times 1000, for example
    // 600 for 1024 × 768 at 200 ms. With multiplier 3, it is taken at 66 ms a picture, giving
    // 200,000.
    int32_t outW = 0, outH = 0, multiplier = 1, bitRate = 0;
    bool follow = false;
    int32_t frameW = 0, frameH = 0;
    bool video = false, flicker = false;
  } rows[] = {
      {"as shown", 400, 300, 200, [](WmvSetForm&) {}, "", WmvSetField::None, 400, 300, 1, 0, false, 400, 300,
       false, false},
      {"multiplier 3 at 5 fps", 400, 300, 200, [](WmvSetForm& f) { f.expand = true, f.multiplierText = "3"; }, "",
       WmvSetField::None, 400, 300, 3, 0, false, 400, 300, false, false},
      {"25 frames a second", 400, 300, 200, [](WmvSetForm& f) { f.expand = true, f.multiplierText = "5"; }, "",
       WmvSetField::None, 400, 300, 5, 0, false, 400, 300, false, false},
      {"30 frames a second", 400, 300, 200, [](WmvSetForm& f) { f.expand = true, f.multiplierText = "6"; }, fast,
       WmvSetField::Multiplier},
      {"multiplier 0", 400, 300, 200, [](WmvSetForm& f) { f.expand = true, f.multiplierText = "0"; }, bad,
       WmvSetField::Multiplier},
      {"multiplier not a number, before a bad width", 400, 300, 200,
       [](WmvSetForm& f) { f.expand = true, f.multiplierText = "x", f.sizeChoice = 2, f.widthText = "5"; }, bad,
       WmvSetField::Multiplier},
      {"multiplication off", 400, 300, 200, [](WmvSetForm& f) { f.expand = false, f.multiplierText = "x"; }, "",
       WmvSetField::None, 400, 300, 1, 0, false, 400, 300, false, false},
      {"set 401 x 301", 400, 300, 200, [](WmvSetForm& f) { f.sizeChoice = 2, f.widthText = "401", f.heightText = "301"; },
       "", WmvSetField::None, 400, 300, 1, 0, false, 400, 300, true, true},
      {"width 5", 400, 300, 200, [](WmvSetForm& f) { f.sizeChoice = 2, f.widthText = "5"; }, bad, WmvSetField::Width},
      {"width 2001", 400, 300, 200, [](WmvSetForm& f) { f.sizeChoice = 2, f.widthText = "2001"; }, bad,
       WmvSetField::Width},
      {"height 9", 400, 300, 200, [](WmvSetForm& f) { f.sizeChoice = 2, f.heightText = "9"; }, bad,
       WmvSetField::Height},
      {"a third", 1024, 768, 200, [](WmvSetForm& f) { f.sizeChoice = 1, f.divisorIndex = 1; }, "", WmvSetField::None,
       340, 256, 1, 0, false, 1024, 768, true, true},
      {"a tenth of 18 x 18", 18, 18, 200, [](WmvSetForm& f) { f.sizeChoice = 1, f.divisorIndex = 4; }, bad,
       WmvSetField::Divisor},
      {"typed 9 kbit/s", 400, 300, 200, [](WmvSetForm& f) { f.cbr = f.manualBitRate = true, f.bitRateText = "9"; },
       bad, WmvSetField::BitRate},
      {"typed 1000 kbit/s", 400, 300, 200,
       [](WmvSetForm& f) { f.cbr = f.manualBitRate = true, f.bitRateText = "1000"; }, "", WmvSetField::None, 400, 300,
       1, 1000000, false, 400, 300, false, false},
      {"typed but variable", 400, 300, 200, [](WmvSetForm& f) { f.manualBitRate = true, f.bitRateText = "abc"; }, "",
       WmvSetField::None, 400, 300, 1, 0, false, 400, 300, false, false},
      {"automatic, screen codec", 1024, 768, 200, [](WmvSetForm& f) { f.cbr = true; }, "", WmvSetField::None, 1024,
       768, 1, 600000, false, 1024, 768, false, false},
      {"automatic, video codec", 1024, 768, 200, [](WmvSetForm& f) { f.cbr = true, f.videoCodec = true; }, "",
       WmvSetField::None, 1024, 768, 1, 900000, false, 1024, 768, true, false},
      {"automatic, 66 ms a picture", 320, 240, 200,
       [](WmvSetForm& f) { f.cbr = true, f.expand = true, f.multiplierText = "3"; }, "", WmvSetField::None, 320, 240,
       3, 200000, false, 320, 240, false, false},
      {"automatic at 2000 x 2000", 2000, 2000, 40, [](WmvSetForm& f) { f.cbr = true; }, "", WmvSetField::None, 2000,
       2000, 1, 900000, false, 2000, 2000, false, false},
      {"following", 400, 300, 200,
       [](WmvSetForm& f) { f.sizeChoice = 2, f.widthText = "200", f.heightText = "150", f.followMouse = true; }, "",
       WmvSetField::None, 200, 150, 1, 0, true, 200, 150, false, false},
      {"following at the source size", 400, 300, 200, [](WmvSetForm& f) { f.followMouse = true; }, "",
       WmvSetField::None, 400, 300, 1, 0, false, 400, 300, false, false},
      {"following, larger than the source", 400, 300, 200,
       [](WmvSetForm& f) { f.sizeChoice = 2, f.widthText = "800", f.heightText = "600", f.followMouse = true; }, "",
       WmvSetField::None, 800, 600, 1, 0, true, 800, 600, false, false},
  };
  for (const Row& r : rows) {
    WmvSetForm f;
    // The form is shown with a cursor, so following and multiplying are allowed before each row's
    // changes.
    showWmvSetForm(f, r.ms, true);
    r.set(f);
    const WmvSetResult got = confirmWmvSetForm(f, r.w, r.h, r.ms);
    const bool accept = std::string(r.message).empty();
    EXPECT_EQ(got.accepted, accept) << r.what;
    EXPECT_EQ(got.message.str(), std::string(r.message)) << r.what;
    EXPECT_EQ(got.focus, r.focus) << r.what;
    // A refused row compares only acceptance, message and focus, and its remaining fields keep
    // defaults that are never checked.
    if (!accept) continue;
    EXPECT_EQ(got.outputWidth, r.outW) << r.what;
    EXPECT_EQ(got.outputHeight, r.outH) << r.what;
    EXPECT_EQ(got.frameMultiplier, r.multiplier) << r.what;
    EXPECT_EQ(got.bitRate, r.bitRate) << r.what;
    EXPECT_EQ(got.followMouse, r.follow) << r.what;
    EXPECT_EQ(got.frameWidth, r.frameW) << r.what;
    EXPECT_EQ(got.frameHeight, r.frameH) << r.what;
    EXPECT_EQ(got.screenCodec, !r.video) << r.what;
    // Confirming writes the codec choice back into the form.
    EXPECT_EQ(f.videoCodec, r.video) << r.what;
    EXPECT_EQ(got.antiFlicker, r.flicker) << r.what;
    EXPECT_EQ(got.manualBitRate, f.manualBitRate) << r.what;
  }
}
