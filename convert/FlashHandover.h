// The files the Flash export hands to the SWF maker (fenwa.exe): the
// pictures "lsflash.tmp" (the recording's frames as whole BMP pictures and
// changed regions, with its cursor as 8-bit indexed pictures and its mouse
// events), the job settings "lsflash.set" with the custom caption as a
// picture, the loading and control bars "lsflashkzt.set" (SWF tags made at
// build time by data/make_control_bars.py), and the clean-up of the sound
// temporaries. Portable: the caption's text is drawn by the caller's
// renderer (GDI on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "ExeLayout.h"
#include "Graphics.h"
#include "Host.h"
#include "System.h"

// ---- pictures ---------------------------------------------------------------------

// In place: the rows in reverse order and, for 16 and 32 bits per pixel, the
// bytes of every pixel reversed. Rows are ((bits x width + 31) / 32) x 4
// bytes; nothing happens when the buffer (size bytes) is shorter than
// height rows.
void flipRowsBigEndian(int bitsPerPixel, uint8_t* pixels, std::size_t size, int width, int height);
// The zlib (level 9) size of a BMP file's pixels; with flip the rows run
// top to bottom and every pixel is stored high byte first. 10,000 when the
// BMP is damaged or compression fails.
int regionPackedSize(const std::vector<uint8_t>& bmp, bool flip);

constexpr std::size_t kFlashCursorBitmapSize = 2102;
// A 32 x 32 cursor as a BMP file with 8-bit indices: the first black palette
// entry is the transparent one (alpha 0), every other entry has alpha 255;
// an opaque pixel that would take the transparent entry takes another black
// entry instead, made (1, 1, 1) at the first unused index (111 when all are
// used) when the palette has none. `transparent` holds 1024 flags, top row
// first; `colour` is a 32 x 32 8-bit picture.
void indexedCursorBitmap(const bool* transparent, const TBitmap& colour, uint8_t* out);
// The same from a cursor icon as recordings store it (.ico bytes, first
// image; 1-, 4-, 8-, 24- or 32-bit with its mask, drawn at the top left of
// 32 x 32, the colours brought to the framework's 8-bit palette). False when
// the bytes are no such icon.
bool cursorToIndexedBitmap(const uint8_t* ico, std::size_t size, uint8_t* out);

// "lsflash.tmp": int32 dataStartWord, the picture part's 160 leading bytes,
// frame 0 as a whole BMP picture, frames 1 .. n - 1 as the regions that
// changed (each an even number of pixels wide, grown in 20-pixel steps while
// its pixels pack below 60 bytes), each after its cursor block; the mouse
// events; the playback settings (image codec at most 1) and the trailer.
// Pictures below 16 bits (8-bit recordings) are decoded onto a 16-bit
// working picture, so every later frame has its regions; 16-bit pictures are
// written as 5-5-5.
struct FlashPicturesResult {
  int status = 0;    // 1 written, -1 cancelled, 0 the recording is damaged or a write failed
  int pictures = 0;  // whole pictures and regions written
};
// progress(n) before frame n (1 .. frameCount - 1); false cancels.
FlashPicturesResult writeFlashPictures(ByteSource& recording, ByteSink& out, FormatsHost& host,
                                       const std::function<bool(int frame)>& progress);
// More pictures than the maker takes.
constexpr int kMaxFlashPictures = 10000;

// ---- lsflash.set ------------------------------------------------------------------

struct FlashJobSettings {
  AnsiString tempFolder;  // ends in a separator
  AnsiString outputPath;  // the SWF
  int32_t soundMode = 0;  // 0 none, 1 event sounds, 2 MP3 stream
  int32_t autoExpand = 0;
  int32_t expandFactor = 1;
  int32_t notOriginalSize = 0;
  int32_t loop = 0;
  int32_t bars = 0;       // 2 loading and control bar, 1 loading bar, 0 none
};

// The custom caption drawn for the maker: width x height pixels, top row
// first, each 0x00RRGGBB, the text in `textColour` on `background`.
struct CaptionPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
class CaptionRenderer {
public:
  virtual ~CaptionRenderer() = default;
  // Draws the caption's text at (0, 0) in its font and colour on a picture
  // of its extent filled with background; false when nothing can be drawn.
  virtual bool render(const CustomCaption& caption, uint32_t background, CaptionPicture& out) = 0;
};
// The caption block: int32 0 without a text; else the rectangle (x, y, x +
// width, y + height), int32 width x height x 4, and the rows bottom row
// first as blue, green, red, alpha: 255 for the font colour, 0 for the
// background, 128 between. The background is black unless the font is
// black, then white, so that a black caption is not an opaque box.
std::vector<uint8_t> flashCaptionBlock(const CustomCaption& caption, CaptionRenderer& renderer);
// The whole file: the two 1024-byte texts, the six int32 and the caption
// block. False when a text does not fit its field.
bool flashJobSettingsBytes(const FlashJobSettings& s, const std::vector<uint8_t>& captionBlock,
                           std::vector<uint8_t>& out);
// Deletes the file, then writes it whole (never half a file); false when
// it cannot be written.
bool writeFlashJobSettings(const AnsiString& path, const FlashJobSettings& s,
                           const std::vector<uint8_t>& captionBlock);

// ---- lsflashkzt.set ---------------------------------------------------------------

constexpr std::size_t kLoadingBarRunSize = 1241, kControlBarRunSize = 3247;
constexpr std::size_t kBarPercentOffsets[2] = {723, 1211};
// The tag run of bar kind 1 (loading bar) or 2 (loading and control bar)
// with the percent's low byte at both offsets; empty for another kind.
std::vector<uint8_t> controlBarRun(int kind, int percent);
// int32 run length, then the run. 1 written; 0 for another kind (nothing
// written) or when the file cannot be written.
int writeControlBarFile(const AnsiString& path, int kind, int percent);
// The bar kind of the options: 2 both, 1 the loading bar alone, 0 none.
int controlBarKind(bool loadingBar, bool controlBar);

// ---- clean-up -----------------------------------------------------------------------

// Deletes folder + "lsflash.wav" and an earlier export's event sounds
// ("lsflashqz.set", "lsflashqz<N>.wav" up to the first missing N).
void deleteFlashTempFiles(const AnsiString& folder);
