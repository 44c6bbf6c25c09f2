// Fuzz target: any bytes through one of the SWF maker's readers of the small
// hand-over files (the first byte chooses: lsflash.set, lsflashkzt.set,
// lsflash.mp3, lsflashqz.set or a segment WAV); what a reader accepts must
// hold together.
#include <cstddef>
#include <cstdint>

#include "FlashHandOver.h"
#include "SwfMaker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  SpanSource src(data + 1, size - 1);
  std::string why;
  switch (data[0] % 5) {
    case 0: {
      fenwa::JobSettings s;
      if (fenwa::readJobSettings(src, s, why) && s.hasCaption &&
          s.captionPixels.size() != std::size_t(s.captionWidth) * std::size_t(s.captionHeight) * 4)
        __builtin_trap();
      break;
    }
    case 1: {
      fenwa::BarRun r;
      if (fenwa::readBarRun(src, r, why) && r.tags.size() + 4 > size - 1) __builtin_trap();
      break;
    }
    case 2: {
      fenwa::StreamSound s;
      if (fenwa::readStreamSound(src, s, why)) {
        std::size_t total = 16;
        for (const auto& b : s.blocks) total += 4 + b.size();
        if (s.head.size() != 8 || total > size - 1) __builtin_trap();
      }
      break;
    }
    case 3: {
      std::vector<int32_t> starts;
      if (fenwa::readEventStarts(src, starts, why) && starts.size() * 4 != size - 1) __builtin_trap();
      break;
    }
    default: {
      fenwa::EventSound s;
      if (fenwa::readEventSound(src, s, why)) {
        if (s.samples.size() % std::size_t(s.channels) != 0) __builtin_trap();
        const fenwa::EventSound r = fenwa::toSwfRate(s);
        if (r.rate != 11025 && r.rate != 22050 && r.rate != 44100) __builtin_trap();
        if (r.samples.size() % std::size_t(r.channels) != 0) __builtin_trap();
      }
    }
  }
  return 0;
}
