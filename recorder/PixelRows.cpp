// Narrowing rows of captured pixels (see PixelRows.h). The vector pass keeps
// each 32-bit pixel's 5-6-5 value in the low half of its lane, sign-extended,
// so that the signed pack to 16-bit lanes keeps every bit.
#include "PixelRows.h"

#include <cstring>
#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define VIDORRA_SSE2_ROWS 1
#endif

namespace {

inline uint16_t pixelTo565(const uint8_t* p) {
  return static_cast<uint16_t>((p[2] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[0] >> 3);
}

#if defined(VIDORRA_SSE2_ROWS)
// Red and blue, masked to their high bits, meet in one multiply-add: blue
// times 4 and red times 8192 put both five places above where 5-6-5 wants
// them, where green's masked bits already are. Shifted up by 11 and back
// down by 16, the value lands in the lane's low half, sign-extended.
__attribute__((target("sse2"))) inline __m128i fourTo565(__m128i p) {
  const __m128i redBlue = _mm_set1_epi32(0x00F800F8), green = _mm_set1_epi32(0x0000FC00);
  const __m128i scale = _mm_set1_epi32(0x20000004);
  const __m128i v = _mm_or_si128(_mm_madd_epi16(_mm_and_si128(p, redBlue), scale), _mm_and_si128(p, green));
  return _mm_srai_epi32(_mm_slli_epi32(v, 11), 16);
}

__attribute__((target("sse2"))) void rowTo565Sse2(const uint8_t* from, uint8_t* to, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2 * x), _mm_packs_epi32(fourTo565(a), fourTo565(b)));
  }
  rowTo565Plain(from + 4 * x, to + 2 * x, width - x);
}

bool haveSse2() {
#if defined(__SSE2__)
  return true;
#else
  static const bool have = (__builtin_cpu_init(), __builtin_cpu_supports("sse2"));
  return have;
#endif
}
#endif

}  // namespace

void rowTo565Plain(const uint8_t* from, uint8_t* to, int width) {
  for (int x = 0; x < width; ++x) {
    const uint16_t v = pixelTo565(from + 4 * x);
    to[2 * x] = static_cast<uint8_t>(v);
    to[2 * x + 1] = static_cast<uint8_t>(v >> 8);
  }
}

void rowTo565(const uint8_t* from, uint8_t* to, int width) {
#if defined(VIDORRA_SSE2_ROWS)
  if (haveSse2()) {
    rowTo565Sse2(from, to, width);
    return;
  }
#endif
  rowTo565Plain(from, to, width);
}
