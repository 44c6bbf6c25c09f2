// The AVI conversion's own sound writer, the parts that need no AVIFile:
// the new sound stream's time base from the chosen format, the reads of
// the source's sound in pieces of about a second, and the conversion of
// those pieces through an open ACM stream, its output handed on in whole
// blocks of the chosen format. The platform's save cannot compress sound
// under Wine (shell/tools/AviChangeForm_win writes the streams itself).
// Portable: the ACM is reached through AcmApi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Acm.h"

// The compressed stream's header fields for a WAVEFORMATEX (its bytes):
// one sample is one block, rate / scale blocks a second. Not ok for a
// format shorter than 16 bytes, a tag of 0, no block alignment or no byte
// rate.
struct AviSoundTarget {
  bool ok = false;
  uint16_t blockAlign = 0;
  uint32_t scale = 0, rate = 0, sampleSize = 0;
};
AviSoundTarget aviSoundTarget(const std::vector<uint8_t>& format);

// The source's reads: samplesPerRead samples a read (about a second of
// sound, never above kAcmChunk bytes, at least one sample; one sample a
// read where samples vary in size, sampleSize 0), `reads` of them for
// `samples` samples. Not ok without a usable format (16 bytes, a block
// alignment) or with a negative length.
struct AviSoundReads {
  bool ok = false;
  int64_t samplesPerRead = 0;
  int64_t reads = 0;
};
AviSoundReads planAviSoundReads(const std::vector<uint8_t>& sourceFormat, uint32_t sampleSize, int64_t samples);

// Feeds a sound through an open ACM stream. The source is gathered in a
// buffer of up to kAcmChunk bytes (whole source blocks) and converted each
// time it is full and more is waiting; what the driver leaves is offered
// again. Output goes to `out` in whole target blocks only: the rest waits
// for the next piece, and a part block left at the very end is dropped
// (it cannot be decoded). out answering false fails the conversion.
class AviSoundConverter {
public:
  using Out = std::function<bool(const uint8_t* data, uint32_t bytes)>;
  AviSoundConverter(AcmApi& api, AcmHandle stream, uint16_t sourceBlockAlign, uint16_t targetBlockAlign);
  ~AviSoundConverter();
  AviSoundConverter(const AviSoundConverter&) = delete;
  AviSoundConverter& operator=(const AviSoundConverter&) = delete;

  // The buffers sized by the driver and prepared; Size or Prepare on failure.
  AcmStep begin();
  AcmStep feed(const uint8_t* data, std::size_t bytes, const Out& out);
  // The last piece converted with the end flag (the driver's flush), the
  // header unprepared.
  AcmStep finish(const Out& out);
  uint64_t bytesOut() const { return bytesOut_; }

private:
  AcmStep convert(bool end, const Out& out);
  AcmStep emit(const uint8_t* data, uint32_t bytes, const Out& out);
  AcmApi& api_;
  AcmHandle stream_;
  uint16_t sourceAlign_, targetAlign_;
  std::vector<uint8_t> src_, dst_, rest_;
  uint32_t have_ = 0;
  bool prepared_ = false;
  uint64_t bytesOut_ = 0;
};
