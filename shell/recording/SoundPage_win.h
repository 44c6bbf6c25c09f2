// What the main form's sound page does for the rest of the window: reading
// the mixer into the page when the page comes to the front, and closing the
// test recording's device when a recording with sound starts. The page's
// handlers are TMainForm's. Windows only.
#pragma once

class TMainForm;

// Reads the recording device, its sources and the volume into the page.
void refreshSoundPage(TMainForm& form);
// Closes the test recording's device, if one is open.
void endSoundTest(TMainForm& form);
