// See AviCut.h.
#include "AviCut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Asks repeatedly for the next key at or after f. With keys 0, 30 and 60 and length 70, it gets 0,
// then 30 from f 1, then 60 from f 31, and stops when the answer for f 61 is below 61 or at least
// 70.
void AviKeyFrames::build(int32_t length, const std::function<int32_t(int32_t)>& nextKeyAtOrAfter) {
  frames.clear();
  for (int32_t f = 0; f < length;) {
    const int32_t k = nextKeyAtOrAfter(f);
    if (k < f || k >= length) break;
    frames.push_back(k);
    f = k + 1;
  }
}

// Gives the last key at or before n. With keys {0, 30, 60}, prev(45) is 30; it is -1 when there is
// none.
int32_t AviKeyFrames::prev(int32_t n) const {
  if (n < 0) return -1;
  auto it = std::upper_bound(frames.begin(), frames.end(), n);
  return it == frames.begin() ? -1 : *(it - 1);
}

// Gives the first key at or after n, or -1.
int32_t AviKeyFrames::next(int32_t n) const {
  auto it = std::lower_bound(frames.begin(), frames.end(), n);
  return it == frames.end() ? -1 : *it;
}

AviCutPlan planAviCut(const AviKeyFrames& keys, int32_t first, int32_t last, bool startAtKeyFrame,
                      int32_t frameCount) {
  AviCutPlan p;
  // An empty or out-of-range selection returns the plan untouched.
  if (first < 0 || last < first || last >= frameCount) return p;
  if (startAtKeyFrame) {
    // The start moves back to the key frame at or before it; with none there, the cut fails.
    first = keys.prev(first);
    if (first < 0) return p;
  }
  p.first = first;
  p.last = last;
  int32_t b = keys.next(first);
  if (b > last) b = -1;
  // With keys 0, 30 and 60, first 10 and last 50, frames 10–29 are re-encoded and copying starts
  // at 30. From 61 to 65 there is no key, so all of 61–65 is re-encoded and copyFirst is -1.
  if (b != first) p.reencodeLast = b < 0 ? last : b - 1;
  p.copyFirst = b;
  p.ok = true;
  return p;
}

namespace {

// floor(a x b / c) for c > 0, exact over 128 bits.
uint64_t mulDiv(uint64_t a, uint64_t b, uint64_t c) {
  // a x b as hi:lo.
  const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  // Splits the operands into 32-bit halves, so each partial product fits 64 bits.
  const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  uint64_t lo = (ll & 0xFFFFFFFFu) | (mid << 32);
  uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  // When hi >= c the quotient cannot fit 64 bits.
  if (hi >= c) return UINT64_MAX;  // the quotient needs more than 64 bits
  uint64_t q = 0, r = 0;
  // Long division, one bit at a time. Since r < c before each shift, one subtraction of c
  // suffices; carry catches a shifted r that passed 64 bits.
  for (int i = 127; i >= 0; --i) {
    const uint64_t bit = i >= 64 ? (hi >> (i - 64)) & 1 : (lo >> i) & 1;
    const bool carry = (r >> 63) != 0;
    r = (r << 1) | bit;
    if (carry || r >= c) {
      r -= c;
      if (i < 64) q |= uint64_t(1) << i;
    }
  }
  return q;
}

}  // namespace

// For example, with 25 fps video (rate 25, scale 1) and 44100 Hz audio (rate 44100, scale 1),
// frame 50 maps to sample 88200.
int64_t aviAudioSampleAt(const AviStreamTiming& video, const AviStreamTiming& audio, int64_t frame) {
  if (video.rate == 0 || video.scale == 0 || audio.rate == 0 || audio.scale == 0) return 0;
  // frame x vScale / vRate seconds, x aRate / aScale samples.
  const uint64_t f = uint64_t(std::min<int64_t>(std::max<int64_t>(frame, 0), int64_t(1) << 32));
  const uint64_t den = uint64_t(video.rate) * audio.scale;
  const uint64_t s = mulDiv(f * video.scale, audio.rate, den);
  // The result is capped at 2^62.
  return int64_t(std::min<uint64_t>(s, uint64_t(1) << 62));
}

std::vector<AviAudioChunk> planAviCutAudio(const AviStreamTiming& video, const AviStreamTiming& audio, int32_t first,
                                           int32_t frames) {
  std::vector<AviAudioChunk> chunks;
  if (audio.rate == 0 || audio.scale == 0 || video.rate == 0 || video.scale == 0 || first < 0 || frames <= 0)
    return chunks;
  const int64_t begin = int64_t(audio.start), end = begin + int64_t(audio.length);
  // Both ends are clamped into the stream's samples [start, start + length].
  const int64_t from = std::min(std::max(aviAudioSampleAt(video, audio, first), begin), end);
  const int64_t to = std::min(std::max(aviAudioSampleAt(video, audio, int64_t(first) + frames), begin), end);
  const int64_t count = to - from;
  if (count <= 0) return chunks;
  // One minute of audio a read; a stream of very few samples a second is
  // still read in at most 65536 pieces.
  int64_t minute = int64_t(mulDiv(60, audio.rate, audio.scale));
  // At rate 1, a minute is 60 samples; for a count of 10,000,000 the size rises to 153, and 65536
  // × 153 covers the count.
  minute = std::max<int64_t>({minute, 1, (count + 65535) / 65536});
  for (int64_t done = 0; done < count; done += minute)
    chunks.push_back({from + done, std::min(minute, count - done), done});
  return chunks;
}

namespace {
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
}  // namespace

// Puts pixels after the header, the palette and any masks. An 8-bit DIB with a 40-byte header and
// no used count gives 40 + 4 × 256 = 1064.
int64_t dibPixelOffset(const uint8_t* dib, std::size_t size) {
  if (!dib || size < 40) return -1;
  const uint32_t headerSize = u32(dib);
  if (headerSize < 40 || headerSize > size) return -1;
  const int32_t width = int32_t(u32(dib + 4)), height = int32_t(u32(dib + 8));
  const uint16_t bits = u16(dib + 14);
  const uint32_t compression = u32(dib + 16), used = u32(dib + 32);
  // A negative height marks rows stored top-down. INT32_MIN is refused because its negation
  // overflows.
  if (width <= 0 || height == 0 || height == INT32_MIN) return -1;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  uint64_t colours = used;
  if (bits <= 8) {
    if (colours == 0) colours = uint64_t(1) << bits;
    if (colours > (uint64_t(1) << bits)) return -1;
  } else if (colours > 256) {
    return -1;
  }
  uint64_t offset = headerSize + 4 * colours;
  const uint32_t kBitfields = 3;
  if (compression == kBitfields) {
    if (bits != 16 && bits != 32) return -1;
    // With a 40-byte header, the three 4-byte masks follow it; larger headers contain them.
    if (headerSize == 40) offset += 12;
  } else if (compression != 0) {
    return -1;  // decoded frames are uncompressed
  }
  // Rows are padded to 4 bytes: width 3 at 24 bits is 72 bits, giving a stride of 12.
  const uint64_t stride = ((uint64_t(width) * bits + 31) / 32) * 4;
  const uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : int64_t(height));
  // Subtracting from size keeps the bound from overflowing.
  if (offset > size || stride * rows > size - offset) return -1;
  return int64_t(offset);
}

// Fields are read little-endian from the first 14 bytes; it fails on fewer bytes or a zero
// blockAlign.
bool readAviWaveFormat(const uint8_t* data, std::size_t size, AviWaveFormat& out) {
  if (!data || size < 14) return false;
  out.formatTag = u16(data);
  out.channels = u16(data + 2);
  out.samplesPerSec = u32(data + 4);
  out.avgBytesPerSec = u32(data + 8);
  out.blockAlign = u16(data + 12);
  return out.blockAlign != 0;
}

// Turns a typed 1-based number into a 0-based frame. With 100 frames, " 12 " gives 11, while "0",
// "101", "+" and "1a" give -1.
int32_t aviTypedFrame(const std::string& text, int32_t frameCount) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == n) return -1;
  int64_t v = 0;
  for (; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
    // Checking after every digit keeps v from overflowing.
    if (v > INT32_MAX) return -1;
  }
  if (negative) v = -v;
  if (v < 1 || v > frameCount) return -1;
  return int32_t(v - 1);
}

// Rounds half up, with at least 1. Head 75, key 30 at 25 fps is 1.8 s, which gives 2.
int32_t aviCutQuestionSeconds(int32_t head, int32_t keyFrame, double framesPerSecond) {
  if (!(framesPerSecond > 0)) return 1;
  const double s = std::trunc(double(head - keyFrame) / framesPerSecond + 0.5);
  if (!(s >= 1)) return 1;
  return s > INT32_MAX ? INT32_MAX : int32_t(s);
}

namespace {
// Rounds to milliseconds, then drops the fraction; hours wrap at 24. Negative, NaN or huge inputs
// show 00:00:00.
std::string timeOfDay(double seconds) {
  if (!(seconds >= 0) || seconds > 1e12) seconds = 0;
  const int64_t ms = int64_t(std::llround(seconds * 1000));
  const int64_t s = ms / 1000;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(s / 3600 % 24), int(s / 60 % 60), int(s % 60));
  return buf;
}
}  // namespace

// Frame 1500 of 9000 at 25 fps reads "00:01:00/00:06:00".
std::string aviCutTimeText(int64_t position, int64_t frameCount, double framesPerSecond) {
  if (!(framesPerSecond > 0)) return "00:00:00/00:00:00";
  return timeOfDay(double(position) / framesPerSecond) + "/" + timeOfDay(double(frameCount) / framesPerSecond);
}
