// libFuzzer target: the sound chunks of an arbitrary file read as an AVI.
// Whatever the file, the walk ends, and the bytes it counts lie in the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "AviJoin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream m;
  if (size) m.Write(data, int(size));
  AviSoundChunks c;
  if (readAviSoundChunks(m, c)) {
    if (c.stream < 0 || c.stream > 99 || c.bytes + 8 * c.chunks > size) std::abort();
  }
  return 0;
}
