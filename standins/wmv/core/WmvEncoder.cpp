// The encoder core over FFmpeg: WMV2 video into ASF, then the finish that
// adds WMA2 sound from a PCM WAV. Every FFmpeg object is owned by a small
// holder so that an early return on an error frees it.
#include "WmvEncoder.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "FfmpegHold.h"

namespace wmvcore {
namespace {

// What the scaler may read past the end of a source row (seen: up to 32
// bytes), with a margin.
constexpr std::size_t kScalerReadSlack = 256;

struct Preset {
  int keySeconds;  // a key frame at least this often
  int quality;     // qscale when the bit rate is 0 (lower is finer)
  int scaler;      // swscale's filter for the scaling
};

const Preset& presetFor(WmvContent c) {
  static const Preset kVideo{2, 4, SWS_BICUBIC};
  static const Preset kScreen{5, 2, SWS_AREA};
  return c == WmvContent::Video ? kVideo : kScreen;
}

AVPixelFormat dibFormat(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 16: return AV_PIX_FMT_RGB555LE;
    case 24: return AV_PIX_FMT_BGR24;
    case 32: return AV_PIX_FMT_BGR0;
    default: return AV_PIX_FMT_NONE;
  }
}

std::filesystem::path fsPath(const std::string& utf8) { return std::filesystem::u8path(utf8); }

}  // namespace

int64_t wmvDibRowBytes(int width, int bitsPerPixel) {
  return (int64_t(width) * (bitsPerPixel / 8) + 3) & ~int64_t(3);
}

bool wmvRemoveFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(fsPath(path), ec);
  return !ec;
}

bool wmvRenameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(fsPath(from), fsPath(to), ec);
  return !ec;
}

struct WmvVideoWriter::State {
  WmvVideoSettings settings;
  std::string path, partPath;
  OutputHold out;
  CodecHold enc;
  AVStream* stream = nullptr;
  SwsHold sws;
  WmvPicture picture;  // addPicture's
  PacketHold packet;
  int64_t lastPts = -1;
  int64_t pictures = 0;
  bool open = false;
  // The picture the scaler reads, with room after it: the scaler reads a few
  // dozen bytes past a row's end, which after the top row (the last in
  // memory of a bottom-up picture) is past the caller's buffer.
  std::vector<uint8_t> input;

  bool drain(std::string& why) {
    for (;;) {
      int r = avcodec_receive_packet(enc.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return failed(why, "encoding a picture", r);
      av_packet_rescale_ts(packet.get(), enc->time_base, stream->time_base);
      packet->stream_index = stream->index;
      r = av_interleaved_write_frame(out.get(), packet.get());
      if (r < 0) return failed(why, "writing the video", r);
    }
  }
};

WmvVideoWriter::WmvVideoWriter() = default;
WmvVideoWriter::~WmvVideoWriter() { abandon(); }
int64_t WmvVideoWriter::pictures() const { return s_ ? s_->pictures : 0; }

bool WmvVideoWriter::open(const std::string& path, const WmvVideoSettings& v, std::string& why) {
  abandon();
  if (v.sourceWidth <= 0 || v.sourceHeight <= 0 || v.sourceWidth > 16384 || v.sourceHeight > 16384 ||
      dibFormat(v.sourceBitsPerPixel) == AV_PIX_FMT_NONE) {
    why = "bad source picture";
    return false;
  }
  if (v.outputWidth <= 0 || v.outputHeight <= 0 || v.outputWidth % 2 || v.outputHeight % 2 ||
      v.outputWidth > 4096 || v.outputHeight > 4096) {
    why = "bad output size";
    return false;
  }
  if (v.frameDuration100ns <= 0 || v.bitRate < 0) {
    why = "bad frame time or bit rate";
    return false;
  }
  auto s = std::make_unique<State>();
  s->settings = v;
  s->path = path;
  s->partPath = path + ".part";
  const Preset& preset = presetFor(v.content);

  if (!s->out.create(s->partPath, why)) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
  if (!codec || !s->enc.alloc(codec)) {
    why = "no WMV2 encoder";
    return false;
  }
  AVCodecContext* c = s->enc.get();
  c->width = v.outputWidth;
  c->height = v.outputHeight;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = kMillisecond;
  av_reduce(&c->framerate.num, &c->framerate.den, kWmvTimeUnitsPerSecond, v.frameDuration100ns, 1 << 30);
  int64_t perKey = preset.keySeconds * kWmvTimeUnitsPerSecond / v.frameDuration100ns;
  c->gop_size = int(perKey < 1 ? 1 : perKey > 600 ? 600 : perKey);
  c->max_b_frames = 0;
  if (v.bitRate > 0) {
    c->bit_rate = v.bitRate;
  } else {
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * preset.quality;
  }
  if (s->out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(c, codec, nullptr);
  if (r < 0) return failed(why, "opening the WMV2 encoder", r);
  s->stream = avformat_new_stream(s->out.get(), nullptr);
  if (!s->stream) return failed(why, "adding the video stream", AVERROR(ENOMEM));
  s->stream->time_base = kMillisecond;
  r = avcodec_parameters_from_context(s->stream->codecpar, c);
  if (r < 0) return failed(why, "the video stream", r);
  if (!s->out.start(why)) return false;

  s->sws.reset(sws_getContext(v.sourceWidth, v.sourceHeight, dibFormat(v.sourceBitsPerPixel), v.outputWidth,
                              v.outputHeight, AV_PIX_FMT_YUV420P, preset.scaler, nullptr, nullptr, nullptr));
  if (!s->sws || !s->packet) return failed(why, "the scaler", AVERROR(ENOMEM));
  s->open = true;
  s_ = std::move(s);
  return true;
}

struct WmvPicture::Frame {
  FrameHold frame;
};
WmvPicture::WmvPicture() : f_(new Frame) {}
WmvPicture::~WmvPicture() = default;

bool WmvVideoWriter::addPicture(const uint8_t* bits, int64_t time100ns, std::string& why) {
  if (!s_ || !s_->open) {
    why = "the video is not open";
    return false;
  }
  return convert(bits, s_->picture, why) && encode(s_->picture, time100ns, why);
}

bool WmvVideoWriter::convert(const uint8_t* bits, WmvPicture& into, std::string& why) {
  if (!s_ || !s_->open) {
    why = "the video is not open";
    return false;
  }
  State& s = *s_;
  AVFrame* frame = into.f_->frame.get();
  if (!frame) return failed(why, "a picture buffer", AVERROR(ENOMEM));
  const WmvVideoSettings& v = s.settings;
  if (frame->data[0] && (frame->width != v.outputWidth || frame->height != v.outputHeight)) av_frame_unref(frame);
  if (!frame->data[0]) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = v.outputWidth;
    frame->height = v.outputHeight;
    const int r = av_frame_get_buffer(frame, 0);
    if (r < 0) return failed(why, "a picture buffer", r);
  }
  // The encoder may still hold the last picture made here: then this one
  // gets a buffer of its own.
  const int r = av_frame_make_writable(frame);
  if (r < 0) return failed(why, "a picture buffer", r);
  int64_t row = wmvDibRowBytes(v.sourceWidth, v.sourceBitsPerPixel);
  const std::size_t bytes = std::size_t(row * v.sourceHeight);
  s.input.resize(bytes + kScalerReadSlack);
  std::memcpy(s.input.data(), bits, bytes);
  // Bottom-up: start at the last row and walk upwards.
  const uint8_t* top = s.input.data() + row * (v.sourceHeight - 1);
  const uint8_t* planes[4] = {top, nullptr, nullptr, nullptr};
  const int strides[4] = {int(-row), 0, 0, 0};
  sws_scale(s.sws.get(), planes, strides, 0, v.sourceHeight, frame->data, frame->linesize);
  return true;
}

bool WmvVideoWriter::encode(WmvPicture& picture, int64_t time100ns, std::string& why) {
  if (!s_ || !s_->open) {
    why = "the video is not open";
    return false;
  }
  State& s = *s_;
  AVFrame* frame = picture.f_->frame.get();
  if (!frame || !frame->data[0]) {
    why = "no picture converted";
    return false;
  }
  int64_t pts = time100ns / (kWmvTimeUnitsPerSecond / 1000);
  if (time100ns < 0 || pts <= s.lastPts) {
    why = "picture time out of order";
    return false;
  }
  frame->pts = pts;
  const int r = avcodec_send_frame(s.enc.get(), frame);
  if (r < 0) return failed(why, "encoding a picture", r);
  s.lastPts = pts;
  ++s.pictures;
  return s.drain(why);
}

bool WmvVideoWriter::close(std::string& why) {
  if (!s_ || !s_->open) {
    why = "the video is not open";
    return false;
  }
  State& s = *s_;
  int r = avcodec_send_frame(s.enc.get(), nullptr);
  if (r < 0 && r != AVERROR_EOF) return failed(why, "flushing the encoder", r);
  if (!s.drain(why) || !s.out.finish(why)) return false;
  if (!wmvRenameFile(s.partPath, s.path)) {
    why = "cannot rename the finished video";
    return false;
  }
  s.open = false;
  s_.reset();
  return true;
}

void WmvVideoWriter::abandon() {
  if (!s_) return;
  std::string part = s_->partPath;
  bool wasOpen = s_->open;
  s_.reset();  // closes the file before it is deleted
  if (wasOpen) wmvRemoveFile(part);
}

}  // namespace wmvcore
