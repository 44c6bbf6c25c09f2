// The AVI cut writer over files the platform reads: an MS-RLE AVI with PCM
// sound and a key frame every 10 (0, 10, 20, 30 of 35 frames at 15 a
// second), the same without sound, 70 frames at 1 a second (sound longer
// than the writer's one-minute reads), and an MS Video 1 AVI made by FFmpeg
// (key frames 0 and 11). One table of cuts: the head on a key frame,
// between key frames moved back (Yes) or kept and re-encoded (No), no key
// frame in the range, a cancel, and an MS Video 1 head, which has no
// compressor under Wine and so fails and leaves no file. Each output starts
// on a key frame, holds the source's stored frames byte for byte from the
// first key frame on, has a re-encoded head whose first frame decodes to the
// source's picture, and carries the audio of the cut's span. The outputs stay in
// avicut_out with a manifest for check_avi_cut.sh (ffprobe, and FFmpeg
// decoding every frame). Windows.
#include <gtest/gtest.h>

#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <fstream>
#include <string>

#include "AviCutWriter_win.h"
#include "AviStreamWriter_win.h"
#include "avi_fixtures.h"

namespace {

const std::string kOut = AVITOOLS_OUT;

bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A source opened as the editor opens it.
struct Opened {
  PAVIFILE file = nullptr;
  AviCutSource s;
  AviKeyFrames keys;
  explicit Opened(const std::string& path) {
    if (AVIFileOpenA(&file, path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) {
      file = nullptr;
      return;
    }
    if (AVIFileGetStream(file, &s.video, streamtypeVIDEO, 0) != 0) s.video = nullptr;
    if (AVIFileGetStream(file, &s.audio, streamtypeAUDIO, 0) != 0) s.audio = nullptr;
    if (!s.video) return;
    AVIStreamInfoA(s.video, &s.videoInfo, sizeof s.videoInfo);
    keys = aviKeyFrames(path.c_str(), s.video);
    s.keys = &keys;
    s.frames = AVIStreamGetFrameOpen(s.video, nullptr);
  }
  ~Opened() {
    if (s.frames) AVIStreamGetFrameClose(s.frames);
    if (s.audio) AVIStreamRelease(s.audio);
    if (s.video) AVIStreamRelease(s.video);
    if (file) AVIFileRelease(file);
  }
};

std::vector<int16_t> audioOf(PAVISTREAM a) {
  const LONG n = AVIStreamLength(a);
  std::vector<int16_t> v(size_t(n > 0 ? n : 0));
  if (n > 0) AVIStreamRead(a, AVIStreamStart(a), n, v.data(), n * 2, nullptr, nullptr);
  return v;
}

struct AviInit {
  AviInit() { AVIFileInit(); }
  ~AviInit() { AVIFileExit(); }
};

// A video stream that starts at `shift`, as AVIFile documents such a stream:
// its frames are at positions shift .. shift + length - 1, and nothing is
// before them. It shows the frames of a stream of the platform's, which
// starts at 0 (Wine's AVIFile itself counts a later stream's positions from
// 0 and cannot stand for one).
struct ShiftedStream : IAVIStream {
  PAVISTREAM real;
  LONG shift, length;
  ShiftedStream(PAVISTREAM r, LONG s) : real(r), shift(s), length(AVIStreamLength(r)) {}
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Create(LPARAM, LPARAM) override { return E_NOTIMPL; }
  STDMETHODIMP Info(AVISTREAMINFOW* info, LONG size) override {
    const HRESULT r = real->Info(info, size);
    info->dwStart += DWORD(shift);
    return r;
  }
  STDMETHODIMP_(LONG) FindSample(LONG at, LONG flags) override {
    if (at < shift || at >= shift + length) return -1;
    const LONG found = real->FindSample(at - shift, flags);
    return found < 0 ? found : found + shift;
  }
  STDMETHODIMP ReadFormat(LONG at, void* format, LONG* size) override {
    return real->ReadFormat(at < shift ? 0 : at - shift, format, size);
  }
  STDMETHODIMP SetFormat(LONG, void*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP Read(LONG at, LONG n, void* buffer, LONG size, LONG* bytes, LONG* samples) override {
    if (at < shift) return AVIERR_NODATA;
    if (at >= shift + length) return AVIERR_BADPARAM;
    return real->Read(at - shift, n, buffer, size, bytes, samples);
  }
  STDMETHODIMP Write(LONG, LONG, void*, LONG, DWORD, LONG*, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP Delete(LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP ReadData(DWORD, void*, LONG*) override { return AVIERR_NODATA; }
  STDMETHODIMP WriteData(DWORD, void*, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetInfo(AVISTREAMINFOW*, LONG) override { return E_NOTIMPL; }
};

// Its decompressed frames at the same positions.
struct ShiftedFrames : IGetFrame {
  PGETFRAME real;
  LONG shift, length;
  ShiftedFrames(PGETFRAME r, LONG s, LONG n) : real(r), shift(s), length(n) {}
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP_(LPVOID) GetFrame(LONG at) override {
    return at < shift || at >= shift + length ? nullptr : real->GetFrame(at - shift);
  }
  STDMETHODIMP Begin(LONG, LONG, LONG) override { return E_NOTIMPL; }
  STDMETHODIMP End() override { return E_NOTIMPL; }
  STDMETHODIMP SetFormat(LPBITMAPINFOHEADER, void*, int, int, int, int) override { return E_NOTIMPL; }
};

}  // namespace

TEST(AviCutWriter, CutsCopyFromTheFirstKeyFrameAndReencodeTheHead) {
  AviInit init;
  const avifix::RleAvi rle;
  avifix::RleAvi silent = rle;
  silent.audioRate = 0;
  // Sound longer than the writer's one-minute reads: its second read is
  // written where the platform's stream ends.
  avifix::RleAvi slow = rle;
  slow.frames = 70;
  slow.framesPerSecond = 1;
  const std::string rlePath = kOut + "\\rle.avi", silentPath = kOut + "\\silent.avi",
                    slowPath = kOut + "\\slow.avi";
  ASSERT_EQ(avifix::writeRleAvi(rlePath, rle).error, "");
  ASSERT_EQ(avifix::writeRleAvi(silentPath, silent).error, "");
  ASSERT_EQ(avifix::writeRleAvi(slowPath, slow).error, "");
  const std::string msvcPath = std::string(TEST_SOURCE_DIR) + "/msvideo1.avi";

  struct Row {
    const char* name;
    std::string source;
    int32_t first, last;
    bool yes;
    int cancelAt;  // progress position that cancels; -1: none
    bool ok;
    int32_t outFirst;   // the source frame of output frame 0
    int32_t copyFrom;   // the first source frame copied as stored (-1: none)
  } rows[] = {
      {"key", rlePath, 10, 25, false, -1, true, 10, 10},
      {"between_no", rlePath, 13, 25, false, -1, true, 13, 20},
      {"between_yes", rlePath, 13, 25, true, -1, true, 10, 10},
      {"no_key", rlePath, 21, 28, false, -1, true, 21, -1},
      {"nosound", silentPath, 3, 14, false, -1, true, 3, 10},
      {"long_sound", slowPath, 0, 69, false, -1, true, 0, 0},
      {"msvc_key", msvcPath, 11, 15, false, -1, true, 11, 11},
      {"msvc_between_yes", msvcPath, 13, 15, true, -1, true, 11, 11},
      {"msvc_head", msvcPath, 3, 15, false, -1, false, 0, 0},
      {"cancelled", rlePath, 13, 25, false, 0, false, 0, 0},
  };
  std::ofstream manifest(kOut + "\\cuts.manifest", std::ios::trunc);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string out = kOut + "\\" + r.name + ".avi";
    DeleteFileA(out.c_str());
    Opened src(r.source);
    ASSERT_NE(src.s.video, nullptr);
    ASSERT_NE(src.s.frames, nullptr);
    const AviCutProgress progress = [&](int at) { return r.cancelAt < 0 || at != r.cancelAt; };
    const bool ok = writeAviCut(src.s, out, r.first, r.last, r.yes, progress);
    ASSERT_EQ(ok, r.ok);
    if (!ok) {
      EXPECT_FALSE(exists(out)) << "a failed cut leaves its output";
      continue;
    }
    const int32_t n = r.last - r.outFirst + 1;
    Opened cut(out);
    ASSERT_NE(cut.s.video, nullptr);
    EXPECT_EQ(AVIStreamLength(cut.s.video), n);
    ASSERT_FALSE(cut.keys.frames.empty());
    EXPECT_EQ(cut.keys.frames.front(), 0) << "the cut starts on a key frame";
    const auto srcFrames = avifix::storedFrames(src.s.video), cutFrames = avifix::storedFrames(cut.s.video);
    ASSERT_EQ(cutFrames.size(), size_t(n));
    const int32_t headEnd = r.copyFrom < 0 ? r.last + 1 : r.copyFrom;
    for (int32_t j = r.outFirst; j <= r.last; ++j) {
      SCOPED_TRACE(j);
      if (j >= headEnd) {
        EXPECT_EQ(cutFrames[size_t(j - r.outFirst)], srcFrames[size_t(j)]);
        EXPECT_EQ(cut.keys.isKey(j - r.outFirst), src.keys.isKey(j));
      } else if (j == r.outFirst) {
        // The re-encoded head's first frame, whole: decodes alone to the
        // source's picture. (Wine's decoder goes wrong on some later delta
        // frames of either file; the host check decodes every frame with
        // FFmpeg.)
        auto* a = static_cast<const uint8_t*>(AVIStreamGetFrame(src.s.frames, j));
        auto* b = static_cast<const uint8_t*>(AVIStreamGetFrame(cut.s.frames, 0));
        ASSERT_TRUE(a && b);
        const int64_t at = dibPixelOffset(a, SIZE_MAX / 2);
        ASSERT_EQ(dibPixelOffset(b, SIZE_MAX / 2), at);
        const size_t bytes = reinterpret_cast<const BITMAPINFOHEADER*>(a)->biSizeImage;
        EXPECT_EQ(memcmp(a + at, b + at, bytes ? bytes : 1), 0);
      }
    }
    if (r.source == rlePath || r.source == slowPath) {
      // The audio: from the head's time (8000 Hz, 15 or 1 frames a second)
      // for the cut's span.
      ASSERT_NE(cut.s.audio, nullptr);
      const std::vector<int16_t> a = audioOf(cut.s.audio);
      const int64_t fps = r.source == slowPath ? 1 : 15;
      const int64_t from = int64_t(r.outFirst) * 8000 / fps, to = int64_t(r.last + 1) * 8000 / fps;
      ASSERT_EQ(int64_t(a.size()), to - from);
      for (size_t k = 0; k < a.size(); k += 97) ASSERT_EQ(a[k], avifix::audioSample(from + int64_t(k))) << k;
    } else if (r.source == silentPath) {
      EXPECT_EQ(cut.s.audio, nullptr) << "a source without audio gives one stream";
    }
    const int32_t copied = r.copyFrom < 0 ? 0 : r.last - r.copyFrom + 1;
    manifest << r.name << " " << (r.source == msvcPath ? "msvideo1" : r.source == rlePath ? "rle" : r.source == slowPath ? "slow" : "silent") << " "
             << (n - copied) << " " << (r.copyFrom < 0 ? r.last + 1 : r.copyFrom) << " " << copied << " " << n << " "
             << r.outFirst << "\n";
  }
}

// A video stream that starts at frame 7: the cut of the frames the editor
// shows (counted from the stream's first) holds the same stored frames and
// key flags and the same re-encoded head as the cut of a stream that starts
// at 0, and the sound of those frames' time, 7 frames later.
TEST(AviCutWriter, AStreamThatStartsLaterCutsTheFramesShown) {
  AviInit init;
  const avifix::RleAvi rle;
  const std::string path = kOut + "\\late_source.avi";
  ASSERT_EQ(avifix::writeRleAvi(path, rle).error, "");
  constexpr LONG kShift = 7;
  const struct {
    const char* name;
    int32_t first, last;
    bool yes;
    int32_t outFirst;
  } rows[] = {
      {"late_key", 10, 25, false, 10},
      {"late_between_no", 13, 25, false, 13},
      {"late_between_yes", 13, 25, true, 10},
      {"late_no_key", 21, 26, false, 21},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Opened plain(path);
    ASSERT_NE(plain.s.frames, nullptr);
    ShiftedStream late(plain.s.video, kShift);
    ShiftedFrames lateFrames(plain.s.frames, kShift, AVIStreamLength(plain.s.video));
    AviCutSource s = plain.s;
    s.video = &late;
    s.frames = &lateFrames;
    ASSERT_EQ(AVIStreamInfoA(s.video, &s.videoInfo, sizeof s.videoInfo), 0);
    ASSERT_EQ(AVIStreamStart(s.video), kShift);
    const std::string plainOut = kOut + "\\" + r.name + "_plain.avi", lateOut = kOut + "\\" + r.name + ".avi";
    ASSERT_TRUE(writeAviCut(plain.s, plainOut, r.first, r.last, r.yes, nullptr));
    ASSERT_TRUE(writeAviCut(s, lateOut, r.first, r.last, r.yes, nullptr));
    Opened want(plainOut), got(lateOut);
    ASSERT_NE(got.s.video, nullptr);
    EXPECT_EQ(avifix::storedFrames(got.s.video), avifix::storedFrames(want.s.video));
    EXPECT_EQ(got.keys.frames, want.keys.frames);
    ASSERT_NE(got.s.audio, nullptr);
    const std::vector<int16_t> a = audioOf(got.s.audio);
    const int64_t from = (kShift + r.outFirst) * 8000 / 15, to = (kShift + r.last + 1) * 8000 / 15;
    ASSERT_EQ(int64_t(a.size()), to - from);
    for (size_t k = 0; k < a.size(); k += 97) ASSERT_EQ(a[k], avifix::audioSample(from + int64_t(k))) << k;
  }
}
