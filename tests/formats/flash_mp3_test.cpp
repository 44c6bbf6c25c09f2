// MP3 data cut into SWF sound-stream blocks and the SWF maker's sound file.
// The fixtures are frames of one header each whose body bytes name the frame,
// so every block can be checked for exactly the frames it should carry; the
// expected cuts were worked out by hand from the samples per movie frame.
#include <gtest/gtest.h>

#include "FlashMp3.h"
#include "test_files.h"

namespace {

constexpr uint32_t kMpeg2At22050 = 0xFFF340C4;   // layer III, 32 kbit/s, mono: 104 bytes, 576 samples
constexpr uint32_t kMpeg25At11025 = 0xFFE340C0;  // MPEG-2.5, 32 kbit/s, mono: 208 bytes, 576 samples
constexpr uint32_t kMpeg1At44100 = 0xFFFB9000;   // MPEG-1, 128 kbit/s, stereo: 417 bytes, 1152 samples
constexpr uint32_t kMpeg1At48000 = 0xFFFB9400;

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<std::size_t> frameStart, frameLength;

  void frames(uint32_t header, std::size_t length, int count) {
    for (int i = 0; i < count; ++i) {
      frameStart.push_back(bytes.size());
      frameLength.push_back(length);
      for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(header >> (24 - 8 * k)));
      bytes.insert(bytes.end(), length - 4, uint8_t(frameStart.size()));
    }
  }
  void raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // The bytes of frames [first, first + count).
  std::vector<uint8_t> span(int first, int count) const {
    if (count == 0) return {};
    const std::size_t from = frameStart[std::size_t(first)];
    const std::size_t last = std::size_t(first + count - 1);
    return {bytes.begin() + std::ptrdiff_t(from),
            bytes.begin() + std::ptrdiff_t(frameStart[last] + frameLength[last])};
  }
};

std::vector<uint8_t> id3v2(std::size_t body) {
  std::vector<uint8_t> t = {'I', 'D', '3', 3, 0, 0, uint8_t(body >> 21 & 0x7F), uint8_t(body >> 14 & 0x7F),
                            uint8_t(body >> 7 & 0x7F), uint8_t(body & 0x7F)};
  t.resize(10 + body, 0xFF);  // a body of sync-like bytes: walked into, it would look like frames
  return t;
}

// A block as the frames it should carry: firstFrame -1 for none.
struct Block {
  int firstFrame, frames, sampleCount, seekSamples;
};

void expectBlocks(const myflashmp3& sound, const Stream& s, const std::vector<Block>& want) {
  ASSERT_EQ(sound.blockCount(), int32_t(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    const myflashframemp3tag& b = sound.block(i);
    EXPECT_EQ(b.sampleCount(), want[i].sampleCount);
    EXPECT_EQ(b.seekSamples(), want[i].seekSamples);
    const std::vector<uint8_t> mp3(b.bytes().begin() + myflashframemp3tag::kHeadSize, b.bytes().end());
    EXPECT_EQ(mp3, want[i].firstFrame < 0 ? std::vector<uint8_t>() : s.span(want[i].firstFrame, want[i].frames));
  }
}

// 33 ms movie frames over 11025 Hz sound: S = 363.825 samples, less than a
// 576-sample frame. Each frame closes a block carrying the frame before it;
// an empty block follows wherever the sound ran ahead of the pictures.
const std::vector<Block> kCut33ms = {
    {-1, 0, 576, 0}, {-1, 0, 0, 0}, {0, 1, 576, 151}, {-1, 0, 0, 0}, {1, 1, 576, 303},
    {2, 1, 576, 91}, {-1, 0, 0, 0}, {3, 1, 576, 242}, {4, 1, 576, 30}, {-1, 0, 0, 0},
};

}  // namespace

TEST(FlashMp3, CutsIntoBlocksPerMovieFrame) {
  struct Row {
    const char* name;
    Stream stream;
    float ms;
    uint16_t rateCode, stereo, samplesPerBlock;
    std::vector<Block> blocks;
  };
  std::vector<Row> rows;
  {
    // 5 fps over 22050 Hz: S = 4410 >= 576; a block closes before the frame
    // that would take the sound past the next movie frame. The last two
    // frames wait for a block that never closes.
    Row r{"5 fps at 22050 Hz", {}, 200.0f, 2, 0, 4410,
          {{0, 7, 4032, 0}, {7, 8, 4608, 378}, {15, 7, 4032, 180}, {22, 8, 4608, 558}}};
    r.stream.frames(kMpeg2At22050, 104, 32);
    rows.push_back(r);
  }
  {
    Row r{"33 ms at 11025 Hz", {}, 33.0f, 1, 0, 363, kCut33ms};
    r.stream.frames(kMpeg25At11025, 208, 6);
    rows.push_back(r);
  }
  {
    // The tag in front is skipped; a last frame that runs into the trailing
    // "TAG" block is not walked, so the frame before it is never carried.
    Row r{"ID3v2 and TAG", {}, 33.0f, 1, 0, 363,
          std::vector<Block>(kCut33ms.begin(), kCut33ms.begin() + 7)};
    r.stream.raw(id3v2(20));
    r.stream.frames(kMpeg25At11025, 208, 5);
    r.stream.bytes.resize(r.stream.bytes.size() - 108);  // 100 bytes of the fifth frame stay
    r.stream.raw({'T', 'A', 'G'});
    r.stream.bytes.resize(r.stream.bytes.size() + 125, 0xFF);
    rows.push_back(r);
  }
  {
    // MPEG-1 stereo at 10 fps: S = 4410, F = 1152. The walk ends at the
    // 48000 Hz frame; the 44100 Hz frames after it are never reached.
    Row r{"a rate change", {}, 100.0f, 3, 1, 4410,
          {{0, 3, 3456, 0}, {3, 4, 4608, 954}, {7, 4, 4608, 756}}};
    r.stream.frames(kMpeg1At44100, 417, 12);
    r.stream.frames(kMpeg1At48000, 384, 1);
    r.stream.frames(kMpeg1At44100, 417, 12);
    rows.push_back(r);
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    myflashmp3 sound;
    EXPECT_TRUE(sound.splitMp3(r.stream.bytes.data(), r.stream.bytes.size(), r.ms));
    EXPECT_EQ(sound.rateCode, r.rateCode);
    EXPECT_EQ(sound.stereo, r.stereo);
    EXPECT_EQ(sound.is16Bit, 1);
    EXPECT_EQ(sound.compression, 2);
    EXPECT_EQ(sound.samplesPerBlock, r.samplesPerBlock);
    expectBlocks(sound, r.stream, r.blocks);
  }
}

TEST(FlashMp3, NothingToCut) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    float ms;
  };
  Stream reserved;  // sample-rate index 3: frame length 0
  reserved.frames(0xFFF34CC4, 104, 4);
  Stream good;
  good.frames(kMpeg2At22050, 104, 40);
  std::vector<uint8_t> cutTag = id3v2(2000);
  cutTag.resize(100);
  const Row rows[] = {
      {"empty", {}, 40.0f},
      {"a reserved sample rate", reserved.bytes, 40.0f},
      {"an ID3v2 tag longer than the data", cutTag, 40.0f},
      {"a movie frame of no time", good.bytes, 0.0f},
      {"a negative movie frame", good.bytes, -40.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    myflashmp3 sound;
    sound.splitMp3(reserved.bytes.data(), reserved.bytes.size(), 33.0f);  // earlier blocks go
    EXPECT_TRUE(sound.splitMp3(r.bytes.data(), r.bytes.size(), r.ms));
    EXPECT_EQ(sound.blockCount(), 0);
  }
}

TEST(FlashMp3, StopsAtTheSwfFrameLimit) {
  // 1 ms movie frames over 576-sample frames at 11025 Hz: about 52 blocks
  // per MP3 frame, so 2000 frames would need over 100,000.
  Stream s;
  s.frames(kMpeg25At11025, 208, 2000);
  myflashmp3 sound;
  EXPECT_TRUE(sound.splitMp3(s.bytes.data(), s.bytes.size(), 1.0f));
  EXPECT_EQ(std::size_t(sound.blockCount()), myflashmp3::kMaxBlocks);
}

TEST(FlashMp3, SoundFileBytes) {
  Stream s;
  s.frames(kMpeg25At11025, 208, 6);
  // The file laid out from the block table by hand: head, then each block
  // as int32 length and a SoundStreamBlock tag.
  std::vector<uint8_t> want;
  auto u8 = [&](unsigned v) { want.push_back(uint8_t(v)); };
  auto u16 = [&](unsigned v) { u8(v & 0xFF); u8(v >> 8 & 0xFF); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  u32(8);
  u16(45 << 6 | 6);  // SoundStreamHead2, 6 bytes
  u8(0 + 1 * 2 + 1 * 4);                       // playback: mono, 16-bit, 11 kHz
  u8(0 + 1 * 2 + 1 * 4 + 2 * 16);              // stream: the same, MP3
  u16(363);
  u16(0);
  u32(uint32_t(kCut33ms.size()));
  for (const Block& b : kCut33ms) {
    const std::vector<uint8_t> mp3 = b.firstFrame < 0 ? std::vector<uint8_t>() : s.span(b.firstFrame, b.frames);
    u32(uint32_t(10 + mp3.size()));
    u16(19 << 6 | 0x3F);
    u32(uint32_t(mp3.size() + 4));
    u16(unsigned(b.sampleCount));
    u16(unsigned(b.seekSamples));
    want.insert(want.end(), mp3.begin(), mp3.end());
  }

  myflashmp3 sound;
  sound.splitMp3(s.bytes.data(), s.bytes.size(), 33.0f);
  TempDir dir;
  ASSERT_TRUE(sound.writeFile(dir.path("lsflash.mp3")));
  EXPECT_EQ(readAll(dir.file("lsflash.mp3")), want);

  // A file that cannot be created: false, and nothing left.
  EXPECT_FALSE(sound.writeFile(dir.path("missing/lsflash.mp3")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing/lsflash.mp3")));
}
