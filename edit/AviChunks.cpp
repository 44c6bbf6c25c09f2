// See AviChunks.h.
#include "AviChunks.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads RIFF chunk headers from s; size is the stream's size.
struct ChunkWalk {
  TStream& s;
  int64_t size;
  // True only when the 8-byte header and its body both fit before end. With at 12 and end 1000, a
  // length of 980 passes and 981 fails.
  bool header(int64_t at, int64_t end, char id[4], uint32_t& length) {
    if (at < 0 || at + 8 > end) return false;
    uint8_t b[8];
    s.SetPosition(at);
    if (s.Read(b, 8) != 8) return false;
    std::memcpy(id, b, 4);
    length = uint32_t(b[4] | b[5] << 8 | b[6] << 16) | uint32_t(b[7]) << 24;
    return int64_t(length) <= end - at - 8;
  }
  bool fourcc(int64_t at, char id[4]) {
    s.SetPosition(at);
    return s.Read(id, 4) == 4;
  }
};

bool is(const char id[4], const char* want) { return std::memcmp(id, want, 4) == 0; }

// The movie list's chunks of the stream from at to end.
void walkMovie(ChunkWalk& w, int64_t at, int64_t end, AviSoundChunks& out, int depth) {
  char id[4];
  uint32_t length = 0;
  while (w.header(at, end, id, length)) {
    // Any LIST, "rec " included, is entered up to depth 2. Its body starts after the 4-byte list
    // type.
    if (is(id, "LIST") && depth < 2 && length >= 4) {
      walkMovie(w, at + 12, at + 8 + length, out, depth + 1);
    } else if (id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' && id[2] == 'w' && id[3] == 'b' &&
               (id[0] - '0') * 10 + (id[1] - '0') == out.stream) {
      out.bytes += length;
      ++out.chunks;
    }
    // Bodies are padded to even length, so a length of 7 advances 16 bytes.
    at += 8 + int64_t(length) + (length & 1);
  }
}

// The header list's stream lists: the number of the first stream of the
// kind ("auds", "vids") and its sample size; false when there is none.
bool findStream(ChunkWalk& w, int64_t at, int64_t end, const char* kind, int& stream, uint32_t& sampleSize) {
  char id[4], type[4];
  uint32_t length = 0;
  // n counts only "strl" lists, so the stream number is the index of the matching list among them.
  for (int n = 0; w.header(at, end, id, length); at += 8 + int64_t(length) + (length & 1)) {
    if (!is(id, "LIST") || length < 4 || !w.fourcc(at + 8, type) || !is(type, "strl")) continue;
    char sid[4];
    uint32_t slen = 0;
    // The stream header must hold 48 bytes: its type sits at 0 and its sample size at 44.
    if (w.header(at + 12, at + 8 + length, sid, slen) && is(sid, "strh") && slen >= 48) {
      uint8_t h[48];
      w.s.SetPosition(at + 20);
      if (w.s.Read(h, 48) == 48 && std::memcmp(h, kind, 4) == 0) {
        stream = n;
        sampleSize = uint32_t(h[44] | h[45] << 8 | h[46] << 16) | uint32_t(h[47]) << 24;
        return true;
      }
    }
    ++n;
  }
  return false;
}

// The RIFF form's end when the file is an AVI, else -1.
int64_t aviEnd(ChunkWalk& w) {
  char id[4], type[4];
  if (w.size < 12 || !w.fourcc(0, id) || !is(id, "RIFF") || !w.fourcc(8, type) || !is(type, "AVI ")) return -1;
  w.s.SetPosition(4);
  uint8_t b[4];
  if (w.s.Read(b, 4) != 4) return -1;
  const int64_t riff = int64_t(uint32_t(b[0] | b[1] << 8 | b[2] << 16) | uint32_t(b[3]) << 24);
  return std::min<int64_t>(w.size, 8 + riff);
}

}  // namespace

// Scans top-level chunks from offset 12. The first "hdrl" names the stream; the first "movi" seen
// after that is walked. A movie list before the header list is skipped, so the result is false.
bool readAviSoundChunks(TStream& s, AviSoundChunks& out) {
  out = AviSoundChunks();
  ChunkWalk w{s, s.Size()};
  const int64_t end = aviEnd(w);
  char id[4], type[4];
  uint32_t length = 0;
  bool movie = false;
  for (int64_t at = 12; w.header(at, end, id, length); at += 8 + int64_t(length) + (length & 1)) {
    if (!is(id, "LIST") || length < 4 || !w.fourcc(at + 8, type)) continue;
    if (is(type, "hdrl") && out.stream < 0) findStream(w, at + 12, at + 8 + length, "auds", out.stream, out.sampleSize);
    if (is(type, "movi") && out.stream >= 0 && !movie) {
      walkMovie(w, at + 12, at + 8 + length, out, 0);
      movie = true;
    }
  }
  return out.stream >= 0 && movie;
}

bool readAviKeyFrames(TStream& s, int32_t length, std::vector<int32_t>& keys) {
  keys.clear();
  ChunkWalk w{s, s.Size()};
  const int64_t end = aviEnd(w);
  char id[4], type[4];
  uint32_t size = 0, sampleSize = 0;
  int stream = -1;
  int64_t index = -1, indexBytes = 0;
  for (int64_t at = 12; w.header(at, end, id, size); at += 8 + int64_t(size) + (size & 1)) {
    if (is(id, "LIST") && size >= 4 && w.fourcc(at + 8, type) && is(type, "hdrl") && stream < 0)
      findStream(w, at + 12, at + 8 + size, "vids", stream, sampleSize);
    if (is(id, "idx1") && index < 0) {
      index = at + 8;
      indexBytes = size;
    }
  }
  // Stream numbers above 99 cannot be spelled in two digits.
  if (stream < 0 || stream > 99 || index < 0) return false;
  // The index is read in blocks; each 16-byte entry is the chunk's id, its
  // flags, offset and size.
  constexpr uint32_t kKeyFrame = 0x10;
  const char digits[2] = {char('0' + stream / 10), char('0' + stream % 10)};
  // A block holds 4096 index entries.
  std::vector<uint8_t> block(16 * 4096);
  int32_t frame = 0;
  for (int64_t at = 0; at + 16 <= indexBytes && frame < length;) {
    // n is rounded down to whole 16-byte entries.
    const int64_t n = std::min<int64_t>(int64_t(block.size()), (indexBytes - at) / 16 * 16);
    s.SetPosition(index + at);
    // On a short read the walk stops, and the frames counted so far stand.
    if (s.Read(block.data(), int(n)) != n) break;
    for (int64_t e = 0; e < n && frame < length; e += 16) {
      const uint8_t* entry = block.data() + e;
      if (entry[0] != uint8_t(digits[0]) || entry[1] != uint8_t(digits[1]) || entry[2] != 'd' ||
          (entry[3] != 'b' && entry[3] != 'c'))
        continue;
      // The frame number is the count of this stream's picture entries seen so far.
      if (entry[4] & kKeyFrame) keys.push_back(frame);
      ++frame;
    }
    at += n;
  }
  // True only when at least one picture entry was found.
  return frame > 0;
}
