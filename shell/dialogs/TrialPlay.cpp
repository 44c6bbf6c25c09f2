// The trial player's decisions (see TrialPlay.h).
#include "TrialPlay.h"

#include <cmath>

namespace {

const char kNotPlayable[] = "不能识别此lx文件,可能是版本过旧或不是录像文件";

int fail(AnsiString& message) {
  message = kNotPlayable;
  return -1;
}

}  // namespace

int trialPlayPeriodMs(float framesPerSecond) {
  if (!(framesPerSecond > 0)) return -1;  // also NaN
  const double ms = std::trunc(1000.0 / static_cast<double>(framesPerSecond));
  if (ms < 1) return 1;
  // Far beyond any rate a user types; keeps the period an int.
  if (ms > 1000.0 * 3600) return 1000 * 3600;
  return static_cast<int>(ms);
}

int readTrialPlaySource(TStream& in, int rangeStart, int rangeEnd, TrialPlaySource& source,
                        AnsiString& message) {
  if (in.Size() < kLxHeaderSize) return fail(message);
  uint8_t bytes[kLxHeaderSize];
  in.Seek(0, soFromBeginning);
  if (in.Read(bytes, kLxHeaderSize) != kLxHeaderSize) return fail(message);
  readLxHeader(bytes, source.header);
  const LxHeader& h = source.header;
  if (h.width < 1 || h.height < 1 || h.width > kTrialPlayMaxSide || h.height > kTrialPlayMaxSide)
    return fail(message);
  if (readLxFrameIndex(in, source.index) != 1 || readLxMouseList(in, source.mouse) != 1)
    return fail(message);
  // The header's count drives the ticks: every line it promises must exist.
  if (h.frameCount < 1 || h.frameCount > source.index.Count()) return fail(message);
  source.frameCount = h.frameCount;
  if (rangeStart < 0 || rangeStart >= source.frameCount) return fail(message);
  const int last = rangeEnd > 0 && rangeEnd < source.frameCount ? rangeEnd : source.frameCount;
  for (int frame = rangeStart; frame < last; ++frame) {
    LxFrameRecord record;
    if (readLxFrameRecord(in, source.index, frame, record) != 1) return fail(message);
  }
  return 1;
}

TrialStep TrialPlayCursor::step(bool loop) {
  if (!playing_) return TrialStep::Idle;
  if (current_ < frameCount_ - 1) {
    ++current_;
    // A range ends on reaching its end frame, which is not shown; an end at
    // or before the start never comes, and the run goes to the last frame.
    if (rangeEnd_ > 0 && current_ == rangeEnd_) return TrialStep::RangeEnd;
    return TrialStep::Draw;
  }
  if (dubbing_) return TrialStep::DubbingDone;
  return loop ? TrialStep::Loop : TrialStep::End;
}

TrialSoundSpan trialSoundSpan(int rangeStart, int rangeEnd, int msPerFrame) {
  TrialSoundSpan span;
  if (rangeEnd <= 0) return span;
  span.whole = false;
  auto ms = [&](int frame) {
    const int64_t v = int64_t(frame < 0 ? 0 : frame) * (msPerFrame < 0 ? 0 : msPerFrame);
    return static_cast<uint32_t>(v > 0xFFFFFFFFll ? 0xFFFFFFFFll : v);
  };
  span.fromMs = ms(rangeStart);
  span.toMs = ms(rangeEnd);
  return span;
}

namespace {
// One axis of the picture's place: centred when it fits, else from the edge
// at the area's size.
void placeAxis(int picture, int area, int& start, int& size, bool& fits) {
  if (picture > area) {
    start = 0;
    size = area;
    fits = false;
  } else {
    start = (area - picture) / 2;
    size = picture;
  }
}
}  // namespace

TrialImagePlace placeTrialImage(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  TrialImagePlace p;
  placeAxis(pictureWidth, areaWidth, p.left, p.width, p.fits);
  placeAxis(pictureHeight, areaHeight, p.top, p.height, p.fits);
  return p;
}
