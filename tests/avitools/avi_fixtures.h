// AVIs for the AVI tools' tests, written under Wine with the platform's own
// MS-RLE compressor: 8-bit frames of a pattern with a block moving over it
// (so that delta frames are small), a key frame every keyEvery frames made
// by starting a new compression sequence, and optionally 16-bit mono PCM
// whose sample k holds k mod 30000, so that a copied span shows where it
// came from. Windows only.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <string>
#include <vector>

namespace avifix {

struct RleAvi {
  int width = 64, height = 48;
  int frames = 35;
  int keyEvery = 10;
  int framesPerSecond = 15;
  int audioRate = 8000;  // 0: no audio
};

// Frame i's 8-bit pixels, bottom-up rows padded to 4 bytes.
std::vector<uint8_t> framePixels(const RleAvi& a, int i);
// The 256-colour table of every frame.
std::vector<RGBQUAD> palette();
// The header and colour table of the frames.
std::vector<uint8_t> frameFormat(const RleAvi& a);
int16_t audioSample(int64_t k);

// What the compressor said while the file was written.
struct Written {
  std::string error;                // empty: written
  std::vector<int> reportedKeys;    // the frames ICSeqCompressFrame flagged as key
  std::vector<LONG> sizes;          // each frame's compressed size
};
// The audio's header length is set to its samples afterwards unless
// rawAudioLength asks for what the platform wrote.
Written writeRleAvi(const std::string& path, const RleAvi& a, bool rawAudioLength = false);

// A stream's stored samples one by one.
std::vector<std::vector<uint8_t>> storedFrames(PAVISTREAM s);

}  // namespace avifix
