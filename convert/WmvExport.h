// The EXE-to-WMV export's side of the hand-over to the WMV encoder (the
// names and layout are in protocol/WmvExportProtocol.h): the job file
// lsasf.set, written whole and read back with every length and value
// checked; the size of the shared picture mapping; the encoder's clock; and
// the progress and failure texts of the progress window. Portable: the
// mapping, the events and the encoder's start are the Windows side's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "LxFile.h"
#include "System.h"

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

// ---- the picture mapping ------------------------------------------------------------

// The mapping's size: room for the recording's picture and for the pictures
// actually put into it (the output window when following the mouse, which
// may be larger than the recording), and at least the no-change marker.
// 64-bit: the product does not fit 32 bits for large pictures.
int64_t wmvMappingBytes(const WmvJobSettings& job);

// ---- the encoder's clock --------------------------------------------------------------

// When output picture k is shown, in 100-ns units: k x msPerFrame /
// frameMultiplier milliseconds, so that the video lasts as long as the
// recording (a whole number of pictures a second would make a 66 ms
// recording run 1 % long); worked out from k each time, so nothing adds up.
// 0 for a multiplier or frame time below 1.
int64_t wmvPictureTime(int64_t k, int32_t msPerFrame, int32_t frameMultiplier);
// The time of one output picture in 100-ns units (rounded down).
int64_t wmvPictureDuration(int32_t msPerFrame, int32_t frameMultiplier);

// ---- the progress window ---------------------------------------------------------------

// ProgressBar1's maximum: frameCount + frameCount / 50; its position is the
// frames produced.
int wmvProgressMaximum(int32_t frameCount);
// The text of the encoder's failure (its position) after framesDone frames:
// the missing media player update for position 38 within the first ten
// frames, else "转换过程发生错误,位置:" + position + "  Frame:" + framesDone.
AnsiString wmvEncoderFailureText(int32_t position, int32_t framesDone);
extern const char kWmvMissingUpdate[];
extern const char kWmvDone[];  // "转换成功"
