// See avi_fixtures.h.
#include "avi_fixtures.h"

#include "AvwFile.h"
#include "Classes.h"

namespace avifix {

namespace {
// Rounds the width up to a multiple of 4, as DIB rows need, e.g. 64 stays 64 and 65 becomes 68.
int stride(const RleAvi& a) { return (a.width + 3) & ~3; }
}  // namespace

std::vector<uint8_t> framePixels(const RleAvi& a, int i) {
  // Padding bytes past the width stay 0.
  std::vector<uint8_t> p(size_t(stride(a)) * a.height, 0);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      // The background is a checkerboard of 8×8 cells holding 20 or 200.
      uint8_t v = uint8_t(((x / 8) + (y / 8)) % 2 ? 20 : 200);
      // The moving 8×8 block's corner; width and height must exceed 8 or the modulo divides by
      // zero. Frame 20 at 64×48: bx = 60 % 56 = 4, by = 40 % 40 = 0.
      const int bx = (i * 3) % (a.width - 8), by = (i * 2) % (a.height - 8);
      // The block's value changes with i, so neighbouring frames differ in more than position.
      if (x >= bx && x < bx + 8 && y >= by && y < by + 8) v = uint8_t(60 + i % 100);
      p[size_t(y) * stride(a) + x] = v;
    }
  return p;
}

std::vector<RGBQUAD> palette() {
  std::vector<RGBQUAD> c(256);
  // Blue is i*7 cut to a byte, so it wraps several times over the table.
  for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
  return c;
}

std::vector<uint8_t> frameFormat(const RleAvi& a) {
  std::vector<uint8_t> f(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(f.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = a.width;
  h->biHeight = a.height;
  h->biPlanes = 1;
  h->biBitCount = 8;
  h->biCompression = BI_RGB;
  // 64×48 at 8 bits gives 3072 bytes.
  h->biSizeImage = DWORD(stride(a) * a.height);
  h->biClrUsed = 256;
  const std::vector<RGBQUAD> pal = palette();
  memcpy(f.data() + sizeof(BITMAPINFOHEADER), pal.data(), 256 * sizeof(RGBQUAD));
  return f;
}

// Wraps before the int16 limit, so a sample's value gives its index mod 30000.
int16_t audioSample(int64_t k) { return int16_t(k % 30000); }

Written writeRleAvi(const std::string& path, const RleAvi& a, bool rawAudioLength) {
  Written w;
  DeleteFileA(path.c_str());
  std::vector<uint8_t> in = frameFormat(a);
  COMPVARS cv{};
  cv.cbSize = sizeof cv;
  cv.dwFlags = ICMF_COMPVARS_VALID;
  cv.fccType = ICTYPE_VIDEO;
  cv.fccHandler = mmioFOURCC('m', 'r', 'l', 'e');
  cv.lKey = 0;
  cv.lQ = ICQUALITY_DEFAULT;
  cv.hic = ICOpen(ICTYPE_VIDEO, cv.fccHandler, ICMODE_COMPRESS);
  if (!cv.hic) return w.error = "no MS-RLE compressor", w;

  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  // Every exit path goes through here: streams, then file, then the compressor are released, and
  // the error is recorded only when one is given.
  auto done = [&](const char* error) {
    if (audio) AVIStreamRelease(audio);
    if (video) AVIStreamRelease(video);
    if (file) AVIFileRelease(file);
    ICCompressorFree(&cv);
    if (error) w.error = error;
    return w;
  };
  if (AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != 0) return done("AVIFileOpen");
  AVISTREAMINFOA vi{};
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = cv.fccHandler;
  vi.dwScale = 1;
  // Scale 1 and rate fps make one stream sample per frame.
  vi.dwRate = DWORD(a.framesPerSecond);
  vi.dwQuality = DWORD(-1);
  SetRect(&vi.rcFrame, 0, 0, a.width, a.height);
  if (AVIFileCreateStreamA(file, &video, &vi) != 0) return done("video stream");
  if (a.audioRate > 0) {
    AVISTREAMINFOA ai{};
    ai.fccType = streamtypeAUDIO;
    // Rate over scale is audioRate, and with 2-byte samples one stream sample is one 16-bit mono
    // sample.
    ai.dwScale = 2;
    ai.dwRate = DWORD(a.audioRate) * 2;
    ai.dwSampleSize = 2;
    ai.dwQuality = DWORD(-1);
    if (AVIFileCreateStreamA(file, &audio, &ai) != 0) return done("audio stream");
    PCMWAVEFORMAT pcm{};
    pcm.wf.wFormatTag = WAVE_FORMAT_PCM;
    pcm.wf.nChannels = 1;
    pcm.wf.nSamplesPerSec = DWORD(a.audioRate);
    pcm.wf.nAvgBytesPerSec = DWORD(a.audioRate) * 2;
    pcm.wf.nBlockAlign = 2;
    pcm.wBitsPerSample = 16;
    if (AVIStreamSetFormat(audio, 0, &pcm, sizeof pcm) != 0) return done("audio format");
  }
  bool started = false;
  for (int i = 0; i < a.frames; ++i) {
    // Starting a new sequence at each multiple of keyEvery forces a key frame there; the previous
    // sequence is ended first.
    if (i % a.keyEvery == 0) {
      if (started) ICSeqCompressFrameEnd(&cv);
      if (!ICSeqCompressFrameStart(&cv, reinterpret_cast<BITMAPINFO*>(in.data()))) return done("sequence start");
      started = true;
      if (i == 0) {
        // The format is the first sequence's output header plus its colour table, set once before
        // any frame is written.
        const LONG size = LONG(sizeof(BITMAPINFOHEADER) + cv.lpbiOut->bmiHeader.biClrUsed * sizeof(RGBQUAD));
        if (AVIStreamSetFormat(video, 0, cv.lpbiOut, size) != 0) return done("video format");
      }
    }
    std::vector<uint8_t> pixels = framePixels(a, i);
    BOOL key = FALSE;
    LONG size = 0;
    void* data = ICSeqCompressFrame(&cv, 0, pixels.data(), &key, &size);
    if (!data) return done("compress");
    // What the compressor flagged is kept apart from the flag written below, which comes from i %
    // keyEvery, so the two can be compared.
    if (key) w.reportedKeys.push_back(i);
    w.sizes.push_back(size);
    if (AVIStreamWrite(video, i, 1, data, size, i % a.keyEvery == 0 ? AVIIF_KEYFRAME : 0, nullptr, nullptr) != 0)
      return done("video write");
  }
  if (started) ICSeqCompressFrameEnd(&cv);
  if (audio) {
    // 8000 × 35 / 15 truncates to 18666 samples.
    const int64_t count = int64_t(a.audioRate) * a.frames / a.framesPerSecond;
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) samples[size_t(k)] = audioSample(k);
    if (AVIStreamWrite(audio, 0, LONG(count), samples.data(), LONG(count * 2), 0, nullptr, nullptr) != 0)
      return done("audio write");
  }
  // The file must be closed before the header is patched, as the patch opens it with exclusive
  // sharing.
  done(nullptr);
  if (audio && !rawAudioLength) {
    TFileStream f(path.c_str(), fmOpenReadWrite | fmShareExclusive);
    // Rewrites the header length of the "auds" stream to the sample count; a failure is reported
    // as "audio length".
    if (!setAviStreamLength(f, "auds", uint32_t(int64_t(a.audioRate) * a.frames / a.framesPerSecond)))
      w.error = "audio length";
  }
  return w;
}

std::vector<std::vector<uint8_t>> storedFrames(PAVISTREAM s) {
  std::vector<std::vector<uint8_t>> out;
  const LONG end = AVIStreamEnd(s);
  for (LONG i = AVIStreamStart(s); i < end; ++i) {
    LONG bytes = 0;
    // A first read with no buffer only asks for the sample's size in bytes.
    AVIStreamRead(s, i, 1, nullptr, 0, &bytes, nullptr);
    // An empty sample gives an empty vector, so positions stay aligned with the output.
    std::vector<uint8_t> b(size_t(bytes > 0 ? bytes : 0));
    if (bytes > 0) AVIStreamRead(s, i, 1, b.data(), bytes, nullptr, nullptr);
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace avifix
