// libFuzzer target: the EXE generator over an arbitrary file read as an .lx
// recording. The first byte chooses the options (image codec in bits 0-1,
// 256 colours in bit 2, key interval 1 + bits 3-5, the mouse list in bit
// 6, a cancel at frame 3 in bit 7); the rest is the recording. Pictures
// above a megapixel are left out to keep the runs short.
#include <cstddef>
#include <cstdint>

#include "ExeFromLx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + static_cast<size_t>(kLxHeaderSize)) return 0;
  const uint8_t choice = data[0];
  ++data;
  --size;
  LxHeader header;
  readLxHeader(data, header);
  if (int64_t(header.width) * header.height > (1 << 20)) return 0;
  TMemoryStream in;
  in.WriteBuffer(data, static_cast<int>(size));
  TStringList index, mouse;
  readLxFrameIndex(in, index);
  readLxMouseList(in, mouse);
  ExeFromLxOptions options;
  options.playSettings.imageCodec = choice & 3;
  options.workFormat = choice & 4 ? pf8bit : pf16bit;
  options.keyFrameInterval = 1 + (choice >> 3 & 7);
  options.playSettings.hasMouseList = choice >> 6 & 1;
  options.caption.text = "\xC4\xE3\xBA\xC3";
  SilentHost host;
  TMemoryStream out;
  const bool cancel = choice & 0x80;
  generateExeFromLx(in, header, index, mouse, options, out, host,
                    [&](int n, int) { return !(cancel && n == 3); });
  return 0;
}
