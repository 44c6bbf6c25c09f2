// The recording browser's marks beside the generate page's sound kinds,
// which the page's dub and import set again once they wrote a side file.
// Windows only.
#pragma once

class TMainForm;

// "有" in green or "无" in red beside the sound kind (1-3) of the generate
// page, as the side file of currentFile exists.
void showSideFileMark(TMainForm& form, int kind);
void showSideFileMark(TMainForm& form, int kind, bool exists);
