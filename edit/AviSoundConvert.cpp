// The conversion's sound pieces; see AviSoundConvert.h.
#include "AviSoundConvert.h"

#include <algorithm>
#include <cstring>

namespace {

// The fields of a WAVEFORMAT or WAVEFORMATEX of at least 16 bytes (the
// first has no cbSize, read as 0).
WaveFormat fieldsOf(const std::vector<uint8_t>& format) {
  // The bytes are copied and zero-filled up to kWaveFormatHead, so readWaveFormat always gets
  // enough bytes, even for a 16-byte format.
  std::vector<uint8_t> head(format.begin(), format.end());
  head.resize(std::max(head.size(), kWaveFormatHead), 0);
  return readWaveFormat(head.data(), head.size());
}

}  // namespace

AviSoundTarget aviSoundTarget(const std::vector<uint8_t>& format) {
  AviSoundTarget t;
  if (format.size() < 16) return t;
  const WaveFormat w = fieldsOf(format);
  // All three fields must be nonzero. rate / scale then gives blocks per second; for example,
  // 16-bit stereo at 44.1 kHz (align 4, 176400 bytes a second) gives 44100.
  if (w.formatTag == 0 || w.blockAlign == 0 || w.avgBytesPerSec == 0) return t;
  t.ok = true;
  t.blockAlign = w.blockAlign;
  t.scale = w.blockAlign;
  t.sampleSize = w.blockAlign;
  t.rate = w.avgBytesPerSec;
  return t;
}

AviSoundReads planAviSoundReads(const std::vector<uint8_t>& sourceFormat, uint32_t sampleSize, int64_t samples) {
  AviSoundReads r;
  if (sourceFormat.size() < 16 || samples < 0) return r;
  const WaveFormat w = fieldsOf(sourceFormat);
  if (w.blockAlign == 0) return r;
  // A sample size of 0 means one sample per read.
  if (sampleSize == 0) {
    r.samplesPerRead = 1;
  } else {
    // Otherwise each read is about one second of bytes, capped at kAcmChunk, and never less than
    // one sample.
    const uint64_t second = std::max<uint64_t>(w.avgBytesPerSec, sampleSize);
    const uint64_t bytes = std::min<uint64_t>(second, kAcmChunk);
    r.samplesPerRead = int64_t(std::max<uint64_t>(1, bytes / sampleSize));
  }
  // Ceiling division: 10 samples at 4 per read take 3 reads, and 0 samples take 0 reads but still
  // succeed.
  r.reads = (samples + r.samplesPerRead - 1) / r.samplesPerRead;
  r.ok = true;
  return r;
}

AviSoundConverter::AviSoundConverter(AcmApi& api, AcmHandle stream, uint16_t sourceBlockAlign,
                                     uint16_t targetBlockAlign)
    : api_(api), stream_(stream), sourceAlign_(sourceBlockAlign), targetAlign_(targetBlockAlign) {}

AviSoundConverter::~AviSoundConverter() {
  // Unprepares only when begin succeeded and finish has not already unprepared.
  if (prepared_) api_.unprepareHeader(stream_);
}

AcmStep AviSoundConverter::begin() {
  if (sourceAlign_ == 0 || targetAlign_ == 0) return AcmStep::Size;
  // The capacity is rounded down to whole source blocks, so the driver is never handed a part
  // block at the buffer's end.
  const uint32_t capacity = kAcmChunk / sourceAlign_ * sourceAlign_;
  if (capacity == 0) return AcmStep::Size;
  uint32_t out = 0;
  // Asks the driver how many output bytes a full source buffer can make; 0 or more than 64 MiB is
  // refused.
  if (!api_.streamSize(stream_, capacity, out) || out == 0 || out > (64u << 20)) return AcmStep::Size;
  src_.assign(capacity, 0);
  dst_.assign(out, 0);
  if (!api_.prepareHeader(stream_, src_.data(), capacity, dst_.data(), out)) return AcmStep::Prepare;
  prepared_ = true;
  return AcmStep::Ok;
}

AcmStep AviSoundConverter::emit(const uint8_t* data, uint32_t bytes, const Out& out) {
  // Whole blocks only: a part block waits for the next piece's bytes.
  if (!rest_.empty()) {
    // For example, with align 4, 3 bytes held and 10 arriving: 1 byte completes a block that goes
    // out, 8 more go out, and 1 byte is held for the next call.
    const uint32_t need = uint32_t(targetAlign_ - rest_.size());
    const uint32_t take = std::min(need, bytes);
    rest_.insert(rest_.end(), data, data + take);
    data += take;
    bytes -= take;
    if (rest_.size() < targetAlign_) return AcmStep::Ok;
    if (!out(rest_.data(), uint32_t(rest_.size()))) return AcmStep::Convert;
    bytesOut_ += rest_.size();
    rest_.clear();
  }
  const uint32_t whole = bytes / targetAlign_ * targetAlign_;
  // bytesOut_ counts only bytes that out accepted; when out refuses, Convert is returned.
  if (whole && !out(data, whole)) return AcmStep::Convert;
  bytesOut_ += whole;
  rest_.assign(data + whole, data + bytes);
  return AcmStep::Ok;
}

AcmStep AviSoundConverter::convert(bool end, const Out& out) {
  uint32_t used = 0, made = 0;
  // The driver sees only the piece's bytes; the buffer's rest is zeroed.
  std::fill(src_.begin() + have_, src_.end(), 0);
  // used and made must lie within the two buffers before either is trusted.
  if (!api_.convert(stream_, have_, end, used, made) || used > have_ || made > dst_.size()) return AcmStep::Convert;
  const AcmStep e = made ? emit(dst_.data(), made, out) : AcmStep::Ok;
  if (e != AcmStep::Ok) return e;
  // Stalled is checked after emit, so output made on a call that consumed nothing is still passed
  // on.
  if (used == 0 && have_ > 0) return AcmStep::Stalled;
  // The unconsumed bytes move to the front of the buffer for the next convert.
  std::memmove(src_.data(), src_.data() + used, have_ - used);
  have_ -= used;
  return AcmStep::Ok;
}

AcmStep AviSoundConverter::feed(const uint8_t* data, std::size_t bytes, const Out& out) {
  if (!prepared_) return AcmStep::Prepare;
  while (bytes > 0) {
    // Converts only when the buffer is full, so a non-final convert always sees a whole buffer.
    // Bytes that exactly fill it wait for the next feed or finish.
    if (have_ == src_.size()) {
      const AcmStep s = convert(false, out);
      if (s != AcmStep::Ok) return s;
    }
    const std::size_t take = std::min<std::size_t>(bytes, src_.size() - have_);
    std::memcpy(src_.data() + have_, data, take);
    have_ += uint32_t(take);
    data += take;
    bytes -= take;
  }
  return AcmStep::Ok;
}

AcmStep AviSoundConverter::finish(const Out& out) {
  if (!prepared_) return AcmStep::Prepare;
  AcmStep s = AcmStep::Ok;
  // A driver may take the last piece in several calls; one that takes
  // nothing more stalls.
  do s = convert(true, out);
  while (s == AcmStep::Ok && have_ > 0);
  // A trailing part block never reaches out; clearing prepared_ keeps the destructor from
  // unpreparing a second time.
  rest_.clear();
  prepared_ = false;
  // An unprepare failure is reported only when every earlier step succeeded.
  if (!api_.unprepareHeader(stream_) && s == AcmStep::Ok) s = AcmStep::Unprepare;
  return s;
}
