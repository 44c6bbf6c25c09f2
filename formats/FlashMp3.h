// MP3 data cut into SWF sound-stream blocks, one block per movie frame, for
// the Flash export, and the sound file the SWF maker reads ("lsflash.mp3":
// the SoundStreamHead2 tag, then the blocks as ready-made SoundStreamBlock
// tags). Frames are found by the header walk of Mp3SeekIndex. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ByteSource.h"
#include "System.h"

// One complete SoundStreamBlock tag: long record header (code 19), uint32
// length, uint16 sample count, int16 seek samples, the MP3 frames.
class myflashframemp3tag {
public:
  myflashframemp3tag(const uint8_t* mp3, std::size_t mp3Length, int16_t seekSamples,
                     uint16_t sampleCount);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::size_t mp3Length() const { return bytes_.size() - kHeadSize; }
  uint16_t sampleCount() const;
  int16_t seekSamples() const;
  // int32 length, then the tag's bytes.
  bool write(ByteSink& out) const;

  static constexpr std::size_t kHeadSize = 10;

private:
  std::vector<uint8_t> bytes_;
};

class myflashmp3 {
public:
  // SWF counts frames in 16 bits: blocks past this one could never play.
  static constexpr std::size_t kMaxBlocks = 65535;

  int32_t blockCount() const { return static_cast<int32_t>(blocks_.size()); }
  const myflashframemp3tag& block(std::size_t i) const { return *blocks_[i]; }

  uint16_t rateCode = 0;  // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
  uint16_t is16Bit = 1;
  uint16_t compression = 2;  // MP3
  uint16_t stereo = 0;
  uint16_t samplesPerBlock = 0;

  void clear();
  // Cuts MP3 data (an ID3v2 tag in front and an ID3v1 "TAG" block at the end
  // are skipped) into one block per movie frame. Frames are walked while they
  // fit and keep the first frame's sample rate. A movie frame shorter than an
  // MP3 frame gets empty blocks wherever the sound would run ahead of the
  // pictures. Frames collected after the last block are dropped, and no more
  // than kMaxBlocks blocks are made. Always true.
  bool splitMp3(const uint8_t* data, std::size_t size, float msPerMovieFrame);

  // The sound file: int32 8, the SoundStreamHead2 tag, int32 blockCount, the
  // blocks. The ByteSink form stops at the first failing write; the file form
  // deletes what it wrote when a write fails (false).
  bool write(ByteSink& out) const;
  bool writeFile(const AnsiString& path) const;

private:
  void add(const uint8_t* mp3, std::size_t n, int16_t seek, uint16_t samples);
  std::vector<std::unique_ptr<myflashframemp3tag>> blocks_;
};
