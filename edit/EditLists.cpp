// The editors' text lists (see EditLists.h).
#include "EditLists.h"

namespace {

// Splits text into lines on CR, LF or CRLF and reads decimal numbers. Mouse-event lists are
// records of 8 lines whose first line is a frame number; mapMouseEvents keeps the records the map
// accepts, renumbered, and cutMouseEvents and shiftMouseEvents are its two maps. parseNumberLines
// reads a list of plain numbers, and moveListEntry decides a list move or the message refusing it.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CRLF is one break, a lone CR or LF another, so "a\r\n\r\nb" gives "a", "" and "b"; a break
      // at the very end adds no empty line.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool parseDecimal(const std::string& line, bool allowSign, int64_t& v) {
  std::size_t i = 0, end = line.size();
  while (i < end && (line[i] == ' ' || line[i] == '\t')) ++i;
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
  bool negative = false;
  if (allowSign && i < end && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  if (i == end) return false;
  int64_t n = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    n = n * 10 + (line[i] - '0');
    // The cap of 2^40 keeps n * 10 far from overflow.
    if (n > (int64_t(1) << 40)) return false;
  }
  v = negative ? -n : n;
  return true;
}

}  // namespace

std::string mapMouseEvents(const std::string& text,
                           const std::function<bool(int64_t frame, int64_t& renumbered)>& map) {
  const std::vector<std::string> lines = splitLines(text);
  std::string out;
  // A last record shorter than 8 lines is dropped.
  for (std::size_t e = 0; e + 8 <= lines.size(); e += 8) {
    int64_t frame = 0, renumbered = 0;
    // Records with an unreadable frame or refused by map are dropped; the kept ones are written
    // with CRLF breaks.
    if (!parseDecimal(lines[e], true, frame) || !map(frame, renumbered)) continue;
    out += std::to_string(renumbered) + "\r\n";
    for (std::size_t k = 1; k < 8; ++k) out += lines[e + k] + "\r\n";
  }
  return out;
}

std::string cutMouseEvents(const std::string& text, int64_t from, int64_t to) {
  return mapMouseEvents(text, [&](int64_t frame, int64_t& n) {
    n = frame - from;
    // Keeps frames in [from, to), renumbered from from.
    return frame >= from && frame < to;
  });
}

std::string shiftMouseEvents(const std::string& text, int64_t by) {
  return mapMouseEvents(text, [&](int64_t frame, int64_t& n) {
    n = frame + by;
    return true;
  });
}

bool parseNumberLines(const std::string& text, std::vector<int64_t>& out) {
  out.clear();
  for (const std::string& line : splitLines(text)) {
    int64_t v = 0;
    // A blank or non-numeric line fails the whole list.
    if (!parseDecimal(line, false, v)) return false;
    out.push_back(v);
  }
  return true;
}

ListMove moveListEntry(int count, int selected, bool up) {
  ListMove m;
  if (selected < 0 || selected >= count) {
    m.refusal = "请选中要移动的文件";
  } else if (up && selected == 0) {
    m.refusal = "已经到顶";
  } else if (!up && selected == count - 1) {
    m.refusal = "已经到底";
  } else {
    m.swapWith = up ? selected - 1 : selected + 1;
  }
  return m;
}
