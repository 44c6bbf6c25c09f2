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
  if (a.size() != b.size() || a.size() < 40) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((i < 20 || i >= 32) && a[i] != b[i]) return false;
  return true;
}

// Two sound formats whose data may follow each other: PCM by its 16 bytes
// (an extra size field may be there or not), others whole.
bool sameAudioFormat(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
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
  const AnsiString about = AnsiString("此文件视频编码器为:") + video + "," + "此文件音频编码器为:" + audio + ",";
  if (video != firstVideo) out.push_back(about + "此文件所用的视频编码器和已加入文件不一致,无法被加入");
  if (audio != firstAudio) out.push_back(about + "此文件所用的音频编码器和已加入文件不一致,无法被加入");
  return out;
}

AviJoinCheck checkAviJoin(const std::vector<AviJoinInput>& inputs) {
  AviJoinCheck c;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const AviJoinInput& in = inputs[i];
    c.totalFrames += in.frames;
    if (!in.hasAudio) c.audioNote = in.path + "不包含音频流,声音无法合成";
    if (i == 0) continue;
    const AviJoinInput& first = inputs[0];
    if (in.width != first.width || in.height != first.height) {
      c.refusal = in.path + "帧大小不一致,无法合成";
      return c;
    }
    if (in.scale != first.scale || in.rate != first.rate) c.audioNote = in.path + "播放速度不一致,声音无法合成";
  }
  return c;
}

AviJoinPlan planAviJoin(const std::vector<AviJoinInput>& inputs, bool withAudio) {
  AviJoinPlan p;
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
    p.audioFiles = i + 1;
  }
  return p;
}

int pcmSilenceByte(const std::vector<uint8_t>& format) {
  if (format.size() < 16 || u16(format, 0) != 1 || u16(format, 12) == 0) return -1;
  return u16(format, 14) == 8 ? 0x80 : 0;
}

int64_t pcmPadBlocks(const std::vector<uint8_t>& pcmFormat, int64_t frames, uint32_t scale, uint32_t rate,
                     int64_t audioBlocks) {
  if (pcmSilenceByte(pcmFormat) < 0 || scale == 0 || rate == 0 || frames <= 0) return 0;
  const uint32_t perSecond = u32(pcmFormat, 4);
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
  Mp3SeekIndex::countFrames(mp3, size, frames, samplesPerFrame);
  if (frames <= 0 || samplesPerFrame <= 0) return p;
  const double seconds = double(frames) * samplesPerFrame / samplesPerSec;
  const double actualRate = double(size) / seconds;
  p.ratio = static_cast<float>(avgBytesPerSec / actualRate);
  if (!(p.ratio >= 0.9 && p.ratio <= 1.1)) return p;
  const uint64_t rate = static_cast<uint64_t>(p.ratio * double(videoRate) * 10000.0);
  const uint64_t scale = uint64_t(videoScale) * 10000u;
  if (rate == 0 || rate > std::numeric_limits<uint32_t>::max() || scale > std::numeric_limits<uint32_t>::max())
    return p;
  p.rate = uint32_t(rate);
  p.scale = uint32_t(scale);
  p.ok = true;
  return p;
}

namespace {

struct ChunkWalk {
  TStream& s;
  int64_t size;
  bool header(int64_t at, int64_t end, char id[4], uint32_t& length) {
    if (at < 0 || at + 8 > end) return false;
    uint8_t b[8];
    s.SetPosition(at);
    if (s.Read(b, 8) != 8) return false;
    std::memcpy(id, b, 4);
    length = uint32_t(b[4] | b[5] << 8 | b[6] << 16) | uint32_t(b[7]) << 24;
    return int64_t(length) <= end - at - 8;
  }
  bool fourcc(int64_t at, char id[4]) {
    s.SetPosition(at);
    return s.Read(id, 4) == 4;
  }
};

bool is(const char id[4], const char* want) { return std::memcmp(id, want, 4) == 0; }

// The movie list's chunks of the stream from at to end.
void walkMovie(ChunkWalk& w, int64_t at, int64_t end, AviSoundChunks& out, int depth) {
  char id[4];
  uint32_t length = 0;
  while (w.header(at, end, id, length)) {
    if (is(id, "LIST") && depth < 2 && length >= 4) {
      walkMovie(w, at + 12, at + 8 + length, out, depth + 1);
    } else if (id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' && id[2] == 'w' && id[3] == 'b' &&
               (id[0] - '0') * 10 + (id[1] - '0') == out.stream) {
      out.bytes += length;
      ++out.chunks;
    }
    at += 8 + int64_t(length) + (length & 1);
  }
}

// The header list's stream lists: the first audio stream's number and sample size.
void walkHeaders(ChunkWalk& w, int64_t at, int64_t end, AviSoundChunks& out) {
  char id[4], type[4];
  uint32_t length = 0;
  int stream = 0;
  while (out.stream < 0 && w.header(at, end, id, length)) {
    if (is(id, "LIST") && length >= 4 && w.fourcc(at + 8, type) && is(type, "strl")) {
      char sid[4];
      uint32_t slen = 0;
      if (w.header(at + 12, at + 8 + length, sid, slen) && is(sid, "strh") && slen >= 48) {
        uint8_t h[48];
        w.s.SetPosition(at + 20);
        if (w.s.Read(h, 48) == 48 && std::memcmp(h, "auds", 4) == 0) {
          out.stream = stream;
          out.sampleSize = uint32_t(h[44] | h[45] << 8 | h[46] << 16) | uint32_t(h[47]) << 24;
        }
      }
      ++stream;
    }
    at += 8 + int64_t(length) + (length & 1);
  }
}

}  // namespace

bool readAviSoundChunks(TStream& s, AviSoundChunks& out) {
  out = AviSoundChunks();
  ChunkWalk w{s, s.Size()};
  char id[4], type[4];
  uint32_t length = 0;
  if (w.size < 12 || !w.fourcc(0, id) || !is(id, "RIFF") || !w.fourcc(8, type) || !is(type, "AVI ")) return false;
  s.SetPosition(4);
  uint8_t b[4];
  if (s.Read(b, 4) != 4) return false;
  const int64_t riff = int64_t(uint32_t(b[0] | b[1] << 8 | b[2] << 16) | uint32_t(b[3]) << 24);
  const int64_t end = std::min<int64_t>(w.size, 8 + riff);
  bool movie = false;
  for (int64_t at = 12; w.header(at, end, id, length); at += 8 + int64_t(length) + (length & 1)) {
    if (!is(id, "LIST") || length < 4 || !w.fourcc(at + 8, type)) continue;
    if (is(type, "hdrl") && out.stream < 0) walkHeaders(w, at + 12, at + 8 + length, out);
    if (is(type, "movi") && out.stream >= 0 && !movie) {
      walkMovie(w, at + 12, at + 8 + length, out, 0);
      movie = true;
    }
  }
  return out.stream >= 0 && movie;
}
