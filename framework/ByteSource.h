// Random-access byte sources and append-only byte sinks for the container and
// sound-track code: a recording is read through a ByteSource (a file stream in
// the program, a byte span in tests and fuzzers) and written through a
// ByteSink. A source never reads outside [0, size()); every offset and length
// taken from a file is checked against size() before anything is allocated.
// Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Classes.h"

class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual int64_t size() = 0;
  // Reads exactly n bytes at offset; false (nothing promised in out) when the
  // range is not inside the source or the read comes up short.
  virtual bool readAt(int64_t offset, void* out, std::size_t n) = 0;

  bool contains(int64_t offset, int64_t n) {
    return offset >= 0 && n >= 0 && offset <= size() && n <= size() - offset;
  }
  bool readVec(int64_t offset, std::size_t n, std::vector<uint8_t>& out) {
    if (!contains(offset, static_cast<int64_t>(n))) return false;
    out.resize(n);
    return n == 0 || readAt(offset, out.data(), n);
  }
};

class SpanSource : public ByteSource {
public:
  SpanSource(const void* data, std::size_t size)
      : p_(static_cast<const uint8_t*>(data)), n_(size) {}
  explicit SpanSource(const std::vector<uint8_t>& v) : SpanSource(v.data(), v.size()) {}
  int64_t size() override { return static_cast<int64_t>(n_); }
  bool readAt(int64_t offset, void* out, std::size_t n) override {
    if (!contains(offset, static_cast<int64_t>(n))) return false;
    if (n) std::memcpy(out, p_ + offset, n);
    return true;
  }

private:
  const uint8_t* p_;
  std::size_t n_;
};

// The bytes [offset, offset + n) of another source, seen from 0.
class WindowSource : public ByteSource {
public:
  WindowSource(ByteSource& s, int64_t offset, int64_t n) : s_(s), off_(offset), n_(n) {}
  int64_t size() override { return n_; }
  bool readAt(int64_t offset, void* out, std::size_t n) override {
    return contains(offset, static_cast<int64_t>(n)) && s_.readAt(off_ + offset, out, n);
  }

private:
  ByteSource& s_;
  int64_t off_, n_;
};

// Another source read through a window of bytes kept in memory, for walks
// that read many small fields in order (an unbuffered file would take one
// system call for each). Reads larger than the window go straight through.
class CachedSource : public ByteSource {
public:
  explicit CachedSource(ByteSource& s, std::size_t window = 1u << 20) : s_(s), window_(window) {}
  int64_t size() override { return s_.size(); }
  bool readAt(int64_t offset, void* out, std::size_t n) override {
    if (!contains(offset, static_cast<int64_t>(n))) return false;
    if (n >= window_) return s_.readAt(offset, out, n);
    if (offset < at_ || offset + static_cast<int64_t>(n) > at_ + static_cast<int64_t>(held_.size())) {
      const int64_t left = size() - offset;
      const std::size_t take = left < static_cast<int64_t>(window_) ? static_cast<std::size_t>(left) : window_;
      held_.resize(take);
      if (!s_.readAt(offset, held_.data(), take)) {
        held_.clear();
        return false;
      }
      at_ = offset;
    }
    if (n) std::memcpy(out, held_.data() + (offset - at_), n);
    return true;
  }

private:
  ByteSource& s_;
  std::size_t window_;
  int64_t at_ = 0;
  std::vector<uint8_t> held_;
};

// A TStream seen as a source; the stream's position is not preserved.
class StreamSource : public ByteSource {
public:
  explicit StreamSource(TStream& s) : s_(s), n_(s.Size()) {}
  int64_t size() override { return n_; }
  bool readAt(int64_t offset, void* out, std::size_t n) override {
    if (!contains(offset, static_cast<int64_t>(n))) return false;
    s_.Seek(offset, soFromBeginning);
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {  // TStream moves at most INT_MAX bytes per call
      int step = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
      if (s_.Read(p, step) != step) return false;
      p += step;
      n -= static_cast<std::size_t>(step);
    }
    return true;
  }

private:
  TStream& s_;
  int64_t n_;
};

class ByteSink {
public:
  virtual ~ByteSink() = default;
  virtual bool write(const void* data, std::size_t n) = 0;
};

class VectorSink : public ByteSink {
public:
  std::vector<uint8_t> bytes;
  bool write(const void* data, std::size_t n) override {
    auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
    return true;
  }
};

// Appends at the stream's position; a short write (disk full) is a failure.
class StreamSink : public ByteSink {
public:
  explicit StreamSink(TStream& s) : s_(s) {}
  bool write(const void* data, std::size_t n) override {
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
      int step = n > (1u << 30) ? (1 << 30) : static_cast<int>(n);
      if (s_.Write(p, step) != step) return false;
      p += step;
      n -= static_cast<std::size_t>(step);
    }
    return true;
  }

private:
  TStream& s_;
};
