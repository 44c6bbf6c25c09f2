// The SWF records the maker writes: a bit writer for the packed fields
// (rectangles, matrices, shape records) and the tags, each built whole in
// memory and then appended to the movie. Portable.
#pragma once

#include <cstdint>
#include <vector>

namespace swf {

enum Tag : uint16_t {
  End = 0,
  ShowFrame = 1,
  DefineShape = 2,
  SetBackgroundColor = 9,
  DoAction = 12,
  DefineSound = 14,
  StartSound = 15,
  SoundStreamBlock = 19,
  PlaceObject2 = 26,
  RemoveObject2 = 28,
  DefineBitsLossless2 = 36,
  SoundStreamHead2 = 45,
  DefineVideoStream = 60,
  VideoFrame = 61,
  FileAttributes = 69,
};

// Packed fields, most significant bit first, as SWF stores them.
class Bits {
public:
  void ub(uint32_t value, int n);
  void sb(int32_t value, int n) { ub(static_cast<uint32_t>(value) & (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1)), n); }
  void align();  // pads the last byte with zero bits
  void u8(uint8_t v) { align(); bytes.push_back(v); }
  void u16(uint16_t v) { align(); bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); }
  void u32(uint32_t v) { u16(uint16_t(v)); u16(uint16_t(v >> 16)); }
  void raw(const void* p, std::size_t n);
  std::vector<uint8_t> bytes;

private:
  int free_ = 0;  // unused bits in the last byte
};

// Bits a signed field needs for every value given (at least 1).
int signedBits(std::initializer_list<int32_t> values);

void rect(Bits& b, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
// A matrix of a translation only, or a uniform scale (16.16) and a translation.
void matrix(Bits& b, int32_t tx, int32_t ty, int32_t scale16 = 0);

// A tag with its record header; long form when asked or when the body needs it.
std::vector<uint8_t> tag(uint16_t code, const std::vector<uint8_t>& body, bool longForm = false);

// PlaceObject2 flags.
enum PlaceFlag : uint8_t { Move = 0x01, HasCharacter = 0x02, HasMatrix = 0x04, HasRatio = 0x10 };
std::vector<uint8_t> placeObject2(uint8_t flags, uint16_t depth, uint16_t character, int32_t tx, int32_t ty,
                                  uint16_t ratio);
std::vector<uint8_t> removeObject2(uint16_t depth);

// A rectangle of w x h pixels at the origin filled with a bitmap drawn one
// bitmap pixel per screen pixel.
std::vector<uint8_t> bitmapRectShape(uint16_t shapeId, uint16_t bitmapId, int32_t w, int32_t h);
// Circle outlines around the origin (radii in pixels), 2 pixels wide, in one colour.
std::vector<uint8_t> circlesShape(uint16_t shapeId, const std::vector<int32_t>& radii, uint8_t r, uint8_t g,
                                  uint8_t b);

}  // namespace swf
