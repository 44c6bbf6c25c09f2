// tarvex.exe's job loop (see EncodeJob.h).
#include "EncodeJob.h"

#include <cstring>
#include <vector>

#include "WmvExportProtocol.h"
#include "WmvParams.h"

namespace tarvex {

namespace {

JobResult failed(EncoderHost& host, PictureEncoder& encoder, int32_t position, int64_t pictures) {
  encoder.abandon();
  host.report(wmvexport::kEncodingFailed, position);
  JobResult r;
  r.end = position == kNoPictureInTime ? JobEnd::TimedOut : JobEnd::Failed;
  r.position = position;
  r.pictures = pictures;
  return r;
}

bool isMarker(const uint8_t* view, std::size_t bytes) {
  return bytes >= wmvexport::kNoNewPictureSize &&
         std::memcmp(view, wmvexport::kNoNewPicture, wmvexport::kNoNewPictureSize) == 0;
}

}  // namespace

JobResult runEncodeJob(const WmvJobSettings& job, bool withSound, EncoderHost& host, PictureEncoder& encoder) {
  const int64_t pictureBytes = wmvFrameBytes(job.frameWidth, job.frameHeight, 16);
  const uint8_t* view = host.channel();
  if (!view) return failed(host, encoder, kNoPictureChannel, 0);
  if (int64_t(host.channelBytes()) < pictureBytes || pictureBytes < 1)
    return failed(host, encoder, kChannelTooSmall, 0);
  std::string why;
  if (!encoder.start(job, withSound, why)) return failed(host, encoder, kEncoderStart, 0);

  // The last picture, for the no-change marker: the program writes the
  // marker over the picture it put there before.
  std::vector<uint8_t> picture;
  const int64_t total = int64_t(job.header.frameCount) * job.frameMultiplier;
  for (int64_t k = 0; k < total; ++k) {
    if (!host.waitForPicture(kPictureWaitMs)) return failed(host, encoder, kNoPictureInTime, k);
    if (host.jobClosed()) {
      encoder.abandon();
      JobResult r;
      r.end = JobEnd::Closed;
      r.pictures = k;
      return r;
    }
    if (isMarker(view, host.channelBytes())) {
      if (picture.empty()) return failed(host, encoder, kNoFirstPicture, k);
    } else {
      picture.assign(view, view + pictureBytes);
    }
    // Taken: the program may put the next one while this one is encoded.
    host.report(wmvexport::kPictureTaken, 0);
    if (!encoder.addPicture(picture.data(), wmvPictureTime(k, job.header.msPerFrame, job.frameMultiplier)))
      return failed(host, encoder, kEncodePicture, k);
  }
  if (!encoder.finish()) return failed(host, encoder, kEncoderFinish, total);
  host.report(wmvexport::kEncodingDone, 0);
  JobResult r;
  r.end = JobEnd::Done;
  r.pictures = total;
  return r;
}

}  // namespace tarvex
