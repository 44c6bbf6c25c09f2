// The AVI conversion's own sound writer: the new stream's time base from the
// chosen format, the source's reads, and the piecewise conversion through a
// fake ACM stream that passes bytes through late (as an encoder holds
// samples back) and takes less than offered, so that every source byte
// must come out once, in order, in whole target blocks.
#include <gtest/gtest.h>

#include "AviSoundConvert.h"
#include "FakeAcm.h"

namespace {

// The buffer is at least kWaveFormatHead long so that writeWaveFormat has room. It is then
// resized: a smaller size cuts the header short (the 15-byte case), and a larger one leaves zero
// bytes behind it.
std::vector<uint8_t> wave(uint16_t tag, int channels, uint32_t rate, uint32_t avg, uint16_t align, int bits,
                          std::size_t size = kWaveFormatHead) {
  std::vector<uint8_t> b(std::max(size, kWaveFormatHead), 0);
  WaveFormat f;
  f.formatTag = tag;
  f.channels = uint16_t(channels);
  f.samplesPerSec = rate;
  f.avgBytesPerSec = avg;
  f.blockAlign = align;
  f.bitsPerSample = uint16_t(bits);
  writeWaveFormat(b.data(), f);
  b.resize(size);
  return b;
}

// Position i's byte is i × 7 plus one more for each 251 bytes passed, so positions 256 apart
// differ. A lost, doubled or shifted piece then shows up in the comparison.
std::vector<uint8_t> ramp(std::size_t n) {
  std::vector<uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 251);
  return v;
}

}  // namespace

TEST(AviSoundConvert, TargetTimeBaseAndReads) {
  struct TargetCase {
    const char* what;
    std::vector<uint8_t> format;
    bool ok;
    uint32_t scale, rate;
  };
  // The scale and sample size come from the block alignment and the rate from the byte rate. A
  // missing tag, alignment or byte rate is refused, and so is a format shorter than 16 bytes.
  const TargetCase targets[] = {
      {"MP3 32 kbit/s", wave(85, 1, 22050, 4000, 1, 0, 30), true, 1, 4000},
      {"IMA ADPCM", wave(17, 1, 22050, 11100, 512, 4, 20), true, 512, 11100},
      {"WAVEFORMAT of 16 bytes", wave(1, 1, 8000, 16000, 2, 16, 16), true, 2, 16000},
      {"no block alignment", wave(85, 1, 22050, 4000, 0, 0, 30), false, 0, 0},
      {"no byte rate", wave(85, 1, 22050, 0, 1, 0, 30), false, 0, 0},
      {"no tag", wave(0, 1, 22050, 4000, 1, 0), false, 0, 0},
      {"15 bytes", wave(85, 1, 22050, 4000, 1, 0, 15), false, 0, 0},
  };
  for (const TargetCase& c : targets) {
    SCOPED_TRACE(c.what);
    const AviSoundTarget t = aviSoundTarget(c.format);
    EXPECT_EQ(t.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(t.scale, c.scale);
    EXPECT_EQ(t.sampleSize, c.scale);
    EXPECT_EQ(t.rate, c.rate);
  }

  struct ReadCase {
    const char* what;
    std::vector<uint8_t> format;
    uint32_t sampleSize;
    int64_t samples;
    bool ok;
    int64_t perRead, reads;
  };
  // The samples a read are byte rate / alignment, for example 44100 / 2 = 22050. The number of
  // reads rounds up, so 44101 samples need 3. A read is capped at the ACM chunk, takes one sample
  // when the sample size is 0, and takes at least one sample.
  const ReadCase reads[] = {
      {"22,050 Hz mono: a second a read", wave(1, 1, 22050, 44100, 2, 16), 2, 44100, true, 22050, 2},
      {"a part second more", wave(1, 1, 22050, 44100, 2, 16), 2, 44101, true, 22050, 3},
      {"96 kHz stereo 24-bit: capped at the ACM's chunk", wave(1, 2, 96000, 576000, 6, 24), 6, 96000, true,
       kAcmChunk / 6, 2},
      {"samples of varying size: one a read", wave(85, 1, 22050, 4000, 1, 0), 0, 5, true, 1, 5},
      {"a byte rate below one sample", wave(1, 1, 1, 1, 4, 16), 4, 3, true, 1, 3},
      {"empty", wave(1, 1, 8000, 16000, 2, 16), 2, 0, true, 8000, 0},
      {"no block alignment", wave(1, 1, 8000, 16000, 0, 16), 2, 10, false, 0, 0},
      {"a negative length", wave(1, 1, 8000, 16000, 2, 16), 2, -1, false, 0, 0},
      {"no format", {}, 2, 10, false, 0, 0},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(c.what);
    const AviSoundReads r = planAviSoundReads(c.format, c.sampleSize, c.samples);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.samplesPerRead, c.perRead);
    EXPECT_EQ(r.reads, c.reads);
  }
}

TEST(AviSoundConvert, EveryByteOnceInWholeBlocks) {
  // takeAtMost limits the bytes the fake takes in a call, and holdBack is how many it keeps for
  // later calls. total bytes are fed in pieces of the given size.
  struct Case {
    const char* what;
    uint32_t takeAtMost, holdBack;
    uint16_t sourceAlign, targetAlign;
    std::size_t total, piece;
  };
  const Case cases[] = {
      {"MP3-like: blocks of one byte", 0xFFFFFFFF, 1000, 2, 1, 1000000, 44100},
      {"the driver takes little at a time", 3000, 333, 2, 1, 900001, 70001},
      {"blocks of 512 bytes, pieces across them", 0xFFFFFFFF, 100, 4, 512, 1000000, 12345},
      {"less than one buffer", 0xFFFFFFFF, 10, 2, 1, 4410, 4410},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAcm acm;
    acm.takeAtMost = c.takeAtMost;
    acm.holdBack = c.holdBack;
    const std::vector<uint8_t> in = ramp(c.total);
    std::vector<uint8_t> got;
    int outCalls = 0;
    bool whole = true;
    // Records every write and marks the run as not whole if any write is empty or not a whole
    // number of target blocks.
    auto out = [&](const uint8_t* d, uint32_t n) {
      ++outCalls;
      whole = whole && n % c.targetAlign == 0 && n > 0;
      got.insert(got.end(), d, d + n);
      return true;
    };
    {
      // The converter lives only in this block, so the checks below read the fake's counts after
      // the converter is gone.
      AviSoundConverter conv(acm, 7, c.sourceAlign, c.targetAlign);
      ASSERT_EQ(conv.begin(), AcmStep::Ok);
      for (std::size_t at = 0; at < in.size(); at += c.piece)
        ASSERT_EQ(conv.feed(in.data() + at, std::min(c.piece, in.size() - at), out), AcmStep::Ok);
      ASSERT_EQ(conv.finish(out), AcmStep::Ok);
      EXPECT_EQ(conv.bytesOut(), got.size());
    }
    EXPECT_TRUE(whole);
    // With 512-byte blocks, 1000000 bytes keep 1953 × 512 = 999936, and the last 64 bytes are
    // dropped.
    const std::size_t kept = c.total / c.targetAlign * c.targetAlign;  // a part block at the end is dropped
    ASSERT_EQ(got.size(), kept);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), in.begin())) << "bytes lost, doubled or out of order";
    // Only the last call flushes, and no piece passes the buffer.
    ASSERT_FALSE(acm.calls.empty());
    for (std::size_t i = 0; i + 1 < acm.calls.size(); ++i) EXPECT_FALSE(acm.calls[i].end) << i;
    EXPECT_TRUE(acm.calls.back().end);
    for (const ConvertCall& k : acm.calls) EXPECT_LE(k.length, kAcmChunk);
    EXPECT_EQ(acm.prepared, 1);
    EXPECT_EQ(acm.unprepared, 1);
  }
}

TEST(AviSoundConvert, FailuresStopTheConversion) {
  const std::vector<uint8_t> in = ramp(kAcmChunk * 3);
  // Returns the first step that is not Ok, and begun records what begin returned.
  auto run = [&](FakeAcm& acm, std::function<bool(const uint8_t*, uint32_t)> out, AcmStep& begun) {
    AviSoundConverter conv(acm, 7, 2, 1);
    begun = conv.begin();
    if (begun != AcmStep::Ok) return begun;
    AcmStep s = conv.feed(in.data(), in.size(), out);
    if (s != AcmStep::Ok) return s;
    return conv.finish(out);
  };
  auto keep = [](const uint8_t*, uint32_t) { return true; };
  struct Case {
    const char* what;
    std::function<void(FakeAcm&)> set;
    bool outFails;
    AcmStep want;
  };
  // Each case makes the fake fail at one step, or makes the writer refuse, and expects the
  // converter to report that step.
  const Case cases[] = {
      {"no size", [](FakeAcm& a) { a.failSize = true; }, false, AcmStep::Size},
      {"no prepared header", [](FakeAcm& a) { a.failPrepare = true; }, false, AcmStep::Prepare},
      {"the driver takes nothing", [](FakeAcm& a) { a.stallAtCall = 1; }, false, AcmStep::Stalled},
      {"a conversion fails", [](FakeAcm& a) { a.failConvertAtCall = 1; }, false, AcmStep::Convert},
      {"the end's conversion fails", [](FakeAcm& a) { a.failConvertAtCall = 2; }, false, AcmStep::Convert},
      {"the writer fails", [](FakeAcm&) {}, true, AcmStep::Convert},
      {"no unprepare", [](FakeAcm& a) { a.failUnprepare = true; }, false, AcmStep::Unprepare},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeAcm acm;
    c.set(acm);
    AcmStep begun = AcmStep::Ok;
    const AcmStep s = c.outFails ? run(acm, [](const uint8_t*, uint32_t) { return false; }, begun)
                                 : run(acm, keep, begun);
    EXPECT_EQ(s, c.want);
    // A prepared header is always unprepared, whatever stopped the run.
    EXPECT_EQ(acm.unprepared, acm.prepared);
  }
}
