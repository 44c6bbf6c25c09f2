// What the platform's AVIFile and video compressors do under Wine, for the
// AVI tools that build on them (the cut writer works around each finding):
//  - MS-RLE is there to compress; MS Video 1 opens for compressing but
//    takes no input (no output format), so only decompresses.
//  - ICSeqCompressFrame flags no frame as key, not even a sequence's first,
//    though it compresses that one whole; the compressor's format and size
//    queries answer for 8-bit input with its colour table.
//  - A file written with those frames flagged by the writer reopens with
//    its key frames found by AVIStreamFindSample, and its frames decode
//    (AVIStreamGetFrame with the default format) to the pictures written.
//  - An audio stream's header length counts written blocks, not samples.
//  - AVIStreamTimeToSample works in milliseconds: a frame's time at 15 a
//    second is not a whole millisecond, so it misses the frame's sample.
//  - AVISaveVW with a compression for the sound stream fails
//    (AVIERR_FILEREAD for IMA ADPCM, AVIERR_UNSUPPORTED for MP3) and leaves
//    a part file, while the ACM converts the same PCM to that format
//    (acmStreamOpen, acmStreamConvert): the AVI conversion compresses its
//    sound itself.
// Windows (Wine).
#include <gtest/gtest.h>

#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <vfw.h>

#include <cstdio>
#include <string>

#include "AviCut.h"
#include "AvwFile.h"
#include "Classes.h"
#include "avi_fixtures.h"

namespace {

std::string tempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

struct AviInit {
  AviInit() { AVIFileInit(); }
  ~AviInit() { AVIFileExit(); }
};

}  // namespace

TEST(WineAviSpike, CompressorsAndSequences) {
  // MS Video 1 opens for compressing but takes no input.
  std::vector<uint8_t> rgb555(sizeof(BITMAPINFOHEADER), 0);
  auto* h555 = reinterpret_cast<BITMAPINFOHEADER*>(rgb555.data());
  h555->biSize = sizeof(BITMAPINFOHEADER);
  h555->biWidth = 32;
  h555->biHeight = 24;
  h555->biPlanes = 1;
  h555->biBitCount = 16;
  h555->biSizeImage = 32 * 24 * 2;
  HIC msvc = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'S', 'V', 'C'), ICMODE_COMPRESS);
  if (msvc) {
    EXPECT_NE(ICCompressQuery(msvc, rgb555.data(), nullptr), ICERR_OK) << "MS Video 1 compresses under this Wine";
    EXPECT_LE(ICSendMessage(msvc, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(rgb555.data()), 0), 0);
    ICClose(msvc);
  }
  HIC msvcDecode = ICOpen(ICTYPE_VIDEO, mmioFOURCC('M', 'S', 'V', 'C'), ICMODE_DECOMPRESS);
  EXPECT_NE(msvcDecode, nullptr);
  if (msvcDecode) ICClose(msvcDecode);

  const avifix::RleAvi a;
  std::vector<uint8_t> in = avifix::frameFormat(a);
  HIC rle = ICOpen(ICTYPE_VIDEO, mmioFOURCC('m', 'r', 'l', 'e'), ICMODE_COMPRESS);
  ASSERT_NE(rle, nullptr);
  const LRESULT formatSize = ICSendMessage(rle, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(in.data()), 0);
  EXPECT_GE(formatSize, LRESULT(sizeof(BITMAPINFOHEADER)));
  std::vector<uint8_t> out(size_t(formatSize > 0 ? formatSize : 0) + 16, 0);
  EXPECT_EQ(ICSendMessage(rle, ICM_COMPRESS_GET_FORMAT, DWORD_PTR(in.data()), DWORD_PTR(out.data())), ICERR_OK);
  EXPECT_GT(ICSendMessage(rle, ICM_COMPRESS_GET_SIZE, DWORD_PTR(in.data()), DWORD_PTR(out.data())), 0);
  ICClose(rle);

  AviInit init;
  const std::string path = tempPath("spike.avi");
  const avifix::Written w = avifix::writeRleAvi(path, a, true);
  ASSERT_EQ(w.error, "");
  EXPECT_TRUE(w.reportedKeys.empty()) << "ICSeqCompressFrame now flags key frames; first flagged: "
                                      << w.reportedKeys.front();
  // Each sequence's first frame is compressed whole: decoded alone over a
  // filled buffer it leaves no pixel untouched. A delta frame does.
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr), 0);
  PAVISTREAM video = nullptr, audio = nullptr;
  ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), 0);
  ASSERT_EQ(AVIFileGetStream(file, &audio, streamtypeAUDIO, 0), 0);
  const std::vector<std::vector<uint8_t>> stored = avifix::storedFrames(video);
  ASSERT_EQ(stored.size(), size_t(a.frames));
  LONG formatBytes = 0;
  ASSERT_EQ(AVIStreamReadFormat(video, 0, nullptr, &formatBytes), 0);
  std::vector<uint8_t> format(static_cast<size_t>(formatBytes));
  ASSERT_EQ(AVIStreamReadFormat(video, 0, format.data(), &formatBytes), 0);
  HIC dec = ICOpen(ICTYPE_VIDEO, mmioFOURCC('m', 'r', 'l', 'e'), ICMODE_DECOMPRESS);
  ASSERT_NE(dec, nullptr);
  std::vector<uint8_t> outFormat = avifix::frameFormat(a);
  ASSERT_EQ(ICDecompressBegin(dec, format.data(), outFormat.data()), ICERR_OK);
  for (int i : {10, 11}) {
    SCOPED_TRACE(i);
    std::vector<uint8_t> picture(avifix::framePixels(a, i).size(), 0xEE);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(format.data());
    h->biSizeImage = DWORD(stored[size_t(i)].size());
    ASSERT_EQ(ICDecompress(dec, 0, h, const_cast<uint8_t*>(stored[size_t(i)].data()),
                           reinterpret_cast<BITMAPINFOHEADER*>(outFormat.data()), picture.data()),
              ICERR_OK);
    if (i == 10) {
      EXPECT_EQ(picture, avifix::framePixels(a, i));
    } else {
      EXPECT_NE(picture, avifix::framePixels(a, i)) << "frame 11 is no delta frame";
    }
  }
  ICDecompressEnd(dec);
  ICClose(dec);

  // The key frames as the writer flagged them.
  AviKeyFrames keys;
  keys.build(AVIStreamLength(video), [&](int32_t f) { return int32_t(AVIStreamFindSample(video, f, FIND_NEXT | FIND_KEY)); });
  EXPECT_EQ(keys.frames, (std::vector<int32_t>{0, 10, 20, 30}));

  // The default decompressed format and its pictures.
  PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr);
  ASSERT_NE(frames, nullptr);
  for (int i : {0, 13, 34}) {
    SCOPED_TRACE(i);
    auto* dib = static_cast<const uint8_t*>(AVIStreamGetFrame(frames, i));
    ASSERT_NE(dib, nullptr);
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    EXPECT_EQ(h->biBitCount, 8) << "the default format is no longer the source's depth";
    const int64_t at = dibPixelOffset(dib, SIZE_MAX / 2);
    ASSERT_GT(at, 0);
    const std::vector<uint8_t> want = avifix::framePixels(a, i);
    if (h->biBitCount == 8) {
      EXPECT_EQ(std::vector<uint8_t>(dib + at, dib + at + want.size()), want);
    }
  }
  AVIStreamGetFrameClose(frames);

  // The audio's header length: one block was written.
  AVISTREAMINFOA ai{};
  ASSERT_EQ(AVIStreamInfoA(audio, &ai, sizeof ai), 0);
  const LONG samples = LONG(int64_t(a.audioRate) * a.frames / a.framesPerSecond);
  EXPECT_EQ(ai.dwLength, 1u) << "the audio length now counts samples: " << ai.dwLength;
  // Frame 1 at 15 a second is 66.67 ms; through whole milliseconds its
  // audio sample (533.33 -> 533) comes out earlier.
  const LONG ms = AVIStreamSampleToTime(video, 1);
  EXPECT_EQ(ms, 66);
  const LONG viaTime = AVIStreamTimeToSample(audio, ms);
  EXPECT_NE(viaTime, 533);
  EXPECT_EQ(aviAudioSampleAt({15, 1, 0, 0}, {ai.dwRate, ai.dwScale, 0, 0}, 1), 533);

  AVIStreamRelease(audio);
  AVIStreamRelease(video);
  AVIFileRelease(file);
  {
    TFileStream f(path.c_str(), fmOpenReadWrite | fmShareExclusive);
    ASSERT_TRUE(setAviStreamLength(f, "auds", uint32_t(samples)));
  }
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), 0);
  ASSERT_EQ(AVIFileGetStream(file, &audio, streamtypeAUDIO, 0), 0);
  EXPECT_EQ(AVIStreamLength(audio), samples);
  std::vector<int16_t> got(10);
  LONG bytes = 0, read = 0;
  ASSERT_EQ(AVIStreamRead(audio, 533, 10, got.data(), 20, &bytes, &read), 0);
  EXPECT_EQ(read, 10);
  EXPECT_EQ(got[0], avifix::audioSample(533));
  AVIStreamRelease(audio);
  AVIFileRelease(file);
  DeleteFileA(path.c_str());
}

TEST(WineAviSpike, SaveCannotCompressSound) {
  AviInit init;
  const std::string path = tempPath("spike-sound.avi"), out = tempPath("spike-sound-out.avi");
  avifix::RleAvi a;
  a.frames = 15;
  ASSERT_EQ(avifix::writeRleAvi(path, a).error, "");
  PAVIFILE file = nullptr;
  ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr), 0);
  PAVISTREAM streams[2] = {};
  ASSERT_EQ(AVIFileGetStream(file, &streams[0], streamtypeVIDEO, 0), 0);
  ASSERT_EQ(AVIFileGetStream(file, &streams[1], streamtypeAUDIO, 0), 0);
  WAVEFORMATEX pcm{};
  LONG size = sizeof pcm;
  ASSERT_EQ(AVIStreamReadFormat(streams[1], 0, &pcm, &size), 0);
  pcm.cbSize = 0;

  // A compressed format Wine's own ACM drivers make from this PCM.
  std::vector<uint8_t> target(256, 0);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(target.data());
  wfx->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  ASSERT_EQ(acmFormatSuggest(nullptr, &pcm, wfx, DWORD(target.size()), ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
  target.resize(sizeof(WAVEFORMATEX) + wfx->cbSize);
  wfx = reinterpret_cast<WAVEFORMATEX*>(target.data());

  AVICOMPRESSOPTIONS video{}, sound{};
  video.fccType = streamtypeVIDEO;
  sound.fccType = streamtypeAUDIO;
  sound.dwFlags = AVICOMPRESSF_VALID;
  sound.lpFormat = wfx;
  sound.cbFormat = DWORD(target.size());
  LPAVICOMPRESSOPTIONS options[2] = {&video, &sound};
  DeleteFileA(out.c_str());
  const std::wstring wideOut(out.begin(), out.end());
  const HRESULT saved = AVISaveVW(wideOut.c_str(), nullptr, nullptr, 2, streams, options);
  // AVIERR_FILEREAD here (IMA ADPCM); AVIERR_UNSUPPORTED for MP3 through our
  // encoder. The failed save leaves a part file behind: the caller deletes it.
  EXPECT_TRUE(saved == AVIERR_FILEREAD || saved == AVIERR_UNSUPPORTED)
      << "AVISave answers 0x" << std::hex << saved << " for compressed sound";
  std::printf("AVISaveVW with compressed sound: 0x%08lx, a file left: %s\n", static_cast<unsigned long>(saved),
              GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES ? "yes" : "no");

  // The ACM itself converts a second of the stream's sound to that format.
  std::vector<uint8_t> source(size_t(pcm.nAvgBytesPerSec));
  LONG bytes = 0, samples = 0;
  ASSERT_EQ(AVIStreamRead(streams[1], 0, LONG(source.size() / pcm.nBlockAlign), source.data(), LONG(source.size()),
                          &bytes, &samples),
            0);
  HACMSTREAM has = nullptr;
  ASSERT_EQ(acmStreamOpen(&has, nullptr, &pcm, wfx, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
  DWORD room = 0;
  ASSERT_EQ(acmStreamSize(has, DWORD(bytes), &room, ACM_STREAMSIZEF_SOURCE), 0u);
  std::vector<uint8_t> made(room);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof h;
  h.pbSrc = source.data();
  h.cbSrcLength = DWORD(bytes);
  h.pbDst = made.data();
  h.cbDstLength = room;
  ASSERT_EQ(acmStreamPrepareHeader(has, &h, 0), 0u);
  EXPECT_EQ(acmStreamConvert(has, &h, ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_END), 0u);
  EXPECT_GT(h.cbDstLengthUsed, 0u);
  EXPECT_EQ(h.cbDstLengthUsed % wfx->nBlockAlign, 0u);
  acmStreamUnprepareHeader(has, &h, 0);
  acmStreamClose(has, 0);

  AVIStreamRelease(streams[1]);
  AVIStreamRelease(streams[0]);
  AVIFileRelease(file);
  DeleteFileA(path.c_str());
  DeleteFileA(out.c_str());
}
