// The WMV cut and merge over a fake helper library that plays a file of
// known frames and key frames: the reader's info checked, the moves and
// their messages, "定位" up to the frame before the last, the play ticks, the cut's
// range and key-frame question (and the reader back at the frame shown),
// the jobs' progress, cancel and failure (no output left, an input never
// the output), and the merge list mirrored only where the library agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "SysUtils.h"
#include "WmvEdit.h"
#include "edit_fixtures.h"
#include "test_files.h"

namespace {

// The info block as the library lays it out, built from its fields.
Bytes infoBlock(int32_t duration, int32_t frames, int32_t width, int32_t height, uint16_t bits) {
  // Lays out the fake library's info block: the frame duration at byte 0, an unread word at 4 and
  // the frame count at 8. A 40-byte bitmap header follows from byte 12 (size, width, height,
  // planes, bits, then 24 zero bytes), so the header ends at byte 52. The block is then padded to
  // the library's buffer size.
  Bytes b;
  put32(b, uint32_t(duration));
  put32(b, 0xDEADBEEF);  // not read
  put32(b, uint32_t(frames));
  // The bitmap header's own size field. The checks below compare exactly these 40 bytes from
  // offset 12.
  put32(b, 40);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));
  put16(b, 1);
  put16(b, bits);
  // Six zero words finish the header: 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes.
  for (int i = 0; i < 6; ++i) put32(b, 0);
  b.resize(kWmvHelperBufferBytes, 0);
  return b;
}

// A WMV of `frames` frames of 40 ms with key frames 0, 4 and 8 (by default),
// a merge list, and scripted jobs. A frame's bits are its number.
class FakeWmv : public WmvHelper {
public:
  // These must agree with `info` below: the reader maps milliseconds to frames with `duration`,
  // while the editor learns the count and duration from the info block. A test that changes one
  // changes both.
  int32_t frames = 10, duration = 40;
  std::vector<int32_t> keys{0, 4, 8};
  int openResult = 1;
  Bytes info = infoBlock(40, 10, 32, 24, 24);
  // When a read kind is listed here, readFrame returns the scripted value and moves nothing.
  std::map<WmvRead, int> failing;  // a read's scripted result
  // When set, it replaces whatever frame a read would find, even when no frame would be found.
  int stuckAt = -1;                  // every read answers this frame
  // The frame last returned. Next reads go on from it rather than from positionMs, and opening
  // resets it.
  int lastRead = -1;
  int opened = 0, closed = 0;
  std::vector<WmvRead> reads;

  // The info block is copied out only when the scripted result is 1, so a refused open leaves the
  // caller's buffer as it was.
  int openReader(const AnsiString&, uint8_t* out) override {
    ++opened;
    lastRead = -1;
    if (openResult == 1) std::memcpy(out, info.data(), info.size());
    return openResult;
  }
  void closeReader() override { ++closed; }
  // Finds the frame from positionMs / duration. For example, 170 ms at 40 ms a frame is frame 4.
  // It returns 0 when no frame fits, otherwise 1, and rewrites positionMs to the start of the
  // frame found.
  int readFrame(WmvRead read, const uint8_t*& pixels, int64_t& positionMs) override {
    reads.push_back(read);
    if (failing.count(read)) return failing[read];
    const int64_t at = positionMs / duration;
    int64_t f = -1;
    switch (read) {
      case WmvRead::At: f = at < frames ? at : -1; break;
      // Next ignores positionMs. This is why a lookup that reads elsewhere leaves the reader off
      // the frame shown until the editor reads that frame again.
      case WmvRead::Next: f = lastRead + 1 < frames ? lastRead + 1 : -1; break;
      case WmvRead::KeyAtOrBefore:
        // Takes the last key not after the frame: from 7 over keys 0, 4 and 8 it gives 4; from 8
        // it gives 8.
        for (int32_t k : keys) if (k <= at) f = k;
        break;
      case WmvRead::KeyBefore:
        // Strictly before: from key 4 it gives 0, and from 0 none, so the read returns 0.
        for (int32_t k : keys) if (k < at) f = k;
        break;
      case WmvRead::KeyAfter:
        // The first key after the frame. From 8 there is none.
        for (int32_t k : keys) if (k > at) { f = k; break; }
        break;
    }
    if (stuckAt >= 0) f = stuckAt;
    if (f < 0) return 0;
    lastRead = int(f);
    // Each of the four pixel bytes holds the frame number, so the first byte shown identifies the
    // frame. The buffer is reused by every read.
    bits.assign(4, uint8_t(f));
    pixels = bits.data();
    positionMs = f * duration;
    return 1;
  }

  // Jobs: the percents reported, then the result; honours a cancel with
  // -10000 unless told to ignore it. The output is written as it goes.
  std::vector<int> percents{0, 50, 100};
  int result = 1;
  bool honourCancel = true;
  std::vector<bool> answers;
  int jobs = 0;
  bool outputThereAtStart = false;
  int64_t startMs = -1, endMs = -1;
  // Notes whether the output already existed before the job started, then writes it, so the tests
  // can check two things: a stale output was removed first, and a failed or cancelled job leaves
  // nothing.
  int runJob(const Progress& progress, const AnsiString& output) {
    ++jobs;
    outputThereAtStart = FileExists(output);
    writeAll(output.str(), Bytes(16, 'w'));
    for (int p : percents) {
      answers.push_back(progress(p));
      // A false answer ends the job with the cancel code only when honourCancel is set. Otherwise
      // the job runs on to `result`.
      if (!answers.back() && honourCancel) return kWmvJobCancelled;
    }
    return result;
  }
  int cut(const Progress& progress, const AnsiString&, const AnsiString& output, int64_t s, int64_t e) override {
    startMs = s;
    endMs = e;
    return runJob(progress, output);
  }
  int merge(const Progress& progress, const AnsiString& output) override { return runJob(progress, output); }

  // The merge list.
  std::vector<std::string> list;
  std::map<std::string, std::string> refusedWith;
  int removeResult = 1, moveResult = 1;
  int created = 0, deleted = 0;
  void createMergeList() override { ++created; }
  void deleteMergeList() override { ++deleted; }
  // A refused path copies its reason into the caller's buffer, capped at the buffer size and
  // without adding a terminator. A reason exactly that long therefore has no end inside the
  // buffer.
  int addFile(const AnsiString& path, char* reason) override {
    auto r = refusedWith.find(path.str());
    if (r == refusedWith.end()) {
      list.push_back(path.str());
      return 1;
    }
    std::memcpy(reason, r->second.data(), std::min<std::size_t>(r->second.size(), kWmvHelperBufferBytes));
    return 0;
  }
  // The list changes only when the scripted result is nonzero, matching what the library reports.
  int removeFile(int index) override {
    if (removeResult) list.erase(list.begin() + index);
    return removeResult;
  }
  void removeAllFiles() override { list.clear(); }
  // Swaps the two entries, as a one-step move up or down.
  int moveFile(int from, int to) override {
    if (moveResult) std::swap(list[std::size_t(from)], list[std::size_t(to)]);
    return moveResult;
  }

private:
  Bytes bits;
};

// Records every message and question. Each question gets `answer`.
class Host : public WmvEditHost {
public:
  std::vector<std::string> said, asked;
  bool answer = true;
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
  bool askYesNo(const AnsiString& q) override {
    asked.push_back(q.str());
    return answer;
  }
};

std::vector<std::string> none() { return {}; }
// Passes the text through AnsiString and back, so expected text is converted the same way as the
// messages the editor produces.
std::vector<std::string> one(const char* text) { return {AnsiString(text).str()}; }

// An editor on the fake's file, moved to `frame` (through "定位", and to the
// last frame by one step from the frame before it, since "定位" refuses it).
struct Editor {
  FakeWmv wmv;
  Host host;
  WmvCutEditor editor{wmv, host, 609, 25, 0xC0C0C0};
  // Frames are located by their 1-based number, so frame f is reached by typing f + 1. The last
  // frame cannot be located, so frame 9 is reached by typing "9" (frame 8) and then stepping once.
  // Frame 0 needs no locate.
  explicit Editor(int frame = 0) {
    EXPECT_TRUE(editor.open("a.wmv"));
    const bool last = frame == wmv.frames - 1;
    if (frame - (last ? 1 : 0) > 0) {
      EXPECT_TRUE(editor.locate(std::to_string(frame - (last ? 1 : 0) + 1)));
    }
    if (last) {
      EXPECT_TRUE(editor.move(WmvMove::NextFrame));
    }
  }
  // Returns -1 when nothing is shown. Otherwise it returns the frame number the fake wrote into
  // the pixels.
  int shownBits() const { return editor.pixels() ? editor.pixels()[0] : -1; }
};

const char kQuestion[] =
    "现在定义的头位置不是关键帧,从这个位置开始截取可能会造成前面一些画面质量变化并会造成比特率变化,"
    "如果从最近的关键帧开始(和当前位置只会相差几秒)截取就不会有此问题。是否需要本软件自动从最近的关键帧开始截取(推荐)?";
const char kDefineFirst[] =
    "请先定义头、定义尾。就是定义截取开始的位置和截取终止的位置，拖动滚动条到截取开始位置按定义头按钮，"
    "拖动滚动条到截取终止位置按定义尾按钮。";

}  // namespace

// Row bytes are rounded up to 4. At 16 bits, 801 pixels take 1602 bytes, padded to 1604, times 600
// rows. At 24 bits, 33 pixels take 99 bytes, padded to 100. A negative height counts as its size.
// 40000 × 4 × 20000 is 3.2e9 bytes, which is past 2^31. INT32_MIN has no positive counterpart in
// 32 bits.
TEST(WmvReader, InfoBlockIsChecked) {
  struct Case {
    const char* what;
    Bytes block;
    bool ok;
    int64_t pixelBytes;
  } cases[] = {
      {"16-bit, odd width", infoBlock(40, 10, 801, 600, 16), true, 1604 * 600},
      {"24-bit", infoBlock(67, 3, 33, 2, 24), true, 100 * 2},
      {"32-bit top-down", infoBlock(40, 1, 10, -5, 32), true, 40 * 5},
      {"no frame duration", infoBlock(0, 10, 32, 24, 24), false, 0},
      {"negative duration", infoBlock(-40, 10, 32, 24, 24), false, 0},
      {"no frames", infoBlock(40, 0, 32, 24, 24), false, 0},
      {"no width", infoBlock(40, 10, 0, 24, 24), false, 0},
      {"no height", infoBlock(40, 10, 32, 0, 24), false, 0},
      {"lowest height", infoBlock(40, 10, 32, INT32_MIN, 24), false, 0},
      {"8 bits, no colour table", infoBlock(40, 10, 32, 24, 8), false, 0},
      {"bits beyond 2 GiB", infoBlock(40, 10, 40000, 20000, 32), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WmvReaderInfo info;
    EXPECT_EQ(readWmvReaderInfo(c.block.data(), c.block.size(), info), c.ok);
    // A refused block leaves pixelBytes at 0.
    EXPECT_EQ(info.pixelBytes, c.pixelBytes);
    // The other fields are compared only for accepted blocks.
    if (c.ok) {
      EXPECT_EQ(info.frameDuration, get32(c.block, 0));
      EXPECT_EQ(info.frameCount, get32(c.block, 8));
      EXPECT_EQ(info.lastFrame(), get32(c.block, 8) - 1);
      EXPECT_EQ(0, std::memcmp(info.bitmapHeader, c.block.data() + 12, 40));
    }
  }
  // A block cut short of its header.
  const Bytes whole = infoBlock(40, 10, 32, 24, 24);
  WmvReaderInfo info;
  // The header ends at 12 + 40 = 52 bytes, so 51 is one byte short.
  EXPECT_FALSE(readWmvReaderInfo(whole.data(), 51, info));
  EXPECT_TRUE(readWmvReaderInfo(whole.data(), 52, info));
}

TEST(WmvReader, PositionsAndReasonText) {
  WmvReaderInfo info;
  info.frameDuration = 40;
  info.frameCount = 10;
  // Frame 9 starts at 9 × 40 = 360 ms.
  EXPECT_EQ(wmvFramePosition(9, info), 360);
  // INT32_MAX × 40 overflows 32 bits, so the product must be taken in 64 bits.
  EXPECT_EQ(wmvFramePosition(INT32_MAX, info), int64_t(INT32_MAX) * 40);  // 64 bits
  const struct {
    int64_t position;
    int32_t frame;
  } frames[] = {{0, 0}, {39, 0}, {40, 1}, {359, 8}, {360, 9}, {100000, 9}, {-40, 0}};
  for (const auto& f : frames) EXPECT_EQ(wmvFrameAtPosition(f.position, info), f.frame) << f.position;

  // The text ends at the first zero byte, so the trailing bytes are not read.
  char reason[8] = {'b', 'a', 'd', 0, 'x', 'x', 'x', 'x'};
  EXPECT_EQ(wmvBufferText(reason, sizeof reason), AnsiString("bad"));
  std::memset(reason, 'z', sizeof reason);  // no end: the buffer, not beyond
  EXPECT_EQ(wmvBufferText(reason, sizeof reason), AnsiString("zzzzzzzz"));
}

TEST(WmvCut, OpeningShowsFrameZeroOrSaysWhy) {
  {
    Editor e;
    EXPECT_TRUE(e.editor.isOpen());
    EXPECT_EQ(e.editor.currentFrame(), 0);
    EXPECT_EQ(e.shownBits(), 0);
    EXPECT_EQ(e.editor.bar().frameCount, 10);
    EXPECT_EQ(e.editor.frameCountText(), AnsiString("总帧数:10"));
    EXPECT_TRUE(e.host.said.empty());
  }
  struct Case {
    const char* what;
    int result;
    Bytes info;
    int closed;
  } cases[] = {
      {"the library refuses", -5, infoBlock(40, 10, 32, 24, 24), 0},
      {"an info block that does not check", 1, infoBlock(0, 10, 32, 24, 24), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeWmv wmv;
    Host host;
    wmv.openResult = c.result;
    wmv.info = c.info;
    WmvCutEditor editor(wmv, host, 609, 25, 0);
    EXPECT_FALSE(editor.open("x.wmv"));
    EXPECT_EQ(host.said, one("x.wmv打开WMV文件失败"));
    EXPECT_FALSE(editor.isOpen());
    EXPECT_TRUE(editor.path().IsEmpty());  // "打开" asks for a file again
    // After a failed open, the bar falls back to one frame and is disabled, and moves read
    // nothing.
    EXPECT_EQ(editor.bar().frameCount, 1);
    EXPECT_EQ(editor.bar().enabled, 0);
    EXPECT_EQ(wmv.closed, c.closed);
    EXPECT_FALSE(editor.move(WmvMove::NextFrame));
    EXPECT_TRUE(wmv.reads.empty());
  }
}

TEST(WmvCut, TimeLabelIsLengthThenCurrent) {
  FakeWmv wmv;
  Host host;
  wmv.frames = 4000;
  wmv.duration = 1000;
  wmv.info = infoBlock(1000, 4000, 32, 24, 24);
  WmvCutEditor editor(wmv, host, 609, 25, 0);
  ASSERT_TRUE(editor.open("a.wmv"));
  // The first time is the length: 4000 frames of 1000 ms are 4000 s, or 1:06:40.
  EXPECT_EQ(editor.timeText(), "01:06:40/00:00:00");
  // "3662" is frame 3661, which starts at 3661 s, or 1:01:01.
  ASSERT_TRUE(editor.locate("3662"));
  EXPECT_EQ(editor.timeText(), "01:06:40/01:01:01");
}

// The moving buttons from a frame, over key frames 0, 4 and 8 of ten.
TEST(WmvCut, MovesAndTheirMessages) {
  struct Case {
    const char* what;
    int from;
    WmvMove move;
    int failing;  // the read's scripted result, 1 = none
    bool shown;
    int to;
    std::vector<std::string> said;
  } cases[] = {
      {"previous frame", 5, WmvMove::PreviousFrame, 1, true, 4, none()},
      {"previous frame at the first", 0, WmvMove::PreviousFrame, 1, false, 0, none()},
      {"previous frame fails", 5, WmvMove::PreviousFrame, -3, false, 5, one("gdf error P:-3")},
      {"previous frame missing", 5, WmvMove::PreviousFrame, 0, false, 5, one("gdf error P:0")},
      {"next frame", 5, WmvMove::NextFrame, 1, true, 6, none()},
      {"next frame at the last", 9, WmvMove::NextFrame, 1, false, 9, none()},
      {"next frame fails silently", 5, WmvMove::NextFrame, -3, false, 5, none()},
      {"previous key between keys", 6, WmvMove::PreviousKey, 1, true, 4, none()},
      {"previous key from a key", 4, WmvMove::PreviousKey, 1, true, 0, none()},
      {"previous key at the first", 0, WmvMove::PreviousKey, 1, false, 0, none()},
      {"previous key missing", 6, WmvMove::PreviousKey, 0, false, 6, none()},
      {"previous key fails", 6, WmvMove::PreviousKey, 7, false, 6, one("gdpf error P:7")},
      {"next key", 1, WmvMove::NextKey, 1, true, 4, none()},
      {"next key after the last key", 8, WmvMove::NextKey, 1, false, 8, none()},
      {"next key fails", 1, WmvMove::NextKey, -2, false, 1, one("gdnf error P:-2")},
  };
  // The read each move makes, so that a case can script its failure.
  const std::map<WmvMove, WmvRead> readOf = {{WmvMove::PreviousFrame, WmvRead::At},
                                             {WmvMove::NextFrame, WmvRead::Next},
                                             {WmvMove::PreviousKey, WmvRead::KeyBefore},
                                             {WmvMove::NextKey, WmvRead::KeyAfter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e(c.from);
    if (c.failing != 1) e.wmv.failing[readOf.at(c.move)] = c.failing;
    EXPECT_EQ(e.editor.move(c.move), c.shown);
    EXPECT_EQ(e.editor.currentFrame(), c.to);
    if (c.shown) {
      EXPECT_EQ(e.shownBits(), c.to);
    }
    EXPECT_EQ(e.host.said, c.said);
  }
}

// The typed number is 1-based and may carry spaces. "10" would be the last frame and is refused,
// as are numbers out of range, text and an empty box, all with the same message.
TEST(WmvCut, LocateTakesEveryFrameButTheLast) {
  struct Case {
    const char* typed;
    int to;  // -1: refused
  } cases[] = {{"1", 0},   {"5", 4},    {"9", 8},    {" 9 ", 8},  {"10", -1},
               {"0", -1},  {"11", -1},  {"-3", -1},  {"abc", -1}, {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Editor e(2);
    EXPECT_EQ(e.editor.locate(c.typed), c.to >= 0);
    EXPECT_EQ(e.editor.currentFrame(), c.to >= 0 ? c.to : 2);
    EXPECT_EQ(e.host.said, c.to >= 0 ? none() : one("输入的数据有误"));
  }
  // With no file open there is no frame to go to.
  FakeWmv wmv;
  Host host;
  WmvCutEditor editor(wmv, host, 609, 25, 0);
  EXPECT_FALSE(editor.locate("1"));
  EXPECT_EQ(host.said, one("输入的数据有误"));
  // With no file, locate refuses before any read.
  EXPECT_TRUE(wmv.reads.empty());
}

TEST(WmvCut, BarReleaseShowsTheKeyFrameAtOrBefore) {
  Editor e;
  e.editor.bar().currentFrame = 7;  // where the drag ended
  // The drag ended on frame 7, which is between keys, so the frame shown is the key at or before
  // it, 4. Frame 8 is itself a key.
  EXPECT_TRUE(e.editor.barReleased());
  EXPECT_EQ(e.editor.currentFrame(), 4);
  e.editor.bar().currentFrame = 8;
  EXPECT_TRUE(e.editor.barReleased());
  EXPECT_EQ(e.editor.currentFrame(), 8);
  e.wmv.failing[WmvRead::KeyAtOrBefore] = 0;
  EXPECT_FALSE(e.editor.barReleased());
  // Here a key read answering 0 is reported, unlike the previous-key move.
  EXPECT_EQ(e.host.said, one("gdmf error P:0"));
}

TEST(WmvCut, PlayTicksStopAtTheLastFrameOrAFailure) {
  struct Case {
    const char* what;
    bool fast;
    int from;
    int failing;
    int stuckAt;
    std::vector<int> shown;  // the frames of the ticks until the play ends
    std::vector<std::string> said;
  } cases[] = {
      {"play to the end", false, 6, 1, -1, {7, 8, 9}, none()},
      {"play fails", false, 6, -9, -1, {}, one("play error p:-9")},
      {"the library stays on a frame", false, 6, 1, 6, {6}, none()},
      {"fast to the last key", true, 0, 1, -1, {4, 8}, none()},
      {"fast with no key after", true, 8, 1, -1, {}, none()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e(c.from);
    if (c.failing != 1) e.wmv.failing[c.fast ? WmvRead::KeyAfter : WmvRead::Next] = c.failing;
    e.wmv.stuckAt = c.stuckAt;
    std::vector<int> shown;
    bool going = true;
    // playTick clears `going` when play ends. The 20-tick cap keeps a play that never stops from
    // hanging the test.
    for (int tick = 0; going && tick < 20; ++tick)
      if (e.editor.playTick(c.fast, going)) shown.push_back(e.editor.currentFrame());
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(e.host.said, c.said);
  }
  Editor atEnd(9);
  bool going = true;
  // At the last frame the first tick shows nothing and ends play.
  EXPECT_FALSE(atEnd.editor.playTick(false, going));
  EXPECT_FALSE(going);
}

// "截取" up to the save dialog, over key frames 0, 4 and 8 at 40 ms.
TEST(WmvCut, RangeAndKeyFrameQuestion) {
  struct Case {
    const char* what;
    int head, tail;
    bool yes;
    int failing;  // the key-frame lookup's result, 1 = found
    bool ok;
    int startFrame;
    bool asked;
    std::vector<std::string> said;
  } cases[] = {
      {"no head", -1, 5, true, 1, false, 0, false, one(kDefineFirst)},
      {"no tail", 2, -1, true, 1, false, 0, false, one(kDefineFirst)},
      {"head at the tail", 5, 5, true, 1, false, 0, false, one(kDefineFirst)},
      {"head after the tail", 6, 5, true, 1, false, 0, false, one(kDefineFirst)},
      {"head at frame 0", 0, 5, true, 1, true, 0, false, none()},
      {"head on a key frame", 4, 9, true, 1, true, 4, false, none()},
      {"head between keys, yes", 6, 9, true, 1, true, 4, true, none()},
      {"head between keys, no", 6, 9, false, 1, true, 6, true, none()},
      {"no key frame found", 6, 9, true, 0, false, 0, false, none()},
      {"key frame lookup fails", 6, 9, true, -4, false, 0, false, one("gmfi error P:-4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Editor e;
    e.host.answer = c.yes;
    e.editor.bar().headFrame = c.head;
    e.editor.bar().tailFrame = c.tail;
    if (c.failing != 1) e.wmv.failing[WmvRead::KeyAtOrBefore] = c.failing;
    const WmvCutRange r = e.editor.planCut();
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(e.host.asked, c.asked ? one(kQuestion) : none());
    EXPECT_EQ(e.host.said, c.said);
    if (c.ok) {
      EXPECT_EQ(r.head, c.startFrame);
      // The bar's head follows the key frame chosen.
      EXPECT_EQ(e.editor.bar().headFrame, c.startFrame);
      EXPECT_EQ(r.startMs, c.startFrame * 40);
      EXPECT_EQ(r.endMs, c.tail * 40);
    }
  }
}

TEST(WmvCut, ReaderGoesOnFromTheFrameShownAfterTheQuestion) {
  // The head is at frame 6 and "8" locates frame 7 for the tail. planCut asks its question and the
  // lookup reads key 4, yet the frame shown stays 7 and the next frame is 8. The reader must be
  // put back on the frame shown.
  Editor e(6);
  e.editor.defineHead();
  ASSERT_TRUE(e.editor.locate("8"));
  e.editor.defineTail();
  EXPECT_EQ(e.editor.bar().headFrame, 6);
  EXPECT_EQ(e.editor.bar().tailFrame, 7);
  ASSERT_TRUE(e.editor.planCut().ok);  // the lookup read key frame 4
  EXPECT_EQ(e.shownBits(), 7);
  EXPECT_TRUE(e.editor.move(WmvMove::NextFrame));
  EXPECT_EQ(e.editor.currentFrame(), 8);
}

// The cut and merge jobs: progress, cancel, failure and the output.
TEST(WmvJobs, ProgressCancelAndFailure) {
  struct Case {
    const char* what;
    bool merge;
    std::vector<int> percents;
    int closeAt;  // the window is closed at this step (-1: never)
    bool honourCancel;
    int result;
    EditResult expected;
    std::vector<int> bar;  // the positions the window was given
    std::vector<std::string> said;
  } cases[] = {
      {"cut done", false, {0, 50, 100}, -1, true, 1, EditResult::Done, {0, 50, 100}, none()},
      {"percents kept to the bar", false, {-5, 150}, -1, true, 1, EditResult::Done, {0, 100}, none()},
      {"cut cancelled", false, {0, 50, 100}, 1, true, 1, EditResult::Cancelled, {0, 50}, none()},
      {"a cancel the library ignores", false, {0, 50, 100}, 1, false, 1, EditResult::Cancelled, {0, 50}, none()},
      {"the library's own -10000", false, {0}, -1, true, kWmvJobCancelled, EditResult::Cancelled, {0}, none()},
      {"cut fails", false, {0, 30}, -1, true, 7, EditResult::Failed, {0, 30}, one("截取失败 P:7")},
      {"merge done", true, {0, 100}, -1, true, 1, EditResult::Done, {0, 100}, none()},
      {"merge fails", true, {0}, -1, true, -38, EditResult::Failed, {0}, one("合成失败 P:-38")},
      {"merge cancelled at the end", true, {0, 100}, 1, true, 1, EditResult::Cancelled, {0, 100}, none()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeAll(dir.file("a.wmv"), Bytes(8, 'a'));
    writeAll(dir.file("b.wmv"), Bytes(8, 'b'));
    // outputThereAtStart proves this older file is removed before the job writes.
    writeAll(dir.file("out.wmv"), Bytes(8, 'o'));  // an older file is replaced
    FakeWmv wmv;
    wmv.percents = c.percents;
    wmv.honourCancel = c.honourCancel;
    wmv.result = c.result;
    editfix::Said host;
    std::vector<std::string> stages, labels;
    std::vector<int> bar;
    ExeJobProgress progress;
    progress.stage = [&](const AnsiString& label, int maximum) {
      stages.push_back(label.str());
      EXPECT_EQ(maximum, 100);
    };
    progress.relabel = [&](const AnsiString& label) { labels.push_back(label.str()); };
    progress.step = [&](int position) {
      bar.push_back(position);
      // Answers false exactly at step closeAt.
      return int(bar.size()) - 1 != c.closeAt;
    };
    const EditResult r = c.merge ? runWmvMerge(wmv, {dir.path("a.wmv"), dir.path("b.wmv")}, dir.path("out.wmv"),
                                               host, progress)
                                 : runWmvCut(wmv, dir.path("a.wmv"), dir.path("out.wmv"), 40, 360, host, progress);
    EXPECT_EQ(r, c.expected);
    EXPECT_FALSE(wmv.outputThereAtStart);
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(host.said, c.said);
    EXPECT_EQ(stages, one(c.merge ? "正在合成" : "正在截取"));
    const bool reachedEnd = std::find(bar.begin(), bar.end(), 100) != bar.end();
    // Only a merge that reached 100 changes its label for the final save.
    EXPECT_EQ(labels, c.merge && reachedEnd ? one("正在进行最后的保存工作,请稍等") : none());
    // The output survives only a finished job.
    EXPECT_EQ(FileExists(dir.path("out.wmv")), c.expected == EditResult::Done);
    // Once closed, the window is never asked again.
    if (c.closeAt >= 0) {
      EXPECT_FALSE(wmv.answers.back());
    }
    if (!c.merge) {
      EXPECT_EQ(wmv.startMs, 40);
      EXPECT_EQ(wmv.endMs, 360);
    }
  }
}

TEST(WmvJobs, AnInputIsNeverTheOutput) {
  struct Case {
    const char* what;
    bool merge;
    std::string output;
  } cases[] = {
      {"cut onto its source", false, "a.wmv"},
      {"cut onto its source spelt otherwise", false, "A.WMV"},
      {"merge onto its second input", true, "b.wmv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeAll(dir.file("a.wmv"), Bytes(8, 'a'));
    writeAll(dir.file("b.wmv"), Bytes(8, 'b'));
    FakeWmv wmv;
    editfix::Said host;
    // The output is built from the same folder as the inputs, so "A.WMV" names a.wmv in another
    // case.
    const AnsiString out = AnsiString(dir.folder()) + c.output;
    const EditResult r = c.merge ? runWmvMerge(wmv, {dir.path("a.wmv"), dir.path("b.wmv")}, out, host)
                                 : runWmvCut(wmv, dir.path("a.wmv"), out, 0, 40, host);
    EXPECT_EQ(r, EditResult::Failed);
    EXPECT_EQ(host.said, std::vector<std::string>{(AnsiString("无法覆盖 ") + out).str()});
    // The refusal comes before any job runs, and both inputs keep their bytes.
    EXPECT_EQ(wmv.jobs, 0);
    EXPECT_EQ(readAll(dir.file("a.wmv")), Bytes(8, 'a'));
    EXPECT_EQ(readAll(dir.file("b.wmv")), Bytes(8, 'b'));
  }
}

TEST(WmvMerge, CountsFromTwoToTen) {
  const struct {
    int count;
    const char* refusal;
  } cases[] = {{0, "必须加入两个以上的WMV文件进行合成"},
               {1, "必须加入两个以上的WMV文件进行合成"},
               {2, ""},
               {10, ""},
               {11, "加入的WMV文件不能超过10个"}};
  // Two to ten inputs are accepted, with an empty refusal. Fewer and more each have their own
  // message.
  for (const auto& c : cases) EXPECT_EQ(wmvMergeCountRefusal(c.count), AnsiString(c.refusal)) << c.count;

  // An eleventh file joins the list; the merge then refuses before any output.
  TempDir dir;
  FakeWmv wmv;
  editfix::Said host;
  WmvMergeList list(wmv, host);
  // Adding does not enforce the limit; the merge checks the count before any output.
  for (int i = 0; i < 11; ++i) EXPECT_TRUE(list.add(dir.path(std::to_string(i) + ".wmv")));
  EXPECT_EQ(list.paths().size(), 11u);
  EXPECT_EQ(runWmvMerge(wmv, list.paths(), dir.path("out.wmv"), host), EditResult::Failed);
  EXPECT_EQ(host.said, one("加入的WMV文件不能超过10个"));
  EXPECT_EQ(wmv.jobs, 0);
  EXPECT_FALSE(FileExists(dir.path("out.wmv")));
}

// Every change is made in the library first; the list follows only what
// the library accepted, so index i is the library's entry i.
TEST(WmvMerge, ListFollowsTheLibrary) {
  FakeWmv wmv;
  editfix::Said host;
  {
    WmvMergeList list(wmv, host);
    // Constructing the list creates the library's list once. Leaving the scope deletes it once
    // (checked at the end).
    EXPECT_EQ(wmv.created, 1);
    wmv.refusedWith["bad.wmv"] = "视频编码不一致";
    wmv.refusedWith["long.wmv"] = std::string(kWmvHelperBufferBytes, 'x');  // no end in the buffer
    EXPECT_TRUE(list.add("a.wmv"));
    EXPECT_FALSE(list.add("bad.wmv"));
    EXPECT_FALSE(list.add("long.wmv"));
    EXPECT_TRUE(list.add("b.wmv"));
    EXPECT_TRUE(list.add("c.wmv"));
    ASSERT_EQ(host.said.size(), 2u);
    EXPECT_EQ(host.said[0], AnsiString("加入文件失败,原因:视频编码不一致").str());
    // The reason is shown up to the buffer's end and no further.
    EXPECT_EQ(host.said[1], AnsiString("加入文件失败,原因:").str() + std::string(kWmvHelperBufferBytes, 'x'));
    host.said.clear();

    struct Move {
      int selected;
      bool up;
      int result;  // the library's answer
      int selection;
      const char* said;
      std::vector<std::string> after;
    } moves[] = {
        {-1, true, 1, -1, "请选中要移动的文件", {"a.wmv", "b.wmv", "c.wmv"}},
        {0, true, 1, -1, "已经到顶", {"a.wmv", "b.wmv", "c.wmv"}},
        {2, false, 1, -1, "已经到底", {"a.wmv", "b.wmv", "c.wmv"}},
        {2, true, 1, 1, "", {"a.wmv", "c.wmv", "b.wmv"}},
        {0, false, 1, 1, "", {"c.wmv", "a.wmv", "b.wmv"}},
        {1, false, 0, -1, "whc cfp error", {"c.wmv", "a.wmv", "b.wmv"}},
    };
    for (const Move& m : moves) {
      SCOPED_TRACE(m.selected);
      wmv.moveResult = m.result;
      EXPECT_EQ(list.move(m.selected, m.up), m.selection);
      EXPECT_EQ(host.said, *m.said ? one(m.said) : none());
      host.said.clear();
      std::vector<std::string> mine;
      for (const AnsiString& p : list.paths()) mine.push_back(p.str());
      EXPECT_EQ(mine, m.after);
      // Both sides must hold the same order after every move, refused or not.
      EXPECT_EQ(wmv.list, m.after);
    }

    // No selection removes nothing and says nothing.
    EXPECT_FALSE(list.remove(-1));
    EXPECT_TRUE(host.said.empty());
    wmv.removeResult = 0;
    // A library refusal keeps all three entries in the editor's list too.
    EXPECT_FALSE(list.remove(1));
    EXPECT_EQ(host.said, one("whc df error"));
    EXPECT_EQ(list.paths().size(), 3u);
    wmv.removeResult = 1;
    EXPECT_TRUE(list.remove(1));
    EXPECT_EQ(list.paths().size(), 2u);
    // Removing index 1 (a.wmv) from c, a, b leaves b at index 1.
    EXPECT_EQ(list.paths()[1], AnsiString("b.wmv"));
    EXPECT_EQ(wmv.list, (std::vector<std::string>{"c.wmv", "b.wmv"}));

    // The only entry moves nowhere.
    list.clear();
    EXPECT_TRUE(list.paths().empty());
    EXPECT_TRUE(wmv.list.empty());
    EXPECT_TRUE(list.add("solo.wmv"));
    host.said.clear();
    // A single entry is at once the top and the bottom: up says top, down says bottom, and neither
    // moves.
    EXPECT_EQ(list.move(0, true), -1);
    EXPECT_EQ(list.move(0, false), -1);
    EXPECT_EQ(host.said, (std::vector<std::string>{AnsiString("已经到顶").str(), AnsiString("已经到底").str()}));
  }
  EXPECT_EQ(wmv.deleted, 1);
}
