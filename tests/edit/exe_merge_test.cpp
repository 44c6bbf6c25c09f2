// The EXE merge read back by the EXE checker: its replay is the inputs'
// replays in turn, frames, end markers and mouse events numbered on, a
// later input's frame 0 a whole-picture update, an input without cursors
// given (-1000, -1000) and the first cursor input's icon; the joined sound
// with silence for an input without sound, with another format, or whose
// sound does not unpack; denoise and lowQuality kept only when every input
// has them; the adding and counting rules; refusals and damage.
#include <gtest/gtest.h>

#include <new>

#include "ExeMerge.h"
#include "SysUtils.h"
#include "WavSlice.h"
#include "../convert/exe_scene.h"
#include "edit_fixtures.h"

namespace {

// Sets the playback settings' int32 at +at of a recording.
void setSetting(Bytes& exe, std::size_t at, int32_t v) {
  const std::size_t s = exe.size() - 224 + at;
  for (int i = 0; i < 4; ++i) exe[s + std::size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

struct Merge {
  EditResult result;
  std::vector<std::string> said;
  Bytes out;
};
Merge merge(const TempDir& dir, const std::vector<std::string>& names, const std::string& target = "m.exe",
            const ExeJobProgress& progress = ExeJobProgress()) {
  writeAll(dir.file("play.dat"), Bytes(90, 'P'));
  ExeMergeRequest q;
  for (const std::string& n : names) q.inputs.push_back(dir.path(n));
  EXPECT_TRUE(readExeHeaderAndSettings(q.inputs[0], q.firstHeader, q.firstSettings));
  q.target = dir.path(target);
  q.stubPath = dir.path("play.dat");
  q.templ.playerSize = 90;
  q.unpackWav = dir.path("exehcwavtmp.wav");
  q.joinedWav = dir.path("exehcallwavtmp.wav");
  editfix::Said host;
  Merge m;
  m.result = mergeExeRecordings(q, host, progress);
  m.said = host.said;
  if (FileExists(q.target)) m.out = readAll(dir.file(target));
  EXPECT_FALSE(FileExists(q.unpackWav));
  EXPECT_FALSE(FileExists(q.joinedWav));
  return m;
}

}  // namespace

TEST(ExeMerge, ReplayIsTheInputsInTurn) {
  struct Case {
    const char* what;
    bool firstCursor, secondCursor;
  } cases[] = {{"both with cursors", true, true}, {"the second without", true, false}, {"the first without", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    scene::Recipe a, b;
    a.frames = 5;
    a.cursor = c.firstCursor;
    a.caption = "first";
    b.frames = 6;
    b.keyFrame = 3;
    b.cursor = c.secondCursor;
    b.outside = true;
    b.msPerFrame = 200;  // added after the question: played at the first's rate
    b.mouse = editfix::event(4);
    const Bytes fa = scene::build(a), fb = scene::build(b);
    writeAll(dir.file("a.exe"), fa);
    writeAll(dir.file("b.exe"), fb);
    const Merge m = merge(dir, {"a.exe", "b.exe"});
    ASSERT_EQ(m.result, EditResult::Done);
    EXPECT_TRUE(m.said.empty());
    const execheck::ParsedExe p = execheck::parseExe(m.out);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.stub, 90u);
    EXPECT_EQ(p.header[3], 11);
    EXPECT_EQ(p.header[5], 100);
    EXPECT_EQ(p.header[9], 1);
    EXPECT_EQ(p.caption, Bytes(fa.begin() + 64 + 4 + 80, fa.begin() + 64 + 4 + 160));
    std::vector<execheck::Picture> want = scene::pictures(fa);
    for (const auto& pic : scene::pictures(fb)) want.push_back(pic);
    const std::vector<execheck::Picture> got = execheck::replay(p);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t n = 0; n < got.size(); ++n) EXPECT_EQ(got[n].px, want[n].px) << n;
    // The second input's frame 0: one whole-picture update numbered 5.
    ASSERT_EQ(p.frames[5].updates.size(), 1u);
    EXPECT_EQ(p.frames[5].updates[0].right, 40);
    EXPECT_EQ(p.frames[5].updates[0].bottom, 30);
    // Cursors: an input without them gets (-1000, -1000) and, at its frame
    // 0, the first cursor input's frame-0 icon.
    for (std::size_t n = 0; n < 11; ++n) {
      const bool ownCursor = n < 5 ? c.firstCursor : c.secondCursor;
      const int local = int(n < 5 ? n : n - 5);
      if (ownCursor) {
        EXPECT_EQ(p.frames[n].cursorX, scene::cursorX(local)) << n;
      } else {
        EXPECT_EQ(p.frames[n].cursorX, -1000) << n;
        EXPECT_EQ(p.frames[n].icon, local == 0 ? scene::icon(0) : Bytes()) << n;
      }
    }
    // Key frames: each input's, renumbered.
    std::string keys = "0\r\n160\r\n5\r\n" + std::to_string(p.frames[5].offset - p.pictures) + "\r\n8\r\n" +
                       std::to_string(p.frames[8].offset - p.pictures) + "\r\n";
    EXPECT_EQ(p.frameListText, keys);
    std::string events;
    if (c.firstCursor) events += a.mouse;
    if (c.secondCursor) events += editfix::event(9);
    EXPECT_EQ(p.mouseText, events);
  }
}

TEST(ExeMerge, SoundWithSilenceForTheOthers) {
  // Each input's sound is unpacked and fitted to its pictures: a WAV of
  // exactly 5 x 100 ms (5,512 bytes at 11,025 a second) stays as it is.
  struct Case {
    const char* what;
    int firstPacking, secondBits;  // 0: no sound
    bool firstDamaged;
    std::size_t silence, data;
  } cases[] = {
      {"only the second has sound", 0, 8, false, 5512, 5512},
      {"the first's sound does not unpack", 1, 8, true, 5512, 5512},
      {"the second's format differs", 1, 16, false, 0, 5512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    scene::Recipe a, b;
    exewrite::Recipe ea = scene::recipe(a), eb = scene::recipe(b);
    if (c.firstPacking) {
      ea.soundPacking = c.firstPacking;
      ea.wav = exewrite::wav(5512, 8);
    }
    eb.soundPacking = 2;
    eb.wav = exewrite::wav(c.secondBits == 8 ? 5512 : 11024, c.secondBits);
    Bytes fa = exewrite::build(ea);
    if (c.firstDamaged) {
      const execheck::ParsedExe pa = execheck::parseExe(fa);
      fa[pa.soundStart] = 0xFF;  // its byte count past the block
    }
    writeAll(dir.file("a.exe"), fa);
    writeAll(dir.file("b.exe"), exewrite::build(eb));
    const Merge m = merge(dir, {"a.exe", "b.exe"});
    ASSERT_EQ(m.result, EditResult::Done);
    const execheck::ParsedExe p = execheck::parseExe(m.out);
    ASSERT_TRUE(p.ok);
    EXPECT_LT(p.dataStart, 0) << "sound after the pictures";
    EXPECT_EQ(p.soundCodec, c.firstPacking ? c.firstPacking : 1) << "the first file's packing";
    const Bytes wav = execheck::unpackSound(m.out, p);
    if (c.secondBits == 16) {
      // The first's sound, then silence for the second's 500 ms.
      ASSERT_EQ(wav.size(), 44u + 5512 + std::size_t(silenceBytes(500, 11025)));
      EXPECT_EQ(Bytes(wav.begin() + 44, wav.begin() + 44 + 5512), Bytes(ea.wav.begin() + 44, ea.wav.end()));
      for (std::size_t i = 44 + 5512; i < wav.size(); ++i) ASSERT_EQ(wav[i], 128) << i;
      continue;
    }
    // Silence for the first's 500 ms, then the second's sound; its header.
    ASSERT_EQ(wav.size(), 44 + c.silence + c.data);
    EXPECT_TRUE(std::equal(wav.begin() + 8, wav.begin() + 40, eb.wav.begin() + 8));
    EXPECT_EQ(get32(wav, 40), int32_t(c.silence + c.data));
    EXPECT_EQ(get32(wav, 4), int32_t(c.silence + c.data + 36));
    for (std::size_t i = 44; i < 44 + c.silence; ++i) ASSERT_EQ(wav[i], 128) << i;
    EXPECT_EQ(Bytes(wav.begin() + 44 + long(c.silence), wav.end()), Bytes(eb.wav.begin() + 44, eb.wav.end()));
    const std::vector<std::string> none, unpackFailed{"声音数据已损坏", "读取声音失败"};
    EXPECT_EQ(m.said, c.firstDamaged ? unpackFailed : none);
  }
}

TEST(ExeMerge, FlagsKeptOnlyWhenEveryInputHasThem) {
  struct Case {
    int denoiseA, denoiseB, lowA, lowB;
  } cases[] = {{1, 1, 1, 0}, {0, 1, 1, 1}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    TempDir dir;
    Bytes a = scene::build(scene::Recipe()), b = a;
    setSetting(a, 100, c.denoiseA);
    setSetting(b, 100, c.denoiseB);
    setSetting(a, 104, c.lowA);
    setSetting(b, 104, c.lowB);
    writeAll(dir.file("a.exe"), a);
    writeAll(dir.file("b.exe"), b);
    const Merge m = merge(dir, {"a.exe", "b.exe"});
    ASSERT_EQ(m.result, EditResult::Done);
    EXPECT_EQ(get32(m.out, m.out.size() - 224 + 100), c.denoiseA & c.denoiseB);
    EXPECT_EQ(get32(m.out, m.out.size() - 224 + 104), c.lowA & c.lowB);
  }
}

TEST(ExeMerge, AddingCountingRefusalsAndDamage) {
  LxHeader h{};
  h.width = 40;
  h.height = 30;
  h.msPerFrame = 100;
  ExePlaySettings s;
  s.imageCodec = 3;
  LxHeader other = h;
  ExePlaySettings otherSettings = s;
  EXPECT_EQ(checkExeMergeAddition(false, h, s, other, otherSettings).kind, MergeAddCheck::Add);
  other.msPerFrame = 50;
  EXPECT_EQ(checkExeMergeAddition(false, h, s, other, otherSettings).text,
            "此EXE文件的每秒帧数和第一个文件不同，是否确认要加入?");
  other.width = 41;
  EXPECT_EQ(checkExeMergeAddition(false, h, s, other, otherSettings).text,
            "此EXE文件的图象大小和已加入的文件不一致，不能被加入");
  otherSettings.imageCodec = 0;
  EXPECT_EQ(checkExeMergeAddition(false, h, s, other, otherSettings).text,
            "此EXE文件的压缩方式和已加入的文件不一致，不能被加入");
  EXPECT_EQ(checkExeMergeAddition(true, h, s, other, otherSettings).kind, MergeAddCheck::Add);
  EXPECT_EQ(exeMergeCountRefusal(1), "必须加入两个以上的EXE文件进行合成");
  EXPECT_EQ(exeMergeCountRefusal(11), "加入的EXE文件不能超过10个");

  TempDir dir;
  const Bytes a = scene::build(scene::Recipe());
  writeAll(dir.file("a.exe"), a);
  Bytes badKeys = a;
  badKeys[badKeys.size() - 228] ^= 0x20;
  writeAll(dir.file("bad.exe"), badKeys);
  scene::Recipe big;
  big.w = 48;
  writeAll(dir.file("big.exe"), scene::build(big));
  exewrite::Recipe lossy = scene::recipe(scene::Recipe());
  Bytes l = exewrite::build(lossy);
  setSetting(l, 84, 5);
  writeAll(dir.file("lossy.exe"), l);
  ExeJobProgress stop;
  stop.step = [](int) { return false; };
  // Memory running out while the second input's pictures are read.
  writeAll(dir.file("b.exe"), a);
  ExeJobProgress exhausted;
  exhausted.relabel = [](const AnsiString& label) {
    if (label == "正在合成第2个文件") throw std::bad_alloc();
  };
  struct Case {
    std::vector<std::string> names;
    std::string target;
    ExeJobProgress progress;
    std::vector<std::string> said;
    EditResult result;
  } cases[] = {
      {{"a.exe", "a.exe", "A.exe"}, "A.EXE", {}, {"无法覆盖 " + dir.file("A.EXE")}, EditResult::Failed},
      {{"a.exe", "bad.exe"}, "m.exe", {}, {"此EXE文件格式不能识别," + dir.file("bad.exe")}, EditResult::Failed},
      {{"a.exe", "big.exe"}, "m.exe", {}, {"此EXE文件的图象大小和已加入的文件不一致，不能被加入"}, EditResult::Failed},
      {{"a.exe", "lossy.exe"}, "m.exe", {}, {"声音是有损压缩的EXE不支持此操作"}, EditResult::Failed},
      {{"a.exe"}, "m.exe", {}, {"必须加入两个以上的EXE文件进行合成"}, EditResult::Failed},
      {{"a.exe", "a.exe"}, "m.exe", stop, {}, EditResult::Cancelled},
      {{"a.exe", "b.exe"}, "m.exe", exhausted, {"此EXE文件格式不能识别," + dir.file("b.exe")}, EditResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + c.names.back());
    const Merge m = merge(dir, c.names, c.target, c.progress);
    EXPECT_EQ(m.result, c.result);
    EXPECT_EQ(m.said, c.said);
    EXPECT_FALSE(FileExists(dir.path("m.exe")));
    EXPECT_EQ(readAll(dir.file("a.exe")), a);
  }
}
