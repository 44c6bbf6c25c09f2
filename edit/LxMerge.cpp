// The .lx merge (see LxMerge.h).
#include "LxMerge.h"

#include <memory>
#include <string>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "EditLists.h"
#include "LxEditSource.h"
#include "SysUtils.h"
#include "WavHelpers.h"
#include "WavSlice.h"

namespace {

// An input keeps its stream open from the checks through the copy, so the records copied are read
// from the file that was checked.
struct Input {
  AnsiString path;
  std::unique_ptr<TFileStream> file;
  LxEditSource lx;
  int kind = 1;  // its side file's kind
};

// Writes v as four little-endian bytes for the WAV header's size fields.
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

MergeAddCheck checkLxMergeAddition(bool listEmpty, const LxHeader& reference, const LxHeader& added) {
  // The first file added has nothing to match; a size mismatch refuses before a frame-rate
  // difference is asked about.
  MergeAddCheck c;
  if (listEmpty) return c;
  if (added.width != reference.width || added.height != reference.height) {
    c.kind = MergeAddCheck::Refuse;
    c.text = "此LX文件的图象大小和已加入的文件不一致，不能被加入";
  } else if (added.msPerFrame != reference.msPerFrame) {
    c.kind = MergeAddCheck::Ask;
    c.text = "此LX文件的每秒帧数和第一个文件不同，是否确认要加入?";
  }
  return c;
}

AnsiString lxMergeCountRefusal(int count) {
  if (count < 2) return "必须加入两个以上的LX文件进行合成";
  if (count > kMaxMergeInputs) return "加入的LX文件不能超过10个";
  return AnsiString();
}

bool readLxHeaderFile(const AnsiString& path, LxHeader& header) {
  try {
    TFileStream in(path, fmOpenRead | fmShareDenyNone);
    uint8_t h[kLxHeaderSize];
    if (in.Read(h, kLxHeaderSize) != kLxHeaderSize) return false;
    readLxHeader(h, header);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

EditResult mergeLxRecordings(const std::vector<AnsiString>& paths, const LxHeader& reference, const AnsiString& result,
                             FormatsHost& host, const ExeJobProgress& progress) {
  const AnsiString countRefusal = lxMergeCountRefusal(int(paths.size()));
  if (!countRefusal.IsEmpty()) {
    host.showMessage(countRefusal);
    return EditResult::Failed;
  }
  // Each input and its three side files are collected, so that neither the result nor any of its
  // side files may name one of them.
  std::vector<AnsiString> taken;
  for (const AnsiString& p : paths) {
    taken.push_back(p);
    for (int kind = 1; kind <= 3; ++kind) taken.push_back(lxSoundSideFileName(p, kind));
  }
  if (!clearEditOutput(result, taken, host)) return EditResult::Failed;
  for (int kind = 1; kind <= 3; ++kind)
    if (!clearEditOutput(lxSoundSideFileName(result, kind), taken, host)) return EditResult::Failed;

  // Every input read and checked before anything is written.
  std::vector<Input> inputs(paths.size());
  int64_t total = 0;
  int withCursor = -1;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    Input& in = inputs[i];
    in.path = paths[i];
    in.file = openEditInput(in.path, host);
    if (!in.file) return EditResult::Failed;
    StreamSource src(*in.file);
    if (!readLxEditSource(src, in.lx)) {
      host.showMessage(lxDamagedText(in.path));
      return EditResult::Failed;
    }
    // The size is checked again against the reference, since a file may have changed after it was
    // added to the list.
    if (in.lx.header.width != reference.width || in.lx.header.height != reference.height) {
      host.showMessage("此LX文件的图象大小和已加入的文件不一致，不能被加入");
      return EditResult::Failed;
    }
    in.kind = lxSoundSideKind(in.lx.header.soundSource);
    total += in.lx.header.frameCount;
    // withCursor is the index of the first input with hasCursor 1, or -1 when none has cursors.
    if (withCursor < 0 && in.lx.header.hasCursor == 1) withCursor = int(i);
  }
  // The summed frame counts must fit the int32 frameCount of the joined header.
  if (total > INT32_MAX) {
    host.showMessage(lxDamagedText(paths[0]));
    return EditResult::Failed;
  }
  // The first cursor input's first icon stands in for the missing cursors.
  std::vector<uint8_t> icon;
  if (withCursor >= 0) {
    Input& c = inputs[std::size_t(withCursor)];
    StreamSource src(*c.file);
    int32_t flag = 0, length = 0;
    uint8_t b[4];
    // The icon is read at fixed offsets of the record at 40: flag at 40, x at 44, y at 48, icon
    // length at 52 and icon bytes from 56. At least 16 record bytes are needed to reach the
    // length.
    bool ok = c.lx.recordsEnd - kLxHeaderSize >= 16 && src.readAt(kLxHeaderSize, b, 4);
    if (ok) flag = getI32(b);
    ok = ok && flag == 1 && src.readAt(52, b, 4);
    if (ok) length = getI32(b);
    // A length of 0 or less leaves the icon empty, and inputs without cursors then get blocks with
    // no icon bytes.
    if (ok && length > 0)
      ok = length <= kMaxCursorIconBytes && length <= c.lx.recordsEnd - 56 && src.readVec(56, std::size_t(length), icon);
    if (!ok) {
      host.showMessage(lxDamagedText(c.path));
      return EditResult::Failed;
    }
  }

  NewPlainFile out;
  if (!out.create(result, host)) return EditResult::Failed;
  const int n = int(inputs.size());
  progress.begin("开始合成", n);
  bool cancelled = false;
  std::string mouse, index;
  try {
    // The header comes from the reference, not from the first input; only frameCount, soundSource
    // and hasCursor change.
    LxHeader h = reference;
    h.frameCount = int32_t(total);
    h.soundSource = 0;
    if (withCursor >= 0) h.hasCursor = 1;
    uint8_t head[kLxHeaderSize];
    writeLxHeader(h, head);
    TStream& o = out.stream();
    o.WriteBuffer(head, kLxHeaderSize);
    int64_t frames = 0;
    for (int i = 0; i < n && !cancelled; ++i) {
      Input& in = inputs[std::size_t(i)];
      progress.label(AnsiString("正在合成第") + IntToStr(i + 1) + "个文件");
      progress.at(i);
      const LxEditSource& lx = in.lx;
      const int count = lx.header.frameCount;
      const bool cursor = lx.header.hasCursor == 1;
      // Mouse events are renumbered by the frames before this input: after inputs of 100 and 50
      // frames, the third input's frame 0 becomes 150.
      if (cursor) mouse += shiftMouseEvents(lx.mouseText, frames);
      if (withCursor < 0 || cursor) {
        // As they are: each record the index names, once, in index order,
        // its lines rebased to where it now lies (a well-formed input: one
        // copy of its whole record area).
        const LxRecordCopy plan = planLxRecordCopy(lx, 0, count, o.Position());
        index += plan.index;
        // The step ignores the MiB count and only asks whether to go on; the bar stays at one step
        // per input.
        if (!copyLxRecords(*in.file, plan, o, [&](int) { return progress.at(i); })) cancelled = true;
      } else {
        StreamSource src(*in.file);
        std::vector<uint8_t> image, record;
        for (int j = 0; j < count; ++j) {
          // Cancel is checked every ten records: at j = 0, 10, 20 and so on.
          if (j % 10 == 0 && !progress.at(i)) {
            cancelled = true;
            break;
          }
          LxRecordSpan span;
          if (!readLxRecordSpan(src, lx.index[std::size_t(j)], lx.recordsEnd, span) ||
              !src.readVec(span.imagePos, std::size_t(span.imageLength), image))
            throw EReadError("record");
          // Each line points at its rebuilt record, so a held frame that repeats a line gets its
          // own copy of the record here.
          index += std::to_string(o.Position()) + "\r\n";
          record.clear();
          ByteWriter w(record);
          // Each rebuilt record holds flag 1, kNoCursorPos as both x and y, the icon's length and
          // bytes, then the image's length and bytes.
          w.i32(1).i32(kNoCursorPos).i32(kNoCursorPos).length(icon.size()).bytes(icon).length(image.size()).bytes(image);
          o.WriteBuffer(record.data(), int(record.size()));
        }
      }
      frames += count;
    }
    if (!cancelled) {
      progress.at(n);
      std::vector<uint8_t> tail;
      ByteWriter w(tail);
      w.bytes(mouse).length(mouse.size()).bytes(index).length(index.size());
      uint8_t trailer[kLxTrailerSize];
      buildLxTrailer(trailer);
      w.bytes(trailer, sizeof trailer);
      if (!w.ok()) throw EWriteError("lists");
      o.WriteBuffer(tail.data(), int(tail.size()));
    }
  } catch (const Exception&) {
    out.discard();
    host.showMessage(AnsiString("写文件失败,") + result);
    return EditResult::Failed;
  }
  // A cancel returns before out.keep(); the lists and trailer were never written.
  if (cancelled) return EditResult::Cancelled;
  out.keep();
  // The inputs are closed before their side files are read.
  for (Input& in : inputs) in.file.reset();

  // The sound: the first input with a side file sets the format.
  int b = -1;
  WavFormat ref;
  uint8_t refHeader[kWavHeaderSize];
  // b is the first input whose side file's format reads; ref and refHeader come from that file.
  for (int i = 0; i < n && b < 0; ++i)
    if (readWavFormat(lxSoundSideFileName(inputs[std::size_t(i)].path, inputs[std::size_t(i)].kind), ref, refHeader))
      b = i;
  if (b >= 0) {
    const AnsiString sidePath = lxSoundSideFileName(result, inputs[std::size_t(b)].kind);
    NewPlainFile side;
    if (!side.create(sidePath, host)) {
      DeleteFile(result);
      return EditResult::Failed;
    }
    progress.label("正在合成声音");
    try {
      TStream& s = side.stream();
      int from = 0;
      // When b is 0 its whole file, header included, is copied first. Otherwise ref's header is
      // written and every input from 0 on is appended, so the inputs before b contribute silence.
      if (b == 0) {
        appendWavBytes(s, lxSoundSideFileName(inputs[0].path, inputs[0].kind), 0);
        from = 1;
      } else {
        s.WriteBuffer(refHeader, int(kWavHeaderSize));
      }
      for (int i = from; i < n; ++i) {
        if (!progress.at(i)) {
          side.discard();
          DeleteFile(result);
          return EditResult::Cancelled;
        }
        const Input& in = inputs[std::size_t(i)];
        const AnsiString wav = lxSoundSideFileName(in.path, in.kind);
        WavFormat f;
        // Input b's own samples are always taken; any other input's only when its format equals
        // ref.
        if (readWavFormat(wav, f) && (i == b || f == ref)) {
          appendWavBytes(s, wav, kWavHeaderSize);
        } else {
          // Silence for the input's playing time: 250 frames at 40 ms a frame is 10,000 ms at
          // ref's byte rate.
          appendSilence(s, silenceBytes(int64_t(in.lx.header.frameCount) * in.lx.header.msPerFrame, ref.byteRate),
                        ref.bits);
        }
      }
      // The RIFF size at 4 is the file size minus 8, and the data size at 40 is the size minus 44:
      // a file of 1,000,044 bytes gets 1,000,036 and 1,000,000.
      const int64_t size = s.Size();
      uint8_t v[4];
      putLE32(v, uint32_t(size - 8));
      s.Seek(4, soFromBeginning);
      s.WriteBuffer(v, 4);
      putLE32(v, uint32_t(size - 44));
      s.Seek(40, soFromBeginning);
      s.WriteBuffer(v, 4);
    } catch (const Exception&) {
      side.discard();
      // A failed sound also removes the pictures already kept, so no result stays without its
      // sound.
      DeleteFile(result);
      host.showMessage(AnsiString("写文件失败,") + sidePath);
      return EditResult::Failed;
    }
    side.keep();
  }
  return EditResult::Done;
}
