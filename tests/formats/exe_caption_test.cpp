// The custom caption of an EXE recording read and written in place, and the
// probes of its picture header, image codec and sound, over recordings
// written from the layout tables with the sound before, after or without
// the pictures: only the caption's 80 bytes ever change, and a damaged file
// is refused without a byte written.
#include <gtest/gtest.h>

#include "ExeCaptionFile.h"
#include "ExeContainer.h"
#include "exe_writer.h"

namespace {

exewrite::Recipe small(int sound) {
  exewrite::Recipe r;
  r.width = 8;
  r.height = 6;
  r.frames.resize(2);
  r.frames[0].x = r.frames[1].x = 1;
  r.frames[0].whole = exewrite::wordImage(1, 8, 6, [](int, int) { return uint16_t(0x1234); });
  r.soundPacking = sound ? 1 : 0;
  r.soundFirst = sound > 0;
  r.wav = exewrite::wav(100);
  r.caption.text = "old caption";
  r.caption.x = 5;
  r.caption.font = "SimSun";
  r.imageCodec = 1;
  return r;
}

}  // namespace

TEST(ExeCaptionFile, ReadsAndWritesOnlyTheCaptionWhereverThePicturesAre) {
  for (int sound : {0, 1, -1}) {  // none, before (K > 0), after (K < 0)
    SCOPED_TRACE(sound);
    TempDir dir;
    const Bytes exe = exewrite::build(small(sound));
    const std::string path = dir.file("a.exe");
    writeAll(path, exe);

    LxHeader h{};
    SilentHost host;
    ASSERT_EQ(readExePictureHeader(AnsiString(path), h, host), 1);
    EXPECT_EQ(h.width, 8);
    EXPECT_EQ(h.frameCount, 2);
    EXPECT_EQ(exeImageCodec(AnsiString(path), host), 1);
    EXPECT_EQ(exeHasSound(AnsiString(path), host), sound ? 1 : 0);

    CustomCaption c;
    ASSERT_TRUE(readExeCaption(AnsiString(path), c));
    EXPECT_EQ(c.text, "old caption");
    EXPECT_EQ(c.x, 5);
    EXPECT_EQ(c.fontName, "SimSun");

    // Forty characters of CP936 (80 bytes) keep 38 bytes: 19 whole characters.
    std::string chinese;
    for (int i = 0; i < 40; ++i) chinese += "\xD7\xD6";  // 字
    c.text = chinese;
    c.y = 77;
    c.bold = 1;
    ASSERT_TRUE(writeExeCaption(AnsiString(path), c));
    const Bytes after = readAll(path);
    ASSERT_EQ(after.size(), exe.size());
    const std::size_t H = std::size_t(sound > 0 ? get32(exe, 64) : 68);
    for (std::size_t i = 0; i < exe.size(); ++i)
      if (i < H + 80 || i >= H + 160) ASSERT_EQ(after[i], exe[i]) << "byte " << i;
    Bytes text(after.begin() + long(H + 80), after.begin() + long(H + 120));
    for (int i = 0; i < 40; ++i) text[i] ^= uint8_t(100 - 4 * i);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 38), chinese.substr(0, 38));
    EXPECT_EQ(text[38], 0);
    EXPECT_EQ(get32(after, H + 80 + 44), 77);
    EXPECT_EQ(after[H + 80 + 76], 1);
    CustomCaption back;
    ASSERT_TRUE(readExeCaption(AnsiString(path), back));
    EXPECT_EQ(back.text, chinese.substr(0, 38));
  }
}

TEST(ExeCaptionFile, DamagedOrForeignFilesAreNeitherReadNorWritten) {
  TempDir dir;
  const Bytes exe = exewrite::build(small(1));
  const std::size_t S = 64;
  std::vector<std::pair<const char*, Bytes>> cases;
  cases.push_back({"no trailer", Bytes(exe.begin(), exe.end() - 1)});
  Bytes k = exe;
  k[S] = 0xF0;  // dataStartWord far past the end
  k[S + 1] = 0xFF;
  k[S + 2] = 0xFF;
  k[S + 3] = 0x7F;
  cases.push_back({"K past the end", k});
  Bytes stub = exe;
  putI32(&stub[stub.size() - 44 + 28], int32_t(stub.size()));  // playerSize at the end
  cases.push_back({"stub size past the data", stub});
  cases.push_back({"multi-section", exewrite::buildMulti(Bytes(64, 'S'), {exe}, {S})});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const std::string path = dir.file("d.exe");
    writeAll(path, c.second);
    CustomCaption cap;
    EXPECT_FALSE(readExeCaption(AnsiString(path), cap));
    EXPECT_FALSE(writeExeCaption(AnsiString(path), cap));
    EXPECT_EQ(readAll(path), c.second);
    LxHeader h{};
    SilentHost host;
    if (std::string(c.first) != "multi-section" && std::string(c.first) != "no trailer")
      EXPECT_EQ(readExePictureHeader(AnsiString(path), h, host), 0);
  }
  CustomCaption cap;
  EXPECT_FALSE(readExeCaption(AnsiString(dir.file("missing.exe")), cap));
  struct Said : FormatsHost {
    std::string text;
    void showMessage(const AnsiString& t) override { text = t.str(); }
  } said;
  LxHeader h{};
  EXPECT_EQ(readExePictureHeader(AnsiString(dir.file("missing.exe")), h, said), 0);
  EXPECT_EQ(said.text, "打开文件失败," + dir.file("missing.exe"));
  EXPECT_EQ(exeHasSound(AnsiString(dir.file("missing.exe")), said), 0);
  EXPECT_EQ(exeImageCodec(AnsiString(dir.file("missing.exe")), said), -1);
}
