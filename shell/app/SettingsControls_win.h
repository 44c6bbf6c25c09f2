// The main form's side of set.dat: the lines the form keeps in its controls
// and members, filled by the first show and written back by the close.
// Windows only.
#pragma once

#include "System.h"

class TMainForm;
class SettingsFile;

// set.dat in the program folder (appDir).
AnsiString settingsPath(const TMainForm& form);
void fillFromSettings(TMainForm& form, const SettingsFile& s);
void storeIntoSettings(const TMainForm& form, SettingsFile& s);
