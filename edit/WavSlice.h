// Sound cut to the pictures of a cut or joined recording: sliceWavFile
// writes the part of a WAV between two times as a new WAV (the .lx cut's
// side files, the EXE cut's track), and silenceBytes is the length of
// silence that stands for a recording without usable sound in a join. Every
// WAV is taken to have a 44-byte header; lengths come from the byte rate at
// +28 in the x87 extended arithmetic of ExtendedMath.h and are made even.
// Portable.
#pragma once

#include <cstdint>

#include "Classes.h"
#include "System.h"

// Writes destination = source's 44-byte header, then the source's bytes from
// startByte = trunc(startMs x 0.001 x byteRate + 44) rounded down to even,
// length trunc((endMs - startMs) x 0.001 x byteRate) rounded down to even, or
// what the source has from startByte when that is less; the header's data
// size (+40) and RIFF size (+4) say the length. False, writing nothing, unless
// 0 <= startMs < endMs, the source has a header with a byte rate above 0 and
// the destination can be created. A start at or past the source's end leaves
// a destination of its header alone, its sizes 0 and 36: a WAV without
// samples. A destination whose copy failed is deleted (false).
bool sliceWavFile(const AnsiString& source, const AnsiString& destination, int64_t startMs, int64_t endMs);

// The same slice, telling apart why it gave no samples: a source with
// nothing to take (no slice to write) from a destination that could not be
// written (a full disk), which the cuts must not pass over.
enum class WavSliceResult {
  Samples,     // the slice holds samples
  NoSamples,   // a start at or past the source's end: the header alone
  NoSource,    // a bad range, a missing or headless source, byte rate below 1
  NotWritten,  // the destination could not be created or written in full
               // (a full disk, a source cut short meanwhile); none left
};
WavSliceResult sliceWav(const AnsiString& source, const AnsiString& destination, int64_t startMs, int64_t endMs);

// trunc(ms x 0.001 x byteRate) rounded down to even; 0 for a negative time
// or a byte rate below 1.
int64_t silenceBytes(int64_t ms, int32_t byteRate);

// The four fields of a WAV's format (+28 byte rate, +24 sample rate, +22
// channels, +34 bits) that the tracks of a join must share.
struct WavFormat {
  int32_t byteRate = 0, sampleRate = 0;
  int16_t channels = 0, bits = 0;
  bool operator==(const WavFormat& o) const {
    return byteRate == o.byteRate && sampleRate == o.sampleRate && channels == o.channels && bits == o.bits;
  }
};

// Reads the format of the WAV at path, and its 44-byte header into header44
// when given. False when the file cannot be opened or is shorter than that.
bool readWavFormat(const AnsiString& path, WavFormat& f, uint8_t* header44 = nullptr);

// Appends the file's bytes from `from` to its end, their count made even.
// Both appenders raise EWriteError, writing nothing, when the stream would
// grow past 2 GiB (the WAV header's signed 32-bit sizes).
void appendWavBytes(TStream& out, const AnsiString& path, int64_t from);

// Appends n bytes of silence for samples of `bits` bits (128 for 8 bits).
void appendSilence(TStream& out, int64_t n, int bits);
