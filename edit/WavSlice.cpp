// Slicing a WAV by time (see WavSlice.h).
#include "WavSlice.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "ByteReader.h"
#include "Classes.h"
#include "EditJob.h"
#include "ExtendedMath.h"
#include "SysUtils.h"
#include "WavHelpers.h"

namespace {

void putLE32(uint8_t* p, uint32_t v) {
  // Little-endian: the least significant byte is written first.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool readWavFormat(const AnsiString& path, WavFormat& f, uint8_t* header44) {
  try {
    TFileStream in(path, fmOpenRead | fmShareDenyNone);
    uint8_t h[kWavHeaderSize];
    if (in.Read(h, int(kWavHeaderSize)) != int(kWavHeaderSize)) return false;
    f.byteRate = getI32(h + 28);
    f.sampleRate = getI32(h + 24);
    f.channels = int16_t(getU16(h + 22));
    f.bits = int16_t(getU16(h + 34));
    // The raw header is copied only when a buffer is given.
    if (header44) std::copy(h, h + kWavHeaderSize, header44);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// A joined WAV keeps within the signed 32-bit sizes of its header: a part
// that would take it past them (the playing time of a damaged header can
// come to years) is refused before a byte of it is written.
static void checkWavRoom(TStream& out, int64_t n) {
  // Written as a subtraction, so that Position + n cannot overflow. Example: at position 44, any n
  // above INT32_MAX - 44 throws before a byte is written.
  if (n > int64_t(INT32_MAX) - out.Position()) throw EWriteError("a WAV past 2 GiB");
}

void appendWavBytes(TStream& out, const AnsiString& path, int64_t from) {
  TFileStream in(path, fmOpenRead | fmShareDenyNone);
  int64_t n = in.Size() - from;
  if (n <= 0) return;
  // An odd count drops its last byte, so that 16-bit samples stay whole.
  n -= n % 2;
  checkWavRoom(out, n);
  copyStreamRange(in, from, n, out, nullptr);
}

void appendSilence(TStream& out, int64_t n, int bits) {
  checkWavRoom(out, n);
  // 8-bit silence is 128, the unsigned midpoint; every other width uses 0. The silence is written
  // in blocks of 102400 bytes, the last block cut to what is left.
  std::vector<uint8_t> block(102400, uint8_t(bits == 8 ? 128 : 0));
  for (int64_t left = n; left > 0;) {
    const int k = int(left < int64_t(block.size()) ? left : int64_t(block.size()));
    out.WriteBuffer(block.data(), k);
    left -= k;
  }
}

int64_t silenceBytes(int64_t ms, int32_t byteRate) {
  if (ms <= 0 || byteRate < 1) return 0;
  const int64_t n = extendedMsBytes(ms, byteRate);
  // An odd byte count is rounded down: 44101 becomes 44100.
  return n - n % 2;
}

bool sliceWavFile(const AnsiString& source, const AnsiString& destination, int64_t startMs, int64_t endMs) {
  return sliceWav(source, destination, startMs, endMs) == WavSliceResult::Samples;
}

WavSliceResult sliceWav(const AnsiString& source, const AnsiString& destination, int64_t startMs, int64_t endMs) {
  if (startMs < 0 || startMs >= endMs || !FileExists(source)) return WavSliceResult::NoSource;
  std::unique_ptr<TFileStream> in;
  try {
    in.reset(new TFileStream(source, fmOpenRead | fmShareDenyNone));
  } catch (const Exception&) {
    return WavSliceResult::NoSource;
  }
  const int64_t size = in->Size();
  uint8_t header[kWavHeaderSize];
  if (size < int64_t(kWavHeaderSize) || in->Read(header, int(kWavHeaderSize)) != int(kWavHeaderSize))
    return WavSliceResult::NoSource;
  const int32_t byteRate = getI32(header + 28);
  if (byteRate < 1) return WavSliceResult::NoSource;

  // Example: 1000 ms at 88200 bytes/s gives 88200 + 44 = 88244.
  const int64_t startByte = extendedMsBytes(startMs, byteRate, int64_t(kWavHeaderSize));
  const int64_t remaining = size - startByte;
  int64_t length = 0;
  if (remaining > 0) {
    length = extendedMsBytes(endMs - startMs, byteRate);
    length -= length % 2;
    // The length is capped at what the source holds from startByte.
    if (remaining < length) length = remaining;
  }
  // The data size goes at +40; the RIFF size at +4 is the data plus the 36 header bytes that
  // follow that field.
  putLE32(header + 40, uint32_t(length));
  putLE32(header + 4, uint32_t(length + 36));

  std::unique_ptr<TFileStream> out;
  try {
    out.reset(new TFileStream(destination, fmCreate));
  } catch (const Exception&) {
    return WavSliceResult::NotWritten;
  }
  try {
    out->WriteBuffer(header, int(kWavHeaderSize));
    if (length > 0) {
      // The read starts at startByte rounded down to even.
      in->Seek(startByte - startByte % 2, soFromBeginning);
      // The copy runs in 1 MiB blocks. A short read raises in ReadBuffer and ends as NotWritten.
      std::vector<uint8_t> block(1 << 20);
      for (int64_t left = length; left > 0;) {
        const int n = int(left < int64_t(block.size()) ? left : int64_t(block.size()));
        in->ReadBuffer(block.data(), n);
        out->WriteBuffer(block.data(), n);
        left -= n;
      }
    }
  } catch (const Exception&) {
    // The stream is closed before the partial file is deleted.
    out.reset();
    DeleteFile(destination);
    return WavSliceResult::NotWritten;
  }
  // A start at or past the source's end still leaves a valid header-only file.
  return remaining > 0 ? WavSliceResult::Samples : WavSliceResult::NoSamples;
}
