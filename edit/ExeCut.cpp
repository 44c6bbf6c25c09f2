// The EXE cut (see ExeCut.h).
#include "ExeCut.h"

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "EditLists.h"
#include "ExeFrameViewer.h"
#include "FrameCodec.h"
#include "Jpeg.h"
#include "LxCut.h"
#include "NewOutput.h"
#include "SoundTrack.h"
#include "SysUtils.h"
#include "WavSlice.h"

namespace {

// Holds the sliced WAV's path and deletes that file whenever cutExeRecording returns, on success
// as well; the path is set only once the slice produced samples.
struct TempWav {
  AnsiString path;
  ~TempWav() {
    if (!path.IsEmpty()) DeleteFile(path);
  }
};

// The picture as a FrameImage of the codec: its int32 length, then JPEG
// data or the word layout.
bool encodeWhole(const TBitmap& picture, int codec, TStream& out, FormatsHost& host) {
  // Any codec other than 0 writes its own length and data, and only a result of 1 counts. For
  // codec 0 the JPEG is saved to memory first, so its byte count can be written as the four-byte
  // length before the data.
  if (codec != 0) return encodeFrameImage(picture, out, codec, host) == 1;
  TJPEGImage jpeg;
  jpeg.Assign(picture);
  TMemoryStream data;
  jpeg.SaveToStream(data);
  std::vector<uint8_t> len;
  ByteWriter(len).length(data.Bytes().size());
  out.WriteBuffer(len.data(), 4);
  out.WriteBuffer(data.Bytes().data(), int(data.Bytes().size()));
  return true;
}

}  // namespace

EditResult cutExeRecording(const ExeCutRequest& r, FormatsHost& host, const ExeJobProgress& progress) {
  // The range is inclusive and needs at least two frames: head 5 with tail 5 is refused, as is any
  // negative head.
  if (r.head < 0 || r.head >= r.tail) {
    host.showMessage(kCutRangeMessage);
    return EditResult::Failed;
  }
  // Besides an occupied target, the target may not name the source or either WAV used by the cut.
  if (!clearEditOutput(r.target, {r.source, r.soundWav, r.cutWav}, host)) return EditResult::Failed;
  auto in = openEditInput(r.source, host);
  if (!in) return EditResult::Failed;
  StreamSource stream(*in);
  CachedSource src(stream);
  ExeFrameViewer viewer(host);
  // tail must lie inside the recording, so every frame from head to tail exists.
  if (!viewer.open(src) || r.tail >= viewer.frameCount()) {
    host.showMessage(exeDamagedEditText(r.source));
    return EditResult::Failed;
  }
  ExeRecording& rec = viewer.recording();
  const LxHeader& h = rec.header;
  // Inclusive count: head 10 and tail 19 give 10 frames.
  const int frames = r.tail - r.head + 1;
  progress.begin("开始截取声音", frames);

  TempWav cut;
  // Sound is cut only when both WAV names are given. With msPerFrame 100, head 10 and tail 19
  // slice 1000 to 2000 ms.
  if (!r.soundWav.IsEmpty() && !r.cutWav.IsEmpty()) {
    DeleteFile(r.cutWav);
    const WavSliceResult sliced =
        sliceWav(r.soundWav, r.cutWav, int64_t(r.head) * h.msPerFrame, int64_t(r.tail + 1) * h.msPerFrame);
    if (sliced == WavSliceResult::Samples) {
      cut.path = r.cutWav;
    } else {
      // Any result other than Samples leaves no temporary file. Only NotWritten stops the cut; the
      // other results go on without sound.
      DeleteFile(r.cutWav);
      // An EXE without the sound it should carry is no cut.
      if (sliced == WavSliceResult::NotWritten) {
        host.showMessage(AnsiString("截取声音失败,") + r.target);
        return EditResult::Failed;
      }
    }
  }

  NewExeFile exe;
  if (!exe.create(r.stubPath, r.target, host)) return EditResult::Failed;
  progress.label("开始截取影像");
  const int64_t stub = exe.stubSize();
  // Index offsets are counted from here, just past the stub and its four-byte sound word.
  const int64_t pictures = stub + 4;  // H'
  try {
    TStream& out = exe.stream();
    uint8_t zero[4] = {0, 0, 0, 0};
    // The sound word stays zero unless a sound track is appended later.
    out.WriteBuffer(zero, 4);
    // Leaves the head frame's picture, cursor position and icon in the viewer, and the recording
    // positioned after that frame, where the copy loop starts reading.
    if (!viewer.showFrame(r.head)) {
      host.showMessage(exeDamagedEditText(r.source));
      return EditResult::Failed;
    }
    std::vector<uint8_t> lead;
    // The source's 160 lead bytes are copied with the frame count at offset 12 replaced. The
    // index's first entry, frame 0 at offset 160, points just past them.
    if (!src.readVec(rec.pictureStart, 160, lead)) throw EReadError("lead");
    ByteWriter(lead.data() + 12, 4).i32(frames);
    out.WriteBuffer(lead.data(), 160);
    std::string index = "0\r\n160\r\n";

    std::vector<uint8_t> block;
    const bool cursor = h.hasCursor == 1;
    if (cursor) {
      ByteWriter w(block);
      w.i32(viewer.cursorX()).i32(viewer.cursorY()).length(viewer.icon().size()).bytes(viewer.icon());
      out.WriteBuffer(block.data(), int(block.size()));
    }
    if (!encodeWhole(viewer.picture(), rec.settings.imageCodec, out, host)) return EditResult::Failed;
    // This zero word ends frame 0, matching the negated frame number that ends each later frame.
    out.WriteBuffer(zero, 4);

    // Frames after the head as stored, renumbered.
    BufferedOut o(out);
    ExeFrame f;
    for (int i = r.head + 1; i <= r.tail; ++i) {
      if (!progress.at(i - r.head)) return EditResult::Cancelled;
      if (!rec.readFrame(f, true)) {
        host.showMessage(exeDamagedEditText(r.source));
        return EditResult::Failed;
      }
      // Source frame head + 1 becomes number 1, and so on up to tail - head.
      const int32_t number = i - r.head;
      const int64_t at = o.position();
      int whole = 0;
      if (cursor) {
        o.i32(f.cursorX);
        o.i32(f.cursorY);
        o.i32(int32_t(f.icon.size()));
        if (!f.icon.empty()) o.write(f.icon.data(), f.icon.size());
        // whole gets one for a stored icon and one for each update covering the full picture.
        whole += f.icon.empty() ? 0 : 1;
      }
      for (const ExeFrameUpdate& u : f.updates) {
        uint8_t rect[ExeFrameRect::kSize];
        u.stored.store(rect);
        o.i32(number);
        o.write(rect, sizeof rect);
        o.i32(int32_t(u.image.size()));
        o.write(u.image.data(), u.image.size());
        if (u.stored.left == 0 && u.stored.top == 0 && u.stored.right == h.width && u.stored.bottom == h.height) ++whole;
      }
      o.i32(-number);
      // A frame is listed when that count is 2 with cursors or 1 without. At is the frame's start
      // relative to the pictures.
      if (whole == (cursor ? 2 : 1))
        index += std::to_string(number) + "\r\n" + std::to_string(at - pictures) + "\r\n";
    }
    o.flush();

    if (!cut.path.IsEmpty()) {
      const int64_t soundAt = out.Seek(0, soFromEnd);
      // The sound position is stored negated in an int32 at the stub's end, so it must fit.
      if (soundAt > INT32_MAX) throw EWriteError("size");
      uint8_t word[4];
      ByteWriter(word, 4).i32(-int32_t(soundAt));
      out.Seek(stub, soFromBeginning);
      out.WriteBuffer(word, 4);
      out.Seek(0, soFromEnd);
      progress.label("正在处理声音");
      const int packed = packSoundTrack(out, cut.path, rec.settings.soundCodec, host);
      // -2 from packSoundTrack means the packing was cancelled; only 1 means success.
      if (packed == -2) return EditResult::Cancelled;
      if (packed != 1) {
        host.showMessage("压缩声音文件失败");
        return EditResult::Failed;
      }
      out.Seek(0, soFromEnd);
    }
    // The end is exclusive (tail + 1), so the events of head .. tail are kept, numbered from 0.
    const std::string mouse = cutMouseEvents(rec.mouseList, r.head, r.tail + 1);
    ExeTrailer t = rec.trailer;
    t.formatTag = r.templ.formatTag;
    t.version = r.templ.version;
    t.playerSize = int32_t(stub);
    StreamSink sink(out);
    if (!writeExeTail(sink, mouse, index, rec.settings, t)) throw EWriteError("tail");
  } catch (const Exception&) {
    host.showMessage(AnsiString("写文件失败,") + r.target);
    return EditResult::Failed;
  }
  exe.keep();
  return EditResult::Done;
}
