// EXE recordings turned into .lx recordings, read back by the .lx checker
// and compared with the EXE checker's replay of the source: every frame a
// whole picture equal to the replay, every cursor block with its icon in
// full, the mouse list unchanged, the header's frame count the frames
// written (also after a stop), and a JPEG EXE taken to .lx and back to an
// EXE by the generator replays as the .lx does.
#include <gtest/gtest.h>

#include "ExeFromLx.h"
#include "ExeToLx.h"
#include "exe_fixtures.h"
#include "exe_scene.h"
#include "lx_checker.h"

namespace {

struct Converted {
  ExeConversionResult result;
  Bytes lx;
  std::vector<std::string> messages;
};

Converted convert(const Bytes& exe, int stopAt = -1) {
  Converted c;
  SpanSource src(exe);
  ExeRecording r;
  EXPECT_TRUE(r.open(src));
  TMemoryStream out;
  exefix::RecordingHost host;
  c.result = writeLxFromExe(r, out, host, [&](int n, int) { return n != stopAt; });
  c.lx = out.Bytes();
  c.messages = host.said;
  return c;
}

// The frames of an .lx as the checker decodes them (its index lines in order).
std::vector<execheck::Picture> lxPictures(const lxcheck::ParsedLx& p) {
  std::vector<execheck::Picture> out;
  for (const std::string& line : p.frameLines)
    for (const lxcheck::Record& r : p.records)
      if (std::to_string(r.offset) == line) out.push_back(execheck::decodeImage(r.image, 3));
  return out;
}

}  // namespace

TEST(ExeToLx, FramesCursorsAndListsAsRecorded) {
  struct Case {
    const char* what;
    scene::Recipe r;
  } cases[5];
  cases[0].what = "word layout, sound after";
  cases[0].r.soundPacking = 1;
  cases[1].what = "zlib type 2, sound first, key frame";
  cases[1].r.codec = 2;
  cases[1].r.soundPacking = 2;
  cases[1].r.soundFirst = true;
  cases[1].r.keyFrame = 3;
  cases[2].what = "updates outside the picture, colour-level image";
  cases[2].r.outside = true;
  cases[2].r.colourLevel = true;
  cases[3].what = "no cursor, no mouse list";
  cases[3].r.cursor = false;
  cases[3].r.mouse = "";
  cases[4].what = "one frame";
  cases[4].r.frames = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes exe = scene::build(c.r);
    const std::vector<execheck::Picture> want = scene::pictures(exe, c.r.soundFirst);
    ASSERT_EQ(int(want.size()), c.r.frames);
    const Converted got = convert(exe);
    ASSERT_EQ(got.result.status, ExeConversionStatus::Done);
    EXPECT_EQ(got.result.framesWritten, c.r.frames);
    const lxcheck::ParsedLx lx = lxcheck::parseLx(got.lx);
    EXPECT_EQ(lx.header[1], c.r.w);
    EXPECT_EQ(lx.header[3], c.r.frames);
    EXPECT_EQ(lx.header[5], c.r.msPerFrame);
    EXPECT_EQ(lx.header[9], c.r.cursor ? 1 : 0);
    EXPECT_EQ(lx.mouseText, c.r.mouse);
    ASSERT_EQ(lx.records.size(), std::size_t(c.r.frames));
    ASSERT_EQ(lx.frameLines.size(), std::size_t(c.r.frames));
    EXPECT_EQ(lx.frameLines[0], "40");
    const std::vector<execheck::Picture> pictures = lxPictures(lx);
    for (int n = 0; n < c.r.frames; ++n) {
      EXPECT_EQ(pictures[std::size_t(n)].px, want[std::size_t(n)].px) << "frame " << n;
      const lxcheck::Record& rec = lx.records[std::size_t(n)];
      EXPECT_EQ(rec.flag, c.r.cursor ? 1 : 0);
      if (!c.r.cursor) continue;
      EXPECT_EQ(rec.x, scene::cursorX(n));
      EXPECT_EQ(rec.y, scene::cursorY(n));
      EXPECT_EQ(rec.icon, scene::icon(n)) << "the icon in use, in full, at frame " << n;
    }
  }
}

TEST(ExeToLx, AStoppedRunIsAFinishedRecordingOfTheFramesWritten) {
  scene::Recipe r;
  r.frames = 6;
  const Bytes exe = scene::build(r);
  const Converted got = convert(exe, 4);
  ASSERT_EQ(got.result.status, ExeConversionStatus::Stopped);
  EXPECT_EQ(got.result.framesWritten, 4);
  const lxcheck::ParsedLx lx = lxcheck::parseLx(got.lx);
  EXPECT_EQ(lx.header[3], 4);
  EXPECT_EQ(lx.frameLines.size(), 4u);
  EXPECT_EQ(lx.records.size(), 4u);
}

TEST(ExeToLx, AFrameThatDoesNotDecodeFails) {
  scene::Recipe r;
  exewrite::Recipe e = scene::recipe(r);
  e.frames[2].updates.push_back({0, 0, 4, 4, Bytes(12, 0x55)});
  const Converted got = convert(exewrite::build(e));
  EXPECT_EQ(got.result.status, ExeConversionStatus::Failed);
}

TEST(ExeToLx, AJpegRecordingToLxAndBackReplaysAsTheLx) {
  scene::Recipe r;
  r.codec = 0;
  r.frames = 4;
  const Bytes exe = scene::build(r);
  const Converted lxMade = convert(exe);
  ASSERT_EQ(lxMade.result.status, ExeConversionStatus::Done);
  const lxcheck::ParsedLx lx = lxcheck::parseLx(lxMade.lx);
  const std::vector<execheck::Picture> lxFrames = lxPictures(lx);
  // The .lx holds what the JPEG frames decode to, within JPEG's error.
  const std::vector<execheck::Picture> want = scene::pictures(exe);
  for (std::size_t n = 0; n < want.size(); ++n) {
    int far = 0;
    for (std::size_t i = 0; i < want[n].px.size(); ++i) {
      const uint32_t a = framecheck::from565(want[n].px[i]), b = framecheck::from565(lxFrames[n].px[i]);
      for (int s = 0; s < 24; s += 8) far += std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24;
    }
    EXPECT_EQ(far, 0) << "frame " << n;
  }
  // Back to an EXE of lossless images: it replays as the .lx.
  ExeFromLxOptions o;
  o.keyFrameInterval = 2;
  o.msPerFrame = 100;
  o.playSettings.imageCodec = 3;
  const exefix::Made back = exefix::make(lxMade.lx, o);
  ASSERT_EQ(back.result.status, ExeFromLxStatus::Done);
  const std::vector<execheck::Picture> again = scene::pictures(back.file);
  ASSERT_EQ(again.size(), lxFrames.size());
  for (std::size_t n = 0; n < again.size(); ++n) EXPECT_EQ(again[n].px, lxFrames[n].px) << "frame " << n;
}
