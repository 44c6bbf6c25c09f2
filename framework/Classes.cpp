// The portable part of the streams and lists: TStream's helpers,
// TMemoryStream, TStringList and TList. TFileStream lives in the platform
// files (Classes_posix.cpp, Classes_win.cpp).
#include "Classes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Internal.h"
#include "SysUtils.h"

namespace {

// Saves a whole image of a file: written beside it under a temporary name and
// moved over it only when complete, so a failed save leaves the old file.
void saveWholeFile(const AnsiString& path, const uint8_t* data, std::size_t size) {
  // The temporary image sits beside the target, so the final move stays within one folder. Opening
  // it with fmCreate empties any leftover file of that name.
  AnsiString temp = path + ".~tmp";
  {
    // The inner block makes the stream's destructor close the temporary file before
    // ReplaceFileWith moves it over the target.
    TFileStream out(temp, fmCreate);
    std::size_t done = 0;
    try {
      while (done < size) {
        // Each chunk is at most 1 MiB, so the count fits the int that WriteBuffer takes. A 3.5 MiB
        // image goes out as three 1 MiB writes and one 0.5 MiB write.
        int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 20));
        out.WriteBuffer(data + done, chunk);
        done += static_cast<std::size_t>(chunk);
      }
    } catch (...) {
      // Any failure, including EDiskFull from WriteBuffer, asks for the partial image to be
      // deleted and then raises the same exception again. The target file has not been opened at
      // this point.
      DeleteFile(temp);
      throw;
    }
  }
  // The move is tried only once the whole image is written and closed. If it fails, the temporary
  // copy is dropped and EFOpenError is raised, so the old file stays in place.
  if (!ReplaceFileWith(temp, path)) {
    DeleteFile(temp);
    throw EFOpenError("无法创建文件 " + path);
  }
}

}  // namespace

// --- TStream ------------------------------------------------------------------

int64_t TStream::Size() {
  // Size works for any stream through Seek alone: it remembers the position, seeks to the end and
  // returns there. With the position at 10 in a 100-byte stream, it returns 100 and the position
  // is 10 again.
  int64_t pos = Seek(0, soFromCurrent);
  int64_t end = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int count) {
  // A zero count never calls Read, so an empty read succeeds even at the end of the stream.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("读取流错误");
}

void TStream::WriteBuffer(const void* buffer, int count) {
  // OutOfSpace is asked only after the Write that fell short. The file streams reset it at the
  // start of each Write, so it describes that call. EDiskFull derives from EWriteError, so a
  // handler for EWriteError catches both.
  if (count != 0 && Write(buffer, count) != count) {
    if (OutOfSpace()) throw EDiskFull("磁盘空间已满");
    throw EWriteError("写入流错误");
  }
}

// This is the default opener with the TStreamOpener signature. It raises whatever TFileStream's
// constructor raises.
std::unique_ptr<TStream> OpenFileStream(const AnsiString& path, uint16_t mode) {
  return std::unique_ptr<TStream>(new TFileStream(path, mode));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source: it is rewound first and its size becomes the count.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // A negative count is rejected before any buffer is allocated.
  if (count < 0) throw EReadError("读取流错误");
  const int64_t kChunk = 64 * 1024;
  // The buffer is only as large as the copy needs, up to 64 KiB. A 100-byte copy allocates 100
  // bytes, not a full chunk.
  std::vector<uint8_t> buf(static_cast<std::size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    int n = static_cast<int>(std::min(left, kChunk));
    // A short source makes ReadBuffer raise EReadError partway through the copy. Chunks already
    // written stay in this stream.
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  // The return is the requested count, or the source's size when 0 was passed.
  return count;
}

// --- TMemoryStream --------------------------------------------------------------

int TMemoryStream::Read(void* buffer, int count) {
  int64_t size = Size();
  // Reading at or past the end, or with a count of 0 or less, returns 0 rather than raising.
  if (count <= 0 || pos_ >= size) return 0;
  // The read is cut at the end of the data. With size 10, position 8 and count 5, two bytes are
  // copied.
  int n = static_cast<int>(std::min<int64_t>(count, size - pos_));
  std::memcpy(buffer, data_.data() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

int TMemoryStream::Write(const void* buffer, int count) {
  if (count <= 0) return 0;
  // A 32-bit process cannot hold a memory stream beyond its address space.
  if (pos_ > static_cast<int64_t>(SIZE_MAX / 2) - count) throw EWriteError("内存流过大");
  std::size_t end = static_cast<std::size_t>(pos_) + static_cast<std::size_t>(count);
  if (end > data_.size()) data_.resize(end);  // a gap left by a seek past the end reads as zeros
  std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
  pos_ = static_cast<int64_t>(end);
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // soFromEnd counts from Size(), the length of the data, not from the position.
  int64_t base = origin == soFromBeginning ? 0 : origin == soFromCurrent ? pos_ : Size();
  int64_t target = base + offset;
  // A position before the start would make the next read or write address
  // memory outside the buffer: untrusted offsets end here as an error.
  if (target < 0) throw EStreamError("流定位越界");
  // A target past the end is accepted. Reads there return 0, and a write fills the gap.
  pos_ = target;
  return pos_;
}

void TMemoryStream::SetSize(int64_t size) {
  // The size limit matches the one Write enforces.
  if (size < 0 || size > static_cast<int64_t>(SIZE_MAX / 2)) throw EStreamError("流大小无效");
  data_.resize(static_cast<std::size_t>(size));
  // After shrinking, the position is moved back to the new end so it never points past the data.
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // The whole source is loaded from its start, whatever its position was. The buffer is sized
  // once, before reading.
  source.SetPosition(0);
  int64_t size = source.Size();
  data_.resize(static_cast<std::size_t>(size));
  pos_ = 0;
  int64_t done = 0;
  while (done < size) {
    // Chunks of at most 1 MiB keep each count within int. A short source makes ReadBuffer raise
    // EReadError.
    int n = static_cast<int>(std::min<int64_t>(size - done, 1 << 20));
    source.ReadBuffer(data_.data() + done, n);
    done += n;
  }
}

void TMemoryStream::SaveToStream(TStream& dest) {
  // The whole buffer is written regardless of pos_, and pos_ is left unchanged.
  int64_t done = 0, size = Size();
  while (done < size) {
    int n = static_cast<int>(std::min<int64_t>(size - done, 1 << 20));
    dest.WriteBuffer(data_.data() + done, n);
    done += n;
  }
}

void TMemoryStream::LoadFromFile(const AnsiString& path) {
  // fmShareDenyNone lets a file that another handle is still writing be read.
  TFileStream in(path, fmOpenRead | fmShareDenyNone);
  LoadFromStream(in);
}

// The whole buffer is saved, not just the part after the position, through the temporary-file
// route.
void TMemoryStream::SaveToFile(const AnsiString& path) { saveWholeFile(path, data_.data(), data_.size()); }

// --- TStringList ------------------------------------------------------------------

namespace {
[[noreturn]] void listIndexError(int index) {
  throw EStringListError("列表索引越界 (" + IntToStr(index) + ")");
}
}  // namespace

int TStringList::Add(const AnsiString& line) {
  lines_.push_back(line);
  // Add returns the index of the new line, which is always the last.
  return Count() - 1;
}

void TStringList::Insert(int index, const AnsiString& line) {
  // An index equal to Count() is accepted and appends the line.
  if (index < 0 || index > Count()) listIndexError(index);
  lines_.insert(lines_.begin() + index, line);
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) listIndexError(index);
  lines_.erase(lines_.begin() + index);
}

int TStringList::IndexOf(const AnsiString& line) const {
  // The framework's list compares without regard to (ASCII) case.
  AnsiString want = line.LowerCase();
  // This is a linear scan that lowercases each line on every call. With duplicate lines, the first
  // index is returned.
  for (int i = 0; i < Count(); ++i)
    if (lines_[static_cast<std::size_t>(i)].LowerCase() == want) return i;
  return -1;
}

const AnsiString& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) listIndexError(index);
  return lines_[static_cast<std::size_t>(index)];
}

void TStringList::SetString(int index, const AnsiString& line) {
  if (index < 0 || index >= Count()) listIndexError(index);
  lines_[static_cast<std::size_t>(index)] = line;
}

AnsiString TStringList::Text() const {
  // Every line is followed by CR LF, including the last one. An empty list gives empty text.
  std::string out;
  for (const AnsiString& l : lines_) {
    out += l.str();
    out += "\r\n";
  }
  return AnsiString(std::move(out));
}

void TStringList::SetText(const AnsiString& text) {
  lines_.clear();
  const std::string& s = text.str();
  std::size_t start = 0, i = 0;
  // A CR LF pair counts as one break, while a lone CR or LF is a break on its own. "a\r\nb\rc\n"
  // gives a, b, c, and "a\n\nb" gives a, an empty line, b.
  while (i < s.size()) {
    if (s[i] == '\r' || s[i] == '\n') {
      lines_.emplace_back(s.substr(start, i - start));
      // The extra step skips only the LF of a CR LF pair, so "\n\r" still counts as two breaks.
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Text after the last break becomes a final line. A trailing break adds no empty line.
  if (start < s.size()) lines_.emplace_back(s.substr(start));
}

void TStringList::LoadFromStream(TStream& stream) {
  // Only the bytes from the current position to the end are read. A position past the end gives an
  // empty list.
  int64_t left = stream.Size() - stream.Position();
  std::string text(static_cast<std::size_t>(std::max<int64_t>(left, 0)), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    // Read is used instead of ReadBuffer, so a short read ends the loop without raising. The text
    // is cut to what arrived.
    int n = stream.Read(&text[done], static_cast<int>(std::min<std::size_t>(text.size() - done, 1 << 20)));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  SetText(AnsiString(std::move(text)));
}

void TStringList::SaveToStream(TStream& stream) const {
  AnsiString text = Text();
  // The text is written at the stream's position with CR LF line ends. A failed write raises
  // EWriteError or EDiskFull.
  stream.WriteBuffer(text.c_str(), text.Length());
}

void TStringList::LoadFromFile(const AnsiString& path) {
  TFileStream in(path, fmOpenRead | fmShareDenyNone);
  LoadFromStream(in);
}

void TStringList::SaveToFile(const AnsiString& path) const {
  AnsiString text = Text();
  // The text goes through the temporary-file route, so a failed save keeps the old file.
  saveWholeFile(path, reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<std::size_t>(text.Length()));
}

// --- TList ----------------------------------------------------------------------

void* TList::Items(int index) const {
  // TList raises ERangeError, where TStringList raises EStringListError.
  if (index < 0 || index >= Count()) throw ERangeError("列表索引越界 (" + IntToStr(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

void TList::Delete(int index) {
  if (index < 0 || index >= Count()) throw ERangeError("列表索引越界 (" + IntToStr(index) + ")");
  items_.erase(items_.begin() + index);
}

int TList::IndexOf(void* item) const {
  // Items are compared by pointer value, and the first match wins.
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

bool ReadSmallFile(const AnsiString& path, int64_t maxBytes, std::vector<uint8_t>& bytes) {
  bytes.clear();
  // A missing file returns false before any open is tried, so no exception is raised for it.
  if (!FileExists(path)) return false;
  try {
    TFileStream in(path, fmOpenRead | fmShareDenyNone);
    const int64_t size = in.Size();
    // An empty file, or one over maxBytes, is refused before anything is allocated.
    if (size <= 0 || size > maxBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    int64_t done = 0;
    while (done < size) {
      const int n = in.Read(bytes.data() + done, static_cast<int>(size - done));
      if (n <= 0) break;
      done += n;
    }
    // A read that stopped early keeps the bytes that came and still returns true.
    bytes.resize(static_cast<std::size_t>(done));
    return true;
  } catch (const Exception&) {
    bytes.clear();
    return false;
  }
}
