// The main form's web links beside siteUrl and the update notice: Winsock
// for the run, the page links the tools open, and the fetch thread of the
// notice. The transport and the host links are the run's, shared with the
// worker threads. Windows only.
#pragma once

#include "System.h"

class TMainForm;

// Winsock for the run: started by the form's creation, ended by its close.
void startWinsock();
void stopWinsock();
// The web page at path (for example "/pro"), remembered in siteBase for the
// reopen on the second host.
AnsiString webPageUrl(TMainForm& form, const char* path);
// Starts the fetch of the update notice (the first show, when N54 is
// checked); the close reads what it fetched.
void startUpdateNotice(TMainForm& form);
