// Keys and frame-image scrambling of protected recordings (see
// ExeProtection.h).
#include "ExeProtection.h"

#include <cstdio>
#include <cstring>

#include "ByteReader.h"
#include "ByteWriter.h"

std::string cutPassword(const std::string& typed) { return typed.substr(0, cp936FitBytes(typed, kPasswordBytes)); }

KeyText editLockKeyText(int32_t key) {
  KeyText k{};
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(key));
  std::memcpy(k.data(), text, std::strlen(text));
  return k;
}

KeyText passwordKeyText(const std::string& typed) {
  KeyText k{};
  const std::string p = cutPassword(typed);
  std::memcpy(k.data(), p.data(), p.size());
  return k;
}

int32_t passwordValue(const std::string& typed) {
  const std::string p = cutPassword(typed);
  uint32_t v = 2005;  // unsigned: the stored value wraps as a 32-bit sum does
  for (std::size_t i = 0; i < p.size(); ++i) v += uint32_t(uint8_t(p[i])) * uint32_t(i + i / 5 + 1);
  return static_cast<int32_t>(v);
}

int32_t editLockKey(uint32_t random) { return kEditLockKeyBase + static_cast<int32_t>(random % 10000); }

bool framePayload(const uint8_t* image, std::size_t size, std::size_t& start, std::size_t& length) {
  start = 0;
  length = size;
  if (size >= 8 && getI32(image) == -1 && getI32(image + 4) == -1) {
    // The colour-level layout: marker, mode, raw length and payload length stay clear.
    if (size < 20) return false;
    const int32_t payload = getI32(image + 16);
    if (payload < 0 || std::size_t(payload) > size - 20) return false;
    start = 20;
    length = std::size_t(payload);
  }
  return true;
}

bool scrambleFrameImage(uint8_t* image, std::size_t size, const KeyText& key) {
  std::size_t start, length;
  if (!framePayload(image, size, start, length)) return false;
  if (length <= kScrambleMinPayload) return true;
  uint8_t* p = image + start;
  for (std::size_t i = 0; i < kScrambleBytes; ++i) p[length / 2 + i] ^= uint8_t(p[4 + i] ^ key[20 - i]);
  return true;
}
