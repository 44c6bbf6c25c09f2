// libFuzzer target: finding the custom caption and the picture header of an
// arbitrary file read as an EXE recording, and the probes beside them.
#include <cstddef>
#include <cstdint>

#include "ExeCaptionFile.h"
#include "ExeContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SpanSource src(data, size);
  int64_t at = 0;
  if (findExeCaption(src, at)) {
    uint8_t b[CustomCaption::kSize];
    if (!src.readAt(at, b, sizeof b)) __builtin_trap();  // a caption found lies inside the file
    CustomCaption::load(b);
  }
  LxHeader h;
  readExePictureHeader(src, h);
  exeImageCodec(src);
  exeHasSound(src);
  return 0;
}
