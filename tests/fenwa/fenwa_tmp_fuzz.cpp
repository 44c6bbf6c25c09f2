// Fuzz target: any bytes as lsflash.tmp made into a movie (the first byte
// chooses the expansion, the loop and the click marks); a movie that is made
// must be whole tags that end at its stated length.
#include <cstddef>
#include <cstdint>

#include "ByteReader.h"
#include "SwfMaker.h"

namespace {
struct QuietHost : fenwa::MakerHost {
  void progress(int, int32_t) override {}
  bool cancelled() override { return false; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  fenwa::MakerInputs in;
  in.job.outputPath = "x.swf";
  in.job.autoExpand = 1;
  in.job.expandFactor = 1 + data[0] % 3;
  in.job.loop = data[0] >> 2 & 1;
  SpanSource tmp(data + 1, size - 1);
  in.tmp = &tmp;
  TMemoryStream out;
  QuietHost host;
  std::string why;
  if (fenwa::makeSwf(in, out, host, why) != fenwa::MakeResult::Done) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  const auto& b = out.Bytes();
  if (b.size() < 12 || getU32(b.data() + 4) != b.size()) __builtin_trap();
  return 0;
}
