// The Flash export's gate, questions, options form and HTML page, as tables.
#include <gtest/gtest.h>

#include <string>

#include "FlashExportRules.h"
#include "SysUtils.h"

namespace {

// Fake probes with fixed answers; the defaults (version 8, protection 0, packing 1, codec 3) pass
// every check, as the accepted REC.EXE row shows.
struct Probes : FlashExeProbes {
  int v = 8, p = 0, s = 1, codec = 3;
  int version() override { return v; }
  int protection() override { return p; }
  int soundPacking() override { return s; }
  int imageCodec() override { return codec; }
};

}  // namespace

// Each row moves one or two probes off the passing defaults. The upper-case EXE is accepted, so
// the extension test ignores case. Encryption is reported before lossy sound, and lossy sound
// before the jpg image, when a row trips more than one.
TEST(FlashExportRules, RefusalsInOrder) {
  struct Row {
    const char* file;
    int version, protection, packing, codec;
    const char* message;
  } rows[] = {
      {"", 8, 0, 1, 3, "请先在录像文件列表中选中一个EXE录像文件"},
      {"C:\\a\\rec.lx", 8, 0, 1, 3, "请先在录像文件列表中选中一个EXE录像文件"},
      {"C:\\a\\REC.EXE", 8, 0, 1, 3, ""},
      {"C:\\a\\rec.exe", -1, 0, 1, 3, "此EXE不是最新版的录像文件，不能使用此功能"},
      {"C:\\a\\rec.exe", 7, 0, 1, 3, "此EXE不是最新版的录像文件，不能使用此功能"},
      {"C:\\a\\rec.exe", 108, 0, 1, 3, "此EXE是合成多节EXE，不能使用此功能"},
      {"C:\\a\\rec.exe", 8, 1, 5, 0, "此EXE已经加密过，无法进行编辑"},
      {"C:\\a\\rec.exe", 8, 0, 5, 0, "声音是有损压缩的EXE不支持此操作"},
      {"C:\\a\\rec.exe", 8, 0, 6, 3, "声音是有损压缩的EXE不支持此操作"},
      {"C:\\a\\rec.exe", 8, 0, 2, 0, "图像是jpg压缩的EXE不支持此操作"},
      {"C:\\a\\rec.exe", 8, 0, 2, 1, ""},
  };
  for (const Row& r : rows) {
    Probes p;
    p.v = r.version, p.p = r.protection, p.s = r.packing, p.codec = r.codec;
    // An empty expected message means the export is allowed; the streamed fields name the failing
    // row.
    EXPECT_EQ(flashExportRefusal(r.file, p).str(), std::string(r.message))
        << r.file << " " << r.version << " " << r.protection << " " << r.packing << " " << r.codec;
  }
}

TEST(FlashExportRules, Questions) {
  // The length question starts just above 6000: 6000 is not asked, 6001 is.
  EXPECT_FALSE(flashAsksLength(6000));
  EXPECT_TRUE(flashAsksLength(6001));
  // 640 x 480 x 2 bytes x 100 frames = 61,440,000; a tenth of it above the 700 KiB of the player.
  EXPECT_FALSE(flashLooksLikeVideo(716800 + 6144000, 640, 480, 100));
  // The threshold is 716800 + 61,440,000 / 10 = 6,860,800 bytes. Only a size beyond it counts as
  // video, so this row is one byte over.
  EXPECT_TRUE(flashLooksLikeVideo(716800 + 6144001, 640, 480, 100));
  EXPECT_FALSE(flashLooksLikeVideo(100000, 640, 480, 100));
}

TEST(FlashExportRules, SoundChoices) {
  // With sound off, nothing is enabled, whatever the second argument. With it on, the second
  // argument decides: true enables both and leaves event unchecked; false disables stream and
  // forces event checked.
  const FlashSoundChoices off = flashSoundChoices(false, true);
  EXPECT_FALSE(off.streamEnabled || off.eventEnabled || off.checkEvent);
  const FlashSoundChoices mp3 = flashSoundChoices(true, true);
  EXPECT_TRUE(mp3.streamEnabled && mp3.eventEnabled && !mp3.checkEvent);
  const FlashSoundChoices noMp3 = flashSoundChoices(true, false);
  EXPECT_TRUE(!noMp3.streamEnabled && noMp3.eventEnabled && noMp3.checkEvent);
}

// The percent must parse as an integer from 0 to 100, and only while enabled. The factor is read
// only with both sound and auto-expand on, and fps times factor must stay at most 30: at 6 fps, 5
// gives 30 and passes, 6 gives 36 and fails; factor 1 fails too. A refused factor leaves
// expandFactor at 1.
TEST(FlashExportRules, OptionsChecks) {
  const char* const percent = "请输入0到100之间的整数";
  const char* const factor = "扩帧后不能大于30帧/秒";
  struct Row {
    const char* percentText;
    bool percentEnabled, sound, expand;
    const char* factorText;
    int fps;
    const char* message;
    int expandFactor;
  } rows[] = {
      {"0", true, false, false, "5", 10, "", 1},
      {"100", true, false, false, "5", 10, "", 1},
      {"101", true, false, false, "5", 10, percent, 1},
      {"-1", true, false, false, "5", 10, percent, 1},
      {"abc", true, false, false, "5", 10, percent, 1},
      {"", true, false, false, "5", 10, percent, 1},
      // The loading bar off: its percent is not looked at.
      {"abc", false, false, false, "5", 10, "", 1},
      // Without sound the factor is 1 whatever it says.
      {"30", true, false, true, "99", 10, "", 1},
      {"30", true, true, false, "99", 10, "", 1},
      {"30", true, true, true, "2", 6, "", 2},
      {"30", true, true, true, "5", 6, "", 5},
      {"30", true, true, true, "6", 6, factor, 1},
      {"30", true, true, true, "1", 6, factor, 1},
      {"30", true, true, true, "x", 6, factor, 1},
      {"30", true, true, true, "3", 10, "", 3},
      {"30", true, true, true, "4", 10, factor, 1},
      {"101", true, true, true, "99", 10, percent, 1},
  };
  for (const Row& r : rows) {
    FlashOptionsInput in;
    in.percentText = r.percentText;
    in.percentEnabled = r.percentEnabled;
    in.withSound = r.sound;
    in.autoExpand = r.expand;
    in.factorText = r.factorText;
    in.sourceFps = r.fps;
    const FlashOptionsVerdict v = checkFlashOptions(in);
    SCOPED_TRACE(std::string(r.percentText) + " / " + r.factorText + " at " + std::to_string(r.fps));
    EXPECT_EQ(v.message.str(), std::string(r.message));
    // Accepted exactly when the expected message is the empty string.
    EXPECT_EQ(v.accepted, *r.message == 0);
    EXPECT_EQ(v.expandFactor, r.expandFactor);
    if (!v.accepted)
      EXPECT_EQ(v.focus, r.message == percent ? FlashOptionsField::Percent : FlashOptionsField::Factor);
  }
}

TEST(FlashExportRules, HtmlPage) {
  // Only the extension changes; the directory and name stay.
  EXPECT_EQ(flashPagePath("C:\\out\\movie.swf").str(), "C:\\out\\movie.htm");
  // Lines end in CR LF, the size is written as given, and the Movie value holds just the file name
  // without its directory.
  const std::string page = flashPageText("C:\\out\\movie.swf", 640, 480);
  EXPECT_EQ(page,
            "<HTML>\r\n<P>\r\n<OBJECT\r\n  id=\"qorvflash\"\r\n"
            "    classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\"\r\n"
            "    width=640\r\n    height=480\r\n    align=center\r\n    hspace=0\r\n    vspace=0\r\n>\r\n"
            "<param name= \"Movie\" value=\"movie.swf\">\r\n</OBJECT>\r\n</HTML>\r\n");
}
