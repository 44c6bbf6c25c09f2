// Whole recordings driven through the session with a fake platform (sound
// server, capture, disk) and checked with the layout reader: frames in time
// kept in step with the sound, clicks on region targets, automatic stops and
// the messages they leave, nothing written after a stop, the stop Windows
// forces at log-off, no sound sync at one frame a second and slower, the
// drawing board's repeats, the size rule counting ticks, and the periodic
// work keeping its phase from one recording to the next.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "LxOutput.h"
#include "RecordingSession.h"
#include "StopReport.h"
#include "SysUtils.h"
#include "lx_checker.h"
#include "small_volume.h"
#include "test_files.h"

namespace {

using lxcheck::parseLx;

// The header of 8-bit mono 8000 Hz sound with dataBytes of samples after it.
Bytes wavHeader8k(uint32_t dataBytes = 0) {
  Bytes b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1);
  put16(b, 1);
  put32(b, 8000);
  put32(b, 8000);
  put16(b, 1);
  put16(b, 8);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, dataBytes);
  return b;
}

struct FakePlatform : RecorderPlatform {
  // sound server
  bool soundWorks = true;
  int64_t ms = 0;
  int starts = 0, stops = 0;
  std::string wavFile;
  bool startSound(const AnsiString& path) override {
    if (!soundWorks) return false;
    ++starts;
    if (!FileExists(path)) writeAll(path.str(), wavHeader8k());
    return true;
  }
  bool stopThrows = false;
  void stopSound() override {
    ++stops;
    if (stopThrows) throw Exception("sound server gone");
  }
  int64_t soundMs() override { return ms; }
  // capture: a one-byte picture numbered by the capture, cursor at (1, 2),
  // moved cursorStep to the right on each later capture
  Capture next = Capture::Picture;
  int captures = 0;
  int cursorStep = 0;
  Capture capture(RecordedPicture& p) override {
    ++captures;
    if (next != Capture::Picture) return next;
    p.image = {1, 0, 0, 0, uint8_t(captures)};
    p.cursor.present = true;
    p.cursor.x = 1 + cursorStep * (captures - 1);
    p.cursor.y = 2;
    return Capture::Picture;
  }
  int stopPosts = 0;
  void postStopCommand() override { ++stopPosts; }
  int64_t soundBytes = 0, freeMiB = 100000;
  int64_t fileBytes(const AnsiString&) override { return soundBytes; }
  int64_t freeDiskMiB() override { return freeMiB; }
  int levelReads = 0;
  void readInputLevel() override { ++levelReads; }
  // a camera target's graph and clock
  bool cameraOn = true;
  int64_t now = 0;
  bool cameraRunning() override { return cameraOn; }
  int64_t nowMs() override { return now; }
  // a split: the next output, and each output's sound side file beside it
  std::function<std::unique_ptr<RecordingOutput>()> nextFile;
  std::unique_ptr<RecordingOutput> nextOutput() override { return nextFile ? nextFile() : nullptr; }
  AnsiString soundPathFor(const RecordingOutput& o) override { return o.path() + ".wav"; }
  // the drawing board up and untouched
  bool board = false;
  bool boardUntouched() override { return board; }
  // what is shown beside the recording: the frames before each written picture
  std::vector<int> written;
  void pictureWritten(const RecordedPicture& p, int framesBefore) override {
    EXPECT_FALSE(p.image.empty());
    written.push_back(framesBefore);
  }
};

// A direct output that has reached the size limit at every size check, and
// writes down what the session hands it where the test can read it after
// the session has let the output go.
struct SplittingOutput : RecordingOutput {
  struct Log {
    int finishes = 0;
    std::string sound;
    int clickLines = 0;
  };
  AnsiString path_;
  bool opens;
  Log& log;
  int frames = 0;
  SplittingOutput(const AnsiString& path, bool opens, Log& log) : path_(path), opens(opens), log(log) {}
  OutputKind kind() const override { return OutputKind::DirectExe; }
  const AnsiString& path() const override { return path_; }
  bool open(const LxHeader&) override { return opens; }
  bool writePicture(const RecordedPicture&, int n) override {
    frames += n;
    return true;
  }
  void takeClicks(const TStringList& c) override { log.clickLines = c.Count(); }
  void takeSound(const AnsiString& wav) override { log.sound = wav.str(); }
  bool finish(bool) override {
    ++log.finishes;
    return opens;
  }
  void abandon() override {}
  int framesInTime() const override { return frames; }
  int64_t bytesWritten() const override { return 0; }
  OutputSpace space(int64_t, int64_t) const override { return {kMaxOutputMiB + 1, 0}; }
  bool splitsAtSizeLimit() const override { return true; }
};

// An output that writes down each picture and repeat it is handed.
struct CallLog : RecordingOutput {
  AnsiString path_ = "log.exw";
  bool repeats;
  bool listed = true;
  std::vector<std::string> calls;
  int frames = 0;
  explicit CallLog(bool repeats) : repeats(repeats) {}
  OutputKind kind() const override { return OutputKind::DirectExe; }
  const AnsiString& path() const override { return path_; }
  bool open(const LxHeader&) override { return true; }
  bool writePicture(const RecordedPicture& p, int n) override {
    calls.push_back("picture " + std::to_string(n) + " at " + std::to_string(p.cursor.x) + "," +
                    std::to_string(p.cursor.y));
    frames += n;
    return true;
  }
  bool repeatsPictures() const override { return repeats; }
  bool writeRepeats(int n, const CursorBlock& c) override {
    calls.push_back("repeat " + std::to_string(n) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
    frames += n;
    return true;
  }
  void takeClicks(const TStringList&) override {}
  bool finish(bool) override { return true; }
  void abandon() override {}
  int framesInTime() const override { return frames; }
  int64_t bytesWritten() const override { return 0; }
  OutputSpace space(int64_t, int64_t) const override { return {}; }
  bool splitsAtSizeLimit() const override { return true; }
  bool listedAtStop() const override { return listed; }
};

struct Rig {
  TempDir dir;
  FakePlatform platform;
  RecordingStateMachine state;
  int posted = 0;
  TickPacer pacer{[this] { ++posted; return true; }};
  int64_t tickCounter = 0;  // the process's, as the main form keeps it
  int msPerFrame;
  bool soundFollowsTime = false;  // the fake sound server records in real time
  std::unique_ptr<RecordingSession> session;

  explicit Rig(int msPerFrame, bool sound = false, TargetOrigin origin = {}, TStreamOpener open = nullptr,
               bool camera = false)
      : msPerFrame(msPerFrame) {
    LxHeader h{};
    h.captureTarget = 3;
    h.width = 8;
    h.height = 8;
    h.pixelFormat = 6;
    h.msPerFrame = msPerFrame;
    h.hasCursor = 1;
    SessionOptions o;
    o.hasSound = sound;
    o.soundPath = dir.path("r1.wav");
    o.framesPerSecond = 1000.0 / msPerFrame;
    o.origin = origin;
    o.camera = camera;
    session = std::make_unique<RecordingSession>(
        h, std::make_unique<LxOutput>(dir.path("r.lx"), nullptr, open), platform, o, state, pacer, tickCounter);
  }
  // One timer period followed by the GUI handling the posted message.
  void period() {
    const int before = posted;
    if (soundFollowsTime && platform.starts > 0) platform.ms += msPerFrame;
    session->pacer().onTimer();
    if (posted > before) session->onTick();
  }
  // A camera frame at the platform's clock, as the camera's thread tells it.
  void cameraFrame(int64_t at) {
    platform.now = at;
    const int before = posted;
    session->pacer().onCameraFrame();
    if (posted > before) session->onTick();
  }
  lxcheck::ParsedLx file() { return parseLx(readAll(dir.file("r.lx"))); }
};

TEST(RecordingSession, FramesFollowTheSoundAndTheSoundIsFittedAtTheStop) {
  Rig rig(100, true);
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 15; ++i) rig.period();  // tick 1 starts the sound
  EXPECT_EQ(rig.session->framesInTime(), 15);
  // At the next sync tick (16) the sound is 2 s in: five frames behind, so
  // this tick's picture stands for six frames in time.
  rig.platform.ms = 2000;
  rig.period();
  EXPECT_EQ(rig.session->framesInTime(), 21);
  EXPECT_EQ(rig.platform.captures, 16);
  // Pictures ahead of the sound at tick 31: nothing is written.
  for (int i = 0; i < 14; ++i) rig.period();
  rig.platform.ms = 3000;  // 35 frames written, sound at 30
  rig.period();
  EXPECT_EQ(rig.session->framesInTime(), 35);
  EXPECT_EQ(rig.session->pacer().ticksToDrop(), 4);

  ASSERT_TRUE(rig.session->requestStop());
  EXPECT_EQ(rig.state.queryAnswer(), 1);
  EXPECT_EQ(rig.platform.stops, 1);
  const auto lx = rig.file();
  EXPECT_EQ(lx.header[3], 35);
  EXPECT_EQ(lx.frameLines.size(), 35u);
  EXPECT_EQ(lx.records.size(), 30u);
  const Bytes wav = readAll(rig.dir.file("r1.wav"));
  EXPECT_EQ(wav.size(), 44u + 35 * 100 * 8);  // 3.5 s at 8000 bytes a second
  EXPECT_EQ(get32(wav, 40), 35 * 100 * 8);

  // The timer's message that was already queued when the stop came does nothing.
  const int captures = rig.platform.captures;
  rig.session->onTick();
  rig.session->pacer().onTimer();
  EXPECT_EQ(rig.platform.captures, captures);
}

// The GUI thread stalls for three periods and the late tick is a sync tick
// (16 at 100 ms): the periods it owes and the sound's lead are the same
// time, and the picture stands for it once.
TEST(RecordingSession, AStallEndingOnASyncTickIsMadeUpOnce) {
  Rig rig(100, true);
  rig.soundFollowsTime = true;
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 15; ++i) rig.period();
  ASSERT_EQ(rig.session->framesInTime(), 15);
  for (int i = 0; i < 4; ++i) {  // tick 16 is posted, then three periods fall while it waits
    rig.platform.ms += 100;
    rig.session->pacer().onTimer();
  }
  ASSERT_EQ(rig.session->pacer().owedTicks(), 3);
  rig.session->onTick();  // the sound is at 1.8 s: the picture stands for 4 frames
  EXPECT_EQ(rig.session->framesInTime(), 19);
  for (int i = 0; i < 15; ++i) rig.period();  // the next sync (31) finds them in step
  EXPECT_EQ(rig.session->framesInTime(), 34);
  EXPECT_EQ(rig.session->pacer().ticksToDrop(), 0);
}

TEST(RecordingSession, ClicksOnARegionMeetTheCursor) {
  Rig rig(100, false, {100, 50});
  ASSERT_TRUE(rig.session->start());
  rig.period();
  rig.session->onClick(130, 90, 1, 3, 4);  // during frame 1
  rig.session->onClick(130, 90, 9, 3, 4);  // unknown kind: ignored
  rig.session->pause();
  rig.session->onClick(5, 5, 1, 0, 0);     // paused: ignored
  rig.session->singleFrame();
  rig.session->resume();
  for (int i = 0; i < 12; ++i) rig.period();
  ASSERT_TRUE(rig.session->requestStop());
  const auto lx = rig.file();
  EXPECT_EQ(lx.mouseText, "1\r\n30\r\n40\r\n1\r\n3\r\n4\r\n0\r\n0\r\n");
  ASSERT_GE(lx.records.size(), 2u);
  EXPECT_EQ(lx.records[1].x, 27);  // the cursor of the clicked frame sits on the click
  EXPECT_EQ(lx.records[1].y, 36);
  EXPECT_EQ(lx.records[0].x, 1);
  EXPECT_EQ(lx.header[3], 14);
}

TEST(RecordingSession, AutomaticStopsLeaveTheirMessageAndWriteNothingMore) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> arrange;
    int periods;
    const char* message;
  } cases[] = {
      {"window closed", [](Rig& r) { r.platform.next = RecorderPlatform::Capture::TargetGone; }, 3,
       "目标窗体已经被关闭,现停止录制"},
      {"sound server fails", [](Rig& r) { r.platform.soundWorks = false; }, 3,
       "开始录音失败,如果此电脑上没有声卡或声卡有故障,请不要选中“同时录制声音”选项"},
      {"output plus sound above 1948 MiB", [](Rig& r) { r.platform.soundBytes = 1949LL << 20; }, 100,
       "文件大小接近2G,自动停止"},
      {"free disk below 300 MiB", [](Rig& r) { r.platform.freeMiB = 299; }, 100,
       "硬盘空间不足(<300M),自动停止"},
      // the still-picture watch beside the capture: no message of its own
      {"picture stayed blank", [](Rig& r) { r.platform.next = RecorderPlatform::Capture::StillBlank; }, 3, ""},
  };
  for (const Case& c : cases) {
    Rig rig(100, true);
    rig.soundFollowsTime = true;
    c.arrange(rig);
    ASSERT_TRUE(rig.session->start());
    for (int i = 0; i < c.periods; ++i) rig.period();
    EXPECT_EQ(rig.platform.stopPosts, 1) << c.what;
    EXPECT_EQ(rig.session->stopMessage().str(), c.message) << c.what;
    const int frames = rig.session->framesInTime();
    rig.period();
    EXPECT_EQ(rig.session->framesInTime(), frames) << c.what << ": written after asking to stop";
    // The stop command comes back as a plain start/stop hot key, within the
    // first second for most of these: the session's own reason lets it through.
    ASSERT_TRUE(rig.session->requestStop(StopReason::User)) << c.what;
    EXPECT_EQ(rig.file().header[3], frames) << c.what;
  }
}

// The disk fills up half-way through (each picture takes 21 bytes and its
// index line about 5): the session stops on its own with no message of its
// own, every picture before the fill is in a finished file, clicks included,
// and what the user is told is one message that says the disk is full and
// where the recording is.
TEST(RecordingSession, AFullDiskStopsTheRecordingWithTheFileFinished) {
  SmallVolume volume(40 + 30 * 26 + 48);
  Rig rig(100, false, {}, volume.opener());
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 40 && rig.platform.stopPosts == 0; ++i) {
    if (i == 10) rig.session->onClick(3, 4, 1, 0, 0);
    rig.period();
  }
  EXPECT_EQ(rig.platform.stopPosts, 1);
  EXPECT_TRUE(rig.session->diskFull());
  EXPECT_EQ(rig.session->stopMessage().str(), "");
  const int frames = rig.session->framesInTime();
  EXPECT_GE(frames, 25);
  EXPECT_EQ(int(rig.platform.written.size()), frames) << "a picture told of that is not in the file";
  ASSERT_TRUE(rig.session->requestStop(StopReason::User));
  EXPECT_TRUE(rig.session->finishedCleanly());
  const auto lx = rig.file();
  EXPECT_EQ(lx.header[3], frames);
  EXPECT_EQ(int(lx.records.size()), frames);
  EXPECT_EQ(lxcheck::crlfLines(lx.mouseText).size(), 8u);

  StopFacts facts;
  facts.path = rig.session->output()->path();
  facts.stopMessage = rig.session->stopMessage();
  facts.clean = rig.session->finishedCleanly();
  facts.diskFull = rig.session->diskFull();
  const std::vector<AnsiString> said = stopMessages(facts);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].str(), "磁盘空间已满,录制已停止。已录下的内容都已保存在:" + rig.dir.file("r.lx"));
}

// The platform hears of a picture once it is in the output, with the frames
// in time before it, and never of one that did not go in.
TEST(RecordingSession, ThePlatformHearsOfEachPictureOnceItIsWritten) {
  Rig rig(100);
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 3; ++i) rig.period();
  EXPECT_EQ(rig.platform.written, (std::vector<int>{0, 1, 2}));
  rig.platform.next = RecorderPlatform::Capture::Nothing;
  rig.period();
  rig.platform.next = RecorderPlatform::Capture::StillBlank;
  rig.period();
  EXPECT_EQ(rig.platform.written.size(), 3u);
  EXPECT_EQ(rig.platform.stopPosts, 1);
  ASSERT_TRUE(rig.session->requestStop(StopReason::User));
}

// While the drawing board is up and untouched the screen is its snapshot:
// an output that can repeats its last picture with the cursor where it
// stood, owed ticks included, and nothing is captured. The first picture of
// a file is always captured, and an output that cannot repeat captures on.
TEST(RecordingSession, AnUntouchedDrawingBoardRepeatsTheLastPicture) {
  for (const bool repeats : {true, false}) {
    SCOPED_TRACE(repeats ? "repeating output" : "output that cannot repeat");
    Rig rig(250);
    auto owned = std::make_unique<CallLog>(repeats);
    CallLog& log = *owned;
    rig.session = std::make_unique<RecordingSession>(rig.session->header(), std::move(owned), rig.platform,
                                                     SessionOptions(), rig.state, rig.pacer, rig.tickCounter);
    rig.platform.cursorStep = 10;
    ASSERT_TRUE(rig.session->start());
    rig.platform.board = true;
    rig.period();
    rig.period();
    rig.session->pacer().onTimer();  // a tick is queued and two more periods fall meanwhile
    rig.session->pacer().onTimer();
    rig.session->pacer().onTimer();
    rig.session->onTick();
    rig.platform.board = false;  // drawn on, or closed
    rig.period();
    const std::vector<std::string> want =
        repeats ? std::vector<std::string>{"picture 1 at 1,2", "repeat 1 at 1,2", "repeat 3 at 1,2",
                                           "picture 1 at 11,2"}
                : std::vector<std::string>{"picture 1 at 1,2", "picture 1 at 11,2", "picture 3 at 21,2",
                                           "picture 1 at 31,2"};
    EXPECT_EQ(log.calls, want);
    EXPECT_EQ(rig.platform.captures, repeats ? 2 : 4);
    EXPECT_EQ(rig.session->framesInTime(), 6);
    ASSERT_TRUE(rig.session->requestStop());
  }
}

// The stop names the files the recording went into as far as their outputs
// list them (a deferred AVI without sound is not listed).
TEST(RecordingSession, TheStopListsTheFilesItsOutputsList) {
  for (const bool listed : {true, false}) {
    Rig rig(100);
    auto owned = std::make_unique<CallLog>(false);
    owned->listed = listed;
    rig.session = std::make_unique<RecordingSession>(rig.session->header(), std::move(owned), rig.platform,
                                                     SessionOptions(), rig.state, rig.pacer, rig.tickCounter);
    ASSERT_TRUE(rig.session->start());
    for (int i = 0; i < 12; ++i) rig.period();
    ASSERT_TRUE(rig.session->requestStop());
    EXPECT_EQ(rig.session->finishedFiles().Count(), listed ? 1 : 0);
  }
}

// A window target that stays too narrow to record writes no pictures, while
// its sound goes on: the disk rule still comes on the 78th tick.
TEST(RecordingSession, TheSizeAndDiskRuleCountsTicksNotPictures) {
  Rig rig(100, true);
  rig.soundFollowsTime = true;
  rig.platform.freeMiB = 299;
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 10; ++i) rig.period();
  rig.platform.next = RecorderPlatform::Capture::Nothing;
  for (int i = 10; i < kSizeCheckTicks - 1; ++i) rig.period();
  EXPECT_EQ(rig.platform.stopPosts, 0);
  rig.period();
  EXPECT_EQ(rig.platform.stopPosts, 1);
  EXPECT_EQ(rig.session->stopMessage().str(), "硬盘空间不足(<300M),自动停止");
  EXPECT_EQ(rig.session->framesInTime(), 10);
  ASSERT_TRUE(rig.session->requestStop(StopReason::User));
}

// A recording at 10 frames a second with sound in real time, into the sound
// file of that name, whose clicks are mixed in: the click sound lifts its
// four samples of 8-bit silence by 10.
SessionOptions withClickSounds(Rig& rig, const char* soundName) {
  rig.soundFollowsTime = true;
  Bytes click = wavHeader8k(4);
  click.insert(click.end(), 4, 138);
  writeAll(rig.dir.file("mc1.wav"), click);
  SessionOptions o;
  o.hasSound = true;
  o.soundPath = rig.dir.path(soundName);
  o.framesPerSecond = 10;
  o.addClickSounds = true;
  o.clickSoundFolder = AnsiString(rig.dir.folder());
  return o;
}

// The file reaches the size limit and the next one cannot be opened: the
// recording stops, and the file finished at the split keeps its sound, fitted
// to its pictures and with each click mixed in once; nothing of it is handed
// to the file that never opened.
TEST(RecordingSession, AFailedSplitLeavesTheFinishedFilesSoundAsItWas) {
  Rig rig(100, true);
  SessionOptions o = withClickSounds(rig, "big.exw.wav");
  SplittingOutput::Log first, second;
  int nextOutputs = 0;
  rig.platform.nextFile = [&] {
    ++nextOutputs;
    return std::unique_ptr<RecordingOutput>(new SplittingOutput(rig.dir.path("next.exw"), false, second));
  };
  rig.session = std::make_unique<RecordingSession>(
      rig.session->header(), std::make_unique<SplittingOutput>(rig.dir.path("big.exw"), true, first), rig.platform,
      o, rig.state, rig.pacer, rig.tickCounter);
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < kSizeCheckTicks && rig.platform.stopPosts == 0; ++i) {
    if (i == 20) rig.session->onClick(3, 4, 1, 0, 0);
    rig.period();
  }
  ASSERT_EQ(nextOutputs, 1) << "no split";
  EXPECT_EQ(rig.platform.stopPosts, 1);
  EXPECT_EQ(rig.session->stopMessage().str(), "文件大小接近2G,自动停止");
  EXPECT_EQ(first.finishes, 1);
  EXPECT_EQ(first.sound, o.soundPath.str());
  EXPECT_EQ(first.clickLines, 8);
  const Bytes atSplit = readAll(rig.dir.file("big.exw.wav"));
  ASSERT_EQ(atSplit.size(), 44u + kSizeCheckTicks * 100 * 8);
  const std::size_t at = 44 + 2 * 8000;  // the click at 2 s lifts its four samples by 10
  EXPECT_EQ(atSplit[at] - atSplit[at + 4], 10);

  ASSERT_TRUE(rig.session->requestStop(StopReason::User));
  EXPECT_EQ(readAll(rig.dir.file("big.exw.wav")), atSplit);
  EXPECT_EQ(second.sound, "");
  EXPECT_EQ(second.clickLines, 0);
  EXPECT_EQ(rig.session->finishedFiles().Count(), 1);
}

// The stop mixes the click sounds under the progress window it is given; a
// cancel there ends the mixing (the clicks after it stay silent) and the
// recording is finished all the same. A split mixes silently.
TEST(RecordingSession, TheStopsClickSoundsShowProgressAndCanBeCancelled) {
  struct Progress : FormatsHost {
    std::vector<int> seen;
    int cancelAt = -1;  // the call that finds the window closed
    void showMessage(const AnsiString&) override {}
    bool progress(int percent) override {
      seen.push_back(percent);
      return int(seen.size()) - 1 != cancelAt;
    }
  };
  for (int cancelAt : {-1, 1}) {
    SCOPED_TRACE(cancelAt);
    Rig rig(100, true);
    Progress window;
    window.cancelAt = cancelAt;
    SessionOptions o = withClickSounds(rig, "r1.wav");
    o.clickSoundProgress = &window;
    rig.session = std::make_unique<RecordingSession>(rig.session->header(),
                                                     std::make_unique<LxOutput>(rig.dir.path("r.lx")), rig.platform,
                                                     o, rig.state, rig.pacer, rig.tickCounter);
    ASSERT_TRUE(rig.session->start());
    for (int i = 0; i < 50; ++i) {
      if (i == 10 || i == 30) rig.session->onClick(3, 4, 1, 0, 0);  // at 1 s and 3 s
      rig.period();
    }
    EXPECT_TRUE(window.seen.empty()) << "progress while recording";
    ASSERT_TRUE(rig.session->requestStop(StopReason::User));
    const Bytes wav = readAll(rig.dir.file("r1.wav"));
    ASSERT_EQ(wav.size(), 44u + 50 * 100 * 8);
    const int first = wav[44 + 8000] - wav[44 + 8000 + 4], second = wav[44 + 3 * 8000] - wav[44 + 3 * 8000 + 4];
    EXPECT_EQ(first, 10);
    if (cancelAt < 0) {
      EXPECT_EQ(window.seen, (std::vector<int>{0, 50, 100}));
      EXPECT_EQ(second, 10);
    } else {
      EXPECT_EQ(window.seen, (std::vector<int>{0, 50}));
      EXPECT_EQ(second, 0) << "a click mixed after the cancel";
    }
    EXPECT_TRUE(rig.session->finishedCleanly());
    EXPECT_EQ(rig.file().header[3], 50);
  }
}

TEST(RecordingSession, TooManyDroppedTicksStopAtTheEleventhFrame) {
  Rig rig(50);
  SessionOptions o;
  // Rebuild with the check switched on.
  LxHeader h = rig.session->header();
  o.stopWhenTooFast = true;
  rig.session = std::make_unique<RecordingSession>(
      h, std::make_unique<LxOutput>(rig.dir.path("r.lx")), rig.platform, o, rig.state, rig.pacer, rig.tickCounter);
  ASSERT_TRUE(rig.session->start());
  rig.session->pacer().onTimer();
  for (int i = 0; i < 3; ++i) rig.session->pacer().onTimer();  // the GUI is busy
  rig.session->onTick();
  for (int i = 0; i < 6; ++i) rig.period();
  EXPECT_EQ(rig.platform.stopPosts, 0);
  rig.period();  // frame 11
  EXPECT_EQ(rig.platform.stopPosts, 1);
  EXPECT_EQ(rig.session->stopMessage().str(), std::string("帧数设置太大,已停止录制,3"));
}

TEST(RecordingSession, ScheduledRecordingEndsIdleWhateverStopsIt) {
  // The scheduled end within the first second is taken.
  Rig rig(200);
  ASSERT_TRUE(rig.state.startWaiting());
  ASSERT_TRUE(rig.state.scheduledStartDue());
  ASSERT_TRUE(rig.session->start());
  rig.period();
  rig.session->stopForSchedule();
  EXPECT_EQ(rig.platform.stopPosts, 1);
  ASSERT_TRUE(rig.session->requestStop(StopReason::User));
  EXPECT_EQ(rig.state.schedule(), ScheduleState::Off);
  EXPECT_EQ(rig.file().header[3], 1);

  // A manual stop of a scheduled recording leaves no schedule behind either.
  Rig manual(200);
  ASSERT_TRUE(manual.state.startWaiting());
  ASSERT_TRUE(manual.state.scheduledStartDue());
  ASSERT_TRUE(manual.session->start());
  EXPECT_EQ(manual.state.queryAnswer(), 2);
  for (int i = 0; i < 7; ++i) manual.period();
  ASSERT_TRUE(manual.session->requestStop());
  EXPECT_EQ(manual.state.schedule(), ScheduleState::Off);
  EXPECT_EQ(manual.state.state(), RecorderState::Idle);

  // A second recording cannot start over a running one.
  Rig busy(200);
  ASSERT_TRUE(busy.state.start());
  EXPECT_FALSE(busy.session->start());
  EXPECT_FALSE(FileExists(busy.dir.path("r.lx")));
}

TEST(RecordingSession, UserStopWaitsForOneSecondOfPictures) {
  Rig rig(200);
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 6; ++i) rig.period();
  EXPECT_FALSE(rig.session->requestStop());
  EXPECT_EQ(rig.state.queryAnswer(), 2);
  rig.period();
  EXPECT_TRUE(rig.session->requestStop());
}

// A finish that fails half-way still leaves the recorder idle: the user can
// record again and close the program.
TEST(RecordingSession, AStopWhoseFinishThrowsEndsIdleAndNotClean) {
  for (const bool endSession : {false, true}) {
    SCOPED_TRACE(endSession ? "end of session" : "user stop");
    Rig rig(200, true);
    ASSERT_TRUE(rig.session->start());
    for (int i = 0; i < 8; ++i) rig.period();
    rig.platform.stopThrows = true;
    if (endSession)
      rig.session->endSession();
    else
      EXPECT_TRUE(rig.session->requestStop());
    EXPECT_EQ(rig.state.queryAnswer(), 1);
    EXPECT_FALSE(rig.session->finishedCleanly());
  }
}

TEST(RecordingSession, EndSessionLeavesACompleteLxFittedToItsOwnInterval) {
  Rig rig(250, true);
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 4; ++i) rig.period();
  ASSERT_TRUE(rig.session->pause());
  rig.session->endSession();
  EXPECT_EQ(rig.state.queryAnswer(), 1);
  EXPECT_EQ(rig.file().header[3], 4);
  EXPECT_EQ(readAll(rig.dir.file("r1.wav")).size(), 44u + 4 * 250 * 8);
}

// At one frame a second and slower the pictures follow the timer alone: a
// sound far ahead adds no repeats, a sound behind skips no picture, and the
// stop fits the sound to the pictures written.
TEST(RecordingSession, AtOneFramePerSecondAndSlowerTheSoundDoesNotSync) {
  for (const int ms : {1000, 2000}) {
    SCOPED_TRACE(ms);
    Rig rig(ms, true);
    ASSERT_TRUE(rig.session->start());
    rig.period();
    rig.platform.ms = 7 * ms;  // the sound six intervals ahead of the one frame
    rig.period();
    EXPECT_EQ(rig.session->framesInTime(), 2);
    rig.platform.ms = 0;  // and now behind the pictures
    rig.period();
    EXPECT_EQ(rig.session->framesInTime(), 3);
    EXPECT_EQ(rig.platform.captures, 3);
    EXPECT_EQ(rig.session->pacer().ticksToDrop(), 0);
    ASSERT_TRUE(rig.session->requestStop());
    EXPECT_EQ(readAll(rig.dir.file("r1.wav")).size(), 44u + 3 * ms * 8);
  }
}

// The tick count belongs to the process: a second recording goes on from
// where the first left it, so work due every 3 s (the input level, at
// 100 ms on the ticks c with c mod 30 = 29) comes on process ticks 29 and
// 59, the 9th and 39th of a recording that follows one of 20 ticks.
TEST(RecordingSession, TheSecondRecordingGoesOnWithTheProcesssTickCount) {
  Rig rig(100, true);
  rig.soundFollowsTime = true;
  ASSERT_TRUE(rig.session->start());
  for (int i = 0; i < 20; ++i) rig.period();
  EXPECT_EQ(rig.platform.levelReads, 0);
  ASSERT_TRUE(rig.session->requestStop());
  EXPECT_EQ(rig.tickCounter, 20);

  SessionOptions o;
  o.hasSound = true;
  o.soundPath = rig.dir.path("s1.wav");
  o.framesPerSecond = 10;
  rig.platform.ms = 0;
  rig.platform.starts = 0;
  rig.session = std::make_unique<RecordingSession>(rig.session->header(),
                                                   std::make_unique<LxOutput>(rig.dir.path("s.lx")), rig.platform,
                                                   o, rig.state, rig.pacer, rig.tickCounter);
  ASSERT_TRUE(rig.session->start());
  std::vector<int> readAt;
  for (int tick = 1; tick <= 40; ++tick) {
    const int before = rig.platform.levelReads;
    rig.period();
    if (rig.platform.levelReads != before) readAt.push_back(tick);
  }
  EXPECT_EQ(readAt, (std::vector<int>{9, 39}));
  EXPECT_EQ(rig.session->framesInTime(), 40);
  ASSERT_TRUE(rig.session->requestStop());
  EXPECT_EQ(parseLx(readAll(rig.dir.file("s.lx"))).header[3], 40);
}

}  // namespace

TEST(RecordingSession, CameraPicturesStandForTheFramesTheyAreDueAs) {
  Rig rig(100, false, {}, nullptr, true);
  ASSERT_TRUE(rig.session->start());
  rig.cameraFrame(1000);  // frame 0: the camera's clock starts here
  rig.cameraFrame(1100);
  EXPECT_EQ(rig.session->framesInTime(), 2);
  // Half a second later: the picture also stands for the three frames missed.
  rig.cameraFrame(1500);
  EXPECT_EQ(rig.session->framesInTime(), 6);
  EXPECT_EQ(rig.session->pacer().droppedTicks(), 3);
  rig.cameraFrame(1510);  // one ahead of the clock: still written
  EXPECT_EQ(rig.session->framesInTime(), 7);
  rig.cameraFrame(1520);  // two ahead: skipped
  EXPECT_EQ(rig.session->framesInTime(), 7);
  // No frame waiting, or the graph stopped: nothing written.
  rig.platform.next = RecorderPlatform::Capture::Nothing;
  rig.cameraFrame(1700);
  rig.platform.next = RecorderPlatform::Capture::Picture;
  rig.platform.cameraOn = false;
  const int captures = rig.platform.captures;
  rig.cameraFrame(1800);
  EXPECT_EQ(rig.platform.captures, captures);
  rig.platform.cameraOn = true;
  // A pause of two seconds costs no frames: the clock goes on where the
  // pictures stopped.
  ASSERT_TRUE(rig.session->pause());
  rig.platform.now = 3800;
  ASSERT_TRUE(rig.session->resume());
  rig.cameraFrame(3900);
  EXPECT_EQ(rig.session->framesInTime(), 8);
  rig.cameraFrame(4000);
  EXPECT_EQ(rig.session->framesInTime(), 9);
  for (int t = 4100; t <= 5000; t += 100) rig.cameraFrame(t);
  ASSERT_TRUE(rig.session->requestStop());
  const lxcheck::ParsedLx lx = rig.file();
  EXPECT_EQ(lx.frameLines.size(), 19u);
}
