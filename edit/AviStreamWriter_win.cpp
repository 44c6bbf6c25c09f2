// See AviStreamWriter_win.h.
#include "AviStreamWriter_win.h"

#include <algorithm>

#include "Acm.h"
#include "AviSoundConvert.h"
#include "AvwFile.h"
#include "Classes.h"
#include "SysUtils.h"

// Writes AVI merges and sound conversions over AVIFile. openAviJoinSource fills an AviJoinSource
// with its streams, facts and key frames. writeAviJoin creates the output's streams from the first
// input's headers, copies every input's pictures as stored, then appends the sound of the first
// plan.audioFiles inputs at the stream's end. It closes the file before patching the sound
// header's length through a plain file stream. writeConvertedSound reads the source in planned
// pieces and pushes them through an AviSoundConverter, whose callback writes whole target blocks.
// AviNewFile deletes the output unless the job marks it complete at the very end.
void AviJoinSource::release() {
  if (audio) AVIStreamRelease(audio);
  if (video) AVIStreamRelease(video);
  if (file) AVIFileRelease(file);
  // Clearing the pointers lets release() run again, as the destructor does after an explicit call,
  // without releasing anything twice.
  audio = video = nullptr;
  file = nullptr;
}

std::vector<uint8_t> aviStreamFormat(PAVISTREAM s) {
  LONG size = 0;
  // The first call passes no buffer and only asks for the size; a size of zero or less, or above 1
  // MiB, gives an empty format.
  if (AVIStreamReadFormat(s, AVIStreamStart(s), nullptr, &size) != 0 || size <= 0 || size > (1 << 20)) return {};
  std::vector<uint8_t> f(size_t(size), 0);
  if (AVIStreamReadFormat(s, AVIStreamStart(s), f.data(), &size) != 0) return {};
  // The second read may report a smaller size, so the vector is trimmed to it, with a negative
  // size clamped to 0.
  f.resize(size_t(std::max<LONG>(size, 0)));
  return f;
}

AnsiString openAviJoinSource(const AnsiString& path, AviJoinSource& in) {
  in.facts.path = path;
  // On failure the handle is cleared so release() touches only what was opened.
  if (AVIFileOpenW(&in.file, Cp936ToWide(path).c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
    in.file = nullptr;
    return path + "打开文件失败";
  }
  if (AVIFileGetStream(in.file, &in.video, streamtypeVIDEO, 0) != 0) {
    in.video = nullptr;
    return path + "获取视频流失败";
  }
  // The video stream stays set here, so the source's destructor still releases it and the file.
  if (AVIStreamInfoW(in.video, &in.videoInfo, sizeof in.videoInfo) != 0) return path + "获取视频流信息失败";
  const RECT& r = in.videoInfo.rcFrame;
  in.facts.width = r.right - r.left;
  in.facts.height = r.bottom - r.top;
  in.facts.scale = in.videoInfo.dwScale;
  in.facts.rate = in.videoInfo.dwRate;
  in.facts.frames = std::max<LONG>(AVIStreamLength(in.video), 0);
  in.facts.videoFormat = aviStreamFormat(in.video);
  in.keys = aviKeyFrames(path, in.video);
  // A file without sound is no error: audio stays null and hasAudio stays false.
  if (AVIFileGetStream(in.file, &in.audio, streamtypeAUDIO, 0) != 0) in.audio = nullptr;
  if (in.audio && AVIStreamInfoW(in.audio, &in.audioInfo, sizeof in.audioInfo) == 0) {
    in.facts.audioFormat = aviStreamFormat(in.audio);
    in.facts.audioLength = std::max<LONG>(AVIStreamLength(in.audio), 0);
    // At least 14 bytes are needed so that the block alignment at bytes 12 and 13, which
    // copyAviAudio reads when padding, is present.
    in.facts.hasAudio = in.facts.audioFormat.size() >= 14;
  }
  return AnsiString();
}

AviKeyFrames aviKeyFrames(const AnsiString& path, PAVISTREAM video) {
  AviKeyFrames keys;
  AVISTREAMINFOW info{};
  if (AVIStreamInfoW(video, &info, sizeof info) != 0) return keys;
  const int32_t length = int32_t(std::min<DWORD>(info.dwLength, 0x7FFFFFFF));
  try {
    // The file's own index is read first; an exception, or readAviKeyFrames answering false, falls
    // back to the platform's search below.
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    if (readAviKeyFrames(f, length, keys.frames)) return keys;
  } catch (const Exception&) {
  }
  const LONG start = AVIStreamStart(video);
  // For frame n the callback answers the next key frame at or after it, counted from the stream's
  // start, or -1 when the platform finds none.
  keys.build(length, [&](int32_t n) {
    const LONG k = AVIStreamFindSample(video, start + n, FIND_NEXT | FIND_KEY);
    return k < 0 ? -1 : int32_t(k - start);
  });
  return keys;
}

PAVISTREAM createAviStream(PAVIFILE file, AVISTREAMINFOW info, const std::vector<uint8_t>& format) {
  // info is a copy, so clearing start and length leaves the caller's header alone; the new stream
  // starts empty and grows only by writes.
  info.dwStart = 0;
  info.dwLength = 0;
  PAVISTREAM s = nullptr;
  if (AVIFileCreateStreamW(file, &s, &info) != 0) return nullptr;
  if (AVIStreamSetFormat(s, 0, const_cast<uint8_t*>(format.data()), LONG(format.size())) != 0) {
    // A stream whose format was refused is released, so the caller gets either a usable stream or
    // null.
    AVIStreamRelease(s);
    return nullptr;
  }
  return s;
}

AviCopy copyAviVideo(PAVISTREAM in, const AviKeyFrames& keys, int64_t frames, PAVISTREAM out, int64_t at,
                     const std::function<bool(int64_t)>& progress) {
  const LONG start = AVIStreamStart(in);
  std::vector<uint8_t> buffer(1);
  for (LONG j = 0; j < LONG(frames); ++j) {
    LONG bytes = 0, samples = 0;
    // The size comes from the file's index: a damaged one is refused, not allocated.
    if (AVIStreamRead(in, start + j, 1, nullptr, 0, &bytes, &samples) != 0 || bytes < 0 || bytes > kMaxAviReadBytes)
      return AviCopy::Failed;
    // One spare byte keeps data() valid for a zero-byte frame, which is still written, with 0
    // bytes, to keep the frame count.
    buffer.resize(size_t(bytes) + 1);
    if (bytes > 0 && AVIStreamRead(in, start + j, 1, buffer.data(), bytes, &bytes, &samples) != 0)
      return AviCopy::Failed;
    const DWORD flags = keys.isKey(j) ? AVIIF_KEYFRAME : 0;
    // at + j continues the output where the previous input's frames ended.
    if (AVIStreamWrite(out, LONG(at + j), 1, buffer.data(), bytes, flags, nullptr, nullptr) != 0)
      return AviCopy::Failed;
    // Progress is reported after frames 25, 50, 75 and so on.
    if (j % 25 == 24 && progress && !progress(j + 1)) return AviCopy::Cancelled;
  }
  return AviCopy::Done;
}

namespace {

// Where the next sound block goes: the stream's end as the platform counts
// it (Windows in samples, Wine in blocks, refusing any other position).
LONG soundEnd(PAVISTREAM out) { return AVIStreamLength(out); }

}  // namespace

AviCopy copyAviAudio(const AviJoinSource& in, PAVISTREAM out, bool pad, int64_t& written,
                     const std::function<bool()>& tick) {
  written = 0;
  const std::vector<uint8_t>& format = in.facts.audioFormat;
  const DWORD sampleSize = in.audioInfo.dwSampleSize;
  // Bytes 8 to 11 of the format are the average bytes a second, read little-endian.
  const uint32_t perSecond =
      format.size() >= 12 ? uint32_t(format[8] | format[9] << 8 | format[10] << 16 | format[11] << 24) : 0;
  // Example: 16-bit stereo PCM at 44100 Hz gives 176400 bytes a second; with sampleSize 4 that is
  // 44100 samples a read, about a second. The count is capped at 2^20 and is at least 1;
  // variable-size samples (sampleSize 0) are read one at a time.
  const LONG block = sampleSize ? LONG(std::max<uint32_t>(1, std::min<uint32_t>(perSecond / sampleSize, 1 << 20)))
                                : 1;
  const LONG start = AVIStreamStart(in.audio), end = start + LONG(in.facts.audioLength);
  std::vector<uint8_t> buffer;
  for (LONG pos = start; pos < end;) {
    const LONG n = std::min(block, end - pos);
    LONG bytes = 0, samples = 0;
    // A size query comes first; a read of no bytes or no samples fails, which also keeps the loop
    // from standing still, since pos advances by samples.
    if (AVIStreamRead(in.audio, pos, n, nullptr, 0, &bytes, &samples) != 0 || bytes <= 0 ||
        bytes > kMaxAviReadBytes || samples <= 0)
      return AviCopy::Failed;
    buffer.resize(size_t(bytes));
    if (AVIStreamRead(in.audio, pos, n, buffer.data(), bytes, &bytes, &samples) != 0 || samples <= 0)
      return AviCopy::Failed;
    // The write goes at soundEnd(out), not at pos: the output's end is counted by the platform and
    // already holds earlier inputs.
    if (AVIStreamWrite(out, soundEnd(out), samples, buffer.data(), bytes, AVIIF_KEYFRAME, nullptr, nullptr) != 0)
      return AviCopy::Failed;
    written += samples;
    // pos advances by the samples actually read, which may be fewer than n.
    pos += samples;
    if (tick && !tick()) return AviCopy::Cancelled;
  }
  if (!pad) return AviCopy::Done;
  // The silence needed to reach the pictures' end comes from pcmPadBlocks in blocks, each filled
  // with the byte pcmSilenceByte gives.
  int64_t silence = pcmPadBlocks(format, in.facts.frames, in.facts.scale, in.facts.rate, written);
  const int fill = pcmSilenceByte(format);
  const LONG align = LONG(format[12] | format[13] << 8);
  // The low three bytes of the sample rate set a chunk at about a second of blocks, at least 1.
  const LONG perChunk = LONG(std::max<uint32_t>(1, uint32_t(format[4] | format[5] << 8 | format[6] << 16)));
  while (silence > 0) {
    const LONG n = LONG(std::min<int64_t>(silence, perChunk));
    buffer.assign(size_t(n) * size_t(align), uint8_t(fill));
    if (AVIStreamWrite(out, soundEnd(out), n, buffer.data(), LONG(buffer.size()), AVIIF_KEYFRAME, nullptr,
                       nullptr) != 0)
      return AviCopy::Failed;
    written += n;
    silence -= n;
  }
  return AviCopy::Done;
}

bool setAviSoundLength(const AnsiString& path, int64_t samples) {
  // The header field is 32 bits wide, so longer counts are refused.
  if (samples < 0 || samples > 0xFFFFFFFFll) return false;
  try {
    // The exclusive open needs every AVIFile handle on the file released first.
    TFileStream f(path, fmOpenReadWrite | fmShareExclusive);
    return setAviStreamLength(f, "auds", uint32_t(samples));
  } catch (const Exception&) {
    return false;
  }
}

namespace {

// The new file and its streams; the file is deleted unless the job ends
// with everything written.
struct AviNewFile {
  AnsiString path;
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  bool complete = false;
  void release() {
    if (audio) AVIStreamRelease(audio);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    audio = video = nullptr;
    file = nullptr;
  }
  ~AviNewFile() {
    release();
    // The file is deleted only after release(), so no handle of this object still holds it.
    if (!complete && !path.IsEmpty()) DeleteFileW(Cp936ToWide(path).c_str());
  }
};

}  // namespace

AviCopy writeAviJoin(const std::vector<AviJoinSource*>& inputs, const AviJoinPlan& plan, const AnsiString& outPath,
                     const AviJoinProgress& progress) {
  if (inputs.empty()) return AviCopy::Failed;
  AviNewFile out;
  out.path = outPath;
  if (AVIFileOpenW(&out.file, Cp936ToWide(outPath).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) !=
      0) {
    out.file = nullptr;
    return AviCopy::Failed;
  }
  // Every input is written with the first input's video header and format.
  if (!(out.video = createAviStream(out.file, inputs[0]->videoInfo, inputs[0]->facts.videoFormat)))
    return AviCopy::Failed;
  if (plan.audioFiles > 0 &&
      !(out.audio = createAviStream(out.file, inputs[0]->audioInfo, inputs[0]->facts.audioFormat)))
    return AviCopy::Failed;

  int64_t videoEnd = 0;
  for (const AviJoinSource* in : inputs) {
    const int64_t at = videoEnd;
    // Progress counts frames across the whole output: with a first input of 100 frames, the
    // second's 25th frame reports 125.
    const AviCopy c = copyAviVideo(in->video, in->keys, in->facts.frames, out.video, at,
                                   [&](int64_t done) { return !progress.video || progress.video(at + done); });
    if (c != AviCopy::Done) return c;
    videoEnd += in->facts.frames;
    // Reported again at each input's end, since copyAviVideo reports only every 25 frames.
    if (progress.video && !progress.video(videoEnd)) return AviCopy::Cancelled;
  }
  int64_t audioEnd = 0;
  if (plan.audioFiles > 0) {
    if (progress.soundBegins) progress.soundBegins();
    int percent = 0;
    // inputs.size() bounds the loop too, in case the plan names more sound files than there are
    // inputs.
    for (size_t i = 0; i < plan.audioFiles && i < inputs.size(); ++i) {
      int64_t written = 0;
      // Every sound input but the last is padded with silence up to its pictures' end, so the next
      // input's sound starts with its pictures; the last is left as it is.
      const AviCopy c = copyAviAudio(*inputs[i], out.audio, i + 1 < plan.audioFiles, written,
                                     [&] { return !progress.sound || progress.sound(percent); });
      audioEnd += written;
      if (c != AviCopy::Done) return c;
      // Example: with 3 sound files the percent goes 33, 66, 100; during a file's blocks tick
      // repeats the value reached before it.
      percent = int((i + 1) * 100 / plan.audioFiles);
      if (progress.sound && !progress.sound(percent)) return AviCopy::Cancelled;
    }
  }
  // The streams and file are released before the length is set, so setAviSoundLength can open the
  // file exclusively.
  out.release();
  if (plan.audioFiles > 0 && !setAviSoundLength(outPath, audioEnd)) return AviCopy::Failed;
  // Marked complete only once the length is written; any earlier return leaves the destructor to
  // delete the output.
  out.complete = true;
  return AviCopy::Done;
}

AviCopy writeConvertedSound(PAVISTREAM in, const std::vector<uint8_t>& inFormat, PAVISTREAM out,
                            const std::vector<uint8_t>& outFormat, int64_t& written,
                            const std::function<bool(int)>& progress) {
  written = 0;
  const AviSoundTarget target = aviSoundTarget(outFormat);
  AVISTREAMINFOW info{};
  if (!target.ok || AVIStreamInfoW(in, &info, sizeof info) != 0 || inFormat.size() < 16) return AviCopy::Failed;
  const LONG start = AVIStreamStart(in), end = AVIStreamEnd(in);
  const AviSoundReads reads = planAviSoundReads(inFormat, info.dwSampleSize, int64_t(end) - start);
  if (!reads.ok) return AviCopy::Failed;
  // The ACM takes WAVEFORMATEX: a 16-byte WAVEFORMAT gets its cbSize of 0.
  std::vector<uint8_t> source = inFormat, target18 = outFormat;
  if (source.size() < kWaveFormatHead) source.resize(kWaveFormatHead, 0);
  if (target18.size() < kWaveFormatHead) target18.resize(kWaveFormatHead, 0);
  AcmApi& acm = systemAcm();
  AcmHandle stream = 0;
  if (!acm.openStream(0, source.data(), target18.data(), stream)) return AviCopy::Failed;
  // Closer closes the ACM stream on every return; declared before the converter, it is destroyed
  // after it.
  struct Closer {
    AcmApi& acm;
    AcmHandle s;
    ~Closer() { acm.closeStream(s); }
  } closer{acm, stream};
  const uint16_t sourceAlign = uint16_t(source[12] | source[13] << 8);
  AviSoundConverter converter(acm, stream, sourceAlign, target.blockAlign);
  if (converter.begin() != AcmStep::Ok) return AviCopy::Failed;
  // The converter hands on whole target blocks only, so bytes / blockAlign is exact and counts
  // samples of outFormat.
  auto put = [&](const uint8_t* data, uint32_t bytes) {
    const LONG blocks = LONG(bytes / target.blockAlign);
    if (AVIStreamWrite(out, soundEnd(out), blocks, const_cast<uint8_t*>(data), LONG(bytes), AVIIF_KEYFRAME, nullptr,
                       nullptr) != 0)
      return false;
    written += blocks;
    return true;
  };
  std::vector<uint8_t> buffer;
  for (LONG pos = start; pos < end;) {
    const LONG n = LONG(std::min<int64_t>(reads.samplesPerRead, end - pos));
    LONG bytes = 0, samples = 0;
    if (AVIStreamRead(in, pos, n, nullptr, 0, &bytes, &samples) != 0 || bytes < 0 || bytes > kMaxAviReadBytes ||
        samples <= 0)
      return AviCopy::Failed;
    // One spare byte keeps data() valid when a read has no bytes; such a piece is fed empty and
    // pos still advances.
    buffer.resize(size_t(bytes) + 1);
    if (bytes > 0 && (AVIStreamRead(in, pos, n, buffer.data(), bytes, &bytes, &samples) != 0 || samples <= 0))
      return AviCopy::Failed;
    if (converter.feed(buffer.data(), size_t(bytes), put) != AcmStep::Ok) return AviCopy::Failed;
    pos += samples;
    // Example: 10000 of 40000 samples read gives 25 percent; the max keeps the divisor at least 1.
    if (progress && !progress(int(int64_t(pos - start) * 100 / std::max<int64_t>(1, int64_t(end) - start))))
      return AviCopy::Cancelled;
  }
  // finish flushes the driver; a part block left at the very end is dropped, not written.
  return converter.finish(put) == AcmStep::Ok ? AviCopy::Done : AviCopy::Failed;
}
