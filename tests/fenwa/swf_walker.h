// A reader of SWF files for the SWF maker's tests, written from the SWF
// tables: the header, the tags frame by frame, and the few fields the tests
// look into (PlaceObject2's depth, character and translation; bitmaps
// inflated). Knows nothing of the maker.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace walker {

// One record of the movie: its code from the header's top 10 bits and its body without the header.
struct Tag {
  uint16_t code = 0;
  std::size_t offset = 0;  // of the record header in the file
  std::vector<uint8_t> body;
};

// ok is set only when every tag up to End is read and End is the last byte; tags holds every tag,
// ShowFrame and End included, while frames leaves both out, and tags after the last ShowFrame land
// in no frame.
struct Movie {
  bool ok = false;
  std::string error;
  uint8_t version = 0;
  uint32_t length = 0;
  int32_t xmax = 0, ymax = 0;  // twips
  uint16_t rate = 0, frameCount = 0;
  std::size_t tagsStart = 0;
  std::vector<Tag> tags;
  std::vector<std::vector<Tag>> frames;  // the tags before each ShowFrame
};

// Reads bits from the most significant bit of each byte; a read past the end sets bad and returns
// 0 for that field.
class BitReader {
public:
  BitReader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  uint32_t ub(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      if (pos_ / 8 >= n_) {
        bad = true;
        return 0;
      }
      v = v << 1 | ((p_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
      ++pos_;
    }
    return v;
  }
  int32_t sb(int bits) {
    // Zero bits gives 0 here, which also avoids shifting by -1 below.
    if (bits == 0) return 0;
    uint32_t v = ub(bits);
    // Sign extension: with 3 bits, 0b110 (6) has its top bit set, so v gets every bit above bit 2
    // set and becomes -2.
    if (v & (1u << (bits - 1))) v |= ~((1u << bits) - 1);
    return int32_t(v);
  }
  // Rounds up to the next byte, e.g. bit 13 to 16.
  void align() { pos_ = (pos_ + 7) / 8 * 8; }
  std::size_t byte() const { return pos_ / 8; }
  bool bad = false;

private:
  const uint8_t* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
};

inline uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift so that a byte of 0x80 or more does not
// reach an int's sign bit.
inline uint32_t u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

inline Movie read(const std::vector<uint8_t>& f) {
  Movie m;
  if (f.size() < 8 || f[0] != 'F' || f[1] != 'W' || f[2] != 'S') {
    m.error = "not an uncompressed SWF";
    return m;
  }
  m.version = f[3];
  m.length = u32(f.data() + 4);
  BitReader b(f.data() + 8, f.size() - 8);
  // The stage rectangle: n-bit signed xmin, xmax, ymin and ymax; only the two maxima are kept.
  const int n = int(b.ub(5));
  b.sb(n);
  m.xmax = b.sb(n);
  b.sb(n);
  m.ymax = b.sb(n);
  b.align();
  // The 8 fixed header bytes plus the rectangle's whole bytes.
  std::size_t at = 8 + b.byte();
  if (at + 4 > f.size()) {
    m.error = "short header";
    return m;
  }
  m.rate = u16(f.data() + at);
  m.frameCount = u16(f.data() + at + 2);
  at += 4;
  m.tagsStart = at;
  std::vector<Tag> frame;
  for (;;) {
    if (at + 2 > f.size()) {
      m.error = "tags run past the end";
      return m;
    }
    Tag t;
    t.offset = at;
    const uint16_t h = u16(f.data() + at);
    t.code = h >> 6;
    std::size_t len = h & 63;
    at += 2;
    if (len == 63) {
      if (at + 4 > f.size()) {
        m.error = "short long header";
        return m;
      }
      len = u32(f.data() + at);
      at += 4;
    }
    // Compared against the bytes left, since at + len could overflow.
    if (len > f.size() - at) {
      m.error = "tag body past the end";
      return m;
    }
    t.body.assign(f.begin() + long(at), f.begin() + long(at + len));
    at += len;
    m.tags.push_back(t);
    if (t.code == 0) break;
    if (t.code == 1) {
      m.frames.push_back(frame);
      frame.clear();
    } else {
      frame.push_back(t);
    }
  }
  if (at != f.size()) {
    m.error = "bytes after the End tag";
    return m;
  }
  m.ok = true;
  return m;
}

struct Place {
  uint8_t flags = 0;
  uint16_t depth = 0, character = 0, ratio = 0;
  bool hasMatrix = false;
  int32_t tx = 0, ty = 0;
};
// Fields follow PlaceObject2's order (character, matrix, then ratio); the matrix's scale and
// rotate pairs are read and dropped only to reach the translation.
inline Place place2(const Tag& t) {
  Place p;
  const uint8_t* b = t.body.data();
  p.flags = b[0];
  p.depth = u16(b + 1);
  std::size_t at = 3;
  if (p.flags & 0x02) {
    p.character = u16(b + at);
    at += 2;
  }
  if (p.flags & 0x04) {
    p.hasMatrix = true;
    BitReader r(b + at, t.body.size() - at);
    if (r.ub(1)) {
      const int n = int(r.ub(5));
      r.sb(n);
      r.sb(n);
    }
    if (r.ub(1)) {
      const int n = int(r.ub(5));
      r.sb(n);
      r.sb(n);
    }
    const int n = int(r.ub(5));
    p.tx = r.sb(n);
    p.ty = r.sb(n);
    r.align();
    at += r.byte();
  }
  if (p.flags & 0x10) p.ratio = u16(b + at);
  return p;
}

inline std::vector<uint8_t> inflate(const uint8_t* p, std::size_t n, std::size_t expected) {
  std::vector<uint8_t> out(expected);
  uLongf len = uLongf(expected);
  // Any zlib failure gives an empty vector, including a result larger than expected; otherwise the
  // vector shrinks to the inflated length.
  if (uncompress(out.data(), &len, p, uLong(n)) != Z_OK) return {};
  out.resize(len);
  return out;
}

}  // namespace walker
