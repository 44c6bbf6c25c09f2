/*
 * Cuts a frame range out of a WMV and joins WMV files end to end. Both write to output + ".part"
 * and rename it at the end, removing it on failure. cutWmv plans the cut from the reader's packet
 * index, and cutInto copies packets, re-encoding through HeadEncoder the frames from a non-key
 * head up to the next key frame. WmvMergeFiles keeps a path list, each checked by Shape against
 * the first. mergeInto appends each file's packets after the end of the one before. Both report
 * through Progress, which calls back only when the percent changes and stops when the callback
 * answers false.
 */
#include "WmvCutMerge.h"

#include <cstring>

#include "FfmpegHold.h"
#include "WmvEncoder.h"
#include "WmvReader.h"

namespace {

using wmvcore::InputHold;
using wmvcore::kMillisecond;
using wmvcore::OutputHold;
using wmvcore::packetMs;

// Puts pkt (its time moved to ms in the output) into stream out of file.
bool writeAt(OutputHold& file, AVStream* out, AVPacket* pkt, int64_t ms) {
  int64_t duration = pkt->duration;
  AVRational in = out->time_base;
  // pts and dts both take ms, moved into the output stream's time base.
  pkt->pts = pkt->dts = av_rescale_q(ms, kMillisecond, in);
  pkt->duration = duration;
  pkt->stream_index = out->index;
  // -1 tells the muxer the packet has no byte position.
  pkt->pos = -1;
  return av_interleaved_write_frame(file.get(), pkt) >= 0;
}

AVStream* copyStream(OutputHold& out, const AVStream* from) {
  AVStream* s = avformat_new_stream(out.get(), nullptr);
  if (!s || avcodec_parameters_copy(s->codecpar, from->codecpar) < 0) return nullptr;
  // A zero tag lets the muxer choose one. Millisecond stamps match writeAt's ms argument.
  s->codecpar->codec_tag = 0;
  s->time_base = kMillisecond;
  return s;
}

// Calls progress when the percent moves on; false when it cancels.
class Progress {
public:
  explicit Progress(WmvProgressProc proc) : proc_(proc) {}
  bool at(int64_t done, int64_t total) {
    // For example, 37 done of 200 gives 18. A second call at 18 calls nothing, and a total of 0
    // reports 100.
    int pct = total > 0 ? int(done * 100 / total) : 100;
    pct = pct < 0 ? 0 : pct > 100 ? 100 : pct;
    if (pct == last_ || !proc_) return true;
    last_ = pct;
    return proc_(pct);
  }

private:
  WmvProgressProc proc_;
  int last_ = -1;
};

// The frames from a non-key head to the next key frame, decoded from the key
// frame before the head and encoded again. Only where the encoder's codec
// header equals the stream's: then its frames continue into the copied ones.
class HeadEncoder {
public:
  bool open(const AVCodecParameters* par) {
    // Only WMV2 with at least 2 header bytes, since the bit rate below reads extradata[0] and
    // extradata[1].
    if (par->codec_id != AV_CODEC_ID_WMV2 || par->extradata_size < 2) return false;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMV2);
    if (!decoder || !encoder || !dec_.alloc(decoder) || !enc_.alloc(encoder) || !packet_ || !frame_) return false;
    if (avcodec_parameters_to_context(dec_.get(), par) < 0 || avcodec_open2(dec_.get(), decoder, nullptr) < 0)
      return false;
    AVCodecContext* c = enc_.get();
    c->width = par->width;
    c->height = par->height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = kMillisecond;
    c->gop_size = 600;
    c->max_b_frames = 0;
    // Constant quantizer, no B-frames, and a global header, so that the encoder's extradata can be
    // compared with the stream's.
    c->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->global_quality = FF_QP2LAMBDA * 2;
    // The header holds the bit rate in KiB/s (11 bits after 5 of frame rate).
    c->bit_rate = int64_t(((par->extradata[0] & 7) << 8) | par->extradata[1]) * 1024;
    // Succeeds only when the encoder's header equals the stream's byte for byte. Otherwise the
    // copied frames could not follow the encoded ones.
    if (avcodec_open2(c, encoder, nullptr) < 0) return false;
    return c->extradata_size == par->extradata_size &&
           std::memcmp(c->extradata, par->extradata, std::size_t(par->extradata_size)) == 0;
  }

  // Decodes pkt; when encode, its picture goes out again stamped ms.
  bool feed(AVPacket* pkt, bool encode, int64_t ms, OutputHold& out, AVStream* stream) {
    // A rejected packet is tolerated when it is only decoded for reference, and fails when it must
    // be encoded.
    if (avcodec_send_packet(dec_.get(), pkt) < 0) return !encode;
    while (avcodec_receive_frame(dec_.get(), frame_.get()) >= 0) {
      bool ok = true;
      if (encode) {
        // Stamped in ms, the encoder's time base. Clearing pict_type lets the encoder choose the
        // type instead of inheriting the decoded one.
        frame_->pts = ms;
        frame_->pict_type = AV_PICTURE_TYPE_NONE;
        ok = avcodec_send_frame(enc_.get(), frame_.get()) >= 0 && drain(out, stream);
      }
      av_frame_unref(frame_.get());
      if (!ok) return false;
    }
    return true;
  }

  // Runs once. The cut calls it before each copied packet and again after the loop.
  bool flush(OutputHold& out, AVStream* stream) {
    if (flushed_) return true;
    flushed_ = true;
    return avcodec_send_frame(enc_.get(), nullptr) >= 0 && drain(out, stream);
  }

private:
  // The encoder's time base is kMillisecond, so each packet's pts is already the output ms that
  // writeAt wants.
  bool drain(OutputHold& out, AVStream* stream) {
    for (;;) {
      int r = avcodec_receive_packet(enc_.get(), packet_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0 || !writeAt(out, stream, packet_.get(), packet_->pts)) return false;
    }
  }

  wmvcore::CodecHold dec_, enc_;
  wmvcore::PacketHold packet_;
  wmvcore::FrameHold frame_;
  bool flushed_ = false;
};

// key is the key frame at or before head, head is the first frame kept, copyFrom is the first
// frame copied as is, and tail is the last frame kept. For example, with keys at 0, 30 and 60,
// head 45 and tail 100: frames 30 to 44 are decoded only, 45 to 59 are encoded again, and 60 to
// 100 are copied.
struct CutPlan {
  int32_t key, head, copyFrom, tail;
  int64_t startMs, endMs;  // source times: the head's, and the end of the tail frame
  int64_t packets;         // all the source's packets, as indexed
};

int cutInto(WmvProgressProc progress, const std::string& source, const std::string& part, const WmvPacketIndex& index,
            const CutPlan& plan) {
  InputHold in;
  std::string why;
  if (!in.open(source, why)) return kCutNoSource;
  const int v = in.find(AVMEDIA_TYPE_VIDEO), a = in.find(AVMEDIA_TYPE_AUDIO);
  if (v < 0) return kCutNoSource;
  OutputHold out;
  if (!out.create(part, why)) return kCutWriteFailed;
  AVStream* vOut = copyStream(out, in->streams[v]);
  AVStream* aOut = a >= 0 ? copyStream(out, in->streams[a]) : nullptr;
  if (!vOut || (a >= 0 && !aOut)) return kCutWriteFailed;
  HeadEncoder head;
  // Encoding is needed only when head is not a key frame, since then copyFrom moves past head.
  const bool encodeHead = plan.copyFrom != plan.head;
  if (encodeHead && !head.open(in->streams[v]->codecpar)) return kCutHeadNotEncodable;
  if (!out.start(why)) return kCutWriteFailed;

  wmvcore::PacketHold pkt;
  Progress report(progress);
  bool videoDone = false, audioDone = a < 0;
  // Progress counts the video frames from key to tail.
  const int64_t total = int64_t(plan.tail) - plan.key + 1;
  for (int64_t read = 0; !videoDone || !audioDone; ++read) {
    // More reads than the index counted packets means the file is being read around again.
    if (read > plan.packets) return kCutNoSource;  // the demuxer going round
    int r = av_read_frame(in.get(), pkt.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) return kCutNoSource;
    const int s = pkt->stream_index;
    const int64_t ms = packetMs(pkt.get(), in->streams[s]->time_base);
    bool ok = true;
    if (s == v && !videoDone) {
      // Each video packet is placed in the index by its exact time. A time the index lacks stops
      // the cut.
      const int32_t at = index.frameWithTime(ms);
      if (at < 0) return kCutNoSource;
      if (at > plan.tail) {
        videoDone = true;
      } else if (at >= plan.key) {
        if (at < plan.copyFrom) {
          // Frames before head feed the decoder only. From head on they are encoded, stamped so
          // that head falls at 0.
          ok = head.feed(pkt.get(), at >= plan.head, ms - plan.startMs, out, vOut);
        } else {
          // The encoded head must reach the file before the first copied frame.
          ok = (!encodeHead || head.flush(out, vOut)) && writeAt(out, vOut, pkt.get(), ms - plan.startMs);
        }
        if (!report.at(at - plan.key + 1, total)) return kWmvJobCancelled;
      }
    } else if (s == a && !audioDone && ms != AV_NOPTS_VALUE) {
      // Sound is kept from the head's time up to the end of the tail frame.
      if (ms >= plan.endMs) audioDone = true;
      else if (ms >= plan.startMs) ok = writeAt(out, aOut, pkt.get(), ms - plan.startMs);
    }
    av_packet_unref(pkt.get());
    // With a head to encode, any failed write is reported as the head failing.
    if (!ok) return encodeHead ? kCutHeadNotEncodable : kCutWriteFailed;
  }
  if (encodeHead && !head.flush(out, vOut)) return kCutHeadNotEncodable;
  return out.finish(why) ? kWmvJobDone : kCutWriteFailed;
}

}  // namespace

int cutWmv(WmvProgressProc progress, const std::string& source, const std::string& output, int64_t startMs,
           int64_t endMs) {
  WmvPacketIndex index;
  int32_t duration = 0;
  int64_t packets = 0;
  {
    // Frames and positions exactly as the reader gave them to the program.
    WmvReader reader;
    // The reader is closed when this block ends, before cutInto opens the file again.
    if (reader.open(source) != 1) return kCutNoSource;
    index = reader.index();
    duration = reader.frameDurationMs();
    packets = reader.packetCount();
  }
  CutPlan plan{};
  plan.head = index.frameAt(startMs, duration);
  plan.tail = index.frameAt(endMs, duration);
  // An end past the file is clamped to the last frame. A negative end leaves -1 and is refused
  // below.
  if (plan.tail < 0 && endMs >= 0) plan.tail = index.count() - 1;
  if (plan.head < 0 || plan.tail < plan.head) return kCutBadRange;
  plan.key = index.keyAtOrBefore(plan.head);
  if (plan.key < 0) return kCutNoSource;
  plan.copyFrom = plan.head;
  if (plan.key != plan.head) {
    int32_t next = index.keyAfter(plan.head);
    // With no key frame after head within the range, copyFrom is tail + 1, and every kept frame is
    // encoded again.
    plan.copyFrom = next < 0 || next > plan.tail ? plan.tail + 1 : next;
  }
  plan.startMs = index[plan.head].ms;
  // For example, tail at 4000 ms with 40 ms frames gives an end of 4040.
  plan.endMs = index[plan.tail].ms + duration;
  plan.packets = packets;

  const std::string part = output + ".part";
  int result = cutInto(progress, source, part, index, plan);
  if (result == kWmvJobDone && !wmvcore::wmvRenameFile(part, output)) result = kCutWriteFailed;
  if (result != kWmvJobDone) wmvcore::wmvRemoveFile(part);
  return result;
}

// ---- the merge ----------------------------------------------------------------

namespace {

// What must match for files to be joined: the video codec, its header and the picture size, plus
// any sound format down to its header bytes.
struct Shape {
  AVCodecID video = AV_CODEC_ID_NONE;
  std::string videoHeader;
  int width = 0, height = 0;
  bool sound = false;
  AVCodecID audio = AV_CODEC_ID_NONE;
  int sampleRate = 0, channels = 0, blockAlign = 0;
  std::string audioHeader;
};

std::string header(const AVCodecParameters* p) {
  return p->extradata && p->extradata_size > 0 ? std::string(reinterpret_cast<const char*>(p->extradata),
                                                             std::size_t(p->extradata_size))
                                               : std::string();
}

bool readShape(const InputHold& in, Shape& s) {
  const int v = in.find(AVMEDIA_TYPE_VIDEO), a = in.find(AVMEDIA_TYPE_AUDIO);
  if (v < 0) return false;
  const AVCodecParameters* vp = in->streams[v]->codecpar;
  s.video = vp->codec_id;
  s.videoHeader = header(vp);
  s.width = vp->width;
  s.height = vp->height;
  s.sound = a >= 0;
  if (s.sound) {
    const AVCodecParameters* ap = in->streams[a]->codecpar;
    s.audio = ap->codec_id;
    s.sampleRate = ap->sample_rate;
    s.channels = ap->ch_layout.nb_channels;
    s.blockAlign = ap->block_align;
    s.audioHeader = header(ap);
  }
  // A file whose picture size is not positive is refused.
  return s.width > 0 && s.height > 0;
}

// Why b cannot follow a, or nullptr when it can (CP936 text).
const char* mismatch(const Shape& a, const Shape& b) {
  // Checks in order, answering the first difference: video codec, video header, picture size, then
  // any part of the sound format.
  if (a.video != b.video) return "这个文件的视频编码方式和第一个文件不同,不能合成";
  if (a.videoHeader != b.videoHeader) return "这个文件的视频编码参数和第一个文件不同,不能合成";
  if (a.width != b.width || a.height != b.height) return "这个文件的画面大小和第一个文件不同,不能合成";
  if (a.sound != b.sound || a.audio != b.audio || a.sampleRate != b.sampleRate || a.channels != b.channels ||
      a.blockAlign != b.blockAlign || a.audioHeader != b.audioHeader)
    return "这个文件的声音格式和第一个文件不同,不能合成";
  return nullptr;
}

const char kCannotOpen[] = "无法打开这个文件,或者它不是WMV视频文件";

}  // namespace

bool WmvMergeFiles::add(const std::string& path, std::string& why) {
  InputHold in;
  Shape shape;
  if (!in.open(path, why) || !readShape(in, shape)) {
    why = kCannotOpen;
    return false;
  }
  // The first file is opened again for its shape. When that fails now, the new file is added
  // unchecked.
  if (!paths_.empty()) {
    InputHold first;
    Shape firstShape;
    std::string ignored;
    if (first.open(paths_.front(), ignored) && readShape(first, firstShape)) {
      if (const char* m = mismatch(firstShape, shape)) {
        why = m;
        return false;
      }
    }
  }
  paths_.push_back(path);
  return true;
}

bool WmvMergeFiles::remove(int index) {
  if (index < 0 || index >= count()) return false;
  paths_.erase(paths_.begin() + index);
  return true;
}

bool WmvMergeFiles::move(int from, int to) {
  if (from < 0 || from >= count() || to < 0 || to >= count()) return false;
  // For example, moving 0 to 2 in [A, B, C] gives [B, C, A].
  std::string p = paths_[std::size_t(from)];
  paths_.erase(paths_.begin() + from);
  paths_.insert(paths_.begin() + to, p);
  return true;
}

namespace {

// Each file is read once in list order. The output streams come from the first file, and a later
// file whose shape differs fails the merge.
int mergeInto(WmvProgressProc progress, const std::vector<std::string>& paths, const std::string& part) {
  std::string why;
  Shape first;
  OutputHold out;
  AVStream* vOut = nullptr;
  AVStream* aOut = nullptr;
  Progress report(progress);
  wmvcore::PacketHold pkt;
  int64_t offset = 0;  // where the current file starts in the output (ms)
  const int64_t files = int64_t(paths.size());
  for (std::size_t f = 0; f < paths.size(); ++f) {
    InputHold in;
    Shape shape;
    if (!in.open(paths[f], why) || !readShape(in, shape)) return kMergeNoSource;
    const int v = in.find(AVMEDIA_TYPE_VIDEO), a = in.find(AVMEDIA_TYPE_AUDIO);
    if (f == 0) {
      first = shape;
      if (!out.create(part, why)) return kMergeWriteFailed;
      vOut = copyStream(out, in->streams[v]);
      aOut = a >= 0 ? copyStream(out, in->streams[a]) : nullptr;
      if (!vOut || (a >= 0 && !aOut) || !out.start(why)) return kMergeWriteFailed;
    } else if (mismatch(first, shape)) {
      return kMergeNoSource;
    }
    // Each file's times are taken from its own start, so its first packet lands at offset.
    const int64_t start = in->start_time != AV_NOPTS_VALUE ? av_rescale(in->start_time, 1000, AV_TIME_BASE) : 0;
    const int64_t size = avio_size(in->pb);
    int64_t end = offset;  // the end of this file's last packet in the output
    // videoGap remembers the last positive step between video times. It stands in as the length of
    // a video packet with no duration.
    int64_t lastVideo = AV_NOPTS_VALUE, videoGap = 1;
    const int64_t limit = in.packetLimit();
    for (int64_t read = 0;; ++read) {
      // More reads than packetLimit means the file is being read around again.
      if (read >= limit) return kMergeNoSource;  // the demuxer going round
      int r = av_read_frame(in.get(), pkt.get());
      if (r == AVERROR_EOF) break;
      if (r < 0) return kMergeNoSource;
      const int s = pkt->stream_index;
      AVStream* to = s == v ? vOut : s == a ? aOut : nullptr;
      const int64_t ms = packetMs(pkt.get(), in->streams[s]->time_base);
      if (to && ms != AV_NOPTS_VALUE) {
        const int64_t at = ms - start + offset;
        const AVRational tb = in->streams[s]->time_base;
        int64_t length = pkt->duration > 0 ? av_rescale_q(pkt->duration, tb, kMillisecond) : 0;
        if (s == v) {
          if (lastVideo != AV_NOPTS_VALUE && ms > lastVideo) videoGap = ms - lastVideo;
          lastVideo = ms;
          if (length <= 0) length = videoGap;
        }
        // end tracks the furthest packet end. For example, the last video packet at 9960 ms with a
        // 40 ms gap gives 10000, where the next file begins.
        if (at + length > end) end = at + length;
        if (!writeAt(out, to, pkt.get(), at)) return kMergeWriteFailed;
      }
      av_packet_unref(pkt.get());
      const int64_t pos = avio_tell(in->pb);
      // Byte position within the file as a percent. With 3 files, halfway through the second
      // reports 150 of 300, that is 50%.
      const int64_t within = size > 0 && pos > 0 ? (pos > size ? size : pos) * 100 / size : 0;
      if (!report.at(int64_t(f) * 100 + within, files * 100)) return kWmvJobCancelled;
    }
    offset = end;
  }
  return out.finish(why) ? kWmvJobDone : kMergeWriteFailed;
}

}  // namespace

// Needs at least two files, and the same .part handling as the cut.
int WmvMergeFiles::merge(WmvProgressProc progress, const std::string& output) {
  if (output.empty()) return kMergeFailed;
  if (count() < 2) return kMergeTooFew;
  const std::string part = output + ".part";
  int result = mergeInto(progress, paths_, part);
  if (result == kWmvJobDone && !wmvcore::wmvRenameFile(part, output)) result = kMergeWriteFailed;
  if (result != kWmvJobDone) wmvcore::wmvRemoveFile(part);
  return result;
}
