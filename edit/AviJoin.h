// The decisions of the AVI merge and the AVI conversion that need no
// AVIFile: which files a merge takes and with what sound, how much silence
// follows a PCM track shorter than its picture, and the frame rate that
// makes a converted AVI's picture end with its MP3 sound. The forms
// (shell/tools/AviToolForms_win) gather the streams' facts and do the writing.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AviChunks.h"
#include "Classes.h"
#include "System.h"

// ---- merge ---------------------------------------------------------------------------

// "必须加入两个以上的AVI文件进行合成" below 2 inputs, "加入的AVI文件不能超过10个"
// above 10, else "".
AnsiString aviMergeCountRefusal(int count);

// The messages that refuse a file whose codec names differ from the first
// file's (video first, then audio; none when both are equal).
std::vector<AnsiString> aviMergeAddRefusals(const AnsiString& firstVideo, const AnsiString& firstAudio,
                                            const AnsiString& video, const AnsiString& audio);

// What the merge reads of one input before it writes anything.
struct AviJoinInput {
  AnsiString path;
  int32_t width = 0, height = 0;
  uint32_t scale = 0, rate = 0;   // the video stream's time base
  int64_t frames = 0;             // video length
  std::vector<uint8_t> videoFormat;
  bool hasAudio = false;          // an audio stream was there and opened
  std::vector<uint8_t> audioFormat;
  int64_t audioLength = 0;        // in the stream's samples
};

// The check pass: a frame size that differs from the first file's stops the
// merge (refusal: the path + "帧大小不一致,无法合成"); a missing audio stream
// or another frame rate only leaves a note (the last one found) that drops
// the sound once the user agrees.
struct AviJoinCheck {
  AnsiString refusal;
  AnsiString audioNote;
  int64_t totalFrames = 0;
};
AviJoinCheck checkAviJoin(const std::vector<AviJoinInput>& inputs);

// The join: every video format must be the first's (else "组合失败1" for
// that file: compressed samples of another format cannot follow). The
// sound of the first audioFiles inputs is joined; a file whose audio stream
// does not open keeps the sound joined before it (note: the path +
// "获取音频流失败"); one whose audio format differs drops the sound
// altogether (the path + "组合音频流失败").
struct AviJoinPlan {
  AnsiString refusal;
  std::size_t audioFiles = 0;
  AnsiString audioNote;
};
AviJoinPlan planAviJoin(const std::vector<AviJoinInput>& inputs, bool withAudio);

// The PCM format's silence: 0x80 for 8-bit samples, else 0. -1 when the
// format is not PCM (tag 1) of at least 16 bytes with a block alignment.
int pcmSilenceByte(const std::vector<uint8_t>& format);

// Blocks of silence that bring a PCM track of audioBlocks blocks to the
// length of frames pictures at rate / scale per second; 0 when it is as long
// or longer, when the format is not PCM, or when the time base is 0. At most
// one hour of sound is added.
int64_t pcmPadBlocks(const std::vector<uint8_t>& pcmFormat, int64_t frames, uint32_t scale, uint32_t rate,
                     int64_t audioBlocks);

// ---- conversion ------------------------------------------------------------------------

// The forced sync of an AVI with MP3 sound: the MP3 data's playing time
// against the byte rate its format declares. ok only when the ratio of
// declared to measured byte rate lies within 0.9 .. 1.1 and the new time
// base fits: rate = trunc(ratio x rate x 10000), scale = scale x 10000.
struct Mp3SyncPlan {
  bool ok = false;
  double ratio = 0;
  uint32_t rate = 0, scale = 0;
};
Mp3SyncPlan planMp3Sync(const uint8_t* mp3, std::size_t size, uint32_t samplesPerSec, uint32_t avgBytesPerSec,
                        uint32_t videoRate, uint32_t videoScale);

