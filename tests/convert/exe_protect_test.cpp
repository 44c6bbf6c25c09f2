// Protected EXE recordings read back by the checker: behind the new stub,
// each section with its sound after the pictures, its lists and settings
// unchanged, its trailer and the multi-section tail carrying the key; the
// frames, unscrambled by the checker with the key text, replay as the
// source's; the probes see the protection the tools refuse. Single- and
// three-section sources, both modes, sound before, after and none.
#include <gtest/gtest.h>

#include "ExeContainer.h"
#include "ExeProtect.h"
#include "exe_scene.h"

namespace {

// The stub placed ahead of every protected result; its 100 bytes reappear as the multi-section
// player size, the first section's start and each section's own stub.
const Bytes kNewStub(100, 'P');

struct Protected {
  ExeRewriteStatus status;
  Bytes file;
};

// Writes kNewStub into the output before calling protectExe and passes its length as the stub
// size, so the protection appends behind it. The step callback allows cancelAfter calls and
// refuses the next; a negative value never cancels. With 1, the first call sees 0 < 1 and
// continues, the second sees 1 < 1 and stops.
Protected protect(const Bytes& src, const ProtectionKey& key, int cancelAfter = -1) {
  TMemoryStream out;
  out.WriteBuffer(kNewStub.data(), int(kNewStub.size()));
  SpanSource in(src);
  ExeTrailer templ;
  int steps = 0;
  ExeJobProgress progress;
  progress.step = [&](int) { return cancelAfter < 0 || steps++ < cancelAfter; };
  Protected p;
  p.status = protectExe(in, out, int64_t(kNewStub.size()), key, templ, progress);
  p.file = out.Bytes();
  return p;
}

// One section of the result against the recording it came from.
void expectSection(const Bytes& section, const Bytes& source, bool soundFirst, const ProtectionKey& key) {
  // The protected section is parsed with true as the third argument and the source with
  // !soundFirst, since the protection moves the sound behind the pictures while the source keeps
  // its own order.
  const execheck::ParsedExe got = execheck::parseExe(section, false, true);
  const execheck::ParsedExe want = execheck::parseExe(source, false, !soundFirst);
  ASSERT_TRUE(got.ok);
  // t is the start of the 44-byte trailer: its first word holds the edit-lock value, the second
  // the password value (the other one 0), and the word at t + 28 the stub size.
  const std::size_t t = section.size() - 44;
  EXPECT_EQ(get32(section, t), key.mode == kProtectEditLock ? key.value : 0);
  EXPECT_EQ(get32(section, t + 4), key.mode == kProtectPassword ? key.value : 0);
  EXPECT_EQ(std::size_t(get32(section, t + 28)), got.stub);
  EXPECT_EQ(got.mouseText, want.mouseText);
  EXPECT_EQ(got.frameListText, want.frameListText);
  // The 180 bytes just before the trailer must be copied unchanged from the source.
  EXPECT_TRUE(std::equal(section.end() - 224, section.end() - 44, source.end() - 224)) << "settings";
  EXPECT_EQ(got.caption, want.caption);
  // A negative dataStart marks sound placed after the pictures; a recording without sound keeps 0.
  if (want.soundEnd > want.soundStart) {
    EXPECT_LT(got.dataStart, 0);
    EXPECT_EQ(execheck::unpackSound(section, got), execheck::unpackSound(source, want));
  } else {
    EXPECT_EQ(got.dataStart, 0);
  }
  const Bytes keyText(key.text.begin(), key.text.end());
  // Only the protected replay is given the key text to unscramble; the source replays as it
  // stands.
  const std::vector<execheck::Picture> replay = execheck::replay(got, keyText);
  const std::vector<execheck::Picture> original = execheck::replay(want);
  ASSERT_EQ(replay.size(), original.size());
  for (std::size_t n = 0; n < replay.size(); ++n) EXPECT_EQ(replay[n].px, original[n].px) << "frame " << n;
  // The large images are stored scrambled: without the key they do not come back.
  int scrambled = 0;
  // Counts the stored images that unscrambling changes; frames with no whole picture are not
  // counted.
  for (const auto& f : got.frames) {
    scrambled += !f.whole.empty() && execheck::unscramble(f.whole, keyText) != f.whole;
    for (const auto& u : f.updates) scrambled += execheck::unscramble(u.image, keyText) != u.image;
  }
  EXPECT_GT(scrambled, 0);
}

// With bigImages set, both whole pictures and updates exceed 10,240 bytes, so each section has
// images large enough to be scrambled.
scene::Recipe big(int sound, bool first) {
  scene::Recipe r;
  r.w = 96;
  r.h = 64;
  r.frames = 4;
  r.codec = 1;
  r.bigImages = true;  // whole pictures and updates above 10,240 bytes
  r.keyFrame = 2;
  r.soundPacking = sound;
  r.soundFirst = first;
  r.colourLevel = true;
  return r;
}

}  // namespace

TEST(ExeProtect, SingleSectionInBothModes) {
  struct Case {
    const char* what;
    int sound;
    bool first;
    ProtectionKey key;
  } cases[] = {
      {"edit lock, sound first", 2, true, editLockProtection(1234)},
      {"edit lock, no sound", 0, false, editLockProtection(9999)},
      {"password, sound after", 1, false, passwordProtection("pass")},
      {"twenty Chinese characters", 1, true, passwordProtection(std::string(40, '\xC3'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes src = scene::build(big(c.sound, c.first));
    const Protected p = protect(src, c.key);
    ASSERT_EQ(p.status, ExeRewriteStatus::Done);
    EXPECT_TRUE(std::equal(kNewStub.begin(), kNewStub.end(), p.file.begin()));
    expectSection(p.file, src, c.first, c.key);
    SpanSource out(p.file);
    EXPECT_EQ(exeProtectionState(out), c.key.mode);
    EXPECT_EQ(exeRecordingVersion(out), 8);
    EXPECT_TRUE(exeReadsThrough(out));
  }
  // An edit-lock value is 9999 plus the given number, so 1234 gives 11233.
  EXPECT_EQ(editLockProtection(1234).value, 9999 + 1234);
  EXPECT_EQ(passwordProtection("pass").value, passwordValue("pass"));
}

TEST(ExeProtect, ThreeSectionsKeepTheirTitlesAndCarryTheKey) {
  const std::vector<bool> first = {true, false, false};
  const std::vector<Bytes> parts = {scene::build(big(2, true)), scene::build(big(1, false)), scene::build(big(0, false))};
  scene::Recipe small = big(0, false);
  small.stubSize = 80;  // a section written behind another stub
  const std::vector<Bytes> sources = {parts[0], parts[1], scene::build(small)};
  // The third section was built behind an 80-byte stub, yet after protection every section reports
  // the 100-byte new stub.
  const Bytes multi = exewrite::buildMulti(Bytes(64, 'M'), sources, {64, 64, 80});
  for (const ProtectionKey& key : {editLockProtection(77), passwordProtection("abc")}) {
    SCOPED_TRACE(key.mode);
    const Protected p = protect(multi, key);
    ASSERT_EQ(p.status, ExeRewriteStatus::Done);
    const execheck::ParsedMulti m = execheck::parseMulti(p.file);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(m.playerSize, 100);
    EXPECT_EQ(m.count, 3);
    EXPECT_EQ(m.editKey, key.mode == kProtectEditLock ? key.value : 0);
    EXPECT_EQ(m.playKey, key.mode == kProtectPassword ? key.value : 0);
    ASSERT_EQ(m.sections.size(), 3u);
    EXPECT_EQ(m.sections[0].start, 100u);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(m.sections[i].title, "Part " + std::to_string(i + 1));
      EXPECT_EQ(m.sections[i].ownStub, 100);
      expectSection(m.sections[i].asSingle, sources[i], first[i], key);
    }
    SpanSource out(p.file);
    EXPECT_EQ(exeProtectionState(out), key.mode);
    EXPECT_TRUE(exeReadsThrough(out));
  }
}

// 250 small frames with one allowed step: the second progress call refuses, and the run must end
// as Cancelled.
TEST(ExeProtect, ACancelStopsTheFrames) {
  scene::Recipe r = big(1, false);
  r.w = 16;
  r.h = 8;
  r.bigImages = false;
  r.frames = 250;
  const Protected p = protect(scene::build(r), editLockProtection(1), 1);
  EXPECT_EQ(p.status, ExeRewriteStatus::Cancelled);
}
