// The main window's command rules: the help topic of each page in front (the
// help menu and F1), and where the printed frame goes on the page.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "FramePrint.h"
#include "HelpTopics.h"

namespace {

struct TopicCase {
  int mode, record, generate;
  const char* topic;
};
// The page table as the user meets it: each option page of the record mode,
// the generate mode's two pages with topics and its information page, and
// pages that do not exist.
const TopicCase kTopics[] = {
    {0, 0, 0, "(录像模式)基本设置.htm"}, {0, 1, 0, "(录像模式)录制目标.htm"},
    {0, 2, 0, "(录像模式)声音.htm"},     {0, 3, 1, "(录像模式)快捷键.htm"},
    {0, 4, 0, "(录像模式)驱动加速.htm"}, {0, 5, 0, "(录像模式)定时.htm"},
    {0, 6, 1, "(录像模式)其它设置.htm"}, {1, 0, 0, "(生成模式)基本设置.htm"},
    {1, 6, 1, "(生成模式)声音.htm"},     {1, 0, 2, "index.htm"},
    {0, 7, 0, "index.htm"},               {0, -1, 0, "index.htm"},
    {1, 3, -1, "index.htm"},              {2, 0, 0, "index.htm"},
    {-1, 0, 0, "index.htm"},
};

TEST(HelpTopics, ThePageInFrontChoosesTheTopic) {
  for (const TopicCase& c : kTopics)
    EXPECT_EQ(std::string(helpTopicForPage(c.mode, c.record, c.generate)), c.topic)
        << c.mode << "/" << c.record << "/" << c.generate;
  EXPECT_STREQ(kHelpIndexTopic, "index.htm");
}

struct PrintCase {
  int page, width, height;
  bool prints;
  PrintRect rect;
};
const PrintCase kPrints[] = {
    // An A4 page at 600 dpi and a 640x480 preview.
    {4800, 640, 480, true, {100, 100, 4700, 3550}},
    // Truncated, not rounded: 4600 * 3 / 7 = 1971.43.
    {4800, 7, 3, true, {100, 100, 4700, 2071}},
    {1000, 100, 0, true, {100, 100, 900, 100}},
    // No preview (Image1 0 wide): nothing to print, no division by zero.
    {4800, 0, 480, false, {}},
    {4800, 0, 0, false, {}},
    // A page with no room inside its margins.
    {200, 640, 480, false, {}},
    // Page width times picture height beyond 32 bits, still on the page...
    {100000, 1000, 60000, true, {100, 100, 99900, 5988100}},
    // ...and a rectangle beyond the printer's coordinates.
    {INT_MAX, 1, 60000, false, {}},
};

TEST(FramePrint, RectangleOnThePage) {
  for (const PrintCase& c : kPrints) {
    PrintRect r;
    ASSERT_EQ(framePrintRect(c.page, c.width, c.height, r), c.prints) << c.page << " " << c.width << "x" << c.height;
    if (!c.prints) continue;
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom) << c.page << " " << c.width << "x" << c.height;
  }
}

}  // namespace
