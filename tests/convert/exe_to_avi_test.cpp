// The pictures of an AVI made from an EXE recording, without AVIFile: the
// stream's scale and rate, the in-between cursor with its hold after a
// mouse event, every sample against the checker's replay of the recording
// with the 2 x 2 solid cursor drawn where it must stand, and the
// device-independent bitmaps the AVI takes.
#include <gtest/gtest.h>

#include <cmath>

#include "ExeToAvi.h"
#include "exe_scene.h"

TEST(ExeToAvi, ScaleAndRate) {
  struct Case {
    int ms, e;
    bool ok;
    uint32_t scale, rate;
  } cases[] = {
      {100, 1, true, 1, 10},   {66, 1, true, 66, 1000}, {66, 3, true, 66, 3000}, {200, 4, true, 1, 20},
      {125, 2, true, 1, 16},   {0, 1, false, 0, 0},     {-5, 2, false, 0, 0},    {100, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    ExeAviRate r;
    EXPECT_EQ(exeAviRate(c.ms, c.e, r), c.ok) << c.ms << " " << c.e;
    if (!c.ok) continue;
    EXPECT_EQ(r.scale, c.scale) << c.ms << " " << c.e;
    EXPECT_EQ(r.rate, c.rate) << c.ms << " " << c.e;
  }
  EXPECT_EQ(exeAviSampleCount(5, 3), 13);
  EXPECT_EQ(exeAviSampleCount(1, 10), 1);
}

TEST(ExeToAvi, InBetweenCursor) {
  const ExeAviCursor from{10, 20}, to{0, 30}, hidden{-1000, -1000};
  struct Case {
    ExeAviCursor a, b;
    int g, e, hold;
    float x, y;
  } cases[] = {
      {from, to, 1, 2, 0, 5, 25},     {from, to, 1, 3, 0, 10 - 10.0f / 3, 20 + 10.0f / 3},
      {from, to, 1, 2, 1, 10, 20},    // e = 2, an event: held for one sample
      {from, to, 2, 4, 2, 10, 20},    {from, to, 3, 4, 2, 2.5f, 27.5f},
      {from, hidden, 1, 2, 0, 10, 20}, {hidden, to, 1, 2, 0, -1000, -1000},
  };
  for (const Case& c : cases) {
    const ExeAviCursor at = exeAviInBetween(c.a, c.b, c.g, c.e, c.hold);
    EXPECT_FLOAT_EQ(at.x, c.x) << c.g << "/" << c.e;
    EXPECT_FLOAT_EQ(at.y, c.y) << c.g << "/" << c.e;
  }
  // Drawn truncated towards zero: 2.5 at 2, -2.5 at -2.
  EXPECT_EQ(int(exeAviInBetween({5, -5}, {0, 0}, 1, 2, 0).x), 2);
  EXPECT_EQ(int(exeAviInBetween({-5, -5}, {0, 0}, 1, 2, 0).x), -2);
}

namespace {

// The replayed picture with the 2 x 2 cursor of colour rgb at (x, y).
execheck::Picture withCursor(execheck::Picture p, int x, int y, uint32_t rgb) {
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx)
      if (x + dx >= 0 && y + dy >= 0 && x + dx < p.w && y + dy < p.h)
        p.px[std::size_t(y + dy) * p.w + (x + dx)] = framecheck::to565(rgb);
  return p;
}

std::vector<uint16_t> pixelsOf(TBitmap& b) {
  std::vector<uint16_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(uint16_t(b.ScanLine(y)[2 * x] | b.ScanLine(y)[2 * x + 1] << 8));
  return out;
}

}  // namespace

TEST(ExeToAvi, EverySampleIsTheReplayWithItsCursor) {
  for (int e : {1, 2, 4}) {
    SCOPED_TRACE(e);
    scene::Recipe r;
    r.frames = 5;
    r.outside = true;
    r.mouse = "4\r\n5\r\n6\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";  // a click at frame 4
    const Bytes exe = scene::build(r);
    const std::vector<execheck::Picture> replay = scene::pictures(exe);
    SpanSource src(exe);
    ExeRecording rec;
    ASSERT_TRUE(rec.open(src));
    TStringList mouse;
    mouse.SetText(AnsiString(rec.mouseList.c_str()));
    SilentHost host;
    ExeAviSamples samples(rec, e, mouse, nullptr, host);
    std::vector<std::vector<uint16_t>> got;
    ASSERT_TRUE(samples.first());
    got.push_back(pixelsOf(samples.output()));
    for (int d = 1; d < r.frames; ++d)
      ASSERT_TRUE(samples.frame(d, [&](TBitmap& b) {
        got.push_back(pixelsOf(b));
        return true;
      }));
    ASSERT_EQ(int64_t(got.size()), exeAviSampleCount(r.frames, e));

    // What each sample must show, worked out here: frame D - 1's picture
    // while the cursor of D - 1's icon moves towards D's position (held for
    // e / 2 samples before frame 4, whose event the mouse list holds; not
    // moving into or out of frame 2's hidden cursor), then frame D.
    std::size_t s = 0;
    auto rgbOf = [](int n) { return n < 3 ? 0xFFFFFFu : 0x00FF00u; };
    EXPECT_EQ(got[s++], withCursor(replay[0], scene::cursorX(0), scene::cursorY(0), rgbOf(0)).px);
    for (int d = 1; d < r.frames; ++d) {
      const float cx = float(scene::cursorX(d - 1)), cy = float(scene::cursorY(d - 1));
      const float nx = float(scene::cursorX(d)), ny = float(scene::cursorY(d));
      const int hold = d == 4 ? e / 2 : 0;
      const bool moves = d != 2 && d != 3;  // frame 2 hides the cursor
      for (int g = 1; g < e; ++g) {
        float x = cx, y = cy;
        if (moves && g > hold) {
          x = cx + (nx - cx) * float(g) / float(e);
          y = cy + (ny - cy) * float(g) / float(e);
        }
        EXPECT_EQ(got[s++], withCursor(replay[d - 1], int(std::trunc(x)), int(std::trunc(y)), rgbOf(d - 1)).px)
            << "in-between " << g << " before frame " << d;
      }
      EXPECT_EQ(got[s++], withCursor(replay[d], scene::cursorX(d), scene::cursorY(d), rgbOf(d)).px) << "frame " << d;
    }
  }
}

TEST(ExeToAvi, DibsOfSixteenAndEightBits) {
  TBitmap b;
  b.SetPixelFormat(pf16bit);
  b.SetSize(3, 2);
  const uint16_t px[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      b.ScanLine(y)[2 * x] = uint8_t(px[y][x]);
      b.ScanLine(y)[2 * x + 1] = uint8_t(px[y][x] >> 8);
    }
  AviDib d;
  ASSERT_TRUE(makeAviDib(b, 16, d));
  ASSERT_EQ(d.format.size(), 40u);
  EXPECT_EQ(get32(d.format, 0), 40);
  EXPECT_EQ(get32(d.format, 4), 3);
  EXPECT_EQ(get32(d.format, 8), 2);
  EXPECT_EQ(get16(d.format, 14), 16);
  EXPECT_EQ(get32(d.format, 16), 0);  // BI_RGB: 5-5-5
  EXPECT_EQ(get32(d.format, 20), 16);
  ASSERT_EQ(d.bits.size(), 16u);      // two rows of 8 bytes, bottom row first
  const uint16_t want[2][3] = {{0x7FFF, 0x0000, 0x4210}, {0x7C00, 0x03E0, 0x001F}};
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(uint16_t(get16(d.bits, std::size_t(row) * 8 + 2 * x)), want[row][x]);

  ASSERT_TRUE(makeAviDib(b, 8, d));
  ASSERT_EQ(d.format.size(), 40u + 1024u);
  EXPECT_EQ(get16(d.format, 14), 8);
  EXPECT_EQ(get32(d.format, 32), 256);
  ASSERT_EQ(d.bits.size(), 8u);
  // Each index names a colour of the table near the pixel's own.
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 3; ++x) {
      const uint8_t i = d.bits[std::size_t(row) * 4 + x];
      const uint8_t* c = &d.format[40 + 4 * i];
      const uint32_t rgb = framecheck::from565(px[1 - row][x]);
      EXPECT_NEAR(c[2], (rgb >> 16) & 255, 40);
      EXPECT_NEAR(c[1], (rgb >> 8) & 255, 40);
      EXPECT_NEAR(c[0], rgb & 255, 70);
    }
}
