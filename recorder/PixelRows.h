// Rows of captured pixels narrowed to the depth a recording stores: the GDI
// capture reads the screen at 32 bits and narrows here, and the mirror
// driver's 32-bit surface goes the same way. Portable.
#pragma once

#include <cstdint>

// One row of 32-bit pixels (blue, green, red and an unused byte) as 16-bit
// 5-6-5 pixels, little-endian, each colour keeping its high bits: the bytes
// GDI gives when it copies a true-colour screen into a 5-6-5 picture. Uses
// the processor's vector instructions where it has them.
void rowTo565(const uint8_t* from, uint8_t* to, int width);
// The same a pixel at a time, without vector instructions.
void rowTo565Plain(const uint8_t* from, uint8_t* to, int width);
