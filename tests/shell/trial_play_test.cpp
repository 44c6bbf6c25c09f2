// The trial player's decisions: the timer period of a rate, the frames a run
// shows and how it ends (whole, range, loop, dubbing, paused), the pause
// rule, the sound span of a range, the picture's place, and the check that
// refuses a damaged recording before the first tick. Fixtures come from the
// independent test writer (lx_writer.h), damaged by patching its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TrialPlay.h"
#include "lx_writer.h"

namespace {

// The expected period is 1000 divided by the rate, truncated: 3 fps gives 333.3 and so 333, and
// 7.5 fps gives 133. At 2000 fps the quotient is 0.5, yet the table expects 1, not 0. A rate of
// zero, a negative rate or NaN gives -1.
TEST(TrialPlayPeriod, IsTheTruncatedMillisecondsOfThePositiveRate) {
  struct Case {
    float fps;
    int ms;
  } cases[] = {
      {5, 200}, {25, 40}, {3, 333}, {7.5f, 133}, {1000, 1}, {2000, 1}, {0.5f, 2000},
      {0, -1},  {-5, -1}, {std::numeric_limits<float>::quiet_NaN(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(trialPlayPeriodMs(c.fps), c.ms) << c.fps;
}

// A run's ticks as letters: the frame number for Draw, R range end, D
// dubbing done, L loop, E end, I idle.
std::string run(TrialPlayCursor cursor, bool loop, int ticks, int pauseAfter = -1) {
  std::string out;
  for (int t = 0; t < ticks; ++t) {
    // The pause is set before tick pauseAfter is stepped. With 3, ticks 0 to 2 draw frames 1 2 3
    // and every later tick reports Idle.
    if (t == pauseAfter) cursor.setPlaying(false);
    // Each ending step returns at once, so the string ends in a letter only when the run finished.
    // If the tick limit comes first, it holds only numbers and I.
    switch (cursor.step(loop)) {
      case TrialStep::Draw: out += std::to_string(cursor.current()) + " "; break;
      case TrialStep::RangeEnd: return out + "R";
      case TrialStep::DubbingDone: return out + "D";
      case TrialStep::Loop: return out + "L";
      case TrialStep::End: return out + "E";
      case TrialStep::Idle: out += "I "; break;
    }
  }
  return out;
}

// The cursor starts at frame start, and each tick draws the next frame, so start itself is never
// drawn. The range end is not drawn either: 5..10 shows 6 to 9 and then R, even with looping on.
// An end beyond the last frame, or equal to the start, plays on to E. Dubbing ends with D even
// when a loop is asked.
TEST(TrialPlayCursor, ShowsEachFrameOnceThenEndsAsTheRunAsks) {
  struct Case {
    const char* name;
    int frames, start, end;
    bool dubbing, loop;
    const char* ticks;
  } cases[] = {
      {"whole", 6, 0, 0, false, false, "1 2 3 4 5 E"},
      {"whole, loop", 6, 0, 0, false, true, "1 2 3 4 5 L"},
      {"dubbing never loops", 6, 0, 0, true, true, "1 2 3 4 5 D"},
      {"range stops before drawing its end", 20, 5, 10, false, false, "6 7 8 9 R"},
      {"range ends before the loop", 20, 5, 10, false, true, "6 7 8 9 R"},
      {"range end past the last frame", 6, 2, 9, false, false, "3 4 5 E"},
      {"range end at its start plays on", 6, 3, 3, false, false, "4 5 E"},
      {"one frame", 1, 0, 0, false, false, "E"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(TrialPlayCursor(c.frames, c.start, c.end, c.dubbing), c.loop, 40), c.ticks) << c.name;
}

TEST(TrialPlayCursor, PausedTicksDoNothingAndTheLastFrameCannotBePaused) {
  TrialPlayCursor c(20, 0, 0, false);
  // run takes its cursor by value, so c is still at frame 0 for the loop below.
  EXPECT_EQ(run(c, false, 5, 3), "1 2 3 I I ");
  for (int i = 0; i < 18; ++i) {
    EXPECT_TRUE(c.canPause()) << c.current();
    c.step(false);
  }
  EXPECT_EQ(c.current(), 18);
  EXPECT_TRUE(c.canPause());
  // Stepping onto frame 19, the last of 20, makes pausing refused, and the step after it ends the
  // run.
  c.step(false);
  EXPECT_EQ(c.current(), 19);
  EXPECT_FALSE(c.canPause());
  EXPECT_EQ(c.step(false), TrialStep::End);
  EXPECT_FALSE(c.canPause());
}

// An end of 0 asks for the whole sound, whatever the start. Otherwise the span is the frame
// numbers times the period: 5 and 10 at 200 ms give 1000 to 2000. A negative period gives 0 to 0.
// For the last row, 2,000,000 × 4000 = 8,000,000,000 exceeds 32 bits, so the end is held at
// 0xFFFFFFFF.
TEST(TrialPlaySound, ARangePlaysItsOwnSpan) {
  struct Case {
    int start, end, ms;
    bool whole;
    uint32_t from, to;
  } cases[] = {
      {0, 0, 200, true, 0, 0},
      {7, 0, 200, true, 0, 0},
      {5, 10, 200, false, 1000, 2000},
      {5, 10, -3, false, 0, 0},
      {1, 2000000, 4000, false, 4000, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    const TrialSoundSpan s = trialSoundSpan(c.start, c.end, c.ms);
    EXPECT_EQ(s.whole, c.whole);
    if (!c.whole) {
      EXPECT_EQ(s.fromMs, c.from);
      EXPECT_EQ(s.toMs, c.to);
    }
  }
}

// A picture that fits is centred: (1024 − 640) / 2 = 192 and (768 − 480) / 2 = 144, with an odd
// remainder rounded down, so 641 × 481 sits at 191, 143. A side longer than the area is cut to the
// area at offset 0, the other side is still centred, and fits is false.
TEST(TrialPlayPlace, CentresAPictureThatFitsAndSpansOneThatDoesNot) {
  struct Case {
    int pw, ph, aw, ah;
    TrialImagePlace want;
  } cases[] = {
      {640, 480, 1024, 768, {192, 144, 640, 480, true}},
      {1024, 768, 1024, 768, {0, 0, 1024, 768, true}},
      {1280, 480, 1024, 768, {0, 144, 1024, 480, false}},
      {640, 1000, 1024, 768, {192, 0, 640, 768, false}},
      {641, 481, 1024, 768, {191, 143, 641, 481, true}},
  };
  for (const Case& c : cases) {
    const TrialImagePlace p = placeTrialImage(c.pw, c.ph, c.aw, c.ah);
    EXPECT_EQ(p.left, c.want.left);
    EXPECT_EQ(p.top, c.want.top);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
    EXPECT_EQ(p.fits, c.want.fits) << c.pw << "x" << c.ph;
  }
}

// ---- the check before the first tick ---------------------------------------------

// A recording of 12 frames of 8 x 6 whose index lines run 0..11.
Bytes recording() {
  // Each picture has a white column at x = i % 8 on a background of value i, so frames differ.
  // Only frame 2 carries a cursor block, which the cursor icon damage case patches.
  std::vector<lxwrite::Record> records;
  std::vector<int> lines;
  for (int i = 0; i < 12; ++i) {
    lxwrite::Record r;
    r.bmp = lxwrite::bmp565(8, 6, [i](int x, int) { return uint16_t(x == i % 8 ? 0xFFFF : i); });
    if (i == 2) {
      r.cursorBlock = true;
      r.x = 1;
      r.y = 1;
      r.icon = lxwrite::solidIcon(0xFF0000);
    }
    records.push_back(r);
    lines.push_back(i);
  }
  lxwrite::Header h;
  h.width = 8;
  h.height = 6;
  return lxwrite::build(h, records, lines, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n");
}

void set32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// The 32-bit index length sits 44 bytes before the file's end, right after the index text.
int32_t indexLength(const Bytes& b) { return get32(b, b.size() - 44); }
// The file offset of frame `frame`, read from the index text.
std::size_t recordOffset(const Bytes& b, int frame) {
  const std::size_t at = b.size() - 44 - std::size_t(indexLength(b));
  std::string text(b.begin() + long(at), b.end() - 44);
  std::size_t pos = 0;
  // Each pass moves past one CRLF, so pos lands at the start of the line numbered frame. stoul
  // then reads its digits and stops at the \r.
  for (int i = 0; i < frame; ++i) pos = text.find("\r\n", pos) + 2;
  return std::stoul(text.substr(pos));
}
// Rewrites every digit of frame `frame`'s index line to `digit`.
void setIndexDigits(Bytes& b, int frame, char digit) {
  std::size_t pos = b.size() - 44 - std::size_t(indexLength(b));
  // Skips whole lines by their \n, then overwrites up to the \r, so the line keeps its length and
  // no other byte moves.
  for (int i = 0; i < frame; ++i)
    while (b[pos++] != '\n') {
    }
  for (; b[pos] != '\r'; ++pos) b[pos] = uint8_t(digit);
}

struct Read {
  int rc;
  AnsiString message;
  int frameCount;
  int mouseLines;
};
// An empty vector writes nothing, leaving a zero-length stream. The counts are read back even when
// the source is refused.
Read check(const Bytes& bytes, int start = 0, int end = 0) {
  TMemoryStream s;
  if (!bytes.empty()) s.Write(bytes.data(), int(bytes.size()));
  TrialPlaySource source;
  Read r;
  r.rc = readTrialPlaySource(s, start, end, source, r.message);
  r.frameCount = source.frameCount;
  r.mouseLines = source.mouse.Count();
  return r;
}

TEST(TrialPlaySource, AWholeRecordingIsReadWithBothLists) {
  const Read r = check(recording());
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.frameCount, 12);
  EXPECT_EQ(r.mouseLines, 8);
  EXPECT_TRUE(r.message.IsEmpty());
}

TEST(TrialPlaySource, ADamagedRecordingIsRefusedBeforeAnyTickWithOneMessage) {
  const Bytes good = recording();
  const std::size_t frameLenAt = good.size() - 44;
  const std::size_t mouseLenAt = good.size() - 48 - std::size_t(indexLength(good));
  // The patched header fields are the frame count at byte 12, the width at 4 and the height at 8,
  // and 0x80000000 and 0xFFFFFFFF read as negative. In a record, the image length is 4 bytes in
  // and the cursor icon length is 12 bytes in. The last two cases leave the bytes whole and refuse
  // only the range.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    int start, end;
  } cases[] = {
      {"empty file", [](Bytes& b) { b.clear(); }, 0, 0},
      {"shorter than the header", [](Bytes& b) { b.resize(30); }, 0, 0},
      {"frame count beyond the index", [](Bytes& b) { set32(b, 12, 13); }, 0, 0},
      {"frame count zero", [](Bytes& b) { set32(b, 12, 0); }, 0, 0},
      {"frame count negative", [](Bytes& b) { set32(b, 12, 0x80000000u); }, 0, 0},
      {"width zero", [](Bytes& b) { set32(b, 4, 0); }, 0, 0},
      {"height huge", [](Bytes& b) { set32(b, 8, 0x7FFFFFFF); }, 0, 0},
      {"index length past the start", [&](Bytes& b) { set32(b, frameLenAt, 0x7FFFFFF0); }, 0, 0},
      {"index length negative", [&](Bytes& b) { set32(b, frameLenAt, 0xFFFFFFFFu); }, 0, 0},
      {"mouse list length past the start", [&](Bytes& b) { set32(b, mouseLenAt, 0x7FFFFFF0); }, 0, 0},
      {"mouse list length negative", [&](Bytes& b) { set32(b, mouseLenAt, 0xFFFFFFF0u); }, 0, 0},
      {"index line not a number", [](Bytes& b) { setIndexDigits(b, 7, 'x'); }, 0, 0},
      {"index line past the end", [](Bytes& b) { setIndexDigits(b, 11, '9'); }, 0, 0},
      {"image length past the end",
       [](Bytes& b) { set32(b, recordOffset(b, 11) + 4, 0x7FFFFFF0); }, 0, 0},
      {"cursor icon length past the end",
       [](Bytes& b) { set32(b, recordOffset(b, 2) + 12, 0x7FFFFFF0); }, 0, 0},
      {"damaged frame inside the range",
       [](Bytes& b) { set32(b, recordOffset(b, 6) + 4, 0x7FFFFFF0); }, 5, 10},
      {"range start past the last frame", [](Bytes&) {}, 12, 0},
      {"range start negative", [](Bytes&) {}, -1, 0},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    const Read r = check(b, c.start, c.end);
    EXPECT_EQ(r.rc, -1) << c.name;
    EXPECT_EQ(r.message, "不能识别此lx文件,可能是版本过旧或不是录像文件") << c.name;
  }
}

// Only the frames a range plays are checked: damage after its end does not
// refuse it.
TEST(TrialPlaySource, DamageOutsideTheRangeIsNotPlayedAndNotRefused) {
  // Frame 10 is damaged. The range 5 to 10 draws only 6 to 9, so it passes, while the whole
  // recording reaches frame 10 and is refused.
  Bytes b = recording();
  set32(b, recordOffset(b, 10) + 4, 0x7FFFFFF0);
  EXPECT_EQ(check(b, 5, 10).rc, 1);
  EXPECT_EQ(check(b, 0, 0).rc, -1);
}

}  // namespace
