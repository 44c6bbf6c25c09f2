// tarvex.exe's job loop against a program and an encoder core played here:
// the pictures and no-change markers of a job with a frame multiplier, each
// stamped by msPerFrame / multiplier and answered, the file finished with
// its sound; the next picture taken while one is encoded; the job closed,
// the wait run out and each failure, which leave no output and post
// positions of the encoder's own (never 38).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EncodeJob.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the program does before each wake-up.
struct Step {
  enum Kind { Picture, Marker, Silence, Close } kind;
  uint8_t fill = 0;  // the picture's bytes
};

class FakeProgram : public tarvex::EncoderHost {
public:
  explicit FakeProgram(std::size_t bytes) : view(bytes, 0xCD) {}
  bool waitForPicture(int ms) override {
    waits.push_back(ms);
    if (steps.empty()) return false;
    const Step s = steps.front();
    steps.pop_front();
    switch (s.kind) {
      case Step::Picture:
        std::fill(view.begin(), view.end(), s.fill);
        return true;
      case Step::Marker:
        std::memcpy(view.data(), "qorvimnofr", 11);
        return true;
      case Step::Silence:
        return false;
      case Step::Close:
        closed = true;
        return true;
    }
    return false;
  }
  bool jobClosed() override { return closed; }
  const uint8_t* channel() override { return view.empty() ? nullptr : view.data(); }
  std::size_t channelBytes() override { return view.size(); }
  void report(int w, int32_t l) override {
    reports.emplace_back(w, l);
    if (onReport) onReport(w);
  }

  std::function<void(int)> onReport;
  std::deque<Step> steps;
  Bytes view;
  bool closed = false;
  std::vector<int> waits;
  std::vector<std::pair<int, int32_t>> reports;
};

class FakeEncoder : public tarvex::PictureEncoder {
public:
  explicit FakeEncoder(std::size_t pictureBytes) : bytes(pictureBytes) {}
  bool start(const WmvJobSettings& job, bool withSound, std::string& why) override {
    started = true;
    sound = withSound;
    return failAt != "start";
  }
  bool takePicture(const uint8_t* dib, int slot) override {
    slots[slot].assign(dib, dib + bytes);
    return failAt != "take" || ++taken < 3;
  }
  bool encodePicture(int slot, int64_t time) override {
    if (onPicture) onPicture(pictures.size());
    pictures.push_back(slots[slot]);
    times.push_back(time);
    return failAt != "picture" || pictures.size() < 3;
  }
  bool finish() override {
    finished = failAt != "finish";
    return finished;
  }
  void abandon() override { abandoned = true; }

  std::function<void(std::size_t)> onPicture;  // before picture n is taken in
  std::size_t bytes;
  std::string failAt;
  bool started = false, sound = false, finished = false, abandoned = false;
  Bytes slots[2];
  int taken = 0;
  std::vector<Bytes> pictures;
  std::vector<int64_t> times;
};

// 6 x 4 pixels: 12-byte rows, 48 bytes a picture.
WmvJobSettings job(int32_t frames, int32_t multiplier) {
  WmvJobSettings j;
  j.outputPath = "C:\\out.wmv";
  j.header.width = 6, j.header.height = 4;
  j.header.frameCount = frames;
  j.header.msPerFrame = 66;
  j.frameWidth = 6, j.frameHeight = 4;
  j.outputWidth = 6, j.outputHeight = 4;
  j.frameMultiplier = multiplier;
  return j;
}

TEST(TarvexJob, EncodesEveryPictureAndRepeatsTheLastForTheMarker) {
  // Two recorded frames tripled: the second and third of each are markers
  // unless the cursor moved.
  FakeProgram program(48);
  program.steps = {{Step::Picture, 1}, {Step::Marker}, {Step::Picture, 2},
                   {Step::Picture, 3}, {Step::Marker}, {Step::Marker}};
  FakeEncoder encoder(48);
  const tarvex::JobResult r = tarvex::runEncodeJob(job(2, 3), true, program, encoder);
  EXPECT_EQ(r.end, tarvex::JobEnd::Done);
  EXPECT_EQ(r.pictures, 6);
  const uint8_t fills[] = {1, 1, 2, 3, 3, 3};
  ASSERT_EQ(encoder.pictures.size(), 6u);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(encoder.pictures[k], Bytes(48, fills[k])) << "picture " << k;
  // 66 ms / 3 = 22 ms each, in 100-ns units.
  EXPECT_EQ(encoder.times, (std::vector<int64_t>{0, 220000, 440000, 660000, 880000, 1100000}));
  EXPECT_TRUE(encoder.sound && encoder.finished);
  EXPECT_FALSE(encoder.abandoned);
  std::vector<std::pair<int, int32_t>> want(6, {1, 0});
  want.emplace_back(2, 0);
  EXPECT_EQ(program.reports, want);
  for (int ms : program.waits) EXPECT_EQ(ms, 30000);
}

TEST(TarvexJob, TakesTheNextPictureWhileOneIsEncoded) {
  // The encoder holds its first picture until the program has had the
  // answer to the second: the hand-over goes on beside the encoding (the
  // bound only ends a job loop that would wait for ever).
  FakeProgram program(48);
  program.steps = {{Step::Picture, 1}, {Step::Picture, 2}, {Step::Marker}, {Step::Picture, 3}};
  FakeEncoder encoder(48);
  std::mutex mu;
  std::condition_variable answered;
  int taken = 0;
  program.onReport = [&](int w) {
    std::lock_guard<std::mutex> lock(mu);
    if (w == 1) ++taken;
    answered.notify_all();
  };
  bool besideTheEncoding = false;
  encoder.onPicture = [&](std::size_t n) {
    if (n != 0) return;
    std::unique_lock<std::mutex> lock(mu);
    besideTheEncoding = answered.wait_for(lock, std::chrono::seconds(30), [&] { return taken >= 2; });
  };
  const tarvex::JobResult r = tarvex::runEncodeJob(job(4, 1), false, program, encoder);
  EXPECT_TRUE(besideTheEncoding) << "the second picture was taken only after the first was encoded";
  EXPECT_EQ(r.end, tarvex::JobEnd::Done);
  const uint8_t fills[] = {1, 2, 2, 3};
  ASSERT_EQ(encoder.pictures.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(encoder.pictures[k], Bytes(48, fills[k])) << "picture " << k;
}

TEST(TarvexJob, EndsWithoutOutputWhenClosedFailingOrLeftWaiting) {
  struct Row {
    const char* what;
    std::size_t view;          // the mapping's bytes
    std::vector<Step> steps;
    std::string failAt;
    bool withSound;
    tarvex::JobEnd end;
    int32_t position;          // posted with wParam 3; 0 none
    std::size_t taken;         // wParam 1 posted
  } rows[] = {
      {"closed after two pictures", 48, {{Step::Picture, 1}, {Step::Picture, 2}, {Step::Close}}, "", true,
       tarvex::JobEnd::Closed, 0, 2},
      {"no picture in time", 48, {{Step::Picture, 1}, {Step::Silence}}, "", false, tarvex::JobEnd::TimedOut,
       tarvex::kNoPictureInTime, 1},
      {"no mapping", 0, {}, "", false, tarvex::JobEnd::Failed, tarvex::kNoPictureChannel, 0},
      {"mapping too small", 47, {}, "", false, tarvex::JobEnd::Failed, tarvex::kChannelTooSmall, 0},
      {"marker first", 48, {{Step::Marker}}, "", false, tarvex::JobEnd::Failed, tarvex::kNoFirstPicture, 0},
      {"output not created", 48, {}, "start", false, tarvex::JobEnd::Failed, tarvex::kEncoderStart, 0},
      {"third picture fails", 48, {{Step::Picture, 1}, {Step::Picture, 2}, {Step::Picture, 3}}, "picture", false,
       tarvex::JobEnd::Failed, tarvex::kEncodePicture, 3},
      {"third picture not converted", 48, {{Step::Picture, 1}, {Step::Picture, 2}, {Step::Picture, 3}}, "take",
       false, tarvex::JobEnd::Failed, tarvex::kEncodePicture, 2},
      {"finish fails", 48, {{Step::Picture, 1}, {Step::Picture, 2}, {Step::Marker}}, "finish", true,
       tarvex::JobEnd::Failed, tarvex::kEncoderFinish, 3},
  };
  for (const Row& row : rows) {
    FakeProgram program(row.view);
    program.steps.assign(row.steps.begin(), row.steps.end());
    FakeEncoder encoder(48);
    encoder.failAt = row.failAt;
    const tarvex::JobResult r = tarvex::runEncodeJob(job(3, 1), row.withSound, program, encoder);
    EXPECT_EQ(r.end, row.end) << row.what;
    EXPECT_TRUE(encoder.abandoned) << row.what;
    EXPECT_FALSE(encoder.finished) << row.what;
    std::size_t taken = 0;
    std::vector<int32_t> failures;
    for (auto& [w, l] : program.reports) {
      EXPECT_NE(w, 2) << row.what;
      if (w == 1) ++taken;
      if (w == 3) failures.push_back(l);
    }
    EXPECT_EQ(taken, row.taken) << row.what;
    if (row.position) {
      EXPECT_EQ(failures, std::vector<int32_t>{row.position}) << row.what;
      EXPECT_NE(row.position, 38) << row.what;
    } else {
      EXPECT_TRUE(failures.empty()) << row.what;
    }
  }
}

}  // namespace
