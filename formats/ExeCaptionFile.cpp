// The custom caption of an EXE recording in place (see ExeCaptionFile.h).
#include "ExeCaptionFile.h"

#include <memory>

#include "Classes.h"
#include "ExeContainer.h"

bool findExeCaption(ByteSource& src, int64_t& at) {
  // A recording whose frames do not read is not edited either; a
  // multi-section EXE does not open as one.
  ExeRecording r;
  if (!r.open(src) || !exeReadsThrough(src)) return false;
  at = r.pictureStart + 80;
  return true;
}

bool readExeCaption(const AnsiString& path, CustomCaption& caption) {
  try {
    TFileStream f(path, fmOpenRead | fmShareDenyWrite);
    StreamSource src(f);
    int64_t at = 0;
    uint8_t b[CustomCaption::kSize];
    if (!findExeCaption(src, at) || !src.readAt(at, b, sizeof b)) return false;
    caption = CustomCaption::load(b);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool writeExeCaption(const AnsiString& path, const CustomCaption& caption) {
  try {
    TFileStream f(path, fmOpenReadWrite | fmShareExclusive);
    int64_t at = 0;
    {
      StreamSource src(f);
      if (!findExeCaption(src, at)) return false;
    }
    uint8_t b[CustomCaption::kSize];
    caption.store(b);
    f.Seek(at, soFromBeginning);
    f.WriteBuffer(b, sizeof b);
    return true;
  } catch (const Exception&) {
    return false;
  }
}
