// The SWF maker's readers of the files the program hands over: the job
// settings (lsflash.set), the bar tags (lsflashkzt.set), the pictures
// (lsflash.tmp), the MP3 stream blocks (lsflash.mp3) and the event sounds
// (lsflashqz.set, lsflashqz<N>.wav). Every length, count and offset is checked
// against the file before it is used; a reader that fails says why. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteSource.h"

namespace fenwa {

// The largest picture a Screen Video stream can carry.
constexpr int32_t kMaxPictureSide = 4095;
constexpr int32_t kMaxExpandFactor = 100;

struct JobSettings {
  std::string tempFolder, outputPath;  // CP936 text as written
  int32_t soundMode = 0;               // 0 none, 1 event sounds, 2 MP3 stream
  int32_t autoExpand = 0, expandFactor = 1, notOriginalSize = 0, loop = 0, bars = 0;
  bool hasCaption = false;
  int32_t captionLeft = 0, captionTop = 0, captionWidth = 0, captionHeight = 0;
  std::vector<uint8_t> captionPixels;  // blue, green, red, alpha; the bottom row first
  // The frames of the movie per frame of the recording.
  int32_t expansion() const { return autoExpand == 1 && expandFactor > 1 ? expandFactor : 1; }
};
bool readJobSettings(ByteSource& src, JobSettings& out, std::string& why);

// The ready-made tags of the loading bar (and control bar): whole tags with
// no End tag among them; their frames and the depths they use.
struct BarRun {
  std::vector<uint8_t> tags;
  int32_t frames = 0;
  std::vector<uint16_t> depths;
};
bool readBarRun(ByteSource& src, BarRun& out, std::string& why);

// The MP3 stream: the SoundStreamHead2 tag and one SoundStreamBlock tag per
// movie frame, each whole with its record header.
struct StreamSound {
  std::vector<uint8_t> head;
  std::vector<std::vector<uint8_t>> blocks;
};
bool readStreamSound(ByteSource& src, StreamSound& out, std::string& why);

// lsflashqz.set: one start frame (of the recording) per segment.
bool readEventStarts(ByteSource& src, std::vector<int32_t>& out, std::string& why);

// One segment: 16-bit samples (8-bit ones widened), channels interleaved.
struct EventSound {
  int32_t channels = 1, rate = 0;
  std::vector<int16_t> samples;
};
bool readEventSound(ByteSource& src, EventSound& out, std::string& why);

// A picture in 24-bit blue-green-red, the top row first.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bgr;
};

struct MouseEvent {
  int32_t frame = 0, x = 0, y = 0, kind = 0, hotX = 0, hotY = 0;
};

// One frame of lsflash.tmp as the walk found it.
struct TmpFrame {
  int32_t cursorX = 0, cursorY = 0;
  bool hasCursorBlock = false;
  bool newCursorShape = false;
  std::vector<uint8_t> cursorShape;  // the 2102-byte bitmap when newCursorShape
  int32_t regions = 0;
};

// lsflash.tmp, walked frame by frame (twice: once to check it and take the
// cursor, once more for the pictures).
class TmpReader {
public:
  explicit TmpReader(ByteSource& src) : src_(src) {}
  // Reads the header and the tail (play settings, mouse events); false when damaged.
  bool open(std::string& why);
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t frameCount() const { return frameCount_; }
  int32_t msPerFrame() const { return msPerFrame_; }
  bool hasCursor() const { return hasCursor_; }
  bool clickReminder() const { return clickReminder_; }
  const std::vector<MouseEvent>& mouseEvents() const { return events_; }

  // Back to frame 0.
  void rewind();
  // The next frame; its picture drawn onto pic when given (pic is sized by
  // frame 0). False with a reason when the frame is damaged.
  bool next(TmpFrame& frame, Picture* pic, std::string& why);
  // After the last frame: the frames must end where the tail begins.
  bool finished(std::string& why) const;

private:
  bool bitmapAt(int64_t offset, int64_t length, int32_t w, int32_t h, int32_t x, int32_t y, Picture* pic,
                std::string& why);
  ByteSource& src_;
  int32_t width_ = 0, height_ = 0, frameCount_ = 0, msPerFrame_ = 0;
  bool hasCursor_ = false, clickReminder_ = false;
  std::vector<MouseEvent> events_;
  int64_t framesStart_ = 0, framesEnd_ = 0, pos_ = 0;
  int32_t nextFrame_ = 0;
};

}  // namespace fenwa
