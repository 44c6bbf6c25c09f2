// The merge's and the conversion's decisions; see AviJoin.h.
#include "AviJoin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Mp3SeekIndex.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& b, std::size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& b, std::size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Two picture formats whose samples may follow each other: equal but for
// the image size and the resolution fields (bytes 20 to 31), which a
// compressor fills per file.
bool sameVideoFormat(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Both formats must be the same length and at least the 40 bytes of a BITMAPINFOHEADER; bytes 20
  // to 31 are skipped in the comparison and every other byte must match.
  if (a.size() != b.size() || a.size() < 40) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((i < 20 || i >= 32) && a[i] != b[i]) return false;
  return true;
}

// Two sound formats whose data may follow each other: PCM by its 16 bytes
// (an extra size field may be there or not), others whole.
bool sameAudioFormat(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Tag 1 is PCM. Only the first 16 bytes are compared, so an 18-byte format with a cbSize field
  // matches a 16-byte one with the same fields.
  if (a.size() >= 16 && b.size() >= 16 && u16(a, 0) == 1 && u16(b, 0) == 1)
    return std::equal(a.begin(), a.begin() + 16, b.begin());
  return a == b;
}

}  // namespace

AnsiString aviMergeCountRefusal(int count) {
  if (count < 2) return "必须加入两个以上的AVI文件进行合成";
  if (count > 10) return "加入的AVI文件不能超过10个";
  return AnsiString();
}

std::vector<AnsiString> aviMergeAddRefusals(const AnsiString& firstVideo, const AnsiString& firstAudio,
                                            const AnsiString& video, const AnsiString& audio) {
  std::vector<AnsiString> out;
  // The prefix naming both codecs is shared by both messages, so a file that differs in video and
  // audio gets two entries.
  const AnsiString about = AnsiString("此文件视频编码器为:") + video + "," + "此文件音频编码器为:" + audio + ",";
  if (video != firstVideo) out.push_back(about + "此文件所用的视频编码器和已加入文件不一致,无法被加入");
  if (audio != firstAudio) out.push_back(about + "此文件所用的音频编码器和已加入文件不一致,无法被加入");
  return out;
}

AviJoinCheck checkAviJoin(const std::vector<AviJoinInput>& inputs) {
  AviJoinCheck c;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const AviJoinInput& in = inputs[i];
    // Frames are added before the size check, so a refused file's frames are in totalFrames too.
    c.totalFrames += in.frames;
    // Later findings overwrite the note, so only the last missing-audio or speed note survives.
    if (!in.hasAudio) c.audioNote = in.path + "不包含音频流,声音无法合成";
    if (i == 0) continue;
    const AviJoinInput& first = inputs[0];
    if (in.width != first.width || in.height != first.height) {
      c.refusal = in.path + "帧大小不一致,无法合成";
      return c;
    }
    // Rate and scale are compared field by field, so 30/1 against 60/2 is noted even though both
    // play at 30 frames a second.
    if (in.scale != first.scale || in.rate != first.rate) c.audioNote = in.path + "播放速度不一致,声音无法合成";
  }
  return c;
}

AviJoinPlan planAviJoin(const std::vector<AviJoinInput>& inputs, bool withAudio) {
  AviJoinPlan p;
  // Every video format is checked before any audio, so a video refusal returns with audioFiles
  // still 0.
  for (std::size_t i = 1; i < inputs.size(); ++i)
    if (!sameVideoFormat(inputs[i].videoFormat, inputs[0].videoFormat)) {
      p.refusal = inputs[i].path + "组合失败1";
      return p;
    }
  if (!withAudio) return p;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].hasAudio) {
      p.audioNote = inputs[i].path + "获取音频流失败";
      return p;
    }
    if (i > 0 && !sameAudioFormat(inputs[i].audioFormat, inputs[0].audioFormat)) {
      p.audioFiles = 0;
      p.audioNote = inputs[i].path + "组合音频流失败";
      return p;
    }
    // audioFiles counts the inputs accepted so far. With A, B and C where C has no audio, it stops
    // at 2; if A has none, it stays 0.
    p.audioFiles = i + 1;
  }
  return p;
}

int pcmSilenceByte(const std::vector<uint8_t>& format) {
  // Offset 12 is the block alignment and offset 14 the bits per sample. 8-bit PCM is unsigned,
  // with silence at 0x80; wider samples are signed, with silence at 0.
  if (format.size() < 16 || u16(format, 0) != 1 || u16(format, 12) == 0) return -1;
  return u16(format, 14) == 8 ? 0x80 : 0;
}

int64_t pcmPadBlocks(const std::vector<uint8_t>& pcmFormat, int64_t frames, uint32_t scale, uint32_t rate,
                     int64_t audioBlocks) {
  if (pcmSilenceByte(pcmFormat) < 0 || scale == 0 || rate == 0 || frames <= 0) return 0;
  // Offset 4 is the samples per second. For PCM one block is one sample of every channel, so this
  // is also the number of blocks per second.
  const uint32_t perSecond = u32(pcmFormat, 4);
  // Worked in long double so that frames × scale × perSecond cannot overflow. For example, 250
  // frames at 25/1 and 44100 gives 441000 blocks; against 440000 present, the pad is 1000.
  const long double wanted = std::floor(static_cast<long double>(frames) * scale * perSecond / rate);
  const long double pad = wanted - static_cast<long double>(audioBlocks < 0 ? 0 : audioBlocks);
  if (pad <= 0) return 0;
  const int64_t most = int64_t(perSecond) * 3600;
  return pad > static_cast<long double>(most) ? most : static_cast<int64_t>(pad);
}

Mp3SyncPlan planMp3Sync(const uint8_t* mp3, std::size_t size, uint32_t samplesPerSec, uint32_t avgBytesPerSec,
                        uint32_t videoRate, uint32_t videoScale) {
  Mp3SyncPlan p;
  if (!mp3 || size == 0 || samplesPerSec == 0 || videoRate == 0 || videoScale == 0) return p;
  int32_t frames = 0, samplesPerFrame = 0;
  // countFrames fills frames and samplesPerFrame; both are checked before use.
  Mp3SeekIndex::countFrames(mp3, size, frames, samplesPerFrame);
  if (frames <= 0 || samplesPerFrame <= 0) return p;
  // The playing time comes from the MP3 frames, and the measured byte rate is the data's size over
  // that time. For example, 1000 frames × 1152 / 44100 ≈ 26.12 s.
  const double seconds = double(frames) * samplesPerFrame / samplesPerSec;
  const double actualRate = double(size) / seconds;
  p.ratio = static_cast<float>(avgBytesPerSec / actualRate);
  // ratio is stored even when the plan fails. A declared byte rate of 0 gives ratio 0 and fails
  // here.
  if (!(p.ratio >= 0.9 && p.ratio <= 1.1)) return p;
  // The ×10000 keeps four decimals of the ratio in integer fields. For example, 1.0625 × 25 ×
  // 10000 = 265625 over 10000, which is 26.5625 frames a second.
  const uint64_t rate = static_cast<uint64_t>(p.ratio * double(videoRate) * 10000.0);
  const uint64_t scale = uint64_t(videoScale) * 10000u;
  if (rate == 0 || rate > std::numeric_limits<uint32_t>::max() || scale > std::numeric_limits<uint32_t>::max())
    return p;
  p.rate = uint32_t(rate);
  p.scale = uint32_t(scale);
  p.ok = true;
  return p;
}
