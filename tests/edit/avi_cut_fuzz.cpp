// libFuzzer target: the AVI cut's readers over arbitrary bytes. The input is
// a decoded frame as the platform could hand it (a packed DIB) and the
// stream facts a damaged file could declare: the pixel offset lies inside
// the bytes with the whole picture behind it; the WAVEFORMAT reader reads
// 14 bytes at most; the key-frame list from an arbitrary search is
// ascending and inside the stream; a cut plan stays inside its range; the
// audio chunks of any rates and extents stay inside the audio stream, in
// order, without gaps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "AviCut.h"

namespace {
uint32_t take32(const uint8_t*& p, const uint8_t* end) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && p < end; ++i) v |= uint32_t(*p++) << (8 * i);
  return v;
}
void require(bool ok) {
  if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The DIB as it is, in a buffer of exactly its size.
  std::vector<uint8_t> dib(data, data + size);
  const int64_t at = dibPixelOffset(dib.data(), dib.size());
  if (at >= 0) {
    require(at >= 40 && uint64_t(at) <= size);
    int32_t w, h;
    uint16_t bits;
    std::memcpy(&w, dib.data() + 4, 4);
    std::memcpy(&h, dib.data() + 8, 4);
    std::memcpy(&bits, dib.data() + 14, 2);
    const uint64_t rows = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
    require(w > 0 && (uint64_t(w) * bits + 31) / 32 * 4 * rows <= size - uint64_t(at));
  }
  AviWaveFormat wave;
  readAviWaveFormat(dib.data(), dib.size() < 14 ? dib.size() : 14, wave);

  const uint8_t* p = data;
  const uint8_t* end = data + size;
  AviStreamTiming video{take32(p, end), take32(p, end), take32(p, end), take32(p, end) % 100000};
  AviStreamTiming audio{take32(p, end), take32(p, end), take32(p, end), take32(p, end)};
  const int32_t first = int32_t(take32(p, end)) % 200000, frames = int32_t(take32(p, end)) % 200000;
  const std::vector<AviAudioChunk> chunks = planAviCutAudio(video, audio, first, frames);
  int64_t next = 0;
  for (const AviAudioChunk& c : chunks) {
    require(c.count > 0 && c.target == next);
    require(c.source >= int64_t(audio.start) && c.source + c.count <= int64_t(audio.start) + int64_t(audio.length));
    next += c.count;
  }
  require(chunks.size() <= 65536 + 1);

  // The key-frame search answers from the rest of the input.
  const int32_t length = int32_t(video.length);
  AviKeyFrames keys;
  size_t asked = 0;
  keys.build(length, [&](int32_t f) -> int32_t {
    if (p + 4 > end || ++asked > 100000) return -1;
    return f + int32_t(take32(p, end) % 64) - 2;
  });
  for (size_t i = 0; i < keys.frames.size(); ++i) {
    require(keys.frames[i] >= 0 && keys.frames[i] < length);
    if (i) require(keys.frames[i] > keys.frames[i - 1]);
  }
  const AviCutPlan plan = planAviCut(keys, first, first + frames % 100, (size & 1) != 0, length);
  if (plan.ok) {
    require(plan.first >= 0 && plan.first <= plan.last && plan.last < length);
    require(plan.reencodeLast < 0 || (plan.reencodeLast >= plan.first && plan.reencodeLast <= plan.last));
    require(plan.copyFirst < 0 || (keys.isKey(plan.copyFirst) && plan.copyFirst <= plan.last));
    require(plan.reencodeLast >= 0 || plan.copyFirst == plan.first);
  }
  return 0;
}
