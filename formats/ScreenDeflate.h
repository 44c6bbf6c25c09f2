// A deflate encoder (RFC 1951) made for the frame codec's token streams at
// the codec's level 5: screen pictures are long stretches of one colour (in
// 32-bit pictures a pixel repeated every four bytes, which the word
// run-length pass cannot shrink), rows that repeat rows above and text. It
// looks for the longest match among the pixel before and the last few places
// the same four bytes were seen, takes it greedily and writes dynamic Huffman
// blocks, stored blocks where those are smaller. Its output is plain deflate
// data that every inflater reads; it is not zlib's output byte for byte: on
// desktop pictures it takes about a third of zlib's time at level 5, for a
// few percent more bytes on 32-bit pictures and up to a fifth more on 16-bit
// ones (whose runs the word pass has already taken).
//
// The encoder works on a span of a larger buffer: matches may reach back up
// to 32 KiB before the span, so spans cut from one buffer and encoded apart
// (on any threads) join into one stream. Its bytes depend only on the buffer
// and the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the deflate blocks of src[from, to) to out. The last span of a
// stream is `last`: its final block has BFINAL set and the data is padded
// to a whole byte. Every other span ends with an empty stored block, so that
// it ends on a byte boundary without ending the stream (Z_SYNC_FLUSH's
// marker) and the next span's blocks follow directly. False only when memory
// runs out (out is then unchanged).
bool screenDeflateSpan(const uint8_t* src, std::size_t from, std::size_t to, bool last,
                       std::vector<uint8_t>& out);

// The largest size of what screenDeflateSpan appends for n bytes.
std::size_t screenDeflateBound(std::size_t n);

// The Adler-32 checksum of a zlib stream (adler32 as zlib computes it,
// continued from `adler`; 1 starts one), with SSE2 where the processor has
// it (the 32-bit Windows build is compiled for processors without it and
// asks), by zlib's adler32 where not.
uint32_t screenAdler32(uint32_t adler, const uint8_t* p, std::size_t n);

// Whether the processor has SSE2: always on x86-64; the 32-bit build asks
// the processor once and takes its SSE2 paths (functions marked
// VIDORRA_SSE2) only when it has.
bool cpuHasSse2();
#if defined(__i386__) || defined(__x86_64__)
#define VIDORRA_SSE2 __attribute__((target("sse2")))
#endif
