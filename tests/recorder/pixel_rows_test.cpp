// Narrowing captured rows to 5-6-5: every step edge of each colour, the
// red high bit that a signed vector pack would saturate, the unused byte
// that must not leak in, and rows of every length and alignment against
// the pixel-at-a-time pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PixelRows.h"

namespace {

std::vector<uint8_t> pixels32(const std::vector<uint32_t>& xrgb) {
  std::vector<uint8_t> out;
  for (uint32_t p : xrgb)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(p >> (8 * i)));
  return out;
}

uint16_t at(const std::vector<uint8_t>& row, std::size_t i) { return uint16_t(row[2 * i] | row[2 * i + 1] << 8); }

TEST(PixelRows, EachColourKeepsItsHighBits) {
  const struct {
    uint32_t xrgb;
    uint16_t want;
  } cases[] = {
      {0x00000000, 0x0000}, {0xFFFFFFFF, 0xFFFF}, {0xFF000000, 0x0000},  // the unused byte counts for nothing
      {0x00070307, 0x0000}, {0x00080408, 0x0821},                        // below and at the first step
      {0x00F7FBF7, 0xF7DE}, {0x00F8FCF8, 0xFFFF},                        // below and at the last step
      {0x00800000, 0x8000}, {0x00FF0000, 0xF800},                        // red's top bit: the 16-bit lane's sign
      {0x0000FF00, 0x07E0}, {0x000000FF, 0x001F}, {0x00123456, 0x11AA},
  };
  std::vector<uint32_t> in;
  for (const auto& c : cases) in.push_back(c.xrgb);
  // Twice over, so that the cases also fill whole vectors of 8 pixels.
  in.insert(in.end(), in.begin(), in.end());
  const std::vector<uint8_t> from = pixels32(in);
  for (auto narrow : {rowTo565, rowTo565Plain}) {
    std::vector<uint8_t> to(2 * in.size(), 0xAA);
    narrow(from.data(), to.data(), static_cast<int>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(cases[i % (in.size() / 2)].want, at(to, i)) << std::hex << in[i] << " at " << std::dec << i;
  }
}

TEST(PixelRows, EveryLengthAndAlignmentGivesThePlainPassBytes) {
  std::vector<uint32_t> in(64 + 3);
  uint32_t s = 7;
  for (uint32_t& p : in) p = s = s * 1664525u + 1013904223u;
  const std::vector<uint8_t> from = pixels32(in);
  for (int offset = 0; offset < 3; ++offset) {
    for (int width = 0; width <= 64; ++width) {
      // Input and output start off their alignment too; the bytes past the row stay.
      std::vector<uint8_t> fast(2 * 70, 0xAA), plain(2 * 70, 0xAA);
      rowTo565(from.data() + offset, fast.data() + offset, width);
      rowTo565Plain(from.data() + offset, plain.data() + offset, width);
      EXPECT_EQ(plain, fast) << "width " << width << ", offset " << offset;
    }
  }
}

}  // namespace
