// morlek.dll as the program binds it (LoadLibrary, the twenty names):
// a direct recording of 30 frames at 10 a second with a WAV, in which frame
// 7 is never handed in and frame 12 is refused by the test hook, both then
// standing as the picture before them, and one whose WAV cannot be read
// (kept without sound); the recording read back frame by
// frame (orientation, the left edge, the moving square, the repeated
// frames), its key frames and positions, its first frame; cuts from a key
// frame, from a non-key head (encoded again) and a cancelled one; a merge of
// two cuts, a file of another picture size and a damaged file refused with a
// reason, a cancelled merge; damaged and cut-off copies read frame by frame,
// forwards and back, cut and merged: each call ends with a frame, a file or
// an error number, and a failed job leaves no output. The outputs stay in
// WMV_OUT with a manifest for check_morlek.sh (ffprobe). Windows.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "WmvHelperLibrary.h"
#include "WmvParams.h"

namespace {

const std::string kOut = std::string("Z:") + WMV_OUT + "/";
constexpr int kSourceW = 201, kSourceH = 151;  // odd: rows padded, scaled to even
constexpr int kOutW = 200, kOutH = 150;
constexpr int kFrames = 30, kMsPerFrame = 100;
constexpr int kSkipped = 7, kRefused = 12;
constexpr int kRate = 22050;
constexpr int kSquare = 24, kStep = 28;  // the square's side and its move per frame
constexpr int kStripe = 8;                // the left edge's stripe, clear of the square
// Where frame n's square starts: six places, no two of them overlapping.
int squareX(int n) { return 10 + (n % 6) * kStep; }

bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Library {
  HMODULE dll = LoadLibraryA("Z:" MORLEK_DLL);
  template <class F>
  F get(int n) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, kWmvHelperEntries[n])));
  }
};
const Library& lib() {
  static Library l;
  return l;
}
#define ENTRY(type, n) lib().get<type>(n)

// The picture of frame n: a white square moving over a background
// whose top half is dark red and bottom half dark blue, with a dark green
// stripe down its left edge (16-bit RGB555, bottom-up rows).
std::vector<uint8_t> picture(int n) {
  const int64_t row = wmvFrameRowBytes(kSourceW, 16);
  std::vector<uint8_t> bits(std::size_t(wmvFrameBytes(kSourceW, kSourceH, 16)), 0);
  for (int y = 0; y < kSourceH; ++y) {  // y counts from the top
    uint8_t* line = bits.data() + row * (kSourceH - 1 - y);
    for (int x = 0; x < kSourceW; ++x) {
      bool square = x >= squareX(n) && x < squareX(n) + kSquare && y >= 60 && y < 60 + kSquare;
      uint16_t c = square         ? 0x7FFF
                   : x < kStripe    ? uint16_t(20 << 5)
                   : y < kSourceH / 2 ? uint16_t(20 << 10)
                                    : uint16_t(20);
      line[2 * x] = uint8_t(c);
      line[2 * x + 1] = uint8_t(c >> 8);
    }
  }
  return bits;
}

void writeWav(const std::string& path, int samples) {
  std::vector<uint8_t> f(44 + std::size_t(samples) * 2);
  auto put32 = [&](std::size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
  auto put16 = [&](std::size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
  std::memcpy(&f[0], "RIFF", 4);
  put32(4, uint32_t(f.size() - 8));
  std::memcpy(&f[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, kRate);
  put32(28, kRate * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(&f[36], "data", 4);
  put32(40, uint32_t(samples * 2));
  for (int i = 0; i < samples; ++i) put16(44 + std::size_t(i) * 2, uint16_t(int16_t(8000 * std::sin(i * 0.05))));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

WmvStartParams params(const std::string& path, int outW, int outH, const std::string& wav) {
  WmvStartParams p;
  p.path = path;
  p.header.captureTarget = 1;
  p.header.width = kSourceW;
  p.header.height = kSourceH;
  p.header.pixelFormat = 5;
  p.header.msPerFrame = kMsPerFrame;
  p.withSound = !wav.empty();
  p.soundPath = wav;
  p.contentType = 1;
  p.outputWidth = outW;
  p.outputHeight = outH;
  p.bitsPerPixel = 16;
  return p;
}

// startlx, nowlx for frames 0..frames-1 but skip, stoplx; what nowlx
// answered, frame by frame, in taken (0 for a frame skipped).
int record(const WmvStartParams& p, int frames, const std::vector<int>& skip = {}, std::vector<int>* taken = nullptr) {
  std::vector<uint8_t> block;
  if (!buildWmvStartBlock(p, block)) return -999;
  int r = ENTRY(WmvStartDirectProc, 17)(block.data(), int32_t(block.size()));
  if (r != 1) return r;
  for (int n = 0; n < frames; ++n) {
    int answer = 0;
    if (std::find(skip.begin(), skip.end(), n) == skip.end()) {
      std::vector<uint8_t> bits = picture(n);
      answer = ENTRY(WmvAddDirectFrameProc, 18)(n, bits.data());
    }
    if (taken) taken->push_back(answer);
  }
  return ENTRY(WmvStopDirectProc, 19)();
}

// A decoded 24-bit bottom-up pixel, (x, y) from the top.
struct Rgb {
  int r, g, b;
};
Rgb pixelAt(const uint8_t* bits, int w, int h, int x, int y) {
  const uint8_t* p = bits + int64_t((w * 3 + 3) & ~3) * (h - 1 - y) + 3 * x;
  return Rgb{p[2], p[1], p[0]};
}
bool alike(Rgb a, Rgb b) { return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40; }
const Rgb kWhite{255, 255, 255}, kRed{165, 0, 0}, kGreen{0, 165, 0}, kBlue{0, 0, 165};

// Where frame n's square stands in the output picture (centre, scaled).
bool squareAt(const uint8_t* bits, int n) {
  int cx = (squareX(n) + kSquare / 2) * kOutW / kSourceW, cy = (60 + kSquare / 2) * kOutH / kSourceH;
  return alike(pixelAt(bits, kOutW, kOutH, cx, cy), kWhite);
}

struct Reader {
  uint8_t info[kWmvHelperBufferBytes] = {};
  int opened = 0;
  mutable int last = 0;  // the library's last answer
  explicit Reader(const std::string& path) { opened = ENTRY(WmvOpenReaderProc, 1)(path.c_str(), info); }
  ~Reader() { ENTRY(WmvCloseReaderProc, 2)(); }
  int32_t at(int off) const {
    int32_t v = 0;
    ByteReader(info + off, 4).i32(v);
    return v;
  }
  int frames() const { return at(kWmvInfoFrameCount); }
  int duration() const { return at(kWmvInfoFrameDuration); }
  // entry 3..7; the frame index read, -1 for 0, -2 for an error.
  int read(int entry, int64_t ms, const uint8_t** pixels = nullptr) const {
    const uint8_t* p = nullptr;
    int r = last = ENTRY(WmvReadFrameProc, entry)(&p, &ms);
    if (pixels) *pixels = p;
    if (r == 0) return -1;
    if (r != 1 || !p) return -2;
    return int(ms / duration());
  }
};
constexpr int kKeyAtOrBefore = 3, kAt = 4, kNext = 5, kKeyBefore = 6, kKeyAfter = 7;

std::vector<int> keyFrames(const Reader& r) {
  std::vector<int> keys;
  for (int i = 0; i < r.frames(); ++i)
    if (r.read(kKeyAtOrBefore, int64_t(i) * r.duration()) == i) keys.push_back(i);
  return keys;
}

std::ofstream& manifest() {
  static std::ofstream m(std::string(WMV_OUT) + "/manifest.txt", std::ios::binary);
  return m;
}

int progressCalls = 0;
bool keepGoing(int) { return ++progressCalls, true; }
bool cancelAt50(int pct) { return pct < 50; }

class Morlek : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_NE(lib().dll, nullptr);
    for (const char* name : kWmvHelperEntries) ASSERT_NE(GetProcAddress(lib().dll, name), nullptr) << name;
    writeWav(kOut + "sound.wav", kRate * 3);
    SetEnvironmentVariableA("VIDORRA_NOWLX_RESULT", "12:-38");
    recorded = record(params(kOut + "rec.wmv", kOutW, kOutH, kOut + "sound.wav"), kFrames, {kSkipped}, &taken);
    SetEnvironmentVariableA("VIDORRA_NOWLX_RESULT", nullptr);
  }
  static int recorded;
  static std::vector<int> taken;
};
int Morlek::recorded = 0;
std::vector<int> Morlek::taken;

TEST_F(Morlek, DirectRecordingKeepsTimeOverFramesNotTaken) {
  ASSERT_EQ(recorded, 1);
  ASSERT_EQ(taken.size(), std::size_t(kFrames));
  for (int n = 0; n < kFrames; ++n) EXPECT_EQ(taken[n], n == kSkipped ? 0 : n == kRefused ? -38 : 1) << n;
  EXPECT_TRUE(exists(kOut + "rec.wmv"));
  EXPECT_FALSE(exists(kOut + "rec.wmw"));
  EXPECT_FALSE(exists(kOut + "rec.wmv.part"));
  manifest() << "rec.wmv " << kFrames << " " << kRate * 3 << " 1\n";

  Reader r(kOut + "rec.wmv");
  ASSERT_EQ(r.opened, 1);
  EXPECT_EQ(r.frames(), kFrames);
  EXPECT_EQ(r.duration(), kMsPerFrame);
  ByteReader h(r.info + kWmvInfoBitmapHeader, 40);
  int32_t size = 0, w = 0, hgt = 0;
  uint16_t planes = 0, bpp = 0;
  h.i32(size), h.i32(w), h.i32(hgt), h.u16(planes), h.u16(bpp);
  EXPECT_EQ(size, 40);
  EXPECT_EQ(w, kOutW);
  EXPECT_EQ(hgt, kOutH);
  EXPECT_EQ(bpp, 24);

  for (int n = 0; n < kFrames; ++n) {
    const uint8_t* px = nullptr;
    ASSERT_EQ(r.read(kAt, int64_t(n) * kMsPerFrame, &px), n) << "result " << r.last;
    EXPECT_TRUE(alike(pixelAt(px, kOutW, kOutH, kOutW - 4, 4), kRed)) << "top of frame " << n;
    EXPECT_TRUE(alike(pixelAt(px, kOutW, kOutH, kOutW - 4, kOutH - 4), kBlue)) << "bottom of frame " << n;
    for (int y : {4, kOutH / 2, kOutH - 4})
      EXPECT_TRUE(alike(pixelAt(px, kOutW, kOutH, 2, y), kGreen)) << "left edge at " << y << " of frame " << n;
    const int shown = n == kSkipped || n == kRefused ? n - 1 : n;
    EXPECT_TRUE(squareAt(px, shown)) << "frame " << n << " shows frame " << shown;
    if (shown != n) {
      EXPECT_FALSE(squareAt(px, n)) << "frame " << n;
    }
  }
}

TEST_F(Morlek, DirectRecordingRefusals) {
  ASSERT_EQ(recorded, 1);
  std::vector<uint8_t> bits = picture(0);
  EXPECT_NE(ENTRY(WmvAddDirectFrameProc, 18)(0, bits.data()), 1) << "nowlx without startlx";
  EXPECT_NE(ENTRY(WmvStopDirectProc, 19)(), 1) << "stoplx without startlx";
  std::vector<uint8_t> block;
  ASSERT_TRUE(buildWmvStartBlock(params(kOut + "bad.wmv", kOutW, kOutH, ""), block));
  EXPECT_NE(ENTRY(WmvStartDirectProc, 17)(block.data(), int32_t(block.size() - 3)), 1) << "cut-off block";
  ASSERT_EQ(ENTRY(WmvStartDirectProc, 17)(block.data(), int32_t(block.size())), 1);
  EXPECT_NE(ENTRY(WmvStartDirectProc, 17)(block.data(), int32_t(block.size())), 1) << "second start";
  EXPECT_EQ(ENTRY(WmvAddDirectFrameProc, 18)(3, bits.data()), 1);
  EXPECT_NE(ENTRY(WmvAddDirectFrameProc, 18)(3, bits.data()), 1) << "frame number again";
  EXPECT_NE(ENTRY(WmvAddDirectFrameProc, 18)(2, bits.data()), 1) << "frame number back";
  EXPECT_EQ(ENTRY(WmvStopDirectProc, 19)(), 1);
  // Frames before the first handed in stand as the first picture.
  {
    Reader r(kOut + "bad.wmv");
    ASSERT_EQ(r.opened, 1);
    EXPECT_EQ(r.frames(), 4);
  }

  // A WAV that cannot be read: stoplx says the sound failed, and the video
  // is kept under its own name without sound.
  std::ofstream(kOut + "broken.wav", std::ios::binary) << std::string(300, 'x');
  DeleteFileA((kOut + "silent.wmv").c_str());
  EXPECT_EQ(record(params(kOut + "silent.wmv", kOutW, kOutH, kOut + "broken.wav"), 5), -6);
  EXPECT_TRUE(exists(kOut + "silent.wmv"));
  EXPECT_FALSE(exists(kOut + "silent.wmw"));
  EXPECT_FALSE(exists(kOut + "silent.wmv.part"));
  Reader silent(kOut + "silent.wmv");
  ASSERT_EQ(silent.opened, 1);
  EXPECT_EQ(silent.frames(), 5);
  manifest() << "silent silent.wmv 5\n";
}

TEST_F(Morlek, ReaderKeyFramesAndPositions) {
  ASSERT_EQ(recorded, 1);
  Reader r(kOut + "rec.wmv");
  ASSERT_EQ(r.opened, 1);
  std::vector<int> keys = keyFrames(r);
  ASSERT_FALSE(keys.empty());
  ASSERT_EQ(keys.front(), 0);
  ASSERT_GE(keys.size(), 2u) << "a few seconds of video content have more than one key frame";
  std::string list;
  for (int k : keys) list += std::to_string(k) + ",";
  manifest() << "keys rec.wmv " << list << "\n";
  for (int i = 0; i < kFrames; ++i) {
    int before = 0, after = -1;
    for (int k : keys) {
      if (k <= i) before = k;
      if (k > i && after < 0) after = k;
    }
    int strictlyBefore = -1;
    for (int k : keys)
      if (k < i) strictlyBefore = k;
    const int64_t ms = int64_t(i) * kMsPerFrame + kMsPerFrame / 2;  // within the frame
    EXPECT_EQ(r.read(kKeyAtOrBefore, ms), before) << i;
    EXPECT_EQ(r.read(kKeyAfter, ms), after) << i;
    EXPECT_EQ(r.read(kKeyBefore, ms), strictlyBefore) << i;
  }
  // Reading on frame by frame, backwards, and past either end.
  EXPECT_EQ(r.read(kAt, 25 * kMsPerFrame), 25);
  EXPECT_EQ(r.read(kNext, 0), 26);
  EXPECT_EQ(r.read(kAt, 3 * kMsPerFrame), 3);
  EXPECT_EQ(r.read(kNext, 0), 4);
  EXPECT_EQ(r.read(kAt, int64_t(kFrames) * kMsPerFrame), -1);
  EXPECT_EQ(r.read(kAt, -1), -1);
  EXPECT_EQ(r.read(kAt, (kFrames - 1) * kMsPerFrame), kFrames - 1);
  EXPECT_EQ(r.read(kNext, 0), -1);
}

TEST_F(Morlek, FirstFrame) {
  ASSERT_EQ(recorded, 1);
  const uint8_t* block = nullptr;
  int32_t duration = 0, bitRate = 0, count = 0;
  ASSERT_EQ(ENTRY(WmvFirstFrameProc, 15)((kOut + "rec.wmv").c_str(), &block, &duration, &bitRate, &count), 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(duration, kMsPerFrame);
  EXPECT_EQ(count, kFrames);
  EXPECT_GT(bitRate, 0);
  ByteReader h(block, 40);
  int32_t size = 0, w = 0, hgt = 0;
  uint16_t planes = 0, bpp = 0;
  h.i32(size), h.i32(w), h.i32(hgt), h.u16(planes), h.u16(bpp);
  EXPECT_EQ(w, kOutW);
  EXPECT_EQ(hgt, kOutH);
  EXPECT_EQ(bpp, 24);
  EXPECT_TRUE(squareAt(block + 40, 0));
  EXPECT_TRUE(alike(pixelAt(block + 40, kOutW, kOutH, kOutW - 4, kOutH - 4), kBlue));
  ENTRY(WmvFreeFirstFrameProc, 16)();
}

// Adds a file to the library's merge list: its answer, and reason its text.
int addToMerge(const std::string& name, std::string& reason) {
  char buf[kWmvHelperBufferBytes] = {};
  int r = ENTRY(WmvAddFileProc, 11)((kOut + name).c_str(), buf);
  reason = buf;
  return r;
}

struct CutCase {
  const char* name;
  int head, tail;  // frames of rec.wmv; a head of -1 is the key frame after 0
  bool cancel;
};

TEST_F(Morlek, Cuts) {
  ASSERT_EQ(recorded, 1);
  std::vector<int> keys;
  {
    Reader r(kOut + "rec.wmv");
    keys = keyFrames(r);
  }
  ASSERT_GE(keys.size(), 2u);
  const int key = keys[1];
  const CutCase cases[] = {
      {"cut_key.wmv", key, kFrames - 2, false},
      {"cut_start.wmv", 0, key - 1, false},
      {"cut_nonkey.wmv", key + 2, kFrames - 1, false},
      {"cut_cancel.wmv", 0, kFrames - 1, true},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = kOut + c.name;
    progressCalls = 0;
    int r = ENTRY(WmvCutProc, 0)(c.cancel ? cancelAt50 : keepGoing, (kOut + "rec.wmv").c_str(), out.c_str(),
                                 int64_t(c.head) * kMsPerFrame, int64_t(c.tail) * kMsPerFrame);
    if (c.cancel) {
      EXPECT_EQ(r, kWmvJobCancelled);
      EXPECT_FALSE(exists(out));
      EXPECT_FALSE(exists(out + ".part"));
      continue;
    }
    ASSERT_EQ(r, kWmvJobDone);
    EXPECT_GT(progressCalls, 0);
    const int frames = c.tail - c.head + 1;
    manifest() << c.name << " " << frames << " " << int64_t(frames) * kMsPerFrame * kRate / 1000 << " 1\n";
    Reader cut(out);
    ASSERT_EQ(cut.opened, 1);
    EXPECT_EQ(cut.frames(), frames);
    for (int i = 0; i < frames; ++i) {
      const uint8_t* px = nullptr;
      ASSERT_EQ(cut.read(kAt, int64_t(i) * cut.duration(), &px), i) << "result " << cut.last;
      const int n = c.head + i, shown = n == kSkipped || n == kRefused ? n - 1 : n;
      EXPECT_TRUE(squareAt(px, shown)) << "frame " << i;
    }
    EXPECT_EQ(cut.read(kKeyAtOrBefore, 0), 0) << "starts on a key frame";
  }
  // A head past the end, a tail before the head, a file that is not there.
  EXPECT_NE(ENTRY(WmvCutProc, 0)(keepGoing, (kOut + "rec.wmv").c_str(), (kOut + "x.wmv").c_str(), 99999, 99999), 1);
  EXPECT_NE(ENTRY(WmvCutProc, 0)(keepGoing, (kOut + "rec.wmv").c_str(), (kOut + "x.wmv").c_str(), 900, 300), 1);
  EXPECT_NE(ENTRY(WmvCutProc, 0)(keepGoing, (kOut + "none.wmv").c_str(), (kOut + "x.wmv").c_str(), 0, 300), 1);
  EXPECT_FALSE(exists(kOut + "x.wmv"));
}

TEST_F(Morlek, MergeJoinsMatchingFilesAndRefusesOthers) {
  ASSERT_EQ(recorded, 1);
  ASSERT_TRUE(exists(kOut + "cut_key.wmv") && exists(kOut + "cut_start.wmv"));
  // A file of another picture size, and one that is no WMV.
  ASSERT_EQ(record(params(kOut + "small.wmv", 160, 120, ""), 10), 1);
  std::ofstream(kOut + "garbage.wmv", std::ios::binary) << std::string(5000, 'x');

  ENTRY(WmvMergeListProc, 8)();
  std::string reason;
  EXPECT_EQ(addToMerge("cut_start.wmv", reason), 1);
  EXPECT_EQ(addToMerge("cut_key.wmv", reason), 1);
  for (const char* bad : {"small.wmv", "garbage.wmv", "none.wmv"}) {
    EXPECT_NE(addToMerge(bad, reason), 1) << bad;
    EXPECT_FALSE(reason.empty()) << bad;
  }
  EXPECT_EQ(addToMerge("rec.wmv", reason), 1);
  EXPECT_EQ(ENTRY(WmvMoveFileProc, 14)(0, 3), 0) << "index past the list";
  EXPECT_NE(ENTRY(WmvMoveFileProc, 14)(2, 0), 0);  // rec, cut_start, cut_key
  EXPECT_NE(ENTRY(WmvDeleteFileProc, 12)(0), 0);   // cut_start, cut_key
  EXPECT_EQ(ENTRY(WmvDeleteFileProc, 12)(5), 0);

  const std::string out = kOut + "merged.wmv";
  EXPECT_EQ(ENTRY(WmvMergeProc, 10)(cancelAt50, (kOut + "merged_cancel.wmv").c_str()), kWmvJobCancelled);
  EXPECT_FALSE(exists(kOut + "merged_cancel.wmv"));
  EXPECT_FALSE(exists(kOut + "merged_cancel.wmv.part"));
  progressCalls = 0;
  ASSERT_EQ(ENTRY(WmvMergeProc, 10)(keepGoing, out.c_str()), kWmvJobDone);
  EXPECT_GT(progressCalls, 0);
  ENTRY(WmvMergeListProc, 9)();

  const int first = Reader(kOut + "cut_start.wmv").frames();
  const int second = Reader(kOut + "cut_key.wmv").frames();
  Reader merged(out);
  ASSERT_EQ(merged.opened, 1);
  EXPECT_EQ(merged.frames(), first + second);
  manifest() << "merged.wmv " << first + second << " " << int64_t(first + second) * kMsPerFrame * kRate / 1000
             << " 2\n";
  const uint8_t* px = nullptr;
  ASSERT_EQ(merged.read(kAt, int64_t(first) * merged.duration(), &px), first);
  EXPECT_EQ(merged.read(kKeyAtOrBefore, int64_t(first) * merged.duration()), first) << "the second file's start";
}

// A frame, a finished file or an error number: a library call on a damaged
// file never answers anything else, never hangs and never crashes.
bool frameOrError(int r) { return r == 1 || r < 0; }

TEST_F(Morlek, DamagedFilesGiveErrorsAndNoOutput) {
  ASSERT_EQ(recorded, 1);
  ASSERT_TRUE(exists(kOut + "cut_start.wmv"));
  std::ifstream in(kOut + "rec.wmv", std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(whole.size(), 4000u);
  std::string flipped = whole, flippedOften = whole;
  for (std::size_t i = 600; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5A);
  for (std::size_t i = 700; i < flippedOften.size(); i += 13) flippedOften[i] = char(flippedOften[i] ^ 0xA5);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage.wmv", std::string(5000, 'x')},
      {"header_only.wmv", whole.substr(0, 900)},
      {"half.wmv", whole.substr(0, whole.size() / 2)},
      {"cut_off.wmv", whole.substr(0, whole.size() - 1000)},
      {"flipped.wmv", flipped},
      {"flipped_often.wmv", flippedOften},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = kOut + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    {
      Reader r(path);
      EXPECT_TRUE(frameOrError(r.opened)) << r.opened;
      if (r.opened == 1) {
        EXPECT_GT(r.frames(), 0);
        for (int i = 0; i < r.frames(); ++i) {
          r.read(kAt, int64_t(i) * r.duration());
          EXPECT_TRUE(frameOrError(r.last)) << "frame " << i << ": " << r.last;
        }
        for (int i = r.frames() - 1; i >= 0; i -= 2) {  // seeking back
          r.read(kAt, int64_t(i) * r.duration());
          EXPECT_TRUE(frameOrError(r.last)) << "back to frame " << i << ": " << r.last;
          r.read(kNext, 0);
        }
      }
    }
    const uint8_t* block = nullptr;
    int32_t d = 0, b = 0, n = 0;
    EXPECT_TRUE(frameOrError(ENTRY(WmvFirstFrameProc, 15)(path.c_str(), &block, &d, &b, &n)));
    ENTRY(WmvFreeFirstFrameProc, 16)();

    const std::string cut = kOut + "damaged_cut_" + c.name;
    DeleteFileA(cut.c_str());  // from an earlier run
    const int cutResult = ENTRY(WmvCutProc, 0)(keepGoing, path.c_str(), cut.c_str(), 0, int64_t(kFrames) * kMsPerFrame);
    EXPECT_TRUE(frameOrError(cutResult)) << cutResult;
    EXPECT_EQ(exists(cut), cutResult == kWmvJobDone) << cutResult;
    EXPECT_FALSE(exists(cut + ".part"));
    if (cutResult == kWmvJobDone) {
      EXPECT_EQ(Reader(cut).opened, 1) << "the cut of a readable part reads back";
    }

    ENTRY(WmvMergeListProc, 8)();
    std::string reason;
    ASSERT_EQ(addToMerge("cut_start.wmv", reason), 1);
    if (addToMerge(c.name, reason) == 1) {
      const std::string merged = kOut + "damaged_merge_" + c.name;
      DeleteFileA(merged.c_str());
      const int mergeResult = ENTRY(WmvMergeProc, 10)(keepGoing, merged.c_str());
      EXPECT_TRUE(frameOrError(mergeResult)) << mergeResult;
      EXPECT_EQ(exists(merged), mergeResult == kWmvJobDone) << mergeResult;
      EXPECT_FALSE(exists(merged + ".part"));
    } else {
      EXPECT_FALSE(reason.empty());
    }
    ENTRY(WmvMergeListProc, 9)();
  }
  EXPECT_FALSE(exists(kOut + "damaged_cut_garbage.wmv")) << "no WMV, no cut";
}

}  // namespace
