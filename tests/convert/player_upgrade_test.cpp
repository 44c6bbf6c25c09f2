// The player upgrade against the rebasing rule worked out here: behind a new
// stub larger, smaller or as large as the old one, the data is the source's
// byte for byte but for each dataStartWord (K > 0 moves by the difference,
// K < 0 keeps its sign and grows or shrinks in size, 0 stays), each
// trailer's playerSize, format and version, the section table's bounds, and
// for version 5 the whole template trailer and the scrambled caption text.
// Sections written behind different stubs are each rebased from their own.
#include <gtest/gtest.h>

#include <map>

#include "ExeContainer.h"
#include "PlayerUpgrade.h"
#include "exe_scene.h"

namespace {

struct Upgraded {
  ExeRewriteStatus status;
  Bytes file;
};

Upgraded upgrade(const Bytes& src, std::size_t newStub, int version, int cancelAt = -1) {
  TMemoryStream out;
  const Bytes stub(newStub, 'N');
  out.WriteBuffer(stub.data(), int(stub.size()));
  SpanSource in(src);
  ExeTrailer templ;
  ExeJobProgress progress;
  progress.step = [&](int position) { return position != cancelAt; };
  Upgraded u;
  u.status = upgradePlayer(in, out, int64_t(newStub), version, templ, progress);
  u.file = out.Bytes();
  return u;
}

int32_t rebased(int32_t k, int64_t from, int64_t to) {
  return k > 0 ? int32_t(k + to - from) : k < 0 ? int32_t(k - (to - from)) : 0;
}

void put(Bytes& b, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// The source behind the new stub with the expected patches, by hand.
Bytes expectedSingle(const Bytes& src, std::size_t oldS, std::size_t newS, bool version5) {
  Bytes e(newS, 'N');
  e.insert(e.end(), src.begin() + long(oldS), src.end());
  const int32_t k = get32(src, oldS);
  put(e, newS, rebased(k, int64_t(oldS), int64_t(newS)));
  const std::size_t t = e.size() - 44;
  put(e, t + 20, 8);
  put(e, t + 24, 8);
  put(e, t + 28, int32_t(newS));
  if (version5) {
    const std::size_t picture = k > 0 ? std::size_t(rebased(k, int64_t(oldS), int64_t(newS))) : newS + 4;
    for (int i = 0; i < 40; ++i) e[picture + 80 + i] ^= uint8_t(100 - 4 * i);
  }
  return e;
}

}  // namespace

TEST(PlayerUpgrade, SingleSectionRebasing) {
  struct Case {
    const char* what;
    int sound;
    bool first;
    std::size_t newStub;
    int32_t version;
  } cases[] = {
      {"K > 0, larger stub", 1, true, 500, 8},   {"K > 0, smaller stub", 2, true, 20, 8},
      {"K < 0, larger stub", 1, false, 500, 8},  {"K < 0, smaller stub", 1, false, 20, 8},
      {"K = 0", 0, false, 300, 8},               {"same size: only the stub changes", 1, false, 64, 8},
      {"version 5, K > 0", 1, true, 200, 5},     {"version 5, K < 0", 1, false, 30, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scene::Recipe r;
    r.soundPacking = c.sound;
    r.soundFirst = c.first;
    r.version = c.version;
    r.caption = "caption text";
    const Bytes src = scene::build(r);
    const Upgraded u = upgrade(src, c.newStub, c.version);
    ASSERT_EQ(u.status, ExeRewriteStatus::Done);
    EXPECT_EQ(u.file, expectedSingle(src, 64, c.newStub, c.version == 5));
    // It reads and replays as the source.
    scene::Recipe r8 = r;
    r8.version = 8;
    const execheck::ParsedExe p = execheck::parseExe(u.file, false, !c.first);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(execheck::replay(p)[std::size_t(r.frames - 1)].px,
              scene::pictures(scene::build(r8), c.first)[std::size_t(r.frames - 1)].px);
    if (c.version == 5) {
      SpanSource out(u.file);
      ExeRecording rec;
      ASSERT_TRUE(rec.open(out));
      EXPECT_EQ(rec.caption.text, "caption text");
    }
  }
}

TEST(PlayerUpgrade, SectionsFromDifferentStubs) {
  for (int32_t version : {8, 5}) {
    SCOPED_TRACE(version);
    std::vector<Bytes> parts;
    const std::vector<std::size_t> stubs = {64, 90, 40};
    for (std::size_t i = 0; i < 3; ++i) {
      scene::Recipe r;
      r.stubSize = stubs[i];
      r.soundPacking = i == 2 ? 0 : 1;
      r.soundFirst = i == 0;
      r.version = version;
      r.caption = "part " + std::to_string(i);
      parts.push_back(scene::build(r));
    }
    const Bytes src = exewrite::buildMulti(Bytes(50, 'M'), parts, stubs, version, 0, 0);
    const Upgraded u = upgrade(src, 120, 100 + version);
    ASSERT_EQ(u.status, ExeRewriteStatus::Done);

    Bytes e(120, 'N');
    e.insert(e.end(), src.begin() + 50, src.end());
    const int64_t d = 120 - 50;
    const std::size_t table = src.size() - 68 - 3 * 80;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t rec = table + 80 * i;
      const int32_t start = get32(src, rec + 52), end = get32(src, rec + 56);
      put(e, std::size_t(rec + d) + 52, int32_t(start + d));
      put(e, std::size_t(rec + d) + 56, int32_t(end + d));
      const int32_t k = get32(src, std::size_t(start));
      const int32_t k2 = rebased(k, int64_t(stubs[i]), 120);
      put(e, std::size_t(start + d), k2);
      const std::size_t t = std::size_t(end + d) - 44;
      put(e, t + 20, 8);
      put(e, t + 24, 8);
      put(e, t + 28, 120);
      if (version == 5) {
        const std::size_t picture = k > 0 ? std::size_t(start + d) + std::size_t(k2) - 120 : std::size_t(start + d) + 4;
        for (int j = 0; j < 40; ++j) e[picture + 80 + j] ^= uint8_t(100 - 4 * j);
      }
    }
    const std::size_t t = e.size() - 68;
    put(e, t + 4, 8);
    put(e, t + 8, 120);
    EXPECT_EQ(u.file, e);

    const execheck::ParsedMulti m = execheck::parseMulti(u.file);
    ASSERT_TRUE(m.ok);
    for (std::size_t i = 0; i < 3; ++i) {
      const execheck::ParsedExe p = execheck::parseExe(m.sections[i].asSingle, false, i != 0);
      EXPECT_TRUE(p.ok) << i;
    }
    SpanSource out(u.file);
    EXPECT_EQ(exeRecordingVersion(out), 108);
    EXPECT_TRUE(exeReadsThrough(out));
  }
}

TEST(PlayerUpgrade, CancelAndRefusals) {
  scene::Recipe r;
  r.soundPacking = 1;
  r.wavBytes = 40000;  // four chunks of 10,000 bytes and more
  const Bytes src = scene::build(r);
  EXPECT_EQ(upgrade(src, 100, 8, 0).status, ExeRewriteStatus::Cancelled);
  EXPECT_EQ(upgrade(src, 100, 7).status, ExeRewriteStatus::Damaged);
  Bytes bad = src;
  put(bad, 64, int32_t(bad.size() + 10));  // K past the end
  EXPECT_EQ(upgrade(bad, 100, 8).status, ExeRewriteStatus::Damaged);
}
