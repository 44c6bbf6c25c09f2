// tarvex.exe's side of an EXE-to-WMV export, without Windows: the program
// hands over one 16-bit picture at a time (or the no-change marker) and
// signals; each is converted for the encoder, answered with wParam 1 and
// encoded, stamped by the encoder's clock, on a thread of its own while the
// next is handed over and converted; after frameCount x frameMultiplier
// pictures the file is finished with the sound and wParam 2 posted. The
// kernel objects and the window are behind EncoderHost, the encoder core
// behind PictureEncoder, so that both are faked in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "WmvJobFile.h"

namespace tarvex {

// lParam of a failure (wParam 3): positions of our own, never the program's
// 38, which it reads as a missing media player update.
enum ErrorPosition : int32_t {
  kBadJobFile = 101,       // lsasf.set missing or damaged
  kNoPictureChannel = 102, // the mapping or its event is missing
  kChannelTooSmall = 103,  // the mapping cannot hold the pictures the job names
  kNoSound = 104,          // soundFlag 1 but vorq.wav cannot be opened
  kEncoderStart = 105,     // the output could not be created
  kEncodePicture = 106,
  kNoFirstPicture = 107,   // the marker before any picture
  kEncoderFinish = 108,    // the video's end or the sound could not be written
  kNoPictureInTime = 109,  // no picture for kPictureWaitMs
};

// How long the encoder waits for the next picture before it gives up.
constexpr int kPictureWaitMs = 30000;

class EncoderHost {
public:
  virtual ~EncoderHost() = default;
  // Waits for the picture-ready event; false when ms passed without it.
  virtual bool waitForPicture(int ms) = 0;
  // The job-closed event exists: the program ended or cancelled the job.
  virtual bool jobClosed() = 0;
  // The mapping's view and its size in bytes.
  virtual const uint8_t* channel() = 0;
  virtual std::size_t channelBytes() = 0;
  // WM_USER+21 to the progress window, when there is one.
  virtual void report(int wParam, int32_t lParam) = 0;
};

// The encoder core as the job uses it. The pictures are bottom-up 16-bit
// DIBs (5-5-5, rows padded to 4 bytes) of frameWidth x frameHeight; the
// encoder scales them to the output size. A picture goes in in two halves:
// takePicture converts it into one of two slots on the job's thread, while
// the program waits for its answer, and encodePicture encodes a slot's
// picture on the job's encoding thread. The two may run at the same time,
// on different slots; everything else runs on the caller's thread, never
// beside them.
class PictureEncoder {
public:
  virtual ~PictureEncoder() = default;
  // Starts the output job.outputPath; withSound: the sound of the WAV the
  // caller holds open goes in at the end.
  virtual bool start(const WmvJobSettings& job, bool withSound, std::string& why) = 0;
  // slot: 0 or 1.
  virtual bool takePicture(const uint8_t* dib, int slot) = 0;
  // time in 100-ns units.
  virtual bool encodePicture(int slot, int64_t time) = 0;
  // Ends the video and, with sound, adds the WAV after the last picture;
  // the output appears under its name only when whole.
  virtual bool finish() = 0;
  // Closes and deletes the unfinished output (also after a failed start).
  virtual void abandon() = 0;
};

enum class JobEnd { Done, Closed, TimedOut, Failed };

struct JobResult {
  JobEnd end = JobEnd::Failed;
  int32_t position = 0;  // the failure's, posted with wParam 3
  int64_t pictures = 0;  // pictures encoded
};

// Runs a checked job to its end. withSound: the caller holds the WAV open.
// Every failure and a wait that ran out are posted as wParam 3; a closed job
// posts nothing. Any end but Done leaves no output.
JobResult runEncodeJob(const WmvJobSettings& job, bool withSound, EncoderHost& host, PictureEncoder& encoder);

}  // namespace tarvex
