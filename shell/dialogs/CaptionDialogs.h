// What the caption dialogs decide, apart from their windows: the custom
// caption dialog's OK (which edit is wrong, and where a corner caption lands
// on a picture of known size), the date/time dialog's OK, the custom text
// cut to its field, and dragging the custom caption on the preview. The
// forms (InfoForm_win, AtimeForm_win, CaptionSettings_win) only gather the
// edits and show the answer. Portable: no <windows.h>.
#pragma once

#include "FrameCaptions.h"
#include "System.h"

// The custom text is stored in a 40-byte field with its NUL: at most 39
// bytes, never half of a double-byte character.
constexpr int kInfoTextMaxBytes = 39;
AnsiString fitInfoText(const AnsiString& typed);

// The edits of the custom caption dialog, in the order they are checked.
enum class InfoEdit { None, X, Y, MarginX, MarginY };

struct InfoDialogEntry {
  int corner = kInfoTopLeft;  // from the checked radio button (0 free)
  AnsiString x, y;            // Edit1, Edit2
  AnsiString marginX, marginY;  // Edit4, Edit5
  int textWidth = 0, textHeight = 0;  // Edit3 measured in the caption font
  int frameWidth = 0, frameHeight = 0;  // 0: the picture size is not known
};

struct InfoDialogAnswer {
  InfoEdit wrong = InfoEdit::None;  // the first edit that is not acceptable
  bool placed = false;              // x, y hold the corner turned into coordinates
  int x = 0, y = 0;
};

// Free position: X and then Y must be integers >= 0. A corner: the margins,
// X and then Y, integers 0 to 255; with a picture size the corner becomes
// coordinates by the corner table, never left of or above the picture (as
// the recorder places it: the settings keep a position in 16 bits).
InfoDialogAnswer checkInfoDialog(const InfoDialogEntry& e);

// The date/time dialog's OK with "按坐标设置位置" checked: X and then Y must be
// integers >= 0. None when both are, and they are put in x and y.
InfoEdit checkTimeCaptionPosition(const AnsiString& xText, const AnsiString& yText, int& x, int& y);

// ---- dragging the custom caption on the preview ---------------------------------
// The preview shows the picture at scale s; the caption box there runs from
// (infoX * s, infoY * s) to (infoX * s + s * width, infoY * s + s * height).
struct CaptionDragBox {
  float left = 0, top = 0, right = 0, bottom = 0;
};
CaptionDragBox captionDragBox(int infoX, int infoY, int textWidth, int textHeight, float scale);
// A press starts a drag only strictly inside the box (its edge does not count).
bool insideCaptionBox(const CaptionDragBox& box, int x, int y);
// Where the caption goes when the button comes up at (x, y) after a press at
// (startX, startY): (x + infoX * s - startX) / s, truncated toward zero.
CaptionPoint droppedCaption(int infoX, int infoY, float scale, int startX, int startY, int x, int y);
