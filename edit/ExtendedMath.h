// The arithmetic whose results the recordings' sound lengths and the cut
// bar's positions depend on, pinned so that every build gets the same
// numbers. Two kinds:
//
//   x87 extended: a time in milliseconds times 0.001 times a byte rate,
//     evaluated left to right in the 80-bit format with 0.001 its nearest
//     value there (just below a thousandth: 1000 ms at 22,050 bytes a
//     second gives 22,049.99..., truncated 22,049). `long double` is that
//     format on both targets (i686 and x86_64); the unit's precision
//     control is set to 64 bits for the computation, since a runtime may
//     leave it at 53.
//   strict float: a value rounded to 32 bits (a store through a volatile
//     float), where an x87 build would otherwise keep the 80-bit value.
//
// Portable (x86 targets).
#pragma once

#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64, "the x87 80-bit format");

// Sets the x87 precision control to 64 bits for its lifetime.
class X87Extended {
public:
  X87Extended() {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("fnstcw %0" : "=m"(saved_) : : "memory");
    unsigned short cw = static_cast<unsigned short>(saved_ | 0x0300);
    __asm__ __volatile__("fldcw %0" : : "m"(cw) : "memory");
#endif
  }
  ~X87Extended() {
#if defined(__i386__) || defined(__x86_64__)
    __asm__ __volatile__("fldcw %0" : : "m"(saved_) : "memory");
#endif
  }
  X87Extended(const X87Extended&) = delete;
  X87Extended& operator=(const X87Extended&) = delete;

private:
  unsigned short saved_ = 0;
};

// trunc(ms x 0.001 x byteRate + plus) in the extended format (toward zero).
int64_t extendedMsBytes(int64_t ms, int64_t byteRate, int64_t plus = 0);

// The value rounded to a 32-bit float.
inline float strictFloat(long double v) {
  volatile float f = static_cast<float>(v);
  return f;
}
