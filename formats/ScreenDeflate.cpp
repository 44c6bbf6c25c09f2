// The screen deflate encoder: a greedy parse that looks at the pixel before
// and a short hash chain, then dynamic Huffman blocks of a fixed number of
// items each (the cut depends on the data alone), or stored blocks where
// those are smaller.
#include "ScreenDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kWindow = 32768;
constexpr unsigned kMinMatch = 4;
constexpr unsigned kMaxMatch = 258;
// A match this long ends the search, and only its last positions go into
// the table.
constexpr unsigned kLongMatch = 32;
// Candidates looked at a position, newest first.
constexpr int kSearchDepth = 4;
constexpr unsigned kHashBits = 15;
constexpr std::size_t kBlockItems = 1u << 15;
// How far before a span the table is filled before the span starts.
constexpr std::size_t kPrimeBytes = 16384;

constexpr int kLitLenCodes = 286;
constexpr int kDistCodes = 30;
constexpr int kCodeLenCodes = 19;

const uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLenOrder[kCodeLenCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                              11, 4, 12, 3, 13, 2, 14, 1, 15};

struct Tables {
  uint8_t lenCode[kMaxMatch + 1];  // length -> index into kLenBase
  uint8_t distLow[256];            // distance - 1 below 256 -> distance code
  uint8_t distHigh[256];           // (distance - 1) >> 7 from 256 on -> distance code
  Tables() {
    for (int c = 0; c < 29; ++c) {
      const int top = c == 28 ? 258 : kLenBase[c] + (1 << kLenExtra[c]) - 1;
      for (int l = kLenBase[c]; l <= top && l <= 258; ++l) lenCode[l] = uint8_t(c);
    }
    lenCode[258] = 28;  // 258 has a code of its own, not 227 + 31
    for (int c = 0; c < 30; ++c) {
      const unsigned first = kDistBase[c] - 1u, last = first + (1u << kDistExtra[c]) - 1;
      for (unsigned d = first; d <= last; ++d) {
        if (d < 256)
          distLow[d] = uint8_t(c);
        else
          distHigh[d >> 7] = uint8_t(c);
      }
    }
  }
  unsigned distCode(unsigned dist) const {
    const unsigned d = dist - 1;
    return d < 256 ? distLow[d] : distHigh[d >> 7];
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t hashOf(uint32_t v) { return (v * 0x9E3779B1u) >> (32 - kHashBits); }
inline uint32_t hashOf64(uint64_t v) { return uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits)); }

// Bytes that agree at a and b, at most limit; b after a, so b + limit is the
// farther end. kVector: 16 bytes a step with SSE2, in a caller compiled for it.
template <bool kVector>
inline unsigned matchLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    const uint64_t x = load64(a + n) ^ load64(b + n);
    if (x) return n + unsigned(__builtin_ctzll(x) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

#if defined(VIDORRA_SSE2)
template <>
VIDORRA_SSE2 inline unsigned matchLength<true>(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned n = 0;
  while (n + 16 <= limit) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n));
    const unsigned differ = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
    if (differ) return n + unsigned(__builtin_ctz(differ));
    n += 16;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}
#endif

// Items of a block: a literal byte, or 0x80000000 | length << 16 | distance.
constexpr uint32_t kMatch = 0x80000000u;

// Code lengths of at most maxBits for the frequencies, every code complete
// (at least two symbols get a length, as every inflater accepts).
void buildLengths(const uint32_t* freq, int count, int maxBits, uint8_t* lens) {
  struct Sym {
    uint32_t freq;
    uint16_t sym;
  };
  Sym syms[kLitLenCodes];
  int n = 0;
  for (int s = 0; s < count; ++s)
    if (freq[s]) syms[n++] = {freq[s], uint16_t(s)};
  std::memset(lens, 0, std::size_t(count));
  if (n < 2) {  // one code of one bit is not complete: give two symbols a bit each
    const int other = n == 1 && syms[0].sym == 0 ? 1 : 0;
    if (n == 0) lens[1] = 1;
    else lens[syms[0].sym] = 1;
    lens[other] = 1;
    return;
  }
  std::sort(syms, syms + n, [](const Sym& a, const Sym& b) {
    return a.freq != b.freq ? a.freq < b.freq : a.sym < b.sym;
  });
  // Minimum-redundancy lengths in place (Moffat and Katajainen): a[] holds
  // the weights in ascending order and ends as the lengths.
  uint32_t a[kLitLenCodes];
  for (int i = 0; i < n; ++i) a[i] = syms[i].freq;
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  a[n - 2] = 0;
  for (int next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  int avail = 1, used = 0, depth = 0, next = n - 1;
  root = n - 2;
  while (avail > 0) {
    while (root >= 0 && int(a[root]) == depth) {
      ++used;
      --root;
    }
    while (avail > used) {
      a[next--] = uint32_t(depth);
      --avail;
    }
    avail = 2 * used;
    ++depth;
    used = 0;
  }
  // Codes of each length; those beyond maxBits are moved up and the sum of
  // 2^-length brought back to 1 by lengthening the longest codes left.
  int perLength[33] = {};
  for (int i = 0; i < n; ++i) ++perLength[std::min<uint32_t>(a[i], 32)];
  for (int l = maxBits + 1; l <= 32; ++l) {
    perLength[maxBits] += perLength[l];
    perLength[l] = 0;
  }
  uint32_t total = 0;
  for (int l = 1; l <= maxBits; ++l) total += uint32_t(perLength[l]) << (maxBits - l);
  while (total != (1u << maxBits)) {
    --perLength[maxBits];
    for (int l = maxBits - 1; l > 0; --l)
      if (perLength[l]) {
        --perLength[l];
        perLength[l + 1] += 2;
        break;
      }
    --total;
  }
  // The shortest codes to the most frequent symbols.
  int at = n - 1;
  for (int l = 1; l <= maxBits; ++l)
    for (int k = perLength[l]; k > 0; --k) lens[syms[at--].sym] = uint8_t(l);
}

// Canonical codes of the lengths, bit-reversed for the LSB-first writer.
void buildCodes(const uint8_t* lens, int count, uint16_t* codes) {
  int perLength[16] = {};
  for (int s = 0; s < count; ++s) ++perLength[lens[s]];
  perLength[0] = 0;
  uint16_t next[16] = {};
  uint16_t code = 0;
  for (int l = 1; l < 16; ++l) {
    code = uint16_t((code + perLength[l - 1]) << 1);
    next[l] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int l = lens[s];
    if (!l) {
      codes[s] = 0;
      continue;
    }
    uint16_t c = next[l]++, r = 0;
    for (int b = 0; b < l; ++b) r = uint16_t(r << 1 | ((c >> b) & 1));
    codes[s] = r;
  }
}

class BitWriter {
public:
  explicit BitWriter(uint8_t* at) : at_(at) {}
  void put(uint32_t bits, unsigned n) {
    buf_ |= uint64_t(bits) << count_;
    count_ += n;
    if (count_ >= 32) {
      const uint32_t w = uint32_t(buf_);
      std::memcpy(at_, &w, 4);
      at_ += 4;
      buf_ >>= 32;
      count_ -= 32;
    }
  }
  // Pads with zero bits to a byte boundary and writes out what is held.
  void align() {
    while (count_ > 0) {
      *at_++ = uint8_t(buf_);
      buf_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    buf_ = 0;
  }
  unsigned pending() const { return count_; }
  uint8_t* at() const { return at_; }

private:
  uint8_t* at_;
  uint64_t buf_ = 0;
  unsigned count_ = 0;
};

// The code length sequence of one tree: symbols 0..18 with their extra bits.
struct CodeLenItem {
  uint8_t sym, extra;
};
int runLengths(const uint8_t* lens, int count, CodeLenItem* out) {
  int n = 0;
  for (int i = 0; i < count;) {
    const uint8_t l = lens[i];
    int run = 1;
    while (i + run < count && lens[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      while (run >= 11) {
        const int r = std::min(run, 138);
        out[n++] = {18, uint8_t(r - 11)};
        run -= r;
      }
      if (run >= 3) {
        out[n++] = {17, uint8_t(run - 3)};
        run = 0;
      }
    } else {
      out[n++] = {l, 0};
      --run;
      while (run >= 3) {
        const int r = std::min(run, 6);
        out[n++] = {16, uint8_t(r - 3)};
        run -= r;
      }
    }
    while (run-- > 0) out[n++] = {l, 0};
  }
  return n;
}

const uint8_t kCodeLenExtraBits[kCodeLenCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 2, 3, 7};

// What one thread keeps between spans: the hash table and the items of a block.
struct State {
  int32_t head[1u << kHashBits];
  int32_t prev[kWindow];  // the position before with the same hash, by position mod 32 KiB
  uint32_t items[kBlockItems];
};

State& threadState() {
  static thread_local std::unique_ptr<State> state;
  if (!state) state.reset(new State);
  return *state;
}

class SpanEncoder {
public:
  SpanEncoder(const uint8_t* src, std::vector<uint8_t>& out) : src_(src), out_(out) {}

  // Writes the block of items [0, n) over input [begin, end).
  // Not inlined into the parse, which is compiled twice (with and without
  // SSE2): a block is written once per 32768 items.
  __attribute__((noinline)) void block(const uint32_t* items, std::size_t n, std::size_t begin, std::size_t end,
                                       bool final) {
    const Tables& t = tables();
    uint32_t litFreq[kLitLenCodes] = {}, distFreq[kDistCodes] = {};
    for (std::size_t k = 0; k < n; ++k) {
      const uint32_t it = items[k];
      if (it & kMatch) {
        ++litFreq[257 + t.lenCode[(it >> 16) & 0x1FF]];
        ++distFreq[t.distCode(it & 0xFFFF)];
      } else {
        ++litFreq[it];
      }
    }
    litFreq[256] = 1;
    uint8_t litLens[kLitLenCodes], distLens[kDistCodes];
    buildLengths(litFreq, kLitLenCodes, 15, litLens);
    buildLengths(distFreq, kDistCodes, 15, distLens);
    int nLit = kLitLenCodes, nDist = kDistCodes;
    while (nLit > 257 && !litLens[nLit - 1]) --nLit;
    while (nDist > 1 && !distLens[nDist - 1]) --nDist;
    CodeLenItem seq[kLitLenCodes + kDistCodes];
    const int nSeqLit = runLengths(litLens, nLit, seq);
    const int nSeq = nSeqLit + runLengths(distLens, nDist, seq + nSeqLit);
    uint32_t clFreq[kCodeLenCodes] = {};
    for (int k = 0; k < nSeq; ++k) ++clFreq[seq[k].sym];
    uint8_t clLens[kCodeLenCodes];
    buildLengths(clFreq, kCodeLenCodes, 7, clLens);
    int nCl = kCodeLenCodes;
    while (nCl > 4 && !clLens[kCodeLenOrder[nCl - 1]]) --nCl;

    uint64_t bits = 3 + 14 + 3u * unsigned(nCl);
    for (int k = 0; k < nSeq; ++k) bits += clLens[seq[k].sym] + kCodeLenExtraBits[seq[k].sym];
    for (int s = 0; s < kLitLenCodes; ++s) bits += uint64_t(litFreq[s]) * litLens[s];
    for (int c = 0; c < 29; ++c) bits += uint64_t(litFreq[257 + c]) * kLenExtra[c];
    for (int c = 0; c < kDistCodes; ++c) bits += uint64_t(distFreq[c]) * (distLens[c] + kDistExtra[c]);
    const std::size_t raw = end - begin;
    const std::size_t chunks = std::max<std::size_t>(1, (raw + 65534) / 65535);
    const uint64_t storedBits = 8 * uint64_t(raw) + chunks * (3 + 7 + 32);
    if (storedBits <= bits) {
      stored(begin, end, final);
      return;
    }

    uint16_t litCodes[kLitLenCodes], distCodes[kDistCodes], clCodes[kCodeLenCodes];
    buildCodes(litLens, kLitLenCodes, litCodes);
    buildCodes(distLens, kDistCodes, distCodes);
    buildCodes(clLens, kCodeLenCodes, clCodes);
    BitWriter w = writer(std::size_t(bits / 8) + 16);
    w.put(final ? 5 : 4, 3);  // BFINAL, BTYPE 10
    w.put(uint32_t(nLit - 257), 5);
    w.put(uint32_t(nDist - 1), 5);
    w.put(uint32_t(nCl - 4), 4);
    for (int k = 0; k < nCl; ++k) w.put(clLens[kCodeLenOrder[k]], 3);
    for (int k = 0; k < nSeq; ++k) {
      w.put(clCodes[seq[k].sym], clLens[seq[k].sym]);
      if (kCodeLenExtraBits[seq[k].sym]) w.put(seq[k].extra, kCodeLenExtraBits[seq[k].sym]);
    }
    for (std::size_t k = 0; k < n; ++k) {
      const uint32_t it = items[k];
      if (!(it & kMatch)) {
        w.put(litCodes[it], litLens[it]);
        continue;
      }
      const unsigned len = (it >> 16) & 0x1FF, dist = it & 0xFFFF;
      const unsigned lc = t.lenCode[len], dc = t.distCode(dist);
      w.put(litCodes[257 + lc], litLens[257 + lc]);
      if (kLenExtra[lc]) w.put(len - kLenBase[lc], kLenExtra[lc]);
      w.put(distCodes[dc], distLens[dc]);
      if (kDistExtra[dc]) w.put(dist - kDistBase[dc], kDistExtra[dc]);
    }
    w.put(litCodes[256], litLens[256]);
    done(w);
  }

  // Stored blocks of input [begin, end), 65535 bytes at most each.
  __attribute__((noinline)) void stored(std::size_t begin, std::size_t end, bool final) {
    const std::size_t raw = end - begin;
    BitWriter w = writer(raw + 5 * (raw / 65535 + 1) + 16);
    do {
      const std::size_t n = std::min<std::size_t>(65535, end - begin);
      w.put(final && begin + n == end ? 1 : 0, 3);
      w.align();
      uint8_t* p = w.at();
      p[0] = uint8_t(n);
      p[1] = uint8_t(n >> 8);
      p[2] = uint8_t(~n);
      p[3] = uint8_t(~n >> 8);
      if (n) std::memcpy(p + 4, src_ + begin, n);
      w = BitWriter(p + 4 + n);
      begin += n;
    } while (begin < end);
    done(w);
  }

  // Pads the last byte: the end of a span.
  void finish() {
    if (!pendingBits_) return;
    out_.push_back(pendingByte_);
    pendingBits_ = 0;
    pendingByte_ = 0;
  }

private:
  // A writer at the end of out with room for `bytes` more, carrying the bits
  // of the last unfinished byte.
  BitWriter writer(std::size_t bytes) {
    const std::size_t used = out_.size();
    out_.resize(used + bytes + 8);
    BitWriter w(out_.data() + used);
    if (pendingBits_) w.put(pendingByte_, pendingBits_);
    return w;
  }
  // Keeps the whole bytes in out and the bits of an unfinished last byte
  // aside for the next block.
  void done(BitWriter& w) {
    const unsigned bits = w.pending();
    w.align();
    uint8_t* end = w.at();
    pendingBits_ = bits % 8;
    pendingByte_ = pendingBits_ ? *--end : 0;
    out_.resize(std::size_t(end - out_.data()));
  }

  const uint8_t* src_;
  std::vector<uint8_t>& out_;
  unsigned pendingBits_ = 0;
  uint8_t pendingByte_ = 0;
};

// The hash table with its chains: head holds the last position of each hash,
// prev the one before it. A position is always inserted with its chain link,
// and a link is followed only while it points back into the window, so what
// earlier spans left in prev is never read.
template <bool kVector>
class MatchFinder {
public:
  MatchFinder(const uint8_t* src, std::size_t to, State& st)
      : src_(src), to_(to), head_(st.head), prev_(st.prev) {
    std::memset(head_, 0xFF, sizeof st.head);
  }
  void insert(std::size_t k) {
    const uint32_t h = keyAt(k);
    prev_[k & (kWindow - 1)] = head_[h];
    head_[h] = int32_t(k);
  }
  // The longest match at i (i + kMinMatch <= to) among the pixel before and
  // the chain; inserts i. 0 when none reaches kMinMatch.
  unsigned find(std::size_t i, unsigned& dist) {
    const uint32_t cur = load32(src_ + i);
    const uint32_t h = keyAt(i);
    const unsigned limit = unsigned(std::min<std::size_t>(kMaxMatch, to_ - i));
    unsigned best = 0;
    // The pixel before (32-bit colour) repeated: flat areas end here.
    if (i >= 4 && load32(src_ + i - 4) == cur) {
      best = matchLength<kVector>(src_ + i - 4, src_ + i, limit);
      dist = 4;
    }
    int32_t c = head_[h];
    prev_[i & (kWindow - 1)] = c;
    head_[h] = int32_t(i);
    for (int depth = kSearchDepth;
         depth > 0 && best < kLongMatch && best < limit && c >= 0 && i - std::size_t(c) <= kWindow; --depth) {
      // Only a candidate that could be longer: its byte at the best length agrees.
      if (load32(src_ + c) == cur && (best < kMinMatch || src_[c + best] == src_[i + best])) {
        const unsigned l = matchLength<kVector>(src_ + c, src_ + i, limit);
        if (l > best) {
          best = l;
          dist = unsigned(i - std::size_t(c));
        }
      }
      const int32_t next = prev_[std::size_t(c) & (kWindow - 1)];
      if (next >= c) break;
      c = next;
    }
    return best >= kMinMatch ? best : 0;
  }

private:
  // The table's key at k: the hash of the 8 bytes there, two 32-bit pixels,
  // so that a chain holds the places where a pixel and the one after it
  // come again rather than every place of a common colour; near the span's
  // end, of the 4 bytes there.
  uint32_t keyAt(std::size_t k) const { return k + 8 <= to_ ? hashOf64(load64(src_ + k)) : hashOf(load32(src_ + k)); }
  const uint8_t* src_;
  std::size_t to_;
  int32_t* head_;
  int32_t* prev_;
};

}  // namespace

std::size_t screenDeflateBound(std::size_t n) { return n + 5 * (n / 65535 + 1) + n / 1024 + 64; }

namespace {

template <bool kVector>
inline bool deflateSpanWith(const uint8_t* src, std::size_t from, std::size_t to, bool last,
                            std::vector<uint8_t>& out) {
  const std::size_t start = out.size();
  try {
    State& st = threadState();
    uint32_t* items = st.items;
    MatchFinder<kVector> finder(src, to, st);
    // The table much as it would stand had the encoder come through the
    // 16 KiB before the span.
    for (std::size_t i = from > kPrimeBytes ? from - kPrimeBytes : 0; i < from && i + kMinMatch <= to; ++i)
      finder.insert(i);

    out.reserve(start + screenDeflateBound(to - from));
    SpanEncoder enc(src, out);
    std::size_t i = from, blockBegin = from, n = 0;
    while (i < to) {
      unsigned dist = 0;
      const unsigned len = i + kMinMatch <= to ? finder.find(i, dist) : 0;
      if (len) {
        items[n++] = kMatch | len << 16 | dist;
        // Every position of a short match goes into the table, the last few
        // of a long one.
        std::size_t k = len < kLongMatch ? i + 1 : i + len - 3;
        for (; k < i + len && k + kMinMatch <= to; ++k) finder.insert(k);
        i += len;
      } else {
        items[n++] = src[i];
        ++i;
      }
      if (n == kBlockItems) {
        enc.block(items, n, blockBegin, i, last && i == to);
        n = 0;
        blockBegin = i;
      }
    }
    // The span's last block; none when the items filled one right at its end.
    if (n || blockBegin == from) enc.block(items, n, blockBegin, to, last);
    if (!last) enc.stored(to, to, false);  // the empty stored block: byte-aligned, not final
    enc.finish();
  } catch (const std::bad_alloc&) {
    out.resize(start);
    return false;
  }
  return true;
}

#if defined(VIDORRA_SSE2)
// The parse with every call in it inlined, so that the match search runs
// compiled for SSE2.
VIDORRA_SSE2 __attribute__((flatten)) bool deflateSpanSse2(const uint8_t* src, std::size_t from, std::size_t to,
                                                          bool last, std::vector<uint8_t>& out) {
  return deflateSpanWith<true>(src, from, to, last, out);
}
#endif

}  // namespace

bool screenDeflateSpan(const uint8_t* src, std::size_t from, std::size_t to, bool last,
                       std::vector<uint8_t>& out) {
#if defined(VIDORRA_SSE2)
  if (cpuHasSse2()) return deflateSpanSse2(src, from, to, last, out);
#endif
  return deflateSpanWith<false>(src, from, to, last, out);
}

#if defined(__i386__) || defined(__x86_64__)

bool cpuHasSse2() {
#if defined(__SSE2__)
  return true;
#else
  static const bool has = [] {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
  }();
  return has;
#endif
}

namespace {

// Over a stretch of 16-byte blocks, byte u of block t adds its value to s1
// and (16 (T - t) - u) times its value to s2 (T blocks): the block sums
// (psadbw), their running total once a block, and the bytes weighted by u.
VIDORRA_SSE2 uint32_t adler32Sse2(uint32_t adler, const uint8_t* p, std::size_t n) {
  constexpr uint32_t kBase = 65521;
  constexpr std::size_t kBlocks = 4096;  // a stretch: the weighted sums stay below 2^32 a lane
  uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowWeights = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i highWeights = _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15);
  while (n >= 16) {
    const std::size_t blocks = std::min(n / 16, kBlocks);
    __m128i sums = zero, running = zero, weighted = zero;
    for (std::size_t t = 0; t < blocks; ++t, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
      running = _mm_add_epi64(running, sums);
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), lowWeights));
      weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), highWeights));
    }
    uint64_t a[2], r[2];
    uint32_t w[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a), sums);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r), running);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), weighted);
    const uint64_t bytes = blocks * 16;
    // The running totals count each block's sum once for itself and every
    // block after it: 16 times that is each byte's weight from its block on.
    s2 = (s2 + bytes * s1 + 16 * (r[0] + r[1]) - (uint64_t(w[0]) + w[1] + w[2] + w[3])) % kBase;
    s1 = (s1 + a[0] + a[1]) % kBase;
    n -= bytes;
  }
  for (; n > 0; --n) {
    s1 += *p++;
    s2 += s1;
  }
  return uint32_t((s2 % kBase) << 16 | (s1 % kBase));
}

}  // namespace

#else

bool cpuHasSse2() { return false; }

#endif

uint32_t screenAdler32(uint32_t adler, const uint8_t* p, std::size_t n) {
#if defined(__i386__) || defined(__x86_64__)
  if (cpuHasSse2()) return adler32Sse2(adler, p, n);
#endif
  // zlib's own sum where the processor has no vector registers.
  uLong sum = adler;
  while (n > 0) {
    const uInt part = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    sum = adler32(sum, p, part);
    p += part;
    n -= part;
  }
  return static_cast<uint32_t>(sum);
}
