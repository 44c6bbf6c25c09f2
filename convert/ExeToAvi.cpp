// The samples of an AVI made from an EXE recording (see ExeToAvi.h).
#include "ExeToAvi.h"

#include <cstring>

#include "BmpHeader.h"
#include "LxFile.h"
#include "LxToAviPlan.h"
#include "SysUtils.h"

// E.g. msPerFrame 40, expansion 2: 2000 % 40 is 0, giving scale 1, rate 50. msPerFrame 30,
// expansion 1: 1000 % 30 is not 0, giving scale 30, rate 1000, that is 1000/30 samples a second.
// The cap of 1000 keeps expansion x 1000 well inside uint32_t.
bool exeAviRate(int msPerFrame, int expansion, ExeAviRate& r) {
  if (msPerFrame < 1 || expansion < 1 || expansion > 1000) return false;
  const uint32_t perSecond = uint32_t(expansion) * 1000;
  if (perSecond % uint32_t(msPerFrame) == 0) {
    r.scale = 1;
    r.rate = perSecond / uint32_t(msPerFrame);
  } else {
    r.scale = uint32_t(msPerFrame);
    r.rate = perSecond;
  }
  return true;
}

int64_t exeAviSampleCount(int frameCount, int expansion) { return lxAviSampleCount(frameCount, expansion); }

ExeAviCursor exeAviInBetween(const ExeAviCursor& current, const ExeAviCursor& next, int g, int expansion,
                             int hold) {
  // The cursor stays at current when either end is the hidden (-1000, -1000) position, while g is
  // still within the hold, or when there are no in-between samples; this keeps it from sliding in
  // from or out to the hidden spot.
  if (!current.shown() || !next.shown() || g <= hold || expansion < 2) return current;
  ExeAviCursor at;
  // E.g. current.x 10, next.x 30, expansion 4: g 1 gives 15, g 3 gives 25.
  at.x = current.x + (next.x - current.x) * float(g) / float(expansion);
  at.y = current.y + (next.y - current.y) * float(g) / float(expansion);
  return at;
}

bool makeAviDib(const TBitmap& picture, int bitsPerPixel, AviDib& dib) {
  if (picture.Empty() || (bitsPerPixel != 8 && bitsPerPixel != 16)) return false;
  const int w = picture.Width(), h = picture.Height();
  BmpInfo info = BmpInfo::plain(w, h, bitsPerPixel);
  info.sizeImage = info.imageBytes();
  if (bitsPerPixel == 8) info.clrUsed = 256;
  // The header and the colour table are zero-filled together, so the fourth byte of each palette
  // entry stays 0, and so do any entries past a short palette.
  dib.format.assign(BmpInfo::kSize + info.tableBytes(), 0);
  info.store(dib.format.data());
  dib.bits.resize(info.imageBytes());
  const uint32_t stride = info.stride();

  if (bitsPerPixel == 8) {
    const TBitmap* eight = &picture;
    TBitmap converted;
    // A picture that is not already 8 bits is converted on a copy; the caller's bitmap is left
    // untouched.
    if (picture.PixelFormat() != pf8bit) {
      converted.Assign(picture);
      converted.SetPixelFormat(pf8bit);
      eight = &converted;
    }
    const std::vector<uint32_t>& palette = eight->Palette();
    for (std::size_t i = 0; i < 256 && i < palette.size(); ++i) {
      uint8_t* e = dib.format.data() + BmpInfo::kSize + 4 * i;
      // Palette entries are read as 0x00RRGGBB, so blue is the low byte, as the DIB table wants it
      // first.
      e[0] = uint8_t(palette[i]);        // blue
      e[1] = uint8_t(palette[i] >> 8);   // green
      e[2] = uint8_t(palette[i] >> 16);  // red
    }
    for (int y = 0; y < h; ++y)
      std::memcpy(dib.bits.data() + std::size_t(h - 1 - y) * stride, eight->ScanLine(y), std::size_t(w));
    return true;
  }

  // 16 bits, 5-5-5, as the platform's own conversion gives them.
  const TPixelFormat pf = picture.PixelFormat();
  const std::vector<uint32_t>* palette = pf == pf8bit ? &picture.Palette() : nullptr;
  auto from888 = [](uint32_t r, uint32_t g, uint32_t b) {
    // Keeps the top 5 bits of each channel, red in bits 10 to 14; e.g. red 200 becomes 25.
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
  };
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = picture.ScanLine(y);
    uint8_t* d = dib.bits.data() + std::size_t(h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      uint16_t v;
      switch (pf) {
        case pf16bit: {
          const uint16_t p = uint16_t(s[2 * x] | s[2 * x + 1] << 8);
          // The source is 5-6-5: shifting right by one and masking 0x7FE0 moves red and green down
          // and drops green's lowest bit, while blue is kept. E.g. 0xFFFF becomes 0x7FFF.
          v = uint16_t((p >> 1) & 0x7FE0) | (p & 0x1F);
          break;
        }
        case pf15bit: v = uint16_t((s[2 * x] | s[2 * x + 1] << 8) & 0x7FFF); break;
        case pf8bit: {
          // An index past the end of the palette gives black instead of reading out of range.
          const uint32_t c = s[x] < palette->size() ? (*palette)[s[x]] : 0;
          v = from888((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
          break;
        }
        case pf24bit: v = from888(s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;
        // Any other format is read as 4 bytes a pixel in blue-green-red order, with the fourth
        // byte ignored.
        default: v = from888(s[4 * x + 2], s[4 * x + 1], s[4 * x]); break;
      }
      d[2 * x] = uint8_t(v);
      d[2 * x + 1] = uint8_t(v >> 8);
    }
  }
  return true;
}

ExeAviSamples::ExeAviSamples(ExeRecording& recording, int expansion, const TStringList& mouseList,
                             ExeAviPainter* painter, FormatsHost& host)
    : rec_(recording), expansion_(expansion < 1 ? 1 : expansion), mouse_(mouseList), painter_(painter),
      replay_(recording, host) {}

void ExeAviSamples::drawCursor(const ExeAviCursor& at) {
  // Nothing is drawn unless the header says the recording has cursors and an icon has been read.
  if (rec_.header.hasCursor != 1 || iconBytes_.empty()) return;
  // Truncated towards zero; a cursor at (-1000, -1000) falls off the picture.
  drawCursorIcon(output_, icon_, int(at.x), int(at.y));
}

bool ExeAviSamples::first() {
  if (!replay_.next()) return false;
  if (painter_) painter_->caption(replay_.picture());
  const ExeFrame& f = replay_.frame();
  current_.x = float(f.cursorX);
  current_.y = float(f.cursorY);
  // The icon bytes are kept so that frame() rebuilds icon_ only when a later frame's icon differs.
  iconBytes_ = replay_.icon();
  icon_.SetBytes(iconBytes_);
  output_.Assign(replay_.picture());
  drawCursor(current_);
  return true;
}

bool ExeAviSamples::frame(int d, const std::function<bool(TBitmap&)>& emit) {
  if (!replay_.read()) return false;
  const ExeFrame& f = replay_.frame();
  ExeAviCursor next;
  next.x = float(f.cursorX);
  next.y = float(f.cursorY);
  if (expansion_ > 1) {
    // In-between samples up to g = hold keep the cursor at current_; the hold comes from the mouse
    // list for frame d.
    const int hold = lxAviHoldCount(mouse_, d, expansion_);
    for (int g = 1; g < expansion_; ++g) {
      // apply() has not run yet, so replay_.picture() is still frame d - 1. It is copied afresh
      // for each sample because the previous cursor was drawn onto output_.
      output_.Assign(replay_.picture());
      drawCursor(exeAviInBetween(current_, next, g, expansion_, hold));
      if (!emit(output_)) return false;
    }
  }
  // Only after the in-betweens are the frame's updates applied, and then the caption is drawn; the
  // cursor goes on last, onto the copy.
  if (!replay_.apply()) return false;
  if (painter_) painter_->caption(replay_.picture());
  current_ = next;
  if (replay_.icon() != iconBytes_) {
    iconBytes_ = replay_.icon();
    icon_.SetBytes(iconBytes_);
  }
  output_.Assign(replay_.picture());
  drawCursor(current_);
  return emit(output_);
}

AnsiString aviCompressorRefusal(const AviCompressorFacts& f) {
  const AnsiString who = "压缩程序“" + f.name + "”";
  // Checked in this order: a compressor that takes no picture at all, then one that would take 8
  // bits when the pictures are not 8 bits, then one that refuses this depth, and last one that
  // refuses the key-frame spacing.
  if (!f.compresses) return who + "不能压缩图像";
  const AnsiString depth = f.bitsPerPixel == 8 ? AnsiString("256色") : IntToStr(f.bitsPerPixel) + "位";
  if (!f.takesPicture && f.takes8Bit && f.bitsPerPixel != 8)
    return who + "不能压缩" + depth + "的图像,请在“颜色设置”中选择“256色”";
  if (!f.takesPicture) return who + "不能压缩" + depth + "的图像";
  return who + "不能按每" + IntToStr(f.keyFrameEvery) + "帧一个关键帧压缩";
}
