// The pictures of the program's resources (see ProgramPictures_win.h).
#include "ProgramPictures_win.h"

#include <windows.h>

#include "Classes.h"

bool loadProgramPicture(const wchar_t* name, TBitmap& into) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC res = FindResourceW(module, name, reinterpret_cast<LPCWSTR>(RT_RCDATA));
  if (!res) return false;
  HGLOBAL data = LoadResource(module, res);
  const DWORD size = SizeofResource(module, res);
  const void* bytes = data ? LockResource(data) : nullptr;
  // The upper bound keeps the cast to int below in range; an empty resource is no picture.
  if (!bytes || size == 0 || size > 0x7fffffff) return false;
  TMemoryStream stream;
  stream.Write(bytes, static_cast<int>(size));
  stream.Seek(0, soFromBeginning);
  try {
    // Loaded into a local bitmap first, so a throwing load leaves into as it was and only a
    // complete picture is assigned.
    TBitmap picture;
    picture.LoadFromStream(stream);
    into.Assign(picture);
    return true;
  } catch (const Exception&) {
    return false;
  }
}
