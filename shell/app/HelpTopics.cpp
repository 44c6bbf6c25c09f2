// The help topics of the main window's pages (see HelpTopics.h).
#include "HelpTopics.h"

#include <iterator>

const char kHelpIndexTopic[] = "index.htm";

namespace {
// The record mode's seven option pages, in PageControl2's order.
const char* const kRecordPages[] = {
    "(录像模式)基本设置.htm", "(录像模式)录制目标.htm", "(录像模式)声音.htm",   "(录像模式)快捷键.htm",
    "(录像模式)驱动加速.htm", "(录像模式)定时.htm",     "(录像模式)其它设置.htm",
};
// The generate mode's pages with a topic, in PageControl3's order; its
// information page has none.
const char* const kGeneratePages[] = {"(生成模式)基本设置.htm", "(生成模式)声音.htm"};

template <std::size_t N>
const char* pick(const char* const (&topics)[N], int page) {
  return page >= 0 && page < static_cast<int>(N) ? topics[page] : kHelpIndexTopic;
}
}  // namespace

const char* helpTopicForPage(int modePage, int recordPage, int generatePage) {
  if (modePage == 0) return pick(kRecordPages, recordPage);
  if (modePage == 1) return pick(kGeneratePages, generatePage);
  return kHelpIndexTopic;
}
