// TQzysetForm's rules: the three positions shown for the editor's values
// (the defaults show as 18, 5 and 10 for either sample width), the labels
// beside them, the values stored back, and "默认值".
#include <gtest/gtest.h>

#include "NoiseSettings.h"

TEST(NoiseSettings, PositionsAndLabelsOfTheValues) {
  struct Case {
    int bits;
    float threshold, noiseMin, voiceMin;
    int strength, noisePos, voicePos;
  } cases[] = {
      {16, 0.006f, 0.5f, 0.1f, 18, 5, 10},
      {8, 0.012f, 0.5f, 0.1f, 18, 5, 10},
      {8, 1.0f / 1500, 0.1f, 0.01f, 1, 1, 1},
      {16, 100.0f / 3000, 10.0f, 1.0f, 100, 100, 100},
      {16, 0.3f / 3000, 0.3f, 0.07f, 0, 3, 7},  // the bar clamps 0 to its minimum
      {24, 0.5f, 2.5f, 0.25f, -1, 25, 25},     // other widths leave the strength alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    NoiseSettings s{c.bits, c.threshold, c.noiseMin, c.voiceMin};
    const NoiseSettingsPositions p = noiseSettingsPositions(s);
    EXPECT_EQ(p.strength, c.strength);
    EXPECT_EQ(p.noiseMin, c.noisePos);
    EXPECT_EQ(p.voiceMin, c.voicePos);
  }
  EXPECT_EQ(noiseStrengthText(18).str(), "18");
  EXPECT_EQ(noiseMinText(5).str(), "0.50");
  EXPECT_EQ(voiceMinText(10).str(), "0.10");
  EXPECT_EQ(noiseMinText(100).str(), "10.00");
  EXPECT_EQ(voiceMinText(1).str(), "0.01");
}

TEST(NoiseSettings, StoringAndDefaults) {
  NoiseSettings eight{8, 0.0f, 0.0f, 0.0f};
  storeNoiseSettings(eight, 30, 7, 25);
  EXPECT_FLOAT_EQ(eight.threshold, 30.0f / 1500);
  EXPECT_FLOAT_EQ(eight.noiseMinSeconds, 0.7f);
  EXPECT_FLOAT_EQ(eight.voiceMinSeconds, 0.25f);
  NoiseSettings sixteen{16, 0.0f, 0.0f, 0.0f};
  storeNoiseSettings(sixteen, 30, 5, 10);
  EXPECT_FLOAT_EQ(sixteen.threshold, 0.01f);
  // Stored values show the same positions again.
  const NoiseSettingsPositions p = noiseSettingsPositions(sixteen);
  EXPECT_EQ(p.strength, 30);
  EXPECT_EQ(p.noiseMin, 5);
  EXPECT_EQ(p.voiceMin, 10);
  NoiseSettings other{24, 0.5f, 0.0f, 0.0f};
  storeNoiseSettings(other, 30, 5, 10);
  EXPECT_EQ(other.threshold, 0.5f) << "no strength scale for 24 bits";

  defaultNoiseSettings(eight);
  EXPECT_EQ(eight.threshold, 0.012f);
  EXPECT_EQ(eight.noiseMinSeconds, 0.5f);
  EXPECT_EQ(eight.voiceMinSeconds, 0.1f);
  defaultNoiseSettings(sixteen);
  EXPECT_EQ(sixteen.threshold, 0.006f);
  other.noiseMinSeconds = 3.0f;
  defaultNoiseSettings(other);
  EXPECT_EQ(other.threshold, 0.5f);
  EXPECT_EQ(other.noiseMinSeconds, 3.0f) << "other widths: nothing";
}
