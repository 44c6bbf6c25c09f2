// The form variables of the shell forms; see the header.
#include "ShellForms_win.h"

// Every form variable starts as null and holds a form only once one is created and assigned to it,
// so code that can run before then must test it first.
TSelDirForm* SelDirForm = nullptr;
TPlayForm* PlayForm = nullptr;
TInfoForm* InfoForm = nullptr;
TAVIForm* AVIForm = nullptr;
TExeForm* ExeForm = nullptr;
TAviChangeForm* AviChangeForm = nullptr;
TAvihcForm* AvihcForm = nullptr;
TAVIjqForm* AVIjqForm = nullptr;
TEXE2AVIForm* EXE2AVIForm = nullptr;
TMakeFlashForm* MakeFlashForm = nullptr;
TEXE2LXForm* EXE2LXForm = nullptr;
TASFSetForm* ASFSetForm = nullptr;
TJmForm* JmForm = nullptr;
TQzysetForm* QzysetForm = nullptr;
THtbfylForm* HtbfylForm = nullptr;
TASFWaitForm* ASFWaitForm = nullptr;
TDWmvForm* DWmvForm = nullptr;
TWMVjqForm* WMVjqForm = nullptr;
TWMVhcForm* WMVhcForm = nullptr;
TAtimeForm* AtimeForm = nullptr;
TLylyxzForm* LylyxzForm = nullptr;
TVistaskForm* VistaskForm = nullptr;
TCapsetForm* CapsetForm = nullptr;
