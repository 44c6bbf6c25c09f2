// The noise detection's parameters as TQzysetForm shows them; see
// NoiseSettings.h.
#include "NoiseSettings.h"

#include "SysUtils.h"
#include "SystemHelpers.h"

namespace {

// trunc(value x scale + 0.00001), each step stored as a double so that the
// 32-bit build's x87 unit rounds as the native build does.
int positionOf(float value, double scale) {
  volatile double v = double(value) * scale;
  v = v + 0.00001;
  const double d = v;
  // Saturates: NaN and anything at or below INT32_MIN give 0, anything at or above INT32_MAX gives
  // INT32_MAX, so the int conversion below only ever sees an in-range value.
  if (!(d > -2147483648.0)) return 0;
  if (!(d < 2147483647.0)) return 2147483647;
  return int(d);
}

float quotient(int position, double divisor) {
  volatile double v = double(position) / divisor;
  return float(v);
}

float product(int position, double factor) {
  volatile double v = double(position) * factor;
  return float(v);
}

}  // namespace

NoiseSettingsPositions noiseSettingsPositions(const NoiseSettings& s) {
  NoiseSettingsPositions p;
  // Worked example: a threshold of 0.012 at 8 bits gives 0.012 x 1500 = 18.00000..., plus 0.00001,
  // truncated to 18. The same position comes from 0.006 at 16 bits (x 3000). Other widths leave
  // strength at -1.
  if (s.bitsPerSample == 8) p.strength = positionOf(s.threshold, 1500.0);
  if (s.bitsPerSample == 16) p.strength = positionOf(s.threshold, 3000.0);
  p.noiseMin = positionOf(s.noiseMinSeconds, 10.0);
  p.voiceMin = positionOf(s.voiceMinSeconds, 100.0);
  return p;
}

AnsiString noiseStrengthText(int position) { return IntToStr(position); }
// Position 5 gives 5 x 0.1 = 0.5, shown as "0.50"; voiceMinText turns position 10 into 0.1, shown
// as "0.10".
AnsiString noiseMinText(int position) { return formatDecimal(product(position, 0.1), 2); }
AnsiString voiceMinText(int position) { return formatDecimal(product(position, 0.01), 2); }

void storeNoiseSettings(NoiseSettings& s, int strength, int noiseMin, int voiceMin) {
  // Inverse of positionOf: position 18 / 1500 gives 0.012 again. Any other width keeps the stored
  // threshold.
  if (s.bitsPerSample == 8) s.threshold = quotient(strength, 1500.0);
  if (s.bitsPerSample == 16) s.threshold = quotient(strength, 3000.0);
  s.noiseMinSeconds = product(noiseMin, 0.1);
  s.voiceMinSeconds = product(voiceMin, 0.01);
}

void defaultNoiseSettings(NoiseSettings& s) {
  // For other widths the early return leaves all three fields unchanged, not only the threshold.
  if (s.bitsPerSample != 8 && s.bitsPerSample != 16) return;
  s.threshold = s.bitsPerSample == 8 ? 0.012f : 0.006f;
  s.noiseMinSeconds = 0.5f;
  s.voiceMinSeconds = 0.1f;
}
