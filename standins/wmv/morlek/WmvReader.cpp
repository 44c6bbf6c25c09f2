#include "WmvReader.h"

#include <cstring>

#include "ByteWriter.h"

namespace {

constexpr AVRational kMs{1, 1000};
constexpr int kMaxSide = 16384;

int64_t packetMs(const AVPacket* p, AVRational tb) {
  int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  return t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, tb, kMs);
}

}  // namespace

int indexWmvVideo(const std::string& path, int& videoStream, WmvPacketIndex& index) {
  wmvcore::InputHold in;
  std::string why;
  if (!in.open(path, why)) return kReaderNoFile;
  videoStream = in.find(AVMEDIA_TYPE_VIDEO);
  if (videoStream < 0) return kReaderNoVideo;
  AVRational tb = in->streams[videoStream]->time_base;
  wmvcore::PacketHold pkt;
  if (!pkt) return kReaderNoFile;
  index = WmvPacketIndex();
  for (;;) {
    int r = av_read_frame(in.get(), pkt.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return kReaderDamaged;
    bool ours = pkt->stream_index == videoStream;
    int64_t ms = packetMs(pkt.get(), tb);
    bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(pkt.get());
    if (!ours) continue;
    if (ms == AV_NOPTS_VALUE || !index.add(ms, key)) return kReaderDamaged;
  }
  return index.count() > 0 ? 1 : kReaderNoVideo;
}

int WmvReader::open(const std::string& path) {
  close();
  int r = indexWmvVideo(path, videoStream_, index_);
  if (r != 1) return r;
  path_ = path;
  if (!in_.open(path, why_) || in_.find(AVMEDIA_TYPE_VIDEO) != videoStream_) {
    close();
    return kReaderNoFile;
  }
  const AVCodecParameters* par = stream()->codecpar;
  width_ = par->width;
  height_ = par->height;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide || !codec || !dec_.alloc(codec) ||
      avcodec_parameters_to_context(dec_.get(), par) < 0 || avcodec_open2(dec_.get(), codec, nullptr) < 0 ||
      !frame_ || !packet_) {
    close();
    return kReaderNoVideo;
  }
  AVRational rate = stream()->avg_frame_rate;
  int32_t fallback = rate.num > 0 && rate.den > 0 ? int32_t(av_rescale(1000, rate.den, rate.num)) : 1000;
  durationMs_ = index_.frameDurationMs(fallback);
  pixels_.assign(std::size_t(rowBytes() * height_), 0);
  current_ = fed_ = -1;
  return 1;
}

void WmvReader::close() {
  in_.close();
  dec_.reset();
  sws_.reset();
  index_ = WmvPacketIndex();
  pixels_.clear();
  current_ = fed_ = -1;
  width_ = height_ = 0;
  durationMs_ = 0;
}

int64_t WmvReader::bitRate() const {
  if (!isOpen()) return 0;
  int64_t b = stream()->codecpar->bit_rate;
  return b > 0 ? b : in_->bit_rate > 0 ? in_->bit_rate : 0;
}

void WmvReader::bitmapHeader(uint8_t* out) const {
  // biSize, biWidth, biHeight (positive: bottom-up), biPlanes, biBitCount,
  // biCompression (BI_RGB), biSizeImage, then resolution and palette zero.
  ByteWriter(out, 40).u32(40).i32(width_).i32(height_).u16(1).u16(24).u32(0).u32(uint32_t(rowBytes() * height_))
      .zeros(16);
}

int WmvReader::restart(int32_t key) {
  avcodec_flush_buffers(dec_.get());
  fed_ = -1;
  int64_t ts = av_rescale_q(index_[key].ms, kMs, stream()->time_base);
  if (av_seek_frame(in_.get(), videoStream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) return 1;
  // Read again from the start.
  in_.close();
  if (!in_.open(path_, why_) || in_.find(AVMEDIA_TYPE_VIDEO) != videoStream_) return kReaderNoFile;
  return 1;
}

int WmvReader::decode(int32_t i) {
  if (!isOpen()) return kReaderNotOpen;
  if (i < 0 || i >= index_.count()) return 0;
  if (i == current_) return 1;
  const int32_t key = index_.keyAtOrBefore(i);
  if (key < 0) return kReaderDamaged;
  bool reopened = false;
  if (!(fed_ >= key && fed_ < i)) {
    int r = restart(key);
    if (r != 1) return r;
  }
  const AVRational tb = stream()->time_base;
  for (;;) {
    int r = av_read_frame(in_.get(), packet_.get());
    if (r < 0) {
      av_packet_unref(packet_.get());
      break;
    }
    if (packet_->stream_index != videoStream_) {
      av_packet_unref(packet_.get());
      continue;
    }
    int32_t at = index_.frameWithTime(packetMs(packet_.get(), tb));
    if (fed_ < 0) {
      // The seek must land on a key frame at or before the one wanted.
      bool usable = at >= 0 && at <= i && index_[at].key;
      if (!usable && (at < 0 || at > i)) {
        av_packet_unref(packet_.get());
        if (reopened) return kReaderDamaged;
        reopened = true;
        in_.close();
        if (!in_.open(path_, why_) || in_.find(AVMEDIA_TYPE_VIDEO) != videoStream_) return kReaderNoFile;
        continue;
      }
      if (!usable) {
        av_packet_unref(packet_.get());
        continue;
      }
    } else if (at != fed_ + 1) {
      av_packet_unref(packet_.get());
      return kReaderDamaged;
    }
    r = avcodec_send_packet(dec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    fed_ = at;
    if (r < 0 && at == i) return kReaderDecodeFailed;
    // No reordering in these codecs: the picture out is the packet just in.
    while (avcodec_receive_frame(dec_.get(), frame_.get()) >= 0) {
      bool wanted = fed_ == i;
      if (wanted) {
        if (frame_->width != width_ || frame_->height != height_) {
          av_frame_unref(frame_.get());
          return kReaderDamaged;
        }
        sws_.reset(sws_getCachedContext(sws_.release(), width_, height_, AVPixelFormat(frame_->format), width_,
                                        height_, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
        if (!sws_) {
          av_frame_unref(frame_.get());
          return kReaderDecodeFailed;
        }
        uint8_t* dst[4] = {pixels_.data() + rowBytes() * (height_ - 1), nullptr, nullptr, nullptr};
        int strides[4] = {int(-rowBytes()), 0, 0, 0};
        sws_scale(sws_.get(), frame_->data, frame_->linesize, 0, height_, dst, strides);
      }
      av_frame_unref(frame_.get());
      if (wanted) {
        current_ = i;
        return 1;
      }
    }
    if (fed_ >= i) break;
  }
  current_ = -1;
  return kReaderDecodeFailed;
}
