// The job file of an EXE-to-WMV export, lsasf.set (the other names of the
// hand-over are in protocol/WmvExportProtocol.h): the program writes it
// whole and the encoder reads it back with every length and value checked;
// with it the encoder's clock, which both sides work out the same way.
// Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "LxFile.h"
#include "System.h"

namespace wmvexport {
// lsasf.set, little-endian int32 throughout: the output path's length n at
// 0, the path (CP936, no NUL) at 4, then the record below at 4 + n.
namespace jobfile {
constexpr uint32_t kPathLengthOffset = 0;
constexpr uint32_t kPathOffset = 4;
// Offsets inside the record after the path.
constexpr uint32_t kHeader = 0;  // the recording's 40-byte LxHeader
constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kSoundFlag = 40;        // 1 the sound is in kSoundFileName, 0 none
constexpr uint32_t kUseVideoCodec = 44;    // 1 video codec, 0 screen codec
constexpr uint32_t kBitRate = 48;          // bit/s, 0 variable bit rate
constexpr uint32_t kFrameWidth = 52;       // the pictures in the mapping
constexpr uint32_t kFrameHeight = 56;
constexpr uint32_t kOutputWidth = 60;      // the video
constexpr uint32_t kOutputHeight = 64;
constexpr uint32_t kFrameMultiplier = 68;  // output pictures per recorded frame
constexpr uint32_t kFollowMouse = 72;      // 1 the pictures are a window following the cursor
constexpr uint32_t kSpeechCodec = 76;      // 1 the sound is coded as speech
constexpr uint32_t kRecordSize = 80;
}  // namespace jobfile
}  // namespace wmvexport

// ---- lsasf.set ----------------------------------------------------------------------

struct WmvJobSettings {
  std::string outputPath;  // CP936, as the save dialog gave it
  LxHeader header{};       // the recording's, as read from its picture part
  int32_t soundFlag = 0;   // 1 the sound was unpacked for the encoder
  int32_t useVideoCodec = 0;
  int32_t bitRate = 0;     // bit/s; 0 variable bit rate
  int32_t frameWidth = 0, frameHeight = 0;  // the pictures in the mapping
  int32_t outputWidth = 0, outputHeight = 0;
  int32_t frameMultiplier = 1;
  int32_t followMouse = 0;
  int32_t speechCodec = 0;
};

// Longest output path the file carries (bytes).
constexpr int32_t kWmvJobMaxPath = 1024;
constexpr int32_t kWmvMaxMultiplier = 25;

// What is wrong with a job, empty when nothing: a path that is empty, too
// long or holds a NUL; a recording without frames, without a frame time or
// of a size that is not even and positive; a flag other than 0 or 1; a
// negative bit rate; pictures in the mapping other than the recording's
// size (the output size when following the mouse); an output size that is
// not even and positive; a multiplier outside 1..25. The reader refuses
// such a file and the writer writes none.
std::string wmvJobSettingsProblem(const WmvJobSettings& job);

// The whole file: 4 + n + 80 bytes. False (out empty) when the job has a problem.
bool wmvJobSettingsBytes(const WmvJobSettings& job, std::vector<uint8_t>& out);
// Deletes the old file, then writes the new one whole (never half a file);
// false, and no file, when the job has a problem or the file cannot be written.
bool writeWmvJobSettings(const AnsiString& path, const WmvJobSettings& job);
// Reads a job file that must be exactly one job; false with the reason when
// it is short, longer, or its values fail wmvJobSettingsProblem.
bool readWmvJobSettings(ByteSource& src, WmvJobSettings& out, std::string& why);

// ---- the encoder's clock --------------------------------------------------------------

// When output picture k is shown, in 100-ns units: k x msPerFrame /
// frameMultiplier milliseconds, so that the video lasts as long as the
// recording (a whole number of pictures a second would make a 66 ms
// recording run 1 % long); worked out from k each time, so nothing adds up.
// 0 for a multiplier or frame time below 1.
int64_t wmvPictureTime(int64_t k, int32_t msPerFrame, int32_t frameMultiplier);
// The time of one output picture in 100-ns units (rounded down).
int64_t wmvPictureDuration(int32_t msPerFrame, int32_t frameMultiplier);
