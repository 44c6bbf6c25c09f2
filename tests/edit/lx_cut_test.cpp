// The .lx cut read back by the .lx checker: the kept lines' records byte for
// byte (held frames, a held last line also when its record is the file's
// last), the index from 40, the header's frame count, the mouse events of
// the range renumbered, the side files sliced (one that cannot be written
// fails the cut), a cut of a join giving the first input back, and a
// damaged source with bytes between its records that belong to none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "LxCut.h"
#include "LxMerge.h"
#include "SysUtils.h"
#include "edit_fixtures.h"

namespace {

using editfix::LxRecipe;

struct Cut {
  EditResult result;
  std::vector<std::string> said;
};
Cut cut(const TempDir& dir, const std::string& source, int from, int to, const std::string& target) {
  editfix::Said host;
  const EditResult r = cutLxRecording(dir.path(source), from, to, dir.path(target), host);
  return {r, host.said};
}

}  // namespace

TEST(LxCut, KeptLinesByteForByte) {
  struct Case {
    const char* what;
    std::vector<int> lines;
    int from, to;
    std::size_t records;  // records the cut holds
    int sourceRecords = 5;
  } cases[] = {
      {"distinct lines 0 .. 2", {0, 1, 2, 3, 4}, 0, 3, 3},
      {"a middle range", {0, 1, 2, 3, 4}, 1, 4, 3},
      {"held frames inside", {0, 0, 1, 1, 2, 3}, 1, 4, 2, 4},
      {"the last kept line held past the range", {0, 1, 2, 2, 3}, 1, 3, 2, 4},
      {"held past the range to the file's last record", {0, 1, 2, 2, 2}, 0, 3, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LxRecipe r;
    r.records = c.sourceRecords;
    r.lines = c.lines;
    r.mouse = editfix::event(0) + editfix::event(c.from, 1) + editfix::event(c.to - 1, 2) + editfix::event(c.to, 3) +
              "9\r\n1\r\n";  // a trailing part of an event
    const Bytes source = editfix::lx(r);
    writeAll(dir.file("a.lx"), source);
    const Cut got = cut(dir, "a.lx", c.from, c.to, "b.lx");
    ASSERT_EQ(got.result, EditResult::Done);
    EXPECT_TRUE(got.said.empty());
    const lxcheck::ParsedLx in = lxcheck::parseLx(source), out = lxcheck::parseLx(readAll(dir.file("b.lx")));
    EXPECT_EQ(out.header[3], c.to - c.from);
    for (int i : {0, 1, 2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(out.header[i], in.header[i]) << "header word " << i;
    ASSERT_EQ(out.frameLines.size(), std::size_t(c.to - c.from));
    EXPECT_EQ(out.frameLines[0], "40");
    EXPECT_EQ(out.records.size(), c.records);
    const auto want = editfix::lineRecords(in), have = editfix::lineRecords(out);
    for (int j = c.from; j < c.to; ++j)
      EXPECT_TRUE(editfix::sameRecord(have[std::size_t(j - c.from)], want[std::size_t(j)])) << "line " << j;
    // Lines that repeat stay repeated.
    for (int j = c.from + 1; j < c.to; ++j)
      EXPECT_EQ(out.frameLines[std::size_t(j - c.from)] == out.frameLines[std::size_t(j - c.from - 1)],
                in.frameLines[std::size_t(j)] == in.frameLines[std::size_t(j - 1)]);
    const std::string events = (c.from == 0 ? editfix::event(0) : "") + editfix::event(0, 1) +
                               editfix::event(c.to - 1 - c.from, 2);
    EXPECT_EQ(out.mouseText, events) << "events of the range, from 0; others dropped";
  }
}

TEST(LxCut, SideFilesSlicedAndReplacedOnesGone) {
  TempDir dir;
  LxRecipe r;
  r.records = 30;
  r.soundSource = 2;
  writeAll(dir.file("a.lx"), editfix::lx(r));
  writeAll(dir.file("a1.wav"), exewrite::wav(11025 * 3, 8));
  writeAll(dir.file("a3.wav"), exewrite::wav(500, 8));  // ends before the range
  // An old cut of the same name with a side file the new one has not.
  writeAll(dir.file("b.lx"), Bytes(100, 1));
  writeAll(dir.file("b2.wav"), Bytes(100, 2));
  const Cut got = cut(dir, "a.lx", 10, 20, "b.lx");
  ASSERT_EQ(got.result, EditResult::Done);
  const Bytes one = readAll(dir.file("b1.wav"));
  ASSERT_EQ(one.size(), 44u + 11024u);  // 1000 ms at 11025 bytes a second, made even
  const Bytes a1 = readAll(dir.file("a1.wav"));
  EXPECT_EQ(Bytes(one.begin() + 44, one.end()), Bytes(a1.begin() + 44 + 11024, a1.begin() + 44 + 22048));
  EXPECT_FALSE(FileExists(dir.path("b2.wav")));
  EXPECT_EQ(readAll(dir.file("b3.wav")).size(), 44u) << "a start past the side file's end: its header alone";
}

TEST(LxCut, ASideFileThatCannotBeWrittenFailsTheCut) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> block;  // what stands where b2.wav goes
  } cases[] = {
      {"a folder", [](const TempDir& dir) { std::filesystem::create_directory(dir.file("b2.wav")); }},
#ifndef _WIN32
      {"a full disk", [](const TempDir& dir) { std::filesystem::create_symlink("/dev/full", dir.file("b2.wav")); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LxRecipe r;
    r.records = 30;
    writeAll(dir.file("a.lx"), editfix::lx(r));
    writeAll(dir.file("a1.wav"), exewrite::wav(11025 * 3, 8));
    writeAll(dir.file("a2.wav"), exewrite::wav(11025 * 3, 8));
    c.block(dir);
    const Cut got = cut(dir, "a.lx", 10, 20, "b.lx");
    EXPECT_EQ(got.result, EditResult::Failed);
    EXPECT_EQ(got.said, std::vector<std::string>{"截取声音失败," + dir.file("b2.wav")});
    EXPECT_FALSE(FileExists(dir.path("b.lx")));
    EXPECT_FALSE(FileExists(dir.path("b1.wav"))) << "a side file already sliced goes with the cut";
    EXPECT_FALSE(FileExists(dir.path("b2.wav")));
  }
}

TEST(LxCut, RefusalsLeaveNoOutput) {
  TempDir dir;
  LxRecipe r;
  writeAll(dir.file("a.lx"), editfix::lx(r));
  writeAll(dir.file("a1.wav"), exewrite::wav(1000));
  struct Case {
    int from, to;
    std::string target;
    std::string message;
  } cases[] = {
      {0, 0, "b.lx", kCutRangeMessage},
      {2, 1, "b.lx", kCutRangeMessage},
      {0, 2, "a.lx", "无法覆盖 " + dir.file("a.lx")},
      {0, 2, "A.LX", "无法覆盖 " + dir.file("A.LX")},  // the same file as Windows names it
      {0, 2, "a1.wav", "无法覆盖 " + dir.file("a1.wav")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const Cut got = cut(dir, "a.lx", c.from, c.to, c.target);
    EXPECT_EQ(got.result, EditResult::Failed);
    EXPECT_EQ(got.said, std::vector<std::string>{c.message});
    EXPECT_TRUE(FileExists(dir.path("a.lx")));
    EXPECT_FALSE(FileExists(dir.path("b.lx")));
  }
}

TEST(LxCut, CancelLeavesNothing) {
  TempDir dir;
  LxRecipe r;
  r.records = 6;
  writeAll(dir.file("a.lx"), editfix::lx(r));
  writeAll(dir.file("a1.wav"), exewrite::wav(5000));
  editfix::Said host;
  ExeJobProgress stop;
  stop.step = [](int) { return false; };
  EXPECT_EQ(cutLxRecording(dir.path("a.lx"), 1, 4, dir.path("b.lx"), host, stop), EditResult::Cancelled);
  EXPECT_TRUE(host.said.empty());
  EXPECT_FALSE(FileExists(dir.path("b.lx")));
  EXPECT_FALSE(FileExists(dir.path("b1.wav")));
}

TEST(LxCut, CutOfAJoinGivesTheFirstInputBack) {
  TempDir dir;
  LxRecipe a, b;
  a.records = 30;
  a.mouse = editfix::event(3) + editfix::event(29);
  b.records = 20;
  b.firstPicture = 40;
  b.mouse = editfix::event(4);
  const Bytes first = editfix::lx(a);
  writeAll(dir.file("a.lx"), first);
  writeAll(dir.file("b.lx"), editfix::lx(b));
  LxHeader reference;
  ASSERT_TRUE(readLxHeaderFile(dir.path("a.lx"), reference));
  editfix::Said host;
  ASSERT_EQ(mergeLxRecordings({dir.path("a.lx"), dir.path("b.lx")}, reference, dir.path("ab.lx"), host),
            EditResult::Done);
  ASSERT_EQ(cut(dir, "ab.lx", 0, 30, "back.lx").result, EditResult::Done);
  Bytes back = readAll(dir.file("back.lx"));
  // The join's header says soundSource 0; everything else is the input's.
  ASSERT_GE(back.size(), 40u);
  EXPECT_EQ(get32(back, 32), 0);
  for (int i = 0; i < 4; ++i) back[32 + std::size_t(i)] = first[32 + std::size_t(i)];
  EXPECT_EQ(back, first);
}

TEST(LxCut, BytesBetweenRecordsStayBehind) {
  // The index reads through the slack; the cut holds only the records its
  // lines name, so that they tile for a reader that walks them, and equals
  // the cut of the source without slack byte for byte.
  struct Case {
    const char* what;
    std::vector<int> lines;
    bool cursor;
    int from, to;
    std::size_t record;  // the slack goes before it (past the last: after all)
    Bytes slack;
  } cases[] = {
      {"three odd bytes between kept records", {0, 1, 2, 3, 4}, true, 1, 4, 2, Bytes{0xEE, 0xEE, 0xEE}},
      {"an empty record no line names after the held last kept one", {0, 1, 2, 2, 3}, false, 1, 3, 3, Bytes(8, 0)},
      {"a record's worth after the file's last record, held to it", {0, 1, 2, 2, 2}, true, 0, 3, 3, Bytes(40, 0x01)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    LxRecipe r;
    r.records = *std::max_element(c.lines.begin(), c.lines.end()) + 1;
    r.lines = c.lines;
    r.cursor = c.cursor;
    const Bytes clean = editfix::lx(r);
    writeAll(dir.file("a.lx"), clean);
    ASSERT_EQ(cut(dir, "a.lx", c.from, c.to, "clean.lx").result, EditResult::Done);
    writeAll(dir.file("a.lx"), editfix::withSlack(clean, c.record, c.slack));
    ASSERT_EQ(cut(dir, "a.lx", c.from, c.to, "b.lx").result, EditResult::Done);

    const Bytes got = readAll(dir.file("b.lx"));
    const lxcheck::ParsedLx out = lxcheck::parseLx(got);
    const std::set<int> kept(c.lines.begin() + c.from, c.lines.begin() + c.to);
    EXPECT_EQ(out.records.size(), kept.size()) << "the records walked one after another";
    EXPECT_EQ(editfix::lineRecords(out).size(), std::size_t(c.to - c.from));
    EXPECT_EQ(got, readAll(dir.file("clean.lx")));
  }
}
