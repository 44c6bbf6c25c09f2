// Reading an .lx recording for the editors (see LxEditSource.h).
#include "LxEditSource.h"

#include <map>

#include "ByteReader.h"
#include "EditJob.h"
#include "EditLists.h"

namespace {

// Reads the int32 at `at`; false when the four bytes do not read.
bool i32At(ByteSource& src, int64_t at, int32_t& v) {
  uint8_t b[4];
  if (!src.readAt(at, b, 4)) return false;
  v = getI32(b);
  return true;
}

}  // namespace

bool readLxRecordSpan(ByteSource& src, int64_t at, int64_t end, LxRecordSpan& span) {
  // A record may not start inside the 40-byte header nor reach past the file.
  if (at < kLxHeaderSize || end > src.size()) return false;
  int64_t pos = at;
  auto next = [&](int32_t& v) {
    // Each field must lie whole before `end`, so a record never runs into the lists that follow
    // the records.
    if (end - pos < 4 || !i32At(src, pos, v)) return false;
    pos += 4;
    return true;
  };
  int32_t flag = 0;
  if (!next(flag)) return false;
  // Flag 1 adds a cursor block of x, y and an icon length; any other flag goes straight to the
  // image length.
  if (flag == 1) {
    int32_t x, y, icon;
    if (!next(x) || !next(y) || !next(icon)) return false;
    if (icon > 0) {
      // A positive icon length is capped both by kMaxCursorIconBytes and by what is left before
      // `end`.
      if (icon > kMaxCursorIconBytes || icon > end - pos) return false;
      pos += icon;
    }
  }
  int32_t image = 0;
  if (!next(image) || image < 0 || image > end - pos) return false;
  span.imagePos = pos;
  span.imageLength = image;
  // The length runs from `at`: flag 1, an icon of 100 bytes and an image of 500 give 4 + 12 + 100
  // + 4 + 500 = 620.
  span.length = pos + image - at;
  return true;
}

bool readLxEditSource(ByteSource& src, LxEditSource& out) {
  out = LxEditSource();
  const int64_t size = src.size();
  out.size = size;
  uint8_t head[kLxHeaderSize], trailer[kLxTrailerSize];
  // The smallest file holds the header, the two int32 list lengths and the trailer.
  if (size < kLxHeaderSize + 8 + kLxTrailerSize || !src.readAt(0, head, sizeof head) ||
      !src.readAt(size - kLxTrailerSize, trailer, sizeof trailer) || lxTrailerVersion(trailer) < 0)
    return false;
  readLxHeader(head, out.header);
  if (out.header.width < 1 || out.header.height < 1 || out.header.frameCount < 0) return false;

  // Read from the end back: [records][mouse text][m][index text][f][trailer]; frameLenPos is where
  // f lies.
  const int64_t frameLenPos = size - kLxTrailerSize - 4;
  int32_t f = 0, m = 0;
  // Both list lengths are checked so that each list, and the length before it, stays after the
  // header.
  if (!i32At(src, frameLenPos, f) || f < 0 || frameLenPos - f - 4 < kLxHeaderSize) return false;
  out.frameListStart = frameLenPos - f;
  if (!i32At(src, out.frameListStart - 4, m) || m < 0 || out.frameListStart - 4 - m < kLxHeaderSize) return false;
  out.recordsEnd = out.frameListStart - 4 - m;

  std::vector<uint8_t> b;
  if (!src.readVec(out.frameListStart, std::size_t(f), b)) return false;
  if (!parseNumberLines(std::string(b.begin(), b.end()), out.index)) return false;
  // Extra index lines are allowed; only fewer than frameCount is refused.
  if (out.index.size() < std::size_t(out.header.frameCount)) return false;
  if (!src.readVec(out.recordsEnd, std::size_t(m), b)) return false;
  out.mouseText.assign(b.begin(), b.end());

  // Each record once: a held frame repeats its line.
  std::map<int64_t, int64_t> checked;
  out.recordLength.reserve(out.index.size());
  // recordLength gets one entry per index line, parallel to index, even when a line repeats an
  // offset that was already checked.
  for (int64_t at : out.index) {
    auto it = checked.find(at);
    if (it == checked.end()) {
      LxRecordSpan span;
      if (!readLxRecordSpan(src, at, out.recordsEnd, span)) return false;
      it = checked.emplace(at, span.length).first;
    }
    out.recordLength.push_back(it->second);
  }
  return true;
}

LxRecordCopy planLxRecordCopy(const LxEditSource& lx, int from, int to, int64_t base) {
  LxRecordCopy plan;
  std::map<int64_t, int64_t> placed;  // source offset -> new offset
  for (int j = from; j < to; ++j) {
    const int64_t at = lx.index[std::size_t(j)];
    auto it = placed.find(at);
    if (it == placed.end()) {
      const int64_t length = lx.recordLength[std::size_t(j)];
      if (!plan.runs.empty() && plan.runs.back().first + plan.runs.back().second == at)
        plan.runs.back().second += length;
      else
        plan.runs.emplace_back(at, length);
      it = placed.emplace(at, base + plan.bytes).first;
      plan.bytes += length;
    }
    plan.index += std::to_string(it->second) + "\r\n";
  }
  return plan;
}

bool copyLxRecords(TStream& in, const LxRecordCopy& plan, TStream& out, const std::function<bool(int)>& step) {
  constexpr int64_t kPiece = 1 << 20;
  int64_t done = 0;
  for (const auto& run : plan.runs) {
    if (!copyStreamRange(in, run.first, run.second, out, [&](int piece) {
          // MiB done so far: the bytes of earlier runs plus the pieces of this run, shifted down
          // by 20 bits.
          return !step || step(int((done + piece * kPiece) >> 20));
        }))
      return false;
    done += run.second;
  }
  return true;
}
