// See AviCutWriter_win.h.
//
// What the platform's AVIFile and compressors do under Wine shapes this
// file (tests/avitools/avi_wine_spike_wintest pins it):
//  - ICSeqCompressFrame reports no frame as key, not even a sequence's
//    first, which it does compress whole: the first re-encoded frame is
//    written as a key frame whatever the flag says.
//  - AVIStreamTimeToSample goes through milliseconds in a float: the audio
//    positions are worked out from the streams' rates and scales instead
//    (planAviCutAudio).
//  - An audio stream's header length counts the written blocks, not the
//    samples: it is set to the samples afterwards (setAviStreamLength), and
//    each write goes at the stream's end as AVIStreamLength tells it.
#include "AviCutWriter_win.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AvwFile.h"
#include "Classes.h"
#include "SysUtils.h"

namespace {

// The output file and its streams, released in order; remove() lets go of
// the file and deletes it.
struct CutOutput {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  std::string path;
  ~CutOutput() { release(); }
  void release() {
    if (audio) AVIStreamRelease(audio);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    audio = video = nullptr;
    file = nullptr;
  }
  void remove() {
    release();
    DeleteFileA(path.c_str());
  }
};

bool copyFormat(PAVISTREAM from, PAVISTREAM to, LONG at, std::vector<uint8_t>* kept = nullptr) {
  LONG size = 0;
  if (AVIStreamReadFormat(from, at, nullptr, &size) != 0 || size <= 0 || size > (1 << 20)) return false;
  std::vector<uint8_t> format(size_t(size), 0);
  if (AVIStreamReadFormat(from, at, format.data(), &size) != 0) return false;
  if (AVIStreamSetFormat(to, 0, format.data(), size) != 0) return false;
  if (kept) *kept = format;
  return true;
}

AviStreamTiming timingOf(const AVISTREAMINFOA& i) { return {i.dwRate, i.dwScale, i.dwStart, i.dwLength}; }

// The compressor of one re-encoded head, shut in order.
struct HeadCompressor {
  COMPVARS cv{};
  bool started = false;
  ~HeadCompressor() {
    if (started) ICSeqCompressFrameEnd(&cv);
    const HIC hic = cv.hic;
    ICCompressorFree(&cv);  // closes the compressor of a valid COMPVARS itself
    if (cv.hic == hic && hic) ICClose(hic);
  }
};

}  // namespace

LONG aviFirstFramePosition(PAVISTREAM video, const AVISTREAMINFOA& info) {
  if (info.dwStart == 0 || info.dwLength == 0 || info.dwStart > DWORD(INT32_MAX) - info.dwLength) return 0;
  // Wine finds nothing past its last chunk, and its last is dwLength - 1.
  const LONG last = LONG(info.dwStart + info.dwLength - 1);
  return AVIStreamFindSample(video, last, FIND_PREV | FIND_ANY) > LONG(info.dwLength) - 1 ? LONG(info.dwStart) : 0;
}

bool reencodeAviHead(const AviCutSource& s, PAVISTREAM out, int32_t first, int32_t e, int32_t n,
                     const AviCutProgress& progress) {
  if (!s.frames || e < first || n <= 0) return false;
  const LONG base = aviFirstFramePosition(s.video, s.videoInfo);
  auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(s.frames, base + first));
  if (!dib) return false;
  // The input format is the header with its masks and colour table.
  const int64_t headerLength = dibPixelOffset(dib, SIZE_MAX / 2);
  if (headerLength < 40) return false;
  std::vector<uint8_t> input(dib, dib + headerLength);
  auto* inputHeader = reinterpret_cast<BITMAPINFOHEADER*>(input.data());

  HeadCompressor c;
  c.cv.cbSize = sizeof(COMPVARS);
  c.cv.dwFlags = ICMF_COMPVARS_VALID;
  c.cv.fccType = ICTYPE_VIDEO;
  c.cv.fccHandler = s.videoInfo.fccHandler;
  c.cv.lKey = 0;
  c.cv.lQ = ICQUALITY_DEFAULT;
  c.cv.hic = ICOpen(ICTYPE_VIDEO, s.videoInfo.fccHandler, ICMODE_COMPRESS);
  if (!c.cv.hic) return false;
  const LRESULT formatSize = ICSendMessage(c.cv.hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(inputHeader), 0);
  if (formatSize < LRESULT(sizeof(BITMAPINFOHEADER)) || formatSize > (1 << 20)) return false;
  std::vector<uint8_t> outputFormat(size_t(formatSize), 0);
  if (ICSendMessage(c.cv.hic, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(inputHeader), DWORD_PTR(outputFormat.data())) !=
      ICERR_OK)
    return false;
  const LRESULT largest =
      ICSendMessage(c.cv.hic, ICM_COMPRESS_GET_SIZE, DWORD_PTR(inputHeader), DWORD_PTR(outputFormat.data()));
  if (largest <= 0) return false;
  if (!ICSeqCompressFrameStart(&c.cv, reinterpret_cast<BITMAPINFO*>(input.data()))) return false;
  c.started = true;

  for (int32_t i = first; i <= e; ++i) {
    auto* frame = static_cast<const uint8_t*>(AVIStreamGetFrame(s.frames, base + i));
    if (!frame) return false;
    // Every frame of a stream decodes to the first one's layout.
    if (dibPixelOffset(frame, SIZE_MAX / 2) != headerLength ||
        std::memcmp(frame, input.data(), sizeof(BITMAPINFOHEADER)) != 0)
      return false;
    BOOL key = TRUE;
    LONG size = LONG(largest);
    void* data = ICSeqCompressFrame(&c.cv, 0, const_cast<uint8_t*>(frame + headerLength), &key, &size);
    if (!data || size <= 0) return false;
    const DWORD flags = (key || i == first) ? AVIIF_KEYFRAME : 0;
    if (AVIStreamWrite(out, i - first, 1, data, size, flags, nullptr, nullptr) != 0) return false;
    if (progress && !progress(int(int64_t(i - first) * 50 / n))) return false;
  }
  return true;
}

bool writeAviCut(const AviCutSource& s, const std::string& path, int32_t firstAsked, int32_t last,
                 bool startAtKeyFrame, const AviCutProgress& progress) {
  if (!s.video || !s.keys) return false;
  const AviCutPlan plan = planAviCut(*s.keys, firstAsked, last, startAtKeyFrame, int32_t(s.videoInfo.dwLength));
  if (!plan.ok) return false;
  const int32_t first = plan.first, n = plan.frames();

  CutOutput o;
  o.path = path;
  if (AVIFileOpenA(&o.file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) != 0) {
    o.file = nullptr;
    return false;
  }
  auto fail = [&] {
    o.remove();
    return false;
  };
  AVISTREAMINFOA videoInfo = s.videoInfo;
  videoInfo.dwStart = 0;
  videoInfo.dwLength = 0;
  videoInfo.dwSuggestedBufferSize = 0;
  if (AVIFileCreateStreamA(o.file, &o.video, &videoInfo) != 0) {
    o.video = nullptr;
    return fail();
  }
  const LONG base = aviFirstFramePosition(s.video, s.videoInfo);
  if (!copyFormat(s.video, o.video, base + first)) return fail();

  AVISTREAMINFOA audioInfo{};
  AviWaveFormat wave;
  if (s.audio) {
    if (AVIStreamInfoA(s.audio, &audioInfo, sizeof audioInfo) != 0) return fail();
    AVISTREAMINFOA created = audioInfo;
    created.dwStart = 0;
    created.dwLength = 0;
    created.dwSuggestedBufferSize = 0;
    if (AVIFileCreateStreamA(o.file, &o.audio, &created) != 0) {
      o.audio = nullptr;
      return fail();
    }
    std::vector<uint8_t> format;
    if (!copyFormat(s.audio, o.audio, 0, &format) || !readAviWaveFormat(format.data(), format.size(), wave))
      return fail();
  }

  if (plan.reencodeLast >= 0 && !reencodeAviHead(s, o.video, first, plan.reencodeLast, n, progress)) return fail();

  if (plan.copyFirst >= 0) {
    std::vector<uint8_t> buffer;
    const int32_t span = plan.last > first ? plan.last - first : 1;
    for (int32_t j = plan.copyFirst; j <= plan.last; ++j) {
      LONG bytes = 0;
      if (AVIStreamRead(s.video, base + j, 1, nullptr, 0, &bytes, nullptr) != 0 || bytes < 0 || bytes > (256 << 20))
        return fail();
      if (bytes > 0) {
        buffer.resize(size_t(bytes));
        LONG got = 0;
        if (AVIStreamRead(s.video, base + j, 1, buffer.data(), bytes, &got, nullptr) != 0 || got != bytes)
          return fail();
        const DWORD flags = s.keys->isKey(j) ? AVIIF_KEYFRAME : 0;
        if (AVIStreamWrite(o.video, j - first, 1, buffer.data(), bytes, flags, nullptr, nullptr) != 0) return fail();
      }
      if ((j - plan.copyFirst) % 100 == 99 && progress && !progress(int(int64_t(j - first) * 50 / span)))
        return fail();
    }
  }

  int64_t audioWritten = 0;
  if (s.audio) {
    // The sound of the frames' time, which runs from the stream's start.
    const int64_t firstInTime = std::min<int64_t>(int64_t(s.videoInfo.dwStart) + first, INT32_MAX);
    const std::vector<AviAudioChunk> chunks =
        planAviCutAudio(timingOf(s.videoInfo), timingOf(audioInfo), int32_t(firstInTime), n);
    int64_t total = 0;
    for (const AviAudioChunk& c : chunks) total += c.count;
    std::vector<uint8_t> buffer;
    for (const AviAudioChunk& c : chunks) {
      LONG bytes = 0, samples = 0;
      if (AVIStreamRead(s.audio, LONG(c.source), LONG(c.count), nullptr, 0, &bytes, &samples) != 0 || bytes <= 0 ||
          bytes > (512 << 20))
        return fail();
      buffer.resize(size_t(bytes));
      if (AVIStreamRead(s.audio, LONG(c.source), LONG(c.count), buffer.data(), bytes, &bytes, &samples) != 0 ||
          bytes <= 0 || samples <= 0)
        return fail();
      // At the stream's end as the platform counts it (Wine counts written
      // blocks and refuses any other position): a second read's target is
      // not there under Wine.
      if (AVIStreamWrite(o.audio, AVIStreamLength(o.audio), samples, buffer.data(), bytes, 0, nullptr, nullptr) != 0)
        return fail();
      audioWritten += samples;
      if (progress && !progress(50 + int((c.target + c.count) * 50 / total))) return fail();
    }
  }

  if (progress && !progress(100)) return fail();
  o.release();
  if (audioWritten > 0) {
    try {
      TFileStream f(path.c_str(), fmOpenReadWrite | fmShareExclusive);
      if (!setAviStreamLength(f, "auds", uint32_t(audioWritten))) throw Exception("no audio header");
    } catch (const Exception&) {
      DeleteFileA(path.c_str());
      return false;
    }
  }
  return true;
}
