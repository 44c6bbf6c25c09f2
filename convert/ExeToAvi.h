// The pictures of an AVI made from a single-section self-playing EXE
// recording (TEXE2AVIForm), apart from the AVIFile calls
// (shell/tools/ExeToAvi_win.cpp): the stream's scale and rate, which samples
// there are, where the cursor stands in each, every sample as a
// device-independent bitmap, and how a compressor that refuses them is
// told. Portable.
//
// Samples: frame 0, then for each frame D >= 1 the e - 1 in-between samples
// that repeat frame D - 1's picture while only the cursor moves from D - 1's
// position towards D's, then frame D itself: 1 + (frameCount - 1) x e in
// all, at e x 1000 / msPerFrame samples a second, so a recorded frame lasts
// msPerFrame in the AVI as in the recording. A mouse event of frame D holds
// the cursor at D - 1's position for the first e / 2 in-between samples
// before D. The custom caption is drawn onto the picture after each frame's
// updates (the caller's painter: GDI text on Windows), the cursor onto each
// sample.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Classes.h"
#include "ExeContainer.h"
#include "ExeFrames.h"
#include "Graphics.h"
#include "Host.h"

struct ExeAviRate {
  uint32_t scale = 0, rate = 0;
};
// scale msPerFrame and rate e x 1000, or scale 1 and rate e x 1000 /
// msPerFrame when that divides; false for msPerFrame or e below 1 (a
// damaged recording would divide by zero).
bool exeAviRate(int msPerFrame, int expansion, ExeAviRate& rate);
int64_t exeAviSampleCount(int frameCount, int expansion);

struct ExeAviCursor {
  float x = 0, y = 0;
  bool shown() const { return !(x == -1000.0f && y == -1000.0f); }
};
// Where in-between sample g (1 .. e - 1) before a frame draws the cursor:
// at current + (next - current) x g / e when neither position is the
// hidden one and g is past hold, else at current. The drawing truncates
// towards zero.
ExeAviCursor exeAviInBetween(const ExeAviCursor& current, const ExeAviCursor& next, int g, int expansion,
                             int hold);

// What the platform draws on a picture: the custom caption (GDI text on
// Windows). The cursor is drawn by the samples themselves.
class ExeAviPainter {
public:
  virtual ~ExeAviPainter() = default;
  // The recording's caption, before its first picture.
  virtual void prepare(const CustomCaption& caption) = 0;
  virtual void caption(TBitmap& picture) = 0;
};

// A sample as the AVI takes it: the 40-byte BITMAPINFOHEADER (BI_RGB),
// the colour table for 8 bits, and the bits bottom-up in rows padded to 4
// bytes; 16 bits are 5-5-5.
struct AviDib {
  std::vector<uint8_t> format;  // header and colour table
  std::vector<uint8_t> bits;
};
// The picture at 8 or 16 bits per pixel; pictures of other depths are
// converted (towards 8 bits through the framework's palette).
bool makeAviDib(const TBitmap& picture, int bitsPerPixel, AviDib& dib);

// What the platform says of the compressor the user chose when it would
// not make the compressed stream or not take its first picture.
struct AviCompressorFacts {
  AnsiString name;            // its description, else its four-character code
  int bitsPerPixel = 16;      // of the pictures ("256色": 8)
  int keyFrameEvery = 100;    // what the stream asks of it
  bool compresses = false;    // opens to compress and takes some picture of this size
  bool takesPicture = false;  // takes the pictures as they are
  bool takes8Bit = false;     // would take them at 8 bits
};
// Why: "压缩程序“name”不能压缩图像" (it takes no picture: a decoder),
// "…不能压缩16位的图像,请在“颜色设置”中选择“256色”" (when 8 bits would
// do), "…不能压缩16位的图像" or "…不能压缩256色的图像", or, for pictures it
// takes, "…不能按每100帧一个关键帧压缩".
AnsiString aviCompressorRefusal(const AviCompressorFacts& facts);

// Walks the recording and hands out its samples in order.
class ExeAviSamples {
public:
  // recording freshly opened; mouseList its lines (the holds); painter may be null.
  ExeAviSamples(ExeRecording& recording, int expansion, const TStringList& mouseList, ExeAviPainter* painter,
                FormatsHost& host);

  // Frame 0's sample into output(); false on damage.
  bool first();
  // The samples before frame D (1 .. frameCount - 1) and frame D's own, in
  // order, each handed to emit as output(); false on damage or when emit
  // returns false.
  bool frame(int d, const std::function<bool(TBitmap&)>& emit);
  TBitmap& output() { return output_; }

private:
  void drawCursor(const ExeAviCursor& at);

  ExeRecording& rec_;
  int expansion_;
  const TStringList& mouse_;
  ExeAviPainter* painter_;
  ExeFrameReplay replay_;
  TBitmap output_;
  TIcon icon_;
  std::vector<uint8_t> iconBytes_;
  ExeAviCursor current_;
};
