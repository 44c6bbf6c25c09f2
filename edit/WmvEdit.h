// The WMV cut (TWMVjqForm) and the WMV merge (TWMVhcForm) without their
// forms: the WMV helper library decodes, cuts and joins, and these units
// keep what the forms decide around it.
//
//   WmvHelper      the library as the tools call it
//                  (shell/devices/WmvLibrary_win binds the real one; tests
//                  fake it);
//   WmvCutEditor   the open file's reader info, the cut-range bar and the
//                  frame shown: stepping frame by frame and key frame by key
//                  frame, "定位" (any frame of the file, the last one too),
//                  the play ticks, and the cut's range with its key-frame
//                  question;
//   WmvMergeList   the files to join, changed in the library first and
//                  mirrored only when the library accepts (its reasons
//                  shown as it gives them);
//   runWmvCut,     the jobs: the output cleared first and never one of the
//   runWmvMerge    inputs ("无法覆盖 " and the path, nothing deleted); the
//                  progress window fed from the library's callback, whose
//                  false (the window closed) cancels the job; a cancel says
//                  nothing, and a cancel or a failure leaves no output.
//
// Every value the library hands back (the info block, frame positions, the
// reason text) is checked before use. Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CutRangeBar.h"
#include "EditJob.h"
#include "System.h"
#include "WmvHelperLibrary.h"

// The reader's frame lookups (the library's entries 4 to 8).
enum class WmvRead {
  KeyAtOrBefore,  // wmvgfgetmainframe
  At,             // wmvgfgetframe
  Next,           // wmvgfgetnextframe: after the last frame read
  KeyBefore,      // wmvgfgetpremainframe
  KeyAfter,       // wmvgfgetnextmainframe
};

class WmvHelper {
public:
  using Progress = std::function<bool(int percent)>;
  virtual ~WmvHelper() = default;
  virtual int cut(const Progress& progress, const AnsiString& source, const AnsiString& output, int64_t startMs,
                  int64_t endMs) = 0;
  // info: kWmvHelperBufferBytes, zeroed by the caller.
  virtual int openReader(const AnsiString& path, uint8_t* info) = 0;
  virtual void closeReader() = 0;
  // positionMs is read (but for Next) and written; pixels are the library's.
  virtual int readFrame(WmvRead read, const uint8_t*& pixels, int64_t& positionMs) = 0;
  virtual void createMergeList() = 0;
  virtual void deleteMergeList() = 0;
  virtual int merge(const Progress& progress, const AnsiString& output) = 0;
  // reason: kWmvHelperBufferBytes, zeroed by the caller.
  virtual int addFile(const AnsiString& path, char* reason) = 0;
  virtual int removeFile(int index) = 0;
  virtual void removeAllFiles() = 0;
  virtual int moveFile(int from, int to) = 0;
};

// What the cut asks the user besides messages.
class WmvEditHost : public FormatsHost {
public:
  // A Yes/No box captioned "Vidorra"; true for Yes.
  virtual bool askYesNo(const AnsiString& question) = 0;
};

// ---- the reader ----------------------------------------------------------------------

// The reader's info block, checked: a frame duration and a frame count
// above 0, and frames of 16, 24 or 32 bits whose bits fit in 2 GiB.
struct WmvReaderInfo {
  int32_t frameDuration = 0;  // milliseconds per frame
  int32_t frameCount = 0;
  int32_t width = 0, height = 0;
  int32_t bitCount = 0;
  uint8_t bitmapHeader[40] = {};  // as the library gave it; drawn as BI_RGB
  int64_t pixelBytes = 0;         // what one frame's bits take
  int32_t lastFrame() const { return frameCount - 1; }
};
bool readWmvReaderInfo(const uint8_t* info, std::size_t size, WmvReaderInfo& out);

// A frame's position and the frame at a position the library returned
// (inside 0 .. lastFrame).
int64_t wmvFramePosition(int32_t frame, const WmvReaderInfo& info);
int32_t wmvFrameAtPosition(int64_t positionMs, const WmvReaderInfo& info);

// The library's text in a buffer of size bytes: up to its first NUL, or the
// whole buffer when it has none.
AnsiString wmvBufferText(const char* buffer, std::size_t size);

// ---- the cut -------------------------------------------------------------------------

// The buttons that move the picture.
enum class WmvMove {
  PreviousFrame,  // "前一帧"
  NextFrame,      // "后一帧"
  PreviousKey,    // "前一关键帧"
  NextKey,        // "后一关键帧"
};

// The cut's range in the library's positions; ok false when the cut ends
// before it starts (a message was shown, or nothing is to be said).
struct WmvCutRange {
  bool ok = false;
  int32_t head = 0, tail = 0;
  int64_t startMs = 0, endMs = 0;
};

class WmvCutEditor {
public:
  // The bar's image and colour; the bar starts with 1 frame and no file.
  WmvCutEditor(WmvHelper& helper, WmvEditHost& host, int barWidth, int barHeight, uint32_t barColour);
  ~WmvCutEditor();
  WmvCutEditor(const WmvCutEditor&) = delete;
  WmvCutEditor& operator=(const WmvCutEditor&) = delete;

  // "打开": the reader on path and frame 0 shown. False after path +
  // "打开WMV文件失败" (also for an info block that does not check); no file
  // is open then.
  bool open(const AnsiString& path);
  // Closes the reader (the form's close).
  void close();
  bool isOpen() const { return open_; }
  const AnsiString& path() const { return path_; }
  const WmvReaderInfo& info() const { return info_; }
  CutRangeBar& bar() { return *bar_; }
  int32_t currentFrame() const { return bar_->currentFrame; }
  // The bits of the frame shown last (the library's), null before one.
  const uint8_t* pixels() const { return pixels_; }
  // "总帧数:" + the frame count.
  AnsiString frameCountText() const;
  // The length, then the current frame's time: "hh:nn:ss/hh:nn:ss".
  std::string timeText() const;

  // Each returns true when a new frame is to be shown (pixels(), and the
  // current frame moved); false when nothing happened or a message told why.
  bool move(WmvMove m);
  // "定位": the 1-based number typed into the frame box; any frame of the
  // file but the last, or "输入的数据有误".
  bool locate(const std::string& typed);
  // After the bar's own mouse-up: the key frame at or before its frame.
  bool barReleased();
  // A tick of "播放" (the next frame) or of "快放" (the next key frame):
  // false for keepGoing ends the play (the last frame reached, a failure).
  bool playTick(bool fast, bool& keepGoing);

  // "定义头", "定义尾".
  void defineHead() { bar_->headFrame = bar_->currentFrame; }
  void defineTail() { bar_->tailFrame = bar_->currentFrame; }

  // "截取" up to the save dialog: the range's check, and the key frame at or
  // before the head, asked about when the head is not one (Yes starts at
  // it). The picture shown stays the one the reader continues from.
  WmvCutRange planCut();

private:
  bool show(WmvRead read, int32_t frame, const char* failure, bool zeroSilent);

  WmvHelper& helper_;
  WmvEditHost& host_;
  int barWidth_, barHeight_;
  uint32_t barColour_;
  std::unique_ptr<CutRangeBar> bar_;
  bool open_ = false;
  AnsiString path_;
  WmvReaderInfo info_;
  const uint8_t* pixels_ = nullptr;
};

// The cut job: source from startMs to endMs into output, under the progress
// window ("正在截取", 0 to 100). A result other than 1 and a cancel:
// "截取失败 P:" and the library's number.
EditResult runWmvCut(WmvHelper& helper, const AnsiString& source, const AnsiString& output, int64_t startMs,
                     int64_t endMs, FormatsHost& host, const ExeJobProgress& progress = ExeJobProgress());

// ---- the merge -----------------------------------------------------------------------

// "必须加入两个以上的WMV文件进行合成", "加入的WMV文件不能超过10个", or "".
AnsiString wmvMergeCountRefusal(int count);

class WmvMergeList {
public:
  // Makes the library's merge list; the object's end frees it.
  WmvMergeList(WmvHelper& helper, FormatsHost& host);
  ~WmvMergeList();
  WmvMergeList(const WmvMergeList&) = delete;
  WmvMergeList& operator=(const WmvMergeList&) = delete;

  const std::vector<AnsiString>& paths() const { return paths_; }
  // "加入": false after "加入文件失败,原因:" and the library's reason.
  bool add(const AnsiString& path);
  // "去除" of the selected entry (none: nothing); "whc df error" when the
  // library keeps it.
  bool remove(int selected);
  // "上移" / "下移": the new selection, or -1 after a message
  // ("请选中要移动的文件", "已经到顶", "已经到底", "whc cfp error").
  int move(int selected, bool up);
  // "清空".
  void clear();

private:
  WmvHelper& helper_;
  FormatsHost& host_;
  std::vector<AnsiString> paths_;
};

// The merge job: the listed inputs joined into output under the progress
// window ("正在合成", 0 to 100; at 100 "正在进行最后的保存工作,请稍等"). The
// count is checked again; a result other than 1 and a cancel: "合成失败 P:"
// and the library's number.
EditResult runWmvMerge(WmvHelper& helper, const std::vector<AnsiString>& inputs, const AnsiString& output,
                       FormatsHost& host, const ExeJobProgress& progress = ExeJobProgress());
