// An AVI from an .lx recording through AVIFile (see LxToAvi_win.h). The
// side file is opened and checked before the frames (AviStreams_win); what
// is wrong with it is told after them, where the sound would have been
// copied.
#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <vector>

#include "AviStreams_win.h"
#include "ByteSource.h"
#include "DibHelpers.h"
#include "LxToAvi_win.h"
#include "LxToAviPlan.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

namespace {

const char kCodecUnsupported[] = "不支持选取的压缩方法,生成AVI失败";
const char kAviFailed[] = "生成AVI失败";

// One packed DIB of a bitmap, freed on every path.
class FrameDib {
public:
  ~FrameDib() { clear(); }
  bool make(TBitmap& bitmap, int bits) {
    clear();
    block_ = static_cast<HGLOBAL>(makePackedDib(bitmap.Handle(), bits));
    if (block_) data_ = static_cast<uint8_t*>(GlobalLock(block_));
    return data_ != nullptr;
  }
  const BITMAPINFOHEADER& header() const { return *reinterpret_cast<const BITMAPINFOHEADER*>(data_); }
  uint8_t* format() const { return data_; }
  LONG formatSize() const { return LONG(header().biSize + header().biClrUsed * 4); }
  uint8_t* bits() const { return data_ + formatSize(); }
  LONG imageSize() const { return LONG(header().biSizeImage); }

private:
  void clear() {
    if (block_) {
      GlobalUnlock(block_);
      GlobalFree(block_);
    }
    block_ = nullptr;
    data_ = nullptr;
  }
  HGLOBAL block_ = nullptr;
  uint8_t* data_ = nullptr;
};

class LxToAviWriter {
public:
  LxToAviWriter(TStream& lx, const LxHeader& header, const TStringList& index, const TStringList& mouse,
                const AnsiString& path, const LxToAviOptions& options, FormatsHost& host)
      : lx_(lx), header_(header), index_(index), mouse_(mouse), path_(path), o_(options), host_(host),
        caption_(options.caption) {}

  LxToAviResult run();

private:
  bool render(int frame, bool withCursor);
  bool writeSample(TBitmap& bitmap);
  bool writeInBetweens(int frame);
  LxToAviResult copySound();
  LxToAviResult fail(const char* message);

  TStream& lx_;
  const LxHeader& header_;
  const TStringList& index_;
  const TStringList& mouse_;
  const AnsiString path_;
  const LxToAviOptions& o_;
  FormatsHost& host_;
  CustomInfo caption_;

  AviFiles avi_;
  bool created_ = false;
  TBitmap frame_, between_;
  int bits_ = 16;
  int frames_ = 0;
  LONG sample_ = 0;
  AviSoundCopy side_;
};

// Frame n into the frame bitmap, with its cursor or without, in the depth
// of the output and with the caption; false for a damaged frame or one
// whose size is not the recording's.
bool LxToAviWriter::render(int frame, bool withCursor) {
  const int r = withCursor ? drawLxFrame(lx_, index_, frame, frame_, host_)
                           : readLxFrameImage(lx_, index_, frame, frame_, host_);
  if (r != 1 || frame_.Width() != header_.width || frame_.Height() != header_.height) return false;
  if (o_.eightBit) frame_.SetPixelFormat(pf8bit);
  if (o_.showCaption) drawCustomInfo(frame_, caption_);
  return true;
}

bool LxToAviWriter::writeSample(TBitmap& bitmap) {
  FrameDib dib;
  if (!dib.make(bitmap, bits_)) return false;
  Application->ProcessMessages();
  // A raw sample is a whole picture; a codec sets its own key flags.
  const DWORD flags = o_.compress ? 0 : AVIIF_KEYFRAME;
  if (AVIStreamWrite(avi_.video, sample_, 1, dib.bits(), dib.imageSize(), flags, nullptr, nullptr) != 0)
    return false;
  ++sample_;
  return true;
}

// The m - 1 samples after frame n in which only its cursor moves on towards
// frame n + 1's position (held for a while after a mouse event). The frame
// bitmap holds frame n without its cursor.
bool LxToAviWriter::writeInBetweens(int frame) {
  LxCursorAt from, to;
  from.shown = readLxFrameCursorPos(lx_, index_, frame, from.x, from.y);
  to.shown = readLxFrameCursorPos(lx_, index_, frame + 1, to.x, to.y);
  TIcon icon;
  if (!readLxFrameCursor(lx_, index_, frame, icon)) from.shown = false;
  const int hold = lxAviHoldCount(mouse_, frame, o_.expansion);
  for (int i = 1; i < o_.expansion; ++i) {
    between_.Assign(frame_);
    const LxCursorAt at = lxAviInBetweenCursor(from, to, i, o_.expansion, hold);
    if (at.shown) drawCursorIcon(between_, icon, at.x, at.y);
    if (!writeSample(between_)) return false;
  }
  return true;
}

LxToAviResult LxToAviWriter::copySound() {
  switch (side_.state()) {
    case AviSoundCopy::NotAsked: return LxToAviResult::Done;
    case AviSoundCopy::Missing:
      host_.showMessage(AnsiString("没有找到声音文件") + o_.soundFile);
      return LxToAviResult::Done;
    case AviSoundCopy::Unreadable:
      host_.showMessage(AnsiString("打开声音文件失败,") + o_.soundFile);
      return LxToAviResult::Done;
    case AviSoundCopy::Ready: break;
  }
  switch (side_.copy(avi_)) {
    case AviSoundCopy::Copied::Done: return LxToAviResult::Done;
    case AviSoundCopy::Copied::Stopped: return LxToAviResult::Stopped;
    case AviSoundCopy::Copied::Failed: break;
  }
  return fail(kAviFailed);
}

LxToAviResult LxToAviWriter::fail(const char* message) {
  host_.showMessage(message);
  avi_.release();
  if (created_) DeleteFile(path_);
  created_ = false;
  return LxToAviResult::Failed;
}

LxToAviResult LxToAviWriter::run() {
  frames_ = header_.frameCount < index_.Count() ? header_.frameCount : index_.Count();
  if (frames_ < 1 || header_.width <= 0 || header_.height <= 0 || o_.framesPerSecond < 1 || o_.expansion < 1)
    return fail(kAviFailed);
  // Frame 0 first: a recording that cannot be read makes no file.
  if (!render(0, true)) return fail(kAviFailed);
  bits_ = frame_.PixelFormat() == pf8bit ? 8 : 16;
  FrameDib first;
  if (!first.make(frame_, bits_)) return fail(kAviFailed);

  if (AVIFileOpenW(&avi_.file, Cp936ToWide(path_).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) !=
      0) {
    avi_.file = nullptr;
    return fail("创建AVI文件失败");
  }
  created_ = true;

  AVISTREAMINFOW info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = DWORD(lxAviStreamRate(o_.framesPerSecond, o_.expansion));
  info.dwSuggestedBufferSize = DWORD(first.imageSize());
  info.dwQuality = DWORD(-1);
  SetRect(&info.rcFrame, 0, 0, header_.width, header_.height);
  PAVISTREAM plain = nullptr;
  if (AVIFileCreateStreamW(avi_.file, &plain, &info) != 0) return fail(kAviFailed);
  if (o_.compress) {
    AVICOMPRESSOPTIONS options{};
    LPAVICOMPRESSOPTIONS list[1] = {&options};
    if (!AVISaveOptions(static_cast<HWND>(o_.ownerWindow), 0, 1, &plain, list)) {
      AVISaveOptionsFree(1, list);
      AVIStreamRelease(plain);
      avi_.release();
      DeleteFile(path_);
      created_ = false;
      return LxToAviResult::CodecCancelled;
    }
    options.dwKeyFrameEvery = DWORD(o_.keyFrameEvery > 0 ? o_.keyFrameEvery : 1);
    options.dwFlags = AVICOMPRESSF_KEYFRAMES;
    const bool made = AVIMakeCompressedStream(&avi_.video, plain, &options, nullptr) == 0;
    if (!made) avi_.video = nullptr;
    AVISaveOptionsFree(1, list);
    AVIStreamRelease(plain);  // the compressed stream holds its own reference
    if (!made) return fail("未能创建压缩流,生成AVI失败");
  } else {
    avi_.video = plain;
  }
  // A codec that cannot take pictures of this depth refuses the format.
  if (AVIStreamSetFormat(avi_.video, 0, first.format(), first.formatSize()) != 0)
    return fail(o_.compress ? kCodecUnsupported : kAviFailed);

  if (o_.withSound) side_.open(o_.soundFile, avi_);
  if (!side_.createStream(avi_)) return fail(kAviFailed);

  showWaitForm(lxAviFramesLabel(frames_), frames_ - 1);
  bool stopped = false;
  try {
    for (int n = 0; n < frames_ && !stopped; ++n) {
      if (WaitForm) WaitForm->Label1->SetCaption(lxAviFrameLabel(frames_, n));
      if (!waitFormStep(n)) {
        stopped = true;
        break;
      }
      if (!render(n, true)) return fail(kAviFailed);
      if (!writeSample(frame_)) return fail(o_.compress ? kCodecUnsupported : kAviFailed);
      if (n < frames_ - 1 && o_.expansion > 1) {
        if (!render(n, false)) return fail(kAviFailed);
        if (!writeInBetweens(n)) return fail(o_.compress ? kCodecUnsupported : kAviFailed);
      }
    }
  } catch (const Exception&) {
    return fail(kAviFailed);
  } catch (const std::exception&) {
    return fail(kAviFailed);
  }

  LxToAviResult result = stopped ? LxToAviResult::Stopped : copySound();
  if (result == LxToAviResult::Failed) return result;
  avi_.release();
  if (!side_.finishLength(path_)) return fail(kAviFailed);
  // Stopped before any sound was copied: the sound stream, made before the
  // first picture as the platform needs it, stays empty and goes. Should it
  // stay, the pictures written are still a whole AVI.
  if (result == LxToAviResult::Stopped) side_.dropUnfilled(path_);
  return result;
}

}  // namespace

LxToAviResult writeAviFromLx(TStream& lx, const LxHeader& header, const TStringList& frameIndex,
                             const TStringList& mouseList, const AnsiString& aviPath,
                             const LxToAviOptions& options, FormatsHost& host) {
  LxToAviResult result;
  {
    LxToAviWriter writer(lx, header, frameIndex, mouseList, aviPath, options, host);
    result = writer.run();
  }
  renewWaitForm();
  return result;
}
