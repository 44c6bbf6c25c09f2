// The record-video overlay (see the header). DirectDraw is loaded at run time
// so that the program starts where it is missing.
#include "Overlay_win.h"

#include <cstring>
#include <memory>

#include "Canvas.h"
#include "SysUtils.h"

namespace {

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A lock that the display is still drawing into is asked for again.
HRESULT lockWaiting(IDirectDrawSurface* surface, DDSURFACEDESC& desc) {
  HRESULT hr;
  do {
    hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  } while (hr == DDERR_WASSTILLDRAWING);
  return hr;
}

}  // namespace

ddoverlayclass::ddoverlayclass(HWND w, DirectDrawCreateProc create) : window(w), create_(create) {
  picture.SetPixelFormat(pf16bit);
}

ddoverlayclass::~ddoverlayclass() {
  release(backBuffer);  // the reference GetAttachedSurface gave
  // Releasing the overlay surface takes the overlay off the screen.
  release(overlaySurface);
  release(primarySurface);
  release(directDraw);
  if (library) FreeLibrary(library);
}

int ddoverlayclass::loadDirectDraw() {
  DirectDrawCreateProc create = create_;
  if (!create) {
    library = LoadLibraryW(L"ddraw.dll");
    if (!library) return -1;
    create = reinterpret_cast<DirectDrawCreateProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "DirectDrawCreate")));
    if (!create) return -2;
  }
  if (create(nullptr, &directDraw, nullptr) != DD_OK || !directDraw) return -3;
  if (directDraw->SetCooperativeLevel(window, DDSCL_NORMAL) != DD_OK) return -4;
  return 1;
}

void ddoverlayclass::readCaps() {
  caps = DDCAPS();
  caps.dwSize = sizeof caps;
  if (directDraw) directDraw->GetCaps(&caps, nullptr);
}

int ddoverlayclass::canStretchOverlay() {
  if (!directDraw) return 0;
  readCaps();
  return (caps.dwCaps & DDCAPS_OVERLAY) && (caps.dwCaps & DDCAPS_OVERLAYSTRETCH) ? 1 : 0;
}

int ddoverlayclass::createPrimarySurface() {
  if (!directDraw) return 0;
  DDSURFACEDESC d = {};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  return directDraw->CreateSurface(&d, &primarySurface, nullptr) == DD_OK ? 1 : -1;
}

int ddoverlayclass::createOverlaySurface(int width, unsigned height) {
  if (!directDraw) return 0;
  const int w = width / 2 * 2;
  surfaceDesc = DDSURFACEDESC();
  surfaceDesc.dwSize = sizeof surfaceDesc;
  surfaceDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_BACKBUFFERCOUNT | DDSD_PIXELFORMAT;
  surfaceDesc.dwHeight = height;
  surfaceDesc.dwWidth = static_cast<DWORD>(w);
  surfaceDesc.dwBackBufferCount = 1;
  surfaceDesc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  DDPIXELFORMAT& pf = surfaceDesc.ddpfPixelFormat;
  pf.dwSize = sizeof pf;
  pf.dwFlags = DDPF_RGB;
  pf.dwRGBBitCount = 16;
  pf.dwRBitMask = 0xF800;
  pf.dwGBitMask = 0x07E0;
  pf.dwBBitMask = 0x001F;
  yuvMode = 0;
  if (directDraw->CreateSurface(&surfaceDesc, &overlaySurface, nullptr) != DD_OK) {
    pf = DDPIXELFORMAT();
    pf.dwSize = sizeof pf;
    pf.dwFlags = DDPF_FOURCC | DDPF_YUV;
    pf.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
    if (directDraw->CreateSurface(&surfaceDesc, &overlaySurface, nullptr) != DD_OK) return -1;
    yuvMode = 1;
  }
  if (lockWaiting(overlaySurface, surfaceDesc) != DD_OK) return -3;
  pitch = surfaceDesc.lPitch;
  overlaySurface->Unlock(nullptr);
  DDSCAPS back = {DDSCAPS_BACKBUFFER};
  if (overlaySurface->GetAttachedSurface(&back, &backBuffer) != DD_OK) return -2;
  readCaps();
  overlayFx = DDOVERLAYFX();
  overlayFx.dwSize = sizeof overlayFx;
  overlayFlags = DDOVER_SHOW;
  if (caps.dwCKeyCaps & DDCKEYCAPS_DESTOVERLAY) {
    // The overlay shows only where the screen has the key's colour.
    const uint32_t key = colorMatch(colorKey);
    overlayFx.dckDestColorkey.dwColorSpaceLowValue = key;
    overlayFx.dckDestColorkey.dwColorSpaceHighValue = key;
    overlayFlags |= DDOVER_KEYDESTOVERRIDE | DDOVER_DDFX;
  } else {
    IDirectDrawClipper* clipper = nullptr;
    if (directDraw->CreateClipper(0, &clipper, nullptr) == DD_OK && clipper) {
      clipper->SetHWnd(0, window);
      if (primarySurface) primarySurface->SetClipper(clipper);
      clipper->Release();
    }
  }
  sourceRect = RECT{0, 0, w, static_cast<LONG>(height)};
  picture.SetSize(w, static_cast<int>(height));
  if (yuvMode == 1) yuvBuffer.assign(static_cast<std::size_t>(pitch > 0 ? pitch : 0) * height, 0);
  return 1;
}

uint32_t ddoverlayclass::colorMatch(COLORREF colour) {
  if (!primarySurface) return 0xFFFFFFFF;
  COLORREF kept = CLR_INVALID;
  bool changed = false;
  HDC dc = nullptr;
  if (colour != CLR_INVALID && primarySurface->GetDC(&dc) == DD_OK) {
    kept = GetPixel(dc, 0, 0);
    SetPixel(dc, 0, 0, colour);
    primarySurface->ReleaseDC(dc);
    changed = true;
  }
  uint32_t value = 0xFFFFFFFF;
  DDSURFACEDESC d = {};
  d.dwSize = sizeof d;
  HRESULT hr;
  do {
    hr = primarySurface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  } while (hr == DDERR_WASSTILLDRAWING);
  if (hr == DD_OK) {
    if (d.lpSurface) std::memcpy(&value, d.lpSurface, sizeof value);
    if (d.ddpfPixelFormat.dwRGBBitCount < 32) value &= (1u << d.ddpfPixelFormat.dwRGBBitCount) - 1;
    primarySurface->Unlock(nullptr);
  }
  if (changed && primarySurface->GetDC(&dc) == DD_OK) {
    SetPixel(dc, 0, 0, kept);
    primarySurface->ReleaseDC(dc);
  }
  return value;
}

void ddoverlayclass::alignOverlay() {
  OverlayCaps c;
  c.caps = caps.dwCaps;
  c.minOverlayStretch = caps.dwMinOverlayStretch;
  c.maxOverlayStretch = caps.dwMaxOverlayStretch;
  c.alignBoundarySrc = caps.dwAlignBoundarySrc;
  c.alignSizeSrc = caps.dwAlignSizeSrc;
  c.alignBoundaryDest = caps.dwAlignBoundaryDest;
  c.alignSizeDest = caps.dwAlignSizeDest;
  OverlayRect s{sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
  OverlayRect d{destRect.left, destRect.top, destRect.right, destRect.bottom};
  ::alignOverlay(c, GetSystemMetrics(SM_CXFRAME), s, d);
  sourceRect = RECT{s.left, s.top, s.right, s.bottom};
  destRect = RECT{d.left, d.top, d.right, d.bottom};
}

HRESULT ddoverlayclass::showAt(const RECT& rect) {
  if (!overlaySurface || !backBuffer) return DDERR_NOTINITIALIZED;
  destRect = rect;
  alignOverlay();
  if (yuvMode == 0) {
    HDC dc = nullptr;
    if (backBuffer->GetDC(&dc) == DD_OK) {
      BitBlt(dc, 0, 0, picture.Width(), picture.Height(), static_cast<HDC>(picture.DC()), 0, 0, SRCCOPY);
      backBuffer->ReleaseDC(dc);
    }
    overlaySurface->Flip(nullptr, 0);
  } else {
    convertRgb565ToYuy2(picture, yuvBuffer.data(), pitch);
    DDSURFACEDESC d = surfaceDesc;
    const HRESULT hr = lockWaiting(backBuffer, d);
    if (hr != DD_OK) return hr;
    // Row by row at the lock's own pitch: the back buffer's rows need not be
    // as far apart as those of the surface the buffer was made for.
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 2;
    for (int y = 0; y < picture.Height() && d.lpSurface; ++y)
      std::memcpy(static_cast<uint8_t*>(d.lpSurface) + static_cast<std::ptrdiff_t>(y) * d.lPitch,
                  yuvBuffer.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch), rowBytes);
    backBuffer->Unlock(nullptr);
    overlaySurface->Flip(nullptr, 0);
  }
  return overlaySurface->UpdateOverlay(&sourceRect, primarySurface, &destRect, overlayFlags, &overlayFx);
}

void ddoverlayclass::hide() {
  if (overlaySurface && primarySurface) overlaySurface->UpdateOverlay(nullptr, primarySurface, nullptr, DDOVER_HIDE, nullptr);
}

void paintOverlay(ddoverlayclass* overlay, const AnsiString& programFolder, bool minimised, POINT origin) {
  // The picture of the installation, read once per process.
  static std::unique_ptr<TBitmap> overlayPicture;
  if (!overlayPicture) {
    overlayPicture.reset(new TBitmap);
    try {
      overlayPicture->LoadFromFile(programFolder + "pic.dat");
    } catch (const Exception&) {
      overlayPicture.reset(new TBitmap);
      overlayPicture->SetPixelFormat(pf24bit);
      overlayPicture->SetSize(40, 20);
      TCanvas* c = overlayPicture->Canvas();
      c->Brush.Color = 0xFF0000;  // clBlue
      c->Pen.Color = 0xFF0000;
      c->Rectangle(-1, -1, 41, 21);
    }
  }
  if (!overlay || !overlay->hasOverlay()) return;
  // Every overlay made in this run shows the picture, not only the first.
  if (!overlay->picturePainted && !overlay->picture.Empty()) {
    overlay->picture.Canvas()->Draw(0, 0, *overlayPicture);
    overlay->picturePainted = true;
  }
  if (minimised) {
    overlay->hide();
    return;
  }
  overlay->showAt(RECT{origin.x, origin.y, origin.x + 40, origin.y + 20});
}
