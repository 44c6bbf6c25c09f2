// xd.dat, the step-by-step guide: files written here line by line in both
// page forms, damaged and oversized files (an empty guide, never a fault),
// counts past the guide's room (clamped, the kept topics whole), and the
// paging rules of the guide's buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GuideBook.h"
#include "SysUtils.h"

namespace {

std::string joinCrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

GuideBook parse(const std::string& bytes) {
  return parseGuide(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string str(const AnsiString& a) { return std::string(a.c_str(), static_cast<std::size_t>(a.Length())); }

// Two topics: the first with a one-line page and a block page, the second
// with one page without help.
const std::vector<std::string> kTwoTopics = {
    "2",    "Start",  "Record",                                    //
    "2",    "first",  "a.htm",   "******", "x", "", "y", "******", "b.htm",  //
    "1",    "only",   "NULL",
};

TEST(GuideFile, BothPageFormsAndTheHelpTopics) {
  GuideBook g = parse(joinCrLf(kTwoTopics));
  ASSERT_EQ(g.topics.size(), 2u);
  EXPECT_EQ(g.currentTopic, -1);
  EXPECT_EQ(str(g.topics[0].title), "Start");
  EXPECT_EQ(str(g.topics[1].title), "Record");
  ASSERT_EQ(g.topics[0].pages.size(), 2u);
  EXPECT_EQ(str(g.topics[0].pages[0].text), "first");
  EXPECT_EQ(str(g.topics[0].pages[0].helpTopic), "a.htm");
  // A block's lines each end with CR LF, the empty one included.
  EXPECT_EQ(str(g.topics[0].pages[1].text), "x\r\n\r\ny\r\n");
  EXPECT_EQ(str(g.topics[0].pages[1].helpTopic), "b.htm");
  ASSERT_EQ(g.topics[1].pages.size(), 1u);
  EXPECT_EQ(str(g.topics[1].pages[0].text), "only");
  EXPECT_EQ(str(g.topics[1].pages[0].helpTopic), "");
}

TEST(GuideFile, LineEndsAndTheLastLine) {
  // LF alone ends a line too, and the last line needs no end.
  std::string lf = "1\nT\n1\np\nNULL";
  GuideBook g = parse(lf);
  ASSERT_EQ(g.topics.size(), 1u);
  EXPECT_EQ(str(g.topics[0].pages[0].text), "p");
  // Blanks around a count are allowed.
  g = parse(joinCrLf({" 1 ", "T", "\t1", "p", "NULL"}));
  EXPECT_EQ(g.topics.size(), 1u);
}

// Every damaged file gives an empty guide.
struct BadFile {
  const char* name;
  std::string bytes;
};

std::vector<BadFile> badFiles() {
  std::string whole = joinCrLf(kTwoTopics);
  return {
      {"empty", ""},
      {"count not a number", joinCrLf({"two", "A", "1", "p", "NULL"})},
      {"negative count", joinCrLf({"-1", "A"})},
      {"count with a sign", joinCrLf({"+1", "A", "1", "p", "NULL"})},
      {"count too long", joinCrLf({"0000000001", "A", "1", "p", "NULL"})},
      {"count with text after it", joinCrLf({"1x", "A", "1", "p", "NULL"})},
      {"empty count line", joinCrLf({"", "A"})},
      {"titles cut short", joinCrLf({"3", "A", "B"})},
      {"page count missing", joinCrLf({"1", "A"})},
      {"page count not a number", joinCrLf({"1", "A", "many", "p", "NULL"})},
      {"help line missing", joinCrLf({"1", "A", "1", "p"})},
      {"pages cut short", joinCrLf({"1", "A", "3", "p", "NULL", "q", "NULL"})},
      {"block never closed", joinCrLf({"1", "A", "1", "******", "x", "y"})},
      {"block closed, help missing", joinCrLf({"1", "A", "1", "******", "x", "******"})},
      {"huge topic count", joinCrLf({"999999999", "A"})},
      {"huge page count", joinCrLf({"1", "A", "999999999", "p", "NULL"})},
      {"cut in the last page", whole.substr(0, whole.size() - 6)},
      {"larger than any guide", std::string(static_cast<std::size_t>(kGuideMaxBytes) + 1, '1')},
  };
}

TEST(GuideFile, DamagedFilesGiveAnEmptyGuide) {
  for (const BadFile& c : badFiles()) {
    SCOPED_TRACE(c.name);
    GuideBook g = parse(c.bytes);
    EXPECT_TRUE(g.topics.empty());
    EXPECT_EQ(g.currentTopic, -1);
    // An empty guide still pages without fault: nothing to enter.
    g.next(0);
    EXPECT_TRUE(g.view().topicList);
  }
}

TEST(GuideFile, ZeroTopicsIsAnEmptyGuide) { EXPECT_TRUE(parse("0\r\n").topics.empty()); }

// A file with more topics and pages than the guide holds: the first ten
// topics with their first twenty pages each, every kept page the right one.
TEST(GuideFile, CountsPastTheRoomAreReadPastAndClamped) {
  std::vector<std::string> lines = {"12"};
  for (int t = 0; t < 12; ++t) lines.push_back("T" + std::to_string(t));
  for (int t = 0; t < 12; ++t) {
    const int pages = t == 1 ? 25 : 2;
    lines.push_back(std::to_string(pages));
    for (int p = 0; p < pages; ++p) {
      if (p % 2) {
        lines.insert(lines.end(), {"******", "t" + std::to_string(t) + "p" + std::to_string(p), "******"});
      } else {
        lines.push_back("t" + std::to_string(t) + "p" + std::to_string(p));
      }
      lines.push_back("NULL");
    }
  }
  GuideBook g = parse(joinCrLf(lines));
  ASSERT_EQ(g.topics.size(), static_cast<std::size_t>(kGuideMaxTopics));
  EXPECT_EQ(str(g.topics[9].title), "T9");
  ASSERT_EQ(g.topics[1].pages.size(), static_cast<std::size_t>(kGuideMaxPages));
  EXPECT_EQ(str(g.topics[1].pages[19].text), "t1p19\r\n");
  // The topic after the long one starts where the long one really ended.
  ASSERT_EQ(g.topics[2].pages.size(), 2u);
  EXPECT_EQ(str(g.topics[2].pages[0].text), "t2p0");
  EXPECT_EQ(str(g.topics[9].pages[1].text), "t9p1\r\n");
}

TEST(GuideFile, MissingFileIsAnEmptyGuideAndAFileIsRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "vidorra-guide-tests";
  fs::create_directories(dir);
  const fs::path file = dir / "xd.dat";
  fs::remove(file);
  EXPECT_TRUE(loadGuidePages(Utf8ToCp936(file.u8string())).topics.empty());
  std::ofstream(file, std::ios::binary) << joinCrLf(kTwoTopics);
  EXPECT_EQ(loadGuidePages(Utf8ToCp936(file.u8string())).topics.size(), 2u);
  fs::remove_all(dir);
}

// ---- paging ----------------------------------------------------------------

struct Expected {
  bool topicList;
  const char* text;
  bool previous, next, help;
};

void expectView(const GuideBook& g, const Expected& e) {
  GuideView v = g.view();
  EXPECT_EQ(v.topicList, e.topicList);
  if (!e.topicList) {
    EXPECT_EQ(str(v.text), e.text);
  }
  EXPECT_EQ(v.previousEnabled, e.previous);
  EXPECT_EQ(v.nextEnabled, e.next);
  EXPECT_EQ(v.helpVisible, e.help);
  EXPECT_EQ(v.helpVisible, !v.helpTopic.IsEmpty());
}

const Expected kList = {true, "", false, true, false};

TEST(GuidePaging, ButtonsThroughATopic) {
  GuideBook g = parse(joinCrLf(kTwoTopics));
  expectView(g, kList);
  g.previous();  // nothing before the list
  expectView(g, kList);
  g.next(0);
  expectView(g, {false, "first", true, true, true});
  EXPECT_EQ(str(g.view().helpTopic), "a.htm");
  g.next(1);  // the chosen topic matters only on the list
  expectView(g, {false, "x\r\n\r\ny\r\n", true, false, true});
  g.next(0);  // no page after the last
  expectView(g, {false, "x\r\n\r\ny\r\n", true, false, true});
  g.previous();
  expectView(g, {false, "first", true, true, true});
  g.previous();
  expectView(g, kList);
  g.next(1);
  expectView(g, {false, "only", true, false, false});
  g.next(5);
  g.next(-1);
}

TEST(GuidePaging, ClosingKeepsAMiddlePageAndLeavesALastOne) {
  GuideBook g = parse(joinCrLf(kTwoTopics));
  g.next(0);
  g.close();  // a middle page stays for the next show
  expectView(g, {false, "first", true, true, true});
  g.next(0);
  g.close();  // the last page goes back to the list
  expectView(g, kList);
  // Entering the topic again starts at its first page.
  g.next(0);
  expectView(g, {false, "first", true, true, true});
  // A one-page topic: its only page is its last.
  g.previous();
  g.next(1);
  g.close();
  expectView(g, kList);
  g.close();  // closing on the list changes nothing
  expectView(g, kList);
}

TEST(GuidePaging, ChoicesOutsideTheListAndATopicWithoutPages) {
  GuideBook g = parse(joinCrLf({"2", "A", "Empty", "1", "p", "NULL", "0"}));
  ASSERT_EQ(g.topics.size(), 2u);
  for (int outside : {-1, 2, 100}) {
    g.next(outside);
    expectView(g, kList);
  }
  g.next(1);
  expectView(g, {false, "", true, false, false});
  g.close();
  expectView(g, kList);
}

}  // namespace
