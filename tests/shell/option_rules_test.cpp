// The option pages' portable rules: which files take the generate page's
// sound-source choice (a table of files built here from the .lx layout:
// header 40 bytes, the two list lengths, the 40-byte trailer with its
// version at +24 and "qorvimlxs" at +28), and the compressor test's rate.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "OptionRules.h"
#include "test_files.h"

namespace {

uint32_t get32(const Bytes& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

Bytes trailer(int version, const char* magic = "qorvimlxs") {
  Bytes t(40, 0);
  for (int i = 0; i < 4; ++i) t[24 + i] = uint8_t(uint32_t(version) >> (8 * i));
  std::memcpy(t.data() + 28, magic, std::strlen(magic));
  return t;
}

// A finished recording without frames: header (soundSource 1 at +32), empty
// mouse list and frame list with their lengths, trailer.
Bytes lxFile(int version, std::size_t bodyBytes = 0) {
  Bytes b(40, 0);
  b[0] = 1;
  b[32] = 1;
  b.insert(b.end(), bodyBytes, 0x5A);
  put32(b, 0);
  put32(b, 0);
  const Bytes t = trailer(version);
  b.insert(b.end(), t.begin(), t.end());
  return b;
}

Bytes withSource(uint8_t source, Bytes b) {
  b[32] = source;
  return b;
}

Bytes withoutFirst(std::size_t n, const Bytes& b) { return Bytes(b.begin() + long(n), b.end()); }

TEST(LxSoundSource, WrittenOnlyIntoAFinishedLxOfVersionSixOrLater) {
  struct Case {
    const char* name;
    Bytes bytes;
    int source;
    bool written;
  } cases[] = {
      {"v6.lx", lxFile(6, 100), 2, true},
      {"v6b.lx", lxFile(6), 3, true},
      {"v7.LX", lxFile(7), 1, true},
      {"v5.lx", lxFile(5, 100), 2, false},
      {"v6.exe", lxFile(6, 100), 2, false},                // not an .lx by its name
      {"exe-tail.lx", Bytes(200, 'p'), 2, false},          // no trailer magic
      {"trailer-only.lx", trailer(6), 2, false},           // no header before it
      {"short.lx", withoutFirst(10, lxFile(6)), 2, false},
      {"empty.lx", Bytes(), 2, false},
      {"source0.lx", lxFile(6), 0, false},
      {"source4.lx", lxFile(6), 4, false},
      // Already that source: true, and the file is not touched.
      {"same.lx", withSource(3, lxFile(6)), 3, true},
      {"seven.lx", withSource(7, lxFile(6)), 1, true},
      {"seven2.lx", withSource(7, lxFile(6)), 2, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(dir.file(c.name), c.bytes);
    EXPECT_EQ(writeLxSoundSource(dir.path(c.name), c.source), c.written);
    const Bytes after = readAll(dir.file(c.name));
    const bool touched = c.written && get32(c.bytes, 32) != uint32_t(c.source) &&
                         !(c.source == 1 && (get32(c.bytes, 32) < 1 || get32(c.bytes, 32) > 3));
    if (!touched) {
      EXPECT_EQ(after, c.bytes);
      continue;
    }
    ASSERT_EQ(after.size(), c.bytes.size());
    EXPECT_EQ(get32(after, 32), uint32_t(c.source));
    Bytes rest = after;
    std::memcpy(rest.data() + 32, c.bytes.data() + 32, 4);
    EXPECT_EQ(rest, c.bytes) << "bytes beside the sound source changed";
  }
  EXPECT_FALSE(writeLxSoundSource(dir.path("missing.lx"), 2));
  EXPECT_FALSE(writeLxSoundSource("", 2));
}

TEST(LxSoundSource, RecordingNames) {
  EXPECT_TRUE(isLxRecordingName("C:\\ls\\a.lx"));
  EXPECT_TRUE(isLxRecordingName("C:\\ls\\A.Lx"));
  EXPECT_FALSE(isLxRecordingName(""));
  EXPECT_FALSE(isLxRecordingName("C:\\ls\\a.exe"));
  EXPECT_FALSE(isLxRecordingName("C:\\ls\\a.lxs"));
  EXPECT_FALSE(isLxRecordingName("C:\\ls.lx\\a"));
}

TEST(CompressorTestRate, WholeFramesAtLeastOne) {
  const std::pair<const char*, int> cases[] = {
      {"5", 5},   {" 25 ", 25}, {"7.9", 7},  {"0.5", 1},   {"0", 1},       {"-3", 1},
      {"", 1},    {"abc", 1},   {"5fps", 1}, {"1e3", 1000}, {"1e300", 2147483647},
  };
  for (const auto& [text, rate] : cases) EXPECT_EQ(compressorTestRate(text), rate) << "\"" << text << "\"";
}

TEST(CompressorScratchFile, NeverARecordingThatIsThere) {
  std::set<std::string> taken;
  auto exists = [&](const AnsiString& p) { return taken.count(p.str()) != 0; };
  EXPECT_EQ(scratchAviPath("C:\\ls\\", "rec1", exists).str(), "C:\\ls\\rec1.avi");
  taken = {"C:\\ls\\rec1.avi", "C:\\ls\\rec1~1.avi"};
  EXPECT_EQ(scratchAviPath("C:\\ls\\", "rec1", exists).str(), "C:\\ls\\rec1~2.avi");
  EXPECT_TRUE(scratchAviPath("C:\\ls\\", "rec1", [](const AnsiString&) { return true; }).IsEmpty());
}

}  // namespace
