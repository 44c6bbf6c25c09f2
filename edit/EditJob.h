// What the editors' jobs share: how a job ended, the progress window as a
// job sees it (ExeJobProgress), the inputs opened for reading, and a new
// plain output (an .lx, a WAV) that is deleted unless the job keeps it, so
// that no failure or cancel leaves a file that looks finished. Portable.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Classes.h"
#include "ExeRewrite.h"
#include "Host.h"
#include "System.h"

enum class EditResult {
  Done,
  Cancelled,  // the progress window was closed: nothing of the job is left
  Failed,     // a message was shown: nothing of the job is left
};

// "此LX文件格式不能识别," + path and "此EXE文件格式不能识别," + path.
AnsiString lxDamagedText(const AnsiString& path);
AnsiString exeDamagedEditText(const AnsiString& path);

// The file opened for reading, others may read and write it; null after
// "打开文件失败," + path.
std::unique_ptr<TFileStream> openEditInput(const AnsiString& path, FormatsHost& host);

// Clears the way for an output: refused with "无法覆盖 " + path when it is
// one of the inputs (as Windows compares names) or cannot be deleted.
bool clearEditOutput(const AnsiString& path, const std::vector<AnsiString>& inputs, FormatsHost& host);

// A new file written from its start; deleted when the object goes unless
// keep() was called.
class NewPlainFile {
public:
  NewPlainFile() = default;
  ~NewPlainFile() { discard(); }
  NewPlainFile(const NewPlainFile&) = delete;
  NewPlainFile& operator=(const NewPlainFile&) = delete;
  // False after "创建文件失败," + path.
  bool create(const AnsiString& path, FormatsHost& host);
  TStream& stream() { return *stream_; }
  bool isOpen() const { return stream_ != nullptr; }
  void keep();
  void discard();

private:
  AnsiString path_;
  std::unique_ptr<TFileStream> stream_;
  bool created_ = false;
};

// Copies [from, from + n) of the input stream to the output's position in
// pieces of a MiB; before each piece step(pieces done) is asked, and false
// from it stops the copy (false returned). Read and write failures raise.
bool copyStreamRange(TStream& in, int64_t from, int64_t n, TStream& out, const std::function<bool(int)>& step);
