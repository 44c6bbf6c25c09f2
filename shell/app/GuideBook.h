// The step-by-step guide's content and the way the user pages through it.
// xd.dat in the program folder is a CP936 text of CR LF lines:
//   N (topics); N titles; then for each topic P (pages) and P page entries,
//   each either one text line or a block of lines between two "******"
//   lines, followed by the page's help topic ("NULL": none).
// A missing, oversized or damaged file gives an empty guide, never an
// exception; counts beyond 10 topics or 20 pages are read past, and only the
// first 10 topics and the first 20 pages of each are kept. The navigation
// rules live here so that the form only shows what GuideView says. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "System.h"

inline constexpr int kGuideMaxTopics = 10;
inline constexpr int kGuideMaxPages = 20;
// No guide of ours comes near this; a larger file is not one.
inline constexpr int64_t kGuideMaxBytes = 1 << 20;

struct GuidePage {
  AnsiString text;       // lines joined with CR LF after each (block form)
  AnsiString helpTopic;  // a page inside help.chm; empty: none
};

struct GuideTopic {
  AnsiString title;
  std::vector<GuidePage> pages;  // at most kGuideMaxPages
  int currentPage = 0;
};

// What the form shows for the guide's state.
struct GuideView {
  bool topicList = true;  // the radio buttons; otherwise Memo1 with text
  AnsiString text;
  AnsiString helpTopic;
  bool previousEnabled = false;
  bool nextEnabled = true;
  bool helpVisible = false;
};

class GuideBook {
public:
  std::vector<GuideTopic> topics;  // at most kGuideMaxTopics
  int currentTopic = -1;           // -1: the topic list is shown

  GuideView view() const;
  // "下一步": from the list into the chosen topic's first page (a topic
  // index outside the list does nothing), or on to the next page.
  void next(int chosenTopic);
  // "上一步": the previous page, or from the first page back to the list.
  void previous();
  // "关闭": on a topic's last page the guide goes back to the list; a middle
  // page stays for the next time.
  void close();
};

// The guide of xd.dat's bytes; empty when they are damaged.
GuideBook parseGuide(const uint8_t* data, std::size_t size);
// The guide of the file; empty when it is missing, unreadable or damaged.
GuideBook loadGuidePages(const AnsiString& path);
