#include "WmvReader.h"

#include <cstring>

#include "ByteWriter.h"

namespace {

using wmvcore::kMillisecond;
using wmvcore::packetMs;
constexpr int kMaxSide = 16384;
// A scaled row with room for a block of 32 pixels beyond it.
int64_t scaledRowBytes(int width) { return (int64_t(width) + 32) * 3; }

}  // namespace

int indexWmvVideo(const std::string& path, int& videoStream, WmvPacketIndex& index, std::vector<int>& sizes,
                  int64_t& packets) {
  wmvcore::InputHold in;
  std::string why;
  if (!in.open(path, why)) return kReaderNoFile;
  videoStream = in.find(AVMEDIA_TYPE_VIDEO);
  if (videoStream < 0) return kReaderNoVideo;
  AVRational tb = in->streams[videoStream]->time_base;
  wmvcore::PacketHold pkt;
  if (!pkt) return kReaderNoFile;
  index = WmvPacketIndex();
  sizes.clear();
  const int64_t limit = in.packetLimit();
  for (packets = 0;; ++packets) {
    if (packets >= limit) return kReaderDamaged;
    int r = av_read_frame(in.get(), pkt.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return kReaderDamaged;
    bool ours = pkt->stream_index == videoStream;
    int64_t ms = packetMs(pkt.get(), tb);
    bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    int size = pkt->size;
    av_packet_unref(pkt.get());
    if (!ours) continue;
    if (ms == AV_NOPTS_VALUE || !index.add(ms, key)) return kReaderDamaged;
    sizes.push_back(size);
  }
  return index.count() > 0 ? 1 : kReaderNoVideo;
}

int WmvReader::open(const std::string& path) {
  close();
  int r = indexWmvVideo(path, videoStream_, index_, sizes_, packets_);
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
  // The scaler writes whole blocks of pixels: past a row's end, and past
  // the last row.
  scaled_.assign(std::size_t(scaledRowBytes(width_) * (height_ + 1)), 0);
  current_ = fed_ = -1;
  seekLands_ = true;
  unreadable_ = false;
  return 1;
}

void WmvReader::close() {
  in_.close();
  dec_.reset();
  sws_.reset();
  index_ = WmvPacketIndex();
  sizes_.clear();
  packets_ = 0;
  pixels_.clear();
  scaled_.clear();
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
  if (seekLands_) {
    int64_t ts = av_rescale_q(index_[key].ms, kMillisecond, stream()->time_base);
    if (av_seek_frame(in_.get(), videoStream_, ts, AVSEEK_FLAG_BACKWARD) >= 0) return 1;
  }
  return reopen() ? 1 : kReaderNoFile;
}

// Reads again from the start.
bool WmvReader::reopen() {
  avcodec_flush_buffers(dec_.get());
  fed_ = -1;
  in_.close();
  return in_.open(path_, why_) && in_.find(AVMEDIA_TYPE_VIDEO) == videoStream_;
}

int WmvReader::decode(int32_t i) {
  if (!isOpen()) return kReaderNotOpen;
  if (i < 0 || i >= index_.count()) return 0;
  if (i == current_) return 1;
  const int r = readTo(i);
  current_ = r == 1 ? i : -1;
  return r;
}

int WmvReader::readTo(int32_t i) {
  const int32_t key = index_.keyAtOrBefore(i);
  if (key < 0) return kReaderDamaged;
  bool reopened = false;
  // Reading on reaches i whenever the key frame is no further back.
  if (!(fed_ >= 0 && fed_ >= key - 1 && fed_ < i)) {
    if (unreadable_) return kReaderDamaged;
    reopened = !seekLands_;
    int r = restart(key);
    if (r != 1) return r;
  }
  const AVRational tb = stream()->time_base;
  // Never more packets than the file holds, even after reading it again
  // from the start.
  for (int64_t budget = packets_;; --budget) {
    if (budget <= 0) {
      if (reopened) unreadable_ = true;
      return kReaderDamaged;
    }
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
      // The seek must land on a whole key frame at or before the one wanted
      // (not on the tail of a packet cut across the file's data packets).
      const bool whole = at >= 0 && packet_->size == sizes_[std::size_t(at)];
      if (at < 0 || at > i || (index_[at].key && !whole)) {
        av_packet_unref(packet_.get());
        if (reopened) {
          unreadable_ = true;
          return kReaderDamaged;
        }
        // Seeking in this file misses; from now on it is read from the start.
        seekLands_ = false;
        reopened = true;
        if (!reopen()) return kReaderNoFile;
        budget = packets_ + 1;
        continue;
      }
      if (!index_[at].key) {
        av_packet_unref(packet_.get());
        continue;
      }
    } else if (at >= 0 && at <= fed_) {
      av_packet_unref(packet_.get());  // met again after a seek
      continue;
    } else if (at != fed_ + 1) {
      av_packet_unref(packet_.get());
      if (reopened) unreadable_ = true;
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
        toPixels();
      }
      av_frame_unref(frame_.get());
      if (wanted) return 1;
    }
    if (fed_ >= i) break;
  }
  return kReaderDecodeFailed;
}

// Scales frame_ into scaled_, top-down, then turns its rows over into
// pixels_ (bottom-up, each padded to four bytes).
void WmvReader::toPixels() {
  const int64_t from = scaledRowBytes(width_), to = rowBytes();
  uint8_t* dst[4] = {scaled_.data(), nullptr, nullptr, nullptr};
  int strides[4] = {int(from), 0, 0, 0};
  sws_scale(sws_.get(), frame_->data, frame_->linesize, 0, height_, dst, strides);
  for (int y = 0; y < height_; ++y)
    std::memcpy(pixels_.data() + to * (height_ - 1 - y), scaled_.data() + from * y, std::size_t(width_) * 3);
}
