// The window-free parts of the player stub: command line, MP3 block and WAV
// layout. See PlayerCore.h.
#include "PlayerCore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ByteReader.h"

namespace {

// A decimal number at s[i] (optional minus sign); advances i past it.
bool readNumber(const std::string& s, std::size_t& i, int32_t& v) {
  while (i < s.size() && s[i] == ' ') ++i;
  // start remembers where a minus sign may be; digits marks the first digit, so a lone "-" or no
  // digits fails.
  std::size_t start = i;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t digits = i;
  int64_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    n = n * 10 + (s[i] - '0');
    // The magnitude is capped at INT32_MAX, so results lie between -INT32_MAX and INT32_MAX.
    if (n > INT32_MAX) return false;
    ++i;
  }
  if (i == digits) return false;
  v = static_cast<int32_t>(s[start] == '-' ? -n : n);
  while (i < s.size() && s[i] == ' ') ++i;
  return true;
}

}  // namespace

PlayerArgs parsePlayerArgs(const std::string& tail) {
  PlayerArgs a;
  // Matched anywhere in the tail, even inside another word.
  a.noSound = tail.find("nowav") != std::string::npos;
  static const char kRange[] = "playfromto(";
  std::size_t at = tail.find(kRange);
  if (at != std::string::npos) {
    // sizeof counts the terminator, hence the -1; " playfromto(3, 10)" sets first 3 and last 10,
    // and any malformed range leaves range false.
    std::size_t i = at + sizeof kRange - 1;
    int32_t first, last;
    if (readNumber(tail, i, first) && i < tail.size() && tail[i] == ',' &&
        readNumber(tail, ++i, last) && i < tail.size() && tail[i] == ')') {
      a.range = true;
      a.first = first;
      a.last = last;
    }
  }
  return a;
}

bool readMp3Block(ByteSource& src, int64_t pos, int64_t limit, Mp3Block& block) {
  if (limit > src.size()) limit = src.size();
  // limit is clipped to the file size, and need checks n <= limit - pos so a huge n cannot
  // overflow.
  auto need = [&](int64_t n) { return pos >= 0 && n >= 0 && pos <= limit && n <= limit - pos; };
  uint8_t head[44];
  if (!need(44) || !src.readAt(pos, head, sizeof head)) return false;
  std::memcpy(block.pcmFormat.data(), head, 18);
  std::memcpy(block.mp3Format.data(), head + 18, 18);
  // Two 18-byte formats, four unused bytes at 36, then the index count at 40; count + 1 entries of
  // 4 bytes are skipped, 40 bytes for count 9.
  int32_t count = getI32(head + 40);  // after framesPerEntry
  pos += 44;
  if (count < 0 || !need((int64_t(count) + 1) * 4)) return false;
  pos += (int64_t(count) + 1) * 4;
  uint8_t len[4];
  if (!need(4) || !src.readAt(pos, len, 4)) return false;
  pos += 4;
  uint32_t n = getU32(len);
  // Only the place and length of the MP3 data are recorded; nothing of it is read here.
  if (!need(int64_t(n))) return false;
  block.dataOffset = pos;
  block.dataLength = n;
  return true;
}

bool readWavPcm(const std::vector<uint8_t>& wav, WavPcm& pcm) {
  // Fixed offsets only; every byte after 44 counts as samples.
  if (wav.size() < 44) return false;
  pcm.channels = getU16(wav.data() + 22);
  pcm.rate = getU32(wav.data() + 24);
  pcm.bits = getU16(wav.data() + 34);
  pcm.dataOffset = 44;
  pcm.dataLength = wav.size() - 44;
  return (pcm.channels == 1 || pcm.channels == 2) && (pcm.bits == 8 || pcm.bits == 16) &&
         pcm.rate >= 1000 && pcm.rate <= 192000;
}

std::vector<uint8_t> wavHeader(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataLength) {
  std::vector<uint8_t> h(44, 0);
  // For 2 channels of 16 bits align is 4, so 44100 Hz gives 176400 bytes a second.
  uint16_t align = uint16_t(channels * (bits / 8));
  std::memcpy(&h[0], "RIFF", 4);
  // The RIFF size counts everything after its own 8-byte chunk head: 36 header bytes plus the
  // data.
  putU32(&h[4], dataLength + 36);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  putU32(&h[16], 16);
  putU16(&h[20], 1);
  putU16(&h[22], channels);
  putU32(&h[24], rate);
  putU32(&h[28], rate * align);
  putU16(&h[32], align);
  putU16(&h[34], bits);
  std::memcpy(&h[36], "data", 4);
  putU32(&h[40], dataLength);
  return h;
}
