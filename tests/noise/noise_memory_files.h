// Files in memory for the noise engine's fuzz target and benchmark: a map of
// names to byte vectors, opened as streams that read and write them in place.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "NoiseEditor.h"

// Keeps named byte buffers in a map and hands out streams over them, so code written against
// NoiseFiles works on memory instead of disk. put copies bytes in, get looks one up without
// copying, and open either gives a name a fresh empty buffer (fmCreate) or wraps the existing one.
// A stream shares its buffer through a shared_ptr, so its writes show in the map at once, and the
// buffer outlives remove while a stream still holds it.
class MemoryNoiseFiles : public NoiseFiles {
public:
  using Bytes = std::vector<uint8_t>;
  std::map<std::string, std::shared_ptr<Bytes>> files;

  void put(const std::string& name, const uint8_t* data, std::size_t n) {
    files[name] = std::make_shared<Bytes>(data, data + n);
  }
  const Bytes* get(const std::string& name) const {
    auto it = files.find(name);
    return it == files.end() ? nullptr : it->second.get();
  }

  std::unique_ptr<TStream> open(const AnsiString& path, uint16_t mode) override {
    auto it = files.find(path.str());
    if (mode == fmCreate) {
      auto bytes = std::make_shared<Bytes>();
      files[path.str()] = bytes;
      return std::unique_ptr<TStream>(new Stream(bytes));
    }
    // Any mode but fmCreate on an unknown name gives nullptr instead of creating it.
    if (it == files.end()) return nullptr;
    return std::unique_ptr<TStream>(new Stream(it->second));
  }
  bool remove(const AnsiString& path) override { return files.erase(path.str()) > 0; }

private:
  class Stream : public TStream {
  public:
    explicit Stream(std::shared_ptr<Bytes> b) : b_(std::move(b)) {}
    int Read(void* buffer, int count) override {
      // Clamps the count to what lies past pos_, never below zero: with 10 bytes, pos_ 8 and count
      // 5, n is 2.
      const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, int64_t(b_->size()) - pos_));
      if (n > 0) std::memcpy(buffer, b_->data() + pos_, size_t(n));
      pos_ += n;
      return int(n);
    }
    int Write(const void* buffer, int count) override {
      // Writing past the end grows the buffer, zero-filling any gap an earlier Seek beyond the
      // size left.
      if (pos_ + count > int64_t(b_->size())) b_->resize(size_t(pos_ + count));
      if (count > 0) std::memcpy(b_->data() + pos_, buffer, size_t(count));
      pos_ += count;
      return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
      // Any origin other than the two named counts from the buffer's size; seeking past the end is
      // allowed.
      const int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? pos_ : int64_t(b_->size());
      if (base + offset < 0) throw EStreamError("seek before the start");
      return pos_ = base + offset;
    }
    void SetSize(int64_t size) override { b_->resize(size_t(size)); }

  private:
    std::shared_ptr<Bytes> b_;
    int64_t pos_ = 0;
  };
};
