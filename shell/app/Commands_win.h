// The main window's thin commands (Commands_win.cpp): printing the preview's
// frame, the help topics, the shell's openings (working folder, read-me, web
// site, contact address) and the list's refresh. What a test drives without
// the main form is declared here. Windows only.
#pragma once

#include <windows.h>

#include "Dialogs.h"
#include "Graphics.h"

// Prints the picture on one page of the printer, 100 printer pixels in from
// the left, top and right, in the proportions of a preview imageWidth x
// imageHeight, as the document "Vidorra". False, and no document begun, when
// there is nothing to print (a preview without width). The printer's
// failures (EPrinter) pass through.
bool printPreviewFrame(TPrinter& printer, TBitmap& picture, int imageWidth, int imageHeight);

class TMainForm;

// Opens the program folder's help.chm at the topic (its first page when
// null), owned by owner, when HTML Help was loaded.
void openHelpTopic(const TMainForm& form, const char* topic, HWND owner = nullptr);

// ShellExecuteW with the verb "Open" and the target as UTF-16, no
// parameters and no working folder; the result is the shell's reaction and
// is not checked.
void openWithShell(HWND owner, const AnsiString& target);
