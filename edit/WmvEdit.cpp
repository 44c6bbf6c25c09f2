// The WMV cut's and merge's rules; see WmvEdit.h.
#include "WmvEdit.h"

#include <algorithm>
#include <limits>

#include "AviCut.h"
#include "ByteReader.h"
#include "EditLists.h"
#include "LxMerge.h"
#include "SysUtils.h"

namespace {

const char kDefineHeadAndTail[] =
    "请先定义头、定义尾。就是定义截取开始的位置和截取终止的位置，拖动滚动条到截取开始位置按定义头按钮，"
    "拖动滚动条到截取终止位置按定义尾按钮。";
const char kKeyFrameQuestion[] =
    "现在定义的头位置不是关键帧,从这个位置开始截取可能会造成前面一些画面质量变化并会造成比特率变化,"
    "如果从最近的关键帧开始(和当前位置只会相差几秒)截取就不会有此问题。是否需要本软件自动从最近的关键帧开始截取(推荐)?";

// The message is followed by the library's result code.
AnsiString numbered(const char* text, int result) { return AnsiString(text) + IntToStr(result); }

// A job of the library under the progress window. The callback's false is
// remembered: whatever the library answers after it, the job was cancelled.
EditResult runWmvJob(const std::vector<AnsiString>& inputs, const AnsiString& output, FormatsHost& host,
                     const ExeJobProgress& progress, const char* label, const char* lastLabel, const char* failure,
                     const std::function<int(const WmvHelper::Progress&)>& job) {
  // If the output cannot be cleared, the result is Failed without the progress window opening.
  if (!clearEditOutput(output, inputs, host)) return EditResult::Failed;
  progress.begin(label, 100);
  bool cancelled = false, relabelled = false;
  // The percentage is clamped to 0..100. After a cancel, the callback keeps answering false
  // without touching the progress window.
  const WmvHelper::Progress callback = [&](int percent) {
    if (cancelled) return false;
    const int p = std::min(std::max(percent, 0), 100);
    // lastLabel replaces the label once, the first time 100 is reached.
    if (lastLabel && p == 100 && !relabelled) {
      progress.label(lastLabel);
      relabelled = true;
    }
    cancelled = !progress.at(p);
    return !cancelled;
  };
  const int r = job(callback);
  // Done only when the library reports done and the user never cancelled.
  if (r == kWmvJobDone && !cancelled) return EditResult::Done;
  // Whatever the library left of the output is not a finished file.
  if (FileExists(output)) DeleteFile(output);
  // A cancel by the user or by the library shows no message; any other result is shown with its
  // code.
  if (cancelled || r == kWmvJobCancelled) return EditResult::Cancelled;
  host.showMessage(AnsiString(failure) + " P:" + IntToStr(r));
  return EditResult::Failed;
}

}  // namespace

// ---- the reader ----------------------------------------------------------------------

bool readWmvReaderInfo(const uint8_t* info, std::size_t size, WmvReaderInfo& out) {
  // out is reset first, so a false leaves it holding defaults.
  out = WmvReaderInfo();
  if (!info) return false;
  ByteReader r(info, size);
  WmvReaderInfo v;
  uint16_t planes = 0, bits = 0;
  // Frame duration, frame count and the bitmap header sit at fixed offsets; a read past size
  // fails.
  if (!r.seek(kWmvInfoFrameDuration) || !r.i32(v.frameDuration) || !r.seek(kWmvInfoFrameCount) ||
      !r.i32(v.frameCount) || !r.seek(kWmvInfoBitmapHeader) || !r.read(v.bitmapHeader, sizeof v.bitmapHeader))
    return false;
  ByteReader h(v.bitmapHeader, sizeof v.bitmapHeader);
  uint32_t headerSize = 0;
  if (!h.u32(headerSize) || !h.i32(v.width) || !h.i32(v.height) || !h.u16(planes) || !h.u16(bits)) return false;
  v.bitCount = bits;
  if (v.frameDuration <= 0 || v.frameCount <= 0) return false;
  // A negative height is allowed; INT32_MIN is refused because its negation does not fit.
  if (v.width <= 0 || v.height == 0 || v.height == std::numeric_limits<int32_t>::min()) return false;
  if (bits != 16 && bits != 24 && bits != 32) return false;
  // Rows are padded to 4 bytes. Example: width 101 at 24 bits gives (2424 + 31) / 32 x 4 = 304
  // bytes per row.
  const int64_t stride = (int64_t(v.width) * bits + 31) / 32 * 4;
  const int64_t rows = v.height < 0 ? -int64_t(v.height) : int64_t(v.height);
  // A frame larger than INT32_MAX bytes is refused.
  if (stride * rows > std::numeric_limits<int32_t>::max()) return false;
  v.pixelBytes = stride * rows;
  out = v;
  return true;
}

int64_t wmvFramePosition(int32_t frame, const WmvReaderInfo& info) { return int64_t(frame) * info.frameDuration; }

int32_t wmvFrameAtPosition(int64_t positionMs, const WmvReaderInfo& info) {
  if (positionMs <= 0 || info.frameDuration <= 0) return 0;
  const int64_t frame = positionMs / info.frameDuration;
  // The frame is clamped to the last frame, and to 0 when there is none. Example: position 1000
  // with a duration of 40 gives frame 25.
  return int32_t(std::min<int64_t>(frame, std::max(info.lastFrame(), 0)));
}

AnsiString wmvBufferText(const char* buffer, std::size_t size) {
  if (!buffer) return AnsiString();
  // The text ends at the first NUL, or at size when there is none.
  return AnsiString(buffer, std::find(buffer, buffer + size, '\0') - buffer);
}

// ---- the cut -------------------------------------------------------------------------

WmvCutEditor::WmvCutEditor(WmvHelper& helper, WmvEditHost& host, int barWidth, int barHeight, uint32_t barColour)
    : helper_(helper), host_(host), barWidth_(barWidth), barHeight_(barHeight), barColour_(barColour),
      bar_(new CutRangeBar(barWidth, barHeight, 1, barColour)) {
  // The bar stays disabled until a file is open.
  bar_->enabled = 0;
}

WmvCutEditor::~WmvCutEditor() { close(); }

bool WmvCutEditor::open(const AnsiString& path) {
  // Any reader already open is closed first.
  close();
  uint8_t info[kWmvHelperBufferBytes] = {};
  const int r = helper_.openReader(path, info);
  WmvReaderInfo checked;
  if (r != 1 || !readWmvReaderInfo(info, sizeof info, checked)) {
    // A reader that opened but whose info was refused is closed here, because open_ stays false
    // and close would skip it.
    if (r == 1) helper_.closeReader();
    host_.showMessage(path + "打开WMV文件失败");
    bar_.reset(new CutRangeBar(barWidth_, barHeight_, 1, barColour_));
    bar_->enabled = 0;
    return false;
  }
  open_ = true;
  path_ = path;
  info_ = checked;
  bar_.reset(new CutRangeBar(barWidth_, barHeight_, info_.frameCount, barColour_));
  // Frame 0 is shown. If it cannot be read, a message appears but open still answers true.
  show(WmvRead::At, 0, "gdf error P:", false);
  return true;
}

void WmvCutEditor::close() {
  if (open_) helper_.closeReader();
  open_ = false;
  path_ = AnsiString();
  info_ = WmvReaderInfo();
  // pixels_ points into the reader's data, so it is dropped with the reader.
  pixels_ = nullptr;
}

AnsiString WmvCutEditor::frameCountText() const { return AnsiString("总帧数:") + IntToStr(info_.frameCount); }

std::string WmvCutEditor::timeText() const {
  return cutTimeText(info_.frameCount, bar_->currentFrame, info_.frameDuration);
}

bool WmvCutEditor::show(WmvRead read, int32_t frame, const char* failure, bool zeroSilent) {
  const uint8_t* pixels = nullptr;
  // Next reads on from the reader's current place. readFrame writes back the position of the frame
  // it gave, and currentFrame is derived from that position.
  int64_t position = read == WmvRead::Next ? 0 : wmvFramePosition(frame, info_);
  const int r = helper_.readFrame(read, pixels, position);
  if (r != 1 || !pixels) {
    // zeroSilent keeps result 0 from showing a message.
    if (failure && !(zeroSilent && r == 0)) host_.showMessage(numbered(failure, r));
    return false;
  }
  pixels_ = pixels;
  bar_->currentFrame = wmvFrameAtPosition(position, info_);
  return true;
}

bool WmvCutEditor::move(WmvMove m) {
  if (!open_) return false;
  const int32_t current = bar_->currentFrame, last = info_.lastFrame();
  switch (m) {
    case WmvMove::PreviousFrame:
      // Each move refuses at the ends of the file: before frame 0 and past the last frame.
      return current > 0 && show(WmvRead::At, current - 1, "gdf error P:", false);
    case WmvMove::NextFrame:
      return current < last && show(WmvRead::Next, 0, nullptr, true);
    case WmvMove::PreviousKey:
      return current > 0 && show(WmvRead::KeyBefore, current, "gdpf error P:", true);
    case WmvMove::NextKey:
      return current < last && show(WmvRead::KeyAfter, current, "gdnf error P:", true);
  }
  return false;
}

bool WmvCutEditor::locate(const std::string& typed) {
  // The box goes up to the frame before the last; the last is reached by
  // stepping, as the form has always had it.
  const int32_t frame = aviTypedFrame(typed, open_ ? info_.frameCount : 0);
  if (frame < 0 || frame >= info_.lastFrame()) {
    host_.showMessage("输入的数据有误");
    return false;
  }
  return show(WmvRead::At, frame, "gdf error P:", false);
}

bool WmvCutEditor::barReleased() {
  // After the bar is released, the key frame at or before the bar's frame is shown, so the bar
  // moves back to it.
  return open_ && show(WmvRead::KeyAtOrBefore, bar_->currentFrame, "gdmf error P:", false);
}

bool WmvCutEditor::playTick(bool fast, bool& keepGoing) {
  keepGoing = false;
  const int32_t before = bar_->currentFrame;
  if (!open_ || before >= info_.lastFrame()) return false;
  // Fast play jumps from key frame to key frame; normal play reads each frame in turn.
  const bool shown =
      fast ? show(WmvRead::KeyAfter, before, nullptr, true) : show(WmvRead::Next, 0, "play error p:", false);
  // A frame that does not move on ends the play as the last one does.
  keepGoing = shown && bar_->currentFrame > before && bar_->currentFrame < info_.lastFrame();
  return shown;
}

WmvCutRange WmvCutEditor::planCut() {
  WmvCutRange range;
  int32_t head = bar_->headFrame;
  const int32_t tail = bar_->tailFrame;
  // Requires an open file, both head and tail defined, and the head before the tail.
  if (!open_ || head < 0 || tail < 0 || head >= tail) {
    host_.showMessage(kDefineHeadAndTail);
    return range;
  }
  int32_t key = 0;
  if (head > 0) {
    const uint8_t* pixels = nullptr;
    int64_t position = wmvFramePosition(head, info_);
    // Finds the key frame at or before the head; this moves the reader.
    const int r = helper_.readFrame(WmvRead::KeyAtOrBefore, pixels, position);
    // Result 0 gives no range and no message.
    if (r == 0) return range;
    if (r != 1) {
      host_.showMessage(numbered("gmfi error P:", r));
      return range;
    }
    // The key frame is never taken past the head.
    key = std::min(wmvFrameAtPosition(position, info_), head);
    // The reader now stands at the key frame: back to the frame shown, so
    // that "后一帧" goes on from it.
    const int32_t current = bar_->currentFrame;
    if (key != current) {
      int64_t at = wmvFramePosition(current, info_);
      pixels = nullptr;
      // If the read back fails, pixels_ ends up null.
      if (helper_.readFrame(WmvRead::At, pixels, at) != 1) pixels = nullptr;
    }
    pixels_ = pixels;
  }
  // The question is asked only when the head is not a key frame. Answering no keeps the head as
  // the user set it.
  if (key != head && host_.askYesNo(kKeyFrameQuestion)) {
    head = key;
    bar_->headFrame = key;
  }
  range.ok = true;
  range.head = head;
  range.tail = tail;
  // Times are frame x duration. Example: head 250 with a duration of 40 gives 10000.
  range.startMs = wmvFramePosition(head, info_);
  range.endMs = wmvFramePosition(tail, info_);
  return range;
}

EditResult runWmvCut(WmvHelper& helper, const AnsiString& source, const AnsiString& output, int64_t startMs,
                     int64_t endMs, FormatsHost& host, const ExeJobProgress& progress) {
  return runWmvJob({source}, output, host, progress, "正在截取", nullptr, "截取失败",
                   [&](const WmvHelper::Progress& p) { return helper.cut(p, source, output, startMs, endMs); });
}

// ---- the merge -----------------------------------------------------------------------

AnsiString wmvMergeCountRefusal(int count) {
  if (count < 2) return "必须加入两个以上的WMV文件进行合成";
  if (count > kMaxMergeInputs) return "加入的WMV文件不能超过10个";
  return AnsiString();
}

WmvMergeList::WmvMergeList(WmvHelper& helper, FormatsHost& host) : helper_(helper), host_(host) {
  // The helper's merge list lives as long as this object, which deletes it in its destructor.
  helper_.createMergeList();
}

WmvMergeList::~WmvMergeList() { helper_.deleteMergeList(); }

bool WmvMergeList::add(const AnsiString& path) {
  char reason[kWmvHelperBufferBytes] = {};
  // The helper's reason is shown, read from the buffer up to its first NUL.
  if (helper_.addFile(path, reason) != 1) {
    host_.showMessage(AnsiString("加入文件失败,原因:") + wmvBufferText(reason, sizeof reason));
    return false;
  }
  // paths_ mirrors the helper's list and changes only after the helper has succeeded.
  paths_.push_back(path);
  return true;
}

bool WmvMergeList::remove(int selected) {
  if (selected < 0 || selected >= int(paths_.size())) return false;
  if (helper_.removeFile(selected) == 0) {
    host_.showMessage("whc df error");
    return false;
  }
  paths_.erase(paths_.begin() + selected);
  return true;
}

int WmvMergeList::move(int selected, bool up) {
  // moveListEntry decides the neighbour to swap with, or gives the refusal to show.
  const ListMove m = moveListEntry(int(paths_.size()), selected, up);
  if (!m.refusal.IsEmpty()) {
    host_.showMessage(m.refusal);
    return -1;
  }
  if (helper_.moveFile(selected, m.swapWith) == 0) {
    host_.showMessage("whc cfp error");
    return -1;
  }
  // The swap is made only after the helper has moved the file.
  std::swap(paths_[std::size_t(selected)], paths_[std::size_t(m.swapWith)]);
  return m.swapWith;
}

void WmvMergeList::clear() {
  paths_.clear();
  helper_.removeAllFiles();
}

EditResult runWmvMerge(WmvHelper& helper, const std::vector<AnsiString>& inputs, const AnsiString& output,
                       FormatsHost& host, const ExeJobProgress& progress) {
  // The inputs are counted and the output cleared; the merge itself reads the helper's own list.
  const AnsiString refusal = wmvMergeCountRefusal(int(inputs.size()));
  if (!refusal.IsEmpty()) {
    host.showMessage(refusal);
    return EditResult::Failed;
  }
  return runWmvJob(inputs, output, host, progress, "正在合成", "正在进行最后的保存工作,请稍等", "合成失败",
                   [&](const WmvHelper::Progress& p) { return helper.merge(p, output); });
}
