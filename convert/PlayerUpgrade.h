// The player upgrade of a self-playing EXE recording (single- or
// multi-section): the portable core of "升级EXE播放器". The data behind the
// old stub is copied whole behind the new one, then every offset that
// counts from the stub is rebased (rebaseStubOffset): a section's
// dataStartWord from its own trailer's playerSize, the section table's
// bounds, and each trailer's playerSize; each trailer takes the template's
// format tag and version. A recording of version 5 becomes version 8 on the
// way: its trailers are the template's whole (keys 0) and its caption texts
// are scrambled as version 8 stores them. Nothing else changes. The source
// is only read, and its layout is checked before anything is written.
// Portable.
#pragma once

#include <cstdint>

#include "ByteSource.h"
#include "Classes.h"
#include "ExeLayout.h"
#include "ExeRewrite.h"

// out stands at the end of the new stub (newStub bytes); version is the
// source's exeRecordingVersion (5, 8, 105 or 108; others are refused as
// Damaged). The copy reports its progress in 10,000-byte chunks.
ExeRewriteStatus upgradePlayer(ByteSource& src, TStream& out, int64_t newStub, int version, const ExeTrailer& templ,
                               const ExeJobProgress& progress = ExeJobProgress());
