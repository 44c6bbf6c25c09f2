// TFileStream on POSIX file descriptors (native test tree). Linux has no share
// modes, so the share bits are accepted and have no effect.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes.h"
#include "Internal.h"

struct TFileStream::Impl {
  int fd = -1;
};

TFileStream::TFileStream(const AnsiString& path, uint16_t mode) : path_(path), impl_(new Impl) {
  int flags;
  // fmCreate opens read-write and creates or empties the file, like CREATE_ALWAYS on Windows.
  if (mode == fmCreate) {
    flags = O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // Only the low two bits choose the access mode, so share bits have no effect. The value 3
    // falls to the default and opens read-only.
    switch (mode & 3) {
      case fmOpenWrite: flags = O_WRONLY; break;
      case fmOpenReadWrite: flags = O_RDWR; break;
      default: flags = O_RDONLY; break;
    }
  }
  std::string native = NativePath(path);
  struct stat st;
  // open() would happily open a folder for reading: refuse it as Windows does.
  if (stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw EFOpenError("无法打开文件 " + path);
  // O_CLOEXEC keeps the descriptor out of child processes. The 0644 permissions apply only when
  // the file is created.
  impl_->fd = open(native.c_str(), flags | O_CLOEXEC, 0644);
  if (impl_->fd < 0) {
    if (mode == fmCreate) throw EFOpenError("无法创建文件 " + path);
    throw EFOpenError("无法打开文件 " + path);
  }
}

TFileStream::~TFileStream() {
  if (impl_ && impl_->fd >= 0) close(impl_->fd);
}

int TFileStream::Read(void* buffer, int count) {
  if (count <= 0) return 0;
  int done = 0;
  while (done < count) {
    // read may return fewer bytes than asked for, so the loop continues until the count is met,
    // the end is reached (0) or an error occurs (-1). The bytes read so far are returned.
    ssize_t n = read(impl_->fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int TFileStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  int done = 0;
  // The flag is reset on each call, so OutOfSpace describes only this Write.
  outOfSpace_ = false;
  while (done < count) {
    ssize_t n = write(impl_->fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    // errno is read only after a failing write. A full quota (EDQUOT) counts as a full disk, as
    // does ENOSPC.
    if (n < 0) outOfSpace_ = errno == ENOSPC || errno == EDQUOT;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
  off_t r = lseek(impl_->fd, static_cast<off_t>(offset), whence);
  // Any lseek failure, such as a resulting position below 0, becomes EStreamError.
  if (r < 0) throw EStreamError("流定位越界");
  return static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) throw EWriteError("无法设置文件大小");
  // ftruncate either extends the file, with the new bytes reading as zeros, or shrinks it.
  if (ftruncate(impl_->fd, static_cast<off_t>(size)) != 0) {
    outOfSpace_ = errno == ENOSPC || errno == EDQUOT;
    if (outOfSpace_) throw EDiskFull("磁盘空间已满");
    throw EWriteError("无法设置文件大小");
  }
  // After shrinking, the position is moved back to the new end, as TMemoryStream does.
  if (Position() > size) Seek(size, soFromBeginning);
}
