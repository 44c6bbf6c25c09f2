// The SWF maker on hand-over fixtures: the movies it writes read back by the
// tag walker and by FFmpeg (the pictures decoded byte for byte, the MP3
// stream's samples counted), and damaged hand-over files refused with a
// message, stage 5 told and no SWF left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SwfMaker.h"
#include "SysUtils.h"
#include "flash_fixture.h"
#include "swf_walker.h"

namespace {

using fixture::Fixture;

// Each case gets its own tree under a mkdtemp root: prog/ and temp/ for the hand-over files, and
// out/ for the movie. The destructor removes the whole tree, so no case sees another's files.
struct Folders {
  std::string root, program, temp, swf;
  Folders() {
    // mkdtemp overwrites the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/fenwa-test-XXXXXX";
    root = mkdtemp(tmpl);
    program = root + "/prog/";
    temp = root + "/temp/";
    mkdir(program.c_str(), 0755);
    mkdir(temp.c_str(), 0755);
    mkdir((root + "/out").c_str(), 0755);
    // The movie's name is UTF-8 here. run and the damage test pass it through Utf8ToCp936 before
    // it reaches the fixture writer, while the existence checks use this UTF-8 form.
    swf = root + u8"/out/录像.swf";
  }
  // root is quoted for the shell, and it came from the mkdtemp template, which holds no quote.
  ~Folders() { std::system(("rm -rf '" + root + "'").c_str()); }
};

class Host : public fenwa::MakerHost {
public:
  std::vector<std::pair<int, int32_t>> posted;
  int cancelAfter = -1;  // cancel once this many stage-3 steps were told
  void progress(int stage, int32_t value) override { posted.emplace_back(stage, value); }
  // Counts stage-3 entries on every query. With cancelAfter 3 it stays false until the third
  // stage-3 step has been posted and is true from then on. Any negative value never cancels.
  bool cancelled() override {
    if (cancelAfter < 0) return false;
    int steps = 0;
    for (auto& p : posted) steps += p.first == 3;
    return steps >= cancelAfter;
  }
};

// What a program folder's maker makes of a fixture.
fenwa::JobResult run(const Fixture& f, Folders& d, Host& host) {
  // The fixture writer gets the movie path as CP936 bytes, and the maker gets only the program
  // folder, in CP936.
  fixture::writeAll(f, d.program, d.temp, Utf8ToCp936(d.swf).str());
  return fenwa::runFlashJob(Utf8ToCp936(d.program), host);
}

// Reads all of a command's standard output in 64 KiB pieces. Its exit status is ignored, and it
// gives an empty string if popen fails.
std::string shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
// system returns 0 only when ffmpeg ran and exited with 0.
bool haveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

// The index of the first stream of a codec, as FFmpeg reads the file.
int streamOf(const std::string& path, const std::string& codec) {
  // With csv=p=0, ffprobe prints one "index,codec_name" line per stream. The codec is matched
  // exactly against the text after the first comma, and atoi reads the leading index, so "1,mp3"
  // gives 1. A last line without a newline is still read, because substr with npos takes the rest.
  const std::string list = shell("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" + path + "' 2>/dev/null");
  std::size_t at = 0;
  while (at < list.size()) {
    const std::size_t end = list.find('\n', at);
    const std::string line = list.substr(at, end - at);
    const std::size_t comma = line.find(',');
    if (comma != std::string::npos && line.substr(comma + 1) == codec) return std::atoi(line.c_str());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return -1;
}

// Widens 5 bits to 8 by repeating the top bits in the low three: 31 gives 248|7 = 255, 16 gives
// 128|4 = 132, and 0 stays 0.
uint8_t expand5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

// The picture as the movie must show it: blue, green, red, the bottom row
// last (FFmpeg's bgr24 rows run from the top).
std::vector<uint8_t> expected(const Fixture& f, const fixture::Words& w) {
  std::vector<uint8_t> out;
  for (uint16_t v : w) {
    // 8-bit pictures use only the low 5 bits of each word, as a grey level repeated three times.
    if (f.bits == 8) {
      const uint8_t g = expand5(v & 31);
      out.insert(out.end(), {g, g, g});
    } else {
      // 16-bit words are read as blue in bits 0-4, green in 5-9 and red in 10-14, written in bgr24
      // byte order. For example 0x7C00 becomes {0, 0, 255}.
      out.insert(out.end(), {expand5(v & 31), expand5(v >> 5 & 31), expand5(v >> 10 & 31)});
    }
  }
  return out;
}

// An MP3 stream of MPEG-1 layer III frames at 44100 Hz, mono, made once by FFmpeg.
const std::vector<std::vector<uint8_t>>& mp3Frames() {
  // The frames are made once per process. If FFmpeg produced nothing, the vector stays empty and
  // the next call tries again.
  static std::vector<std::vector<uint8_t>> frames;
  if (!frames.empty()) return frames;
  char tmpl[] = "/tmp/fenwa-mp3-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string path = dir + "/s.mp3";
  // No Xing header and no ID3v2 tag, so the file begins directly with a frame header; the scan
  // below stops at the first byte that is not one.
  std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 -ac 1 -c:a libmp3lame "
               "-b:a 64k -write_xing 0 -id3v2_version 0 -f mp3 '" + path + "'").c_str());
  const auto bytes = fixture::readFile(path);
  std::system(("rm -rf '" + dir + "'").c_str());
  // MPEG-1 layer III bitrates in kbps by header index. Indexes 0 and 15 map to 0, so their frame
  // length comes out under 4 and the scan stops.
  static const int kbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  std::size_t at = 0;
  // Each frame must start with the 11 sync bits: 0xFF, then the top three bits of the next byte
  // set.
  while (at + 4 <= bytes.size() && bytes[at] == 0xFF && (bytes[at + 1] & 0xE0) == 0xE0) {
    const int rate = kbps[bytes[at + 2] >> 4], pad = bytes[at + 2] >> 1 & 1;
    // Layer III frame size at 44100 Hz. At 64 kbps, 9216000 / 44100 = 208, plus the padding bit,
    // gives 208 or 209 bytes.
    const std::size_t len = std::size_t(144000 * rate / 44100 + pad);
    if (len < 4 || at + len > bytes.size()) break;
    frames.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + len));
    at += len;
  }
  return frames;
}

// Blocks for movie frames of ms milliseconds: block i holds the frames that
// begin before (i + 1) x the samples of a movie frame.
void addStreamSound(Fixture& f, int blocks) {
  const auto& frames = mp3Frames();
  // S is the sound samples per movie frame: the fixture's milliseconds per frame, divided by the
  // expansion when it is on, times 44.1 samples per ms. For example 100 ms at expansion 2 gives 50
  // ms, or 2205 samples.
  const double S = f.msPerFrame / double(f.autoExpand ? f.expandFactor : 1) * 44.1;
  f.mp3Head = fixture::streamHead(3, false, uint16_t(S));
  std::size_t next = 0;
  for (int i = 0; i < blocks; ++i) {
    std::vector<uint8_t> mp3;
    uint16_t samples = 0;
    // MP3 frame `next` starts at sample next × 1152 and joins block i while that start is below (i
    // + 1) × S. With S = 2205, block 0 takes frames 0 and 1 (starts 0 and 1152), and frame 2
    // (start 2304) goes to block 1. Once the frames run out, or when S is under 1152, a block can
    // stay empty, with 0 samples.
    while (next < frames.size() && next * 1152 < (i + 1) * S) {
      mp3.insert(mp3.end(), frames[next].begin(), frames[next].end());
      samples = uint16_t(samples + 1152);
      ++next;
    }
    f.mp3Blocks.push_back(fixture::streamBlock(mp3.data(), mp3.size(), samples, 0));
  }
}

// Makes a repeatable pattern: v runs from -1000 to 999. It is stored as signed 16-bit
// little-endian, or as unsigned 8-bit around 128 with v / 16 in -62..62.
std::vector<uint8_t> tone(int samples, int channels, int bits, int seed) {
  std::vector<uint8_t> d;
  for (int i = 0; i < samples * channels; ++i) {
    const int v = ((i * 37 + seed * 101) % 2000) - 1000;
    if (bits == 16) {
      d.push_back(uint8_t(v));
      d.push_back(uint8_t(v >> 8));
    } else {
      d.push_back(uint8_t(128 + v / 16));
    }
  }
  return d;
}

struct Case {
  const char* name;
  int frames;
  int expand;
  int bars;
  int loop;
  int sound;  // 0, 1 events, 2 stream
  bool caption, cursor, clicks;
  // width is in pixels. bits is 8 or 16 and picks how expected() reads the picture words.
  int width, bits;
};

// The depths the movie's layers take for the fixture's bar tags (depth 1,
// and 2 for the control bar).
int baseDepth(int bars) { return bars == 0 ? 1 : bars == 1 ? 2 : 3; }

TEST(SwfMaker, MoviesFromHandOverFiles) {
  if (!haveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  // Between them the four cases cover no bars, one bar and both bars; expansion 1, 2 and 3; every
  // sound mode; and an odd width.
  const Case cases[] = {
      {"plain: caption, no loop, no bars", 12, 1, 0, 0, 0, true, true, false, 40, 16},
      {"MP3 stream, expansion 3, loading bar, loop, clicks", 10, 3, 1, 1, 2, false, true, true, 40, 16},
      {"event sounds, expansion 2, both bars, odd width, 8-bit pictures", 9, 2, 2, 0, 1, true, true, false, 41, 8},
      {"no cursor, no mouse list", 7, 1, 1, 0, 2, false, false, false, 40, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders d;
    Fixture f = [&] {
      Fixture g;
      g.width = c.width;
      for (int n = 0; n < c.frames; ++n) {
        // Every third picture (n % 3 == 2) repeats the one before, so the maker meets unchanged
        // frames. The cursor moves 3 right and 2 up per frame.
        g.frames.push_back(n % 3 == 2 ? g.frames.back() : fixture::picture(g.width, g.height, n));
        g.cursors.push_back({5 + 3 * n, 20 - 2 * n, n == 0 ? 1 : n == 4 ? 2 : n == 6 ? 1 : -1});
      }
      return g;
    }();
    f.bits = c.bits;
    f.hasCursor = c.cursor;
    // The mouse list is written only when there is a cursor.
    f.hasMouseList = c.cursor;
    // Expansion is switched on only for factors above 1. The factor is still stored, and the
    // expected frame counts use c.expand either way.
    f.autoExpand = c.expand > 1;
    f.expandFactor = c.expand;
    f.bars = c.bars;
    f.loop = c.loop;
    f.soundMode = c.sound;
    // 77 is the value later found patched into the bar tags at offsets 723 and 1211.
    f.percent = 77;
    if (c.caption) {
      f.caption = true;
      // Each caption pixel is four bytes: three fixed ones, then a fourth that cycles 255, 128, 0.
      // The caption check compares that fourth byte.
      for (int i = 0; i < f.capW * f.capH; ++i) f.capPixels.insert(f.capPixels.end(), {10, 20, 30, uint8_t(i % 3 == 0 ? 255 : i % 3 == 1 ? 128 : 0)});
    }
    if (c.clicks) {
      f.clickReminder = true;
      f.events = {{2, 11, 12, 1, 0, 0}, {3, 13, 14, 3, 0, 0}, {3, 15, 16, 2, 0, 0}, {7, 17, 18, 2, 0, 0}};
    }
    if (c.sound == 2) addStreamSound(f, c.frames * c.expand + 5);  // more blocks than frames: the rest dropped
    if (c.sound == 1) {
      // Segment 4 is marked absent, so only three sounds may appear. The checks below expect each
      // present segment to start at its number times the expansion, and to keep its byte data,
      // segment 3 being 8 kHz and 8-bit and segment 5 stereo.
      fixture::Segment a = fixture::segment(0), b = fixture::segment(3), gone = fixture::segment(4), e = fixture::segment(5);
      a.data = tone(5000, 1, 16, 1);
      b.rate = 8000;
      b.bits = 8;
      b.data = tone(3000, 1, 8, 2);
      gone.present = false;
      e.channels = 2;
      e.data = tone(700, 2, 16, 3);
      f.segments = {a, b, gone, e};
    }

    Host host;
    const fenwa::JobResult r = run(f, d, host);
    // The maker's message is CP936; it is converted only to be printed.
    ASSERT_EQ(r.result, fenwa::MakeResult::Done) << Cp936ToUtf8(r.message);
    EXPECT_FALSE(fixture::exists(d.swf + ".~tmp"));
    // The hand-over files stay.
    EXPECT_TRUE(fixture::exists(d.temp + "lsflash.tmp"));
    EXPECT_TRUE(fixture::exists(d.program + "lsflash.set"));

    // Progress: stage 2 and 3 up to the frame count, then 4, then 5 last.
    ASSERT_FALSE(host.posted.empty());
    EXPECT_EQ(host.posted.back(), std::make_pair(5, 0));
    // Keeps the last value told for each stage, while checking that the stages never go back.
    std::map<int, int32_t> last;
    int prevStage = 0;
    for (auto& p : host.posted) {
      EXPECT_GE(p.first, prevStage);
      prevStage = p.first;
      last[p.first] = p.second;
    }
    // Stages 2 and 3 count fixture frames, not the expanded movie frames.
    EXPECT_EQ(last[2], c.frames);
    EXPECT_EQ(last[3], c.frames);
    EXPECT_TRUE(last.count(4));

    const auto bytes = fixture::readFile(d.swf);
    const walker::Movie m = walker::read(bytes);
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.version, 8);
    EXPECT_EQ(m.length, bytes.size());
    EXPECT_EQ(m.xmax, c.width * 20);
    EXPECT_EQ(m.ymax, f.height * 20);
    // The SWF frame rate is 8.8 fixed point. If msPerFrame were 100 with expansion 3, it would be
    // 256 × 1000 × 3 / 100 = 7680, that is 30 fps.
    EXPECT_EQ(m.rate, 256 * 1000 * c.expand / f.msPerFrame);
    // Any bar adds two frames of its own before the movie's frames.
    const int runFrames = c.bars ? 2 : 0;
    const int movieFrames = c.frames * c.expand;
    EXPECT_EQ(m.frameCount, runFrames + movieFrames);
    ASSERT_EQ(int(m.frames.size()), runFrames + movieFrames);

    // The bar tags whole right after FileAttributes and the background, the percent patched.
    ASSERT_GE(m.tags.size(), 2u);
    // Tag 69 is FileAttributes and 9 is SetBackgroundColor; the bar tags must follow them
    // directly.
    EXPECT_EQ(m.tags[0].code, 69);
    EXPECT_EQ(m.tags[1].code, 9);
    if (c.bars) {
      // The bar run must appear byte for byte at the third tag, with the percent written at the
      // two offsets the fixture put 0 at.
      const auto run = fixture::barRun(c.bars, 77);
      const std::size_t at = m.tags[2].offset;
      ASSERT_LE(at + run.size(), bytes.size());
      EXPECT_TRUE(std::equal(run.begin(), run.end(), bytes.begin() + long(at)));
      EXPECT_EQ(bytes[at + 723], 77);
      EXPECT_EQ(bytes[at + 1211], 77);
    }

    // Ids above 21, our depths none of the bar tags'.
    const int base = baseDepth(c.bars);
    for (std::size_t i = 0; i < m.tags.size(); ++i) {
      const walker::Tag& t = m.tags[i];
      // Tags inside the copied bar run are skipped: their ids and depths are the bars' own. Codes
      // 2, 36, 60 and 14 define characters, whose first u16 is the id.
      if (c.bars && t.offset < m.tags[2].offset + fixture::barRun(c.bars, 0).size()) continue;
      if (t.code == 2 || t.code == 36 || t.code == 60 || t.code == 14) {
        EXPECT_GT(walker::u16(t.body.data()), 21);
      }
      if (t.code == 26) {
        // The checks below use base for the video, base + 1 for the caption, base + 2 for the
        // click mark and base + 3 for the cursor.
        const int depth = walker::place2(t).depth;
        EXPECT_TRUE(depth >= base && depth <= base + 3) << depth;
      }
    }

    // Per movie frame: the video frame and its place, the stream block, the cursor.
    std::map<uint16_t, const walker::Tag*> sounds;
    std::map<int, std::vector<uint16_t>> started;
    int32_t cx = 0, cy = 0;
    bool cursorSeen = false, clickShown = false;
    std::map<int, bool> clickAt;
    for (int fr = 0; fr < movieFrames; ++fr) {
      SCOPED_TRACE("movie frame " + std::to_string(fr));
      const auto& tags = m.frames[std::size_t(runFrames + fr)];
      int videoFrames = 0, blocks = 0;
      bool stop = false;
      for (const walker::Tag& t : tags) {
        // VideoFrame: a u16 stream id, a u16 frame number, then the Screen Video byte: 0x13 for a
        // key frame, 0x23 for an inter frame. That means a key frame every 100 fixture frames, so
        // with at most 30 movie frames only frame 0 is a key frame.
        if (t.code == 61) {
          ++videoFrames;
          EXPECT_EQ(walker::u16(t.body.data() + 2), fr);
          EXPECT_EQ(t.body[4], fr % (100 * c.expand) == 0 ? 0x13 : 0x23);
        }
        if (t.code == 19) ++blocks;
        if (t.code == 14) sounds[walker::u16(t.body.data())] = &t;
        if (t.code == 15) started[fr].push_back(walker::u16(t.body.data()));
        // DoAction holding only ActionStop (0x07) and the end byte.
        if (t.code == 12 && t.body == std::vector<uint8_t>{0x07, 0x00}) stop = true;
        // RemoveObject2 at the click depth takes the mark off; a later place in the same frame can
        // put it back.
        if (t.code == 28 && walker::u16(t.body.data()) == base + 2) clickShown = false;
        if (t.code == 26) {
          const walker::Place p = walker::place2(t);
          // The video placement's ratio must follow the movie frame number.
          if (p.depth == base) {
            EXPECT_EQ(p.ratio, fr);
          }
          if (p.depth == base + 3) {
            cursorSeen = true;
            cx = p.tx;
            cy = p.ty;
          }
          // Fixture frames 2, 3 and 7 have events, and frame 3 has two, so its mark must sit on
          // the later one at (15, 16). The mark is placed only on the first movie frame of each
          // expanded group.
          if (p.depth == base + 2) {
            // The last event of a frame marks it, centred on the click.
            const std::map<int, std::pair<int, int>> at = {{2, {11, 12}}, {3, {15, 16}}, {7, {17, 18}}};
            clickShown = true;
            EXPECT_EQ(fr % c.expand, 0);
            ASSERT_TRUE(at.count(fr / c.expand));
            EXPECT_EQ(p.tx, 20 * at.at(fr / c.expand).first);
            EXPECT_EQ(p.ty, 20 * at.at(fr / c.expand).second);
          }
        }
      }
      // Records whether the mark is still on show after this frame's tags; it carries over until a
      // RemoveObject2.
      clickAt[fr] = clickShown;
      EXPECT_EQ(videoFrames, 1);
      EXPECT_EQ(blocks, c.sound == 2 ? 1 : 0);
      for (const walker::Tag& t : tags) {  // block i, whole, in movie frame i
        if (t.code != 19) continue;
        // The whole tag is taken, including a 6-byte header (code and length word plus a 32-bit
        // length), so each stream block must keep the exact bytes the fixture handed over.
        const auto whole = std::vector<uint8_t>(bytes.begin() + long(t.offset), bytes.begin() + long(t.offset + 6 + t.body.size()));
        EXPECT_EQ(whole, f.mp3Blocks[std::size_t(fr)]);
      }
      // The only stop is on the last movie frame, and only when the movie does not loop.
      EXPECT_EQ(stop, fr == movieFrames - 1 && c.loop == 0);
      if (c.cursor) {
        // The cursor moves linearly from fixture frame n toward n + 1 over the expansion. It holds
        // still on the last frame and on frames with a click mark. With expansion 3, x from 8 to
        // 11 and k = 2: 160 + 60 × 2 / 3 = 200. Division truncates toward zero, so a y step of -2
        // with k = 1 gives -40 / 3 = -13.
        const int n = fr / c.expand, k = fr % c.expand;
        const bool marked = c.clicks && (n == 2 || n == 3 || n == 7);
        const auto& a = f.cursors[std::size_t(n)];
        const auto& b = n + 1 < c.frames && !marked ? f.cursors[std::size_t(n + 1)] : a;
        ASSERT_TRUE(cursorSeen);
        EXPECT_EQ(cx, 20 * a.x + 20 * (b.x - a.x) * k / c.expand);
        EXPECT_EQ(cy, 20 * a.y + 20 * (b.y - a.y) * k / c.expand);
      } else {
        EXPECT_FALSE(cursorSeen);
      }
    }
    // The mark must show on every movie frame of fixture frames 2, 3 and 7 and on no other, so it
    // has to be removed when the next fixture frame begins.
    if (c.clicks) {
      for (int fr = 0; fr < movieFrames; ++fr) {
        const int n = fr / c.expand;
        EXPECT_EQ(clickAt[fr], n == 2 || n == 3 || n == 7) << fr;
      }
    }

    // Caption: its alpha as handed over, the top row first; placed at its corner.
    if (c.caption) {
      bool found = false;
      for (const walker::Tag& t : m.tags)
        if (t.code == 36 && t.body[2] == 5) {
          found = true;
          EXPECT_EQ(walker::u16(t.body.data() + 3), f.capW);
          EXPECT_EQ(walker::u16(t.body.data() + 5), f.capH);
          const auto px = walker::inflate(t.body.data() + 7, t.body.size() - 7, std::size_t(f.capW * f.capH * 4));
          ASSERT_EQ(px.size(), std::size_t(f.capW * f.capH * 4));
          for (int y = 0; y < f.capH; ++y)
            for (int x = 0; x < f.capW; ++x)
              EXPECT_EQ(px[std::size_t((y * f.capW + x) * 4)], f.capPixels[std::size_t(((f.capH - 1 - y) * f.capW + x) * 4 + 3)]);
        }
      EXPECT_TRUE(found);
      bool placed = false;
      for (const walker::Tag& t : m.tags)
        if (t.code == 26 && walker::place2(t).depth == base + 1) {
          placed = true;
          EXPECT_EQ(walker::place2(t).tx, f.capX * 20);
          EXPECT_EQ(walker::place2(t).ty, f.capY * 20);
        }
      EXPECT_TRUE(placed);
    }

    // Event sounds: started at startFrame x expansion, each equal to its segment
    // (the 8 kHz one widened to 16 bits and raised to 11025 Hz); the missing one skipped.
    if (c.sound == 1) {
      std::vector<std::pair<int, uint16_t>> got;
      for (auto& s : started)
        for (uint16_t id : s.second) got.emplace_back(s.first, id);
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[0].first, 0);
      EXPECT_EQ(got[1].first, 3 * c.expand);
      EXPECT_EQ(got[2].first, 5 * c.expand);
      const walker::Tag& a = *sounds.at(got[0].second);
      // The DefineSound format byte holds the format in the top 4 bits (3 = PCM little-endian),
      // the rate in bits 2-3 (1 = 11 kHz, 2 = 22 kHz), the 16-bit flag in bit 1 and stereo in bit
      // 0. The u32 sample count is at offset 3 and the data at offset 7.
      EXPECT_EQ(a.body[2], 3 << 4 | 2 << 2 | 2);  // PCM little-endian, 22 kHz, 16-bit, mono
      EXPECT_EQ(walker::u32(a.body.data() + 3), 5000u);
      EXPECT_EQ(std::vector<uint8_t>(a.body.begin() + 7, a.body.end()), f.segments[0].data);
      const walker::Tag& b = *sounds.at(got[1].second);
      EXPECT_EQ(b.body[2], 3 << 4 | 1 << 2 | 2);
      // 3000 × 11025 / 8000 = 4134.375, truncated to 4134 samples.
      EXPECT_EQ(walker::u32(b.body.data() + 3), 3000u * 11025 / 8000);
      const walker::Tag& e = *sounds.at(got[2].second);
      EXPECT_EQ(e.body[2], 3 << 4 | 2 << 2 | 2 | 1);
      EXPECT_EQ(std::vector<uint8_t>(e.body.begin() + 7, e.body.end()), f.segments[3].data);
    }

    // FFmpeg: the Screen Video stream decodes to the fixture's frames, each
    // held for the expansion; the MP3 stream to the samples of its blocks.
    const int v = streamOf(d.swf, "flashsv");
    ASSERT_GE(v, 0);
    // passthrough keeps exactly one output picture per SWF video frame, so the byte count below
    // must equal movieFrames whole pictures.
    const std::string pictures = shell("ffmpeg -v fatal -i '" + d.swf + "' -map 0:" + std::to_string(v) +
                                       " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
    const std::size_t frameBytes = std::size_t(c.width * f.height * 3);
    ASSERT_EQ(pictures.size(), frameBytes * std::size_t(movieFrames));
    for (int fr = 0; fr < movieFrames; ++fr) {
      const auto want = expected(f, f.frames[std::size_t(fr / c.expand)]);
      EXPECT_EQ(0, std::memcmp(pictures.data() + frameBytes * std::size_t(fr), want.data(), frameBytes)) << "frame " << fr;
    }
    if (c.sound == 1) {  // FFmpeg reads the first DefineSound's samples as they were handed over
      const int a = streamOf(d.swf, "pcm_s16le");
      ASSERT_GE(a, 0);
      const std::string pcm = shell("ffmpeg -v fatal -i '" + d.swf + "' -map 0:" + std::to_string(a) + " -f s16le - 2>/dev/null");
      const auto& first = f.segments[0].data;
      ASSERT_GE(pcm.size(), first.size());
      EXPECT_EQ(0, std::memcmp(pcm.data(), first.data(), first.size()));
    }
    if (c.sound == 2) {
      const int a = streamOf(d.swf, "mp3");
      ASSERT_GE(a, 0);
      const std::string pcm = shell("ffmpeg -v error -i '" + d.swf + "' -map 0:" + std::to_string(a) + " -f s16le -ac 1 - 2>/dev/null");
      std::size_t samples = 0;
      // The u16 right after each block's 6-byte header is the sample count streamBlock wrote. Only
      // the first movieFrames blocks count, since the rest were dropped.
      for (int i = 0; i < movieFrames; ++i) samples += walker::u16(f.mp3Blocks[std::size_t(i)].data() + 6);
      EXPECT_EQ(pcm.size() / 2, samples);
    }
  }
}

// Damaged or missing hand-over files: the maker's message, stage 5, no SWF,
// and no crash; a cancel leaves no SWF either and says nothing.
TEST(SwfMaker, RefusesDamagedHandOverFiles) {
  // Each damage runs on the basic six-frame fixture: the fixture hook changes it before writing,
  // and `after` damages the written files.
  struct Damage {
    const char* name;
    std::function<void(Fixture&)> fixture;                           // before writing
    std::function<void(const std::string& prog, const std::string& temp)> after;  // on the written files
    const char* message;  // part of the message (UTF-8); "" for a cancel
    int cancelAfter = -1;
  };
  // Writes only when all four bytes fit; otherwise the file is rewritten unchanged.
  auto patch = [](const std::string& path, std::size_t at, int32_t v) {
    auto b = fixture::readFile(path);
    if (at + 4 <= b.size()) fixture::set32(b, at, v);
    fixture::writeFile(path, b);
  };
  // Only truncates; a keep beyond the file's size leaves it whole.
  auto cut = [](const std::string& path, std::size_t keep) {
    auto b = fixture::readFile(path);
    b.resize(std::min(keep, b.size()));
    fixture::writeFile(path, b);
  };
  auto none = [](Fixture&) {};
  auto untouched = [](const std::string&, const std::string&) {};
  // Offsets in lsflash.tmp of the basic fixture: header 164, frame 0's cursor
  // block 12 + 2102, its picture length at 2278.
  const std::vector<Damage> table = {
      {"lsflash.tmp cut inside frame 0", none, [&](auto&, auto& t) { cut(t + "lsflash.tmp", 3000); }, "lsflash.tmp"},
      {"lsflash.tmp cut in the header", none, [&](auto&, auto& t) { cut(t + "lsflash.tmp", 100); }, "lsflash.tmp 不完整"},
      {"lsflash.tmp cut a little before the tail", none,
       [&](auto&, auto& t) {
         auto b = fixture::readFile(t + "lsflash.tmp");
         // Removes the 76 bytes that lie between 300 and 224 bytes before the end, so the tail
         // moves forward.
         b.erase(b.end() - 300, b.end() - 224);
         fixture::writeFile(t + "lsflash.tmp", b);
       },
       "lsflash.tmp"},
      {"region off the frame", none,
       [&](auto&, auto& t) {
         // frame 1's region record follows frame 0 and frame 1's cursor block
         auto b = fixture::readFile(t + "lsflash.tmp");
         // The start of frame 1: the 164-byte header, frame 0's 12 + 2102-byte cursor block, then
         // its 4-byte length, its 40 × 30 BMP and 4 more bytes.
         const std::size_t frame0 = 164 + 12 + 2102 + 4 + std::size_t(fixture::bmp({}, 0, 0, 0, 0, 40, 30).size()) + 4;
         const std::size_t region = frame0 + 12;
         // On a 40-pixel-wide frame, left 39 and right 90 put the region outside the picture.
         fixture::set32(b, region + 4, 39);   // left
         fixture::set32(b, region + 12, 90);  // right, far past the width
         fixture::writeFile(t + "lsflash.tmp", b);
       },
       "区域超出画面"},
      {"huge frame count", none, [&](auto&, auto& t) { patch(t + "lsflash.tmp", 4 + 12, 0x7FFFFFFF); }, "文件头已损坏"},
      {"huge picture", none, [&](auto&, auto& t) { patch(t + "lsflash.tmp", 4 + 4, 100000); }, "图像大小不受支持"},
      {"huge picture length", none, [&](auto&, auto& t) { patch(t + "lsflash.tmp", 2278, 0x7FFFFFF0); }, "lsflash.tmp 不完整"},
      {"cursor length neither 0 nor 2102", none, [&](auto&, auto& t) { patch(t + "lsflash.tmp", 172, 500); }, "光标图像无效"},
      {"huge mouse event count", none,
       [&](auto&, auto& t) {
         auto b = fixture::readFile(t + "lsflash.tmp");
         // The mouse event count sits 228 bytes before the end of the file.
         fixture::set32(b, b.size() - 228, 0x7FFFFFE0);
         fixture::writeFile(t + "lsflash.tmp", b);
       },
       "鼠标事件已损坏"},
      {"more frames than 65535 after expansion",
       [](Fixture& f) {
         f = Fixture();
         f.width = 2, f.height = 2, f.hasCursor = false;
         // 22000 frames times expansion 3 gives 66000 movie frames, over 65535.
         f.frames.assign(22000, fixture::Words(4, 0x1234));
         f.autoExpand = 1, f.expandFactor = 3;
       },
       untouched, "65535"},
      {"missing lsflash.tmp", none, [](auto&, auto& t) { std::remove((t + "lsflash.tmp").c_str()); }, "找不到文件"},
      {"missing MP3 stream", [](Fixture& f) { f.soundMode = 2; },
       [](auto&, auto& t) { std::remove((t + "lsflash.mp3").c_str()); }, "lsflash.mp3"},
      {"huge MP3 block count", [](Fixture& f) { f.soundMode = 2; f.mp3Head = fixture::streamHead(3, false, 4410); },
       [&](auto&, auto& t) { patch(t + "lsflash.mp3", 12, 0x7FFFFFFF); }, "块数无效"},
      {"MP3 block that is not a sound block",
       [](Fixture& f) {
         f.soundMode = 2;
         f.mp3Head = fixture::streamHead(3, false, 4410);
         f.mp3Blocks = {fixture::tagBytes(12, {1, 2, 3, 4, 5}, true)};
       },
       untouched, "声音块无效"},
      {"missing event-sound index", [](Fixture& f) { f.soundMode = 1; },
       [](auto&, auto& t) { std::remove((t + "lsflashqz.set").c_str()); }, "lsflashqz.set"},
      {"event sound that is no WAV",
       [](Fixture& f) {
         f.soundMode = 1;
         fixture::Segment s = fixture::segment(1);
         s.data = {1, 2, 3, 4};
         f.segments = {s};
       },
       [](auto&, auto& t) { fixture::writeFile(t + "lsflashqz0.wav", {1, 2, 3}); }, "不是WAV"},
      {"bar tags cut inside a tag", [](Fixture& f) { f.bars = 1; },
       [&](auto& p, auto&) {
         auto b = fixture::readFile(p + "lsflashkzt.set");
         // Sets the first four bytes of lsflashkzt.set to 1240, then drops the last byte so the
         // final tag runs past the end of the file.
         fixture::set32(b, 0, 1240);
         b.pop_back();
         fixture::writeFile(p + "lsflashkzt.set", b);
       },
       "lsflashkzt.set 中的标签已损坏"},
      {"missing bar tags", [](Fixture& f) { f.bars = 2; },
       [](auto& p, auto&) { std::remove((p + "lsflashkzt.set").c_str()); }, "lsflashkzt.set"},
      {"lsflash.set cut", none, [&](auto& p, auto&) { cut(p + "lsflash.set", 2000); }, "lsflash.set 不完整"},
      {"lsflash.set caption larger than the file", [](Fixture& f) {
         f.caption = true;
         // Full caption pixels, but the file is cut at 2200 bytes, so the caption is short.
         f.capPixels.assign(std::size_t(f.capW * f.capH * 4), 1);
       },
       [&](auto& p, auto&) { cut(p + "lsflash.set", 2200); }, "字幕不完整"},
      {"sound mode out of range", none, [&](auto& p, auto&) { patch(p + "lsflash.set", 2048, 7); }, "设置无效"},
      {"cancelled in the progress window", none, untouched, "", 3},
  };
  for (const Damage& c : table) {
    SCOPED_TRACE(c.name);
    Folders d;
    Fixture f = fixture::basic(6);
    c.fixture(f);
    fixture::writeAll(f, d.program, d.temp, Utf8ToCp936(d.swf).str());
    c.after(d.program, d.temp);
    Host host;
    host.cancelAfter = c.cancelAfter;
    const fenwa::JobResult r = fenwa::runFlashJob(Utf8ToCp936(d.program), host);
    // A cancel must end with an empty message. Every other case must fail with a message
    // containing the expected text.
    if (c.cancelAfter >= 0) {
      EXPECT_EQ(r.result, fenwa::MakeResult::Cancelled);
      EXPECT_TRUE(r.message.empty());
    } else {
      EXPECT_EQ(r.result, fenwa::MakeResult::Failed);
      EXPECT_NE(r.message.find(c.message), std::string::npos) << Cp936ToUtf8(r.message);
    }
    // Whatever the outcome, stage 5 comes last and neither the movie nor its .~tmp file is left
    // behind.
    ASSERT_FALSE(host.posted.empty());
    EXPECT_EQ(host.posted.back().first, 5);
    EXPECT_FALSE(fixture::exists(d.swf));
    EXPECT_FALSE(fixture::exists(d.swf + ".~tmp"));
  }
}

}  // namespace
