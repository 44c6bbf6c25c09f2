// tarvex.exe's job loop (see EncodeJob.h).
#include "EncodeJob.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "WmvExportProtocol.h"
#include "WmvParams.h"

namespace tarvex {

namespace {

bool isMarker(const uint8_t* view, std::size_t bytes) {
  return bytes >= wmvexport::kNoNewPictureSize &&
         std::memcmp(view, wmvexport::kNoNewPicture, wmvexport::kNoNewPictureSize) == 0;
}

// The encoder core's encoding on a thread of its own, fed through the
// encoder's two picture slots: while it encodes one picture, the job's
// thread waits for the next, converts it out of the mapping into the other
// slot and answers the program, so that the hand-over, the conversion and
// the program's drawing cost the encoding no time. A no-change marker
// queues the slot of the last picture again. After a failed picture nothing
// more is encoded.
class EncodeWorker {
public:
  explicit EncodeWorker(PictureEncoder& encoder) : encoder_(encoder) { thread_ = std::thread([this] { run(); }); }
  ~EncodeWorker() { stop(false); }
  EncodeWorker(const EncodeWorker&) = delete;
  EncodeWorker& operator=(const EncodeWorker&) = delete;

  bool hasPicture() const { return last_ >= 0; }
  // Converts picture into the slot the last picture is not in, once the
  // encoder is done with it, and queues it; false when the conversion failed.
  bool add(const uint8_t* picture, int64_t time) {
    const int b = last_ == 0 ? 1 : 0;
    std::unique_lock<std::mutex> lock(mu_);
    changed_.wait(lock, [&] { return uses_[b] == 0; });
    lock.unlock();
    if (!encoder_.takePicture(picture, b)) return false;
    lock.lock();
    last_ = b;
    queue(b, time);
    return true;
  }
  // The last picture again.
  void repeat(int64_t time) {
    std::lock_guard<std::mutex> lock(mu_);
    queue(last_, time);
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(mu_);
    return failed_;
  }
  // Ends the thread: after the queued pictures (drain), or at once with
  // them dropped. The encoder is the caller's again afterwards.
  void stop(bool drain) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!drain) items_.clear();
      ending_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  int64_t encoded() {
    std::lock_guard<std::mutex> lock(mu_);
    return encoded_;
  }

private:
  struct Item {
    int slot;
    int64_t time;
  };
  void queue(int b, int64_t time) {
    items_.push_back({b, time});
    ++uses_[b];
    changed_.notify_all();
  }
  void run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      changed_.wait(lock, [&] { return !items_.empty() || ending_; });
      if (items_.empty()) return;
      const Item item = items_.front();
      items_.pop_front();
      bool ok = !failed_;
      if (ok) {
        lock.unlock();
        ok = encoder_.encodePicture(item.slot, item.time);
        lock.lock();
      }
      --uses_[item.slot];
      if (ok)
        ++encoded_;
      else
        failed_ = true;
      changed_.notify_all();
    }
  }

  PictureEncoder& encoder_;
  int last_ = -1;  // the slot of the last picture (the job's thread only)
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Item> items_;
  int uses_[2] = {0, 0};  // queued or being encoded
  int64_t encoded_ = 0;
  bool failed_ = false, ending_ = false;
  std::thread thread_;
};

JobResult failed(EncoderHost& host, PictureEncoder& encoder, int32_t position, int64_t pictures) {
  encoder.abandon();
  host.report(wmvexport::kEncodingFailed, position);
  JobResult r;
  r.end = position == kNoPictureInTime ? JobEnd::TimedOut : JobEnd::Failed;
  r.position = position;
  r.pictures = pictures;
  return r;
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

  EncodeWorker worker(encoder);
  auto fail = [&](int32_t position) {
    worker.stop(false);
    return failed(host, encoder, position, worker.encoded());
  };
  const int64_t total = int64_t(job.header.frameCount) * job.frameMultiplier;
  for (int64_t k = 0; k < total; ++k) {
    if (!host.waitForPicture(kPictureWaitMs)) return fail(kNoPictureInTime);
    if (host.jobClosed()) {
      worker.stop(false);
      encoder.abandon();
      JobResult r;
      r.end = JobEnd::Closed;
      r.pictures = worker.encoded();
      return r;
    }
    const int64_t time = wmvPictureTime(k, job.header.msPerFrame, job.frameMultiplier);
    // The program writes the marker over the picture it put there before.
    if (isMarker(view, host.channelBytes())) {
      if (!worker.hasPicture()) return fail(kNoFirstPicture);
      worker.repeat(time);
    } else if (!worker.add(view, time)) {
      return fail(kEncodePicture);
    }
    // Taken: the program may put the next one while this one is encoded.
    host.report(wmvexport::kPictureTaken, 0);
    if (worker.failed()) return fail(kEncodePicture);
  }
  worker.stop(true);
  if (worker.failed()) return failed(host, encoder, kEncodePicture, worker.encoded());
  if (!encoder.finish()) return failed(host, encoder, kEncoderFinish, total);
  host.report(wmvexport::kEncodingDone, 0);
  JobResult r;
  r.end = JobEnd::Done;
  r.pictures = total;
  return r;
}

}  // namespace tarvex
