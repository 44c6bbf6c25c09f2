// A new output's way cleared, and a new EXE behind its player stub (see
// NewOutput.h).
#include "NewOutput.h"

#include <chrono>
#include <cstdint>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "SysUtils.h"

namespace {

std::wstring comparable(const AnsiString& path) {
  std::wstring w = Cp936ToWide(path);
  // Folds '/' to '\' and lower-cases each UTF-16 unit, so comparisons match case and separators
  // only on the converted text.
  for (wchar_t& c : w) c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return w;
}

class SystemFiles : public NewExeFiles {
public:
  // A missing or empty source fails before the target is opened, leaving any file at `to`
  // untouched. Once `to` is created, any exception deletes the partial copy.
  bool copyFile(const AnsiString& from, const AnsiString& to) override {
    bool wrote = false;
    try {
      TFileStream in(from, fmOpenRead);
      const int64_t size = in.Size();
      if (size <= 0) return false;
      TFileStream out(to, fmCreate);
      wrote = true;
      // Copies in blocks of 1 MiB (1,048,576 bytes); a 2.5 MiB stub takes reads of 1, 1 and 0.5
      // MiB.
      constexpr int64_t kBlock = 1 << 20;
      std::vector<uint8_t> block;
      for (int64_t left = size; left > 0;) {
        const int n = static_cast<int>(left < kBlock ? left : kBlock);
        block.resize(static_cast<std::size_t>(n));
        in.ReadBuffer(block.data(), n);
        out.WriteBuffer(block.data(), n);
        left -= n;
      }
      return true;
    } catch (const Exception&) {
      if (wrote) DeleteFile(to);
      return false;
    }
  }
  std::unique_ptr<TStream> openForUpdate(const AnsiString& path) override {
    try {
      // An open that throws, for example while another process holds the file, becomes null so
      // create can retry.
      return std::unique_ptr<TStream>(new TFileStream(path, fmOpenReadWrite | fmShareDenyWrite));
    } catch (const Exception&) {
      return nullptr;
    }
  }
  void pause(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  bool deleteFile(const AnsiString& path) override { return DeleteFile(path); }
};

}  // namespace

bool sameFilePath(const AnsiString& a, const AnsiString& b) { return comparable(a) == comparable(b); }

bool replaceOutputFile(const AnsiString& path, const std::vector<AnsiString>& inputs) {
  for (const AnsiString& input : inputs)
    if (!input.IsEmpty() && sameFilePath(path, input)) return false;
  // True when nothing is there or the first delete works; otherwise attributes are cleared and the
  // delete retried. True also if the file has gone meanwhile.
  if (!FileExists(path) || DeleteFile(path)) return true;
  ClearFileAttributes(path);
  return DeleteFile(path) || !FileExists(path);
}

NewExeFiles& systemNewExeFiles() {
  // One shared instance for the program.
  static SystemFiles files;
  return files;
}

NewExeFile::~NewExeFile() { discard(); }

bool NewExeFile::create(const AnsiString& stubPath, const AnsiString& path, FormatsHost& host,
                        const NewExeTexts& texts) {
  // Reusing the object first drops an earlier output that was not kept.
  discard();
  path_ = path;
  if (!files_.copyFile(stubPath, path)) {
    host.showMessage(texts.copyFailed);
    return false;
  }
  // Set right after the copy, so any later failure deletes the copy through discard.
  created_ = true;
  // At most 10 opens, with pauses only between them: 9 x 500 ms, at most 4.5 s of waiting.
  for (int attempt = 1; attempt <= kOpenAttempts && !stream_; ++attempt) {
    stream_ = files_.openForUpdate(path);
    if (!stream_ && attempt < kOpenAttempts) files_.pause(kOpenPauseMs);
  }
  AnsiString failure;
  int64_t end = -1;
  if (!stream_) {
    failure = texts.openFailed;
  } else {
    try {
      end = stream_->Seek(0, soFromEnd);
      // Every offset of the file is an int32 counted from its start.
      if (end <= 0 || end > INT32_MAX) failure = "failed3";
    } catch (const Exception&) {
      failure = "failed2";
    }
  }
  if (!failure.IsEmpty()) {
    host.showMessage(failure);
    discard();
    return false;
  }
  // The stream's end after the copy is the stub's size; create checked it fits int32, which
  // trailer relies on.
  stubSize_ = end;
  return true;
}

ExeTrailer NewExeFile::trailer(const ExeTrailer& templ) const {
  ExeTrailer t = templ;
  t.playerSize = static_cast<int32_t>(stubSize_);
  return t;
}

void NewExeFile::keep() {
  stream_.reset();
  // Clearing created_ keeps discard and the destructor from deleting the finished file.
  created_ = false;
}

void NewExeFile::discard() {
  // The stream is closed before the delete so the file is not still held open by this object.
  stream_.reset();
  if (created_) files_.deleteFile(path_);
  created_ = false;
}

bool rebaseStubOffset(int32_t offset, int64_t oldStub, int64_t newStub, int32_t& rebased) {
  if (oldStub < 0 || newStub < 0) return false;
  if (offset == 0) {
    rebased = 0;
    return true;
  }
  const int64_t magnitude = offset > 0 ? int64_t(offset) : -int64_t(offset);
  if (magnitude < oldStub) return false;  // inside the old stub: no such part
  // Example: offset 5000, old stub 4096, new stub 6144 gives 5000 - 4096 + 6144 = 7048; -5000
  // gives -7048. An offset equal to oldStub moves to newStub.
  const int64_t moved = magnitude - oldStub + newStub;
  if (moved > INT32_MAX) return false;
  rebased = offset > 0 ? int32_t(moved) : -int32_t(moved);
  return true;
}
