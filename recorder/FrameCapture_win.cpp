// The screen grab of a recording tick through GDI: the desktop's DC copied
// into the capture bitmap's DIB section (so the encoder reads the pixels
// without another copy), the range markers around window and region targets,
// the cursor put into the frame, and the captions of the direct outputs
// drawn over it. A failed grab keeps the previous picture.
#include <windows.h>

#include <cstring>

#include "CursorCapture_win.h"
#include "FrameCapture.h"
#include "PixelRows.h"

namespace {

const int kNarrowestWindow = 10;  // a window this narrow or narrower is not recorded
const int kFlashPenWidth = 5;
const int kFlashMargin = 3;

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

// The screen read at 32 bits into a top-down DIB section of the picture's
// size, then narrowed into the 16-bit picture by rowTo565. Under Wine a read
// of a true-colour screen into a 16-bit picture pays GDI's own narrowing on
// top of the copy (a third more), and one into a bottom-up picture a tenth
// more than into a top-down one. The screen is read in one BitBlt: a read
// in bands of rows would be several times faster under Wine (its buffer for
// a large read costs more than the copy), but the bands are separate
// snapshots and a window drawn between two of them tears the picture.
class ScreenRead {
public:
  ScreenRead(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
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

  // The screen area at (sourceX, sourceY) of this read's size into the
  // 16-bit 5-6-5 picture of the same size. Where the area reaches past the
  // (virtual) screen the picture gets black there, as GDI gives it. False
  // when GDI failed: the picture keeps its old pixels.
  bool grab(TBitmap& picture, int sourceX, int sourceY, bool captureLayered) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    // Off the screen GDI need not write: the read must not keep what an
    // earlier one left there.
    if (sourceX < left || sourceY < top || sourceX + width_ > left + GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
        sourceY + height_ > top + GetSystemMetrics(SM_CYVIRTUALSCREEN))
      std::memset(bits_, 0, rowBytes * static_cast<std::size_t>(height_));
    HWND desktop = GetDesktopWindow();
    HDC screen = GetWindowDC(desktop);
    if (!screen) return false;
    const BOOL ok = BitBlt(dc_, 0, 0, width_, height_, screen, sourceX, sourceY, rasterOp(captureLayered));
    ReleaseDC(desktop, screen);
    GdiFlush();
    if (!ok) return false;
    for (int y = 0; y < height_; ++y)
      rowTo565(bits_ + rowBytes * static_cast<std::size_t>(y), picture.ScanLine(y), width_);
    return true;
  }

private:
  int width_, height_;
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
  // On a true-colour screen a 16-bit picture is read at 32 bits and narrowed
  // here (ScreenRead); other pictures go straight through GDI.
  if (options.pixelFormat == pf16bit && !bitmap_.Empty() && screenBitsPerPixel() >= 24) {
    read_.reset(new ScreenRead(options.width, options.height));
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
