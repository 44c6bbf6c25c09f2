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

void deleteWithSides(const AnsiString& lx) {
  DeleteFile(lx);
  for (int kind = 1; kind <= 3; ++kind) DeleteFile(lxSoundSideFileName(lx, kind));
}

}  // namespace

EditResult cutLxRecording(const AnsiString& source, int selStart, int selEnd, const AnsiString& target,
                          FormatsHost& host, const ExeJobProgress& progress) {
  if (selStart < 0 || selStart >= selEnd) {
    host.showMessage(kCutRangeMessage);
    return EditResult::Failed;
  }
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
  const int64_t start = lx.index[std::size_t(selStart)];
  const int64_t atEnd = lx.index[std::size_t(selEnd)];
  int64_t end = atEnd;
  if (lx.index[std::size_t(selEnd) - 1] == atEnd) {
    // The held record is kept whole: up to the next record, or to the end
    // of the records when it is the last one (the lists are not carried
    // along, so the copied records read in order up to the new lists).
    end = lx.recordsEnd;
    for (std::size_t j = std::size_t(selEnd) + 1; j < lx.index.size(); ++j)
      if (lx.index[j] != atEnd) {
        end = lx.index[j];
        break;
      }
  }
  // Every kept line must name a whole record inside the copied bytes.
  for (int j = selStart; j < selEnd; ++j) {
    LxRecordSpan span;
    const int64_t at = lx.index[std::size_t(j)];
    if (end < start || at < start || !readLxRecordSpan(src, at, end, span)) {
      host.showMessage(lxDamagedText(source));
      return EditResult::Failed;
    }
  }
  if (end - start > int64_t(INT32_MAX) - kLxHeaderSize) {
    host.showMessage(lxDamagedText(source));
    return EditResult::Failed;
  }

  NewPlainFile out;
  if (!out.create(target, host)) return EditResult::Failed;
  const int64_t bytes = end - start;
  progress.begin("开始截取影像", int(bytes >> 20) + 1);
  try {
    LxHeader h = lx.header;
    h.frameCount = selEnd - selStart;
    uint8_t head[kLxHeaderSize];
    writeLxHeader(h, head);
    out.stream().WriteBuffer(head, kLxHeaderSize);
    if (!copyStreamRange(*in, start, bytes, out.stream(), [&](int piece) { return progress.at(piece); })) {
      out.discard();
      deleteWithSides(target);
      return EditResult::Cancelled;
    }
    std::string index;
    for (int j = selStart; j < selEnd; ++j) index += std::to_string(lx.index[std::size_t(j)] - start + 40) + "\r\n";
    const std::string mouse = cutMouseEvents(lx.mouseText, selStart, selEnd);
    std::vector<uint8_t> tail;
    ByteWriter w(tail);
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
  in.reset();

  progress.begin("开始截取声音", 3);
  const int64_t ms = lx.header.msPerFrame;
  for (int kind = 1; kind <= 3; ++kind) {
    sliceWavFile(lxSoundSideFileName(source, kind), lxSoundSideFileName(target, kind), selStart * ms, selEnd * ms);
    if (kind < 3) progress.at(kind);
  }
  return EditResult::Done;
}
