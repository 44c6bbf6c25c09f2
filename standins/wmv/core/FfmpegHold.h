// Owners for FFmpeg's objects, so that every early return frees what was
// made, and failed(), which turns an FFmpeg error into a message. Shared by
// the encoder core and the programs on it; FFmpeg's headers stop here.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace wmvcore {

// why = what + FFmpeg's text for code; always false.
bool failed(std::string& why, const char* what, int code);

// Every time stamp we write or compare is in milliseconds, the ASF unit.
constexpr AVRational kMillisecond{1, 1000};

// A packet's time in ms (its pts, else its dts), or AV_NOPTS_VALUE.
inline int64_t packetMs(const AVPacket* p, AVRational tb) {
  int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  return t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, tb, kMillisecond);
}

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

class CodecHold : public std::unique_ptr<AVCodecContext, CodecFree> {
public:
  bool alloc(const AVCodec* codec) {
    reset(avcodec_alloc_context3(codec));
    return get() != nullptr;
  }
};
class FrameHold : public std::unique_ptr<AVFrame, FrameFree> {
public:
  FrameHold() : unique_ptr(av_frame_alloc()) {}
};
class PacketHold : public std::unique_ptr<AVPacket, PacketFree> {
public:
  PacketHold() : unique_ptr(av_packet_alloc()) {}
};
using SwsHold = std::unique_ptr<SwsContext, SwsFree>;
using SwrHold = std::unique_ptr<SwrContext, SwrFree>;
using FifoHold = std::unique_ptr<AVAudioFifo, FifoFree>;

// A demuxed file; open() also reads the stream information.
class InputHold {
public:
  InputHold() = default;
  ~InputHold() { close(); }
  InputHold(const InputHold&) = delete;
  InputHold& operator=(const InputHold&) = delete;
  bool open(const std::string& path, std::string& why);
  void close() { avformat_close_input(&ctx_); }
  AVFormatContext* get() const { return ctx_; }
  AVFormatContext* operator->() const { return ctx_; }
  // The first stream of this type, or -1.
  int find(AVMediaType type) const;
  // The most packets a pass over the file can give: each takes at least a
  // byte of it, so more means the demuxer is going round in damaged data.
  int64_t packetLimit() const;

private:
  AVFormatContext* ctx_ = nullptr;
};

// An ASF file being written: create() makes the muxer for path (whatever
// its extension), start() opens the file and writes the header, finish()
// the trailer. A file started and not finished is closed by the destructor
// and left for the owner to delete.
class OutputHold {
public:
  OutputHold() = default;
  ~OutputHold();
  OutputHold(const OutputHold&) = delete;
  OutputHold& operator=(const OutputHold&) = delete;
  bool create(const std::string& path, std::string& why);
  bool start(std::string& why);
  bool finish(std::string& why);
  AVFormatContext* get() const { return ctx_; }
  AVFormatContext* operator->() const { return ctx_; }

private:
  AVFormatContext* ctx_ = nullptr;
  std::string path_;
};

}  // namespace wmvcore
