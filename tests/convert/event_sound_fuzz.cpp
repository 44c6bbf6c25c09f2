// Fuzz target: any samples through the event-sound cut, with the width, the
// channels, the byte rate and the movie-frame length taken from the first
// bytes. Every segment must lie inside the samples, hold bytes, and (16-bit)
// start at an even offset; no piece may be longer than the limit plus the
// tenth it may absorb.
#include <cstddef>
#include <cstdint>

#include "EventSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int bits = data[0] & 1 ? 16 : 8;
  const int channels = data[0] & 2 ? 2 : 1;
  const int32_t bytesPerSecond = 1 + (data[1] | data[2] << 8) * 4;  // 1 .. 262,141
  const int32_t msPerFrame = 1 + data[3] * 8;                       // 1 .. 2,041
  const uint8_t* samples = data + 4;
  const std::size_t n = size - 4;
  EventSoundPlan plan;
  planEventSounds(samples, n, bits, channels, bytesPerSecond, msPerFrame, plan);
  if (plan.startFrames.size() != plan.segments.size()) __builtin_trap();
  const int64_t maxLen = eventSoundMaxLength(msPerFrame, bytesPerSecond, channels * bits / 8);
  for (const EventSoundSegment& g : plan.segments) {
    if (g.start < 0 || g.length < 1 || g.start + g.length > int64_t(n)) __builtin_trap();
    if (bits == 16 && g.start % 2 != 0) __builtin_trap();
    if (maxLen > 0 && g.length > maxLen && g.length - maxLen >= maxLen / 10) __builtin_trap();
  }
  return 0;
}
