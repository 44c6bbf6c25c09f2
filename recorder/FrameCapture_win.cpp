// The screen grab of a recording tick through GDI: the desktop's DC copied
// into the capture bitmap's DIB section (so the encoder reads the pixels
// without another copy), the range markers around window and region targets,
// the cursor put into the frame, and the captions of the direct outputs
// drawn over it. A failed grab keeps the previous picture.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "CursorCapture_win.h"
#include "FrameCapture.h"
#include "PixelRows.h"

namespace {

const int kNarrowestWindow = 10;  // a window this narrow or narrower is not recorded
const int kFlashPenWidth = 5;
const int kFlashMargin = 3;
// The screen is read a band of rows at a time, each band at most this many
// bytes at 32 bits (34 rows of a 1920-pixel screen).
const int kBandBytes = 256 * 1024;

DWORD rasterOp(bool captureLayered) { return SRCCOPY | (captureLayered ? CAPTUREBLT : 0); }

// The flash must be seen, not slow the tick: about a millisecond.
void shortPause() {
  LARGE_INTEGER f, start, now;
  if (!QueryPerformanceFrequency(&f) || !QueryPerformanceCounter(&start)) return;
  do {
    QueryPerformanceCounter(&now);
  } while (now.QuadPart - start.QuadPart < f.QuadPart / 1000);
}

int screenBitsPerPixel() {
  HDC dc = GetDC(nullptr);
  const int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return bits;
}

}  // namespace

// The screen read at 32 bits into a top-down DIB section of the recording's
// width and a band's rows, a band at a time, each band narrowed or copied
// into the picture while it is still in the processor's cache. Under Wine a
// read of the screen into a 16-bit picture pays GDI's own narrowing on top
// of the copy (a third more), and one into a bottom-up picture a tenth more
// than into a top-down one. Wine's own buffer for a read is as large as
// the area read: a read of the whole screen at once takes several times
// as long as the same screen read in bands of kBandBytes (measured at
// 1920 x 1080 under Wine; larger bands lose it again).
class ScreenRead {
public:
  ScreenRead(int width, int rows) : width_(width), rows_(rows) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -rows;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc_ = bitmap_ ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dc_) return;
    old_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<uint8_t*>(bits);
  }
  ~ScreenRead() {
    if (dc_) {
      SelectObject(dc_, old_);
      DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
  }
  ScreenRead(const ScreenRead&) = delete;
  ScreenRead& operator=(const ScreenRead&) = delete;

  bool ready() const { return bits_ != nullptr; }

  // The screen area at (sourceX, sourceY) of the picture's size into the
  // picture (16-bit 5-6-5 or 32-bit, of this read's width). Where the area
  // reaches past the (virtual) screen the picture gets black there, as GDI
  // gives it. False when GDI failed on the first band: the picture keeps its
  // old pixels. A later band that fails (the screen taken away mid-read)
  // leaves its rows and those after it as they were.
  bool grab(TBitmap& picture, int sourceX, int sourceY, bool captureLayered) {
    HWND desktop = GetDesktopWindow();
    HDC screen = GetWindowDC(desktop);
    if (!screen) return false;
    const int h = picture.Height();
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const bool past = sourceX < left || sourceY < top ||
                      sourceX + width_ > left + GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
                      sourceY + h > top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const bool narrow = picture.PixelFormat() == pf16bit;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    bool any = false;
    for (int y = 0; y < h; y += rows_) {
      const int n = std::min(rows_, h - y);
      // Off the screen GDI need not write: the band must not keep the rows
      // before.
      if (past) std::memset(bits_, 0, rowBytes * static_cast<std::size_t>(n));
      const BOOL ok = BitBlt(dc_, 0, 0, width_, n, screen, sourceX, sourceY + y, rasterOp(captureLayered));
      GdiFlush();
      if (!ok) break;
      any = true;
      for (int k = 0; k < n; ++k) {
        const uint8_t* row = bits_ + rowBytes * static_cast<std::size_t>(k);
        if (narrow)
          rowTo565(row, picture.ScanLine(y + k), width_);
        else
          std::memcpy(picture.ScanLine(y + k), row, rowBytes);
      }
    }
    ReleaseDC(desktop, screen);
    return any;
  }

private:
  int width_, rows_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint8_t* bits_ = nullptr;
};

bool grabScreen(TBitmap& picture, int sourceX, int sourceY, bool captureLayered) {
  if (picture.Empty()) return false;
  HDC target = static_cast<HDC>(picture.DC());
  HWND desktop = GetDesktopWindow();
  HDC screen = GetWindowDC(desktop);
  if (!screen) return false;
  const BOOL ok = BitBlt(target, 0, 0, picture.Width(), picture.Height(), screen, sourceX, sourceY,
                         rasterOp(captureLayered));
  ReleaseDC(desktop, screen);
  GdiFlush();
  return ok != FALSE;
}

void flashRange(int left, int top, int right, int bottom) {
  HWND desktop = GetDesktopWindow();
  HDC dc = GetWindowDC(desktop);
  if (!dc) return;
  HPEN pen = CreatePen(PS_SOLID, kFlashPenWidth, RGB(255, 255, 255));
  const int oldRop = SetROP2(dc, R2_XORPEN);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int l = left - kFlashMargin, t = top - kFlashMargin;
  const int r = right + kFlashMargin, b = bottom + kFlashMargin;
  Rectangle(dc, l, t, r, b);
  GdiFlush();
  shortPause();
  Rectangle(dc, l, t, r, b);  // XOR again: the screen is as it was
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SetROP2(dc, oldRop);
  DeleteObject(pen);
  ReleaseDC(desktop, dc);
}

int measureCaptureSpeed(bool captureLayered) {
  TBitmap picture;
  picture.SetPixelFormat(pf16bit);
  picture.SetSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  picture.DC();  // the DC is made outside the timed part
  const DWORD t0 = GetTickCount();
  grabScreen(picture, 0, 0, captureLayered);
  return static_cast<int>(GetTickCount() - t0);
}

GdiFrameCapture::GdiFrameCapture(const CaptureOptions& options)
    : options_(options), cursor_(new CursorCapture(options.nowCursor, options.framesPerSecond)) {
  if (options.drawTimeCaption) datePictures_ = systemDateTimePictures();
  bitmap_.SetPixelFormat(options.pixelFormat);
  bitmap_.SetSize(options.width, options.height);
  // On a true-colour screen the 16- and 32-bit pictures are read at 32 bits
  // and narrowed here (ScreenRead); other depths go straight through GDI.
  if ((options.pixelFormat == pf16bit || options.pixelFormat == pf32bit) && !bitmap_.Empty() &&
      screenBitsPerPixel() >= 24) {
    const int rows = std::max(1, kBandBytes / (4 * options.width));
    read_.reset(new ScreenRead(options.width, std::min(options.height, rows)));
    if (!read_->ready()) read_.reset();
  }
}

GdiFrameCapture::~GdiFrameCapture() = default;

void GdiFrameCapture::takeCursor(CursorBlock& block) {
  block = CursorBlock();
  origin_ = TargetOrigin{};
  if (!options_.recordCursor) return;
  cursor_->tick();
  cursor_->fillBlock(origin_, block);
}

RecorderPlatform::Capture GdiFrameCapture::capture(RecordedPicture& picture, int frameNumber,
                                                   const std::function<bool(const TBitmap&)>& stillStop) {
  const int w = bitmap_.Width(), h = bitmap_.Height();
  bool flash = false;
  int markerState = -1;
  switch (options_.target) {
    case CaptureTargetKind::FullScreen:
      origin_ = TargetOrigin{};
      break;
    case CaptureTargetKind::Window: {
      HWND window = static_cast<HWND>(options_.window);
      if (!window || !IsWindow(window) || !IsWindowVisible(window)) return RecorderPlatform::Capture::TargetGone;
      RECT r;
      if (!GetWindowRect(window, &r)) return RecorderPlatform::Capture::TargetGone;
      if (r.right - r.left <= kNarrowestWindow) return RecorderPlatform::Capture::Nothing;
      origin_ = TargetOrigin{r.left, r.top};
      if (options_.showRange && options_.markers) options_.markers->show(r.left, r.top, r.right, r.bottom);
      break;
    }
    case CaptureTargetKind::Region:
      origin_ = TargetOrigin{options_.regionLeft, options_.regionTop};
      break;
  }
  if (options_.showRange && options_.target != CaptureTargetKind::FullScreen) {
    if (options_.markers)
      markerState = cornerMarkerState(frameNumber, options_.framesPerSecond);
    else
      flash = true;
  }
  if (markerState >= 0) options_.markers->setState(markerState);

  // The cursor is read before the grab so that its position and the picture
  // belong to the same moment as nearly as GDI allows.
  if (options_.recordCursor) cursor_->tick();
  if (read_)
    read_->grab(bitmap_, origin_.x, origin_.y, options_.captureLayered);
  else
    grabScreen(bitmap_, origin_.x, origin_.y, options_.captureLayered);
  // The flash goes after the grab: it must never be part of the picture.
  if (flash) flashRange(origin_.x, origin_.y, origin_.x + w, origin_.y + h);

  picture.bitmap = &bitmap_;
  picture.image.clear();
  picture.cursor = CursorBlock();
  if (options_.recordCursor) {
    if (options_.drawCursorIntoPicture) {
      cursor_->drawInto(bitmap_.DC(), origin_);
      GdiFlush();
    } else {
      cursor_->fillBlock(origin_, picture.cursor);
    }
  }
  if (stillStop && stillStop(bitmap_)) return RecorderPlatform::Capture::StillBlank;
  if (options_.drawTimeCaption || options_.drawCustomInfo) {
    if (options_.drawTimeCaption)
      drawTimeCaption(bitmap_, options_.timeCaption, timeBox_, timeCaptionText(localClockNow(), datePictures_));
    if (options_.drawCustomInfo && !options_.customInfo.text.IsEmpty()) drawCustomInfo(bitmap_, options_.customInfo);
    GdiFlush();
  }
  return RecorderPlatform::Capture::Picture;
}
