// The EXE-to-WMV export's side of the hand-over to the WMV encoder (the
// names and layout are in protocol/WmvExportProtocol.h): the job file and
// the encoder's clock (formats/WmvJobFile.h, shared with the encoder), the
// size of the picture mapping, and the progress and failure texts of the progress window.
// Portable: the mapping, the events and the encoder's start are the Windows
// side's.
#pragma once

#include <cstdint>

#include "System.h"
#include "WmvJobFile.h"

// ---- the picture mapping ------------------------------------------------------------

// The mapping's size: room for the recording's picture and for the pictures
// actually put into it (the output window when following the mouse, which
// may be larger than the recording), and at least the no-change marker.
// 64-bit: the product does not fit 32 bits for large pictures.
int64_t wmvMappingBytes(const WmvJobSettings& job);

// ---- the progress window ---------------------------------------------------------------

// ProgressBar1's maximum: frameCount + frameCount / 50; its position is the
// frames produced.
int wmvProgressMaximum(int32_t frameCount);
// The text of the encoder's failure (its position) after framesDone frames:
// the missing media player update for position 38 within the first ten
// frames, else "转换过程发生错误,位置:" + position + "  Frame:" + framesDone.
AnsiString wmvEncoderFailureText(int32_t position, int32_t framesDone);
extern const char kWmvMissingUpdate[];
extern const char kWmvDone[];  // "转换成功"
