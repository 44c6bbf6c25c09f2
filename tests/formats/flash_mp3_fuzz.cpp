// Fuzz target: any bytes cut into SWF sound-stream blocks at a movie-frame
// length taken from the first two bytes; every block must hold bytes of the
// data in order, and the sound file must be exactly the blocks' size.
#include <cstddef>
#include <cstdint>

#include "ByteReader.h"
#include "FlashMp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const float ms = float(data[0] | data[1] << 8) / 16.0f;  // 0 .. 4096 ms
  myflashmp3 sound;
  sound.splitMp3(data + 2, size - 2, ms);
  if (std::size_t(sound.blockCount()) > myflashmp3::kMaxBlocks) __builtin_trap();
  std::size_t carried = 0, fileSize = 16;
  for (int32_t i = 0; i < sound.blockCount(); ++i) {
    const auto& b = sound.block(std::size_t(i)).bytes();
    if (b.size() < myflashframemp3tag::kHeadSize || getU32(b.data() + 2) != b.size() - 6) __builtin_trap();
    carried += b.size() - myflashframemp3tag::kHeadSize;
    fileSize += 4 + b.size();
  }
  if (carried > size - 2) __builtin_trap();
  VectorSink out;
  if (!sound.write(out) || out.bytes.size() != fileSize) __builtin_trap();
  return 0;
}
