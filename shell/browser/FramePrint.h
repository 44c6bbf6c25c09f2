// Where the printed frame goes on the page: a band 100 printer pixels in from
// the left, top and right, as tall as the preview's proportions make it.
// Portable; the printing itself is the main form's (Commands_win.cpp).
#pragma once

struct PrintRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// False when there is nothing to print: a preview without width (its height
// would be divided by it), a page without room inside its margins, or a
// rectangle beyond the printer's coordinates.
bool framePrintRect(int pageWidth, int imageWidth, int imageHeight, PrintRect& out);
