// What the tools that read an EXE recording share: how a rewrite into a new
// EXE (the protection, the player upgrade) ends, how every job reports to
// the progress window, and an output written through a buffer with patches
// of int32 fields already written. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ByteSource.h"
#include "Classes.h"
#include "System.h"

enum class ExeRewriteStatus {
  Done,
  Cancelled,  // the progress window was closed: the output is to be deleted
  Damaged,    // the source is not a recording whose every part reads
  Failed,     // a write failed
};

// How a tool's job reports to the progress window: a stage (its label, the
// bar's maximum, position 0), a new label, and a step that moves the bar and
// answers false once the user closed the window (the job's cancel). Unset
// members do nothing.
struct ExeJobProgress {
  std::function<void(const AnsiString& label, int maximum)> stage;
  std::function<void(const AnsiString& label)> relabel;
  std::function<bool(int position)> step;
  void begin(const AnsiString& label, int maximum) const {
    if (stage) stage(label, maximum);
  }
  void label(const AnsiString& text) const {
    if (relabel) relabel(text);
  }
  bool at(int position) const { return !step || step(position); }
};

// Appends to a stream from its position through a buffer; positions count
// from the stream's start.
class BufferedOut {
public:
  explicit BufferedOut(TStream& out) : out_(out), base_(out.Position()) {}
  int64_t position() const { return base_ + static_cast<int64_t>(buf_.size()); }
  void write(const void* data, std::size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
    if (buf_.size() >= kFlushAt) flush();
  }
  void i32(int32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    write(b, 4);
  }
  // Overwrites the int32 at an absolute position already written.
  void patchI32(int64_t at, int32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    if (at >= base_) {
      for (int i = 0; i < 4; ++i) buf_[std::size_t(at - base_) + i] = b[i];
      return;
    }
    flush();
    out_.Seek(at, soFromBeginning);
    out_.WriteBuffer(b, 4);
    out_.Seek(base_, soFromBeginning);
  }
  void flush() {
    if (buf_.empty()) return;
    out_.Seek(base_, soFromBeginning);
    for (std::size_t done = 0; done < buf_.size();) {
      const std::size_t n = buf_.size() - done < (1u << 30) ? buf_.size() - done : (1u << 30);
      out_.WriteBuffer(buf_.data() + done, static_cast<int>(n));
      done += n;
    }
    base_ += static_cast<int64_t>(buf_.size());
    buf_.clear();
  }

private:
  static constexpr std::size_t kFlushAt = 1u << 20;
  TStream& out_;
  int64_t base_;
  std::vector<uint8_t> buf_;
};

// Copies [from, to) of the source to the output in blocks; false when the
// range is not in the source.
inline bool copySourceRange(ByteSource& src, int64_t from, int64_t to, BufferedOut& out) {
  if (from > to || !src.contains(from, to - from)) return false;
  std::vector<uint8_t> block;
  for (int64_t at = from; at < to;) {
    const std::size_t n = static_cast<std::size_t>(to - at < (1 << 20) ? to - at : (1 << 20));
    if (!src.readVec(at, n, block)) return false;
    out.write(block.data(), n);
    at += static_cast<int64_t>(n);
  }
  return true;
}
