// The WMV export's job file: lsasf.set laid out here from its table and
// read back, the reader's refusals of damaged files and the encoder's
// clock (a 66 ms recording must not run 1 % long).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "SysUtils.h"
#include "WmvJobFile.h"
#include "test_files.h"

namespace {

// The job that kSampleFile spells out byte by byte. The header's ten values are, in order,
// captureTarget, width, height, frameCount, pixelFormat, msPerFrame, the two reserved fields,
// soundSource and hasCursor.
WmvJobSettings sampleJob() {
  WmvJobSettings j;
  j.outputPath = "C:\\out\\demo.wmv";
  j.header = LxHeader{2, 640, 480, 75, 5, 66, 0, 0, 1, 1};
  j.soundFlag = 1;
  j.useVideoCodec = 1;
  j.bitRate = 300000;
  // With followMouse set, the frame size must equal the output size, or the reader refuses the
  // file (see the "mapping pictures" rows).
  j.frameWidth = 480, j.frameHeight = 360;
  j.outputWidth = 480, j.outputHeight = 360;
  j.frameMultiplier = 2;
  j.followMouse = 1;
  j.speechCodec = 1;
  return j;
}

// The file as the table lays it out: n, the path, the header's ten int32,
// then soundFlag .. speechCodec.
Bytes laidOut(const std::string& path, const std::vector<int32_t>& header, const std::vector<int32_t>& tail) {
  Bytes b;
  // The length prefix counts the path's bytes with no terminator: 15 for this path.
  put32(b, uint32_t(path.size()));
  b.insert(b.end(), path.begin(), path.end());
  for (int32_t v : header) put32(b, uint32_t(v));
  for (int32_t v : tail) put32(b, uint32_t(v));
  return b;
}

// Built by hand from the table, never through wmvJobSettingsBytes, so the writer is checked
// against the layout rather than against itself.
const Bytes kSampleFile = laidOut("C:\\out\\demo.wmv", {2, 640, 480, 75, 5, 66, 0, 0, 1, 1},
                                  {1, 1, 300000, 480, 360, 480, 360, 2, 1, 1});

}  // namespace

TEST(WmvJobFile, WrittenAsTheTableAndReadBack) {
  // 4 length bytes, 15 path bytes, then twenty int32 fields of 4 bytes each: 99.
  ASSERT_EQ(kSampleFile.size(), 4u + 15u + 80u);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(wmvJobSettingsBytes(sampleJob(), bytes));
  EXPECT_EQ(bytes, kSampleFile);

  TempDir dir;
  // The old 500-byte file is longer than the new one, so the comparison below only passes if the
  // write truncates.
  writeAll(dir.file("lsasf.set"), Bytes(500, 0xEE));  // an earlier job's file, longer
  ASSERT_TRUE(writeWmvJobSettings(dir.path("lsasf.set"), sampleJob()));
  EXPECT_EQ(readAll(dir.file("lsasf.set")), kSampleFile);

  SpanSource src(kSampleFile);
  WmvJobSettings got;
  std::string why;
  ASSERT_TRUE(readWmvJobSettings(src, got, why)) << why;
  EXPECT_EQ(got.outputPath, "C:\\out\\demo.wmv");
  const int32_t header[10] = {got.header.captureTarget, got.header.width,      got.header.height,
                              got.header.frameCount,    got.header.pixelFormat, got.header.msPerFrame,
                              got.header.reserved24,    got.header.reserved28,  got.header.soundSource,
                              got.header.hasCursor};
  const int32_t wantHeader[10] = {2, 640, 480, 75, 5, 66, 0, 0, 1, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(header[i], wantHeader[i]) << "header field " << i;
  const int32_t tail[10] = {got.soundFlag,   got.useVideoCodec, got.bitRate,         got.frameWidth,
                            got.frameHeight, got.outputWidth,   got.outputHeight,    got.frameMultiplier,
                            got.followMouse, got.speechCodec};
  const int32_t wantTail[10] = {1, 1, 300000, 480, 360, 480, 360, 2, 1, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(tail[i], wantTail[i]) << "field " << i;

  // A job the encoder would refuse is not written, and the old file is gone.
  WmvJobSettings bad = sampleJob();
  // The reader refuses a multiplier of 0 too. The writer must not only skip the write but also
  // remove the earlier file, so no stale job is left behind.
  bad.frameMultiplier = 0;
  EXPECT_FALSE(writeWmvJobSettings(dir.path("lsasf.set"), bad));
  EXPECT_FALSE(FileExists(dir.path("lsasf.set")));
}

TEST(WmvJobFile, DamagedFilesAreRefused) {
  // rec is 19, the offset of the first header int32. rec + 4 * i is field i: rec + 40 is
  // soundFlag, rec + 52 is frameWidth, rec + 68 is frameMultiplier and rec + 72 is followMouse.
  const std::size_t n = 15, rec = 4 + n;  // the record after the path
  // Takes the bytes by value and returns a patched copy, so kSampleFile stays intact. It writes v
  // little-endian, and at() throws on an offset past the end.
  auto at32 = [](Bytes b, std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(uint32_t(v) >> (8 * i));
    return b;
  };
  struct Row {
    const char* what;
    Bytes file;
  } rows[] = {
      {"empty", Bytes()},
      {"one byte more", [] { Bytes b = kSampleFile; b.push_back(0); return b; }()},
      {"path length 0", at32(kSampleFile, 0, 0)},
      {"path length negative", at32(kSampleFile, 0, -1)},
      {"path length past the file", at32(kSampleFile, 0, 200)},
      {"path length above the limit", at32(kSampleFile, 0, 1025)},
      {"NUL in the path", [&] { Bytes b = kSampleFile; b[6] = 0; return b; }()},
      {"odd width", at32(kSampleFile, rec + 4, 641)},
      {"height 0", at32(kSampleFile, rec + 8, 0)},
      {"no frames", at32(kSampleFile, rec + 12, 0)},
      {"frame time 0", at32(kSampleFile, rec + 20, 0)},
      {"cursor flag 2", at32(kSampleFile, rec + 36, 2)},
      {"sound flag 2", at32(kSampleFile, rec + 40, 2)},
      {"codec flag -1", at32(kSampleFile, rec + 44, -1)},
      {"negative bit rate", at32(kSampleFile, rec + 48, -100)},
      {"mapping pictures not the output size", at32(kSampleFile, rec + 52, 640)},
      {"mapping pictures not the recording's", at32(at32(kSampleFile, rec + 72, 0), rec + 52, 480)},
      {"odd output width", at32(at32(kSampleFile, rec + 52, 481), rec + 60, 481)},
      {"output height 0", at32(at32(kSampleFile, rec + 56, 0), rec + 64, 0)},
      {"multiplier 0", at32(kSampleFile, rec + 68, 0)},
      {"multiplier 26", at32(kSampleFile, rec + 68, 26)},
      {"follow flag 3", at32(kSampleFile, rec + 72, 3)},
      {"speech flag 2", at32(kSampleFile, rec + 76, 2)},
  };
  // Each damaged file must fail and must also give a non-empty reason.
  for (const Row& r : rows) {
    SpanSource src(r.file);
    WmvJobSettings got;
    std::string why;
    EXPECT_FALSE(readWmvJobSettings(src, got, why)) << r.what;
    EXPECT_FALSE(why.empty()) << r.what;
  }
  // Every strict prefix, including the empty one, is refused; the reason is not checked here.
  for (std::size_t cut = 0; cut < kSampleFile.size(); ++cut) {
    const Bytes part(kSampleFile.begin(), kSampleFile.begin() + long(cut));
    SpanSource src(part);
    WmvJobSettings got;
    std::string why;
    EXPECT_FALSE(readWmvJobSettings(src, got, why)) << "cut at " << cut;
  }
  // Without following the mouse the mapping holds the recording's pictures.
  const Bytes recordingSized = at32(at32(at32(kSampleFile, rec + 72, 0), rec + 52, 640), rec + 56, 480);
  SpanSource whole(recordingSized);
  WmvJobSettings got;
  std::string why;
  EXPECT_TRUE(readWmvJobSettings(whole, got, why)) << why;
}

// The time of picture k is k * ms * 10000 / multiplier, truncated once. For 200 ms and a
// multiplier of 3, picture 2 is 4000000 / 3 = 1333333, not 2 * 666666. A product past int64 is
// clamped to INT64_MAX, and a zero ms or multiplier gives 0.
TEST(WmvJobFile, EncoderClockFollowsTheFrameTime) {
  struct Row {
    int32_t ms, multiplier;
    int64_t k, time;  // 100-ns units
  } rows[] = {
      {66, 1, 15, 9900000},   // 15 pictures of a 66 ms recording: 990 ms, not a second
      {66, 1, 1, 660000},     {66, 3, 1, 220000},  {66, 3, 3, 660000},   {66, 4, 3, 495000},
      {200, 3, 1, 666666},    {200, 3, 2, 1333333}, {200, 3, 3, 2000000}, {142, 2, 1, 710000},
      {1000, 1, INT32_MAX, int64_t(INT32_MAX) * 10000000},
      {INT32_MAX, 1, INT32_MAX, INT64_MAX},  // beyond any recording: held, not wrapped
      {0, 1, 5, 0},           {100, 0, 5, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(wmvPictureTime(r.k, r.ms, r.multiplier), r.time) << r.ms << "/" << r.multiplier << " #" << r.k;
  // One picture's duration is truncated the same way: 2000000 / 3 = 666666.
  EXPECT_EQ(wmvPictureDuration(66, 3), 220000);
  EXPECT_EQ(wmvPictureDuration(200, 3), 666666);
}
