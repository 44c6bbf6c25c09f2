// The AVI cut's rules that need no platform: the video stream's key-frame
// list and its lookups, which frames a cut re-encodes and which it copies,
// the audio samples that span the cut (by the audio stream's own rate and
// scale, in whole minutes), where a decoded frame's pixels start (and so how
// much header and colour table the compressor is given), the frame number
// typed into the editor, the question's seconds and the time label.
// Portable; every count and offset from a file or the platform is checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The key frames of a video stream, ascending.
class AviKeyFrames {
public:
  // nextKeyAtOrAfter(f): the first key frame at or after f, or -1 (the
  // platform's FIND_NEXT | FIND_KEY search). A search that goes backwards or
  // past the stream's end ends the list.
  void build(int32_t length, const std::function<int32_t(int32_t)>& nextKeyAtOrAfter);
  // The largest key frame <= n, or -1 (also for n < 0).
  int32_t prev(int32_t n) const;
  // The first key frame >= n, or -1.
  int32_t next(int32_t n) const;
  bool isKey(int32_t n) const { return n >= 0 && prev(n) == n; }
  std::vector<int32_t> frames;
};

// What a cut of first .. last (both included) does. Frames first ..
// reencodeLast are decompressed and compressed again (none when reencodeLast
// is -1); frames copyFirst .. last are copied as stored (none when copyFirst
// is -1).
struct AviCutPlan {
  bool ok = false;
  int32_t first = 0, last = 0;
  int32_t reencodeLast = -1;
  int32_t copyFirst = -1;
  int32_t frames() const { return last - first + 1; }
};
// With startAtKeyFrame the cut starts at the key frame at or before first
// (none: not ok). A range outside 0 .. frameCount - 1 or reversed is not ok.
AviCutPlan planAviCut(const AviKeyFrames& keys, int32_t first, int32_t last, bool startAtKeyFrame,
                      int32_t frameCount);

// A stream's rate (samples per second = rate / scale) and extent, as its
// header gives them.
struct AviStreamTiming {
  uint32_t rate = 0, scale = 0;
  uint32_t start = 0, length = 0;
};
// One read of the source's audio and where it goes in the output.
struct AviAudioChunk {
  int64_t source = 0, count = 0, target = 0;
};
// The audio samples of video frames first .. first + frames - 1: each end
// mapped to the audio's time base (the video frame's time, the audio's
// sample at or before it), kept inside the audio stream; in chunks of one
// minute of audio (at least one sample). Audio that ends before the cut
// gives no chunks; so does a timing with a zero rate or scale. The targets
// run from 0 without gaps.
std::vector<AviAudioChunk> planAviCutAudio(const AviStreamTiming& video, const AviStreamTiming& audio, int32_t first,
                                           int32_t frames);
// The audio sample at or before video frame f's time (frames below 0 count
// as 0; the sample may lie outside the stream); 0 for a timing with a zero
// rate or scale.
int64_t aviAudioSampleAt(const AviStreamTiming& video, const AviStreamTiming& audio, int64_t frame);

// A packed DIB (BITMAPINFOHEADER or a longer one, colour masks, colour
// table, pixels): the offset of its pixels, or -1 when the header is
// damaged or the pixels do not fit in size bytes. The colours are biClrUsed,
// or 2^biBitCount for 8 bits or less when it is 0; BI_BITFIELDS puts three
// masks behind a 40-byte header.
int64_t dibPixelOffset(const uint8_t* dib, std::size_t size);

// A WAVEFORMAT's fields as the cut needs them; false when shorter than 14
// bytes or with a zero block alignment.
struct AviWaveFormat {
  uint16_t formatTag = 0, channels = 0, blockAlign = 0;
  uint32_t samplesPerSec = 0, avgBytesPerSec = 0;
};
bool readAviWaveFormat(const uint8_t* data, std::size_t size, AviWaveFormat& out);

// The frame typed into the editor's frame box (shown 1-based): the 0-based
// frame, or -1 when the text is no integer or outside 1 .. frameCount.
int32_t aviTypedFrame(const std::string& text, int32_t frameCount);

// The whole seconds between a key frame and the head shown in the question,
// at least 1.
int32_t aviCutQuestionSeconds(int32_t head, int32_t keyFrame, double framesPerSecond);

// "hh:nn:ss/hh:nn:ss": frame position and frameCount at framesPerSecond,
// each as a time of day.
std::string aviCutTimeText(int64_t position, int64_t frameCount, double framesPerSecond);
