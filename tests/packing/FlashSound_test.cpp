// The Flash export's MP3 sound file made through a fake ACM whose encoder
// makes one 576-sample frame of known length per 576 samples: the blocks a
// sound gets (worked out by hand from the samples per movie frame), the
// 44,100 Hz sound halved first, and every way it can fail.
#include <gtest/gtest.h>

#include <functional>

#include "FakeCodec.h"
#include "FlashSound.h"
#include "test_files.h"

using namespace fakecodec;

namespace {

// Builds a 44-byte PCM WAV header (format 1, one channel) followed by dataBytes filler bytes, so
// the byte rate is rate × bits / 8 and the block align is bits / 8. For example, 22,050 Hz with 16
// bits and 88,200 data bytes gives 44,100 samples, which is 2 s.
Bytes wavFile(int rate, int bits, std::size_t dataBytes) {
  Bytes w(44 + dataBytes, 0x22);
  std::memcpy(&w[0], "RIFF", 4);
  putU32(&w[4], uint32_t(dataBytes + 36));
  std::memcpy(&w[8], "WAVEfmt ", 8);
  putU32(&w[16], 16);
  putU16(&w[20], 1);
  putU16(&w[22], 1);
  putU32(&w[24], uint32_t(rate));
  putU32(&w[28], uint32_t(rate * bits / 8));
  putU16(&w[32], uint16_t(bits / 8));
  putU16(&w[34], uint16_t(bits));
  std::memcpy(&w[36], "data", 4);
  putU32(&w[40], uint32_t(dataBytes));
  return w;
}

// Records every message so that tests can check whether any message was shown, and how many.
struct Host : FormatsHost {
  std::vector<std::string> messages;
  void showMessage(const AnsiString& text) override { messages.push_back(text.str()); }
};

// Returns answer and records the rate it was offered. The tests expect that rate to be the one
// after any halving.
struct Chooser : BitrateChooser {
  int answer = 1;
  int rateOffered = 0;
  int chooseBitrate(const std::vector<int>&, int rate) override {
    rateOffered = rate;
    return answer;
  }
};

// The frame length checked below is mp3FrameLength(22050, 32), which matches the values of the
// second MP3 format.
FakeCodecAcm mp3Acm() {
  FakeCodecAcm acm;
  acm.drivers.push_back({0, "PCM converter", {}});
  acm.drivers.push_back({2, "Test MPEG Layer-3 Codec", {mp3Format(1, 22050, 16), mp3Format(1, 22050, 32)}});
  return acm;
}

}  // namespace

// Both rows give 44,100 or 22,050 coded samples, in blocks of 4,410. Dividing by 576 and keeping
// only whole frames gives the 76 and 38 frames carried.
TEST(FlashSound, BlocksOfTheCodedSound) {
  struct Row {
    const char* name;
    int rate;
    std::size_t dataBytes;
    int blocks, framesCarried;
  };
  // 200 ms movie frames at 22,050 Hz: 4,410 samples, 7.66 frames. Block k
  // closes before frame floor((k + 1) x 7.65625).
  const Row rows[] = {
      {"2 s at 22,050 Hz: 77 frames", 22050, 88200, 10, 76},
      {"1 s at 44,100 Hz, halved: 39 frames", 44100, 88200, 5, 38},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    writeAll(dir.file("lsflash.wav"), wavFile(r.rate, 16, r.dataBytes));
    // The stale 5-byte file must be replaced, or the size checks below fail.
    writeAll(dir.file("lsflash.mp3"), Bytes(5, 1));  // an earlier export's
    FakeCodecAcm acm = mp3Acm();
    Chooser chooser;
    Host host;
    ASSERT_EQ(makeFlashSound(dir.path("lsflash.wav"), dir.path("lsflash.mp3"), 200.0f, acm, chooser, host), 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(chooser.rateOffered, 22050);

    const Bytes b = readAll(dir.file("lsflash.mp3"));
    ASSERT_GE(b.size(), 16u);
    // 4410 in the header is 22,050 Hz × 200 ms.
    EXPECT_EQ(getI32(&b[0]), 8);
    EXPECT_EQ(b[6], 0 + 2 + 2 * 4);           // mono, 16-bit, 22 kHz
    EXPECT_EQ(b[7], 0 + 2 + 2 * 4 + 2 * 16);  // MP3
    EXPECT_EQ(getU16(&b[8]), 4410);
    ASSERT_EQ(getI32(&b[12]), r.blocks);
    // Each block is a 4-byte length n and then n bytes. The first 10 of those bytes are not MP3
    // data, and the block's sample count sits at offset 6 within them.
    std::size_t at = 16, mp3Bytes = 0, samples = 0;
    for (int k = 0; k < r.blocks; ++k) {
      ASSERT_LE(at + 4 + 10, b.size());
      const std::size_t n = std::size_t(getI32(&b[at]));
      mp3Bytes += n - 10;
      samples += getU16(&b[at + 10]);
      at += 4 + n;
    }
    // The blocks must fill the file exactly, with nothing trailing.
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(mp3Bytes, std::size_t(r.framesCarried) * std::size_t(mp3FrameLength(22050, 32)));
    EXPECT_EQ(samples, std::size_t(r.framesCarried) * 576);
  }
}

// Each row changes one thing from a valid 0.2 s, 22,050 Hz WAV and names the return value and
// message prefix it expects.
TEST(FlashSound, Failures) {
  struct Row {
    const char* name;
    std::function<void(TempDir&, FakeCodecAcm&, Chooser&)> setup;
    int result;
    std::string message;  // the path is appended for the file messages
  };
  const Row rows[] = {
      {"no bit rate chosen", [](TempDir&, FakeCodecAcm&, Chooser& c) { c.answer = -1; }, -1, ""},
      {"no WAV", [](TempDir& d, FakeCodecAcm&, Chooser&) { std::filesystem::remove(d.file("lsflash.wav")); }, 0,
       "打开文件失败,"},
      {"a WAV of 3 channels",
       [](TempDir& d, FakeCodecAcm&, Chooser&) {
         Bytes w = wavFile(22050, 16, 8820);
         // Overwrites the channel count at header offset 22.
         w[22] = 3;
         writeAll(d.file("lsflash.wav"), w);
       },
       0, "打开文件失败,"},
      {"8-bit", [](TempDir& d, FakeCodecAcm&, Chooser&) { writeAll(d.file("lsflash.wav"), wavFile(22050, 8, 4410)); },
       0, "转换声音失败"},
      {"halving fails",
       [](TempDir& d, FakeCodecAcm& a, Chooser&) {
         writeAll(d.file("lsflash.wav"), wavFile(44100, 16, 8820));
         // Only the 44,100 Hz input needs halving, so only it reaches the stream that is made to
         // fail.
         a.failStreamOpen = true;
       },
       0, "转换声音失败"},
      {"the output cannot be made",
       [](TempDir& d, FakeCodecAcm&, Chooser&) { std::filesystem::create_directory(d.file("lsflash.mp3")); }, 0,
       "新建文件失败,"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    // Written before setup, so that a row can delete or overwrite it.
    writeAll(dir.file("lsflash.wav"), wavFile(22050, 16, 8820));
    FakeCodecAcm acm = mp3Acm();
    Chooser chooser;
    Host host;
    r.setup(dir, acm, chooser);
    EXPECT_EQ(makeFlashSound(dir.path("lsflash.wav"), dir.path("lsflash.mp3"), 40.0f, acm, chooser, host), r.result);
    if (r.message.empty()) {
      EXPECT_TRUE(host.messages.empty());
    } else {
      ASSERT_EQ(host.messages.size(), 1u);
      // Checks the message prefix only, because the path follows it.
      EXPECT_EQ(host.messages[0].rfind(r.message, 0), 0u) << host.messages[0];
    }
    // No row may leave an output file behind, and the directory row also stops the file from being
    // made.
    EXPECT_FALSE(std::filesystem::is_regular_file(dir.file("lsflash.mp3")));
  }
}
