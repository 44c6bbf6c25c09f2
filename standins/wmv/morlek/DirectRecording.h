// The direct WMV recording behind startlx / nowlx / stoplx: the recorder's
// pictures are copied and queued to an encoder thread, which stamps frame n
// at n x msPerFrame and fills every frame number not handed in with the
// picture held before it, so that the video keeps time with the sound. The
// video goes to <name>.wmw until stop, which adds the WAV named in the
// block and writes the .wmv; the .wmw is then deleted. When the WAV cannot
// be read, the .wmv is written without sound and stop answers
// kDirectFinishFailed all the same.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WmvEncoder.h"
#include "WmvHelperLibrary.h"
#include "WmvParams.h"

// The entries' results beside kWmvJobDone (1).
enum DirectResult : int {
  kDirectBadBlock = -1,      // startlx: the block does not parse
  kDirectBusy = -2,          // startlx: a recording is running
  kDirectNotRecording = -3,  // nowlx / stoplx without startlx
  kDirectOutOfOrder = -4,    // nowlx: a frame number not after the last one
  kDirectEncoderFailed = -5, // the encoder or its file failed
  kDirectFinishFailed = -6,  // stoplx: the sound (the video kept without it) or the final file failed
  kDirectNoFrames = -7,      // stoplx: no frame was ever handed in
};

class DirectRecording {
public:
  ~DirectRecording();
  // Paths in the block are CP936; toUtf8 turns them into the file names
  // FFmpeg takes. testHook ("frame:result", or empty) makes add answer
  // result once, for the recorder's tests: at the first frame handed in at
  // or after that number, as a slow machine skips numbers.
  int start(const uint8_t* block, int32_t bytes, std::string (*toUtf8)(const std::string&),
            const std::string& testHook);
  int add(int32_t frame, const uint8_t* bits);
  int stop();
  const std::string& why() const { return why_; }

private:
  struct Picture {
    int32_t frame;
    std::vector<uint8_t> bits;
  };
  void run();
  void finishThread();

  WmvStartParams params_;
  std::string videoPath_, outputPath_, wavPath_, why_;
  wmvcore::WmvVideoWriter writer_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Picture> queue_;
  std::vector<std::vector<uint8_t>> spare_;  // buffers the encoder is done with
  bool running_ = false, ending_ = false, failed_ = false;
  int32_t lastQueued_ = -1;
  int64_t frameBytes_ = 0;
  // The test hook: nowlx answers testResult_ once, from frame testFrame_ on.
  int32_t testFrame_ = -1, testResult_ = 0;
};
