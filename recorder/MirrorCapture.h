// The pictures of a full-screen recording through the mirror display
// driver: a capture source that yields rectangles of pixels instead of a
// bitmap. The first picture of each output file and every key-frame
// interval's picture after it are the whole surface (on the first the
// driver's pending list is dropped); the others are the rectangles the
// driver reports changed since the last grab. The output stores what it is
// handed (a whole picture as a key frame, changes as the frame's updates)
// and never learns where it came from. MirrorGrabSource is the source over
// the driver's client (MirrorGrab.h); this unit never touches the driver
// itself. Portable.
#pragma once

#include <functional>
#include <vector>

#include "MirrorGrab.h"
#include "RecordingOutput.h"
#include "System.h"

// The mirror display driver's client, as the capture needs it. Regions are
// 16-bit RGB565 (a 32-bit surface is converted by the client before it
// hands them over).
class MirrorFrameSource {
public:
  virtual ~MirrorFrameSource() = default;
  // Attaches when needed and maps the surface. False with the text to show
  // (the driver's attach message; empty for "mirror start error").
  virtual bool start(AnsiString& failure) = 0;
  virtual void stop() = 0;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // The whole surface as one region (0, 0, width, height). first: the first
  // picture of a file (the driver's pending list is dropped).
  virtual bool grabWhole(bool first, PictureRegion& out) = 0;
  // The rectangles changed since the last grab and their pixels.
  virtual bool grabChanged(std::vector<PictureRegion>& out) = 0;
};

// The source over the driver's client: start attaches the driver when it
// is not (attach: false with the message to show) and maps the surface;
// each picture brings the client's copy of the surface up to date (the
// first of a file by copying it whole) and hands it, or the changed parts,
// as 5-6-5.
class MirrorGrabSource : public MirrorFrameSource {
public:
  using Attach = std::function<bool(AnsiString& failure)>;
  MirrorGrabSource(MirrorGrabber& grabber, Attach attach) : grabber_(grabber), attach_(std::move(attach)) {}
  bool start(AnsiString& failure) override;
  void stop() override;
  int width() const override { return grabber_.surface().width; }
  int height() const override { return grabber_.surface().height; }
  bool grabWhole(bool first, PictureRegion& out) override;
  bool grabChanged(std::vector<PictureRegion>& out) override;

private:
  MirrorGrabber& grabber_;
  Attach attach_;
};

class MirrorCapture {
public:
  // keyFrameInterval: the recording's key-frame interval (100 below 1).
  MirrorCapture(MirrorFrameSource& source, int keyFrameInterval);
  ~MirrorCapture();  // stops the source when it runs
  MirrorCapture(const MirrorCapture&) = delete;
  MirrorCapture& operator=(const MirrorCapture&) = delete;

  // Starts the source. False with the text to show: the source's own, or
  // "mirror start error".
  bool start(AnsiString& failure);
  void stop();
  bool active() const { return active_; }

  // One tick's picture; framesInTime is what the output file holds so far
  // (0 at its start and after a split). False when the source is not
  // running or delivered nothing: the tick cannot go on.
  bool capture(RecordedPicture& picture, int framesInTime);

private:
  MirrorFrameSource& source_;
  int keyFrameInterval_;
  bool active_ = false;
};
