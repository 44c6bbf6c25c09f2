// The step-by-step guide's content and navigation (see GuideBook.h).
#include "GuideBook.h"

#include <string>

#include "Classes.h"
#include "SysUtils.h"

namespace {

const char kBlockMark[] = "******";
const char kNoHelp[] = "NULL";

// The file's lines: LF ends a line, a CR before it is dropped, and a last
// line without an end still counts.
class Lines {
public:
  Lines(const uint8_t* data, std::size_t size) {
    const char* p = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (p[i] != '\n') continue;
      add(p + start, i - start);
      start = i + 1;
    }
    if (start < size) add(p + start, size - start);
  }
  // False once the lines are used up: the file is cut short.
  bool take(std::string& line) {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
  }

private:
  void add(const char* s, std::size_t n) {
    if (n > 0 && s[n - 1] == '\r') --n;
    lines_.emplace_back(s, n);
  }
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// A count line: decimal digits with blanks around them, nothing else.
bool readCount(Lines& lines, int& count) {
  std::string line;
  if (!lines.take(line)) return false;
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::size_t last = line.find_last_not_of(" \t");
  const std::string digits = line.substr(first, last - first + 1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  count = std::stoi(digits);
  return true;
}

AnsiString text(const std::string& s) { return AnsiString(s.data(), static_cast<int>(s.size())); }

bool readPage(Lines& lines, GuidePage& page) {
  std::string line;
  if (!lines.take(line)) return false;
  if (line == kBlockMark) {
    std::string body;
    for (;;) {
      if (!lines.take(line)) return false;  // a block without its closing mark
      if (line == kBlockMark) break;
      body += line;
      body += "\r\n";
      if (body.size() > static_cast<std::size_t>(kGuideMaxBytes)) return false;
    }
    page.text = text(body);
  } else {
    page.text = text(line);
  }
  if (!lines.take(line)) return false;
  page.helpTopic = line == kNoHelp ? AnsiString() : text(line);
  return true;
}

}  // namespace

GuideBook parseGuide(const uint8_t* data, std::size_t size) {
  GuideBook book;
  if (size > static_cast<std::size_t>(kGuideMaxBytes)) return book;
  Lines lines(data, size);
  int topicCount = 0;
  if (!readCount(lines, topicCount)) return book;
  std::vector<GuideTopic> topics;
  std::string line;
  for (int t = 0; t < topicCount; ++t) {
    if (!lines.take(line)) return book;
    if (t < kGuideMaxTopics) {
      topics.emplace_back();
      topics.back().title = text(line);
    }
  }
  // Every topic's pages are read, also those past the kept ones, so that a
  // file that is merely too long still keeps its first topics whole.
  for (int t = 0; t < topicCount; ++t) {
    int pageCount = 0;
    if (!readCount(lines, pageCount)) return book;
    for (int p = 0; p < pageCount; ++p) {
      GuidePage page;
      if (!readPage(lines, page)) return book;
      if (t < kGuideMaxTopics && p < kGuideMaxPages) topics[static_cast<std::size_t>(t)].pages.push_back(page);
    }
  }
  book.topics = std::move(topics);
  return book;
}

GuideBook loadGuidePages(const AnsiString& path) {
  std::vector<uint8_t> data;
  if (!ReadSmallFile(path, kGuideMaxBytes, data)) return GuideBook();
  return parseGuide(data.data(), data.size());
}

GuideView GuideBook::view() const {
  GuideView v;
  if (currentTopic < 0 || currentTopic >= static_cast<int>(topics.size())) return v;
  const GuideTopic& topic = topics[static_cast<std::size_t>(currentTopic)];
  const int count = static_cast<int>(topic.pages.size());
  v.topicList = false;
  v.previousEnabled = true;
  // A topic without pages shows an empty page that leads nowhere.
  if (topic.currentPage >= 0 && topic.currentPage < count) {
    const GuidePage& page = topic.pages[static_cast<std::size_t>(topic.currentPage)];
    v.text = page.text;
    v.helpTopic = page.helpTopic;
  }
  v.nextEnabled = topic.currentPage + 1 < count;
  v.helpVisible = !v.helpTopic.IsEmpty();
  return v;
}

void GuideBook::next(int chosenTopic) {
  if (currentTopic < 0) {
    if (chosenTopic < 0 || chosenTopic >= static_cast<int>(topics.size())) return;
    currentTopic = chosenTopic;
    topics[static_cast<std::size_t>(currentTopic)].currentPage = 0;
    return;
  }
  GuideTopic& topic = topics[static_cast<std::size_t>(currentTopic)];
  if (topic.currentPage + 1 < static_cast<int>(topic.pages.size())) ++topic.currentPage;
}

void GuideBook::previous() {
  if (currentTopic < 0) return;
  GuideTopic& topic = topics[static_cast<std::size_t>(currentTopic)];
  if (topic.currentPage > 0)
    --topic.currentPage;
  else
    currentTopic = -1;
}

void GuideBook::close() {
  if (currentTopic >= 0 && !view().nextEnabled) currentTopic = -1;
}
