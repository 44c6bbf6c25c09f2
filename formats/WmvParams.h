// What the recorder and the WMV helper library agree on for a direct WMV
// recording: the parameter block that startlx takes at the start (little-endian
// int32 fields and length-prefixed paths, no padding), and the frame rows that
// nowlx takes on every tick (bottom-up DIB rows, each padded to four bytes).
// The recorder builds the block; the library reads it with the checked parser,
// which measures every length against the block's size and refuses a damaged
// block with a message, never reading outside it. The library is given the
// block's size beside the block. Portable; both sides link it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LxFile.h"
#include "System.h"

struct WmvStartParams {
  AnsiString path;          // the output (folder + name + ".wmv"), CP936
  LxHeader header{};        // the recording's header
  bool withSound = false;   // the sound server records beside the output
  AnsiString soundPath;     // the sound side file; stored only with sound
  int32_t contentType = 0;  // 1 video (film-like) content, 0 screen content
  int32_t bitRate = 0;      // bit/s; 0 variable bit rate
  int32_t outputWidth = 0, outputHeight = 0;  // even
  int32_t bitsPerPixel = 16;                  // 16, 24 or 32
  int32_t speechCodec = 0;                    // 1: the sound is plain speech
};

// pathLength, path, 40-byte header, withSound, [soundPathLength, soundPath],
// contentType, bitRate, outputWidth, outputHeight, bitsPerPixel, speechCodec.
// False (block left empty) when a path is too long for its int32 length.
bool buildWmvStartBlock(const WmvStartParams& p, std::vector<uint8_t>& block);

// Reads a block of `size` bytes. False, with why set, when a field is cut off,
// a length runs past the block, bytes follow its end, or a value is one the
// recorder never sends: an empty path or one holding a NUL, a header without
// a picture size or frame time, a flag other than 0 or 1, a negative bit
// rate, an output size that is not positive and even, a pixel depth other
// than 16, 24 or 32, or frames too large to count in an int32.
bool parseWmvStartBlock(const uint8_t* data, std::size_t size, WmvStartParams& out,
                        std::string& why);

// Bytes of one frame row handed to nowlx: width x bytes per pixel rounded up
// to a multiple of four, as DIB rows are; (width x 2 + 3) & ~3 at 16 bits.
int64_t wmvFrameRowBytes(int64_t width, int bitsPerPixel);
// Bytes of a whole frame (rows x height) in 64 bits, for any picture size a
// recording can have (a parsed block's frames always count in an int32).
int64_t wmvFrameBytes(int64_t width, int64_t height, int bitsPerPixel);
