// The EXE generator's core (see ExeFromLx.h). Two pictures are kept, the
// previous frame and the current one, in the recording's own pixel format;
// each frame record is built in a memory stream and appended whole, so the
// output sees one write per frame.
#include "ExeFromLx.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <vector>

#include "ByteReader.h"
#include "ByteSource.h"
#include "ChangedRegions.h"
#include "ExeContainer.h"
#include "FrameCodec.h"
#include "Jpeg.h"
#include "RowScan.h"
#include "SoundTrack.h"
#include "SysUtils.h"

namespace {

// Forwards to the caller's host and notes whether anything was said, so a
// damaged frame is reported once: by the decoder, or else here.
class NotingHost : public FormatsHost {
public:
  explicit NotingHost(FormatsHost& to) : to_(to) {}
  void showMessage(const AnsiString& text) override {
    said = true;
    to_.showMessage(text);
  }
  bool progress(int percent) override { return to_.progress(percent); }
  bool said = false;

private:
  FormatsHost& to_;
};

struct Failure {};  // a damaged recording or a failed encoder: the run stops

void putInt(TStream& s, int32_t v) {
  uint8_t b[4];
  putI32(b, v);
  s.WriteBuffer(b, 4);
}

// The picture in the work format (a copy when it already has it; an 8-bit
// picture keeps its own colour table).
void toWorkFormat(const TBitmap& src, TBitmap& work, TPixelFormat format) {
  work.Assign(src);
  if (work.PixelFormat() != format) work.SetPixelFormat(format);
}

class Generator {
public:
  Generator(TStream& lx, const LxHeader& header, const TStringList& index,
            const ExeFromLxOptions& options, TStream& out, NotingHost& host)
      : lx_(lx), header_(header), index_(index), options_(options), out_(out), host_(host) {}

  ExeFromLxResult run(const TStringList& mouseList, const ExeFrameProgress& progress);

private:
  void readFrame(int n, TBitmap& picture, bool& held);
  void decodePicture(const LxFrameRecord& r, TBitmap& picture);
  void cursorBlock(bool fullIcon);
  void wholeImage(const TBitmap& picture);
  void regionImage(const TBitmap& picture, const ChangedRect& r);
  void encode(const TBitmap& picture);
  void flushRecord();

  TStream& lx_;
  const LxHeader& header_;
  const TStringList& index_;
  const ExeFromLxOptions& options_;
  TStream& out_;
  NotingHost& host_;
  int64_t start_ = 0;  // H
  TMemoryStream record_;
  TBitmap work_, region_;
  int64_t lastOffset_ = -1;
  int32_t cursorX_ = kNoCursorPos, cursorY_ = kNoCursorPos;
  std::vector<uint8_t> icon_, lastIcon_;
  std::vector<uint8_t> image_;
  FrameImageDecoder decoder_;
};

// A frame's picture. The buffers stay from one frame to the next, and a
// picture of the shape the bitmap already has (the frames of a recording
// all have one) is copied straight into it: a 1024 x 768 frame then costs
// one inflate and one copy, not a round of allocations. Any other picture
// goes through the bitmap class's own reader.
void Generator::decodePicture(const LxFrameRecord& r, TBitmap& picture) {
  image_.resize(std::size_t(r.imageLength));
  lx_.Seek(r.imagePos, soFromBeginning);
  if (r.imageLength > 0) lx_.ReadBuffer(image_.data(), r.imageLength);
  if (decoder_.decode(image_.data(), image_.size(), 3, host_) != 1) throw Failure();
  const std::vector<uint8_t>& bmp = decoder_.bmp();
  BmpShape shape;
  if (!readBmpShape(bmp.data(), bmp.size(), shape) || shape.needed > bmp.size()) throw Failure();
  const uint32_t compression = getU32(bmp.data() + 30);
  const bool is565 = shape.bitCount == 16 && compression == 3 && shape.pixelOffset >= 66 &&
                     getU32(bmp.data() + 54) == 0xF800 && getU32(bmp.data() + 58) == 0x07E0 &&
                     getU32(bmp.data() + 62) == 0x001F;
  const bool is24 = shape.bitCount == 24 && compression == 0;
  if (shape.width == picture.Width() && shape.height == picture.Height() &&
      ((is565 && picture.PixelFormat() == pf16bit) || (is24 && picture.PixelFormat() == pf24bit)) &&
      int64_t(shape.stride) == picture.Stride()) {
    std::memcpy(picture.Bits(), bmp.data() + shape.pixelOffset,
                std::size_t(shape.stride) * std::size_t(shape.height));
    return;
  }
  TMemoryStream s;
  s.WriteBuffer(bmp.data(), int(bmp.size()));
  s.SetPosition(0);
  picture.LoadFromStream(s);
}

// Frame n's record: cursor position and icon (kept from the frame before
// when the record has none), and its picture unless the index line repeats
// the previous record (a held frame: the picture is the one before).
void Generator::readFrame(int n, TBitmap& picture, bool& held) {
  LxFrameRecord r;
  if (readLxFrameRecord(lx_, index_, n, r) != 1) throw Failure();
  if (r.hasCursor) {
    cursorX_ = r.cursorX;
    cursorY_ = r.cursorY;
    if (r.iconLength > 0) {
      icon_.resize(std::size_t(r.iconLength));
      lx_.Seek(r.iconPos, soFromBeginning);
      lx_.ReadBuffer(icon_.data(), r.iconLength);
    }
  }
  held = r.offset == lastOffset_;
  if (held) return;
  lastOffset_ = r.offset;
  decodePicture(r, picture);
  const int bpp = picture.BitsPerPixel();
  if (picture.Width() != header_.width || picture.Height() != header_.height ||
      (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
    throw Failure();
}

void Generator::cursorBlock(bool fullIcon) {
  if (header_.hasCursor != 1) return;
  putInt(record_, cursorX_);
  putInt(record_, cursorY_);
  if (fullIcon || framesDiffer(icon_.data(), icon_.size(), lastIcon_.data(), lastIcon_.size())) {
    putInt(record_, int32_t(icon_.size()));
    if (!icon_.empty()) record_.WriteBuffer(icon_.data(), int(icon_.size()));
    lastIcon_ = icon_;
  } else {
    putInt(record_, 0);
  }
}

void Generator::encode(const TBitmap& picture) {
  if (options_.playSettings.imageCodec == 0) {
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    const std::vector<uint8_t>& data = jpeg.Data();
    putInt(record_, int32_t(data.size()));
    record_.WriteBuffer(data.data(), int(data.size()));
    return;
  }
  if (encodeFrameImage(picture, record_, options_.playSettings.imageCodec, host_) != 1) throw Failure();
}

void Generator::wholeImage(const TBitmap& picture) {
  if (options_.playSettings.imageCodec == 0) return encode(picture);
  toWorkFormat(picture, work_, options_.workFormat);
  encode(work_);
}

// The rectangle as stored, which may reach outside the picture: the part
// inside is copied to its place in the image, the rest is left black (a
// player clips it away).
void Generator::regionImage(const TBitmap& picture, const ChangedRect& r) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int bytes = picture.BitsPerPixel() / 8;
  region_.SetPixelFormat(picture.PixelFormat());
  region_.SetSize(w, h);
  if (picture.PixelFormat() == pf8bit) region_.Palette() = picture.Palette();
  const int x0 = std::max(0, r.left), x1 = std::min(picture.Width(), r.right);
  const int y0 = std::max(0, r.top), y1 = std::min(picture.Height(), r.bottom);
  if (x0 != r.left || y0 != r.top || x1 != r.right || y1 != r.bottom)
    std::memset(region_.Bits(), 0, std::size_t(region_.Stride()) * std::size_t(h));
  for (int y = y0; y < y1; ++y)
    std::memcpy(region_.ScanLine(y - r.top) + std::size_t(x0 - r.left) * bytes,
                picture.ScanLine(y) + std::size_t(x0) * bytes, std::size_t(x1 - x0) * bytes);
  if (region_.PixelFormat() != options_.workFormat) region_.SetPixelFormat(options_.workFormat);
  encode(region_);
}

void Generator::flushRecord() {
  const std::vector<uint8_t>& b = record_.Bytes();
  if (!b.empty()) out_.WriteBuffer(b.data(), int(b.size()));
  record_.SetSize(0);
  record_.SetPosition(0);
}

ExeFromLxResult Generator::run(const TStringList& mouseList, const ExeFrameProgress& progress) {
  ExeFromLxResult result;
  start_ = out_.Position();
  const int frames = header_.frameCount;
  const int k = options_.keyFrameInterval;
  const int codec = options_.playSettings.imageCodec;
  const bool work8 = options_.workFormat == pf8bit;
  if (k < 1 || codec < 0 || codec > 3 || (!work8 && options_.workFormat != pf16bit)) {
    host_.showMessage("输出设置不正确");
    return result;
  }
  if (header_.width <= 0 || header_.height <= 0 || header_.width > 32768 ||
      header_.height > 32768 || frames < 1 || frames > index_.Count())
    throw Failure();

  LxHeader head = header_;
  head.msPerFrame = options_.msPerFrame;
  StreamSink sink(out_);
  if (!writeExePictureLead(sink, head, options_.caption)) throw Failure();

  TStringList keyFrames;
  TBitmap pictures[2];
  TBitmap* prev = &pictures[0];
  TBitmap* cur = &pictures[1];
  bool held = false;
  keyFrames.Add("0");
  keyFrames.Add(IntToStr(out_.Position() - start_));
  readFrame(0, *prev, held);
  cursorBlock(true);
  wholeImage(*prev);
  putInt(record_, 0);
  flushRecord();
  int written = 1;

  std::vector<ChangedRect> rects;
  for (int n = 1; n < frames; ++n) {
    if (progress && !progress(n, frames)) {
      result.status = ExeFromLxStatus::Cancelled;
      break;
    }
    readFrame(n, *cur, held);
    const TBitmap& picture = held ? *prev : *cur;
    if (!held && picture.PixelFormat() != prev->PixelFormat()) throw Failure();
    const int unit = picture.BitsPerPixel() / 8;
    const bool key = n % k == 0 || (unit == 1 && codec == 0);
    if (key) {
      keyFrames.Add(IntToStr(n));
      keyFrames.Add(IntToStr(out_.Position() - start_));
      cursorBlock(true);
      for (int32_t v : {int32_t(n), 0, 0, int32_t(picture.Width()), int32_t(picture.Height())})
        putInt(record_, v);
      wholeImage(picture);
    } else {
      cursorBlock(false);
      rects.clear();
      // 8-bit frames carry their own colour tables: when it changes, every
      // pixel may have, whatever its index.
      if (!held && unit == 1 && cur->Palette() != prev->Palette())
        rects.push_back(ChangedRect{0, 0, header_.width, header_.height});
      else if (!held)
        scanChangedRows(prev->ScanLine(0), cur->ScanLine(0), -std::ptrdiff_t(cur->Stride()),
                        header_.width, header_.height, unit, rects);
      for (const ChangedRect& r : rects) {
        for (int32_t v : {int32_t(n), r.left, r.top, r.right, r.bottom}) putInt(record_, v);
        regionImage(picture, r);
      }
    }
    putInt(record_, -n);
    flushRecord();
    written = n + 1;
    if (!held) std::swap(prev, cur);
  }

  // A cancelled run stores the frames it holds, so that players and tools
  // never look for frames that are not there.
  const int64_t end = out_.Position();
  out_.Seek(start_ + 12, soFromBeginning);
  putInt(out_, written);
  out_.Seek(end, soFromBeginning);
  if (!writeExeTail(sink, mouseList.Text().str(), keyFrames.Text().str(), options_.playSettings,
                    options_.trailer))
    throw Failure();
  if (result.status != ExeFromLxStatus::Cancelled) result.status = ExeFromLxStatus::Done;
  result.framesWritten = written;
  return result;
}

}  // namespace

int exeMsPerFrame(double rate) {
  if (!(rate > 0)) return 0;
  return int(std::trunc(1000.0 / rate));
}

AnsiString exeFrameLabel(int frameCount, int frame) {
  AnsiString s = AnsiString("共") + IntToStr(frameCount) + "帧";
  if (frame >= 1) s = s + ",正在处理第" + IntToStr(frame + 1) + "帧";
  return s;
}

ExeFromLxResult generateExeFromLx(TStream& lx, const LxHeader& header, const TStringList& frameIndex,
                                  const TStringList& mouseList, const ExeFromLxOptions& options,
                                  TStream& out, FormatsHost& host, const ExeFrameProgress& progress) {
  NotingHost noting(host);
  const int64_t start = out.Position();
  bool damaged = false;
  try {
    Generator g(lx, header, frameIndex, options, out, noting);
    ExeFromLxResult r = g.run(mouseList, progress);
    if (r.status != ExeFromLxStatus::Failed) return r;
  } catch (const Failure&) {
    damaged = true;
  } catch (const Exception&) {  // a stream that would not read or write
    damaged = true;
  } catch (const std::exception&) {  // a damaged size asking for more memory than there is
    damaged = true;
  }
  if (damaged && !noting.said) host.showMessage("录像文件已损坏");
  try {
    out.SetSize(start);
    out.Seek(start, soFromBeginning);
  } catch (const Exception&) {
  }
  return ExeFromLxResult();
}

int writeExeSoundHead(TStream& out, const AnsiString& wavPath, int soundCodec, FormatsHost& host,
                      int64_t& pictureStart) {
  const int64_t s = out.Position();
  putInt(out, 0);
  pictureStart = s + 4;
  if (wavPath.IsEmpty() || !FileExists(wavPath)) return 1;
  const int r = packSoundTrack(out, wavPath, soundCodec, host);
  if (r == -1) host.showMessage("压缩声音文件失败");
  if (r < 0) return r;
  pictureStart = out.Position();
  if (pictureStart > INT32_MAX) {
    host.showMessage("压缩声音文件失败");
    return -1;
  }
  out.Seek(s, soFromBeginning);
  putInt(out, int32_t(pictureStart));
  out.Seek(pictureStart, soFromBeginning);
  return 1;
}
