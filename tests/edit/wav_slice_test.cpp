// Sound slices and silences in the x87 extended arithmetic: the rows whose
// products fall just below a whole number (1000 ms at 22,050 bytes a second
// is 22,049.99...), read back from the files written.
#include <gtest/gtest.h>

#include "SysUtils.h"
#include "WavSlice.h"
#include "exe_writer.h"
#include "test_files.h"

TEST(WavSlice, StartAndLengthAsTheExtendedArithmeticGivesThem) {
  struct Row {
    const char* what;
    int bits;
    int64_t startMs, endMs;
    std::size_t firstByte;  // where reading starts
    int32_t length;
  } rows[] = {
      // 16-bit mono 11025 Hz: 22093 from the start, read from 22092; 22049 made even.
      {"16-bit, 1000 to 2000 ms", 16, 1000, 2000, 22092, 22048},
      // 8-bit mono 11025 Hz.
      {"8-bit from 100 ms", 8, 100, 200, 1146, 1102},
      {"8-bit from 300 ms", 8, 300, 400, 3350, 1102},
      {"8-bit from 0 ms", 8, 0, 5000, 44, 55124},
  };
  TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Bytes src = exewrite::wav(200000, r.bits, 11025);
    writeAll(dir.file("s.wav"), src);
    ASSERT_TRUE(sliceWavFile(dir.path("s.wav"), dir.path("d.wav"), r.startMs, r.endMs));
    const Bytes d = readAll(dir.file("d.wav"));
    ASSERT_EQ(d.size(), 44u + std::size_t(r.length));
    EXPECT_EQ(get32(d, 40), r.length);
    EXPECT_EQ(get32(d, 4), r.length + 36);
    EXPECT_TRUE(std::equal(d.begin() + 8, d.begin() + 40, src.begin() + 8)) << "the format as the source's";
    EXPECT_TRUE(std::equal(d.begin() + 44, d.end(), src.begin() + long(r.firstByte)));
  }
  EXPECT_EQ(silenceBytes(5000, 11025), 55124);  // 55,125 exactly, made even
  EXPECT_EQ(silenceBytes(3000, 8000), 23998);   // just below 24,000
  EXPECT_EQ(silenceBytes(1000, 22050), 22048);
  EXPECT_EQ(silenceBytes(0, 22050), 0);
  EXPECT_EQ(silenceBytes(1000, 0), 0);
}

TEST(WavSlice, ShortSourcesAndRefusals) {
  TempDir dir;
  writeAll(dir.file("s.wav"), exewrite::wav(1000, 8, 11025));
  // What the source has from the start is all there is.
  ASSERT_TRUE(sliceWavFile(dir.path("s.wav"), dir.path("d.wav"), 50, 5000));
  Bytes d = readAll(dir.file("d.wav"));
  EXPECT_EQ(get32(d, 40), int32_t(1044 - (44 + 551)));  // from byte 595 (594 read) to the end
  EXPECT_EQ(d.size(), 44u + 449u);
  // A start past the end: the header alone, saying so.
  EXPECT_FALSE(sliceWavFile(dir.path("s.wav"), dir.path("e.wav"), 1000, 2000));
  d = readAll(dir.file("e.wav"));
  ASSERT_EQ(d.size(), 44u);
  EXPECT_EQ(get32(d, 40), 0);
  EXPECT_EQ(get32(d, 4), 36);
  // Refused without a destination: reversed or negative times, no source,
  // a byte rate of 0, a source shorter than a header.
  Bytes zeroRate = exewrite::wav(1000);
  for (int i = 28; i < 32; ++i) zeroRate[std::size_t(i)] = 0;
  writeAll(dir.file("z.wav"), zeroRate);
  writeAll(dir.file("short.wav"), Bytes(20, 1));
  struct Refused {
    const char* source;
    int64_t start, end;
  } refused[] = {{"s.wav", 200, 100}, {"s.wav", 100, 100}, {"s.wav", -1, 100},
                 {"none.wav", 0, 100}, {"z.wav", 0, 100}, {"short.wav", 0, 100}};
  for (const Refused& r : refused) {
    EXPECT_FALSE(sliceWavFile(dir.path(r.source), dir.path("x.wav"), r.start, r.end)) << r.source;
    EXPECT_FALSE(FileExists(dir.path("x.wav"))) << r.source;
  }
}
