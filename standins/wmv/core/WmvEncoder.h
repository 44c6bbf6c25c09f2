// The WMV encoder core that the WMV library and the EXE-to-WMV encoder share:
// pictures (bottom-up DIB bits) scaled to the output size and encoded as WMV2
// video into an ASF file, then a finish that adds the sound of a PCM WAV,
// encoded as WMA2, and writes the final .wmv. Paths are UTF-8 (FFmpeg's file
// protocol takes UTF-8 on Windows). Nothing here ever leaves a half-written
// file under a finished file's name: each file is written under a temporary
// name and renamed when complete. Not thread-safe: one thread per object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wmvcore {

// The two encoder presets: film-like pictures (frequent key frames, smoother
// quantisation) and screen content (sharp text, long groups of pictures).
enum class WmvContent { Video, Screen };

struct WmvVideoSettings {
  int sourceWidth = 0, sourceHeight = 0;  // the DIB's picture size
  int sourceBitsPerPixel = 16;            // 16 (RGB555 BI_RGB), 24 or 32
  int outputWidth = 0, outputHeight = 0;  // positive and even
  int64_t frameDuration100ns = 0;         // the nominal frame time, > 0
  WmvContent content = WmvContent::Screen;
  int bitRate = 0;                        // bit/s; 0 = fixed quality
};

// 100-ns units, the time unit of every stamp below.
constexpr int64_t kWmvTimeUnitsPerSecond = 10000000;

// Bytes of one source row: width x bytes per pixel padded to four.
int64_t wmvDibRowBytes(int width, int bitsPerPixel);

// A picture converted to the encoder's input, the output size in YUV: what
// WmvVideoWriter::convert makes and encode takes.
class WmvPicture {
public:
  WmvPicture();
  ~WmvPicture();
  WmvPicture(const WmvPicture&) = delete;
  WmvPicture& operator=(const WmvPicture&) = delete;

private:
  friend class WmvVideoWriter;
  struct Frame;
  std::unique_ptr<Frame> f_;
};

class WmvVideoWriter {
public:
  WmvVideoWriter();
  ~WmvVideoWriter();  // abandons an unfinished file
  WmvVideoWriter(const WmvVideoWriter&) = delete;
  WmvVideoWriter& operator=(const WmvVideoWriter&) = delete;

  // Starts the video-only ASF file path (written as path + ".part" until
  // close). False, with why set, on bad settings or an encoder or file error.
  bool open(const std::string& path, const WmvVideoSettings& settings, std::string& why);
  // One picture of sourceHeight rows of wmvDibRowBytes bytes, bottom-up,
  // stamped with time (100-ns units, strictly increasing at ms resolution).
  bool addPicture(const uint8_t* bits, int64_t time100ns, std::string& why);
  // addPicture in two halves, for a caller that converts the next picture
  // on one thread while the last one is encoded on another: convert (the
  // scaling and the colours) and encode may run at the same time, on two
  // threads, but never two converts or two encodes at once, and never a
  // convert into the picture being encoded. Both need the writer open.
  bool convert(const uint8_t* bits, WmvPicture& into, std::string& why);
  bool encode(WmvPicture& picture, int64_t time100ns, std::string& why);
  // Flushes the encoder, writes the index and renames the file to its name.
  bool close(std::string& why);
  // Deletes the partial file; the writer can be opened again.
  void abandon();
  int64_t pictures() const;

private:
  struct State;
  std::unique_ptr<State> s_;
};

struct WmvSoundSettings {
  bool speech = false;  // WMA2 at 24 kbit/s, its minimum; else kMusicBitRate
  static constexpr int kSpeechBitRate = 24000;
  static constexpr int kMusicBitRate = 96000;
};

// Writes output (the final .wmv/.asf) from the video file a WmvVideoWriter
// closed and, when wavPath is not empty, the PCM WAV's sound encoded as WMA2;
// the video is copied, not encoded again. On success the video file is
// deleted; on failure output does not exist and the video file is kept.
bool wmvFinish(const std::string& videoPath, const std::string& wavPath, const WmvSoundSettings& sound,
               const std::string& output, std::string& why);

// Deletes a file (UTF-8 path); false when it exists and cannot be removed.
bool wmvRemoveFile(const std::string& path);
// Renames from to to, replacing to.
bool wmvRenameFile(const std::string& from, const std::string& to);

}  // namespace wmvcore
