// The WMV export's picture mapping (also for a following window larger
// than the recording) and the progress window's maximum and the encoder's
// failure messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "WmvExport.h"

TEST(WmvExport, MappingHoldsTheLargestPicture) {
  struct Row {
    int32_t w, h, follow, outW, outH;
    int64_t bytes;
  } rows[] = {
      {640, 480, 0, 320, 240, 1280 * 480},
      {6, 4, 0, 6, 4, 12 * 4},           // 15-byte rows padded down to 12
      {2, 2, 0, 2, 2, 11},               // never below the no-change marker
      {400, 300, 1, 200, 150, 800 * 300},
      {400, 300, 1, 800, 600, 1600 * 600},  // a window larger than the recording
      {32766, 32766, 0, 32766, 32766, int64_t(65532) * 32766},
  };
  for (const Row& r : rows) {
    WmvJobSettings j;
    j.header.width = r.w, j.header.height = r.h;
    j.followMouse = r.follow;
    j.outputWidth = r.outW, j.outputHeight = r.outH;
    j.frameWidth = r.follow ? r.outW : r.w;
    j.frameHeight = r.follow ? r.outH : r.h;
    EXPECT_EQ(wmvMappingBytes(j), r.bytes) << r.w << "x" << r.h << " -> " << r.outW << "x" << r.outH;
  }
}

TEST(WmvExport, ProgressAndFailureTexts) {
  EXPECT_EQ(wmvProgressMaximum(100), 102);
  EXPECT_EQ(wmvProgressMaximum(49), 49);
  EXPECT_EQ(wmvProgressMaximum(50), 51);
  EXPECT_EQ(wmvEncoderFailureText(38, 9).str(), std::string(kWmvMissingUpdate));
  EXPECT_EQ(wmvEncoderFailureText(38, 10).str(), std::string("转换过程发生错误,位置:38  Frame:10"));
  EXPECT_EQ(wmvEncoderFailureText(-7, 0).str(), std::string("转换过程发生错误,位置:-7  Frame:0"));
}
