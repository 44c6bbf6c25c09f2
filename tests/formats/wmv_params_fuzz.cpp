// Fuzz target: the startlx parameter block as the WMV helper library reads
// it. Whatever it accepts holds only values the recorder sends, and building
// the block again from them gives back exactly the bytes that were read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "WmvParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  WmvStartParams p;
  std::string why;
  if (!parseWmvStartBlock(data, size, p, why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  if (p.path.IsEmpty() || std::memchr(p.path.c_str(), 0, std::size_t(p.path.Length())))
    __builtin_trap();
  if (p.withSound == p.soundPath.IsEmpty()) __builtin_trap();
  if (p.outputWidth <= 0 || p.outputHeight <= 0 || p.outputWidth % 2 || p.outputHeight % 2)
    __builtin_trap();
  if (p.bitsPerPixel != 16 && p.bitsPerPixel != 24 && p.bitsPerPixel != 32) __builtin_trap();
  if (p.header.msPerFrame <= 0 ||
      wmvFrameBytes(p.header.width, p.header.height, p.bitsPerPixel) > INT32_MAX)
    __builtin_trap();
  std::vector<uint8_t> again;
  if (!buildWmvStartBlock(p, again) || again.size() != size ||
      std::memcmp(again.data(), data, size) != 0)
    __builtin_trap();
  return 0;
}
