// The EXE dubbing's new file, read back by the layout table's checker
// (exe_checker.h): whatever the source's sound (before the pictures, after
// them, none) and packing, the new file is the stub, the picture part byte
// for byte, the new WAV packed with the packing asked for, then the lists,
// the settings with that packing and noise removal 0, and the trailer over
// the new stub. Damaged sources, unknown packings and a closed progress
// window leave no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "ExeDub.h"
#include "SysUtils.h"
#include "exe_scene.h"

namespace {

class RecordingHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
  std::vector<std::string> said;
};

struct Dub {
  TempDir dir;
  RecordingHost host;
  ExeDubJob job;
  int cancelAt = -1;

  Dub(const Bytes& source, const Bytes& wav) {
    writeAll(dir.file("src.exe"), source);
    writeAll(dir.file("play.dat"), Bytes(100, 'P'));
    writeAll(dir.file("new.wav"), wav);
    job.sourcePath = dir.path("src.exe");
    job.targetPath = exeDubTempExe(dir.path(""));
    job.stubPath = dir.path("play.dat");
    job.wavPath = dir.path("new.wav");
  }
  ExeRewriteStatus go() {
    ExeJobProgress progress;
    progress.step = [&](int position) { return position != cancelAt; };
    return buildDubbedExe(job, host, progress);
  }
  bool written() const { return std::filesystem::exists(dir.file("exepyls1.exe")); }
  Bytes out() const { return readAll(dir.file("exepyls1.exe")); }
};

// The picture part of a parsed EXE: from H to the end of its last frame.
Bytes picturePart(const Bytes& file, const execheck::ParsedExe& p) {
  const execheck::Frame& last = p.frames.back();
  return execheck::slice(file, p.pictures, last.offset + last.size - p.pictures);
}

}  // namespace

TEST(ExeDub, TheNewSoundFollowsTheUnchangedPicturesWhereverTheOldOneLay) {
  struct Case {
    const char* name;
    int sourcePacking;  // 0: no sound
    bool soundFirst;
    int packing;
  } cases[] = {
      {"sound before, to raw", 2, true, 1},
      {"sound after, to zlib", 1, false, 2},
      {"no sound, to zlib", 0, false, 2},
      {"no sound, to raw", 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::Recipe r;
    r.frames = 6;
    r.keyFrame = 3;
    r.soundPacking = c.sourcePacking;
    r.soundFirst = c.soundFirst;
    r.wavBytes = 4000;
    Bytes source = scene::build(r);
    source[source.size() - 224 + 100] = 1;  // its sound was cleaned: the new one is not
    Bytes wav = exewrite::wav(250000, 16, 22050);  // more than two zlib chunks
    for (std::size_t i = 44; i < wav.size(); ++i) wav[i] = uint8_t(i * 7 + i / 300);
    Dub run(source, wav);
    run.job.packing = c.packing;
    ASSERT_EQ(run.go(), ExeRewriteStatus::Done);
    EXPECT_TRUE(run.host.said.empty());
    const Bytes out = run.out();
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    const execheck::ParsedExe s = execheck::parseExe(source, false, !c.soundFirst);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(p.stub, 100u);
    EXPECT_EQ(execheck::slice(out, 0, 100), Bytes(100, 'P'));
    EXPECT_EQ(picturePart(out, p), picturePart(source, s)) << "the picture part byte for byte";
    EXPECT_LT(p.dataStart, 0) << "pictures, then sound";
    EXPECT_EQ(std::size_t(-p.dataStart), p.pictures + picturePart(out, p).size());
    EXPECT_EQ(p.soundCodec, c.packing);
    EXPECT_EQ(execheck::unpackSound(out, p), wav);
    EXPECT_EQ(p.mouseText, s.mouseText);
    EXPECT_EQ(p.frameListText, s.frameListText);
    const std::size_t settings = out.size() - 224, was = source.size() - 224;
    EXPECT_EQ(get32(out, settings + 100), 0) << "denoise";
    for (std::size_t at = 0; at < 180; at += 4) {
      if (at != 84 && at != 100) {
        EXPECT_EQ(get32(out, settings + at), get32(source, was + at)) << "settings +" << at;
      }
    }
    EXPECT_EQ(std::size_t(get32(out, out.size() - 44 + 28)), 100u) << "playerSize";
  }
}

TEST(ExeDub, FailuresAndCancelsLeaveNoFile) {
  scene::Recipe r;
  r.soundPacking = 1;
  r.bigImages = true;  // a picture part of several 10,000-byte blocks
  r.w = 160;
  r.h = 120;
  r.frames = 8;
  const Bytes good = scene::build(r);
  Bytes truncated(good.begin(), good.end() - 50);
  Bytes badList = good;
  const std::size_t listLength = badList.size() - 228;
  for (int i = 0; i < 4; ++i) badList[listLength + i] = 0x7F;
  struct Case {
    const char* name;
    Bytes source;
    int packing;
    int cancelAt;
    ExeRewriteStatus want;
    const char* said;
  } cases[] = {
      {"no trailer", truncated, 1, -1, ExeRewriteStatus::Damaged, "此EXE文件格式不能识别,"},
      {"list length past the start", badList, 1, -1, ExeRewriteStatus::Damaged, "此EXE文件格式不能识别,"},
      {"unknown packing", good, 9, -1, ExeRewriteStatus::Failed, "压缩声音文件失败"},
      {"progress window closed", good, 1, 1, ExeRewriteStatus::Cancelled, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dub run(c.source, exewrite::wav(3000));
    run.job.packing = c.packing;
    run.cancelAt = c.cancelAt;
    EXPECT_EQ(run.go(), c.want);
    EXPECT_FALSE(run.written());
    if (c.said) {
      bool found = false;
      for (const std::string& s : run.host.said) found = found || s.find(c.said) != std::string::npos;
      EXPECT_TRUE(found) << c.said;
    }
  }
  // A WAV that is not there fails the packing the same way.
  Dub missing(good, exewrite::wav(3000));
  missing.job.wavPath = missing.dir.path("none.wav");
  EXPECT_EQ(missing.go(), ExeRewriteStatus::Failed);
  EXPECT_FALSE(missing.written());
}

TEST(ExeDub, TheTimerAsksForTheEndOnce) {
  DubTicks t;
  t.start(3);
  std::string ends;
  for (int i = 0; i < 8; ++i) ends += t.tick() ? '1' : '0';
  EXPECT_EQ(ends, "00100000");
  t.start(0);  // an empty recording still ends
  EXPECT_TRUE(t.tick());
  EXPECT_FALSE(t.tick());
}

TEST(ExeDub, TheGateRefusesWhatTheRebuildCannotTake) {
  struct Case {
    int version, protection, playerSize;
    const char* want;  // "" to open the form
    const char* asked;  // the probes asked, in order
  } cases[] = {
      {-1, 0, 900, "此EXE不是最新版的录像文件，不能使用此功能", "v"},
      {5, 0, 900, "此EXE不是最新版的录像文件，不能使用此功能", "v"},
      {108, 0, 900, "此EXE是合成多节EXE，不能使用此功能", "v"},
      {8, 1, 900, "此EXE已经加密过，无法进行编辑", "vp"},
      {8, 2, 900, "此EXE已经加密过，无法进行编辑", "vp"},
      {8, 0, 800, "请先使用 升级EXE播放器 功能对此文件进行升级,再对升级后文件进行配音", "vps"},
      {8, 0, 900, "", "vps"},
  };
  for (const Case& c : cases) {
    std::string asked;
    ExeDubProbes probes;
    probes.version = [&] { asked += 'v'; return c.version; };
    probes.protection = [&] { asked += 'p'; return c.protection; };
    probes.playerSize = [&] { asked += 's'; return c.playerSize; };
    EXPECT_EQ(exeDubRefusal(probes, 900).str(), c.want) << c.version << " " << c.protection << " " << c.playerSize;
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(ExeDub, OnlyAWavWithABlockAlignmentIsOpenedAsAStream) {
  TempDir dir;
  Bytes good = exewrite::wav(100);
  Bytes zeroAlign = good;
  zeroAlign[32] = zeroAlign[33] = 0;
  Bytes noData(good.begin(), good.begin() + 36);
  Bytes notRiff = good;
  notRiff[0] = 'X';
  struct Case {
    const char* name;
    Bytes bytes;
    bool want;
  } cases[] = {{"plain", good, true}, {"block align 0", zeroAlign, false}, {"no data chunk", noData, false},
               {"not RIFF", notRiff, false}};
  for (const Case& c : cases) {
    writeAll(dir.file("w.wav"), c.bytes);
    EXPECT_EQ(wavOpensAsStream(dir.path("w.wav")), c.want) << c.name;
  }
  EXPECT_FALSE(wavOpensAsStream(dir.path("none.wav")));
}
