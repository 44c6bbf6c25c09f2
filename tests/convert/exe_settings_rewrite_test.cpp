// The rewrite of an existing EXE under new settings, checked by the layout
// table's reader and replay (exe_checker.h), never by the formats library:
// a new picture codec replays the same pictures and moves every key frame's
// offset onto its record, low quality replays the source masked to 64
// colours, a new sound packing packs the same WAV after the pictures, the
// noise-removal hook's WAV is what gets packed, a picture part of exactly
// 1 MiB is copied whole, and every failure or cancel (damaged sources, a
// refused editor, a packing that fails, a closed progress window) leaves
// neither the new file nor the temporary WAV.
#include <gtest/gtest.h>

#include <filesystem>

#include "ExeSettingsRewrite.h"
#include "ExeSound.h"
#include "SoundTrack.h"
#include "SysUtils.h"
#include "exe_scene.h"

namespace {

class RecordingHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
  std::vector<std::string> said;
};

struct Rewrite {
  TempDir dir;
  RecordingHost host;
  ExeSettingsRewrite job;
  std::vector<std::pair<std::string, int>> stages;
  int cancelAt = -1;
  ExeRewriteStatus status = ExeRewriteStatus::Failed;

  explicit Rewrite(const Bytes& source) {
    writeAll(dir.file("src.exe"), source);
    writeAll(dir.file("play.dat"), Bytes(100, 'P'));
    job.sourcePath = dir.path("src.exe");
    job.targetPath = dir.path("new.exe");
    job.stubPath = dir.path("play.dat");
    job.tempWav = dir.path("qorvcw.wav");
    SpanSource src(source);
    ExeRecording r;
    EXPECT_TRUE(r.open(src));
    job.settings = r.settings;
  }
  ExeRewriteStatus go() {
    ExeJobProgress progress;
    progress.stage = [&](const AnsiString& label, int maximum) { stages.push_back({label.str(), maximum}); };
    progress.step = [&](int position) { return position != cancelAt; };
    status = rewriteExeSettings(job, host, progress);
    EXPECT_FALSE(std::filesystem::exists(dir.file("qorvcw.wav"))) << "the temporary WAV stays";
    return status;
  }
  Bytes out() const { return readAll(dir.file("new.exe")); }
  bool written() const { return std::filesystem::exists(dir.file("new.exe")); }
};

// The offsets of the key-frame list (after frame 0's) point at the records.
void expectKeyFramesOnRecords(const execheck::ParsedExe& p) {
  const std::vector<std::string> l = execheck::lines(p.frameListText);
  ASSERT_EQ(l.size() % 2, 0u);
  for (std::size_t i = 0; i < l.size(); i += 2) {
    const std::size_t n = std::stoul(l[i]);
    ASSERT_LT(n, p.frames.size());
    EXPECT_EQ(std::stoul(l[i + 1]), p.frames[n].offset - p.pictures) << "key frame " << n;
  }
}

void put32At(Bytes& b, std::size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// A recording without sound whose picture part is exactly 1 MiB: frame 1's
// cursor icon takes up what lacks.
Bytes oneMebibyte() {
  scene::Recipe r;
  exewrite::Recipe e = scene::recipe(r);
  const execheck::ParsedExe plain = execheck::parseExe(exewrite::build(e));
  const std::size_t part = plain.frames.back().offset + plain.frames.back().size - plain.pictures;
  e.frames[1].icon = Bytes((1u << 20) - part, 0x5A);
  return exewrite::build(e);
}

// Pictures alike in size and pixels.
bool same(const std::vector<execheck::Picture>& a, const std::vector<execheck::Picture>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].w != b[i].w || a[i].h != b[i].h || a[i].px != b[i].px) return false;
  return true;
}

std::vector<execheck::Picture> masked(std::vector<execheck::Picture> pictures) {
  for (auto& p : pictures)
    for (auto& px : p.px) px &= 0xC618;
  return pictures;
}

}  // namespace

TEST(ExeSettingsRewrite, NewPictureCodecsReplayTheSamePictures) {
  struct Case {
    const char* name;
    int from, to, lowQuality;
    bool soundFirst;
  } cases[] = {
      {"3 to 2", 3, 2, 0, false}, {"3 to 1", 3, 1, 0, true},  {"1 to 3", 1, 3, 0, false},
      {"low quality", 3, 3, 1, false}, {"low quality and 2", 3, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene::Recipe r;
    r.codec = c.from;
    r.frames = 7;
    r.keyFrame = 4;
    r.outside = true;
    r.soundPacking = 2;
    r.soundFirst = c.soundFirst;
    const Bytes source = scene::build(r);
    Rewrite run(source);
    run.job.settings.imageCodec = c.to;
    run.job.settings.lowQuality = c.lowQuality;
    run.job.settings.title = "New title";
    ASSERT_EQ(run.go(), ExeRewriteStatus::Done);
    const Bytes out = run.out();
    const execheck::ParsedExe p = execheck::parseExe(out);
    ASSERT_TRUE(p.ok);
    const execheck::ParsedExe s = execheck::parseExe(source, false, !c.soundFirst);
    EXPECT_EQ(p.stub, 100u);
    EXPECT_EQ(p.imageCodec, c.to);
    EXPECT_LT(p.dataStart, 0) << "sound after the pictures";
    const auto before = scene::pictures(source, c.soundFirst), after = scene::pictures(out);
    EXPECT_EQ(after.size(), before.size());
    if (c.lowQuality) {
      EXPECT_TRUE(same(masked(after), masked(before)));
      // Each pixel is the 64-colour table's entry for its top two bits.
      std::vector<execheck::Picture> want = masked(before);
      for (auto& pic : want)
        for (auto& px : pic.px) {
          static const uint16_t rb[4] = {0, 10, 21, 31}, g[4] = {0, 21, 42, 63};
          px = uint16_t(rb[px >> 14] << 11 | g[(px >> 9) & 3] << 5 | rb[(px >> 3) & 3]);
        }
      EXPECT_TRUE(same(after, want)) << "64 colours";
    } else {
      EXPECT_TRUE(same(after, before));
    }
    expectKeyFramesOnRecords(p);
    EXPECT_EQ(execheck::slice(out, p.pictures, 160), execheck::slice(source, s.pictures, 160));
    EXPECT_EQ(p.mouseText, s.mouseText);
    EXPECT_EQ(execheck::unpackSound(out, p), execheck::unpackSound(source, s));
    for (std::size_t n = 0; n < p.frames.size(); ++n) {
      EXPECT_EQ(p.frames[n].cursorX, s.frames[n].cursorX);
      EXPECT_EQ(p.frames[n].icon, s.frames[n].icon);
      ASSERT_EQ(p.frames[n].updates.size(), s.frames[n].updates.size());
      for (std::size_t u = 0; u < p.frames[n].updates.size(); ++u)
        EXPECT_EQ(p.frames[n].updates[u].right, s.frames[n].updates[u].right);
    }
    // The settings as given, the trailer of the template behind the new stub.
    const Bytes settings = execheck::slice(out, out.size() - 224, 180);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&settings[56])), "New title");
    EXPECT_EQ(get32(settings, 104), c.lowQuality);
    EXPECT_EQ(get32(out, out.size() - 44 + 28), 100);
    EXPECT_TRUE(run.host.said.empty());
  }
}

TEST(ExeSettingsRewrite, ANewSoundPackingPacksTheSameWavAfterThePictures) {
  scene::Recipe r;
  r.soundPacking = 1;
  r.soundFirst = true;  // K > 0
  r.wavBytes = 5600;
  const Bytes source = scene::build(r);
  ASSERT_GT(get32(source, 64), 0);
  Rewrite run(source);
  run.job.settings.soundCodec = 2;
  ASSERT_EQ(run.go(), ExeRewriteStatus::Done);
  const Bytes out = run.out();
  const execheck::ParsedExe p = execheck::parseExe(out);
  ASSERT_TRUE(p.ok);
  EXPECT_LT(p.dataStart, 0) << "K' < 0";
  EXPECT_EQ(p.soundCodec, 2);
  // The WAV the program unpacks from the source (fitted to the pictures' time)...
  TempDir d;
  RecordingHost h;
  SpanSource src(source);
  ExeRecording rec;
  ASSERT_TRUE(rec.open(src));
  ASSERT_EQ(unpackRecordingSound(src, rec, d.path("fitted.wav"), h), 1);
  const Bytes fitted = readAll(d.file("fitted.wav"));
  EXPECT_EQ(execheck::unpackSound(out, p), fitted);
  // ...whose samples are the source's own as far as they go.
  const Bytes original = execheck::unpackSound(source, execheck::parseExe(source, false, false));
  ASSERT_GE(fitted.size(), 44u);
  const std::size_t n = std::min(fitted.size(), original.size()) - 44;
  EXPECT_TRUE(std::equal(fitted.begin() + 44, fitted.begin() + 44 + long(n), original.begin() + 44));
  EXPECT_TRUE(same(scene::pictures(out), scene::pictures(source, true)));
  EXPECT_EQ(execheck::slice(out, p.pictures, out.size() - 228 - p.frameListText.size() - p.mouseText.size() - 4 -
                                                 (p.soundEnd - p.soundStart) - p.pictures),
            execheck::slice(source, execheck::parseExe(source, false, false).pictures,
                            out.size() - 228 - p.frameListText.size() - p.mouseText.size() - 4 -
                                (p.soundEnd - p.soundStart) - p.pictures))
      << "the picture part copied as it was";
}

TEST(ExeSettingsRewrite, NoiseRemovalPacksWhatTheEditorLeftOrAbandons) {
  scene::Recipe r;
  r.soundPacking = 2;
  const Bytes source = scene::build(r);
  const Bytes cleaned = exewrite::wav(5512, 8);
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    Rewrite run(source);
    run.job.settings.denoise = 1;
    std::string asked;
    run.job.removeNoise = [&](const AnsiString& wav) {
      asked = wav.str();
      writeAll(wav.str(), cleaned);
      return accept;
    };
    run.go();
    EXPECT_EQ(asked, run.job.tempWav.str());
    if (!accept) {
      EXPECT_EQ(run.status, ExeRewriteStatus::Cancelled);
      EXPECT_FALSE(run.written());
      continue;
    }
    ASSERT_EQ(run.status, ExeRewriteStatus::Done);
    const Bytes out = run.out();
    const execheck::ParsedExe p = execheck::parseExe(out);
    EXPECT_EQ(execheck::unpackSound(out, p), cleaned);
    EXPECT_EQ(get32(out, out.size() - 224 + 100), 1) << "denoise stored";
  }
}

TEST(ExeSettingsRewrite, APicturePartOfExactlyOneMebibyteIsCopiedWhole) {
  const Bytes source = oneMebibyte();
  const execheck::ParsedExe s = execheck::parseExe(source);
  ASSERT_EQ(s.frames.back().offset + s.frames.back().size - s.pictures, 1u << 20);
  Rewrite run(source);
  run.job.settings.title = "Other";
  run.job.settings.soundCodec = 1;  // no sound: nothing to pack
  ASSERT_EQ(run.go(), ExeRewriteStatus::Done);
  ASSERT_FALSE(run.stages.empty());
  EXPECT_EQ(run.stages[0], (std::pair<std::string, int>{ExeSettingsText::kWorking, 2}));
  const Bytes out = run.out();
  EXPECT_EQ(execheck::slice(out, 104, 1u << 20), execheck::slice(source, s.pictures, 1u << 20));
  EXPECT_EQ(get32(out, 100), 0) << "no sound";
}

TEST(ExeSettingsRewrite, FailuresAndCancelsLeaveNothing) {
  scene::Recipe r;
  r.soundPacking = 2;
  r.frames = 6;
  const Bytes good = scene::build(r);
  const execheck::ParsedExe g = execheck::parseExe(good);
  // A frame image length past the frames' end, an image that does not
  // decode, a list length past the data, a file cut in two.
  Bytes longImage = good;
  put32At(longImage, g.frames[2].offset + 12 + 4 + 16, 0x7FFFFF00);
  Bytes garbage = good;
  for (std::size_t i = 0; i < 8; ++i) garbage[g.frames[1].offset + 12 + 4 + 16 + 4 + 4 + i] ^= 0xA5;
  Bytes longList = good;
  put32At(longList, longList.size() - 228, 0x10000000);
  const Bytes cut(good.begin(), good.begin() + long(good.size() / 2));
  Bytes locked = good;
  put32At(locked, locked.size() - 44, 1234);

  struct Case {
    const char* name;
    Bytes source;
    int imageCodec, soundCodec, cancelAt;
    ExeRewriteStatus status;
    std::string said;
  } cases[] = {
      {"image length past the data", longImage, 2, 2, -1, ExeRewriteStatus::Damaged, "此EXE文件格式不能识别,"},
      {"image that does not decode", garbage, 2, 2, -1, ExeRewriteStatus::Damaged, "此EXE文件格式不能识别,"},
      {"list length past the data", longList, 2, 2, -1, ExeRewriteStatus::Damaged, "此EXE文件格式不能识别,"},
      {"cut in two", cut, 2, 2, -1, ExeRewriteStatus::Damaged, "此EXE文件格式不能识别,"},
      {"protected", locked, 2, 2, -1, ExeRewriteStatus::Failed, "此EXE已经加密过，无法进行编辑"},
      {"TrueSpeech fails", good, 3, 6, -1, ExeRewriteStatus::Failed, ExeSettingsText::kSoundFailed},
      {"cancel while copying", oneMebibyte(), 3, 1, 1, ExeRewriteStatus::Cancelled, ""},
      {"cancel while re-encoding", good, 2, 2, 3, ExeRewriteStatus::Cancelled, ""},
  };
  // TrueSpeech has no encoder here: a packing that fails as the ACM one does.
  SoundPacking failing;
  failing.code = kSoundTrueSpeech;
  failing.lossy = true;
  failing.pack = [](const AnsiString&, TStream&, FormatsHost&) { return -1; };
  registerSoundPacking(failing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeAll(dir.file("src.exe"), c.source);
    writeAll(dir.file("play.dat"), Bytes(100, 'P'));
    ExeSettingsRewrite job;
    job.sourcePath = dir.path("src.exe");
    job.targetPath = dir.path("new.exe");
    job.stubPath = dir.path("play.dat");
    job.tempWav = dir.path("qorvcw.wav");
    job.settings.imageCodec = c.imageCodec;
    job.settings.soundCodec = c.soundCodec;
    RecordingHost host;
    ExeJobProgress progress;
    progress.step = [&](int position) { return position != c.cancelAt; };
    EXPECT_EQ(rewriteExeSettings(job, host, progress), c.status);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.exe")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("qorvcw.wav")));
    if (c.said.empty()) {
      EXPECT_TRUE(host.said.empty());
    } else {
      ASSERT_FALSE(host.said.empty());
      EXPECT_EQ(host.said.back().substr(0, c.said.size()), c.said);
    }
  }
}

TEST(ExeSettingsRewrite, KeyFrameOffsetsMoveInTheListsOrder) {
  const std::string list = "0\r\n160\r\n3\r\n900\r\n7\r\n1500\r\n";
  std::vector<int64_t> offsets(9, 0);
  offsets[3] = 700;
  offsets[7] = 1111;
  EXPECT_EQ(moveKeyFrameOffsets(list, offsets), "0\r\n160\r\n3\r\n700\r\n7\r\n1111\r\n");
  // A list without its last line end keeps it so; frame 0 never moves.
  offsets[0] = 5;
  EXPECT_EQ(moveKeyFrameOffsets("0\r\n160\r\n3\r\n900", offsets), "0\r\n160\r\n3\r\n700");
  EXPECT_EQ(moveKeyFrameOffsets("0\r\n160\r\n", offsets), "0\r\n160\r\n");
}
