// A WMV file opened for reading by frame index: the video packets indexed
// once at open (the whole file demuxed), then any frame decoded from the key
// frame at or before it and handed out as 24-bit bottom-up BI_RGB rows at
// the file's picture size. Reading on from the last frame decodes forward;
// anything else seeks, and when the demuxer cannot seek there, or lands on
// anything but the whole key frame packet, the file is opened again and read
// from its start, and later requests read from the start without seeking.
// A damaged file gives an error, never endless work: a request opens the
// file again at most once and reads no more packets than the file holds,
// and once reading from the start has failed the file is not read again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FfmpegHold.h"
#include "WmvPacketIndex.h"

enum ReaderResult : int {
  kReaderNoFile = -21,       // cannot be opened as a media file
  kReaderNoVideo = -22,      // no video stream, no frames or no decoder
  kReaderDamaged = -23,      // packet times out of order, a bad size
  kReaderDecodeFailed = -24, // a frame could not be decoded
  kReaderNotOpen = -25,
};

// Opens path and indexes its first video stream's packets (the file demuxed
// to its end): 1, or a ReaderResult.
// sizes gets each packet's byte size, packets the count of all streams'.
int indexWmvVideo(const std::string& path, int& videoStream, WmvPacketIndex& index, std::vector<int>& sizes,
                  int64_t& packets);

class WmvReader {
public:
  int open(const std::string& path);
  void close();
  bool isOpen() const { return in_.get() != nullptr; }
  const WmvPacketIndex& index() const { return index_; }
  int32_t frameDurationMs() const { return durationMs_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int64_t bitRate() const;
  int64_t rowBytes() const { return (int64_t(width_) * 3 + 3) & ~int64_t(3); }
  // Decodes frame i into pixels(): 1, or a ReaderResult.
  int decode(int32_t i);
  const uint8_t* pixels() const { return pixels_.data(); }
  int32_t current() const { return current_; }
  // 40 bytes: the decoded frames' BITMAPINFOHEADER.
  void bitmapHeader(uint8_t* out) const;
  AVStream* stream() const { return in_->streams[videoStream_]; }
  // The packets of all streams found when the file was indexed.
  int64_t packetCount() const { return packets_; }

private:
  int restart(int32_t key);
  bool reopen();
  int readTo(int32_t i);
  void toPixels();
  std::string path_, why_;
  wmvcore::InputHold in_;
  wmvcore::CodecHold dec_;
  wmvcore::SwsHold sws_;
  wmvcore::FrameHold frame_;
  wmvcore::PacketHold packet_;
  int videoStream_ = -1;
  WmvPacketIndex index_;
  std::vector<int> sizes_;
  int64_t packets_ = 0;
  bool seekLands_ = true;   // false once a seek missed its key frame
  bool unreadable_ = false; // reading from the start failed
  int32_t durationMs_ = 0;
  int width_ = 0, height_ = 0;
  int32_t current_ = -1;  // the frame in pixels_, -1 none
  int32_t fed_ = -1;      // the last packet given to the decoder
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> scaled_;  // top-down rows with room for the scaler's overrun
};
