// The main form's first show (FormShow the first time): the screen's depth
// and capture speed, set.dat into the controls, the hot keys, the working
// folder, and the record-video overlay, which the option "录制视频" also
// starts later. Windows only.
#pragma once

class TMainForm;

// Makes the overlay of the record-video indicator when "录制视频" is
// checked and the display can stretch overlays; when the overlay surface
// cannot be made, tipWhenTaken shows the tip that a video may hold it.
void startRecordVideoOverlay(TMainForm& form, bool tipWhenTaken = true);
