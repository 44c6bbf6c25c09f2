// What the editors' tests share: .lx recordings of distinct pictures
// written by lx_writer.h (picture t is a checkerboard with a block moved t
// steps), their side files, and a host that keeps what was said.
#pragma once

#include <string>
#include <vector>

#include "Host.h"
#include "exe_writer.h"
#include "lx_checker.h"
#include "lx_writer.h"
#include "test_files.h"

namespace editfix {

class Said : public FormatsHost {
public:
  std::vector<std::string> said;
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
};

inline uint16_t pixel(int x, int y, int t, int w) {
  const int bx = (t * 3) % (w - 4);
  if (x >= bx && x < bx + 4 && y >= 2 && y < 6) return uint16_t(0xF800 + t);
  return ((x / 4 + y / 4) % 2) ? 0xFFFF : 0x001F;
}

struct LxRecipe {
  int w = 24, h = 16;
  int records = 4;          // distinct pictures
  std::vector<int> lines;   // the index: record numbers; empty: 0 .. records - 1
  bool cursor = true;
  int msPerFrame = 100;
  int soundSource = 1;
  std::string mouse;
  int firstPicture = 0;  // picture t of record r is firstPicture + r
};

inline lxwrite::Record record(const LxRecipe& r, int n) {
  lxwrite::Record rec;
  const int t = r.firstPicture + n;
  rec.bmp = lxwrite::bmp565(r.w, r.h, [&](int x, int y) { return pixel(x, y, t, r.w); });
  rec.cursorBlock = r.cursor;
  if (r.cursor) {
    rec.x = n;
    rec.y = 2 * n;
    rec.icon = lxwrite::solidIcon(0x102030u + uint32_t(t));
  }
  return rec;
}

inline Bytes lx(const LxRecipe& r) {
  std::vector<lxwrite::Record> records;
  for (int n = 0; n < r.records; ++n) records.push_back(record(r, n));
  std::vector<int> lines = r.lines;
  if (lines.empty())
    for (int n = 0; n < r.records; ++n) lines.push_back(n);
  lxwrite::Header h;
  h.width = r.w;
  h.height = r.h;
  h.msPerFrame = r.msPerFrame;
  h.soundSource = r.soundSource;
  h.hasCursor = r.cursor ? 1 : 0;
  return lxwrite::build(h, records, lines, r.mouse);
}

// The record each index line names, as the checker read it.
inline std::vector<lxcheck::Record> lineRecords(const lxcheck::ParsedLx& p) {
  std::vector<lxcheck::Record> out;
  for (const std::string& line : p.frameLines) {
    const std::size_t at = std::stoul(line);
    std::size_t i = 0;
    while (i < p.records.size() && p.records[i].offset != at) ++i;
    if (i == p.records.size()) {
      ADD_FAILURE() << "index line " << line << " names no record";
      out.push_back(lxcheck::Record{0, -1, 0, 0, {}, {}});
      continue;
    }
    out.push_back(p.records[i]);
  }
  return out;
}

// Two records alike but for where they stand.
inline bool sameRecord(const lxcheck::Record& a, const lxcheck::Record& b) {
  return a.flag == b.flag && a.x == b.x && a.y == b.y && a.icon == b.icon && a.image == b.image;
}

// The recording with `slack` put just before its record `record` (or after
// its last one): bytes that belong to no record, its index lines moved past
// them, as a damaged file has them.
inline Bytes withSlack(const Bytes& file, std::size_t record, const Bytes& slack) {
  const lxcheck::ParsedLx p = lxcheck::parseLx(file);
  const std::size_t f = std::size_t(get32(file, file.size() - 44)), frameStart = file.size() - 44 - f;
  const std::size_t mouseStart = frameStart - 4 - std::size_t(get32(file, frameStart - 4));
  const std::size_t at = record < p.records.size() ? p.records[record].offset : mouseStart;
  Bytes out(file.begin(), file.begin() + long(at));
  out.insert(out.end(), slack.begin(), slack.end());
  out.insert(out.end(), file.begin() + long(at), file.begin() + long(frameStart));
  std::string index;
  for (const std::string& line : p.frameLines) {
    const std::size_t v = std::stoul(line);
    index += std::to_string(v >= at ? v + slack.size() : v) + "\r\n";
  }
  out.insert(out.end(), index.begin(), index.end());
  put32(out, uint32_t(index.size()));
  out.insert(out.end(), file.end() - 40, file.end());
  return out;
}

// One mouse event on frame n.
inline std::string event(int n, int x = 5) {
  return std::to_string(n) + "\r\n" + std::to_string(x) + "\r\n7\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";
}

}  // namespace editfix
