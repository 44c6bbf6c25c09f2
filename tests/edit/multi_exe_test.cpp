// Multi-section EXEs read back by the EXE checker: dataStartWord and
// playerSize rebased for the stub they follow (the rows of 100,000- and
// 120,000-byte stubs built behind 110,000 and extracted behind 105,000),
// recordings that come back byte for byte through build and extraction
// with the same stub, titles (20 of 21, cut to 51 bytes, the name up to its
// first point), the output never an input, cancels and damaged tables.
#include <gtest/gtest.h>

#include "MultiExe.h"
#include "SysUtils.h"
#include "edit_fixtures.h"
#include "exe_checker.h"
#include "../convert/exe_scene.h"

namespace {

// A recording behind a stub of `stub` bytes whose dataStartWord is `k`:
// sound first (packing 1, its WAV sized to land the pictures at k) for k >
// 0, after one frame padded to put the sound at -k for k < 0, none for 0.
Bytes withWord(std::size_t stub, int32_t k) {
  exewrite::Recipe r;
  r.stub = Bytes(stub, 'S');
  r.hasCursor = 0;
  r.hasMouseList = false;
  exewrite::Frame f;
  f.whole = Bytes(100, 7);
  if (k > 0) {
    r.soundPacking = 1;
    r.soundFirst = true;
    r.wav = exewrite::wav(std::size_t(k) - stub - 4 - 4 - 44);
  } else if (k < 0) {
    r.soundPacking = 1;
    r.wav = exewrite::wav(1000);
    f.whole = Bytes(std::size_t(-k) - stub - 4 - 160 - 4 - 4, 7);
  }
  r.frames.push_back(f);
  const Bytes b = exewrite::build(r);
  EXPECT_EQ(get32(b, stub), k);
  return b;
}

ExeTrailer templateFor(std::size_t stub) {
  ExeTrailer t;
  t.playerSize = int32_t(stub);
  return t;
}

struct Built {
  EditResult result;
  std::vector<std::string> said;
};
Built build(const TempDir& dir, const std::vector<std::string>& names, const std::string& out,
            std::size_t stub, const ExeJobProgress& progress = ExeJobProgress()) {
  writeAll(dir.file("play.dat"), Bytes(stub, 'P'));
  std::vector<MultiExeInput> inputs;
  for (const std::string& n : names) inputs.push_back({dir.path(n), sectionTitleFromPath(dir.path(n))});
  editfix::Said host;
  const EditResult r = buildMultiExe(inputs, dir.path(out), dir.path("play.dat"), templateFor(stub), host, progress);
  return {r, host.said};
}

int extract(const TempDir& dir, const std::string& multi, int index, const std::string& target, std::size_t stub,
            AnsiString& reason, const ExeJobProgress& progress = ExeJobProgress()) {
  writeAll(dir.file("play.dat"), Bytes(stub, 'Q'));
  return extractExeSection(dir.path(multi), index, dir.path(target), dir.path("play.dat"), templateFor(stub), reason,
                           progress);
}

}  // namespace

TEST(MultiExe, OffsetsRebasedForTheStub) {
  TempDir dir;
  writeAll(dir.file("a.exe"), withWord(100000, 500000));
  writeAll(dir.file("b.exe"), withWord(120000, -600000));
  writeAll(dir.file("c.exe"), withWord(64, 0));
  const Built got = build(dir, {"a.exe", "b.exe", "c.exe"}, "m.exe", 110000);
  ASSERT_EQ(got.result, EditResult::Done);
  EXPECT_TRUE(got.said.empty());
  const Bytes m = readAll(dir.file("m.exe"));
  EXPECT_TRUE(std::equal(m.begin(), m.begin() + 110000, Bytes(110000, 'P').begin()));
  const execheck::ParsedMulti p = execheck::parseMulti(m);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.playerSize, 110000);
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.formatTag, 8);
  EXPECT_EQ(p.version, 8);
  ASSERT_EQ(p.sections.size(), 3u);
  EXPECT_EQ(p.sections[0].start, 110000u);
  const int32_t words[] = {510000, -590000, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(get32(m, p.sections[i].start), words[i]) << i;
    EXPECT_EQ(p.sections[i].ownStub, 110000) << i;
    EXPECT_TRUE(execheck::parseExe(p.sections[i].asSingle, false, false).ok) << i;
  }
  EXPECT_EQ(p.sections[1].start, p.sections[0].end);

  // Extracted behind a 105,000-byte stub.
  const int32_t extracted[] = {505000, -585000, 0};
  for (int i = 0; i < 3; ++i) {
    AnsiString reason;
    ASSERT_EQ(extract(dir, "m.exe", i, "x" + std::to_string(i) + ".exe", 105000, reason), 1) << reason.str();
    const Bytes x = readAll(dir.file("x" + std::to_string(i) + ".exe"));
    EXPECT_EQ(get32(x, 105000), extracted[i]) << i;
    EXPECT_EQ(get32(x, x.size() - 44 + 28), 105000) << i;
    EXPECT_TRUE(std::equal(x.begin(), x.begin() + 105000, Bytes(105000, 'Q').begin()));
    EXPECT_TRUE(execheck::parseExe(x, false, false).ok) << i;
  }
}

TEST(MultiExe, SameStubGivesTheInputsBackByteForByte) {
  TempDir dir;
  std::vector<Bytes> inputs;
  scene::Recipe r;
  r.stubSize = 300;
  r.soundPacking = 2;
  inputs.push_back(scene::build(r));
  r.soundFirst = true;
  r.codec = 0;
  inputs.push_back(scene::build(r));
  r.soundPacking = 0;
  r.cursor = false;
  r.mouse = "";
  inputs.push_back(scene::build(r));
  for (auto& b : inputs)  // the stub play.dat will be
    std::fill(b.begin(), b.begin() + 300, uint8_t('P'));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    names.push_back("in" + std::to_string(i) + ".exe");
    writeAll(dir.file(names.back()), inputs[i]);
  }
  ASSERT_EQ(build(dir, names, "m.exe", 300).result, EditResult::Done);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    writeAll(dir.file("play.dat"), Bytes(300, 'P'));
    AnsiString reason;
    ASSERT_EQ(extractExeSection(dir.path("m.exe"), int(i), dir.path("out.exe"), dir.path("play.dat"), templateFor(300),
                                reason),
              1);
    EXPECT_EQ(readAll(dir.file("out.exe")), inputs[i]) << i;
  }
}

TEST(MultiExe, Titles) {
  EXPECT_EQ(sectionTitleFromPath("C:\\talks\\demo.part1.exe"), "demo");
  EXPECT_EQ(sectionTitleFromPath("/tmp/x/demo.part1.exe"), "demo");
  EXPECT_EQ(sectionTitleFromPath("plain"), "plain");
  EXPECT_EQ(sectionTitleFromPath("C:\\folder\\"), "");
  EXPECT_EQ(sectionTitleFromPath("C:\\a.b\\c"), "c");
  EXPECT_EQ(sectionTitleFromPath("C:\\录像\\第一节.exe"), "第一节");

  // 21 inputs: the first 20 titled, the 21st not; a long name cut to 51 bytes.
  TempDir dir;
  scene::Recipe r;
  r.frames = 1;
  const Bytes one = scene::build(r);
  std::vector<std::string> names;
  const std::string longName(60, 'n');
  for (int i = 0; i < 21; ++i) {
    names.push_back(i == 0 ? longName + ".exe" : "s" + std::to_string(i) + ".exe");
    writeAll(dir.file(names.back()), one);
  }
  ASSERT_EQ(build(dir, names, "m.exe", 64).result, EditResult::Done);
  const execheck::ParsedMulti p = execheck::parseMulti(readAll(dir.file("m.exe")));
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.count, 21);
  ASSERT_EQ(p.sections.size(), 21u);
  EXPECT_EQ(p.sections[0].title, std::string(51, 'n'));
  EXPECT_EQ(p.sections[19].title, "s19");
  EXPECT_EQ(p.sections[20].title, "");
  std::vector<AnsiString> titles;
  editfix::Said host;
  ASSERT_TRUE(listMultiExeSections(dir.path("m.exe"), titles, host));
  ASSERT_EQ(titles.size(), 21u);
  EXPECT_EQ(titles[19], "s19");
  // Room for 50: the 51st is refused when it is added.
  EXPECT_EQ(multiExeAddRefusal(49), "");
  EXPECT_EQ(multiExeAddRefusal(50), "最多只能合成50节");
}

TEST(MultiExe, RefusalsCancelsAndDamage) {
  TempDir dir;
  scene::Recipe r;
  const Bytes a = scene::build(r);
  writeAll(dir.file("a.exe"), a);
  writeAll(dir.file("b.exe"), a);
  {
    // The output is one of the inputs, in any case: refused, both intact.
    const Built got = build(dir, {"a.exe", "b.exe"}, "B.EXE", 64);
    EXPECT_EQ(got.result, EditResult::Failed);
    EXPECT_EQ(got.said, std::vector<std::string>{"保存的文件不能和被合成的EXE同名"});
    EXPECT_EQ(readAll(dir.file("b.exe")), a);
  }
  {
    // A missing input, a damaged one, a cancel: no output.
    Bytes damaged = a;
    damaged[damaged.size() - 228] ^= 0x40;  // the key-frame list's length
    writeAll(dir.file("d.exe"), damaged);
    ExeJobProgress stop;
    stop.step = [](int position) { return position < 1; };
    struct Case {
      std::vector<std::string> names;
      ExeJobProgress progress;
      std::string said;
      EditResult result;
    } cases[] = {
        {{"a.exe", "none.exe"}, {}, "打开文件失败," + dir.file("none.exe"), EditResult::Failed},
        {{"a.exe", "d.exe"}, {}, "此EXE文件格式不能识别," + dir.file("d.exe"), EditResult::Failed},
        {{"a.exe", "b.exe"}, stop, "合成被中断", EditResult::Cancelled},
    };
    for (const Case& c : cases) {
      const Built got = build(dir, c.names, "m.exe", 64, c.progress);
      EXPECT_EQ(got.result, c.result) << c.said;
      EXPECT_EQ(got.said, std::vector<std::string>{c.said});
      EXPECT_FALSE(FileExists(dir.path("m.exe"))) << c.said;
    }
  }
  ASSERT_EQ(build(dir, {"a.exe", "b.exe"}, "m.exe", 64).result, EditResult::Done);
  EXPECT_EQ(sectionOutputName(dir.path("talk.exe"), 1), dir.path("talk-2.exe"));
  {
    AnsiString reason;
    EXPECT_EQ(extract(dir, "m.exe", 2, "x.exe", 64, reason), 0);
    EXPECT_EQ(reason, "节数超过上限");
    EXPECT_EQ(extract(dir, "m.exe", 0, "M.exe", 64, reason), 0);
    EXPECT_EQ(reason, "无法覆盖 " + dir.path("M.exe"));
    EXPECT_EQ(extract(dir, "a.exe", 0, "x.exe", 64, reason), 0) << "no section table";
    EXPECT_EQ(reason, "此EXE文件格式不能识别," + dir.path("a.exe"));
    ExeJobProgress stop;
    stop.step = [](int) { return false; };
    EXPECT_EQ(extract(dir, "m.exe", 1, "x.exe", 64, reason, stop), -1);
    EXPECT_EQ(reason, "提取被中断");
    EXPECT_FALSE(FileExists(dir.path("x.exe")));
    // A section whose bounds no longer hold a recording.
    Bytes m = readAll(dir.file("m.exe"));
    const std::size_t table = m.size() - 68 - 2 * 80;
    for (int i = 0; i < 4; ++i) m[table + 80 + 56 + std::size_t(i)] = m[table + 56 + std::size_t(i)];
    writeAll(dir.file("bad.exe"), m);
    EXPECT_EQ(extract(dir, "bad.exe", 1, "x.exe", 64, reason), 0);
    EXPECT_FALSE(FileExists(dir.path("x.exe")));
  }
}
