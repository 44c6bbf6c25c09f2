// The .lx cut (see LxCut.h).
#include "LxCut.h"

#include <string>

#include "ByteWriter.h"
#include "EditLists.h"
#include "LxEditSource.h"
#include "SysUtils.h"
#include "WavSlice.h"

const char kCutRangeMessage[] =
    "请先定义头、定义尾。就是定义截取开始的位置和截取终止的位置，拖动滚动条到截取开始位置按定义头按钮，"
    "拖动滚动条到截取终止位置按定义尾按钮。";

namespace {

// Deletes the target and all three of its sound side files, so that a cancelled cut or one whose
// sound fails leaves no part behind.
void deleteWithSides(const AnsiString& lx) {
  DeleteFile(lx);
  for (int kind = 1; kind <= 3; ++kind) DeleteFile(lxSoundSideFileName(lx, kind));
}

}  // namespace

EditResult cutLxRecording(const AnsiString& source, int selStart, int selEnd, const AnsiString& target,
                          FormatsHost& host, const ExeJobProgress& progress) {
  // selEnd is exclusive, so equal bounds are an empty range and are refused with the others:
  // selStart 5 and selEnd 5 shows the message.
  if (selStart < 0 || selStart >= selEnd) {
    host.showMessage(kCutRangeMessage);
    return EditResult::Failed;
  }
  // The source and its three side files are the paths the target and each of the target's side
  // files are checked against before anything is deleted.
  std::vector<AnsiString> inputs{source};
  for (int kind = 1; kind <= 3; ++kind) inputs.push_back(lxSoundSideFileName(source, kind));
  if (!clearEditOutput(target, inputs, host)) return EditResult::Failed;
  for (int kind = 1; kind <= 3; ++kind)
    if (!clearEditOutput(lxSoundSideFileName(target, kind), inputs, host)) return EditResult::Failed;

  auto in = openEditInput(source, host);
  if (!in) return EditResult::Failed;
  StreamSource src(*in);
  LxEditSource lx;
  if (!readLxEditSource(src, lx) || std::size_t(selEnd) >= lx.index.size()) {
    host.showMessage(lxDamagedText(source));
    return EditResult::Failed;
  }
  // The records the kept lines name, each once, so that bytes between them
  // that no line names stay behind (a well-formed source: its bytes from
  // line selStart's record up to the record after the last kept line's).
  const LxRecordCopy records = planLxRecordCopy(lx, selStart, selEnd, kLxHeaderSize);
  // The 40-byte header plus the copied records must stay within INT32_MAX so that every rebased
  // index offset fits an int32.
  if (records.bytes > int64_t(INT32_MAX) - kLxHeaderSize) {
    host.showMessage(lxDamagedText(source));
    return EditResult::Failed;
  }

  NewPlainFile out;
  if (!out.create(target, host)) return EditResult::Failed;
  // The bar counts MiB plus one: 3.5 MiB of records gives 3 + 1 = 4 steps.
  progress.begin("开始截取影像", int(records.bytes >> 20) + 1);
  try {
    LxHeader h = lx.header;
    h.frameCount = selEnd - selStart;
    uint8_t head[kLxHeaderSize];
    writeLxHeader(h, head);
    out.stream().WriteBuffer(head, kLxHeaderSize);
    // False here means the progress window asked to stop, not a write failure; write failures
    // raise and reach the catch.
    if (!copyLxRecords(*in, records, out.stream(), [&](int mib) { return progress.at(mib); })) {
      out.discard();
      deleteWithSides(target);
      return EditResult::Cancelled;
    }
    const std::string& index = records.index;
    const std::string mouse = cutMouseEvents(lx.mouseText, selStart, selEnd);
    std::vector<uint8_t> tail;
    ByteWriter w(tail);
    // The tail is laid out as mouse text, its length, index text, its length, then the trailer:
    // the order readLxEditSource walks backwards from the file's end.
    w.bytes(mouse).length(mouse.size()).bytes(index).length(index.size());
    uint8_t trailer[kLxTrailerSize];
    buildLxTrailer(trailer);
    w.bytes(trailer, sizeof trailer);
    if (!w.ok()) throw EWriteError("lists");
    out.stream().WriteBuffer(tail.data(), int(tail.size()));
  } catch (const Exception&) {
    out.discard();
    host.showMessage(AnsiString("写文件失败,") + target);
    return EditResult::Failed;
  }
  out.keep();
  // The source is closed before its side files are sliced.
  in.reset();

  progress.begin("开始截取声音", 3);
  const int64_t ms = lx.header.msPerFrame;
  for (int kind = 1; kind <= 3; ++kind) {
    const AnsiString side = lxSoundSideFileName(target, kind);
    // A cut without the sound it should carry is no cut: it goes whole.
    if (sliceWav(lxSoundSideFileName(source, kind), side, selStart * ms, selEnd * ms) ==
        WavSliceResult::NotWritten) {
      deleteWithSides(target);
      host.showMessage(AnsiString("截取声音失败,") + side);
      return EditResult::Failed;
    }
    // The sound bar's maximum is 3, so the last side file moves it no further.
    if (kind < 3) progress.at(kind);
  }
  return EditResult::Done;
}
