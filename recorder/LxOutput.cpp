// Writing an .lx recording while it is recorded, and finishing it at the stop.
#include "LxOutput.h"

#include <algorithm>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "ClickList.h"
#include "FrameCodec.h"
#include "SysUtils.h"

namespace {

// A FrameImage is its int32 length and exactly that many bytes.
bool wellFormedImage(const std::vector<uint8_t>& image) {
  if (image.size() < 4) return false;
  const int32_t n = getI32(image.data());
  return n >= 0 && static_cast<std::size_t>(n) == image.size() - 4;
}

void writeBytes(TStream& s, const std::vector<uint8_t>& b) {
  if (!b.empty()) s.WriteBuffer(b.data(), static_cast<int>(b.size()));
}

}  // namespace

LxOutput::LxOutput(const AnsiString& path, FormatsHost* host, TStreamOpener open)
    : path_(path),
      host_(host),
      open_(open ? std::move(open) : TStreamOpener(OpenFileStream)),
      encoder_(new FrameImageEncoder) {}

LxOutput::~LxOutput() = default;  // an output dropped unfinished stays unfinished

// The mouselist and its length, the mainframelist and its length, the trailer.
int64_t LxOutput::tailBytes(int64_t indexBytes, int64_t clickBytes) const {
  return clickBytes + 4 + indexBytes + 4 + kLxTrailerSize;
}

// Makes the file hold at least fileSize bytes on the disk, written as zeros
// behind what it holds (a file only lengthened could leave a hole that takes
// no room), with kHoldAhead more when the disk has it. False when the disk
// cannot give fileSize; what it gave is kept.
bool LxOutput::hold(int64_t fileSize) {
  if (held_ >= fileSize) return true;
  static const std::vector<uint8_t> zeros(16 * 1024, 0);
  const int64_t want = fileSize + kHoldAhead;
  try {
    file_->Seek(held_, soFromBeginning);
    while (held_ < want) {
      const int n = static_cast<int>(std::min<int64_t>(int64_t(zeros.size()), want - held_));
      const int done = file_->Write(zeros.data(), n);
      held_ += done > 0 ? done : 0;
      if (done < n) {
        outOfSpace_ = outOfSpace_ || file_->OutOfSpace();
        break;
      }
    }
  } catch (const Exception&) {
  }
  return held_ >= fileSize;
}

bool LxOutput::open(const LxHeader& header) {
  if (file_) return false;
  try {
    file_ = open_(path_, fmCreate);
    LxHeader h = header;
    h.frameCount = 0;
    uint8_t bytes[kLxHeaderSize];
    writeLxHeader(h, bytes);
    file_->WriteBuffer(bytes, kLxHeaderSize);
    end_ = held_ = kLxHeaderSize;
    indexBytes_ = 0;
    heldClicks_ = 0;
    // A disk that cannot take even an empty recording's finish: nothing is
    // started.
    if (!hold(end_ + tailBytes(0, 0))) throw EDiskFull("no room for the finish");
    return true;
  } catch (const EDiskFull&) {
    outOfSpace_ = true;
  } catch (const Exception&) {
    outOfSpace_ = file_ && file_->OutOfSpace();
  }
  abandon();
  return false;
}

AnsiString LxOutput::failureText() const {
  return outOfSpace_ ? AnsiString("磁盘空间已满,无法录制到") + path_ : AnsiString();
}

bool LxOutput::writePicture(const RecordedPicture& picture, int framesInTime) {
  if (!file_ || failed_ || framesInTime < 1) return false;
  std::vector<uint8_t> record;
  ByteWriter w(record);
  const CursorBlock& c = picture.cursor;
  if (c.present)
    w.i32(1).i32(c.x).i32(c.y).length(c.icon.size()).bytes(c.icon);
  else
    w.i32(0);
  if (!w.ok()) return false;
  const AnsiString line = IntToStr(end_);
  try {
    if (!picture.image.empty()) {
      if (!wellFormedImage(picture.image)) return false;
      record.insert(record.end(), picture.image.begin(), picture.image.end());
    } else {
      if (!picture.bitmap) return false;
      TMemoryStream encoded;
      SilentHost silent;
      if (encoder_->encode(*picture.bitmap, encoded, 3, host_ ? *host_ : silent) != 1) return false;
      record.insert(record.end(), encoded.Bytes().begin(), encoded.Bytes().end());
    }
    file_->Seek(end_, soFromBeginning);
    writeBytes(*file_, record);
  } catch (const Exception&) {
    // A short write leaves part of a record; end_ still marks where the last
    // whole record ended, and the index never points past it. The room held
    // behind end_ is still on the disk (the record was written over it).
    outOfSpace_ = outOfSpace_ || file_->OutOfSpace();
    failed_ = true;
    return false;
  }
  const int64_t end = end_ + static_cast<int64_t>(record.size());
  if (end > held_) held_ = end;
  // The picture counts only once the finish has room for its index lines
  // and the clicks noted so far; otherwise its record is written over by the
  // finish like the room behind it.
  const int64_t indexBytes = indexBytes_ + int64_t(line.Length() + 2) * framesInTime;
  const int64_t clickBytes = notedClickBytes_;
  if (!hold(end + tailBytes(indexBytes, clickBytes))) {
    failed_ = true;
    return false;
  }
  for (int i = 0; i < framesInTime; ++i) index_.Add(line);
  end_ = end;
  indexBytes_ = indexBytes;
  heldClicks_ = clicks_.Count();
  return true;
}

void LxOutput::takeClicks(const TStringList& clicks) {
  clicks_.Clear();
  for (int i = 0; i < clicks.Count(); ++i) clicks_.Add(clicks[i]);
  notedClickBytes_ = static_cast<int64_t>(clicks_.Text().str().size());
}

void LxOutput::noteClicks(const TStringList& clicks) { takeClicks(clicks); }

bool LxOutput::finish(bool) {
  if (!file_) return false;
  bool done = false;
  try {
    // Cursors first, then the count, the lists and last the trailer: until
    // the trailer is on disk the file reads as unfinished. All of it goes
    // over bytes the file already holds.
    for (const ClickEvent& e : readClickEvents(clicks_))
      patchLxFrameCursor(*file_, index_, e.frame, clickCursorX(e), clickCursorY(e));

    uint8_t head[kLxHeaderSize];
    file_->Seek(0, soFromBeginning);
    file_->ReadBuffer(head, kLxHeaderSize);
    LxHeader h;
    readLxHeader(head, h);
    h.frameCount = index_.Count();
    writeLxHeader(h, head);
    file_->Seek(0, soFromBeginning);
    file_->WriteBuffer(head, kLxHeaderSize);

    // Clicks that came after the last picture's room was held go into the
    // list only when the disk still has room for them.
    TStringList clicks;
    for (int i = 0; i < clicks_.Count(); ++i) clicks.Add(clicks_[i]);
    const int64_t clickBytes = static_cast<int64_t>(clicks.Text().str().size());
    if (!hold(end_ + tailBytes(indexBytes_, clickBytes)))
      while (clicks.Count() > heldClicks_) clicks.Delete(clicks.Count() - 1);

    std::vector<uint8_t> tail;
    ByteWriter w(tail);
    for (const TStringList* list : {&clicks, &index_}) {
      const AnsiString text = list->Text();
      w.bytes(text.str()).length(text.str().size());
    }
    if (!w.ok()) throw EWriteError("list too long");
    uint8_t trailer[kLxTrailerSize];
    buildLxTrailer(trailer);
    file_->Seek(end_, soFromBeginning);
    writeBytes(*file_, tail);
    file_->WriteBuffer(trailer, kLxTrailerSize);
    end_ += static_cast<int64_t>(tail.size()) + kLxTrailerSize;
    // The room held back behind the trailer goes.
    file_->SetSize(end_);
    held_ = end_;
    done = true;
  } catch (const Exception&) {
    outOfSpace_ = outOfSpace_ || file_->OutOfSpace();
    done = false;
  }
  file_.reset();
  return done;
}

void LxOutput::abandon() {
  const bool existed = static_cast<bool>(file_);
  file_.reset();
  if (existed) DeleteFile(path_);
  index_.Clear();
  end_ = held_ = 0;
}

bool patchLxFrameCursor(TStream& stream, const TStringList& index, int frame, int x, int y) {
  if (frame < 0 || frame >= index.Count()) return false;
  int64_t offset;
  try {
    offset = StrToInt(index[frame]);
  } catch (const EConvertError&) {
    return false;
  }
  const int64_t size = stream.Size();
  if (offset < 0 || offset + 12 > size) return false;
  uint8_t block[12];
  stream.Seek(offset, soFromBeginning);
  if (stream.Read(block, 4) != 4 || getI32(block) != 1) return false;
  putI32(block, x);
  putI32(block + 4, y);
  stream.Seek(offset + 4, soFromBeginning);
  return stream.Write(block, 8) == 8;
}
