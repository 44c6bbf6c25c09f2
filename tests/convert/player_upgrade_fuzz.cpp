// libFuzzer target: the player upgrade over an arbitrary file read as an EXE
// recording. The first byte chooses the new stub's size; the version is the
// file's own. The output is read back as a recording whenever the upgrade
// says it is done.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ExeContainer.h"
#include "PlayerUpgrade.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t stub = 1 + std::size_t(data[0]) * 3;
  SpanSource src(data + 1, size - 1);
  const int version = exeRecordingVersion(src);
  TMemoryStream out;
  const std::vector<uint8_t> bytes(stub, 'S');
  out.WriteBuffer(bytes.data(), int(bytes.size()));
  if (upgradePlayer(src, out, int64_t(stub), version, ExeTrailer()) == ExeRewriteStatus::Done) {
    SpanSource result(out.Bytes());
    if (!exeReadsThrough(result) || exePlayerSize(result) != int(stub)) __builtin_trap();
  }
  return 0;
}
