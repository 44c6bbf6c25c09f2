// The protection of a self-playing EXE recording (single- or multi-section):
// the portable core of the main window's "EXE加密". It writes, behind the
// new player stub already in the output, each section again with the larger
// frame images scrambled by the key (formats/ExeProtection), its sound block
// moved behind its pictures (dataStartWord negative), its lists and
// playback settings unchanged, and its trailer carrying the key (an edit
// lock's key at +0, a password's value at +4, the other key 0), then for a
// multi-section EXE the section table and the multi-section trailer with
// the key. The source is only read; every section's layout is checked
// through ExeRecording before anything is written, and its frames are
// walked record by record within their part as they are copied (a damaged
// one ends the run as Damaged, for the caller to delete the output).
// Portable.
#pragma once

#include <cstdint>
#include <string>

#include "ByteSource.h"
#include "Classes.h"
#include "ExeLayout.h"
#include "ExeProtection.h"
#include "ExeRewrite.h"

struct ProtectionKey {
  int mode = kProtectEditLock;  // kProtectEditLock or kProtectPassword
  KeyText text{};
  int32_t value = 0;            // what the trailers keep
};
// An edit lock with the key 9999 + random mod 10000.
ProtectionKey editLockProtection(uint32_t random);
// A playback password: the typed text cut to 20 bytes of whole characters.
ProtectionKey passwordProtection(const std::string& typed);

// out stands at the end of the new stub (newStub bytes). templ is the main
// window's trailer template (its formatTag and version are written).
ExeRewriteStatus protectExe(ByteSource& src, TStream& out, int64_t newStub, const ProtectionKey& key,
                            const ExeTrailer& templ, const ExeJobProgress& progress = ExeJobProgress());
