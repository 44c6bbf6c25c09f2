// libFuzzer target: the screen deflate encoder on arbitrary bytes. Cut into
// any number of slices, its zlib stream must inflate, with plain zlib, to
// the bytes, and its checksum must be zlib's. Byte 0 picks the slice count
// (1 to 16); the rest are the bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FrameCodecDeflate.h"
#include "ScreenDeflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int slices = 1 + data[0] % 16;
  ++data;
  --size;
  if (screenAdler32(1, data, size) != adler32(1, data, static_cast<uInt>(size))) __builtin_trap();
  std::vector<uint8_t> z;
  if (!screenDeflateToZlib(data, size, slices, z)) __builtin_trap();
  std::vector<uint8_t> back(size + 1);
  uLongf got = static_cast<uLongf>(back.size());
  if (uncompress(back.data(), &got, z.data(), static_cast<uLong>(z.size())) != Z_OK || got != size ||
      (size && std::memcmp(back.data(), data, size) != 0))
    __builtin_trap();
  return 0;
}
