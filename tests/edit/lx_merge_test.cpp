// The .lx merge read back by the .lx checker: 30 + 20 lines with the second
// input's index rebased, an input without cursor blocks gaining
// (-1000, -1000) and the first cursor input's icon, mouse events moved on,
// the joined side file with silence for inputs without usable sound, the
// adding and counting rules, a result that is an input refused, and a
// damaged input with bytes between its records that belong to none.
#include <gtest/gtest.h>

#include "LxMerge.h"
#include "SysUtils.h"
#include "WavSlice.h"
#include "edit_fixtures.h"

namespace {

using editfix::LxRecipe;

EditResult merge(const TempDir& dir, const std::vector<std::string>& names, const std::string& result,
                 std::vector<std::string>* said = nullptr) {
  std::vector<AnsiString> paths;
  for (const std::string& n : names) paths.push_back(dir.path(n));
  LxHeader reference{};
  EXPECT_TRUE(readLxHeaderFile(paths[0], reference));
  editfix::Said host;
  const EditResult r = mergeLxRecordings(paths, reference, dir.path(result), host);
  if (said) *said = host.said;
  return r;
}

}  // namespace

TEST(LxMerge, ThirtyAndTwentyLines) {
  struct Case {
    const char* what;
    bool firstCursor, secondCursor;
  } cases[] = {{"both with cursor", true, true},
               {"the second without", true, false},
               {"the first without", false, true},
               {"neither", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LxRecipe a, b;
    a.records = 30;
    a.cursor = c.firstCursor;
    a.mouse = editfix::event(2);
    b.records = 18;
    b.lines = {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17};  // 20 lines, two held
    b.cursor = c.secondCursor;
    b.firstPicture = 50;
    b.mouse = editfix::event(5);
    const Bytes fa = editfix::lx(a), fb = editfix::lx(b);
    writeAll(dir.file("a.lx"), fa);
    writeAll(dir.file("b.lx"), fb);
    std::vector<std::string> said;
    ASSERT_EQ(merge(dir, {"a.lx", "b.lx"}, "ab.lx", &said), EditResult::Done);
    EXPECT_TRUE(said.empty());
    const lxcheck::ParsedLx pa = lxcheck::parseLx(fa), pb = lxcheck::parseLx(fb);
    const lxcheck::ParsedLx m = lxcheck::parseLx(readAll(dir.file("ab.lx")));
    EXPECT_EQ(m.header[3], 50);
    EXPECT_EQ(m.header[8], 0) << "soundSource";
    const bool anyCursor = c.firstCursor || c.secondCursor;
    EXPECT_EQ(m.header[9], anyCursor ? 1 : 0);
    ASSERT_EQ(m.frameLines.size(), 50u);
    const auto ra = editfix::lineRecords(pa), rb = editfix::lineRecords(pb), rm = editfix::lineRecords(m);
    // The first cursor input's first icon.
    const Bytes icon = c.firstCursor ? ra[0].icon : c.secondCursor ? rb[0].icon : Bytes();
    for (std::size_t j = 0; j < 50; ++j) {
      const lxcheck::Record& want = j < 30 ? ra[j] : rb[j - 30];
      const bool cursorIn = j < 30 ? c.firstCursor : c.secondCursor;
      if (!anyCursor || cursorIn) {
        EXPECT_TRUE(editfix::sameRecord(rm[j], want)) << "line " << j;
      } else {
        EXPECT_EQ(rm[j].flag, 1) << j;
        EXPECT_EQ(rm[j].x, -1000) << j;
        EXPECT_EQ(rm[j].y, -1000) << j;
        EXPECT_EQ(rm[j].icon, icon) << j;
        EXPECT_EQ(rm[j].image, want.image) << j;
      }
    }
    if (!anyCursor || c.secondCursor) {
      // Copied as they are: the second input's lines are its values rebased
      // behind the first input's records.
      const std::size_t p = m.records[30].offset;  // the result's size after the first input
      for (std::size_t j = 0; j < 20; ++j)
        EXPECT_EQ(std::stoul(m.frameLines[30 + j]), std::stoul(pb.frameLines[j]) - 40 + p) << j;
    }
    std::string events;
    if (c.firstCursor) events += editfix::event(2);
    if (c.secondCursor) events += editfix::event(35);
    EXPECT_EQ(m.mouseText, events) << "the second input's frame 5 is frame 35";
  }
}

TEST(LxMerge, SoundJoinedWithSilence) {
  struct Case {
    const char* what;
    int firstBits;   // 0: no side file
    int secondBits;  // 0: no side file
    int secondKind;
    std::size_t silence;  // bytes of silence at the join's start
  } cases[] = {
      // 50 frames x 100 ms = 5000 ms at 11025 bytes a second: 55,125, made even.
      {"the first has none", 0, 8, 2, 55124},
      {"the first's format differs", 16, 8, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LxRecipe a, b;
    a.records = 50;
    b.records = 10;
    b.soundSource = c.secondKind;
    writeAll(dir.file("a.lx"), editfix::lx(a));
    writeAll(dir.file("b.lx"), editfix::lx(b));
    const Bytes wa = exewrite::wav(3000, 16), wb = exewrite::wav(4001, 8);
    if (c.firstBits) writeAll(dir.file("a1.wav"), wa);
    writeAll(dir.file("b" + std::to_string(c.secondKind) + ".wav"), wb);
    ASSERT_EQ(merge(dir, {"a.lx", "b.lx", "a.lx"}, "m.lx"), EditResult::Done);
    if (c.firstBits == 0) {
      // B is the second input: its header, silence for the first, its data
      // (made even), silence for the third.
      const Bytes got = readAll(dir.file("m2.wav"));
      EXPECT_FALSE(FileExists(dir.path("m1.wav")));
      const std::size_t data = 55124 + 4000 + 55124;
      ASSERT_EQ(got.size(), 44 + data);
      EXPECT_TRUE(std::equal(got.begin() + 8, got.begin() + 40, wb.begin() + 8));
      EXPECT_EQ(get32(got, 40), int32_t(data));
      EXPECT_EQ(get32(got, 4), int32_t(data + 36));
      for (std::size_t i = 44; i < 44 + 55124; ++i) ASSERT_EQ(got[i], 128) << i;
      EXPECT_TRUE(std::equal(wb.begin() + 44, wb.begin() + 44 + 4000, got.begin() + 44 + 55124));
      for (std::size_t i = 44 + 55124 + 4000; i < got.size(); ++i) ASSERT_EQ(got[i], 128) << i;
    } else {
      // B is the first (16-bit): its whole file, then silence of zero
      // samples for the 8-bit second, then its data again.
      const Bytes got = readAll(dir.file("m1.wav"));
      const std::size_t silence = std::size_t(silenceBytes(10 * 100, 22050));
      ASSERT_EQ(got.size(), wa.size() + silence + 3000);
      EXPECT_TRUE(std::equal(wa.begin() + 44, wa.end(), got.begin() + 44));
      for (std::size_t i = wa.size(); i < wa.size() + silence; ++i) ASSERT_EQ(got[i], 0) << i;
    }
  }
}

TEST(LxMerge, SilenceBeyondAWavIsRefusedBeforeItIsWritten) {
  // The second input's header claims 50 frames of 100,000,000 ms: its
  // silence would take the side file past the WAV's 32-bit sizes.
  TempDir dir;
  LxRecipe a, b;
  b.msPerFrame = 100000000;
  writeAll(dir.file("a.lx"), editfix::lx(a));
  writeAll(dir.file("b.lx"), editfix::lx(b));
  writeAll(dir.file("a1.wav"), exewrite::wav(3000));
  std::vector<std::string> said;
  EXPECT_EQ(merge(dir, {"a.lx", "b.lx"}, "m.lx", &said), EditResult::Failed);
  EXPECT_EQ(said, std::vector<std::string>{"写文件失败," + dir.file("m1.wav")});
  EXPECT_FALSE(FileExists(dir.path("m.lx")));
  EXPECT_FALSE(FileExists(dir.path("m1.wav")));
}

TEST(LxMerge, AddingAndCounting) {
  LxHeader ref{};
  ref.width = 24;
  ref.height = 16;
  ref.msPerFrame = 100;
  LxHeader other = ref;
  EXPECT_EQ(checkLxMergeAddition(false, ref, other).kind, MergeAddCheck::Add);
  other.pixelFormat = 3;
  other.hasCursor = 1;
  EXPECT_EQ(checkLxMergeAddition(false, ref, other).kind, MergeAddCheck::Add) << "format and cursor not compared";
  other.msPerFrame = 200;
  EXPECT_EQ(checkLxMergeAddition(false, ref, other).kind, MergeAddCheck::Ask);
  other.height = 17;
  const MergeAddCheck refused = checkLxMergeAddition(false, ref, other);
  EXPECT_EQ(refused.kind, MergeAddCheck::Refuse);
  EXPECT_EQ(refused.text, "此LX文件的图象大小和已加入的文件不一致，不能被加入");
  EXPECT_EQ(checkLxMergeAddition(true, ref, other).kind, MergeAddCheck::Add) << "the first file is the reference";
  EXPECT_EQ(lxMergeCountRefusal(1), "必须加入两个以上的LX文件进行合成");
  EXPECT_EQ(lxMergeCountRefusal(11), "加入的LX文件不能超过10个");
  EXPECT_EQ(lxMergeCountRefusal(10), "");
}

TEST(LxMerge, AResultThatIsAnInputIsRefusedBeforeItIsRead) {
  TempDir dir;
  LxRecipe r;
  const Bytes a = editfix::lx(r);
  writeAll(dir.file("a.lx"), a);
  writeAll(dir.file("b.lx"), a);
  writeAll(dir.file("b1.wav"), exewrite::wav(100));
  for (const std::string& result : {std::string("B.lx"), std::string("b1.wav")}) {
    std::vector<std::string> said;
    EXPECT_EQ(merge(dir, {"a.lx", "b.lx"}, result, &said), EditResult::Failed);
    EXPECT_EQ(said, std::vector<std::string>{"无法覆盖 " + dir.file(result)});
    EXPECT_EQ(readAll(dir.file("b.lx")), a);
    EXPECT_TRUE(FileExists(dir.path("b1.wav")));
  }
}

TEST(LxMerge, BytesBetweenRecordsStayBehind) {
  // The index reads through the slack; the result holds only the records it
  // names, so that they tile the record area for a reader that walks them,
  // and equals the join of the inputs without slack byte for byte.
  struct Case {
    const char* what;
    bool cursor;
    bool inFirst;
    std::size_t record;  // the slack goes before it (past the last: after all)
    Bytes slack;
  } cases[] = {
      {"three odd bytes inside the first, with cursor", true, true, 2, Bytes{0xEE, 0xEE, 0xEE}},
      {"an empty record no line names, after the second's last", false, false, 5, Bytes(8, 0)},
      {"a record's worth before the second's first held one, with cursor", true, false, 1, Bytes(40, 0x01)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LxRecipe a, b;
    a.records = 4;
    a.cursor = b.cursor = c.cursor;
    b.records = 5;
    b.lines = {0, 1, 1, 2, 3, 4, 4};
    b.firstPicture = 20;
    const Bytes fa = editfix::lx(a), fb = editfix::lx(b);
    writeAll(dir.file("a.lx"), fa);
    writeAll(dir.file("b.lx"), fb);
    ASSERT_EQ(merge(dir, {"a.lx", "b.lx"}, "clean.lx"), EditResult::Done);
    writeAll(dir.file(c.inFirst ? "a.lx" : "b.lx"), editfix::withSlack(c.inFirst ? fa : fb, c.record, c.slack));
    ASSERT_EQ(merge(dir, {"a.lx", "b.lx"}, "m.lx"), EditResult::Done);

    const Bytes got = readAll(dir.file("m.lx"));
    const lxcheck::ParsedLx m = lxcheck::parseLx(got);
    ASSERT_EQ(m.records.size(), 9u) << "the records walked one after another";
    const auto rm = editfix::lineRecords(m);
    const auto ra = editfix::lineRecords(lxcheck::parseLx(fa)), rb = editfix::lineRecords(lxcheck::parseLx(fb));
    ASSERT_EQ(rm.size(), ra.size() + rb.size());
    for (std::size_t j = 0; j < rm.size(); ++j)
      EXPECT_TRUE(editfix::sameRecord(rm[j], j < ra.size() ? ra[j] : rb[j - ra.size()])) << "line " << j;
    EXPECT_EQ(got, readAll(dir.file("clean.lx")));
  }
}
