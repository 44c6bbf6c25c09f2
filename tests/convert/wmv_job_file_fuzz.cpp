// libFuzzer target: lsasf.set read from arbitrary bytes. A file the reader
// takes must write back to the same bytes, and the mapping it asks for must
// hold the pictures it names; the encoder's clock is asked up to its last
// picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "WmvExport.h"
#include "WmvParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpanSource src(data, size);
  WmvJobSettings job;
  std::string why;
  if (!readWmvJobSettings(src, job, why)) {
    if (why.empty()) abort();
    return 0;
  }
  std::vector<uint8_t> again;
  if (!wmvJobSettingsBytes(job, again) || again != std::vector<uint8_t>(data, data + size)) abort();
  const int64_t mapping = wmvMappingBytes(job);
  if (mapping < wmvFrameBytes(job.frameWidth, job.frameHeight, 16) ||
      mapping < wmvFrameBytes(job.header.width, job.header.height, 16))
    abort();
  const int64_t last = int64_t(job.header.frameCount) * job.frameMultiplier;
  if (wmvPictureTime(last, job.header.msPerFrame, job.frameMultiplier) <
      wmvPictureTime(last - 1, job.header.msPerFrame, job.frameMultiplier))
    abort();
  return 0;
}
