// The WMV export's picture mapping size and progress window texts (see
// WmvExport.h).
#include "WmvExport.h"

#include <algorithm>
#include <cstdint>

#include "SysUtils.h"
#include "WmvExportProtocol.h"
#include "WmvParams.h"

const char kWmvMissingUpdate[] =
    "此电脑缺少Windows Media Player 11的更新KB932390,请先安装此更新再转换"
    "(下载地址: http://support.microsoft.com/kb/932390)";
const char kWmvDone[] = "转换成功";

// ---- the picture mapping ----------------------------------------------------------------

int64_t wmvMappingBytes(const WmvJobSettings& job) {
  // Bottom-up 16-bit DIBs, rows as the direct recording hands them over.
  auto picture = [](int32_t w, int32_t h) { return w > 0 && h > 0 ? wmvFrameBytes(w, h, 16) : int64_t(0); };
  return std::max({picture(job.header.width, job.header.height), picture(job.frameWidth, job.frameHeight),
                   int64_t(wmvexport::kNoNewPictureSize)});
}

// ---- the progress window ------------------------------------------------------------------

int wmvProgressMaximum(int32_t frameCount) { return frameCount + frameCount / 50; }

AnsiString wmvEncoderFailureText(int32_t position, int32_t framesDone) {
  if (position == wmvexport::kMissingUpdateError && framesDone < wmvexport::kMissingUpdateFrames)
    return kWmvMissingUpdate;
  return "转换过程发生错误,位置:" + IntToStr(position) + "  Frame:" + IntToStr(framesDone);
}
