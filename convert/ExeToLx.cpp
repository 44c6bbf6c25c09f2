// An .lx recording from an EXE recording (see ExeToLx.h).
#include "ExeToLx.h"

#include <vector>

#include "ByteWriter.h"
#include "ExeFrames.h"
#include "FrameCodec.h"
#include "LxFile.h"
#include "SysUtils.h"

namespace {

void writeVector(TStream& out, const std::vector<uint8_t>& b) {
  // An empty record writes nothing and never hands its data pointer to WriteBuffer.
  if (!b.empty()) out.WriteBuffer(b.data(), static_cast<int>(b.size()));
}

}  // namespace

ExeConversionResult writeLxFromExe(ExeRecording& recording, TStream& out, FormatsHost& host,
                                   const ExeConversionProgress& progress) {
  ExeConversionResult result;
  const int frames = recording.header.frameCount;
  // With no frames the result stays Failed with 0 frames written, and nothing is written to out.
  if (frames < 1) return result;
  const bool cursor = recording.header.hasCursor == 1;
  ExeFrameReplay replay(recording, host);
  TStringList index;
  TBitmap sixteen;
  int written = 0;
  try {
    // frameCount 0 until the end: an unfinished file holds no frame.
    LxHeader h = recording.header;
    h.frameCount = 0;
    uint8_t head[kLxHeaderSize];
    writeLxHeader(h, head);
    out.WriteBuffer(head, kLxHeaderSize);
    // end is the offset in the file of the next record; the first record starts right after the
    // header.
    int64_t end = kLxHeaderSize;

    bool stopped = false;
    for (int n = 0; n < frames; ++n) {
      // Progress is asked only before frames 1 onwards, so frame 0 is always written; a stop keeps
      // the frames written so far.
      if (n > 0 && progress && !progress(n, frames)) {
        stopped = true;
        break;
      }
      // Returning here leaves status Failed, and the header on disk still reads 0 frames.
      if (!replay.next()) return result;
      std::vector<uint8_t> record;
      ByteWriter w(record);
      const ExeFrame& f = replay.frame();
      if (cursor)
        w.i32(1).i32(f.cursorX).i32(f.cursorY).length(replay.icon().size()).bytes(replay.icon());
      else
        w.i32(0);
      // JPEG frames decode to 24 bits: the .lx keeps the recording's 16.
      const TBitmap* picture = &replay.picture();
      if (recording.header.pixelFormat == pf16bit && picture->PixelFormat() != pf16bit) {
        sixteen.Assign(*picture);
        sixteen.SetPixelFormat(pf16bit);
        picture = &sixteen;
      }
      TMemoryStream image;
      // The picture is stored as a whole frame with codec type 3 and appended after the cursor
      // block, in the same record.
      if (!w.ok() || encodeFrameImage(*picture, image, 3, host) != 1) return result;
      record.insert(record.end(), image.Bytes().begin(), image.Bytes().end());
      writeVector(out, record);
      // Each index line is the record's byte offset; e.g. the first one is kLxHeaderSize.
      index.Add(IntToStr(end));
      end += static_cast<int64_t>(record.size());
      ++written;
    }

    std::vector<uint8_t> tail;
    ByteWriter w(tail);
    // The tail holds the mouse list bytes then their length, then the index text then its length,
    // then the trailer.
    w.bytes(recording.mouseList.data(), recording.mouseList.size()).length(recording.mouseList.size());
    const std::string lines = index.Text().str();
    w.bytes(lines.data(), lines.size()).length(lines.size());
    uint8_t trailer[kLxTrailerSize];
    buildLxTrailer(trailer);
    w.bytes(trailer, sizeof trailer);
    if (!w.ok()) return result;
    writeVector(out, tail);
    // The header is rewritten at 0 with the real count, and the stream is then put back at its end
    // for the caller.
    h.frameCount = written;
    writeLxHeader(h, head);
    out.Seek(0, soFromBeginning);
    out.WriteBuffer(head, kLxHeaderSize);
    out.Seek(0, soFromEnd);
    result.status = stopped ? ExeConversionStatus::Stopped : ExeConversionStatus::Done;
  } catch (const Exception&) {
    // A write that throws gives Failed, while framesWritten still reports the frames that went
    // out.
    result.status = ExeConversionStatus::Failed;
  }
  result.framesWritten = written;
  return result;
}
