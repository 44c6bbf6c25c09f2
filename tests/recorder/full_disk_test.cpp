// Recordings on a disk that fills up, over a small volume that refuses to
// grow past a chosen byte (small_volume.h): an .lx filled at any byte still
// finishes with every frame that fits; a direct EXE filled part-way finishes
// or repairs once room is made, losing only the frame that was torn; a
// finish or repair that finds the disk full says so and leaves the .exw as
// it was; the messages after the stop say each thing once and what
// selecting the unfinished file will do; and sound that fell short is padded
// and told, unless the disk had no room for the padding.
#include <gtest/gtest.h>

#include <string>

#include "ClickList.h"
#include "ExeOutput.h"
#include "ExwFinish.h"
#include "LxOutput.h"
#include "SoundFitting.h"
#include "SoundTrack.h"
#include "StopReport.h"
#include "SysUtils.h"
#include "exe_checker.h"
#include "exe_scene.h"
#include "lx_checker.h"
#include "small_volume.h"
#include "test_files.h"

namespace {

class RecordingHost : public FormatsHost {
public:
  std::vector<std::string> said;
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
};

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// ---- the .lx ----------------------------------------------------------------

LxHeader lxHeader() {
  LxHeader h{};
  h.captureTarget = 3;
  h.width = 2;
  h.height = 2;
  h.pixelFormat = 5;
  h.msPerFrame = 100;
  h.hasCursor = 1;
  return h;
}

// Picture i: a cursor block without icon and an image of 1 to 9 bytes.
RecordedPicture lxPicture(int i) {
  RecordedPicture p;
  const int n = 1 + (i * 7) % 9;
  put32(p.image, uint32_t(n));
  for (int k = 0; k < n; ++k) p.image.push_back(uint8_t(i + k));
  p.cursor.present = true;
  p.cursor.x = i;
  p.cursor.y = 1;
  return p;
}
int lxTimes(int i) { return i % 3 == 2 ? 2 : 1; }  // every third picture stands for two frames

// The disk filled at every byte from nothing to past the whole recording:
// the .lx always finishes and passes the checker, it holds exactly the
// pictures whose records, index lines and clicks fitted beside the finish
// (none is dropped that fitted, none is kept that did not), and the volume
// is never asked for more than it has. A click noted before picture 4 is
// held room for; one that comes after the last picture is stored when the
// disk still has room for it.
TEST(FullDisk, AnLxFilledAtAnyByteFinishesWithEveryFrameThatFits) {
  constexpr int kPictures = 24;
  TStringList early, all;
  appendClickEvent(early, {3, 1, 1, 1, 0, 0});
  appendClickEvent(all, {3, 1, 1, 1, 0, 0});
  appendClickEvent(all, {40, 1, 1, 2, 0, 0});
  const int64_t earlyBytes = int64_t(early.Text().str().size());
  const int64_t allBytes = int64_t(all.Text().str().size());

  // What k pictures need on the disk with their finish.
  std::vector<int64_t> need(kPictures + 1), end(kPictures + 1);
  int64_t index = 0;
  end[0] = 40;
  for (int k = 0; k <= kPictures; ++k) {
    if (k > 0) {
      const RecordedPicture p = lxPicture(k - 1);
      index += int64_t(std::to_string(end[k - 1]).size() + 2) * lxTimes(k - 1);
      end[k] = end[k - 1] + 16 + int64_t(p.image.size());
    }
    need[k] = end[k] + (k > 4 ? earlyBytes : 0) + 4 + index + 4 + 40;
  }

  TempDir dir;
  const AnsiString path = dir.path("v.lx");
  for (int64_t capacity = 0; capacity <= need[kPictures] + 60; ++capacity) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    DeleteFile(path);
    SmallVolume volume(capacity);
    LxOutput out(path, nullptr, volume.opener());
    if (!out.open(lxHeader())) {
      EXPECT_LT(capacity, need[0]) << "an empty recording would have fitted";
      EXPECT_TRUE(out.outOfSpace());
      EXPECT_TRUE(contains(out.failureText().str(), "磁盘空间已满"));
      EXPECT_FALSE(FileExists(path)) << "a refused start leaves nothing behind";
      continue;
    }
    ASSERT_GE(capacity, need[0]);
    int kept = 0, frames = 0;
    for (int i = 0; i < kPictures; ++i) {
      if (i == 4) out.noteClicks(early);
      if (!out.writePicture(lxPicture(i), lxTimes(i))) break;
      ++kept;
      frames += lxTimes(i);
    }
    int most = 0;
    while (most < kPictures && need[most + 1] <= capacity) ++most;
    ASSERT_EQ(kept, most);
    if (kept < kPictures) {
      EXPECT_TRUE(out.outOfSpace());
      EXPECT_FALSE(out.writePicture(lxPicture(0), 1)) << "nothing is taken after a refusal";
    }
    EXPECT_EQ(out.framesInTime(), frames);
    out.takeClicks(kept > 4 ? all : TStringList());
    ASSERT_TRUE(out.finish(true));
    EXPECT_LE(volume.used, capacity);

    const Bytes file = readAll(path.str());
    const lxcheck::ParsedLx lx = lxcheck::parseLx(file);
    ASSERT_EQ(int(lx.records.size()), kept);
    EXPECT_EQ(lx.header[3], frames);
    ASSERT_EQ(int(lx.frameLines.size()), frames);
    for (int i = 0; i < kept; ++i) {
      const Bytes image = lxPicture(i).image;
      EXPECT_EQ(lx.records[i].image, Bytes(image.begin() + 4, image.end())) << "picture " << i;
    }
    if (kept > 4) {
      const bool lateFits = end[kept] + allBytes + (need[kept] - end[kept] - earlyBytes) <= capacity;
      EXPECT_EQ(lx.mouseText, (lateFits ? all : early).Text().str());
    }
  }
}

// ---- the direct EXE ---------------------------------------------------------

using namespace exescene;

// Sound that no packing makes much smaller.
Bytes noisyWav(std::size_t n) {
  Bytes b = wavBytes(8000, 8, n);
  uint32_t x = 12345;
  for (std::size_t i = 44; i < b.size(); ++i) b[i] = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  return b;
}

// A direct EXE with sound whose disk fills during the recording, at points
// all through it: the output stops with a full disk, its finish cannot pack
// the sound and leaves an .exw. Finishing or repairing it then, with the
// disk still full, says so and changes no byte; once room is made it gives
// an EXE with every frame the recording kept (only the torn one is lost)
// and the sound.
TEST(FullDisk, AFilledDirectExeFinishesOrRepairsOnceRoomIsMade) {
  constexpr int kPictures = 30;
  Scene scene;
  std::vector<Picture> timeline;
  for (int i = 0; i < kPictures; ++i) timeline.push_back(scene.at(i));
  int64_t whole = 0;
  {
    TempDir dir;
    ExeOutput out(dir.path("w.exw"), options(dir));
    ASSERT_TRUE(out.open(header(100)));
    record(out, scene, kPictures);
    whole = out.bytesWritten();
  }
  int finished = 0, repaired = 0;
  for (int step = 1; step <= 9; ++step) {
    const int64_t capacity = whole * step / 10 + step * 37;
    SCOPED_TRACE("filled at " + std::to_string(capacity));
    TempDir dir;
    SmallVolume volume(capacity);
    ExeOutputOptions o = options(dir);
    o.open = volume.opener();
    writeAll(dir.file("w1.wav"), noisyWav(24000));  // lies on another disk
    ExeOutput out(dir.path("w.exw"), o);
    ASSERT_TRUE(out.open(header(100)));
    TBitmap bmp;
    int kept = 0;
    for (; kept < kPictures; ++kept) {
      toBitmap(timeline[kept], bmp);
      if (!out.writePicture(recorded(bmp, 1, 1, Bytes(6, 1)), 1)) break;
    }
    ASSERT_LT(kept, kPictures);
    EXPECT_TRUE(out.outOfSpace());
    if (kept < 2) continue;  // nothing to repair from
    out.takeSound(dir.path("w1.wav"));
    out.takeClicks(TStringList());
    EXPECT_FALSE(out.finish(true));
    EXPECT_TRUE(out.outOfSpace());
    ASSERT_TRUE(FileExists(dir.path("w.exw")));
    ASSERT_TRUE(FileExists(dir.path("w1.wav")));

    // Still full: told, and the .exw stays as it is. The output knew which
    // of the two its file would need, for what the stop says.
    const Bytes before = readAll(dir.file("w.exw"));
    RecordingHost host;
    const bool finishable = exwNeedsRepair(dir.path("w.exw"), host) == 0;
    EXPECT_EQ(out.needsRepair(), !finishable);
    ExwFinishOptions fo;
    fo.soundCodec = kSoundRaw;
    fo.open = volume.opener();
    ExwRepairOptions ro = repairOptions(dir);
    ro.open = volume.opener();
    if (finishable)
      EXPECT_FALSE(finishExwRecording(dir.path("w.exw"), dir.path("w1.wav"), fo, host));
    else
      EXPECT_TRUE(repairExwRecording(dir.path("w.exw"), dir.path("w1.wav"), dir.path("r.exe"), ro, host).IsEmpty());
    const AnsiString unwritten = finishable ? dir.path("w.exe") : dir.path("r.exe");
    EXPECT_EQ(host.said, std::vector<std::string>{exwDiskFullText(unwritten, dir.path("w.exw"), !finishable).str()});
    EXPECT_EQ(readAll(dir.file("w.exw")), before) << "the .exw changed";
    EXPECT_FALSE(FileExists(dir.path("r.exe")));
    EXPECT_TRUE(FileExists(dir.path("w1.wav")));

    // Room made: the recording comes back whole.
    volume.capacity += 1 << 20;
    host.said.clear();
    AnsiString exe;
    if (finishable) {
      ASSERT_TRUE(finishExwRecording(dir.path("w.exw"), dir.path("w1.wav"), fo, host));
      exe = dir.path("w.exe");
      ++finished;
    } else {
      exe = repairExwRecording(dir.path("w.exw"), dir.path("w1.wav"), dir.path("r.exe"), ro, host);
      ASSERT_EQ(exe, dir.path("r.exe"));
      ++repaired;
    }
    EXPECT_TRUE(host.said.empty()) << host.said.front();
    const execheck::ParsedExe p = execheck::parseExe(readAll(exe.str()));
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.header[3], kept);
    EXPECT_GT(p.soundEnd, p.soundStart) << "the sound is in";
    const auto frames = execheck::replay(p);
    for (int i = 0; i < kept; ++i) ASSERT_EQ(frames.at(i).px, timeline[i].px) << "frame " << i;
  }
  EXPECT_GT(finished + repaired, 0);
  std::printf("[          ] finished %d, repaired %d\n", finished, repaired);
}

// A repair whose sound falls more than a second short of its frames pads it
// and says by how much; within a second it says nothing.
TEST(FullDisk, ARepairTellsHowMuchSoundWasMissing) {
  struct Case {
    std::size_t soundBytes;  // at 8000 bytes a second, for 30 frames of 100 ms
    const char* said;
  } cases[] = {{24000, nullptr}, {16500, nullptr}, {11200, "录到的声音比画面短1.6秒"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soundBytes);
    TempDir dir;
    {
      ExeOutput out(dir.path("s.exw"), options(dir));
      ASSERT_TRUE(out.open(header(100)));
      record(out, Scene{}, 31);
    }  // dropped unfinished, as when the program is killed
    const Bytes exw = readAll(dir.file("s.exw"));
    writeAll(dir.file("s.exw"), Bytes(exw.begin(), exw.end() - 3));  // the last frame torn: 30 whole
    writeAll(dir.file("s1.wav"), wavBytes(8000, 8, c.soundBytes));
    RecordingHost host;
    ASSERT_FALSE(repairExwRecording(dir.path("s.exw"), dir.path("s1.wav"), dir.path("r.exe"),
                                    repairOptions(dir), host)
                     .IsEmpty());
    if (!c.said) {
      EXPECT_TRUE(host.said.empty());
    } else {
      ASSERT_EQ(host.said.size(), 1u);
      EXPECT_TRUE(contains(host.said[0], c.said)) << host.said[0];
    }
  }
}

TEST(FullDisk, FittingTheSoundReportsWhatWasMissing) {
  struct Case {
    std::size_t bytes;
    int64_t ms, missing;
  } cases[] = {{8000, 1000, 0}, {8000, 500, 0}, {8000, 2600, 1600}, {0, 1001, 1001}};
  for (const Case& c : cases) {
    TempDir dir;
    writeAll(dir.file("a.wav"), wavBytes(8000, 8, c.bytes));
    int64_t missing = -1;
    EXPECT_NE(fitWaveLength(dir.path("a.wav"), c.ms, &missing), 0);
    EXPECT_EQ(missing, c.missing) << c.bytes << " bytes fitted to " << c.ms << " ms";
    EXPECT_EQ(readAll(dir.file("a.wav")).size(), 44 + std::size_t(c.ms) * 8);
  }
  // No room for the padding: nothing was made up, and the file keeps its
  // length, so the stop says nothing of padding and the repair pads later.
  {
    TempDir dir;
    const Bytes short8k = wavBytes(8000, 8, 8000);
    writeAll(dir.file("a.wav"), short8k);
    SmallVolume full(0);
    int64_t missing = -1;
    EXPECT_EQ(fitWaveLength(dir.path("a.wav"), 3000, &missing, full.opener()), 0);
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(readAll(dir.file("a.wav")), short8k);
  }
  EXPECT_EQ(soundShortfallText(1000).str(), "");
  EXPECT_EQ(soundShortfallText(1640).str(), "录到的声音比画面短1.6秒,缺少的部分已用静音补足");
  EXPECT_TRUE(contains(soundShortfallText(12960).str(), "短13.0秒"));
}

// ---- what the stop says -----------------------------------------------------

TEST(FullDisk, TheStopSaysEachThingOnceAndInPlainWords) {
  const std::string generic = kRecordingErrorText;
  struct Case {
    const char* what;
    StopFacts facts;
    std::vector<std::string> want;  // each: a part of the message in that place
  };
  auto facts = [](OutputKind kind, const char* path, const char* message, const char* failure, bool clean,
                  bool full, int64_t missing = 0) {
    StopFacts f;
    f.kind = kind;
    f.path = path;
    f.stopMessage = message;
    f.failureText = failure;
    f.clean = clean;
    f.diskFull = full;
    f.soundMissingMs = missing;
    return f;
  };
  StopFacts withNotices = facts(OutputKind::DirectAvi, "x.avi", "", "", true, false);
  withNotices.aviReport = "report";
  withNotices.stillNotice = "notice";
  const Case cases[] = {
      {"a failed write that could not finish", facts(OutputKind::Lx, "a.lx", kRecordingErrorText, "", false, false),
       {generic}},
      {"a user's stop whose finish failed", facts(OutputKind::Lx, "a.lx", "", "", false, false), {generic}},
      {"the finisher's own words", facts(OutputKind::DirectExe, "a.exw", kRecordingErrorText, "压缩声音文件失败",
                                         false, false),
       {generic, "压缩声音文件失败"}},
      {"an .lx on a full disk", facts(OutputKind::Lx, "w\\a.lx", "", "", true, true),
       {"磁盘空间已满,录制已停止。已录下的内容都已保存在:w\\a.lx"}},
      {"a direct EXE left unfinished on a full disk",
       facts(OutputKind::DirectExe, "w\\a.exw", "", "写入流错误", false, true, 1600),
       {"未完成的录像保存在:w\\a.exw", "短1.6秒"}},
      {"a direct EXE left without even its short tail",
       [&] {
         StopFacts f = facts(OutputKind::DirectExe, "w\\a.exw", "", "", false, true);
         f.needsRepair = true;
         return f;
       }(),
       {"在录像列表中选中这个文件并按提示修复,修复的录像另存为新的EXE文件"}},
      {"a rule's stop, then a finish that found the disk full",
       facts(OutputKind::DirectExe, "a.exw", "硬盘空间不足(<300M),自动停止", "", false, true),
       {"硬盘空间不足(<300M),自动停止", "腾出磁盘空间后,在录像列表中选中这个文件"}},
      {"the reports come first", withNotices, {"report", "notice"}},
      {"sound within a second says nothing", facts(OutputKind::Lx, "a.lx", "", "", true, false, 1000), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<AnsiString> got = stopMessages(c.facts);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(contains(got[i].str(), c.want[i].c_str())) << got[i].str();
    for (const AnsiString& m : got) EXPECT_FALSE(contains(m.str(), "写入流错误")) << "a raw stream error";
  }
}

}  // namespace
