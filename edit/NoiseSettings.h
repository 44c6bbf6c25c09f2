// TQzysetForm "去噪音计算参数": the three detection parameters of the noise
// editor as the form's scroll bars show them. The strength is a position of
// 1 to 100 that stands for position / 1500 of full scale for 8-bit sound and
// position / 3000 for 16-bit; the noise minimum is tenths of a second, the
// voice minimum hundredths. The rules live here and are tested natively;
// the form copies its three positions in and out. Portable.
#pragma once

#include "System.h"

struct NoiseSettings {
  int bitsPerSample = 16;  // 8 or 16 choose the strength scale
  float threshold = 0.006f;
  float noiseMinSeconds = 0.5f;
  float voiceMinSeconds = 0.1f;
};

// The scroll bars' positions (before the bars clamp them to 1..100). The
// strength is left as it was (-1) for widths other than 8 and 16.
struct NoiseSettingsPositions {
  int strength = -1;
  int noiseMin = 0;
  int voiceMin = 0;
};
NoiseSettingsPositions noiseSettingsPositions(const NoiseSettings& s);

// The labels beside the bars: "18", "0.50", "0.10".
AnsiString noiseStrengthText(int position);
AnsiString noiseMinText(int position);
AnsiString voiceMinText(int position);

// "确定(&Y)": the values of the positions; the threshold only for 8 or 16 bits.
void storeNoiseSettings(NoiseSettings& s, int strength, int noiseMin, int voiceMin);
// "默认值": 0.012 (8-bit) or 0.006 (16-bit), 0.5 s and 0.1 s; nothing for
// other widths.
void defaultNoiseSettings(NoiseSettings& s);
