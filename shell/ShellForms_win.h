// The forms that start-up creates before the tools that fill them exist:
// each is an empty form with its name and layout, so that the creation
// order and the form variables are already in place. Windows only.
#pragma once

#include "AboutForm_win.h"
#include "AtimeForm_win.h"
#include "AviCutForm_win.h"
#include "AviToolForms_win.h"
#include "CapsetForm_win.h"
#include "CornerMarkers_win.h"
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

#define VIDORRA_SHELL_FORM(T) \
  class T : public TForm { \
  public: \
    explicit T(TComponent* Owner) : TForm(Owner) { LoadLayout(#T); } \
  };

VIDORRA_SHELL_FORM(TASFSetForm);
VIDORRA_SHELL_FORM(TASFWaitForm);
VIDORRA_SHELL_FORM(TDWmvForm);

extern TSelDirForm* SelDirForm;
extern TPlayForm* PlayForm;
extern TInfoForm* InfoForm;
extern TAVIForm* AVIForm;
extern TExeForm* ExeForm;
extern TAviChangeForm* AviChangeForm;
extern TAvihcForm* AvihcForm;
extern TAVIjqForm* AVIjqForm;
extern TEXE2AVIForm* EXE2AVIForm;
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
extern TDWmvForm* DWmvForm;
extern TWMVjqForm* WMVjqForm;
extern TWMVhcForm* WMVhcForm;
extern TAtimeForm* AtimeForm;
extern TLylyxzForm* LylyxzForm;
extern TVistaskForm* VistaskForm;
