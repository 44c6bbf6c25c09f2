// SWF sound-stream blocks from MP3 data and the SWF maker's sound file.
#include "FlashMp3.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ByteReader.h"
#include "Classes.h"
#include "Mp3SeekIndex.h"
#include "SysUtils.h"

namespace {

bool headerAt(const uint8_t* data, std::size_t end, std::size_t pos, mymp3framehead& h) {
  if (pos > end || end - pos < 4) return false;
  decodeMp3FrameHeader(h, uint32_t(data[pos]) << 24 | uint32_t(data[pos + 1]) << 16 |
                              uint32_t(data[pos + 2]) << 8 | data[pos + 3]);
  return true;
}

uint16_t rateCodeOf(int rate) {
  switch (rate) {
    case 8000: case 11025: case 12000: return 1;
    case 16000: case 22050: case 24000: return 2;
    case 32000: case 44100: case 48000: return 3;
    default: return 0;
  }
}

template <typename T>
T clampTo(double v) {
  if (!(v >= double(std::numeric_limits<T>::min()))) return std::numeric_limits<T>::min();
  if (v > double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);  // truncates toward zero
}

}  // namespace

myflashframemp3tag::myflashframemp3tag(const uint8_t* mp3, std::size_t mp3Length, int16_t seekSamples,
                                       uint16_t sampleCount)
    : bytes_(kHeadSize + (mp3 ? mp3Length : 0)) {
  if (!mp3) mp3Length = 0;
  putU16(bytes_.data(), 1279);  // code 19 << 6 | 0x3F: the length follows
  putU32(bytes_.data() + 2, static_cast<uint32_t>(mp3Length + 4));
  putU16(bytes_.data() + 6, sampleCount);
  putU16(bytes_.data() + 8, static_cast<uint16_t>(seekSamples));
  if (mp3Length) std::memcpy(bytes_.data() + kHeadSize, mp3, mp3Length);
}

uint16_t myflashframemp3tag::sampleCount() const { return getU16(bytes_.data() + 6); }
int16_t myflashframemp3tag::seekSamples() const { return static_cast<int16_t>(getU16(bytes_.data() + 8)); }

bool myflashframemp3tag::write(ByteSink& out) const {
  uint8_t n[4];
  putI32(n, static_cast<int32_t>(bytes_.size()));
  return out.write(n, 4) && out.write(bytes_.data(), bytes_.size());
}

void myflashmp3::clear() { blocks_.clear(); }

void myflashmp3::add(const uint8_t* mp3, std::size_t n, int16_t seek, uint16_t samples) {
  blocks_.push_back(std::unique_ptr<myflashframemp3tag>(new myflashframemp3tag(mp3, n, seek, samples)));
}

bool myflashmp3::splitMp3(const uint8_t* data, std::size_t size, float msPerMovieFrame) {
  clear();
  rateCode = 0;
  is16Bit = 1;
  compression = 2;
  stereo = 0;
  samplesPerBlock = 0;
  std::size_t walkEnd = size;
  if (size >= 128 && std::memcmp(data + size - 128, "TAG", 3) == 0) walkEnd = size - 128;
  std::size_t pos = mp3FirstFrameOffset(data, size);
  mymp3framehead first;
  if (!headerAt(data, walkEnd, pos, first)) return true;

  rateCode = rateCodeOf(first.sampleRate);
  stereo = static_cast<uint16_t>(first.channels - 1);
  const double S = double(msPerMovieFrame) * first.sampleRate * 0.001;  // samples per movie frame
  samplesPerBlock = clampTo<uint16_t>(S);
  // A movie frame of no time (or not a number) would need endless empty blocks.
  if (first.frameLength < 1 || !(S > 0) || !std::isfinite(S)) return true;

  const int32_t F = first.samplesPerFrame;
  double emitted = 0, pending = 0;
  int16_t seek = 0;
  std::size_t blockStart = pos;
  while (blocks_.size() < kMaxBlocks) {
    mymp3framehead h;
    if (!headerAt(data, walkEnd, pos, h)) break;
    if (h.sampleRate != first.sampleRate || h.frameLength < 1) break;
    if (static_cast<std::size_t>(h.frameLength) > walkEnd - pos) break;
    const std::size_t frame = pos;
    pos += static_cast<std::size_t>(h.frameLength);
    const double count = double(blockCount());
    if (S >= F) {
      if (emitted + pending + F > (count + 1) * S) {
        add(data + blockStart, frame - blockStart, seek, clampTo<uint16_t>(pending));
        seek = clampTo<int16_t>((count + 1) * S - emitted - pending);
        emitted += pending;
        pending = 0;
        blockStart = frame;
      }
      pending += F;
    } else {
      pending = F;
      add(data + blockStart, frame - blockStart, seek, static_cast<uint16_t>(F));
      for (;;) {
        const double s = double(blockCount()) * S - emitted - pending;
        seek = clampTo<int16_t>(s);
        if (s > -1 || blocks_.size() >= kMaxBlocks) break;  // truncated toward zero: not negative
        add(nullptr, 0, 0, 0);
      }
      emitted += pending;
      blockStart = frame;
    }
  }
  return true;
}

bool myflashmp3::write(ByteSink& out) const {
  uint8_t head[16];
  putI32(head, 8);
  putU16(head + 4, 2886);  // code 45 << 6 | 6
  head[6] = static_cast<uint8_t>(stereo + is16Bit * 2 + rateCode * 4);
  head[7] = static_cast<uint8_t>(stereo + is16Bit * 2 + rateCode * 4 + compression * 16);
  putU16(head + 8, samplesPerBlock);
  putU16(head + 10, 0);
  putI32(head + 12, blockCount());
  if (!out.write(head, sizeof head)) return false;
  for (const auto& b : blocks_)
    if (!b->write(out)) return false;
  return true;
}

bool myflashmp3::writeFile(const AnsiString& path) const {
  bool ok = false;
  try {
    TFileStream f(path, fmCreate);
    StreamSink sink(f);
    ok = write(sink);
  } catch (const EStreamError&) {
    return false;  // not created: nothing written
  }
  if (!ok) DeleteFile(path);
  return ok;
}
