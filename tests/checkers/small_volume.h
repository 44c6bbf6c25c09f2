// A small disk for the writers' tests: streams over real files whose growth
// counts against one capacity. A write that would pass it writes what fits
// and stops as a full disk does (OutOfSpace, so WriteBuffer raises
// EDiskFull); a file that shrinks gives its room back; raising the capacity
// is room freed by the user. Every byte of a file's extent counts, holes
// included, as on a disk that does not keep sparse files.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "Classes.h"

class SmallVolume {
public:
  explicit SmallVolume(int64_t capacity) : capacity(capacity) {}
  int64_t capacity;
  int64_t used = 0;  // growth of the files opened through it
  int64_t room() const { return std::max<int64_t>(0, capacity - used); }
  TStreamOpener opener();
};

class VolumeStream : public TStream {
public:
  VolumeStream(SmallVolume& volume, const AnsiString& path, uint16_t mode)
      : volume_(volume), file_(new TFileStream(path, mode)) {
    size_ = file_->Size();
  }
  int Read(void* buffer, int count) override { return file_->Read(buffer, count); }
  int Write(const void* buffer, int count) override {
    outOfSpace_ = false;
    if (count <= 0) return 0;
    const int64_t pos = file_->Position();
    const int64_t limit = size_ + volume_.room();  // the furthest byte the disk can hold
    int allowed = count;
    if (pos + count > limit) {
      allowed = static_cast<int>(std::max<int64_t>(0, limit - pos));
      outOfSpace_ = true;
    }
    const int done = allowed > 0 ? file_->Write(buffer, allowed) : 0;
    grow(pos + done);
    return done;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return file_->Seek(offset, origin); }
  void SetSize(int64_t size) override {
    outOfSpace_ = false;
    if (size > size_ + volume_.room()) {
      outOfSpace_ = true;
      throw EDiskFull("small volume full");
    }
    file_->SetSize(size);
    volume_.used += size - size_;
    size_ = size;
  }
  bool OutOfSpace() const override { return outOfSpace_; }

private:
  void grow(int64_t end) {
    if (end <= size_) return;
    volume_.used += end - size_;
    size_ = end;
  }
  SmallVolume& volume_;
  std::unique_ptr<TFileStream> file_;
  int64_t size_ = 0;
  bool outOfSpace_ = false;
};

inline TStreamOpener SmallVolume::opener() {
  return [this](const AnsiString& path, uint16_t mode) {
    return std::unique_ptr<TStream>(new VolumeStream(*this, path, mode));
  };
}
