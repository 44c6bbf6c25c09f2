// The zlib compression of the frame codec's token streams: one zlib stream
// (RFC 1950: header, deflate data, adler32) whose deflate data is cut into
// slices deflated side by side on worker threads. Every reader of frame
// images inflates it unchanged: the slices end on byte boundaries (the empty
// stored block of Z_SYNC_FLUSH, no final bit) and each reaches back into the
// 32 KiB before it, so it is one valid deflate stream.
//
// Level 5 (codec type 3) of a 24- or 32-bit picture goes through the screen
// deflate encoder (ScreenDeflate.h), about three times as fast as zlib on
// screen pictures: its cut depends only on the input's length and each
// slice only on the bytes, so the same tokens give the same bytes on one
// thread or many, and a process allowed one processor (the program pins
// itself to one) encodes the slices one after another into the same stream.
// Everything else (16- and 8-bit pictures, level 9 for codec type 2) goes
// through zlib: there, with two or more threads, the same tokens give the
// same bytes, and one processor writes one compress2 stream, byte for byte
// what the codec always wrote. A recording's encoder (FrameImageEncoder)
// instead deflates its bands as parts of their own (deflateParts), with the
// same encoder for each depth, so that a band that did not change keeps its
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Inputs up to twice this are one slice: the bytes compress2 would give.
constexpr std::size_t kDeflateSliceBytes = 256u << 10;
// More slices than this only add per-slice cost; larger inputs get larger slices.
constexpr int kMaxDeflateSlices = 16;

// The slices an input of n bytes is cut into (1 for small inputs).
int deflateSliceCount(std::size_t n);

// The level whose streams the screen deflate encoder writes.
constexpr int kScreenDeflateLevel = 5;

// How a token stream is deflated. Zlib everywhere keeps the sizes the codec
// always had; Screen takes the screen deflate encoder at level 5, which the
// codec chooses for 24- and 32-bit pictures only: there zlib is the slowest
// part of the tick, while 16-bit token streams are half the size, deflate
// fast enough with zlib and come out 13-23 % smaller with it.
enum class DeflateWith { Zlib, Screen };

// Appends the zlib stream of src at level (1..9) to out, cut into
// deflateSliceCount(n) slices. Screen at level 5: screenDeflateToZlib on
// deflateWorkers() threads. Otherwise zlib, in one slice when
// deflateWorkers() is 1. False (out unchanged) when the compressor fails.
bool deflateToZlib(const uint8_t* src, std::size_t n, int level, std::vector<uint8_t>& out,
                   DeflateWith with = DeflateWith::Zlib);
// Zlib with a given slice count (1 is exactly compress2's output).
bool deflateToZlibSlices(const uint8_t* src, std::size_t n, int level, int slices,
                         std::vector<uint8_t>& out);
// The screen deflate encoder's zlib stream (level 5 in the header) of src cut
// into `slices` (at most one a byte), on up to deflateWorkers() threads; the
// bytes depend on src and slices alone. False (out unchanged) when memory
// runs out or slices is below 1.
bool screenDeflateToZlib(const uint8_t* src, std::size_t n, int slices, std::vector<uint8_t>& out);

// A zlib stream (the level 5 header) of parts deflated each on its own, by
// the screen deflate encoder or by zlib at level 5: no match reaches out of
// its part, so a part's deflate bytes depend only on its input and on
// whether it ends the stream, and a caller that keeps them may take them
// again for a later stream with the same part. A part not marked `redo` is
// taken as it is: its bytes and checksum must be what deflating it would
// give.
struct DeflatePart {
  const uint8_t* begin = nullptr;
  std::size_t length = 0;
  bool redo = true;
  std::vector<uint8_t> bytes;  // its deflate blocks, ending on a byte boundary
  uint32_t adler = 1;          // Adler-32 of its input alone
};
// Deflates the parts to redo (on the deflate workers) and appends the whole
// stream to out: the header, the parts in order (the last one ends the
// deflate data), the Adler-32 of all of them. False (out unchanged, the
// parts to redo in any state) when memory runs out or zlib fails.
bool deflateParts(std::vector<DeflatePart>& parts, DeflateWith with, std::vector<uint8_t>& out);

// Threads that deflate slices: the processors this process may run on, at
// most 4 (the machine is shared with the rest of the desktop). 0 sets it back
// to that; benchmarks set 1 to measure the pinned program.
int deflateWorkers();
void setDeflateWorkers(int workers);
// The processors the operating system lets this process run on.
int processorsOfProcess();
