// The four global hot keys of the main window (start/stop, pause/continue,
// single frame, drawing board): registered by the first show and the hot-key
// page's "应用(&O)", released by the close and before the page registers
// them again. Windows only.
#pragma once

class TMainForm;
struct HotKeySettings;

// Registers the four hot keys from their settings; the messages name the
// keys that failed (first show: the first-show texts; the hot-key page: its
// own). Returns how many registered.
int registerHotKeys(TMainForm& form, const HotKeySettings& keys, bool fromHotKeyPage);
void unregisterHotKeys(TMainForm& form);
