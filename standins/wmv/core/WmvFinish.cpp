// The finish: the closed video file's packets copied and the WAV's sound
// encoded as WMA2, written in time order into the final file.
#include "FfmpegHold.h"
#include "WmvEncoder.h"

namespace wmvcore {
namespace {

// Time base of the output video stream. packetMs also converts to it, so that packets from the two
// streams can be compared in the interleave loop.
constexpr AVRational kMs{1, 1000};

// The WAV decoded, converted to the WMA2 encoder's format and encoded; next()
// hands out the encoded packets in order.
class SoundSource {
public:
  // Steps in order: open the WAV, open its decoder, check its rate and channels, set up the WMA2
  // encoder, build a resampler from the decoder's layout, format and rate to the encoder's, size
  // the FIFO to one encoder frame, then add the output stream. It adds a stream to out and reads
  // out's format flags, so it must run before the muxer header is written.
  bool open(const std::string& wav, const WmvSoundSettings& sound, AVFormatContext* out, std::string& why) {
    if (!in_.open(wav, why)) return false;
    index_ = in_.find(AVMEDIA_TYPE_AUDIO);
    if (index_ < 0) {
      why = "the WAV has no sound";
      return false;
    }
    const AVCodecParameters* par = in_->streams[index_]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder || !dec_.alloc(decoder)) {
      why = "the WAV's sound is not PCM";
      return false;
    }
    int r = avcodec_parameters_to_context(dec_.get(), par);
    if (r >= 0) r = avcodec_open2(dec_.get(), decoder, nullptr);
    if (r < 0) return failed(why, "reading the WAV", r);
    // Only rates from 8000 to 48000 Hz pass. Every rate that passes is kept unchanged for the
    // encoder.
    if (dec_->sample_rate < 8000 || dec_->sample_rate > 48000 || dec_->ch_layout.nb_channels < 1) {
      why = "the WAV's sample rate or channels cannot be encoded";
      return false;
    }
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!encoder || !enc_.alloc(encoder)) {
      why = "no WMA2 encoder";
      return false;
    }
    // More than two channels become stereo. For example, a 6-channel WAV is mixed down to 2 by the
    // resampler, and mono stays mono.
    int channels = dec_->ch_layout.nb_channels >= 2 ? 2 : 1;
    av_channel_layout_default(&enc_->ch_layout, channels);
    enc_->sample_rate = dec_->sample_rate;
    enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc_->bit_rate = sound.speech ? WmvSoundSettings::kSpeechBitRate : WmvSoundSettings::kMusicBitRate;
    // One tick per sample, so a frame's pts is a sample count, as samplesSent_ keeps it.
    enc_->time_base = AVRational{1, enc_->sample_rate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    r = avcodec_open2(enc_.get(), encoder, nullptr);
    if (r < 0) return failed(why, "opening the WMA2 encoder", r);
    SwrContext* swr = nullptr;
    r = swr_alloc_set_opts2(&swr, &enc_->ch_layout, enc_->sample_fmt, enc_->sample_rate, &dec_->ch_layout,
                            dec_->sample_fmt, dec_->sample_rate, 0, nullptr);
    // swr_ takes the context before swr_init is checked, so it is held on each path once
    // allocated.
    swr_.reset(swr);
    if (r >= 0) r = swr_init(swr);
    if (r < 0) return failed(why, "converting the sound", r);
    fifo_.reset(av_audio_fifo_alloc(enc_->sample_fmt, channels, enc_->frame_size));
    stream_ = avformat_new_stream(out, nullptr);
    if (!fifo_ || !stream_ || !frame_ || !packet_ || !encFrame_)
      return failed(why, "the sound", AVERROR(ENOMEM));
    r = avcodec_parameters_from_context(stream_->codecpar, enc_.get());
    if (r < 0) return failed(why, "the sound stream", r);
    // This is only a request. The muxer may change it when the header is written, which is why
    // next() rescales each packet.
    stream_->time_base = enc_->time_base;
    return true;
  }

  AVStream* stream() const { return stream_; }

  // The next encoded packet in pkt (in the stream's time base after the
  // muxer's header): 1, 0 at the end, < 0 on an error.
  int next(AVPacket* pkt, std::string& why) {
    // Pulls packets out of the encoder. On EAGAIN it feeds one more frame and tries again.
    // AVERROR_EOF only arrives after feed has flushed the encoder.
    for (;;) {
      int r = avcodec_receive_packet(enc_.get(), pkt);
      if (r == 0) {
        av_packet_rescale_ts(pkt, enc_->time_base, stream_->time_base);
        pkt->stream_index = stream_->index;
        return 1;
      }
      if (r == AVERROR_EOF) return 0;
      if (r != AVERROR(EAGAIN)) return failed(why, "encoding the sound", r), r;
      r = feed(why);
      if (r < 0) return r;
    }
  }

private:
  // Sends the encoder one frame (or the end).
  int feed(std::string& why) {
    // The encoder takes exactly frame_size samples per frame.
    int need = enc_->frame_size;
    // Reads the WAV until the FIFO holds a whole frame. It stops short only once the input is
    // done, so a short FIFO means the end of the sound.
    while (av_audio_fifo_size(fifo_.get()) < need && !inputDone_) {
      int r = readMore(why);
      if (r < 0) return r;
    }
    int have = av_audio_fifo_size(fifo_.get());
    // An empty FIFO here means everything has been sent. A null frame flushes the encoder, and a
    // repeated flush answering AVERROR_EOF is treated as success.
    if (have == 0) {
      int r = avcodec_send_frame(enc_.get(), nullptr);
      return r == AVERROR_EOF ? 0 : r < 0 ? (failed(why, "flushing the sound", r), r) : 0;
    }
    av_frame_unref(encFrame_.get());
    encFrame_->nb_samples = need;
    encFrame_->format = enc_->sample_fmt;
    encFrame_->sample_rate = enc_->sample_rate;
    int r = av_channel_layout_copy(&encFrame_->ch_layout, &enc_->ch_layout);
    if (r >= 0) r = av_frame_get_buffer(encFrame_.get(), 0);
    if (r < 0) return failed(why, "a sound buffer", r), r;
    // The last frame is padded with silence: the encoder takes whole frames.
    int take = have < need ? have : need;
    av_samples_set_silence(encFrame_->data, take, need - take, encFrame_->ch_layout.nb_channels,
                           enc_->sample_fmt);
    av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(encFrame_->data), take);
    // Frame n starts at sample n × frame_size, counting the padding, so the timestamps never
    // overlap.
    encFrame_->pts = samplesSent_;
    samplesSent_ += need;
    r = avcodec_send_frame(enc_.get(), encFrame_.get());
    if (r < 0) return failed(why, "encoding the sound", r), r;
    return 0;
  }

  int readMore(std::string& why) {
    // One WAV packet per call. Its decoded frames are converted into the FIFO before returning.
    int r = av_read_frame(in_.get(), packet_.get());
    if (r == AVERROR_EOF) {
      // A null packet puts the decoder into draining, so the loop below collects its last frames.
      avcodec_send_packet(dec_.get(), nullptr);
      inputDone_ = true;
    } else if (r < 0) {
      return failed(why, "reading the WAV", r), r;
    } else {
      // Packets of any other stream are dropped unread.
      bool ours = packet_->stream_index == index_;
      r = ours ? avcodec_send_packet(dec_.get(), packet_.get()) : 0;
      av_packet_unref(packet_.get());
      if (r < 0) return failed(why, "decoding the WAV", r), r;
    }
    for (;;) {
      r = avcodec_receive_frame(dec_.get(), frame_.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
      if (r < 0) return failed(why, "decoding the WAV", r), r;
      r = store(frame_->extended_data, frame_->nb_samples, why);
      av_frame_unref(frame_.get());
      if (r < 0) return r;
    }
    // This runs once only: after inputDone_ is set, feed stops calling readMore.
    if (!inputDone_) return 0;
    int r2 = store(nullptr, 0, why);  // what the converter holds back
    if (r2 < 0) return r2;
    // One frame of silence after the sound: the encoder's frames overlap, and
    // without it the last of the sound would stay in the encoder.
    return appendSilence(enc_->frame_size, why);
  }

  // Writes samples of silence through a temporary buffer in the encoder's format, freed before
  // returning.
  int appendSilence(int samples, std::string& why) {
    uint8_t** silence = nullptr;
    int r = av_samples_alloc_array_and_samples(&silence, nullptr, enc_->ch_layout.nb_channels, samples,
                                               enc_->sample_fmt, 0);
    if (r < 0) return failed(why, "a sound buffer", r), r;
    av_samples_set_silence(silence, 0, samples, enc_->ch_layout.nb_channels, enc_->sample_fmt);
    r = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(silence), samples);
    av_freep(&silence[0]);
    av_freep(&silence);
    if (r < 0) return failed(why, "a sound buffer", r), r;
    return 0;
  }

  // When data is null and samples is 0, this drains the samples the resampler still holds.
  int store(uint8_t** data, int samples, std::string& why) {
    // An upper bound on the output for this input plus whatever is buffered. Zero means there is
    // nothing to write.
    int room = swr_get_out_samples(swr_.get(), samples);
    if (room < 0) return failed(why, "converting the sound", room), room;
    if (room == 0) return 0;
    uint8_t** conv = nullptr;
    int r = av_samples_alloc_array_and_samples(&conv, nullptr, enc_->ch_layout.nb_channels, room,
                                               enc_->sample_fmt, 0);
    if (r < 0) return failed(why, "a sound buffer", r), r;
    int got = swr_convert(swr_.get(), conv, room, const_cast<const uint8_t**>(data), samples);
    // Either a negative swr_convert result or a failed FIFO write ends in the error below.
    if (got > 0) got = av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(conv), got);
    av_freep(&conv[0]);
    av_freep(&conv);
    if (got < 0) return failed(why, "converting the sound", got), got;
    return 0;
  }

  InputHold in_;
  int index_ = -1;
  CodecHold dec_, enc_;
  SwrHold swr_;
  FifoHold fifo_;
  FrameHold frame_, encFrame_;
  PacketHold packet_;
  AVStream* stream_ = nullptr;
  int64_t samplesSent_ = 0;
  bool inputDone_ = false;
};

// Uses pts, falling back to dts, in milliseconds, or 0 when neither is set. For example, pts 4410
// in time base 1/44100 gives 100.
int64_t packetMs(const AVPacket* p, AVRational tb) {
  int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  return t == AV_NOPTS_VALUE ? 0 : av_rescale_q(t, tb, kMs);
}

// Copies the video packets into part unchanged and, when a WAV is given, adds the encoded sound.
// The two streams are interleaved by time.
bool mux(const std::string& videoPath, const std::string& wavPath, const WmvSoundSettings& sound,
         const std::string& part, std::string& why) {
  InputHold video;
  if (!video.open(videoPath, why)) return false;
  int vIndex = video.find(AVMEDIA_TYPE_VIDEO);
  if (vIndex < 0) {
    why = "the video file has no video";
    return false;
  }
  OutputHold out;
  if (!out.create(part, why)) return false;
  AVStream* vOut = avformat_new_stream(out.get(), nullptr);
  if (!vOut) return failed(why, "the video stream", AVERROR(ENOMEM));
  int r = avcodec_parameters_copy(vOut->codecpar, video->streams[vIndex]->codecpar);
  if (r < 0) return failed(why, "the video stream", r);
  // A zero tag lets the muxer pick the tag for its own format.
  vOut->codecpar->codec_tag = 0;
  vOut->time_base = kMs;
  SoundSource soundSource;
  // With no WAV, aDone starts true, so only the video is copied.
  bool withSound = !wavPath.empty();
  if (withSound && !soundSource.open(wavPath, sound, out.get(), why)) return false;
  if (!out.start(why)) return false;

  AVRational vIn = video->streams[vIndex]->time_base;
  PacketHold vp, ap;
  if (!vp || !ap) return failed(why, "packets", AVERROR(ENOMEM));
  bool vHave = false, aHave = false, vDone = false, aDone = !withSound;
  for (;;) {
    // Reads until one video packet is held or the file ends. Packets of other streams are dropped.
    while (!vHave && !vDone) {
      r = av_read_frame(video.get(), vp.get());
      if (r == AVERROR_EOF) {
        vDone = true;
      } else if (r < 0) {
        return failed(why, "reading the video file", r);
      } else if (vp->stream_index != vIndex) {
        av_packet_unref(vp.get());
      } else {
        // vOut->time_base is read after the header is written, so it is whatever the muxer settled
        // on.
        av_packet_rescale_ts(vp.get(), vIn, vOut->time_base);
        vp->stream_index = vOut->index;
        // -1 tells the muxer the packet has no byte position.
        vp->pos = -1;
        vHave = true;
      }
    }
    if (!aHave && !aDone) {
      r = soundSource.next(ap.get(), why);
      if (r < 0) return false;
      aHave = r == 1;
      aDone = r == 0;
    }
    if (!vHave && !aHave) break;
    // The earlier packet is written first, and a tie goes to video. For example, video at 40 ms
    // and sound at 46 ms writes the video.
    bool takeVideo = vHave && (!aHave || packetMs(vp.get(), vOut->time_base) <=
                                             packetMs(ap.get(), soundSource.stream()->time_base));
    // av_interleaved_write_frame takes the packet's data and resets it, so the held flag is
    // cleared and a fresh packet gets read.
    r = av_interleaved_write_frame(out.get(), takeVideo ? vp.get() : ap.get());
    if (r < 0) return failed(why, "writing the file", r);
    (takeVideo ? vHave : aHave) = false;
  }
  return out.finish(why);
}

}  // namespace

// Muxes into output + ".part", then renames it to output. On failure the part file is removed and
// the video file is left in place.
bool wmvFinish(const std::string& videoPath, const std::string& wavPath, const WmvSoundSettings& sound,
               const std::string& output, std::string& why) {
  // For example, "a.wmv" is built in "a.wmv.part".
  std::string part = output + ".part";
  if (!mux(videoPath, wavPath, sound, part, why) || !wmvRenameFile(part, output)) {
    // mux fills why on its own failures, so an empty why means the rename failed.
    if (why.empty()) why = "cannot rename the finished file";
    wmvRemoveFile(part);
    return false;
  }
  // The video file is deleted only on success. DirectRecording::stop relies on this to retry
  // without sound.
  wmvRemoveFile(videoPath);
  return true;
}

}  // namespace wmvcore
