// The forms that start-up creates, each with its name and layout, and their
// form variables. Windows only.
#pragma once

#include "ASFSetForm_win.h"
#include "ASFWaitForm_win.h"
#include "AboutForm_win.h"
#include "AtimeForm_win.h"
#include "AviCutForm_win.h"
#include "AviToolForms_win.h"
#include "CapsetForm_win.h"
#include "CornerMarkers_win.h"
#include "DWmvForm_win.h"
#include "EditForms_win.h"
#include "ExeDubForm_win.h"
#include "ExeToolForms_win.h"
#include "Forms.h"
#include "GuideForm_win.h"
#include "InfoForm_win.h"
#include "MakeFlashForm_win.h"
#include "NoiseSettingsForm_win.h"
#include "OnceTipsForm_win.h"
#include "PlayForm_win.h"
#include "SelDirForm_win.h"
#include "SoundDialogs_win.h"
#include "StdControls.h"
#include "StopTipForm_win.h"
#include "WmvForms_win.h"

// Declarations only: each name is one pointer to a form, shared by every file that includes this
// header. The form types come from the form headers included above, and a pointer holds no form
// until one has been created and stored in it.
extern TSelDirForm* SelDirForm;
extern TPlayForm* PlayForm;
extern TInfoForm* InfoForm;
extern TAVIForm* AVIForm;
extern TExeForm* ExeForm;
extern TAviChangeForm* AviChangeForm;
extern TAvihcForm* AvihcForm;
extern TAVIjqForm* AVIjqForm;
extern TEXE2AVIForm* EXE2AVIForm;
// Like every name here, these need a matching definition somewhere in the program before any code
// that uses them can link.
extern TDJExeForm* DJExeForm;
extern TDJExeTqForm* DJExeTqForm;
extern TEXE2LXForm* EXE2LXForm;
extern TLXjqForm* LXjqForm;
extern TLXhcForm* LXhcForm;
extern TEXEjqForm* EXEjqForm;
extern TEXEhcForm* EXEhcForm;
extern TASFSetForm* ASFSetForm;
extern TJmForm* JmForm;
extern TQzysetForm* QzysetForm;
extern THtbfylForm* HtbfylForm;
extern TASFWaitForm* ASFWaitForm;
extern TWMVjqForm* WMVjqForm;
extern TWMVhcForm* WMVhcForm;
extern TAtimeForm* AtimeForm;
extern TLylyxzForm* LylyxzForm;
extern TVistaskForm* VistaskForm;
