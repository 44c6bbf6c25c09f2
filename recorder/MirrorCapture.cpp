// The mirror driver as a capture source (see MirrorCapture.h).
#include "MirrorCapture.h"

MirrorCapture::MirrorCapture(MirrorFrameSource& source, int keyFrameInterval)
    : source_(source), keyFrameInterval_(keyFrameInterval < 1 ? 100 : keyFrameInterval) {}

MirrorCapture::~MirrorCapture() { stop(); }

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
  if (framesInTime == 0 || framesInTime % keyFrameInterval_ == 0) {
    picture.pixels = RecordedPicture::Pixels::WholeRegion;
    picture.regions.resize(1);
    return source_.grabWhole(framesInTime == 0, picture.regions[0]);
  }
  picture.pixels = RecordedPicture::Pixels::ChangedRegions;
  return source_.grabChanged(picture.regions);
}
