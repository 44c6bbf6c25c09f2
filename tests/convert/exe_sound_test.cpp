// The sound of an EXE recording written out as a WAV and fitted to the
// pictures' playing time, over recordings written from the layout tables:
// a raw track of exactly 1 MiB and of less, a zlib track of one chunk and of
// several, sound before and after the pictures, each fitted (cut or padded
// with the silence level, always to an even length); and what no WAV is
// left behind of.
#include <gtest/gtest.h>

#include "ExeSound.h"
#include "SysUtils.h"
#include "exe_writer.h"

namespace {

// A recording of `frames` frames of `ms` each, with the WAV packed.
Bytes recording(const Bytes& wav, int packing, bool first, int frames, int ms) {
  exewrite::Recipe r;
  r.width = 4;
  r.height = 2;
  r.msPerFrame = ms;
  r.hasCursor = 0;
  r.imageCodec = 1;
  r.frames.resize(std::size_t(frames));
  r.frames[0].whole = exewrite::wordImage(1, 4, 2, [](int, int) { return uint16_t(7); });
  r.soundPacking = packing;
  r.soundFirst = first;
  r.wav = wav;
  return exewrite::build(r);
}

struct Said : FormatsHost {
  std::vector<std::string> messages;
  void showMessage(const AnsiString& t) override { messages.push_back(t.str()); }
};

}  // namespace

TEST(ExeSound, UnpacksAndFitsEveryPacking) {
  struct Case {
    const char* what;
    std::size_t dataBytes;
    int bits, packing;
    bool first;
    int frames, ms;
    std::size_t fitted;  // data bytes after the fitting
  } cases[] = {
      // 1 MiB of WAV file exactly: 1,048,532 data bytes, 95 s at 11,025 bytes a second.
      {"raw, exactly 1 MiB, cut", 1048576 - 44, 8, 1, false, 95, 1000, 1047374},
      {"raw, less, padded", 5000, 8, 1, true, 10, 100, 11024},
      {"zlib, one chunk, cut to even", 90000, 8, 2, false, 3, 1001, 33108},
      {"zlib, three chunks, cut", 250000, 16, 2, true, 25, 453, 249716},
      {"16 bits padded with the silence level", 100, 16, 1, false, 1, 10, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const Bytes wav = exewrite::wav(c.dataBytes, c.bits);
    const Bytes exe = recording(wav, c.packing, c.first, c.frames, c.ms);
    writeAll(dir.file("r.exe"), exe);
    Said host;

    // The positioned form: the caller stands the file at the block.
    {
      TFileStream f(dir.path("r.exe"), fmOpenRead);
      const int32_t k = get32(exe, 64);
      f.Seek(k < 0 ? -k : 68, soFromBeginning);
      ASSERT_EQ(unpackExeSoundTrack(dir.path("a.wav"), f, c.packing, host), 1);
    }
    // The form over an opened recording.
    {
      TFileStream f(dir.path("r.exe"), fmOpenRead);
      StreamSource src(f);
      ExeRecording r;
      ASSERT_TRUE(r.open(src));
      ASSERT_EQ(unpackRecordingSound(src, r, dir.path("b.wav"), host), 1);
    }
    EXPECT_TRUE(host.messages.empty());
    for (const char* name : {"a.wav", "b.wav"}) {
      const Bytes got = readAll(dir.file(name));
      ASSERT_EQ(got.size(), 44 + c.fitted) << name;
      EXPECT_EQ(c.fitted % 2, 0u);
      EXPECT_EQ(get32(got, 40), int32_t(c.fitted));
      EXPECT_EQ(get32(got, 4), int32_t(c.fitted + 36));
      const std::size_t kept = std::min(c.fitted, c.dataBytes);
      EXPECT_TRUE(std::equal(got.begin() + 44, got.begin() + 44 + long(kept), wav.begin() + 44));
      if (c.fitted > c.dataBytes && c.bits == 16) {
        // The silence level: the mean of the first 1,000 samples, as a word.
        int64_t sum = 0;
        const std::size_t n = std::min<std::size_t>(c.dataBytes / 2, 1000);
        for (std::size_t i = 0; i < n; ++i) sum += int16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8);
        const int16_t level = int16_t(sum / int64_t(n));
        EXPECT_EQ(int16_t(got[got.size() - 2] | got[got.size() - 1] << 8), level);
      }
    }
  }
}

TEST(ExeSound, LeavesNoWavOfATrackThatDoesNotUnpack) {
  TempDir dir;
  const Bytes wav = exewrite::wav(3000);
  Bytes exe = recording(wav, 2, false, 3, 100);
  const int32_t k = -get32(exe, 64);
  exe[std::size_t(k) + 10] ^= 0xFF;  // inside the one zlib chunk
  writeAll(dir.file("r.exe"), exe);
  TFileStream f(dir.path("r.exe"), fmOpenRead);
  StreamSource src(f);
  ExeRecording r;
  ASSERT_TRUE(r.open(src));
  Said host;
  EXPECT_EQ(unpackRecordingSound(src, r, dir.path("w.wav"), host), -1);
  EXPECT_FALSE(FileExists(dir.path("w.wav")));
  EXPECT_EQ(host.messages, std::vector<std::string>{"解压缩2失败"});

  // No sound: nothing written. A WAV that cannot be created: "failed2".
  writeAll(dir.file("q.exe"), recording(Bytes(), 0, false, 2, 100));
  TFileStream q(dir.path("q.exe"), fmOpenRead);
  StreamSource qs(q);
  ExeRecording none;
  ASSERT_TRUE(none.open(qs));
  EXPECT_EQ(unpackRecordingSound(qs, none, dir.path("n.wav"), host), 0);
  EXPECT_FALSE(FileExists(dir.path("n.wav")));
  Bytes good = recording(wav, 1, false, 3, 100);
  writeAll(dir.file("g.exe"), good);
  TFileStream g(dir.path("g.exe"), fmOpenRead);
  StreamSource gs(g);
  ExeRecording gr;
  ASSERT_TRUE(gr.open(gs));
  host.messages.clear();
  EXPECT_EQ(unpackRecordingSound(gs, gr, dir.path("no/such/folder.wav"), host), -1);
  EXPECT_EQ(host.messages, std::vector<std::string>{"failed2"});
}
