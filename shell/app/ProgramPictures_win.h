// The pictures Vidorra.exe carries in its resources (Vidorra.rc): the about
// box's product picture and the guide's picture, whole BMP files as RCDATA.
// A program without them (the tests that build forms in-process) simply
// shows no picture. Windows only.
#pragma once

#include "Graphics.h"

// Fills the bitmap from the resource of that name; false, the bitmap left
// as it was, when the resource is missing or not a picture.
bool loadProgramPicture(const wchar_t* name, TBitmap& into);
