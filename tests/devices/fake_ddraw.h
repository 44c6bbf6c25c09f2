// A DirectDraw that Wine does not have: the object, its surfaces and a
// clipper with scriptable capabilities and lock results, keeping what the
// overlay asked of them. The primary surface is a 1 x 1 32-bit picture (its
// GetDC and Lock reach the same pixel), the overlay a 16-bit or YUY2 surface
// of the asked size with a back buffer whose rows lie further apart.
// Windows only.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstring>
#include <vector>

namespace fakedd {

// Drives the fake's answers. GetCaps returns the two capability masks, CreateSurface refuses an
// RGB overlay when rgbOverlay is false, and Lock uses up the two still-drawing counts, so one
// Script changes as a test goes on.
struct Script {
  DWORD caps = DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
  DWORD colourKeyCaps = DDCKEYCAPS_DESTOVERLAY;
  bool rgbOverlay = true;        // else only YUY2 is taken
  // Each lock of the overlay's front surface answers DDERR_WASSTILLDRAWING and takes one from this
  // count while it is above zero. After that, locks go on as usual.
  int stillDrawingOnFirstLock = 0;
  // Works the same way for the back buffer. Its locks are checked before backLockFailure, so with
  // a count of 2 the third back lock is the first to meet the failure.
  int stillDrawingOnBackLock = 0;
  // This value is never reset, so every later back lock returns it.
  HRESULT backLockFailure = DD_OK;  // after the still-drawing answers
};

// What was asked of the fake.
struct Log {
  // overlayLocks and backLocks count every Lock call, including those answered with still-drawing
  // or a failure. flips counts Flip calls on any surface, and clippers counts CreateClipper calls.
  int overlayLocks = 0, backLocks = 0, flips = 0, clippers = 0;
  HWND clipperWindow = nullptr;
  bool primaryClipped = false;
  // One entry for each UpdateOverlay call. A null source or dest leaves its rectangle zeroed, so
  // hasSource is what tells a null source apart from an empty one.
  struct Update {
    RECT source, dest;
    DWORD flags;
    DWORD keyLow;
    bool hasSource;
  };
  // Kept in call order, and never cleared by the fake.
  std::vector<Update> updates;
  HWND cooperativeWindow = nullptr;
};

// A surface of its own memory; a DIB section where GDI must reach it.
class Surface final : public IDirectDrawSurface {
public:
  // The pitch argument holds only for plain memory; a DIB section sets its own pitch below.
  Surface(Log& log, int w, int h, int bits, LONG pitch, bool dib) : log_(log), w_(w), h_(h), bits_(bits), pitch_(pitch) {
    if (dib) {
      // Top-down rows; 16 bits are 5-6-5, as the overlay's format says.
      struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
      } bi = {};
      bi.h.biSize = sizeof bi.h;
      bi.h.biWidth = w;
      // A negative height makes the rows top-down, so row 0 is at the start of bitmapBits_ and
      // Lock's pointer and pitch walk the picture the way GDI draws it.
      bi.h.biHeight = -h;
      bi.h.biPlanes = 1;
      bi.h.biBitCount = WORD(bits);
      if (bits == 16) {
        bi.h.biCompression = BI_BITFIELDS;
        bi.masks[0] = 0xF800;
        bi.masks[1] = 0x07E0;
        bi.masks[2] = 0x001F;
      }
      // The section is made without a DC, which is allowed with DIB_RGB_COLORS.
      bitmap_ = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bitmapBits_, nullptr, 0);
      // The DIB row size is rounded up to 4 bytes: 1 pixel at 32 bits gives 4, and 3 pixels at 16
      // bits give 6, rounded to 8.
      pitch_ = (w * bits / 8 + 3) & ~3;
    } else {
      // The memory is zero-filled, pitch times height bytes.
      memory_.assign(std::size_t(pitch_) * h, 0);
    }
  }
  ~Surface() {
    if (bitmap_) DeleteObject(bitmap_);
  }
  // This is the pointer handed out by Lock: the section's memory when there is one, otherwise the
  // vector.
  uint8_t* bits() { return bitmap_ ? static_cast<uint8_t*>(bitmapBits_) : memory_.data(); }
  LONG pitch() const { return pitch_; }
  // Set only on an overlay's front surface by CreateSurface; GetAttachedSurface hands it out.
  Surface* back = nullptr;
  // These flags choose which of the Script's counters Lock uses.
  bool isOverlay = false, isBack = false;
  Script* script = nullptr;
  // Starts at 1 for the creator's reference; Release deletes the object at 0.
  int refs = 1;

  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const int n = --refs;
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP AddAttachedSurface(LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP AddOverlayDirtyRect(LPRECT) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP Blt(LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP Flip(LPDIRECTDRAWSURFACE, DWORD) override {
    ++log_.flips;
    return DD_OK;
  }
  STDMETHODIMP GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) override {
    // Only a request with DDSCAPS_BACKBUFFER finds the back buffer. The buffer comes back with an
    // extra reference, which the caller must release.
    if (!back || !(caps->dwCaps & DDSCAPS_BACKBUFFER)) return DDERR_NOTFOUND;
    back->AddRef();
    *out = back;
    return DD_OK;
  }
  STDMETHODIMP GetBltStatus(DWORD) override { return DD_OK; }
  STDMETHODIMP GetCaps(LPDDSCAPS) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetClipper(LPDIRECTDRAWCLIPPER*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetColorKey(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
  // Only DIB surfaces have a DC: the primary and an RGB overlay's back buffer. old_ keeps the
  // bitmap that the new memory DC came with, so ReleaseDC can put it back before deleting the DC.
  STDMETHODIMP GetDC(HDC* dc) override {
    if (!bitmap_) return DDERR_CANTCREATEDC;
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bitmap_);
    *dc = dc_;
    return DD_OK;
  }
  STDMETHODIMP GetFlipStatus(DWORD) override { return DD_OK; }
  STDMETHODIMP GetOverlayPosition(LPLONG, LPLONG) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetPalette(LPDIRECTDRAWPALETTE*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetPixelFormat(LPDDPIXELFORMAT) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetSurfaceDesc(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP Initialize(LPDIRECTDRAW, LPDDSURFACEDESC) override { return DDERR_ALREADYINITIALIZED; }
  STDMETHODIMP IsLost() override { return DD_OK; }
  // The rectangle and flags are ignored; a successful lock always describes the whole surface.
  STDMETHODIMP Lock(LPRECT, LPDDSURFACEDESC d, DWORD, HANDLE) override {
    if (isOverlay) {
      ++log_.overlayLocks;
      if (script && script->stillDrawingOnFirstLock > 0) {
        --script->stillDrawingOnFirstLock;
        return DDERR_WASSTILLDRAWING;
      }
    }
    if (isBack) {
      ++log_.backLocks;
      if (script && script->stillDrawingOnBackLock > 0) {
        --script->stillDrawingOnBackLock;
        return DDERR_WASSTILLDRAWING;
      }
      if (script && script->backLockFailure != DD_OK) return script->backLockFailure;
    }
    // Flushes GDI drawing done through GetDC so that it is in the DIB memory before the caller
    // reads it through the returned pointer.
    GdiFlush();
    d->lpSurface = bits();
    d->lPitch = pitch_;
    d->dwWidth = DWORD(w_);
    d->dwHeight = DWORD(h_);
    // Of the pixel format, only the bit count is filled in; the caller's other fields are left as
    // they were.
    d->ddpfPixelFormat.dwRGBBitCount = DWORD(bits_);
    return DD_OK;
  }
  STDMETHODIMP ReleaseDC(HDC dc) override {
    // Accepts only the DC most recently given out by GetDC.
    if (dc != dc_) return DDERR_INVALIDPARAMS;
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    dc_ = nullptr;
    return DD_OK;
  }
  STDMETHODIMP Restore() override { return DD_OK; }
  // The clipper is not kept; any call just sets the flag.
  STDMETHODIMP SetClipper(LPDIRECTDRAWCLIPPER) override {
    log_.primaryClipped = true;
    return DD_OK;
  }
  STDMETHODIMP SetColorKey(DWORD, LPDDCOLORKEY) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP SetOverlayPosition(LONG, LONG) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP SetPalette(LPDIRECTDRAWPALETTE) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP Unlock(LPVOID) override { return DD_OK; }
  // Records the call without changing any surface. fx is optional: keyLow is 0 without it.
  STDMETHODIMP UpdateOverlay(LPRECT source, LPDIRECTDRAWSURFACE, LPRECT dest, DWORD flags,
                             LPDDOVERLAYFX fx) override {
    Log::Update u = {};
    u.hasSource = source != nullptr;
    if (source) u.source = *source;
    if (dest) u.dest = *dest;
    u.flags = flags;
    u.keyLow = fx ? fx->dckDestColorkey.dwColorSpaceLowValue : 0;
    log_.updates.push_back(u);
    return DD_OK;
  }
  STDMETHODIMP UpdateOverlayDisplay(DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE) override { return DDERR_UNSUPPORTED; }

private:
  Log& log_;
  int w_, h_, bits_;
  LONG pitch_;
  std::vector<uint8_t> memory_;
  HBITMAP bitmap_ = nullptr;
  void* bitmapBits_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Only SetHWnd does anything: it stores the window in the Log for the test to check.
class Clipper final : public IDirectDrawClipper {
public:
  explicit Clipper(Log& log) : log_(log) {}
  int refs = 1;
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const int n = --refs;
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP GetClipList(LPRECT, LPRGNDATA, LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetHWnd(HWND*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP Initialize(LPDIRECTDRAW, DWORD) override { return DDERR_ALREADYINITIALIZED; }
  STDMETHODIMP IsClipListChanged(WINBOOL*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP SetClipList(LPRGNDATA, DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP SetHWnd(DWORD, HWND w) override {
    log_.clipperWindow = w;
    return DD_OK;
  }

private:
  Log& log_;
};

// Hands out surfaces and clippers that all write to the same Log, and reads its answers from the
// shared Script.
class DirectDraw final : public IDirectDraw {
public:
  DirectDraw(Script& script, Log& log) : script_(script), log_(log) {}
  int refs = 1;
  STDMETHODIMP QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
  STDMETHODIMP_(ULONG) Release() override {
    const int n = --refs;
    if (n == 0) delete this;
    return ULONG(n);
  }
  STDMETHODIMP Compact() override { return DD_OK; }
  STDMETHODIMP CreateClipper(DWORD, LPDIRECTDRAWCLIPPER* out, IUnknown*) override {
    ++log_.clippers;
    *out = new Clipper(log_);
    return DD_OK;
  }
  STDMETHODIMP CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override {
    return DDERR_UNSUPPORTED;
  }
  // Any surface without DDSCAPS_PRIMARYSURFACE is treated as an overlay. Any FOURCC format counts
  // as YUY2.
  STDMETHODIMP CreateSurface(LPDDSURFACEDESC d, LPDIRECTDRAWSURFACE* out, IUnknown*) override {
    if (d->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
      *out = new Surface(log_, 1, 1, 32, 4, true);
      return DD_OK;
    }
    const bool yuy2 = (d->ddpfPixelFormat.dwFlags & DDPF_FOURCC) != 0;
    if (!yuy2 && !script_.rgbOverlay) return DDERR_INVALIDPIXELFORMAT;
    const int w = int(d->dwWidth), h = int(d->dwHeight);
    // The front surface's rows a little apart, the back buffer's further:
    // a copy at the wrong pitch shows.
    auto* front = new Surface(log_, w, h, 16, w * 2 + 16, false);
    // For a width of 320, the front surface's pitch is 656. A YUY2 back buffer keeps 688, while an
    // RGB one is a DIB section and takes 640 from its constructor.
    auto* back = new Surface(log_, w, h, 16, w * 2 + 48, !yuy2);
    // Both surfaces point at the same Script, so the counters they use up are shared with later
    // surfaces.
    front->isOverlay = true;
    front->script = &script_;
    back->isBack = true;
    back->script = &script_;
    front->back = back;
    *out = front;
    return DD_OK;
  }
  STDMETHODIMP DuplicateSurface(LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK) override {
    return DDERR_UNSUPPORTED;
  }
  STDMETHODIMP EnumSurfaces(DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK) override {
    return DDERR_UNSUPPORTED;
  }
  STDMETHODIMP FlipToGDISurface() override { return DD_OK; }
  // Only the driver caps are filled in, and only these two fields; the emulation caps pointer is
  // left untouched.
  STDMETHODIMP GetCaps(LPDDCAPS caps, LPDDCAPS) override {
    caps->dwCaps = script_.caps;
    caps->dwCKeyCaps = script_.colourKeyCaps;
    return DD_OK;
  }
  STDMETHODIMP GetDisplayMode(LPDDSURFACEDESC) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetFourCCCodes(LPDWORD, LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetGDISurface(LPDIRECTDRAWSURFACE*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetMonitorFrequency(LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetScanLine(LPDWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP GetVerticalBlankStatus(WINBOOL*) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP Initialize(GUID*) override { return DDERR_ALREADYINITIALIZED; }
  STDMETHODIMP RestoreDisplayMode() override { return DD_OK; }
  STDMETHODIMP SetCooperativeLevel(HWND w, DWORD) override {
    log_.cooperativeWindow = w;
    return DD_OK;
  }
  STDMETHODIMP SetDisplayMode(DWORD, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
  STDMETHODIMP WaitForVerticalBlank(DWORD, HANDLE) override { return DD_OK; }

private:
  Script& script_;
  Log& log_;
};

// DirectDrawCreate over the script and log in force.
inline Script* currentScript = nullptr;
inline Log* currentLog = nullptr;
// Has the shape of DirectDrawCreate. Both pointers above must be set before it is called. Each
// call makes a new object with one reference over the same Script and Log, so what it records adds
// to earlier runs.
inline HRESULT WINAPI create(GUID*, IDirectDraw** out, IUnknown*) {
  *out = new DirectDraw(*currentScript, *currentLog);
  return DD_OK;
}

}  // namespace fakedd
