// The protection of a self-playing EXE recording, as the program that
// protects it and the player that plays it share it: the 21-byte key text
// (an edit lock's key in decimal, or the playback password), the value the
// trailer keeps of a password, and the scrambling of the larger frame
// images, a step that is its own inverse. The password is cut to the 20
// bytes of whole CP936 characters that the protection dialog keeps, on both
// sides, so a password typed in full in the player opens what the dialog
// stored. Portable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using KeyText = std::array<uint8_t, 21>;

constexpr std::size_t kPasswordBytes = 20;
// Payloads of at most this many bytes are never scrambled.
constexpr std::size_t kScrambleMinPayload = 10240;
constexpr std::size_t kScrambleBytes = 20;
// An edit lock's key: 9999 + a number from 0 to 9999.
constexpr int32_t kEditLockKeyBase = 9999;

enum ExeProtectionMode { kProtectEditLock = 1, kProtectPassword = 2 };

// The typed password as it is kept: at most 20 bytes, never ending inside a
// double-byte character, and ending at a NUL.
std::string cutPassword(const std::string& typed);
KeyText editLockKeyText(int32_t key);
KeyText passwordKeyText(const std::string& typed);
// 2005 + the sum of byte i x (i + i / 5 + 1) over the cut password, in
// 32-bit arithmetic: what a trailer stores for a playback password.
int32_t passwordValue(const std::string& typed);
// 9999 + (random mod 10000).
int32_t editLockKey(uint32_t random);

// Where the scrambled bytes of one frame image lie: the payload (after the
// six leading int32 of the colour-level layout, else the whole image).
// False when the image claims a payload longer than itself.
bool framePayload(const uint8_t* image, std::size_t size, std::size_t& start, std::size_t& length);
// Scrambles or unscrambles one frame image (the bytes after its int32
// length) in place: the 20 payload bytes at L / 2 are XORed with payload
// bytes 4..23 and key text bytes 20 down to 1, when L is above 10,240.
// False (nothing changed) when framePayload refuses the image.
bool scrambleFrameImage(uint8_t* image, std::size_t size, const KeyText& key);
inline bool scrambleFrameImage(std::vector<uint8_t>& image, const KeyText& key) {
  return scrambleFrameImage(image.data(), image.size(), key);
}
