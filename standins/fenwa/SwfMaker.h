// The SWF maker: the hand-over files of a Flash export made into one
// uncompressed SWF 8 movie. Portable; the Windows program around it
// (Fenwa_win.cpp) finds the progress window and posts the stages to it.
//
// The movie: FileAttributes and a white background, then the bar tags as
// handed over, then the recording at 1000 / msPerFrame x expansion frames a
// second. One Screen Video stream carries the pictures, one VideoFrame per
// movie frame (each packet led by the frame-type byte 0x13 for a key frame,
// 0x23 otherwise; an expanded frame holds the picture, only the cursor moves).
// Above the video, in this order: the caption, the click marks, the cursor,
// each a DefineBitsLossless2 bitmap in a shape. Character ids start at 22;
// the layers' depths are 1 to 4 when the bar tags use none of them, else
// just above the highest depth the bar tags use. Sound: the stream head before
// movie frame 0 and block i in movie frame i, or event sounds as 16-bit
// DefineSound started at startFrame x expansion. stop() ends the last frame
// when the movie does not loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes.h"
#include "FlashHandOver.h"

namespace fenwa {

// Stages posted to the progress window.
enum Stage { CheckingPictures = 2, WritingPictures = 3, Finishing = 4, Ended = 5 };

class MakerHost {
public:
  virtual ~MakerHost() = default;
  virtual void progress(int stage, int32_t value) = 0;
  virtual bool cancelled() = 0;
};

// A cursor at (x, y) in source frame n and (x1, y1) in the next one, shown in
// the k-th of E movie frames of frame n: the position in twips.
inline int32_t interpolateTwips(int32_t x, int32_t x1, int32_t k, int32_t E) {
  return 20 * x + (20 * (x1 - x) * k) / E;
}

constexpr int32_t kFirstId = 22;
constexpr int32_t kKeyFrameInterval = 100;  // source frames between Screen Video key frames
constexpr int32_t kBlockSide = 64;

// The event sounds: start frames, and how to load segment i (1 loaded, 0
// missing and skipped, -1 damaged with a reason).
using EventLoader = std::function<int(std::size_t index, EventSound& out, std::string& why)>;

struct MakerInputs {
  JobSettings job;
  ByteSource* tmp = nullptr;
  const BarRun* bars = nullptr;       // when job.bars is not 0
  const StreamSound* stream = nullptr;  // soundMode 2
  std::vector<int32_t> eventStarts;   // soundMode 1
  EventLoader loadEvent;
};

enum class MakeResult { Done, Failed, Cancelled };

// Writes the movie to out (from its position 0). On Failed, why says what.
MakeResult makeSwf(const MakerInputs& in, TStream& out, MakerHost& host, std::string& why);

// Samples at a rate SWF has: 11025, 22050 or 44100 Hz, the next one up
// (48 kHz and above go down to 44100); linear in between.
EventSound toSwfRate(const EventSound& s);

// The whole job from the program folder (with its trailing separator): reads
// lsflash.set there and the rest from its temporary folder, writes the SWF
// under a temporary name beside the target and renames it into place when
// complete. Every hand-over file is closed before stage 5 is posted, which
// is posted last whatever happened. Deletes no hand-over file.
struct JobResult {
  MakeResult result = MakeResult::Failed;
  std::string message;  // CP936, for the message box
};
JobResult runFlashJob(const AnsiString& programFolder, MakerHost& host);

}  // namespace fenwa
