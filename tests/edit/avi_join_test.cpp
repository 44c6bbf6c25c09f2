// The AVI merge's decisions (which inputs, which sound, how much silence
// after a short PCM track) and the conversion's MP3 sync (the new time base,
// refused outside 0.9 .. 1.1 and where it does not fit 32 bits).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>

#include "AviJoin.h"

namespace {

// Builds a 16-byte PCM header with tag 1, where align is channels × bits / 8 and avg is rate ×
// align. For example, pcm(8000, 1, 16) gives align 2 and 16000 bytes a second. Only the low three
// bytes of rate and avg are written and the fourth stays 0, which is enough for the largest value
// used here (88200).
std::vector<uint8_t> pcm(uint32_t rate, int channels, int bits) {
  const uint32_t align = uint32_t(channels * bits / 8);
  const uint32_t avg = rate * align;
  return {1, 0, uint8_t(channels), 0, uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), 0,
          uint8_t(avg), uint8_t(avg >> 8), uint8_t(avg >> 16), 0, uint8_t(align), 0, uint8_t(bits), 0};
}
// A 40-byte DIB header for a 160 by 120 picture. Width, height and bit count each fit one byte.
// Compression and image size are written little-endian at offsets 16 and 20, so two headers can
// differ in image size alone.
std::vector<uint8_t> dib(uint32_t compression, int bits, uint32_t sizeImage) {
  std::vector<uint8_t> b(40, 0);
  b[0] = 40;
  b[4] = 160;
  b[8] = 120;
  b[12] = 1;
  b[14] = uint8_t(bits);
  for (int i = 0; i < 4; ++i) b[16 + i] = uint8_t(compression >> (8 * i));
  for (int i = 0; i < 4; ++i) b[20 + i] = uint8_t(sizeImage >> (8 * i));
  return b;
}
// Packs the four letters little-endian, so that in memory they lie in reading order, as a codec
// code does in a header.
const uint32_t kCram = 'C' | 'R' << 8 | 'A' << 16 | 'M' << 24;

// A join input that plays 10 frames a second (rate 10 over scale 1) at 160 by 120 with a 16-bit
// picture. It carries mono 16-bit 8000 Hz PCM with 8000 samples, which is one second of sound.
// Each case below starts from three of these and changes one thing.
AviJoinInput input(const char* path, int64_t frames = 10) {
  AviJoinInput in;
  in.path = path;
  in.width = 160;
  in.height = 120;
  in.scale = 1;
  in.rate = 10;
  in.frames = frames;
  in.videoFormat = dib(kCram, 16, 1000);
  in.hasAudio = true;
  in.audioFormat = pcm(8000, 1, 16);
  in.audioLength = 8000;
  return in;
}

}  // namespace

// One and eleven inputs get a refusal; two and ten are the edges that pass with an empty message.
TEST(AviMerge, CountsAndCodecNames) {
  EXPECT_EQ(aviMergeCountRefusal(1), AnsiString("必须加入两个以上的AVI文件进行合成"));
  EXPECT_EQ(aviMergeCountRefusal(2), AnsiString());
  EXPECT_EQ(aviMergeCountRefusal(10), AnsiString());
  EXPECT_EQ(aviMergeCountRefusal(11), AnsiString("加入的AVI文件不能超过10个"));

  // Matching names give no refusal. A new file that differs in both picture and sound codec gets
  // two messages, the picture's first.
  EXPECT_TRUE(aviMergeAddRefusals("V", "A", "V", "A").empty());
  const auto both = aviMergeAddRefusals("V", "A", "W", "无声音");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], AnsiString("此文件视频编码器为:W,此文件音频编码器为:无声音,此文件所用的视频编码器和已加入文件不一致,无法被加入"));
  EXPECT_EQ(both[1], AnsiString("此文件视频编码器为:W,此文件音频编码器为:无声音,此文件所用的音频编码器和已加入文件不一致,无法被加入"));
}

// The check pass and the join's plan over small tables of inputs.
TEST(AviMerge, ChecksAndSoundPlan) {
  // change edits the three inputs before the check. refusal and note are checkAviJoin's results,
  // while joinRefusal, audioFiles and joinNote are planAviJoin's with sound kept. The expected
  // messages start with the path of the input they concern.
  struct Case {
    const char* what;
    std::function<void(std::vector<AviJoinInput>&)> change;
    const char* refusal;
    const char* note;
    const char* joinRefusal;
    std::size_t audioFiles;
    const char* joinNote;
  } cases[] = {
      {"alike", [](auto&) {}, "", "", "", 3, ""},
      {"another size", [](auto& v) { v[2].height = 100; }, "c帧大小不一致,无法合成", "", "", 0, ""},
      {"another rate", [](auto& v) { v[1].rate = 15; }, "", "b播放速度不一致,声音无法合成", "", 3, ""},
      {"the last note wins",
       [](auto& v) {
         // Two problems at once: b has no sound and c plays at 10/2. The check's note names only
         // c, the later one, while the plan names b and keeps sound from one file.
         v[1].hasAudio = false;
         v[2].scale = 2;
       },
       "", "c播放速度不一致,声音无法合成", "", 1, "b获取音频流失败"},
      {"another sound format", [](auto& v) { v[2].audioFormat = pcm(8000, 1, 8); }, "", "", "", 0,
       "c组合音频流失败"},
      {"PCM with a size field", [](auto& v) { v[1].audioFormat.insert(v[1].audioFormat.end(), {0, 0}); }, "", "",
       "", 3, ""},
      {"another picture format", [](auto& v) { v[1].videoFormat = dib(kCram, 8, 1000); }, "", "", "b组合失败1", 0,
       ""},
      {"another image size only", [](auto& v) { v[1].videoFormat = dib(kCram, 16, 5000); }, "", "", "", 3, ""},
  };
  // The inputs have 10, 20 and 5 frames, so any input set the check passes totals 35 frames.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<AviJoinInput> v = {input("a", 10), input("b", 20), input("c", 5)};
    c.change(v);
    const AviJoinCheck check = checkAviJoin(v);
    EXPECT_EQ(check.refusal, AnsiString(c.refusal));
    // A refused check ends the case, so notes and the plan are checked only on input sets the
    // check accepts.
    if (*c.refusal) continue;
    EXPECT_EQ(check.audioNote, AnsiString(c.note));
    EXPECT_EQ(check.totalFrames, 35);
    const AviJoinPlan plan = planAviJoin(v, true);
    EXPECT_EQ(plan.refusal, AnsiString(c.joinRefusal));
    // A plan refusal likewise ends the case before the sound counts are read.
    if (*c.joinRefusal) continue;
    EXPECT_EQ(plan.audioFiles, c.audioFiles);
    EXPECT_EQ(plan.audioNote, AnsiString(c.joinNote));
    // Once sound is declined, the plan takes it from no file, whatever the inputs are.
    EXPECT_EQ(planAviJoin(v, false).audioFiles, 0u) << "video only once the user agreed";
  }
}

// Silence after a PCM track shorter than its picture, so that the next
// file's sound starts with its picture.
TEST(AviMerge, PcmPadding) {
  // blocks is the number of sound blocks the track has, and pad is the silence expected so that
  // the sound lasts as long as frames × scale / rate seconds of picture.
  struct Case {
    const char* what;
    std::vector<uint8_t> format;
    int64_t frames;
    uint32_t scale, rate;
    int64_t blocks, pad;
  } cases[] = {
      {"one second short", pcm(8000, 1, 16), 20, 1, 10, 8000, 8000},
      {"as long", pcm(8000, 1, 16), 20, 1, 10, 16000, 0},
      {"longer", pcm(8000, 1, 16), 20, 1, 10, 20000, 0},
      {"no sound at all", pcm(22050, 2, 16), 3, 1001, 30000, 0, 2207},
      {"a rate of 29.97: truncated", pcm(44100, 1, 8), 1, 1001, 30000, 0, 1471},
      {"not PCM", {85, 0, 1, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 20, 1, 10, 0, 0},
      {"no time base", pcm(8000, 1, 16), 20, 0, 10, 0, 0},
      {"capped at an hour", pcm(8000, 1, 16), 2000000000, 1, 1, 0, 8000LL * 3600},
  };
  // Worked examples: 20 frames at 10/1 is 2 s, which at 8000 Hz needs 16000 blocks; 8000 are
  // present, so the pad is 8000. 3 frames at 1001/30000 at 22050 Hz gives 2207.2, so 2207. The
  // 29.97 case gives 1471.47, truncated to 1471. A tag other than 1 or a scale of 0 gives no pad.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pcmPadBlocks(c.format, c.frames, c.scale, c.rate, c.blocks), c.pad);
  }
  // 8-bit PCM is unsigned, so its silence is 0x80; 16-bit is signed, so its silence is 0. A format
  // too short to read gives -1.
  EXPECT_EQ(pcmSilenceByte(pcm(8000, 1, 8)), 0x80);
  EXPECT_EQ(pcmSilenceByte(pcm(8000, 2, 16)), 0);
  EXPECT_EQ(pcmSilenceByte({1, 0, 1, 0}), -1) << "too short to read";
}

namespace {
// n MPEG-1 Layer III frames, 128 kbit/s at 44100 Hz: 417 bytes each.
std::vector<uint8_t> mp3Frames(int n) {
  // Each frame is its 4-byte header followed by zeros up to 417 bytes, so the frames follow one
  // another with no gap.
  std::vector<uint8_t> b;
  for (int i = 0; i < n; ++i) {
    const std::size_t at = b.size();
    b.resize(at + 417, 0);
    b[at] = 0xFF;
    b[at + 1] = 0xFB;
    b[at + 2] = 0x90;
    b[at + 3] = 0x00;
  }
  return b;
}
}  // namespace

TEST(AviConversion, Mp3Sync) {
  const std::vector<uint8_t> mp3 = mp3Frames(100);
  // 1152 samples a frame at 44100 Hz is about 38.28 frames a second, which at 417 bytes each is
  // about 15963.3 bytes a second.
  const double actual = 417.0 * 44100 / 1152;  // bytes per second the frames play at
  struct Case {
    const char* what;
    double declaredOverActual;
    uint32_t rate, scale;
    bool ok;
  } cases[] = {
      {"in step", 1.0, 10, 1, true},
      {"5 % fast", 1.05, 10, 1, true},
      {"5 % slow", 0.95, 30000, 1001, true},
      {"20 % fast", 1.2, 10, 1, false},
      {"20 % slow", 0.8, 10, 1, false},
      {"a rate beyond 31 bits", 1.05, 300000, 10000, true},
      {"a rate beyond 32 bits", 1.05, 500000, 1, false},
      {"a scale beyond 32 bits", 1.0, 10, 500000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The declared byte rate is rounded to a whole number, so the plan's ratio is close to the
    // case's value rather than equal to it.
    const uint32_t declared = uint32_t(actual * c.declaredOverActual + 0.5);
    const Mp3SyncPlan p = planMp3Sync(mp3.data(), mp3.size(), 44100, declared, c.rate, c.scale);
    EXPECT_EQ(p.ok, c.ok);
    // The ratio is checked before the ok test, so a refused plan must still report the ratio it
    // measured.
    EXPECT_NEAR(p.ratio, c.declaredOverActual, 1e-4);
    if (!c.ok) continue;
    // The new time base is scale × 10000 over about ratio × rate × 10000. At 10/1 and 5 % fast
    // that is 10000 over about 105000. 300000 × 10000 × 1.05 ≈ 3.15e9 still fits 32 bits; 500000
    // gives 5.25e9 and a scale of 500000 gives 5e9, and both are refused.
    EXPECT_EQ(p.scale, c.scale * 10000u);
    EXPECT_NEAR(double(p.rate), c.declaredOverActual * c.rate * 10000.0, c.rate * 10000.0 * 1e-4);
    // The picture's new length is the sound's length by its declared rate.
    const double pictureSeconds = 60.0 * p.scale / p.rate, before = 60.0 * c.scale / c.rate;
    EXPECT_NEAR(pictureSeconds * c.declaredOverActual, before, before * 1e-4);
  }
  // No data, data holding no frame header, and a sample rate of 0 are each refused.
  EXPECT_FALSE(planMp3Sync(nullptr, 0, 44100, 16000, 10, 1).ok) << "no sound";
  const std::vector<uint8_t> noise(5000, 0x11);
  EXPECT_FALSE(planMp3Sync(noise.data(), noise.size(), 44100, 16000, 10, 1).ok) << "no MP3 frame";
  EXPECT_FALSE(planMp3Sync(mp3.data(), mp3.size(), 0, 16000, 10, 1).ok) << "no sample rate";
}

namespace {

// A small AVI as the platform's writer leaves it: a header list with a
// video and an audio stream list, then the movie list.
struct AviBytes {
  // Builds little-endian RIFF bytes in order; open and close must be called as a pair.
  std::vector<uint8_t> b;
  void id(const char* c) { b.insert(b.end(), c, c + 4); }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  // Writes the list id, a size of 0 to fill in later and the list type. It returns where the size
  // lies so that close can find it.
  std::size_t open(const char* list, const char* type) {
    id(list);
    const std::size_t at = b.size();
    u32(0);
    id(type);
    return at;
  }
  // The size counts every byte after the size field itself, including the list type.
  void close(std::size_t at) {
    const uint32_t n = uint32_t(b.size() - at - 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(n >> (8 * i));
  }
  // An odd-sized chunk gets one pad byte while its size field keeps n, so the next chunk starts on
  // an even offset.
  void chunk(const char* c, std::size_t n, uint8_t fill = 0) {
    id(c);
    u32(uint32_t(n));
    b.insert(b.end(), n + (n & 1), fill);
  }
  // A 56-byte stream header with the stream type at offset 0 and the sample size at offset 44,
  // then a 16-byte zero format chunk.
  void streamList(const char* type, uint32_t sampleSize) {
    const std::size_t l = open("LIST", "strl");
    id("strh");
    u32(56);
    std::vector<uint8_t> h(56, 0);
    std::memcpy(h.data(), type, 4);
    for (int i = 0; i < 4; ++i) h[44 + i] = uint8_t(sampleSize >> (8 * i));
    b.insert(b.end(), h.begin(), h.end());
    chunk("strf", 16);
    close(l);
  }
};

// The audio list comes second, so its chunks are 01wb. 101 + 49 = 150 bytes over two chunks, one
// of them inside the rec list; with a sample size of 2 that is 75 samples. The 00dc and 02wb
// chunks belong to other streams, and the odd JUNK chunk tests the padding.
std::vector<uint8_t> avi(bool withAudio, uint32_t sampleSize) {
  AviBytes a;
  const std::size_t riff = a.open("RIFF", "AVI ");
  const std::size_t hdrl = a.open("LIST", "hdrl");
  a.chunk("avih", 56);
  a.streamList("vids", 0);
  if (withAudio) a.streamList("auds", sampleSize);
  a.close(hdrl);
  a.chunk("JUNK", 3);
  const std::size_t movi = a.open("LIST", "movi");
  a.chunk("00dc", 500);
  a.chunk("01wb", 101);
  a.chunk("00dc", 0);
  const std::size_t rec = a.open("LIST", "rec ");
  a.chunk("01wb", 49);
  a.chunk("02wb", 7);  // another stream's
  a.close(rec);
  a.close(movi);
  a.chunk("idx1", 64);
  a.close(riff);
  return a.b;
}

// Copies the bytes into a memory stream and reports readAviSoundChunks's result through ok.
AviSoundChunks read(const std::vector<uint8_t>& bytes, bool* ok) {
  TMemoryStream m;
  m.Write(bytes.data(), int(bytes.size()));
  AviSoundChunks c;
  *ok = readAviSoundChunks(m, c);
  return c;
}

}  // namespace

// The sound's true length from its chunks, whatever the header says.
TEST(AviSoundChunks, CountsTheAudioStreamsChunks) {
  bool ok = false;
  AviSoundChunks c = read(avi(true, 2), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(c.stream, 1);
  EXPECT_EQ(c.bytes, 150u) << "the chunks in and out of a rec list, not the other streams'";
  EXPECT_EQ(c.chunks, 2u);
  EXPECT_EQ(c.samples(), 75u);
  c = read(avi(true, 0), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.samples(), 2u) << "a chunk a sample";

  read(avi(false, 2), &ok);
  EXPECT_FALSE(ok) << "no audio stream";
  std::vector<uint8_t> notAvi = avi(true, 2);
  // Offset 8 holds the RIFF form type; changing its first letter makes the file something other
  // than an AVI.
  notAvi[8] = 'W';
  read(notAvi, &ok);
  EXPECT_FALSE(ok);
  // Cut off inside the movie list: its list is not whole and is not read;
  // a RIFF size beyond the file reads what is there.
  std::vector<uint8_t> cut = avi(true, 2);
  // idx1 takes 8 + 64 bytes, so removing 100 also cuts 28 bytes off the end of the movie list.
  cut.resize(cut.size() - 100);
  read(cut, &ok);
  EXPECT_FALSE(ok);
  std::vector<uint8_t> big = avi(true, 2);
  // Byte 7 is the high byte of the RIFF size, which now claims far more than the file holds.
  big[7] = 0x7F;
  c = read(big, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.bytes, 150u);
}

// The video's key frames as the file's index flags them.
std::vector<int32_t> keysOf(const std::vector<uint8_t>& bytes, int32_t length, bool* ok) {
  // Empty input leaves the stream empty; the Write call is skipped for it.
  TMemoryStream m;
  if (!bytes.empty()) m.Write(bytes.data(), int(bytes.size()));
  std::vector<int32_t> keys;
  *ok = readAviKeyFrames(m, length, keys);
  return keys;
}

// The picture is stream 1, so only 01dc and 01db entries count as frames. These are entries 0, 2,
// 4, 6 and 7, which become frames 0 to 4. Those with flag 0x10 (entries 0, 4 and 7) give key
// frames {0, 2, 4}.
TEST(AviKeyFrames, ComeFromTheIndexFlags) {
  // The sound is stream 0 and the picture stream 1; the index also lists a
  // palette change, the sound and another stream, none of them a frame.
  AviBytes a;
  const std::size_t riff = a.open("RIFF", "AVI ");
  const std::size_t hdrl = a.open("LIST", "hdrl");
  a.chunk("avih", 56);
  a.streamList("auds", 2);
  a.streamList("vids", 0);
  a.close(hdrl);
  const std::size_t movi = a.open("LIST", "movi");
  a.chunk("01dc", 10);
  a.close(movi);
  a.id("idx1");
  const struct {
    const char* id;
    uint32_t flags;
  } entries[] = {{"01dc", 0x10}, {"00wb", 0x10}, {"01dc", 0}, {"01pc", 0x10}, {"01db", 0x10},
                 {"02dc", 0x10}, {"01dc", 0},    {"01dc", 0x10}};
  // Each index entry takes 16 bytes: id, flags, offset and size.
  a.u32(16 * (sizeof entries / sizeof entries[0]));
  for (const auto& e : entries) {
    a.id(e.id);
    a.u32(e.flags);
    a.u32(4);
    a.u32(10);
  }
  a.close(riff);
  bool ok = false;
  EXPECT_EQ(keysOf(a.b, 100, &ok), (std::vector<int32_t>{0, 2, 4}));
  EXPECT_TRUE(ok);
  // With a length of 2 only frames 0 and 1 are read, so only 0 is a key.
  EXPECT_EQ(keysOf(a.b, 2, &ok), (std::vector<int32_t>{0})) << "only the stream's length is read";

  // An FFmpeg MS Video 1 file: ffprobe shows key frames 0 and 11.
  std::ifstream f(TEST_SOURCE_DIR "/../avitools/msvideo1.avi", std::ios::binary);
  const std::vector<uint8_t> ffmpeg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(ffmpeg.empty());
  EXPECT_EQ(keysOf(ffmpeg, 20, &ok), (std::vector<int32_t>{0, 11}));
  EXPECT_TRUE(ok);

  // No index, an index cut off, no picture stream: the caller asks the platform.
  std::vector<uint8_t> noIndex = a.b;
  // Removes the idx1 header and its eight entries, so the file ends at the movie list while the
  // RIFF size is left unchanged.
  noIndex.resize(noIndex.size() - 8 - 16 * 8);
  for (std::vector<uint8_t> bad : {noIndex, std::vector<uint8_t>(a.b.begin(), a.b.end() - 5), avi(true, 2),
                                   std::vector<uint8_t>()}) {
    keysOf(bad, 100, &ok);
    EXPECT_FALSE(ok);
  }
}
