// Choosing the screen target on the main form's "录制目标" page: the full
// screen ("全屏"), a window ("窗口", picked with the pointer) or a range
// ("范围", typed into X1..Y2, dragged as a rubber band before Vista, or
// adjusted with the corner markers). The pick watchers are trebis.dll's
// EnableKBHook before Vista and the mouse-effect helper from Vista on; a
// pick starts only when its watcher can be armed, and choosing another
// target ends a pick in progress. Each choice takes a snapshot of the area
// into the preview and, with "自动", advises a frame rate from the time the
// snapshot took. While a pick runs the recording hot keys are off. The
// handlers are TMainForm's (declared in MainForm_win.h); the arithmetic is
// TargetRules. Windows only.
#pragma once

class TMainForm;
struct ScreenRange;

// Wires the pick messages (onPickMove, onPickDone) of the main form. Called
// once, after the layout is loaded.
void installTargetPicking(TMainForm& form);

// Puts the range into the range edits X1..Y2 and its width and height into
// the size labels (the picks, the typed range centred, a dragged marker).
void writeRangeEdits(TMainForm& form, const ScreenRange& r);

// Sends the mouse-effect helper window ("QORVIM DI MOUSE V7") a command for
// the main window: 2 start the clicks, 0 stop them, 1 start a window pick.
// False when the helper is not there.
bool notifyMouseHelperWindow(int command);
