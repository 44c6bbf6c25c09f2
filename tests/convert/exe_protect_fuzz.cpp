// libFuzzer target: the protection over an arbitrary file read as an EXE
// recording (single- or multi-section). The first byte chooses the mode
// (bit 0) and the key; the rest is the file. The output is read back as the
// recording it must be whenever the protection says it is done.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ExeContainer.h"
#include "ExeProtect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  SpanSource src(data + 1, size - 1);
  const ProtectionKey key = choice & 1 ? passwordProtection(std::string(1 + (choice >> 1 & 31), char(choice)))
                                       : editLockProtection(choice);
  TMemoryStream out;
  const uint8_t stub[37] = {'M', 'Z'};
  out.WriteBuffer(stub, sizeof stub);
  if (protectExe(src, out, sizeof stub, key, ExeTrailer()) == ExeRewriteStatus::Done) {
    SpanSource result(out.Bytes());
    if (exeProtectionState(result) != key.mode || !exeReadsThrough(result)) __builtin_trap();
  }
  return 0;
}
