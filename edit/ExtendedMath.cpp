// The pinned arithmetic (see ExtendedMath.h).
#include "ExtendedMath.h"

#include <cmath>

int64_t extendedMsBytes(int64_t ms, int64_t byteRate, int64_t plus) {
  X87Extended pin;
  // Loaded after the precision is set and stored before it is restored: the
  // volatile accesses keep the computation between the two.
  volatile long double a = static_cast<long double>(ms), r = static_cast<long double>(byteRate),
                       p = static_cast<long double>(plus);
  volatile long double v = a * 0.001L * r + p;
  const long double t = std::trunc(static_cast<long double>(v));
  if (t >= 9.2e18L) return INT64_MAX;
  if (t <= -9.2e18L) return INT64_MIN;
  return static_cast<int64_t>(t);
}
