// The frame image codec on raw byte buffers: the word run-length code, the
// word and extended layouts, colour reduction and the indexed picture. No
// framework streams or bitmaps here (FrameCodecStreams.cpp adds those), so the
// benchmarks, fuzzers and the command-line tool can call it directly.
//
// Every length read from an image is checked before use and every decoded size
// is counted before anything is allocated for it.
#include "FrameCodec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "BmpHeader.h"
#include "ByteReader.h"
#include "ByteWriter.h"
#include "FrameCodecDeflate.h"
#include "ScreenDeflate.h"  // screenAdler32, VIDORRA_SSE2

#if defined(__SSE2__) || defined(VIDORRA_SSE2)
#include <emmintrin.h>
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the codec reads and writes little-endian words in place"
#endif

namespace {

const char* const kMsgInflate = "高度无损解压缩出错";
const char* const kMsgRawOverflow = "解压缩1出错";

inline uint16_t word(const uint8_t* p, std::size_t i) {
  uint16_t v;
  std::memcpy(&v, p + 2 * i, 2);
  return v;
}

// Whether two zero words follow each other among the four at p (where a run
// token could start): the top bit of every zero word, and of its neighbour.
inline bool zeroPairIn(const uint8_t* p) {
  uint64_t q;
  std::memcpy(&q, p, 8);
  const uint64_t low = 0x7FFF7FFF7FFF7FFFull;
  const uint64_t zero = ~(((q & low) + low) | q) & ~low;
  return (zero & (zero >> 16)) != 0;
}

// Whether two zero words follow each other starting at any of the eight
// words at p: words 0..8 are read.
inline bool zeroPairIn8(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i none = _mm_setzero_si128();
  const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), none);
  const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), none);
  return _mm_movemask_epi8(_mm_and_si128(a, b)) != 0;
#else
  uint64_t q0, q1;
  std::memcpy(&q0, p, 8);
  std::memcpy(&q1, p + 8, 8);
  const uint64_t low = 0x7FFF7FFF7FFF7FFFull;
  const uint64_t z0 = ~(((q0 & low) + low) | q0) & ~low;  // the top bit of every zero word
  const uint64_t z1 = ~(((q1 & low) + low) | q1) & ~low;
  // Pairs inside each half, word 3 with 4, and word 7 with 8.
  return ((z0 & (z0 >> 16)) | (z1 & (z1 >> 16)) | ((z0 >> 48) & z1)) != 0 ||
         ((z1 >> 63) != 0 && word(p, 8) == 0);
#endif
}

// Decodes the tokens from word i on into out (at most outWords words, from
// word o on); i and o are left after what was decoded. Word 0 of a stream
// (always a literal) is the caller's. With `last`, n is the stream's end;
// otherwise more tokens follow the n words at hand, and only the tokens
// whose four words are all there are decoded (a token is decided by at most
// its next four words), so that the next call goes on where this one
// stopped with the same result as one pass over the whole stream.
void rleDecodeFrom(const uint8_t* tokens, std::size_t n, bool last, uint16_t* out, std::size_t outWords,
                   std::size_t& at, std::size_t& written) {
  // In registers: the copies below may write anywhere as far as the
  // compiler knows.
  std::size_t i = at, o = written;
  const std::size_t stop = last ? n : (n > 3 ? n - 3 : 0);  // where the next token may start
  while (i < stop && o < outWords) {
    if (word(tokens, i) == 0 && i + 1 < n && word(tokens, i + 1) == 0) {
      if (i + 4 <= n && word(tokens, i + 2) != 0) {
        const std::size_t c = std::min<std::size_t>(word(tokens, i + 2), outWords - o);
        std::fill_n(out + o, c, word(tokens, i + 3));
        o += c;
        i += 4;
      } else {
        out[o++] = 0;
        ++i;
      }
      continue;
    }
    // Literals: eight words a step while no run can start among them (32-bit
    // pictures are mostly literals), then three while four words hold no
    // pair; the fourth word of such a step is stored too and written again
    // by the next.
    while (i + 17 <= n && o + 16 <= outWords && !zeroPairIn8(tokens + 2 * i) && !zeroPairIn8(tokens + 2 * i + 16)) {
      std::memcpy(out + o, tokens + 2 * i, 32);
      i += 16;
      o += 16;
    }
    while (i + 9 <= n && o + 8 <= outWords && !zeroPairIn8(tokens + 2 * i)) {
      std::memcpy(out + o, tokens + 2 * i, 16);
      i += 8;
      o += 8;
    }
    while (i + 4 <= n && o + 4 <= outWords && !zeroPairIn(tokens + 2 * i)) {
      std::memcpy(out + o, tokens + 2 * i, 8);
      i += 3;
      o += 3;
    }
    if (i < stop && o < outWords && !(word(tokens, i) == 0 && i + 1 < n && word(tokens, i + 1) == 0))
      out[o++] = word(tokens, i++);
  }
  at = i;
  written = o;
}

// zlib never expands by more than this ratio; a stored rleLength beyond it
// cannot be honest.
constexpr std::size_t kMaxInflateRatio = 1032;

// The zlib stream of the tokens, appended to out; large token streams are
// deflated in slices side by side (FrameCodecDeflate.h), still one stream
// at the same level. False when zlib fails.
bool appendCompressed(const uint16_t* tokens, std::size_t count, int level, DeflateWith with,
                      std::vector<uint8_t>& out) {
  return deflateToZlib(reinterpret_cast<const uint8_t*>(tokens), count * 2, level, out, with);
}

// The screen deflate encoder for pictures of 24 and 32 bits a pixel (see
// FrameCodecDeflate.h), zlib for the rest.
DeflateWith deflateFor(int bitCount) {
  return bitCount >= 24 ? DeflateWith::Screen : DeflateWith::Zlib;
}

// Token payload for a word-layout type or an extended mode: the tokens as they
// are (1, 10) or int32 rleLength and the zlib stream (2, 20 level 9; 3, 30
// level 5). False when the compressor fails.
bool appendPayload(const uint16_t* tokens, std::size_t count, int kind, DeflateWith with,
                   std::vector<uint8_t>& out) {
  if (kind == 1) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(tokens);
    out.insert(out.end(), p, p + count * 2);
    return true;
  }
  ByteWriter w(out);
  if (!w.length(count * 2).ok()) return false;
  return appendCompressed(tokens, count, kind == 2 ? 9 : 5, with, out);
}

// Room for the tokens of one encode. A thread keeps its buffer for the next
// frame: a full-screen 32-bit picture needs 6 MB, and fresh memory costs more
// to touch under Wine than the run-length pass that fills it. Buffers above
// kKeptTokenBytes are the caller's alone and go when it ends.
constexpr std::size_t kKeptTokenBytes = 64u << 20;
// The same for the pictures a thread's decoder keeps between calls.
constexpr std::size_t kKeptDecodeBytes = 64u << 20;

class TokenRoom {
public:
  explicit TokenRoom(std::size_t words) {
    static thread_local std::unique_ptr<uint16_t[]> kept;
    static thread_local std::size_t keptWords = 0;
    if (words * 2 > kKeptTokenBytes) {
      own_.reset(new uint16_t[words]);
      at_ = own_.get();
      return;
    }
    if (keptWords < words) {
      kept.reset();
      keptWords = 0;
      kept.reset(new uint16_t[words]);
      keptWords = words;
    }
    at_ = kept.get();
  }
  uint16_t* get() const { return at_; }

private:
  std::unique_ptr<uint16_t[]> own_;
  uint16_t* at_;
};

// Inflates a stored token stream: int32 rleLength then zlib data. The result
// must be exactly rleLength bytes, as the encoder wrote it.
bool inflateTokens(const uint8_t* data, std::size_t size, std::vector<uint8_t>& tokens) {
  ByteReader r(data, size);
  int32_t rleLength;
  if (!r.i32(rleLength) || rleLength <= 0) return false;
  const std::size_t packed = r.left();
  if (static_cast<std::size_t>(rleLength) > kMaxFrameImageBytes ||
      static_cast<std::size_t>(rleLength) > packed * kMaxInflateRatio + 64)
    return false;
  tokens.resize(static_cast<std::size_t>(rleLength) + 1);
  uLongf destLen = static_cast<uLongf>(tokens.size());
  if (uncompress(tokens.data(), &destLen, r.here(), static_cast<uLong>(packed)) != Z_OK ||
      destLen != static_cast<uLongf>(rleLength))
    return false;
  tokens.resize(destLen);
  return true;
}

// Decodes a token stream that must form a BMP file image of at most maxBytes.
// Returns 1, -1 for damage, -2 when the words would pass maxBytes. A buffer
// that already has room for what the headers promise (a run of frames of one
// size) takes the words in one pass, bounded by that room; otherwise the
// words are counted first, so damaged headers never make us allocate what
// the tokens cannot fill.
int tokensToBmp(const uint8_t* tokens, std::size_t tokenBytes, std::size_t maxBytes,
                std::vector<uint8_t>& bmp) {
  const std::size_t n = tokenBytes / 2;
  uint16_t head[64] = {};
  const std::size_t headWords = rleDecodeWords(tokens, n, head, 64);
  BmpShape shape;
  const bool shaped = readBmpShape(reinterpret_cast<const uint8_t*>(head), headWords * 2, shape);
  // A BMP file image is even in length (the codec drops an odd last byte);
  // anything far beyond what the headers describe is not a frame of ours.
  const std::size_t room = shaped ? std::min(shape.needed + 65536, maxBytes) / 2 : 0;  // words
  if (!shaped || bmp.capacity() < room * 2 + 2) {
    const std::size_t count = rleDecodedCount(tokens, n);
    if (count > maxBytes / 2) return -2;
    if (!shaped || count * 2 < (shape.needed & ~std::size_t(1)) || count * 2 > shape.needed + 65536) return -1;
    bmp.reserve(room * 2 + 2);
  }
  bmp.resize(std::max(room * 2 + 2, shape.needed));
  const std::size_t count = rleDecodeWords(tokens, n, reinterpret_cast<uint16_t*>(bmp.data()), room + 1);
  const std::size_t got = count * 2;
  if (count > room || got < (shape.needed & ~std::size_t(1)))
    return rleDecodedCount(tokens, n) > maxBytes / 2 ? -2 : -1;
  bmp.resize(std::max(got, shape.needed));
  if (got < bmp.size()) std::memset(bmp.data() + got, 0, bmp.size() - got);
  return 1;
}

struct ColourTables {
  std::array<uint16_t, 256> c64{};
  std::array<uint16_t, 256> c8{};
  ColourTables() {
    static const uint16_t rb[4] = {0, 10, 21, 31};
    static const uint16_t g[4] = {0, 21, 42, 63};
    for (int r = 0; r < 4; ++r)
      for (int gg = 0; gg < 4; ++gg)
        for (int b = 0; b < 4; ++b)
          c64[r * 64 + gg * 16 + b * 4] =
              static_cast<uint16_t>(rb[r] << 11 | g[gg] << 5 | rb[b]);
    for (int r = 0; r < 2; ++r)
      for (int gg = 0; gg < 2; ++gg)
        for (int b = 0; b < 2; ++b)
          c8[r * 128 + gg * 32 + b * 8] =
              static_cast<uint16_t>((r ? 0xF800 : 0) | (gg ? 0x07E0 : 0) | (b ? 0x001F : 0));
  }
};
const ColourTables& tables() {
  static const ColourTables t;
  return t;
}

// Indexed picture (modes 10, 20, 30) to a 16-bit BMP file image.
int indexedToBmp(const uint8_t* tokens, std::size_t tokenBytes, std::size_t rawLength,
                 std::vector<uint8_t>& bmp) {
  const std::size_t n = tokenBytes / 2;
  const std::size_t count = rleDecodedCount(tokens, n);
  if (count > rawLength / 2) return -2;
  std::vector<uint8_t> indexed(count * 2);
  rleDecodeWords(tokens, n, reinterpret_cast<uint16_t*>(indexed.data()), count);
  ByteReader r(indexed.data(), indexed.size());
  int16_t width, height, zero, depth;
  if (!r.i16(width) || !r.i16(height) || !r.i16(zero) || !r.i16(depth)) return -1;
  if (width <= 0 || height <= 0) return -1;
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (r.left() < w * h) return -1;
  const std::size_t stride = (2 * w + 3) & ~std::size_t(3);
  const std::size_t total = 66 + stride * h;
  if (total > kMaxFrameImageBytes) return -1;
  bmp.assign(total, 0);
  buildBmpHeader(width, height, bmp.data());
  const uint16_t* table = depth == 64 ? tables().c64.data() : tables().c8.data();
  const uint8_t* src = r.here();
  for (std::size_t y = 0; y < h; ++y) {
    uint8_t* row = bmp.data() + 66 + y * stride;
    const uint8_t* in = src + y * w;
    for (std::size_t x = 0; x < w; ++x) putU16(row + 2 * x, table[in[x]]);
  }
  return 1;
}

// Inflated tokens go through a buffer of this size.
constexpr std::size_t kTokenSliceBytes = 128u << 10;

// The inflate and the token decode of a word-layout picture in one pass
// (codec types 2 and 3): the stored stream (int32 rleLength, then zlib
// data) is inflated a slice at a time and each slice's tokens are decoded
// into the picture while they are still in the cache, the Adler-32 summed
// on the way (screenAdler32). It
// takes only a picture whose buffer already has room for what its headers
// promise (a run of frames of one size), and accepts exactly what
// inflateTokens and tokensToBmp accept, with the same bytes. 1 when the
// picture was decoded; 0 when it was not (bmp in any state): the caller
// then takes the whole road, which also tells what is damaged.
int streamTokensToBmp(const uint8_t* data, std::size_t size, std::size_t maxBytes, std::vector<uint8_t>& bmp) {
  ByteReader r(data, size);
  int32_t rleLength;
  if (!r.i32(rleLength) || rleLength <= 0) return 0;
  const std::size_t packed = r.left();
  const std::size_t length = static_cast<std::size_t>(rleLength);
  if (length > kMaxFrameImageBytes || length > packed * kMaxInflateRatio + 64 || packed < 6) return 0;
  // The zlib header as zlib checks it: deflate with at most a 32 KiB window,
  // the check bits, no preset dictionary.
  const uint8_t* z = r.here();
  if ((z[0] & 15) != 8 || (z[0] >> 4) > 7 || (z[0] * 256 + z[1]) % 31 != 0 || (z[1] & 0x20)) return 0;

  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return 0;
  struct Ender {
    z_stream& s;
    ~Ender() { inflateEnd(&s); }
  } ender{s};
  s.next_in = const_cast<Bytef*>(z + 2);
  s.avail_in = static_cast<uInt>(packed - 2);

  static thread_local std::unique_ptr<uint8_t[]> keptSlice;
  if (!keptSlice) keptSlice.reset(new uint8_t[kTokenSliceBytes]);
  uint8_t* const slice = keptSlice.get();
  std::size_t have = 0;  // bytes in the slice buffer
  std::size_t total = 0;
  uint32_t adler = 1;
  std::size_t i = 0, o = 0;  // token word in the buffer, word of the picture
  uint16_t* out = nullptr;
  std::size_t room = 0, needed = 0;  // words; bytes
  for (;;) {
    s.next_out = slice + have;
    s.avail_out = static_cast<uInt>(kTokenSliceBytes - have);
    const int rc = inflate(&s, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return 0;
    const std::size_t got = kTokenSliceBytes - have - s.avail_out;
    adler = screenAdler32(adler, slice + have, got);
    total += got;
    have += got;
    if (total > length) return 0;
    const bool last = rc == Z_STREAM_END;
    const std::size_t n = have / 2;
    if (!out) {
      // The first slice holds the headers (64 words take at most 64 tokens).
      if (n == 0) return 0;
      uint16_t head[64] = {word(slice, 0)};
      std::size_t hi = 1, ho = 1;
      rleDecodeFrom(slice, n, last, head, 64, hi, ho);
      if (ho < 64 && !last) return 0;
      BmpShape shape;
      if (!readBmpShape(reinterpret_cast<const uint8_t*>(head), ho * 2, shape)) return 0;
      room = std::min(shape.needed + 65536, maxBytes) / 2;
      needed = shape.needed;
      if (bmp.capacity() < room * 2 + 2) return 0;
      bmp.resize(std::max(room * 2 + 2, needed));
      out = reinterpret_cast<uint16_t*>(bmp.data());
      out[0] = word(slice, 0);
      i = o = 1;
    }
    rleDecodeFrom(slice, n, last, out, room + 1, i, o);
    if (last) break;
    if (o > room || got == 0) return 0;
    // The words of a token not yet whole (and an odd byte) go to the front.
    have -= 2 * i;
    std::memmove(slice, slice + 2 * i, have);
    i = 0;
  }
  // The stream's end: its length, then zlib's check value (big-endian).
  if (total != length || s.avail_in < 4) return 0;
  const uint8_t* check = s.next_in;
  if ((uint32_t(check[0]) << 24 | uint32_t(check[1]) << 16 | uint32_t(check[2]) << 8 | check[3]) != adler)
    return 0;
  const std::size_t bytes = o * 2;
  if (o > room || bytes < (needed & ~std::size_t(1))) return 0;
  bmp.resize(std::max(bytes, needed));
  if (bytes < bmp.size()) std::memset(bmp.data() + bytes, 0, bmp.size() - bytes);
  return 1;
}

// The token payload of a word-layout type or an extended mode to a BMP file
// image: the tokens as stored (kind 1) or inflated (2, 3) into `inflated`,
// then the indexed picture or the words of at most maxBytes. 1, -1 for
// damage, -2 when the words would pass maxBytes. Both vectors may come with
// the capacity of an earlier image: a frame of the same size is then decoded
// without allocating or clearing anything.
int payloadToBmp(const uint8_t* payload, std::size_t size, int kind, bool indexed,
                 std::size_t maxBytes, std::vector<uint8_t>& inflated, std::vector<uint8_t>& bmp) {
  if (kind != 1 && !indexed && streamTokensToBmp(payload, size, maxBytes, bmp) == 1) return 1;
  const uint8_t* tokens = payload;
  std::size_t tokenBytes = size;
  if (kind != 1) {
    if (!inflateTokens(payload, size, inflated)) return -1;
    tokens = inflated.data();
    tokenBytes = inflated.size();
  }
  if (indexed) return indexedToBmp(tokens, tokenBytes, maxBytes, bmp);
  const int rc = tokensToBmp(tokens, tokenBytes, maxBytes, bmp);
  // The next picture of this size streams its tokens: their whole buffer is
  // not needed again.
  if (kind != 1) std::vector<uint8_t>().swap(inflated);
  return rc;
}

// Colour level masks of a 16-bit picture, levels 0..7.
const uint16_t kMask16[8] = {0xFFFF, 0xF79E, 0xF79E, 0xE71C, 0xE71C, 0xC618, 0xC618, 0x8410};

void maskWords(uint8_t* pixels, std::size_t bytes, uint32_t mask) {
  // The pixel area is whole 32-bit words (rows are padded to 4 bytes); the
  // padding is masked too, as stored recordings were.
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    std::memcpy(&v, pixels + i, 4);
    v &= mask;
    std::memcpy(pixels + i, &v, 4);
  }
}

}  // namespace

// ---- word run-length code ----------------------------------------------------

namespace {

#ifdef VIDORRA_SSE2
// Literals eight words a step while none of words i..i+7 equals its
// successor (i + 7 is not the last word); returns where it stopped.
VIDORRA_SSE2 std::size_t literalsSse2(const uint8_t* words, std::size_t n, std::size_t i,
                                      std::size_t until, uint16_t*& out) {
  while (i + 9 <= n && i + 8 <= until) {
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * i));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 2 * i + 2));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(q, r))) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), q);
    out += 8;
    i += 8;
  }
  return i;
}

#endif

// The tokens of words[i, n) from word i on (not a forced literal), for as
// long as the next token starts before `until`; returns where it starts. A
// run that starts before `until` may end beyond it. Each choice looks only
// at the words from its own on, so a sequence coded in such pieces gives the
// tokens of one piece.
std::size_t rleEncodeSpan(const uint8_t* words, std::size_t n, std::size_t i, std::size_t until,
                          uint16_t*& out) {
#ifdef VIDORRA_SSE2
  const bool sse2 = cpuHasSse2();
#endif
  while (i < until) {
#ifdef VIDORRA_SSE2
    if (sse2) i = literalsSse2(words, n, i, until, out);
#endif
    // Stretches where no word equals the next (32-bit pixels, whose two
    // halves differ, and noise) are literals: four words per step while none
    // of words i..i+3 equals its successor (i + 3 is not the last word, which
    // always ends in a run).
    while (i + 5 <= n && i + 4 <= until) {
      uint64_t q, r;
      std::memcpy(&q, words + 2 * i, 8);
      std::memcpy(&r, words + 2 * i + 2, 8);
      const uint64_t d = q ^ r;  // a zero lane: an equal neighbour
      if ((d - 0x0001000100010001ull) & ~d & 0x8000800080008000ull) break;
      std::memcpy(out, words + 2 * i, 8);
      out += 4;
      i += 4;
    }
    if (i >= until) break;
    const uint16_t v = word(words, i);
    if (i + 1 == n || v == word(words, i + 1)) {
      const std::size_t limit = std::min(n, i + 65535);
      std::size_t j = i + 1;
      // Long flat areas dominate screen pictures: compare four words at a time.
      uint64_t pattern = v * 0x0001000100010001ull;
      while (j + 4 <= limit) {
        uint64_t q;
        std::memcpy(&q, words + 2 * j, 8);
        if (q != pattern) break;
        j += 4;
      }
      while (j < limit && word(words, j) == v) ++j;
      out[0] = 0;
      out[1] = 0;
      out[2] = static_cast<uint16_t>(j - i);
      out[3] = v;
      out += 4;
      i = j;
    } else {
      *out++ = v;
      ++i;
    }
  }
  return i;
}

}  // namespace

std::size_t rleEncodeWords(const uint8_t* words, std::size_t n, bool firstLiteral, uint16_t* dst) {
  uint16_t* out = dst;
  std::size_t i = 0;
  if (firstLiteral && n > 0) {
    *out++ = word(words, 0);
    i = 1;
  }
  rleEncodeSpan(words, n, i, n, out);
  return static_cast<std::size_t>(out - dst);
}

namespace {

// The tokens of the sequence a then b as far as a goes (word 0 a literal; a
// run that starts in a may go on into b); returns where in b the next token
// starts. b must not be empty.
std::size_t rleEncodeHead(const uint8_t* a, std::size_t na, const uint8_t* b, std::size_t nb,
                          uint16_t*& out) {
  if (na == 0) {
    *out++ = word(b, 0);
    return 1;
  }
  const std::size_t n = na + nb;
  auto at = [&](std::size_t i) { return i < na ? word(a, i) : word(b, i - na); };
  *out++ = at(0);
  std::size_t i = 1;
  while (i < na) {
    const uint16_t v = at(i);
    if (v == at(i + 1)) {
      const std::size_t limit = std::min(n, i + 65535);
      std::size_t j = i + 1;
      while (j < limit && at(j) == v) ++j;
      out[0] = 0;
      out[1] = 0;
      out[2] = static_cast<uint16_t>(j - i);
      out[3] = v;
      out += 4;
      i = j;
    } else {
      *out++ = v;
      ++i;
    }
  }
  return i - na;
}

}  // namespace

std::size_t rleEncodeJoined(const uint8_t* a, std::size_t na, const uint8_t* b, std::size_t nb,
                            uint16_t* dst) {
  if (nb == 0) return rleEncodeWords(a, na, true, dst);
  uint16_t* out = dst;
  rleEncodeSpan(b, nb, rleEncodeHead(a, na, b, nb, out), nb, out);
  return static_cast<std::size_t>(out - dst);
}

// A run token can only start at two zero words in a row; every other word is
// a literal. The decoders go through literals three words a step while four
// words hold no such pair.
std::size_t rleDecodedCount(const uint8_t* tokens, std::size_t n) {
  if (n == 0) return 0;
  std::size_t count = 1, i = 1;
  while (i < n) {
    if (word(tokens, i) == 0 && i + 1 < n && word(tokens, i + 1) == 0) {
      if (i + 4 <= n && word(tokens, i + 2) != 0) {
        count += word(tokens, i + 2);
        i += 4;
      } else {
        ++count;
        ++i;
      }
      continue;
    }
    while (i + 4 <= n && !zeroPairIn(tokens + 2 * i)) {
      i += 3;
      count += 3;
    }
    if (i < n && !(word(tokens, i) == 0 && i + 1 < n && word(tokens, i + 1) == 0)) {
      ++count;
      ++i;
    }
  }
  return count;
}

std::size_t rleDecodeWords(const uint8_t* tokens, std::size_t n, uint16_t* out,
                           std::size_t outWords) {
  if (n == 0 || outWords == 0) return 0;
  out[0] = word(tokens, 0);
  std::size_t i = 1, o = 1;
  rleDecodeFrom(tokens, n, true, out, outWords, i, o);
  return o;
}

// ---- headers and tables -----------------------------------------------------

uint16_t reducedColour(int depth, uint8_t index) {
  return depth == 64 ? tables().c64[index] : tables().c8[index];
}

bool readBmpShape(const uint8_t* bmp, std::size_t size, BmpShape& shape) {
  ByteReader r(bmp, size);
  uint8_t b, m;
  uint32_t fileSize, reserved, offset, infoSize;
  int32_t width, height;
  uint16_t planes, bits;
  if (!r.u8(b) || !r.u8(m) || b != 'B' || m != 'M') return false;
  if (!r.u32(fileSize) || !r.u32(reserved) || !r.u32(offset) || !r.u32(infoSize)) return false;
  if (!r.i32(width) || !r.i32(height) || !r.u16(planes) || !r.u16(bits)) return false;
  if (infoSize < 40 || infoSize > 124 || offset < 14 + infoSize) return false;
  if (width <= 0 || height <= 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t needed = uint64_t(offset) + stride * uint64_t(height);
  if (needed > kMaxFrameImageBytes) return false;
  shape.width = width;
  shape.height = height;
  shape.bitCount = bits;
  shape.pixelOffset = offset;
  shape.stride = static_cast<uint32_t>(stride);
  shape.needed = static_cast<std::size_t>(needed);
  return true;
}

// ---- encoders ---------------------------------------------------------------

int encodeFrameImageParts(const uint8_t* header, std::size_t headerSize, const uint8_t* pixels,
                          std::size_t pixelSize, int codecType, std::vector<uint8_t>& out) {
  if (codecType < 1 || codecType > 3 || headerSize % 2 != 0 ||
      pixelSize > kMaxFrameImageBytes - std::min(headerSize, kMaxFrameImageBytes))
    return -1;
  const std::size_t nh = headerSize / 2, np = pixelSize / 2;
  TokenRoom tokens(rleMaxTokens(nh + np));
  const std::size_t count = rleEncodeJoined(header, nh, pixels, np, tokens.get());
  // The picture's depth: biBitCount at byte 28 of the BMP the two parts make.
  auto byteAt = [&](std::size_t i) { return i < headerSize ? header[i] : pixels[i - headerSize]; };
  const int bitCount = headerSize + pixelSize >= 30 ? byteAt(28) | byteAt(29) << 8 : 0;
  const std::size_t start = out.size();
  ByteWriter w(out);
  const std::size_t length = w.placeI32();
  if (!appendPayload(tokens.get(), count, codecType, deflateFor(bitCount), out) ||
      !w.patchLength(length)) {
    out.resize(start);
    return -1;
  }
  return 1;
}

namespace {

constexpr std::size_t kNoDifference = ~std::size_t(0);

#ifdef VIDORRA_SSE2
VIDORRA_SSE2 std::size_t firstDifferenceSse2(const uint8_t* a, const uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    for (std::size_t k = 16; k < 64; k += 16)
      eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + k)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + k))));
    if (_mm_movemask_epi8(eq) != 0xFFFF) break;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return kNoDifference;
}
#endif

// The first byte where a and b differ, or kNoDifference (memcmp does not
// say where).
std::size_t firstDifference(const uint8_t* a, const uint8_t* b, std::size_t n) {
#ifdef VIDORRA_SSE2
  if (cpuHasSse2()) return firstDifferenceSse2(a, b, n);
#endif
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    if (getU32(a + i) != getU32(b + i)) break;
  for (; i < n; ++i)
    if (a[i] != b[i]) return i;
  return kNoDifference;
}

}  // namespace

// The bands of the pixel words (kEncoderBandBytes each): band k's part is
// the tokens that start in it (band 0's begins with the header's), so a run
// that crosses into the next band belongs to the band it starts in. A part
// depends on the words from its first token's start up to and with the
// word where the next part starts: when that start is where it was and
// none of those words changed since the last picture, the part is the same
// and its deflate bytes are taken over without coding the band again.
struct FrameImageEncoder::State {
  std::unique_ptr<uint16_t[]> tokens;  // of the header and the bands coded again
  std::size_t tokenWords = 0;
  std::vector<uint8_t> header, pixels;  // the last picture
  bool valid = false;
  std::vector<std::size_t> starts;   // per band, where in the pixel words its first token starts
  std::vector<std::size_t> changed;  // per band, its first word that changed, or kNoDifference
  std::vector<DeflatePart> parts;
};

FrameImageEncoder::FrameImageEncoder() : state_(new State) {}
FrameImageEncoder::~FrameImageEncoder() = default;

int FrameImageEncoder::encode(const uint8_t* header, std::size_t headerSize, const uint8_t* pixels,
                              std::size_t pixelSize, int codecType, std::vector<uint8_t>& out) {
  kept_ = bands_ = 0;
  const bool sane = headerSize % 2 == 0 && headerSize + pixelSize >= 30 && pixelSize >= 2 &&
                    pixelSize <= kMaxFrameImageBytes - std::min(headerSize, kMaxFrameImageBytes);
  if (codecType != 3 || !sane) return encodeFrameImageParts(header, headerSize, pixels, pixelSize, codecType, out);
  auto byteAt = [&](std::size_t i) { return i < headerSize ? header[i] : pixels[i - headerSize]; };
  const DeflateWith with = deflateFor(byteAt(28) | byteAt(29) << 8);

  State& st = *state_;
  const std::size_t nh = headerSize / 2, np = pixelSize / 2;
  const std::size_t band = kEncoderBandBytes / 2, n = (np - 1) / band + 1;
  const std::size_t start = out.size();
  try {
    const bool like = st.valid && st.header.size() == headerSize && st.pixels.size() == pixelSize &&
                      st.parts.size() == n &&
                      (headerSize == 0 || std::memcmp(st.header.data(), header, headerSize) == 0);
    st.changed.resize(n);
    st.starts.resize(n);
    st.parts.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t from = k * band, to = std::min(np, from + band);
      const std::size_t d = like ? firstDifference(st.pixels.data() + 2 * from, pixels + 2 * from, 2 * (to - from))
                                 : 0;
      st.changed[k] = d == kNoDifference ? d : from + d / 2;
    }
    const std::size_t need = rleMaxTokens(nh + np);
    if (st.tokenWords < need) {
      st.tokens.reset();
      st.tokenWords = 0;
      st.tokens.reset(new uint16_t[need]);
      st.tokenWords = need;
    }
    uint16_t* const tokens = st.tokens.get();
    uint16_t* at = tokens;
    std::size_t p = rleEncodeHead(header, nh, pixels, np, at);
    std::size_t words = 0;
    int kept = 0;
    for (std::size_t k = 0; k < n; ++k) {
      DeflatePart& part = st.parts[k];
      const std::size_t next = k + 1 < n ? st.starts[k + 1] : np;
      const bool same = like && p == st.starts[k] && st.changed[k] == kNoDifference &&
                        (k + 1 == n || st.changed[k + 1] > next);
      if (same) {
        part.redo = false;
        p = next;
        ++kept;
      } else {
        uint16_t* const first = k == 0 ? tokens : at;
        st.starts[k] = p;
        const std::size_t until = std::min(np, (k + 1) * band);
        if (p < until) p = rleEncodeSpan(pixels, np, p, until, at);
        part.begin = reinterpret_cast<const uint8_t*>(first);
        part.length = 2 * static_cast<std::size_t>(at - first);
        part.redo = true;
      }
      words += part.length / 2;
    }
    st.valid = false;  // until the parts and the pixels they were made of agree again
    ByteWriter w(out);
    const std::size_t length = w.placeI32();
    if (!w.length(words * 2).ok() || !deflateParts(st.parts, with, out) || !w.patchLength(length)) {
      out.resize(start);
      return -1;
    }
    if (!like) {
      st.header.assign(header, header + headerSize);
      st.pixels.assign(pixels, pixels + pixelSize);
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        if (st.changed[k] == kNoDifference) continue;
        const std::size_t from = 2 * k * band, to = k + 1 < n ? from + 2 * band : pixelSize;
        std::memcpy(st.pixels.data() + from, pixels + from, to - from);
      }
    }
    st.valid = true;
    kept_ = kept;
    bands_ = static_cast<int>(n);
    return 1;
  } catch (const std::bad_alloc&) {
    out.resize(start);
    st.valid = false;
    return -1;
  }
}

int encodeFrameImageBytes(const uint8_t* bmp, std::size_t size, int codecType,
                          std::vector<uint8_t>& out) {
  return encodeFrameImageParts(nullptr, 0, bmp, size, codecType, out);
}

int encodeReducedFrameBytes(const uint8_t* header, int headerLength, uint8_t* pixels, int mode,
                            bool allowIndexed, int colourLevel, std::vector<uint8_t>& out) {
  if (mode < 1 || mode > 3 || colourLevel < 0 || colourLevel > 7) return -1;
  if (!header || headerLength < 30 || !pixels) return -1;
  const int32_t width = getI32(header + 18), height = getI32(header + 22);
  const int bits = getU16(header + 28);
  if (width <= 0 || height <= 0) return -1;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  const uint64_t stride64 = ((uint64_t(width) * bits + 31) / 32) * 4;
  if (stride64 * uint64_t(height) + uint64_t(headerLength) > kMaxFrameImageBytes) return -1;
  const std::size_t stride = static_cast<std::size_t>(stride64);
  const std::size_t pixelBytes = stride * static_cast<std::size_t>(height);

  int depth = 0;  // 64 or 8 when the picture becomes indexed
  if (colourLevel > 0) {
    if (bits == 16) {
      maskWords(pixels, pixelBytes, kMask16[colourLevel] * 0x00010001u);
      if (allowIndexed && colourLevel >= 5) depth = colourLevel == 7 ? 8 : 64;
    } else if (bits == 24 || bits == 32) {
      maskWords(pixels, pixelBytes, (0xFFu << colourLevel & 0xFFu) * 0x01010101u);
      if (bits == 32 && allowIndexed && colourLevel >= 6) depth = colourLevel == 7 ? 8 : 64;
    }
  }
  // The indexed picture stores its size as int16.
  if (width > 32767 || height > 32767) depth = 0;

  std::vector<uint8_t> indexed;
  std::unique_ptr<TokenRoom> tokens;
  std::size_t count = 0;
  std::size_t rawLength = 0;
  if (depth) {
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t cells = (w * h + 1) & ~std::size_t(1);
    rawLength = cells + 8;
    indexed.assign(rawLength, 0);
    putU16(indexed.data(), static_cast<uint16_t>(width));
    putU16(indexed.data() + 2, static_cast<uint16_t>(height));
    putU16(indexed.data() + 6, static_cast<uint16_t>(depth));
    uint8_t* dst = indexed.data() + 8;
    for (std::size_t y = 0; y < h; ++y) {
      const uint8_t* row = pixels + y * stride;
      uint8_t* out8 = dst + y * w;  // exactly width bytes per row
      if (bits == 16) {
        for (std::size_t x = 0; x < w; ++x) {
          const uint32_t p = getU16(row + 2 * x);
          out8[x] = static_cast<uint8_t>(((p & 0xC000) | (p << 3) | (p << 7)) >> 8);
        }
      } else {
        for (std::size_t x = 0; x < w; ++x) {
          const uint32_t v = getU32(row + 4 * x);
          out8[x] = static_cast<uint8_t>((v >> 16) | (v >> 10) | (v >> 4));
        }
      }
    }
    const std::size_t n = rawLength / 2;
    tokens.reset(new TokenRoom(rleMaxTokens(n)));
    count = rleEncodeWords(indexed.data(), n, true, tokens->get());
    mode *= 10;
  } else {
    const std::size_t hn = static_cast<std::size_t>(headerLength) / 2, pn = pixelBytes / 2;
    rawLength = static_cast<std::size_t>(headerLength) + pixelBytes;
    tokens.reset(new TokenRoom(rleMaxTokens(hn) + rleMaxTokens(pn)));
    // Header and pixels are two sequences: no run crosses from one to the other.
    count = rleEncodeWords(header, hn, true, tokens->get());
    count += rleEncodeWords(pixels, pn, false, tokens->get() + count);
  }

  const int kind = depth ? mode / 10 : mode;
  // int32 length, -1, -1, mode, rawLength, payload length, payload.
  const std::size_t start = out.size();
  ByteWriter w(out);
  const std::size_t length = w.placeI32();
  w.i32(-1).i32(-1).i32(mode).length(rawLength);
  const std::size_t payloadLength = w.placeI32();
  // An indexed picture is a byte a pixel, whatever the bits it came from.
  if (!w.ok() || !appendPayload(tokens->get(), count, kind, deflateFor(depth ? 8 : bits), out) ||
      !w.patchLength(payloadLength) || !w.patchLength(length)) {
    out.resize(start);
    return -1;
  }
  return 1;
}

// ---- decoders ---------------------------------------------------------------

namespace {

// The decoders over buffers that may be reused: the result in bmp, which is
// left in any state on failure.
int decodeReducedInto(const uint8_t* payload, std::size_t payloadLength, int rawLength, int mode,
                      std::vector<uint8_t>& tokens, std::vector<uint8_t>& bmp, FormatsHost& host) {
  const int kind = mode >= 10 ? mode / 10 : mode;
  const bool indexed = mode >= 10;
  if ((mode != 1 && mode != 2 && mode != 3 && mode != 10 && mode != 20 && mode != 30) ||
      rawLength <= 0 || static_cast<std::size_t>(rawLength) > kMaxFrameImageBytes) {
    host.showMessage(kMsgInflate);
    return -1;
  }
  const int rc = payloadToBmp(payload, payloadLength, kind, indexed,
                              static_cast<std::size_t>(rawLength), tokens, bmp);
  if (rc != 1) {
    host.showMessage(rc == -2 ? kMsgRawOverflow : kMsgInflate);
    return -1;
  }
  return 1;
}

int decodeImageInto(const uint8_t* data, std::size_t size, int codecType, std::vector<uint8_t>& tokens,
                    std::vector<uint8_t>& bmp, FormatsHost& host) {
  if (size >= 8 && getI32(data) == -1 && getI32(data + 4) == -1) {
    ByteReader r(data + 8, size - 8);
    int32_t mode, rawLength, payloadLength;
    if (!r.i32(mode) || !r.i32(rawLength) || !r.length(payloadLength, r.left())) {
      host.showMessage(kMsgInflate);
      return -1;
    }
    return decodeReducedInto(r.here(), static_cast<std::size_t>(payloadLength), rawLength, mode, tokens,
                             bmp, host);
  }
  if (codecType < 1 || codecType > 3) {
    host.showMessage(kMsgInflate);
    return -1;
  }
  if (payloadToBmp(data, size, codecType, false, kMaxFrameImageBytes, tokens, bmp) != 1) {
    host.showMessage(kMsgInflate);
    return -1;
  }
  return 1;
}

}  // namespace

int decodeReducedFrameBytes(const uint8_t* payload, std::size_t payloadLength, int rawLength,
                            int mode, std::vector<uint8_t>& bmp, FormatsHost& host) {
  std::vector<uint8_t> tokens, result;
  if (decodeReducedInto(payload, payloadLength, rawLength, mode, tokens, result, host) != 1) return -1;
  bmp.swap(result);
  return 1;
}

int decodeFrameImageBytes(const uint8_t* data, std::size_t size, int codecType,
                          std::vector<uint8_t>& bmp, FormatsHost& host) {
  // The picture is decoded into the buffer the caller handed back the call
  // before, which the thread keeps: a caller that passes its last picture's
  // buffer each time decodes pictures of one size without allocating, and
  // its buffer is only swapped once the picture is whole.
  static thread_local std::vector<uint8_t> spare;
  std::vector<uint8_t> tokens;
  const int rc = decodeImageInto(data, size, codecType, tokens, spare, host);
  if (rc == 1) bmp.swap(spare);
  if (spare.capacity() > kKeptDecodeBytes) std::vector<uint8_t>().swap(spare);
  return rc == 1 ? 1 : -1;
}

int FrameImageDecoder::decode(const uint8_t* data, std::size_t size, int codecType, FormatsHost& host) {
  return decodeImageInto(data, size, codecType, tokens_, bmp_, host);
}
