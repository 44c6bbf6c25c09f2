// The EXE tools as whole jobs between files: damaged recordings through
// every tool as one table (cut at random points, huge counts, K past the
// end, 51 sections), each giving a message and leaving no output; an output
// named as the source in another case refused before anything is touched;
// a replaced .lx losing its old side files; the AVI job's refusal of a
// msPerFrame of 0, its codec cancel and its temporary WAV; and the jobs'
// outputs where all goes well.
#include <gtest/gtest.h>

#include <random>

#include "ExeCaptionFile.h"
#include "ExeTools.h"
#include "SysUtils.h"
#include "exe_scene.h"
#include "lx_checker.h"

namespace {

// Keeps every message a job shows, in order, so a test can compare the whole list or only the last
// one.
struct Said : FormatsHost {
  std::vector<std::string> messages;
  void showMessage(const AnsiString& t) override { messages.push_back(t.str()); }
};

// An AVI "file" of the samples written: created at begin, gone at abandon.
struct FakeAvi : ExeAviOutput {
  // Anything but Ready is returned by begin at once, before a path is stored or a file written;
  // the cancel case relies on this to leave no AVI on disk.
  Start answer = Start::Ready;
  AnsiString path, wav;
  ExeAviRate rate;
  std::vector<AviDib> samples;
  bool finished = false, soundCopied = false;
  // Stores the path, rate and WAV name the job passes, then writes the first sample's format bytes
  // to that path, so a real file exists that abandon must remove and leftovers would otherwise
  // find.
  Start begin(const AnsiString& p, const AviDib& first, const ExeAviRate& r, int, int,
              const AnsiString& w) override {
    if (answer != Start::Ready) return answer;
    path = p;
    rate = r;
    wav = w;
    writeAll(p.str(), first.format);
    return Start::Ready;
  }
  bool write(const AviDib& s) override {
    samples.push_back(s);
    return true;
  }
  // Records whether the WAV named at begin exists at this moment; whether the job removes it
  // afterwards is checked separately against the options' tempWav.
  ExeJobResult copySound() override {
    soundCopied = FileExists(wav);
    return ExeJobResult::Done;
  }
  bool finish() override { return finished = true; }
  // Deletes only the path stored by begin; if begin returned early, path is empty and nothing on
  // disk is touched.
  void abandon() override { DeleteFile(path); }
};

// Every file of the folder but the source and the stub.
std::vector<std::string> leftovers(const TempDir& dir) {
  // An empty result means the job left no output, temporary WAV or partial file in the folder.
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir.folder())) {
    const std::string name = e.path().filename().string();
    if (name != "src.exe" && name != "play.dat") out.push_back(name);
  }
  return out;
}

// b is taken by value, so the caller's bytes stay whole and each case damages its own copy with
// one little-endian 32-bit value.
Bytes damagedAt(Bytes b, std::size_t at, int32_t v) {
  putI32(&b[at], v);
  return b;
}

}  // namespace

TEST(ExeTools, DamagedRecordingsThroughEveryTool) {
  scene::Recipe r;
  r.soundPacking = 2;
  r.frames = 5;
  const Bytes good = scene::build(r);
  // The 4 bytes at S are the ones the K cases overwrite; header fields are damaged at offsets
  // counted from H, just after them.
  const std::size_t S = r.stubSize, H = S + 4;
  const execheck::ParsedExe p = execheck::parseExe(good);
  ASSERT_TRUE(p.ok);
  std::vector<std::pair<std::string, Bytes>> cases;
  // A fixed seed, so the six cut points are the same on every run.
  std::mt19937 random(20);
  for (int i = 0; i < 6; ++i) {
    // random() % (size - 1) gives 0 to size - 2, so each cut keeps 1 to size - 1 bytes: never
    // empty, never the whole file.
    const std::size_t cut = random() % (good.size() - 1) + 1;
    cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + long(cut))});
  }
  cases.push_back({"huge frame count", damagedAt(good, H + 12, 0x7FFFFFFF)});
  // Frame 0's image length field: 12 bytes past the frame's offset, plus the icon's bytes.
  const std::size_t image0 = p.frames[0].offset + 12 + std::size_t(p.frames[0].iconLength);
  cases.push_back({"huge image length", damagedAt(good, image0, 0x7FFFFFF0)});
  cases.push_back({"huge icon length", damagedAt(good, p.frames[0].offset + 8, 0x40000000)});
  cases.push_back({"huge update image", damagedAt(good, p.frames[1].offset + 12 + 4 + 16, 0x7FFFFFFF)});
  cases.push_back({"K past the end", damagedAt(good, S, -int32_t(good.size() + 100))});
  cases.push_back({"K inside the stub", damagedAt(good, S, 8)});
  // Writes the whole file's size into the field 28 bytes into the last 44 bytes.
  cases.push_back({"stub size past the end", damagedAt(good, good.size() - 44 + 28, int32_t(good.size()))});
  cases.push_back({"frame list length past the start", damagedAt(good, good.size() - 228, 0x7FFFFFFF)});
  cases.push_back({"msPerFrame 0", damagedAt(good, H + 20, 0)});
  std::vector<Bytes> many(51, good);
  // 51 copies of the good recording, each behind an S-byte stub.
  cases.push_back({"51 sections", exewrite::buildMulti(Bytes(S, 'S'), many, std::vector<std::size_t>(51, S))});
  Bytes multi = exewrite::buildMulti(Bytes(S, 'S'), {good, good}, {S, S});
  // Two good sections, with a table field set to the file's own size.
  cases.push_back({"section past the table", damagedAt(multi, multi.size() - 68 - 80 + 56, int32_t(multi.size()))});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    TempDir dir;
    writeAll(dir.file("src.exe"), c.second);
    writeAll(dir.file("play.dat"), Bytes(77, 'P'));
    const AnsiString src = dir.path("src.exe");
    // Only the AVI job is expected to refuse a msPerFrame of 0; for that file the other tools are
    // skipped.
    const bool avi = c.first != "msPerFrame 0";  // the other tools take it
    struct Tool {
      const char* name;
      std::function<ExeJobResult(Said&)> run;
    };
    FakeAvi fake;
    ExeToAviOptions o;
    o.expansion = 2;
    // The temporary WAV lies inside the test folder, so leftovers would report it if a failed AVI
    // job kept it.
    o.tempWav = dir.path("avi.wav");
    const std::vector<Tool> tools = {
        {"lx", [&](Said& h) { return exeToLxJob(src, dir.path("out.lx"), h); }},
        {"avi", [&](Said& h) { return exeToAviJob(src, dir.path("out.avi"), o, fake, nullptr, h); }},
        {"protect",
         [&](Said& h) {
           return protectExeJob(src, dir.path("p.exe"), dir.path("play.dat"), passwordProtection("x"), ExeTrailer(), h);
         }},
        {"upgrade", [&](Said& h) { return upgradeExeJob(src, dir.path("u.exe"), dir.path("play.dat"), ExeTrailer(), h); }},
    };
    for (const Tool& t : tools) {
      SCOPED_TRACE(t.name);
      if (!avi && std::string(t.name) != "avi") continue;
      Said host;
      // Every tool must fail, end with the message naming the source, leave no file beside src.exe
      // and play.dat, and keep the source byte for byte.
      EXPECT_EQ(t.run(host), ExeJobResult::Failed);
      ASSERT_FALSE(host.messages.empty());
      EXPECT_EQ(host.messages.back(), "此EXE文件格式不能识别," + src.str());
      EXPECT_EQ(leftovers(dir), std::vector<std::string>()) << "nothing left";
      EXPECT_EQ(readAll(dir.file("src.exe")), c.second);
    }
    // Caption reading must refuse the same files, except the msPerFrame 0 one.
    CustomCaption caption;
    if (avi) {
      EXPECT_FALSE(readExeCaption(src, caption));
    }
  }
}

TEST(ExeTools, ASoundThatDoesNotUnpackIsLeftOut) {
  // The pictures are whole: the .lx and the AVI are made without sound; the
  // new EXEs carry the block as it was, as they carry every sound.
  scene::Recipe r;
  r.soundPacking = 2;
  Bytes exe = scene::build(r);
  const execheck::ParsedExe p = execheck::parseExe(exe);
  // Only the first 4 bytes of the sound block are overwritten; the pictures stay whole, so the
  // jobs still finish.
  putI32(&exe[p.soundStart], 0x7FFFFFFF);
  TempDir dir;
  writeAll(dir.file("src.exe"), exe);
  Said host;
  EXPECT_EQ(exeToLxJob(dir.path("src.exe"), dir.path("out.lx"), host), ExeJobResult::Done);
  // The .lx job shows two messages yet returns Done, and writes no sound side file.
  EXPECT_EQ(host.messages, (std::vector<std::string>{"声音数据已损坏", "读取声音失败"}));
  EXPECT_FALSE(FileExists(dir.path("out1.wav")));
  FakeAvi fake;
  ExeToAviOptions o;
  o.tempWav = dir.path("t.wav");
  host.messages.clear();
  EXPECT_EQ(exeToAviJob(dir.path("src.exe"), dir.path("out.avi"), o, fake, nullptr, host), ExeJobResult::Done);
  EXPECT_EQ(host.messages.back(), "读取声音失败");
  // An empty WAV name at begin shows the AVI was started without sound, and the temporary WAV is
  // still removed.
  EXPECT_TRUE(fake.wav.IsEmpty());
  EXPECT_FALSE(FileExists(o.tempWav));
}

TEST(ExeTools, OutputsNamedAsTheSourceAreRefusedUntouched) {
  TempDir dir;
  const Bytes exe = scene::build(scene::Recipe());
  writeAll(dir.file("rec.exe"), exe);
  writeAll(dir.file("play.dat"), Bytes(77, 'P'));
  // REC.EXE differs from rec.exe only in case, and must still count as the source on any file
  // system.
  const AnsiString src = dir.path("rec.exe"), upper = AnsiString(dir.folder() + "REC.EXE");
  FakeAvi fake;
  struct Case {
    const char* what;
    std::function<ExeJobResult(Said&)> run;
    const char* message;
  } cases[] = {
      {"lx", [&](Said& h) { return exeToLxJob(src, upper, h); }, "不能覆盖原文件"},
      {"avi", [&](Said& h) { return exeToAviJob(src, upper, ExeToAviOptions(), fake, nullptr, h); }, "不能覆盖原文件"},
      {"protect",
       [&](Said& h) {
         return protectExeJob(src, upper, dir.path("play.dat"), editLockProtection(1), ExeTrailer(), h);
       },
       "不能覆盖原文件"},
      {"upgrade", [&](Said& h) { return upgradeExeJob(src, upper, dir.path("play.dat"), ExeTrailer(), h); },
       "不能覆盖原文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Said host;
    EXPECT_EQ(c.run(host), ExeJobResult::Failed);
    // The refusal is the only message, and the source is left as it was.
    EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(readAll(dir.file("rec.exe")), exe);
  }
}

TEST(ExeTools, LxJobReplacesTheOldSideFilesAndWritesItsSound) {
  TempDir dir;
  scene::Recipe r;
  r.soundPacking = 1;
  r.wavBytes = 20000;
  const Bytes exe = scene::build(r);
  writeAll(dir.file("src.exe"), exe);
  // Side files from an earlier run; the job must not keep out2.wav or out3.wav beside a new .lx.
  for (const char* old : {"out.lx", "out1.wav", "out2.wav", "out3.wav"}) writeAll(dir.file(old), Bytes(50, 'o'));
  Said host;
  int steps = 0;
  ExeJobProgress progress;
  // ++steps < 3 answers true, true, then false on the third call; the finished .lx then reports 3
  // frames.
  progress.step = [&](int) { return ++steps < 3; };  // stopped before frame 3
  EXPECT_EQ(exeToLxJob(dir.path("src.exe"), dir.path("out.lx"), host, progress), ExeJobResult::Stopped);
  // A stop through progress shows no message.
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(FileExists(dir.path("out2.wav")));
  EXPECT_FALSE(FileExists(dir.path("out3.wav")));
  const lxcheck::ParsedLx lx = lxcheck::parseLx(readAll(dir.file("out.lx")));
  EXPECT_EQ(lx.header[3], 3);
  // Side file 1: the sound fitted to the three frames written (300 ms).
  const Bytes wav = readAll(dir.file("out1.wav"));
  // A 44-byte header plus 3306 data bytes, the sound cut to the frames written; the data must
  // equal the start of the source WAV's data.
  ASSERT_EQ(wav.size(), 44u + 3306u);
  EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), exewrite::wav(20000).begin() + 44));
}

TEST(ExeTools, AviJobSamplesSoundAndCancel) {
  TempDir dir;
  scene::Recipe r;
  r.soundPacking = 2;
  r.msPerFrame = 66;
  const Bytes exe = scene::build(r);
  writeAll(dir.file("src.exe"), exe);
  ExeToAviOptions o;
  // With 66 ms frames and 3 samples each, the rate is 66/3000, i.e. 3000 / 66 ≈ 45.45 samples a
  // second, 22 ms each.
  o.expansion = 3;
  o.tempWav = dir.path("exe2avi.wav");
  FakeAvi fake;
  Said host;
  EXPECT_EQ(exeToAviJob(dir.path("src.exe"), dir.path("out.avi"), o, fake, nullptr, host), ExeJobResult::Done);
  EXPECT_TRUE(host.messages.empty());
  // The first frame gives one sample and each later frame 3: in-betweens plus the frame itself.
  EXPECT_EQ(fake.samples.size(), std::size_t(1 + (r.frames - 1) * 3));
  EXPECT_EQ(fake.rate.scale, 66u);
  EXPECT_EQ(fake.rate.rate, 3000u);
  EXPECT_TRUE(fake.soundCopied);
  EXPECT_TRUE(fake.finished);
  EXPECT_FALSE(FileExists(o.tempWav)) << "the temporary WAV goes";

  // The codec dialog cancelled: no file, no WAV.
  FakeAvi cancelled;
  // begin answers Cancelled before writing, so the job must return Cancelled, make no AVI and
  // still remove the temporary WAV.
  cancelled.answer = ExeAviOutput::Start::Cancelled;
  EXPECT_EQ(exeToAviJob(dir.path("src.exe"), dir.path("c.avi"), o, cancelled, nullptr, host), ExeJobResult::Cancelled);
  EXPECT_FALSE(FileExists(dir.path("c.avi")));
  EXPECT_FALSE(FileExists(o.tempWav));
}

TEST(ExeTools, ProtectAndUpgradeKeepTheirOutputs) {
  TempDir dir;
  scene::Recipe r;
  r.soundPacking = 1;
  const Bytes exe = scene::build(r);
  writeAll(dir.file("src.exe"), exe);
  writeAll(dir.file("play.dat"), Bytes(200, 'P'));
  Said host;
  EXPECT_EQ(protectExeJob(dir.path("src.exe"), dir.path("p.exe"), dir.path("play.dat"), editLockProtection(5),
                          ExeTrailer(), host),
            ExeJobResult::Done);
  EXPECT_EQ(upgradeExeJob(dir.path("src.exe"), dir.path("u.exe"), dir.path("play.dat"), ExeTrailer(), host),
            ExeJobResult::Done);
  EXPECT_TRUE(host.messages.empty());
  // Both new files must parse as recordings with the EXE checker.
  EXPECT_TRUE(execheck::parseExe(readAll(dir.file("p.exe"))).ok);
  EXPECT_TRUE(execheck::parseExe(readAll(dir.file("u.exe"))).ok);
  // A protected recording is not rewritten again, by either.
  EXPECT_EQ(protectExeJob(dir.path("p.exe"), dir.path("pp.exe"), dir.path("play.dat"), passwordProtection("a"),
                          ExeTrailer(), host),
            ExeJobResult::Failed);
  // Both jobs refuse a protected source with the same message and create no output.
  EXPECT_EQ(upgradeExeJob(dir.path("p.exe"), dir.path("up.exe"), dir.path("play.dat"), ExeTrailer(), host),
            ExeJobResult::Failed);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"此EXE已经加密过，无法进行编辑", "此EXE已经加密过，无法进行编辑"}));
  EXPECT_FALSE(FileExists(dir.path("pp.exe")));
  EXPECT_FALSE(FileExists(dir.path("up.exe")));
  host.messages.clear();
  // A cancelled upgrade says so and leaves nothing.
  ExeJobProgress stop;
  // The step answers false on its first call, so the upgrade stops at once, shows only its own
  // message and removes the partial file.
  stop.step = [](int) { return false; };
  EXPECT_EQ(upgradeExeJob(dir.path("src.exe"), dir.path("x.exe"), dir.path("play.dat"), ExeTrailer(), host, stop),
            ExeJobResult::Cancelled);
  EXPECT_EQ(host.messages, std::vector<std::string>{"升级被中断"});
  EXPECT_FALSE(FileExists(dir.path("x.exe")));
}

// Each job tells a stub that cannot be copied in its own words, and leaves
// nothing.
TEST(ExeTools, ProtectAndUpgradeTellAMissingStubInTheirOwnWords) {
  TempDir dir;
  writeAll(dir.file("src.exe"), scene::build(scene::Recipe()));
  const AnsiString src = dir.path("src.exe"), stub = dir.path("missing.dat");
  // A stub path that does not exist; each job names the failure differently, and only the
  // upgrade's message carries the stub and output paths.
  const struct {
    const char* what;
    std::function<ExeJobResult(Said&)> run;
    std::string message;
  } cases[] = {
      {"protect",
       [&](Said& h) { return protectExeJob(src, dir.path("p.exe"), stub, editLockProtection(1), ExeTrailer(), h); },
       "复制文件失败"},
      {"upgrade", [&](Said& h) { return upgradeExeJob(src, dir.path("u.exe"), stub, ExeTrailer(), h); },
       "拷贝文件失败," + stub.str() + "->" + dir.path("u.exe").str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Said host;
    EXPECT_EQ(c.run(host), ExeJobResult::Failed);
    EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
    // Nothing may be left behind, not even an empty output file.
    EXPECT_EQ(leftovers(dir), std::vector<std::string>());
  }
}
