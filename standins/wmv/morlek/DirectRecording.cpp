#include "DirectRecording.h"

#include <cstdio>
#include <cstring>

namespace {

// Pictures waiting for the encoder; the recorder waits when it runs this
// far ahead rather than holding an unbounded amount of memory.
constexpr std::size_t kMaxQueued = 32;

std::string withExtension(const std::string& path, const char* ext) {
  std::size_t dot = path.find_last_of('.');
  std::size_t slash = path.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace

DirectRecording::~DirectRecording() {
  if (running_) {
    finishThread();
    writer_.abandon();
  }
}

int DirectRecording::start(const uint8_t* block, int32_t bytes, std::string (*toUtf8)(const std::string&),
                           const std::string& testHook) {
  if (running_) return kDirectBusy;
  if (!block || bytes <= 0) return kDirectBadBlock;
  WmvStartParams p;
  if (!parseWmvStartBlock(block, std::size_t(bytes), p, why_)) return kDirectBadBlock;
  params_ = p;
  outputPath_ = toUtf8(p.path.str());
  videoPath_ = withExtension(outputPath_, ".wmw");
  wavPath_ = p.withSound ? toUtf8(p.soundPath.str()) : std::string();
  frameBytes_ = wmvFrameBytes(p.header.width, p.header.height, p.bitsPerPixel);

  wmvcore::WmvVideoSettings v;
  v.sourceWidth = p.header.width;
  v.sourceHeight = p.header.height;
  v.sourceBitsPerPixel = p.bitsPerPixel;
  v.outputWidth = p.outputWidth;
  v.outputHeight = p.outputHeight;
  v.frameDuration100ns = int64_t(p.header.msPerFrame) * 10000;
  v.content = p.contentType == 1 ? wmvcore::WmvContent::Video : wmvcore::WmvContent::Screen;
  v.bitRate = p.bitRate;
  if (p.header.msPerFrame <= 0 || !writer_.open(videoPath_, v, why_)) return kDirectEncoderFailed;

  testFrame_ = -1;
  int frame = 0, result = 0;
  if (std::sscanf(testHook.c_str(), "%d:%d", &frame, &result) == 2) {
    testFrame_ = frame;
    testResult_ = result;
  }
  queue_.clear();
  spare_.clear();
  lastQueued_ = -1;
  ending_ = failed_ = false;
  running_ = true;
  thread_ = std::thread([this] { run(); });
  return kWmvJobDone;
}

int DirectRecording::add(int32_t frame, const uint8_t* bits) {
  if (!running_) return kDirectNotRecording;
  if (testFrame_ >= 0 && frame >= testFrame_) {
    testFrame_ = -1;
    return testResult_;
  }
  if (!bits) return kDirectBadBlock;
  std::unique_lock<std::mutex> lk(m_);
  if (failed_) return kDirectEncoderFailed;
  if (frame <= lastQueued_) return kDirectOutOfOrder;
  cv_.wait(lk, [this] { return queue_.size() < kMaxQueued || failed_; });
  if (failed_) return kDirectEncoderFailed;
  // A buffer the encoder is done with, when there is one: a fresh block of
  // this size costs the system new pages on every frame.
  Picture p{frame, {}};
  if (!spare_.empty()) {
    p.bits = std::move(spare_.back());
    spare_.pop_back();
  }
  lk.unlock();  // the copy runs beside the encoder; add has one caller
  p.bits.assign(bits, bits + frameBytes_);
  lk.lock();
  queue_.push_back(std::move(p));
  lastQueued_ = frame;
  cv_.notify_all();
  return kWmvJobDone;
}

void DirectRecording::run() {
  std::vector<uint8_t> held;
  int32_t written = -1;  // the last frame number in the file
  const int64_t frame100ns = int64_t(params_.header.msPerFrame) * 10000;
  for (;;) {
    Picture p;
    {
      std::unique_lock<std::mutex> lk(m_);
      cv_.wait(lk, [this] { return !queue_.empty() || ending_; });
      if (queue_.empty()) return;
      p = std::move(queue_.front());
      queue_.pop_front();
      cv_.notify_all();
    }
    // Frame numbers not handed in repeat the picture before them; those
    // before the first picture stand as it.
    if (held.empty()) held = p.bits;
    std::string why;
    bool ok = true;
    for (int32_t n = written + 1; n < p.frame && ok; ++n) ok = writer_.addPicture(held.data(), n * frame100ns, why);
    {
      std::lock_guard<std::mutex> lk(m_);
      if (held.size() == std::size_t(frameBytes_) && spare_.size() < 2) spare_.push_back(std::move(held));
    }
    held = std::move(p.bits);
    ok = ok && writer_.addPicture(held.data(), p.frame * frame100ns, why);
    written = p.frame;
    if (!ok) {
      std::lock_guard<std::mutex> lk(m_);
      failed_ = true;
      why_ = why;
      cv_.notify_all();
      return;
    }
  }
}

void DirectRecording::finishThread() {
  {
    std::lock_guard<std::mutex> lk(m_);
    ending_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

int DirectRecording::stop() {
  if (!running_) return kDirectNotRecording;
  finishThread();
  if (failed_) {
    writer_.abandon();
    return kDirectEncoderFailed;
  }
  if (lastQueued_ < 0) {
    writer_.abandon();
    return kDirectNoFrames;
  }
  if (!writer_.close(why_)) return kDirectEncoderFailed;
  wmvcore::WmvSoundSettings sound;
  sound.speech = params_.speechCodec == 1;
  if (wmvcore::wmvFinish(videoPath_, wavPath_, sound, outputPath_, why_)) return kWmvJobDone;
  // The sound could not be added: the video still goes under its own name,
  // and stop still says that the sound failed.
  std::string ignored;
  if (!wavPath_.empty()) wmvcore::wmvFinish(videoPath_, std::string(), sound, outputPath_, ignored);
  return kDirectFinishFailed;
}
