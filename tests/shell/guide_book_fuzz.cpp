// Feeds arbitrary bytes to the xd.dat reader: the guide must come back within
// its room (ten topics, twenty pages each), and paging through every topic
// with the guide's buttons must keep the view consistent with the pages.
#include <cstdint>
#include <cstdlib>

#include "GuideBook.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkView(const GuideBook& g) {
  const GuideView v = g.view();
  check(v.helpVisible == !v.helpTopic.IsEmpty());
  if (v.topicList) {
    check(g.currentTopic == -1 && !v.previousEnabled && v.nextEnabled && v.text.IsEmpty());
    return;
  }
  const GuideTopic& t = g.topics[static_cast<std::size_t>(g.currentTopic)];
  check(v.previousEnabled);
  check(v.nextEnabled == (t.currentPage + 1 < static_cast<int>(t.pages.size())));
  if (!t.pages.empty()) check(v.text == t.pages[static_cast<std::size_t>(t.currentPage)].text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GuideBook g = parseGuide(data, size);
  check(g.currentTopic == -1);
  check(g.topics.size() <= static_cast<std::size_t>(kGuideMaxTopics));
  for (const GuideTopic& t : g.topics) check(t.pages.size() <= static_cast<std::size_t>(kGuideMaxPages));

  const int topics = static_cast<int>(g.topics.size());
  for (int t = -1; t <= topics; ++t) {
    g.next(t);
    checkView(g);
    // To the last page and one step further, then back to the list.
    for (int i = 0; i <= kGuideMaxPages; ++i) {
      g.next(t);
      checkView(g);
    }
    g.close();
    checkView(g);
    check(g.currentTopic == -1);
    g.next(t);
    g.next(t);
    for (int i = 0; i <= kGuideMaxPages + 1; ++i) {
      g.previous();
      checkView(g);
    }
    check(g.currentTopic == -1);
  }
  return 0;
}
