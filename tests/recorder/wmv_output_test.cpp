// The direct WMV output against a stand-in of the helper library: the
// startlx block read field by field as the recorder and the library agree on
// it (lengths, paths without NUL, the 40-byte header, the sound fields only
// with sound), the sound side file's 22050 Hz header present at startlx and
// gone after it, the main form's sound settings forced while recording and
// given back on every way out, the frame bits handed to nowlx (16-bit rows
// padded to four bytes, turned to 5-5-5; 32-bit pictures as they are), the
// frame numbers in time, the two failure texts, and the finish.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SysUtils.h"
#include "WmvOutput.h"
#include "test_files.h"

namespace {

LxHeader header(int32_t width, int32_t height, int32_t pixelFormat = pf16bit, int32_t msPerFrame = 200) {
  return LxHeader{1, width, height, 0, pixelFormat, msPerFrame, 0, 0, 1, 1};
}

// Records what the output hands over; startlx and nowlx answer as told.
struct FakeLibrary : WmvRecordingLibrary {
  std::vector<uint8_t> block;
  Bytes wavAtStart;           // the sound side file as startlx found it
  bool wavExisted = false;
  AnsiString wavPath, outputPath;
  int rateAtStart = 0, bitsAtStart = 0;
  const int* rate = nullptr;
  const int* bits = nullptr;
  int startResult = 1;
  int failFrame = -1, failResult = 1;
  std::vector<int32_t> frames;
  std::vector<Bytes> handed;
  size_t frameBytes = 0;
  int stops = 0;

  int startlx(const std::vector<uint8_t>& b) override {
    block = b;
    wavExisted = !wavPath.IsEmpty() && FileExists(wavPath);
    if (wavExisted) wavAtStart = readAll(wavPath.str());
    if (rate) rateAtStart = *rate, bitsAtStart = *bits;
    return startResult;
  }
  int nowlx(int32_t frame, const uint8_t* data) override {
    frames.push_back(frame);
    handed.emplace_back(data, data + frameBytes);
    return frame == failFrame ? failResult : 1;
  }
  void stoplx() override {
    ++stops;
    if (!outputPath.IsEmpty()) writeAll(outputPath.str(), Bytes{1, 2, 3});
  }
};

uint32_t get32(const std::vector<uint8_t>& b, size_t& at) {
  EXPECT_LE(at + 4, b.size());
  if (at + 4 > b.size()) return 0;
  uint32_t v = b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
  at += 4;
  return v;
}
std::string getText(const std::vector<uint8_t>& b, size_t& at) {
  const uint32_t n = get32(b, at);
  EXPECT_LE(at + n, b.size());
  if (at + n > b.size()) return std::string();
  std::string s(b.begin() + at, b.begin() + at + n);
  at += n;
  return s;
}

void shape(TBitmap& bm, int width, int height, TPixelFormat pf) {
  bm.SetPixelFormat(pf);
  bm.SetSize(width, height);
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

TEST(WmvOutput, StartBlockFollowsTheTable) {
  struct Case {
    const char* name;
    bool sound;
    TPixelFormat pf;
    int32_t sizeMode;
    bool speech;
    int32_t bits, outWidth, outHeight, bitRate;
  } cases[] = {
      // Automatic bit rate of a video picture at 5 frames a second: 800 x 600
      // gives 165000 / 200 = 825 -> 8; 400 x 300 gives 41250 / 200 = 206 -> 2.
      {"no sound, source size", false, pf16bit, WmvSettings::sourceSize, false, 16, 800, 600, 800000},
      {"sound, 1/2, speech", true, pf32bit, WmvSettings::reducedSize, true, 32, 400, 300, 200000},
      {"sound, 24 bits", true, pf24bit, WmvSettings::sourceSize, false, 24, 800, 600, 800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeLibrary lib;
    int rate = 11025, bits = 8;
    lib.rate = &rate;
    lib.bits = &bits;
    WmvOutputOptions o;
    o.settings.sizeMode = c.sizeMode;
    o.settings.speechCodec = c.speech;
    o.settings.screenContent = 0;  // video content
    o.withSound = c.sound;
    o.soundPath = dir.path("rec.wav");
    o.soundRate = &rate;
    o.soundBits = &bits;
    lib.wavPath = o.soundPath;
    WmvOutput out(dir.path("rec.wmv"), o, lib);
    const LxHeader h = header(800, 600, c.pf);
    ASSERT_TRUE(out.open(h));

    size_t at = 0;
    EXPECT_EQ(getText(lib.block, at), dir.file("rec.wmv"));
    ASSERT_LE(at + 40, lib.block.size());
    EXPECT_EQ(0, std::memcmp(lib.block.data() + at, &h, 40));
    at += 40;
    EXPECT_EQ(get32(lib.block, at), c.sound ? 1u : 0u);
    if (c.sound) {
      EXPECT_EQ(getText(lib.block, at), dir.file("rec.wav"));
    }
    EXPECT_EQ(get32(lib.block, at), 1u);  // video content
    EXPECT_EQ(get32(lib.block, at), uint32_t(c.bitRate));
    EXPECT_EQ(get32(lib.block, at), uint32_t(c.outWidth));
    EXPECT_EQ(get32(lib.block, at), uint32_t(c.outHeight));
    EXPECT_EQ(get32(lib.block, at), uint32_t(c.bits));
    EXPECT_EQ(get32(lib.block, at), c.speech ? 1u : 0u);
    EXPECT_EQ(at, lib.block.size());

    if (c.sound) {
      // The library found a 44-byte mono PCM header at 22050 Hz, 16 bits,
      // which is deleted again; the settings are forced until the finish.
      ASSERT_TRUE(lib.wavExisted);
      ASSERT_EQ(lib.wavAtStart.size(), 44u);
      size_t w = 20;
      EXPECT_EQ(get16(&lib.wavAtStart[w]), 1);       // PCM
      EXPECT_EQ(get16(&lib.wavAtStart[22]), 1);      // mono
      w = 24;
      EXPECT_EQ(get32(lib.wavAtStart, w), 22050u);
      EXPECT_EQ(get16(&lib.wavAtStart[34]), 16);
      EXPECT_FALSE(FileExists(o.soundPath));
      EXPECT_EQ(lib.rateAtStart, 22050);
      EXPECT_EQ(lib.bitsAtStart, 16);
      EXPECT_EQ(rate, 22050);
    } else {
      EXPECT_FALSE(lib.wavExisted);
      EXPECT_EQ(rate, 11025);
    }
    out.finish(true);
    EXPECT_EQ(rate, 11025);
    EXPECT_EQ(bits, 8);
  }
}

TEST(WmvOutput, RefusedStartsGiveTheSoundSettingsBack) {
  struct Case {
    const char* name;
    TPixelFormat pf;
    int startResult;
    bool soundFolderMissing;
    bool libraryCalled;
  } cases[] = {
      {"library refuses", pf16bit, 0, false, true},
      {"library error", pf32bit, -5, false, true},
      {"8-bit picture", pf8bit, 1, false, false},
      {"sound file not creatable", pf16bit, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FakeLibrary lib;
    lib.startResult = c.startResult;
    int rate = 44100, bits = 8;
    WmvOutputOptions o;
    o.withSound = true;
    o.soundPath = c.soundFolderMissing ? dir.path("none/rec.wav") : dir.path("rec.wav");
    o.soundRate = &rate;
    o.soundBits = &bits;
    WmvOutput out(dir.path("rec.wmv"), o, lib);
    EXPECT_FALSE(out.open(header(640, 480, c.pf)));
    EXPECT_EQ(!lib.block.empty(), c.libraryCalled);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(bits, 8);
    EXPECT_FALSE(FileExists(o.soundPath));
    EXPECT_EQ(out.failureText(), AnsiString("开始直接录制WMV失败"));
    EXPECT_FALSE(out.writePicture(RecordedPicture{}, 1));
  }
}

TEST(WmvOutput, FrameBitsAreDibRowsAtTheirDepth) {
  struct Case {
    int width;
    TPixelFormat pf;
    size_t rowBytes;
  } cases[] = {{800, pf16bit, 1600}, {801, pf16bit, 1604}, {801, pf32bit, 3204}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    TempDir dir;
    FakeLibrary lib;
    WmvOutput out(dir.path("rec.wmv"), WmvOutputOptions{}, lib);
    ASSERT_TRUE(out.open(header(c.width, 600, c.pf)));
    lib.frameBytes = c.rowBytes * 600;
    EXPECT_EQ(out.frameBuffer().size(), c.pf == pf16bit ? c.rowBytes * 600 : 0u);
    TBitmap bm;
    shape(bm, c.width, 600, c.pf);
    // Top row: the first pixel pure green, the last white; bottom row's
    // first pixel pure red.
    if (c.pf == pf16bit) {
      put16(bm.ScanLine(0), 0x07e0);
      put16(bm.ScanLine(0) + 2 * (c.width - 1), 0xffff);
      put16(bm.ScanLine(599), 0xf800);
    } else {
      std::memcpy(bm.ScanLine(0), "\x00\xff\x00\x00", 4);
      std::memcpy(bm.ScanLine(599), "\x00\x00\xff\x00", 4);
    }
    RecordedPicture p;
    p.bitmap = &bm;
    ASSERT_TRUE(out.writePicture(p, 1));
    ASSERT_EQ(lib.handed.size(), 1u);
    const Bytes& f = lib.handed[0];
    const uint8_t* bottom = &f[0];                    // rows bottom-up
    const uint8_t* top = &f[c.rowBytes * 599];
    if (c.pf == pf16bit) {
      EXPECT_EQ(get16(top), 0x03e0);                  // green in 5-5-5
      EXPECT_EQ(get16(top + 2 * (c.width - 1)), 0x7fff);
      EXPECT_EQ(get16(bottom), 0x7c00);               // red in 5-5-5
    } else {
      EXPECT_EQ(0, std::memcmp(top, "\x00\xff\x00\x00", 4));
      EXPECT_EQ(0, std::memcmp(bottom, "\x00\x00\xff\x00", 4));
    }
    out.finish(false);
  }
}

TEST(WmvOutput, FrameNumbersCountTimeAndFailuresSetTheStopText) {
  const std::string hotfix =
      "    录制过程发生错误,原因是你的电脑上安装的 Windows Media Player 11 软件有一个补丁(KB932390)没有打上,"
      "请到下面网址下载补丁安装后就可解决问题\t\n    http";
  const std::string general =
      "录制过程发生错误,可能是录制频率太高或要录制的画面尺寸太大而电脑性能无法满足要求造成的,请尝试降低录制频率,"
      "减小WMV输出图像的尺寸。如果还是无法解决,请和软件作者联系,错误编号:";
  struct Case {
    int failFrame, result;
    std::string text;
  } cases[] = {
      {5, -38, hotfix},
      {19, -38, hotfix},
      {20, -38, general + "-38"},
      {25, -38, general + "-38"},
      {5, 0, general + "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failFrame);
    TempDir dir;
    FakeLibrary lib;
    lib.failFrame = c.failFrame;
    lib.failResult = c.result;
    lib.frameBytes = 16 * 8 * 2;
    WmvOutput out(dir.path("rec.wmv"), WmvOutputOptions{}, lib);
    ASSERT_TRUE(out.open(header(16, 8)));
    TBitmap bm;
    shape(bm, 16, 8, pf16bit);
    RecordedPicture p;
    p.bitmap = &bm;
    // One picture standing for three frames in time, then single ones.
    ASSERT_TRUE(out.writePicture(p, 3));
    bool failed = false;
    for (int i = 0; i < 40 && !failed; ++i) failed = !out.writePicture(p, 1);
    ASSERT_TRUE(failed);
    EXPECT_EQ(lib.frames[0], 0);
    EXPECT_EQ(lib.frames[1], 3);
    EXPECT_EQ(lib.frames.back(), c.failFrame);
    const std::string text = out.failureText().str();
    EXPECT_EQ(text.substr(0, c.text.size()), c.text);
    if (c.text == hotfix) {
      EXPECT_NE(text.find("932390", c.text.size()), std::string::npos);
    } else {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_FALSE(out.writePicture(p, 1));  // nothing more after a failure
  }
}

TEST(WmvOutput, FinishReportsAndCleansUp) {
  TempDir dir;
  FakeLibrary lib;
  int rate = 8000, bits = 8;
  WmvOutputOptions o;
  o.withSound = true;
  o.soundPath = dir.path("rec.wav");
  o.soundRate = &rate;
  o.soundBits = &bits;
  lib.outputPath = dir.path("rec.wmv");
  lib.frameBytes = 4 * 2 * 2;
  WmvOutput out(dir.path("rec.wmv"), o, lib);
  ASSERT_TRUE(out.open(header(4, 2)));
  TBitmap bm;
    shape(bm, 4, 2, pf16bit);
  RecordedPicture p;
  p.bitmap = &bm;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(out.writePicture(p, 1));
  put16(bm.ScanLine(0), 0x001f);
  ASSERT_TRUE(out.writePicture(p, 3));  // the last picture stands for 3 frames: 11 in all
  writeAll(o.soundPath.str(), Bytes(100, 0));  // the recorded sound
  out.takeSound(o.soundPath);
  ASSERT_TRUE(out.finish(true));
  EXPECT_EQ(lib.stops, 1);
  // The last picture again at the last frame, so the video lasts 11 frames.
  EXPECT_EQ(lib.frames.back(), 10);
  EXPECT_EQ(get16(&lib.handed.back()[2 * 4]), 0x001f);
  EXPECT_EQ(out.report(), AnsiString("共11帧,录制过程中丢失了2帧,已自动补帧。如果丢失比例过高,请考虑降低录制频率。"));
  EXPECT_FALSE(FileExists(o.soundPath));
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(bits, 8);

  // A camera recording is reported above 30 percent at any length; a
  // library that wrote nothing fails the finish.
  FakeLibrary silent;
  WmvOutputOptions cam;
  cam.camera = true;
  WmvOutput camOut(dir.path("cam.wmv"), cam, silent);
  ASSERT_TRUE(camOut.open(header(4, 2)));
  ASSERT_TRUE(camOut.writePicture(p, 3));
  EXPECT_FALSE(camOut.finish(true));
  EXPECT_EQ(camOut.report(),
            AnsiString("共3帧,录制过程中丢失了2帧,已自动补帧。请看录像文件效果，如果效果不好请降低录制频率试试。"));
}

TEST(WmvOutput, AbandonStopsTheLibraryAndRemovesTheFiles) {
  TempDir dir;
  FakeLibrary lib;
  int rate = 11025, bits = 8;
  WmvOutputOptions o;
  o.withSound = true;
  o.soundPath = dir.path("rec.wav");
  o.soundRate = &rate;
  o.soundBits = &bits;
  WmvOutput out(dir.path("rec.wmv"), o, lib);
  ASSERT_TRUE(out.open(header(4, 2)));
  writeAll(dir.file("rec.wmw"), Bytes(3 << 20, 0));  // the library's working file
  EXPECT_EQ(out.bytesWritten(), 3 << 20);
  out.abandon();
  EXPECT_EQ(lib.stops, 1);
  EXPECT_FALSE(FileExists(dir.path("rec.wmw")));
  EXPECT_EQ(rate, 11025);
  EXPECT_EQ(bits, 8);
}

TEST(WmvOutput, SoundCountsTowardsTheLimitOnlyAlone) {
  TempDir dir;
  FakeLibrary lib;
  WmvOutput out(dir.path("rec.wmv"), WmvOutputOptions{}, lib);
  struct Case {
    int64_t output, sound, limit, finish;
  } cases[] = {{1000, 1947, 1000, 1000}, {1000, 1948, 2948, 1000}, {1949, 0, 1949, 1949}};
  for (const Case& c : cases) {
    const OutputSpace s = out.space(c.output, c.sound);
    EXPECT_EQ(s.towardsLimit, c.limit);
    EXPECT_EQ(s.toFinish, c.finish);
  }
}

}  // namespace
