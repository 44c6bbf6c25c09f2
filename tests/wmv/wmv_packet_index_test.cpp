// The packet index under the WMV library's reader and cut: key-frame
// searches from every frame, positions to frames, the frame duration
// measured over times rounded to ms, and a damaged order refused.
#include <gtest/gtest.h>

#include "WmvPacketIndex.h"

namespace {

// 12 frames at 15 a second (times rounded to ms, 46 ms of start), key
// frames 0, 5 and 9.
WmvPacketIndex fifteenASecond() {
  WmvPacketIndex index;
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(index.add(46 + i * 1000 / 15, i == 0 || i == 5 || i == 9));
  return index;
}

TEST(WmvPacketIndex, KeyFrameSearchesFromEveryFrame) {
  const WmvPacketIndex index = fifteenASecond();
  struct Row {
    int frame, atOrBefore, before, after;
  } rows[] = {
      {0, 0, -1, 5}, {1, 0, 0, 5}, {4, 0, 0, 5}, {5, 5, 0, 9}, {6, 5, 5, 9},
      {8, 5, 5, 9},  {9, 9, 5, -1}, {11, 9, 9, -1}, {-1, -1, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.frame);
    EXPECT_EQ(index.keyAtOrBefore(r.frame), r.atOrBefore);
    EXPECT_EQ(index.keyBefore(r.frame), r.before);
    EXPECT_EQ(index.keyAfter(r.frame), r.after);
  }
}

TEST(WmvPacketIndex, PositionsAndTimes) {
  const WmvPacketIndex index = fifteenASecond();
  // 11 gaps over 733 ms: 66.6 ms, rounded.
  ASSERT_EQ(index.frameDurationMs(1000), 67);
  struct Row {
    int64_t ms;
    int frame;
  } rows[] = {{0, 0}, {66, 0}, {67, 1}, {11 * 67, 11}, {12 * 67 - 1, 11}, {12 * 67, -1}, {-1, -1}};
  for (const Row& r : rows) EXPECT_EQ(index.frameAt(r.ms, 67), r.frame) << r.ms;
  EXPECT_EQ(index.frameAt(10, 0), -1);
  EXPECT_EQ(index.frameWithTime(46 + 3 * 1000 / 15), 3);
  EXPECT_EQ(index.frameWithTime(47), -1);
  EXPECT_EQ(index.frameWithTime(5000), -1);

  WmvPacketIndex one;
  ASSERT_TRUE(one.add(0, true));
  EXPECT_EQ(one.frameDurationMs(40), 40);
  EXPECT_EQ(WmvPacketIndex().frameDurationMs(0), 1);
}

TEST(WmvPacketIndex, TimesOutOfOrderAreRefused) {
  WmvPacketIndex index;
  ASSERT_TRUE(index.add(100, true));
  EXPECT_FALSE(index.add(100, false));
  EXPECT_FALSE(index.add(50, true));
  EXPECT_EQ(index.count(), 1);
  EXPECT_EQ(index.keyAfter(0), -1);
}

}  // namespace
