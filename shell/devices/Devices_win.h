// The device objects the main form's creation makes and its close lets go
// of, beside the handlers of the devices (TMainForm's). Windows only.
#pragma once

class TMainForm;

// The camera on DirectShow with its format dialog, its frames told to the
// form (notifyCameraFrame), and the drawing of a preview frame on the
// form's WM_CAMERA_PREVIEW.
void installDevices(TMainForm& form);
// Drops the picture of the camera preview (the close, after the camera).
void freeCameraBitmap();
