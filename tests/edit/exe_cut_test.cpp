// The EXE cut editor's frames and the cut, read back by the EXE checker:
// any frame rebuilt equals the replay from frame 0 (overlapping rectangles
// pruned, rectangles past the edges, key frames that hold no icon, JPEG),
// with the cursor position and the icon in force; the cut replays as the
// source's frames head .. tail, its key-frame list by the rule (a whole
// picture and, with cursors, an icon), its mouse events renumbered, its
// sound sliced; refusals, damage, a sound slice that cannot be written and
// cancels leave no output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ExeCut.h"
#include "LxCut.h"
#include "ExeFrameViewer.h"
#include "SysUtils.h"
#include "WavSlice.h"
#include "../convert/exe_scene.h"
#include "edit_fixtures.h"

namespace {

// Converts a bitmap to a checker picture by copying it and setting the copy to 16 bits a pixel, so
// the bitmap passed in keeps its format. Each pixel is read as two little-endian bytes of its scan
// line, and the pixels are pushed row by row.
execheck::Picture as565(const TBitmap& b) {
  TBitmap copy;
  copy.Assign(b);
  copy.SetPixelFormat(pf16bit);
  execheck::Picture p;
  p.w = copy.Width();
  p.h = copy.Height();
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) p.px.push_back(uint16_t(copy.ScanLine(y)[2 * x] | copy.ScanLine(y)[2 * x + 1] << 8));
  return p;
}

// The icon in force at frame n of a scene: stored at frames 0 and 3.
Bytes iconAt(int n) { return scene::icon(n < 3 ? 0 : 3); }

struct Cut {
  EditResult result;
  std::vector<std::string> said;
};

}  // namespace

// Four scene recipes are each opened and compared, frame by frame, against the checker's replay of
// the same bytes. When the recipe has cursors, each frame's cursor x and icon are checked, and the
// cursor must be hidden only at frame 2. Without cursors it is never shown. The host must never be
// told anything.
TEST(ExeFrameViewer, EveryFrameAsTheReplayShowsIt) {
  struct Case {
    const char* what;
    scene::Recipe r;
  } cases[4];
  cases[0].what = "one key frame";
  cases[0].r.frames = 9;
  cases[1].what = "a second key frame without icon bytes";
  cases[1].r.frames = 9;
  cases[1].r.keyFrame = 5;
  cases[1].r.outside = true;
  cases[2].what = "JPEG, key frame at 2";
  cases[2].r.frames = 7;
  cases[2].r.codec = 0;
  cases[2].r.keyFrame = 2;
  cases[3].what = "no cursor, sound first, codec 2";
  cases[3].r.frames = 6;
  cases[3].r.cursor = false;
  cases[3].r.codec = 2;
  cases[3].r.soundPacking = 1;
  cases[3].r.soundFirst = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes exe = scene::build(c.r);
    // The replay is told whether sound comes before the pictures, so both sides read the same
    // layout.
    const std::vector<execheck::Picture> want = scene::pictures(exe, c.r.soundFirst);
    SpanSource src(exe);
    editfix::Said host;
    ExeFrameViewer v(host);
    ASSERT_TRUE(v.open(src));
    // Every frame at random, then stepping from each frame to the next.
    for (int n = c.r.frames - 1; n >= 0; --n) {
      ASSERT_TRUE(v.showFrame(n));
      EXPECT_EQ(v.shownFrame(), n);
      EXPECT_EQ(as565(v.picture()).px, want[std::size_t(n)].px) << "frame " << n;
      if (c.r.cursor) {
        EXPECT_EQ(v.cursorX(), scene::cursorX(n));
        EXPECT_EQ(v.icon(), iconAt(n)) << "the icon in force at " << n;
        EXPECT_EQ(v.cursorShown(), n != 2);
      } else {
        EXPECT_FALSE(v.cursorShown());
      }
      if (n + 1 < c.r.frames) {
        ASSERT_TRUE(v.stepFrame(n + 1));
        EXPECT_EQ(as565(v.picture()).px, want[std::size_t(n + 1)].px) << "stepped to " << n + 1;
      }
    }
    // A frame number equal to the frame count is one past the last frame and must be refused.
    EXPECT_FALSE(v.showFrame(c.r.frames));
    EXPECT_TRUE(host.said.empty());
  }
}

TEST(ExeFrameViewer, UpdatesPaintedOverAreNotDecoded) {
  // Every update of a scene spans the picture's width; a full key picture
  // at frame 4 covers all before it.
  scene::Recipe r;
  r.frames = 8;
  r.keyFrame = 4;
  const Bytes exe = scene::build(r);
  SpanSource src(exe);
  SilentHost host;
  ExeFrameViewer v(host);
  ASSERT_TRUE(v.open(src));
  ASSERT_TRUE(v.showFrame(3));
  // Showing frame 3 gathers four updates, for frames 0 .. 3. Some are covered by later full-width
  // ones, so fewer are decoded.
  EXPECT_EQ(v.lastGathered(), 4);
  EXPECT_LT(v.lastDecoded(), v.lastGathered());
  ASSERT_TRUE(v.showFrame(4));
  EXPECT_EQ(v.lastDecoded(), 1) << "the key frame alone";
}

// Two kinds of damage. A key-frame list that contradicts the pictures must fail at open. A bad
// frame image must fail only the frames whose replay needs it.
TEST(ExeFrameViewer, DamageThatNoReplayShowsIsRefused) {
  scene::Recipe r;
  r.frames = 8;
  r.keyFrame = 4;
  {
    SCOPED_TRACE("a key-frame list naming frame 4's whole picture as frame 5");
    Bytes exe = scene::build(r);
    // The key list holds a frame number and an offset, each ended by CRLF. This text is frame 0's
    // offset 160 followed by frame 4's number. Index 5 is the '4', so rewriting it claims that
    // frame 4's picture belongs to frame 5.
    const std::string key = "160\r\n4\r\n";
    const auto at = std::search(exe.begin(), exe.end(), key.begin(), key.end());
    ASSERT_NE(at, exe.end());
    at[5] = '5';
    SpanSource src(exe);
    SilentHost host;
    ExeFrameViewer v(host);
    EXPECT_FALSE(v.open(src));
  }
  {
    // The image is built one row shorter than its rectangle. Open and frame 1 still succeed.
    // Reaching frame 2 by a step or a jump fails, but frame 4 replays from its own key picture and
    // never needs frame 2.
    SCOPED_TRACE("frame 2's image a row short of its rectangle");
    exewrite::Recipe e = scene::recipe(r);
    exewrite::Update& u = e.frames[2].updates.at(0);
    u.image = scene::image(r, u.left, u.top, u.right, u.bottom - 1, 2);
    const Bytes exe = exewrite::build(e);
    SpanSource src(exe);
    SilentHost host;
    ExeFrameViewer v(host);
    ASSERT_TRUE(v.open(src));
    ASSERT_TRUE(v.showFrame(1));
    EXPECT_FALSE(v.stepFrame(2));
    EXPECT_FALSE(v.showFrame(2));
    EXPECT_TRUE(v.showFrame(4)) << "the key frame after it";
  }
}

TEST(ExeCut, ReplaysAsTheSourcesFramesHeadToTail) {
  struct Case {
    const char* what;
    scene::Recipe r;
    int head, tail;
    std::vector<int> keys;  // new frame numbers listed as key frames
  } cases[4];
  cases[0].what = "head between key frames; a key frame with its icon inside";
  cases[0].r.frames = 9;
  cases[0].r.keyFrame = 3;
  cases[0].head = 1;
  cases[0].tail = 6;
  cases[0].keys = {0, 2};
  cases[1].what = "a whole picture without icon is no key frame";
  cases[1].r.frames = 9;
  cases[1].r.keyFrame = 5;
  cases[1].r.outside = true;
  cases[1].head = 4;
  cases[1].tail = 8;
  cases[1].keys = {0};
  cases[2].what = "no cursor: the whole picture is enough";
  cases[2].r.frames = 9;
  cases[2].r.keyFrame = 5;
  cases[2].r.cursor = false;
  cases[2].r.codec = 1;
  cases[2].head = 2;
  cases[2].tail = 7;
  cases[2].keys = {0, 3};
  cases[3].what = "JPEG, the smallest cut";
  cases[3].r.frames = 5;
  cases[3].r.codec = 0;
  cases[3].head = 3;
  cases[3].tail = 4;
  cases[3].keys = {0};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Events are placed at frame 0, at head, at tail and at tail + 1. The cut keeps only head and
    // tail, renumbered from head. For head 1 and tail 6, the events at 1 and 6 become 0 and 5, and
    // the events at 0 and 7 are dropped.
    c.r.mouse = editfix::event(0) + editfix::event(c.head, 1) + editfix::event(c.tail, 2) + editfix::event(c.tail + 1, 3);
    const Bytes exe = scene::build(c.r);
    writeAll(dir.file("a.exe"), exe);
    writeAll(dir.file("play.dat"), Bytes(777, 'P'));
    ExeCutRequest q;
    q.source = dir.path("a.exe");
    q.head = c.head;
    q.tail = c.tail;
    q.target = dir.path("cut.exe");
    q.stubPath = dir.path("play.dat");
    // The player size given in the template must match the 777-byte stub file, and the parsed stub
    // length must report it back.
    q.templ.playerSize = 777;
    editfix::Said host;
    ASSERT_EQ(cutExeRecording(q, host), EditResult::Done);
    EXPECT_TRUE(host.said.empty());
    const Bytes out = readAll(dir.file("cut.exe"));
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.stub, 777u);
    // Without sound dataStart is 0. In the sound test it is negative, because the sound follows
    // the pictures.
    EXPECT_EQ(p.dataStart, 0);
    // The range includes both ends, so head 1 and tail 6 give 6 frames.
    EXPECT_EQ(p.header[3], c.tail - c.head + 1);
    const std::vector<execheck::Picture> want = scene::pictures(exe), got = execheck::replay(p);
    ASSERT_EQ(int(got.size()), c.tail - c.head + 1);
    for (int i = 0; i < int(got.size()); ++i) {
      // New frame i must equal source frame head + i.
      const execheck::Picture &g = got[std::size_t(i)], &w = want[std::size_t(c.head + i)];
      ASSERT_EQ(g.px.size(), w.px.size());
      // Codecs other than JPEG are lossless, so their pixels must match exactly.
      if (c.r.codec != 0) {
        EXPECT_EQ(g.px, w.px) << "new frame " << i;
        continue;
      }
      // JPEG: frame 0 is the head picture coded again, and what later frames
      // leave of it stays as near as the code keeps it (the scene's sharp
      // blue and white checkerboard costs a JPEG at quality 90 about 9
      // levels a channel on average).
      int64_t sum = 0;
      for (std::size_t k = 0; k < g.px.size(); ++k) {
        const uint32_t a = framecheck::from565(g.px[k]), b = framecheck::from565(w.px[k]);
        for (int sh = 0; sh < 24; sh += 8) sum += std::abs(int((a >> sh) & 255) - int((b >> sh) & 255));
      }
      // The sum covers three channels of every pixel, so it is divided by three times the pixel
      // count.
      const double mean = double(sum) / double(3 * g.px.size());
      EXPECT_LT(mean, 12.0) << "new frame " << i;
    }
    if (c.r.cursor) {
      // The cut's frame 0 carries the head's cursor position and the icon in force there. Head 1
      // in the first case gives frame 0's icon; head 4 in the second gives frame 3's.
      EXPECT_EQ(p.frames[0].cursorX, scene::cursorX(c.head));
      EXPECT_EQ(p.frames[0].icon, iconAt(c.head)) << "the icon in force at the head";
    }
    // The frames listed are the new frame numbers, each with its offset from the start of the
    // pictures. In the first case, key frame 3 becomes new frame 2, since head is 1. In the
    // second, source frame 5 holds no icon and is left out. In the third, with no cursors, frame 5
    // becomes 3.
    std::string keys;
    for (int k : c.keys)
      keys += std::to_string(k) + "\r\n" + std::to_string(p.frames[std::size_t(k)].offset - p.pictures) + "\r\n";
    EXPECT_EQ(p.frameListText, keys);
    EXPECT_EQ(p.mouseText, editfix::event(0, 1) + editfix::event(c.tail - c.head, 2));
    // The 80 source bytes from offset 148 must reappear unchanged as the cut's caption.
    const Bytes caption(exe.begin() + 64 + 4 + 80, exe.begin() + 64 + 4 + 160);
    EXPECT_EQ(p.caption, caption);
  }
}

TEST(ExeCut, SoundSlicedAndPackedAfterThePictures) {
  for (int packing : {1, 2}) {
    SCOPED_TRACE(packing);
    TempDir dir;
    scene::Recipe r;
    r.frames = 8;
    r.soundPacking = packing;
    r.soundFirst = true;
    const Bytes exe = scene::build(r);
    writeAll(dir.file("a.exe"), exe);
    writeAll(dir.file("play.dat"), Bytes(100, 'P'));
    writeAll(dir.file("whole.wav"), exewrite::wav(11025, 8));
    ExeCutRequest q;
    q.source = dir.path("a.exe");
    // At 100 ms a frame, frames 3 .. 6 span 3 × 100 = 300 ms to (6 + 1) × 100 = 700 ms, the bounds
    // of the expected slice.
    q.head = 3;
    q.tail = 6;
    q.target = dir.path("cut.exe");
    q.stubPath = dir.path("play.dat");
    q.templ.playerSize = 100;
    q.soundWav = dir.path("whole.wav");
    q.cutWav = dir.path("exejqjqtmp.wav");
    editfix::Said host;
    ASSERT_EQ(cutExeRecording(q, host), EditResult::Done);
    // The temporary cut WAV must be gone once the job is done.
    EXPECT_FALSE(FileExists(q.cutWav));
    ASSERT_TRUE(sliceWavFile(q.soundWav, dir.path("want.wav"), 300, 700));
    const Bytes out = readAll(dir.file("cut.exe"));
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    // A negative dataStart marks sound placed after the pictures.
    EXPECT_LT(p.dataStart, 0);
    EXPECT_EQ(p.soundCodec, packing);
    EXPECT_EQ(execheck::unpackSound(out, p), readAll(dir.file("want.wav")));
  }
}

TEST(ExeCut, NoMouseListWhereTheRecordingHasNone) {
  TempDir dir;
  scene::Recipe r;
  r.mouse = "";
  writeAll(dir.file("a.exe"), scene::build(r));
  writeAll(dir.file("play.dat"), Bytes(64, 'P'));
  ExeCutRequest q;
  q.source = dir.path("a.exe");
  q.head = 0;
  q.tail = 3;
  q.target = dir.path("cut.exe");
  q.stubPath = dir.path("play.dat");
  q.templ.playerSize = 64;
  editfix::Said host;
  ASSERT_EQ(cutExeRecording(q, host), EditResult::Done);
  const execheck::ParsedExe p = execheck::parseExe(readAll(dir.file("cut.exe")));
  ASSERT_TRUE(p.ok);
  // An empty mouse text in the source must produce no mouse list at all, not an empty one.
  EXPECT_EQ(p.hasMouseList, 0);
}

TEST(ExeCut, RefusalsDamageAndCancelsLeaveNothing) {
  TempDir dir;
  scene::Recipe r;
  r.frames = 6;
  const Bytes exe = scene::build(r);
  writeAll(dir.file("a.exe"), exe);
  Bytes broken = exe;
  {
    // Frame 2's first update: its image length past the file.
    const std::size_t at = execheck::parseExe(exe).frames[2].offset + 12 + 4 + 16;
    broken[at + 3] = 0x40;
  }
  writeAll(dir.file("broken.exe"), broken);
  writeAll(dir.file("play.dat"), Bytes(64, 'P'));
  writeAll(dir.file("s.wav"), exewrite::wav(5000));
  ExeJobProgress stop;
  // The step returns false from position 2 onward, so the job is cancelled at its third step.
  stop.step = [](int position) { return position < 2; };
  // Each case gives the source, target, inclusive range, progress, WAV to unpack and side-file
  // name, with the messages and result expected. "A.EXE" is refused because it names a.exe apart
  // from letter case. A tail of 6 in a 6-frame recording is one past the last frame and is
  // reported as an unreadable file.
  struct Case {
    const char* what;
    std::string source, target;
    int head, tail;
    ExeJobProgress progress;
    std::string wav;
    std::vector<std::string> said;
    EditResult result;
    // The last case overrides this name with a path inside a folder that does not exist, so the
    // sound slice cannot be written.
    std::string cutWav = "cut.wav";
  } cases[] = {
      {"head = tail", "a.exe", "c.exe", 2, 2, {}, "", {kCutRangeMessage}, EditResult::Failed},
      {"the target is the source", "a.exe", "A.EXE", 0, 2, {}, "", {"无法覆盖 " + dir.file("A.EXE")},
       EditResult::Failed},
      {"the target is the unpacked sound", "a.exe", "s.wav", 0, 2, {}, "s.wav", {"无法覆盖 " + dir.file("s.wav")},
       EditResult::Failed},
      {"a tail past the frames", "a.exe", "c.exe", 0, 6, {}, "", {"此EXE文件格式不能识别," + dir.file("a.exe")},
       EditResult::Failed},
      {"a frame that does not read", "broken.exe", "c.exe", 0, 3, {}, "",
       {"此EXE文件格式不能识别," + dir.file("broken.exe")}, EditResult::Failed},
      {"closed progress window", "a.exe", "c.exe", 0, 4, stop, "s.wav", {}, EditResult::Cancelled},
      {"a sound slice that cannot be written", "a.exe", "c.exe", 0, 4, {}, "s.wav",
       {"截取声音失败," + dir.file("c.exe")}, EditResult::Failed, "no such folder/cut.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExeCutRequest q;
    q.source = dir.path(c.source);
    q.head = c.head;
    q.tail = c.tail;
    q.target = dir.path(c.target);
    q.stubPath = dir.path("play.dat");
    q.templ.playerSize = 64;
    // Cases without a WAV leave both sound paths unset, so no sound work is asked for.
    if (!c.wav.empty()) {
      q.soundWav = dir.path(c.wav);
      q.cutWav = dir.path(c.cutWav);
    }
    editfix::Said host;
    EXPECT_EQ(cutExeRecording(q, host, c.progress), c.result);
    EXPECT_EQ(host.said, c.said);
    // Whatever the outcome, every case must leave no output or slice, the source byte for byte,
    // and s.wav in place, even when the target named it.
    EXPECT_FALSE(FileExists(dir.path("c.exe")));
    EXPECT_FALSE(FileExists(dir.path("cut.wav")));
    EXPECT_EQ(readAll(dir.file("a.exe")), exe);
    EXPECT_TRUE(FileExists(dir.path("s.wav")));
  }
}
