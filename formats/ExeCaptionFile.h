// The custom caption of a single-section EXE recording read and changed in
// place: the 80-byte CustomCaption at the picture part + 80, found through
// the checked container reader, so a damaged file is refused and never
// written. Only those 80 bytes are ever written. Portable.
#pragma once

#include <cstdint>

#include "ByteSource.h"
#include "ExeLayout.h"
#include "System.h"

// Where the caption lies: the picture part + 80 of a single-section EXE
// that reads to its last frame; false otherwise.
bool findExeCaption(ByteSource& src, int64_t& at);
// The caption with its text unscrambled (cut at 40 bytes); false when the
// file cannot be opened or holds no such recording.
bool readExeCaption(const AnsiString& path, CustomCaption& caption);
// Stores the caption (its text scrambled, at most 39 bytes of whole
// characters) in place; false, the file untouched, when it cannot be opened
// for writing or holds no such recording.
bool writeExeCaption(const AnsiString& path, const CustomCaption& caption);
