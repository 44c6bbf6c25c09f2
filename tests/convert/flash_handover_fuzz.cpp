// libFuzzer target: the Flash export's pictures (lsflash.tmp) written from an
// arbitrary file read as an EXE recording, and the cursor picture from the
// same bytes read as an icon; the first byte stops the run at a frame (0:
// never). Pictures above a quarter megapixel are left out to keep the runs
// short.
#include <cstddef>
#include <cstdint>

#include "ExeContainer.h"
#include "FlashHandover.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int stopAt = data[0];
  uint8_t cursor[kFlashCursorBitmapSize];
  cursorToIndexedBitmap(data + 1, size - 1, cursor);
  SpanSource src(data + 1, size - 1);
  ExeRecording recording;
  if (!recording.open(src) || int64_t(recording.header.width) * recording.header.height > (1 << 18)) return 0;
  SilentHost host;
  VectorSink out;
  writeFlashPictures(src, out, host, [&](int n) { return n != stopAt; });
  return 0;
}
