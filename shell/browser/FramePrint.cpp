// The printed frame's rectangle (see FramePrint.h).
#include "FramePrint.h"

#include <climits>
#include <cstdint>

bool framePrintRect(int pageWidth, int imageWidth, int imageHeight, PrintRect& out) {
  if (imageWidth <= 0 || imageHeight < 0) return false;
  const int64_t margin = 100;
  // Integer arithmetic, truncated as the printer's pixels are counted; in 64
  // bits, since page width times picture height can pass 2^31.
  const int64_t bottom = (int64_t(pageWidth) - 2 * margin) * imageHeight / imageWidth + margin;
  const int64_t right = int64_t(pageWidth) - margin;
  // A page narrower than its margins has no room for the picture.
  if (right <= margin) return false;
  if (bottom > INT_MAX || bottom < INT_MIN) return false;
  out.left = static_cast<int>(margin);
  out.top = static_cast<int>(margin);
  out.right = static_cast<int>(right);
  out.bottom = static_cast<int>(bottom);
  return true;
}
