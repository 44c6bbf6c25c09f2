// The mirror driver as a capture source (see MirrorCapture.h).
#include "MirrorCapture.h"

// A key-frame interval below 1 falls back to 100, so the modulo in capture never divides by zero.
MirrorCapture::MirrorCapture(MirrorFrameSource& source, int keyFrameInterval)
    : source_(source), keyFrameInterval_(keyFrameInterval < 1 ? 100 : keyFrameInterval) {}

MirrorCapture::~MirrorCapture() { stop(); }

// Starting twice is harmless; failure is written only when the source fails, with a fixed text
// when the source gives no reason.
bool MirrorCapture::start(AnsiString& failure) {
  if (active_) return true;
  AnsiString why;
  if (!source_.start(why)) {
    failure = why.IsEmpty() ? AnsiString("mirror start error") : why;
    return false;
  }
  active_ = true;
  return true;
}

void MirrorCapture::stop() {
  if (active_) source_.stop();
  active_ = false;
}

bool MirrorCapture::capture(RecordedPicture& picture, int framesInTime) {
  picture.bitmap = nullptr;
  picture.image.clear();
  picture.regions.clear();
  if (!active_ || framesInTime < 0) return false;
  // With an interval of 100, frames 0, 100 and 200 take the whole surface and the others only the
  // changed regions; only frame 0 passes first as true.
  if (framesInTime == 0 || framesInTime % keyFrameInterval_ == 0) {
    picture.pixels = RecordedPicture::Pixels::WholeRegion;
    picture.regions.resize(1);
    return source_.grabWhole(framesInTime == 0, picture.regions[0]);
  }
  picture.pixels = RecordedPicture::Pixels::ChangedRegions;
  return source_.grabChanged(picture.regions);
}

bool MirrorGrabSource::start(AnsiString& failure) {
  failure = AnsiString();
  // The attach step runs only when one was given, and its failure text passes straight through.
  if (attach_ && !attach_(failure)) return false;
  return grabber_.mapSurface(2);
}

void MirrorGrabSource::stop() { grabber_.unmapSurface(); }

bool MirrorGrabSource::grabWhole(bool first, PictureRegion& out) {
  if (!grabber_.grabFrame(first)) return false;
  const MirrorSurface& s = grabber_.surface();
  out.rect = ChangedRect{0, 0, s.width, s.height};
  out.pixels = toRgb565(grabber_.frame().data(), s.width, s.height, s.bitsPerPixel);
  return true;
}

bool MirrorGrabSource::grabChanged(std::vector<PictureRegion>& out) {
  std::vector<MirrorRegion> regions;
  if (!grabber_.grabChangedRegions(regions)) return false;
  const int bits = grabber_.surface().bitsPerPixel;
  // out is cleared only after a successful grab, so a failed grab leaves the previous regions.
  out.clear();
  out.reserve(regions.size());
  for (MirrorRegion& r : regions) {
    PictureRegion p;
    p.rect = r.rect;
    // Regions already 16-bit are moved as they are; other depths are converted using the
    // rectangle's width and height.
    if (bits == 16)
      p.pixels = std::move(r.pixels);
    else
      p.pixels = toRgb565(r.pixels.data(), r.rect.right - r.rect.left, r.rect.bottom - r.rect.top, bits);
    out.push_back(std::move(p));
  }
  return true;
}
