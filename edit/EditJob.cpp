// What the editors' jobs share (see EditJob.h).
#include "EditJob.h"

#include "NewOutput.h"
#include "SysUtils.h"

// Gives the editors' jobs their message texts, opens inputs and clears outputs with a message on
// failure, and manages a new plain output that NewPlainFile deletes unless keep() was called.
// copyStreamRange copies a byte range in pieces, asking step before each one.
AnsiString lxDamagedText(const AnsiString& path) { return AnsiString("此LX文件格式不能识别,") + path; }
AnsiString exeDamagedEditText(const AnsiString& path) { return AnsiString("此EXE文件格式不能识别,") + path; }

std::unique_ptr<TFileStream> openEditInput(const AnsiString& path, FormatsHost& host) {
  try {
    return std::unique_ptr<TFileStream>(new TFileStream(path, fmOpenRead | fmShareDenyNone));
  } catch (const Exception&) {
    host.showMessage(AnsiString("打开文件失败,") + path);
    return nullptr;
  }
}

bool clearEditOutput(const AnsiString& path, const std::vector<AnsiString>& inputs, FormatsHost& host) {
  if (replaceOutputFile(path, inputs)) return true;
  host.showMessage(AnsiString("无法覆盖 ") + path);
  return false;
}

bool NewPlainFile::create(const AnsiString& path, FormatsHost& host) {
  // discard() first deletes a file this object created earlier and never kept.
  discard();
  path_ = path;
  try {
    stream_.reset(new TFileStream(path, fmCreate));
  } catch (const Exception&) {
    host.showMessage(AnsiString("创建文件失败,") + path);
    return false;
  }
  created_ = true;
  return true;
}

void NewPlainFile::keep() {
  stream_.reset();
  // Clearing created_ leaves the file in place when the destructor calls discard().
  created_ = false;
}

void NewPlainFile::discard() {
  stream_.reset();
  // Only a file this object created is deleted.
  if (created_) DeleteFile(path_);
  created_ = false;
}

bool copyStreamRange(TStream& in, int64_t from, int64_t n, TStream& out, const std::function<bool(int)>& step) {
  constexpr int kPiece = 1 << 20;
  std::vector<uint8_t> block(kPiece);
  in.Seek(from, soFromBeginning);
  int pieces = 0;
  for (int64_t left = n; left > 0; ++pieces) {
    // step is asked before every piece, the first included: 2.5 MiB asks step(0), step(1) and
    // step(2).
    if (step && !step(pieces)) return false;
    const int k = int(left < kPiece ? left : kPiece);
    in.ReadBuffer(block.data(), k);
    out.WriteBuffer(block.data(), k);
    left -= k;
  }
  return true;
}
