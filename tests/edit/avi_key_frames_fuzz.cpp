// libFuzzer target: the video's key frames of an arbitrary file read as an
// AVI. Whatever the file, the walk ends, and the list is ascending, within
// the length asked and no longer than the index could hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AviChunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream m;
  if (size) m.Write(data, int(size));
  std::vector<int32_t> keys;
  const int32_t length = 1000;
  if (readAviKeyFrames(m, length, keys)) {
    if (keys.size() > size / 16) std::abort();
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] < 0 || keys[i] >= length || (i > 0 && keys[i] <= keys[i - 1])) std::abort();
  }
  return 0;
}
