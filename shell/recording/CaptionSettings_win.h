// The date/time caption as TAtimeForm holds it, for the recording's frames,
// and set.dat lines 112-123 read into that form and written from it (the
// form's own settings, kept with the main form's). The caption buttons
// themselves are TMainForm's handlers. Windows only.
#pragma once

class SettingsFile;
struct TimeCaptionStyle;

TimeCaptionStyle timeCaptionStyle();
void loadTimeCaptionSettings(const SettingsFile& s);
void storeTimeCaptionSettings(SettingsFile& s);
