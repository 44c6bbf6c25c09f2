/*
 * Implements the FFmpeg holders: failed() builds the message that each early return passes up,
 * InputHold opens a file and reads its streams, and OutputHold is used in order: create() makes
 * the ASF muxer, start() opens the file and writes the header, and finish() writes the trailer and
 * closes the file.
 */
#include "FfmpegHold.h"

namespace wmvcore {

bool failed(std::string& why, const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  why = std::string(what) + ": " + text;
  return false;
}

bool InputHold::open(const std::string& path, std::string& why) {
  // Reopening first frees any file already held.
  close();
  int r = avformat_open_input(&ctx_, path.c_str(), nullptr, nullptr);
  if (r < 0) return failed(why, "cannot open the file", r);
  r = avformat_find_stream_info(ctx_, nullptr);
  if (r < 0) {
    // Closing here leaves get() null after a failed open.
    close();
    return failed(why, "cannot read the streams", r);
  }
  return true;
}

int InputHold::find(AVMediaType type) const {
  if (!ctx_) return -1;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i)
    if (ctx_->streams[i]->codecpar->codec_type == type) return int(i);
  return -1;
}

int64_t InputHold::packetLimit() const {
  // avio_size gives a negative code when the size is unknown; that and an empty file both give 0.
  const int64_t size = ctx_ && ctx_->pb ? avio_size(ctx_->pb) : -1;
  return size > 0 ? size : 0;
}

OutputHold::~OutputHold() {
  if (!ctx_) return;
  // pb is null if start() never ran or finish() already closed it, since avio_closep nulls the
  // pointer.
  if (ctx_->pb) avio_closep(&ctx_->pb);
  avformat_free_context(ctx_);
}

bool OutputHold::create(const std::string& path, std::string& why) {
  path_ = path;
  int r = avformat_alloc_output_context2(&ctx_, nullptr, "asf", path.c_str());
  // The context can come back null without a negative code, so that case is reported as out of
  // memory.
  if (r < 0 || !ctx_) return failed(why, "no ASF writer", r < 0 ? r : AVERROR(ENOMEM));
  return true;
}

bool OutputHold::start(std::string& why) {
  // Needs a successful create(), since ctx_ is dereferenced here.
  int r = avio_open(&ctx_->pb, path_.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return failed(why, "cannot create the file", r);
  r = avformat_write_header(ctx_, nullptr);
  if (r < 0) return failed(why, "writing the file header", r);
  return true;
}

bool OutputHold::finish(std::string& why) {
  int r = av_write_trailer(ctx_);
  if (r < 0) return failed(why, "writing the file's end", r);
  r = avio_closep(&ctx_->pb);
  if (r < 0) return failed(why, "closing the file", r);
  return true;
}

}  // namespace wmvcore
