// The caption dialogs' decisions: the OK rules of the custom caption and the
// date/time dialogs (which edit is refused, in which order), the corner
// table on a picture of known size, the custom text cut to its 40-byte field,
// and the drag of the caption on the preview. Expected values come from the
// dialogs' rules worked by hand.
#include <gtest/gtest.h>

#include <string>

#include "CaptionDialogs.h"

namespace {

struct InfoCase {
  const char* what;
  int corner;
  const char *x, *y, *mx, *my;
  int frameW, frameH;
  InfoEdit wrong;
  bool placed;
  int wantX, wantY;
};

// A text of 100 x 12 pixels throughout.
const InfoCase kInfoCases[] = {
    {"free position", kInfoFree, "10", "20", "x", "x", 0, 0, InfoEdit::None, false, 0, 0},
    {"free, X negative", kInfoFree, "-1", "20", "30", "20", 0, 0, InfoEdit::X, false, 0, 0},
    {"free, X and Y wrong: X first", kInfoFree, "a", "b", "30", "20", 0, 0, InfoEdit::X, false, 0, 0},
    {"free, Y empty", kInfoFree, "0", "", "30", "20", 0, 0, InfoEdit::Y, false, 0, 0},
    {"free ignores the margins", kInfoFree, "0", "0", "999", "-5", 640, 480, InfoEdit::None, false, 0, 0},
    {"corner ignores X and Y", kInfoTopLeft, "bad", "bad", "30", "20", 0, 0, InfoEdit::None, false, 0, 0},
    {"margin 256 refused", kInfoTopLeft, "0", "0", "256", "20", 0, 0, InfoEdit::MarginX, false, 0, 0},
    {"margin -1 refused", kInfoTopRight, "0", "0", "30", "-1", 0, 0, InfoEdit::MarginY, false, 0, 0},
    {"margins both wrong: X first", kInfoBottomLeft, "0", "0", "300", "300", 0, 0, InfoEdit::MarginX, false, 0, 0},
    {"margins 0 and 255 taken", kInfoBottomRight, "0", "0", "0", "255", 0, 0, InfoEdit::None, false, 0, 0},
    {"top-left on 640x480", kInfoTopLeft, "", "", "30", "20", 640, 480, InfoEdit::None, true, 30, 20},
    {"top-right on 640x480", kInfoTopRight, "", "", "30", "20", 640, 480, InfoEdit::None, true, 510, 20},
    {"bottom-left on 640x480", kInfoBottomLeft, "", "", "30", "20", 640, 480, InfoEdit::None, true, 30, 448},
    {"bottom-right on 640x480", kInfoBottomRight, "", "", "30", "20", 640, 480, InfoEdit::None, true, 510, 448},
    {"wider than the picture", kInfoTopRight, "", "", "30", "20", 80, 480, InfoEdit::None, true, 0, 20},
};

TEST(InfoDialog, OkRulesAndTheCornerTable) {
  for (const InfoCase& c : kInfoCases) {
    SCOPED_TRACE(c.what);
    InfoDialogEntry e;
    e.corner = c.corner;
    e.x = c.x, e.y = c.y, e.marginX = c.mx, e.marginY = c.my;
    e.textWidth = 100, e.textHeight = 12;
    e.frameWidth = c.frameW, e.frameHeight = c.frameH;
    const InfoDialogAnswer a = checkInfoDialog(e);
    EXPECT_EQ(a.wrong, c.wrong);
    EXPECT_EQ(a.placed, c.placed);
    if (c.placed) {
      EXPECT_EQ(a.x, c.wantX);
      EXPECT_EQ(a.y, c.wantY);
    }
  }
}

TEST(TimeDialog, FreePositionNeedsTwoNonNegativeIntegers) {
  struct Case {
    const char *x, *y;
    InfoEdit wrong;
  } cases[] = {{"0", "0", InfoEdit::None}, {"5000", "7", InfoEdit::None}, {"-1", "0", InfoEdit::X},
               {"1.5", "0", InfoEdit::X},  {"3", "", InfoEdit::Y},          {"x", "-3", InfoEdit::X}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.x) + "," + c.y);
    int x = -7, y = -7;
    EXPECT_EQ(checkTimeCaptionPosition(c.x, c.y, x, y), c.wrong);
    if (c.wrong == InfoEdit::None) {
      EXPECT_EQ(x, std::stoi(c.x));
      EXPECT_EQ(y, std::stoi(c.y));
    } else {
      EXPECT_EQ(x, -7) << "a refused entry changed the position";
    }
  }
}

TEST(InfoText, FortyChineseCharactersKeepNineteenWholeOnes) {
  // "录" is c2 bc in code page 936: 40 of them are 80 bytes.
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "\xC2\xBC";
  EXPECT_EQ(fitInfoText(AnsiString(forty)).str(), forty.substr(0, 38));
  // An ASCII letter first shifts the characters: 1 + 19 * 2 = 39 bytes fit.
  EXPECT_EQ(fitInfoText(AnsiString("A" + forty)).str(), ("A" + forty).substr(0, 39));
  // 39 ASCII bytes stay whole; a 40th goes.
  const std::string ascii(40, 'x');
  EXPECT_EQ(fitInfoText(AnsiString(ascii)).str(), ascii.substr(0, 39));
  EXPECT_EQ(fitInfoText(AnsiString("Vidorra 版权所有")).str(), AnsiString("Vidorra 版权所有").str());
}

TEST(CaptionDrag, StrictlyInsideTheScaledBoxAndDroppedTruncated) {
  // Caption at (100, 50), 80 x 16, on a preview at half size: box (50, 25)-(90, 33).
  const CaptionDragBox b = captionDragBox(100, 50, 80, 16, 0.5f);
  struct Case {
    int x, y;
    bool inside;
  } points[] = {{51, 26, true}, {89, 32, true}, {50, 26, false}, {90, 26, false},
                {60, 25, false}, {60, 33, false}, {70, 29, true}, {10, 10, false}};
  for (const Case& p : points) EXPECT_EQ(insideCaptionBox(b, p.x, p.y), p.inside) << p.x << "," << p.y;
  // Dragged by (+15, -7) preview pixels at half size: (100 + 30, 50 - 14).
  EXPECT_EQ(droppedCaption(100, 50, 0.5f, 60, 30, 75, 23), (CaptionPoint{130, 36}));
  // At 1.5: (10 * 1.5 + 4 - 0) / 1.5 = 12.67 -> 12; (10 * 1.5 - 20) / 1.5 = -3.33 -> -3 (toward zero).
  EXPECT_EQ(droppedCaption(10, 10, 1.5f, 0, 20, 4, 0), (CaptionPoint{12, -3}));
}

}  // namespace
