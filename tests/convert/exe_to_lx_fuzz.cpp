// libFuzzer target: EXE to .lx over an arbitrary file read as an EXE
// recording; the first byte stops the run at a frame (0: never). Pictures
// above a quarter megapixel are left out to keep the runs short.
#include <cstddef>
#include <cstdint>

#include "ExeToLx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int stopAt = data[0];
  SpanSource src(data + 1, size - 1);
  ExeRecording recording;
  if (!recording.open(src) || int64_t(recording.header.width) * recording.header.height > (1 << 18)) return 0;
  SilentHost host;
  TMemoryStream out;
  writeLxFromExe(recording, out, host, [&](int n, int) { return n != stopAt; });
  return 0;
}
