// The Flash export's hand-over files; see the header.
#include "FlashHandover.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ByteReader.h"
#include "ChangedRegions.h"
#include "Classes.h"
#include "EventSound.h"
#include "ExeContainer.h"
#include "LxFileCursor.h"
#include "ExeFrames.h"
#include "SysUtils.h"

namespace {

#include "FlashControlBars.inc"

// Appends to a sink, remembering the first failure.
struct Out {
  // The sink every write goes to; the struct only refers to it and does not own it.
  ByteSink& sink;
  // Becomes false at the first failed write and stays false, so every later write is skipped and
  // callers check it once after a run of writes.
  bool ok = true;
  void bytes(const void* p, std::size_t n) {
    if (ok && n) ok = sink.write(p, n);
  }
  void bytes(const std::vector<uint8_t>& v) { bytes(v.data(), v.size()); }
  // Writes v as four bytes through putI32, so the byte order is whatever putI32 uses for every
  // other int32 of these files.
  void i32(int32_t v) {
    uint8_t b[4];
    putI32(b, v);
    bytes(b, 4);
  }
};

struct Box {
  int32_t left, top, right, bottom;
};

// An odd width becomes even: one more column on the right while the picture
// has it, else on the left, else (a picture of odd width covered whole) one
// column past the picture, which the cut leaves black.
void makeEven(Box& b, int width) {
  // Example: left 10, right 15 gives width 5, so right becomes 16 if the picture is wider than 15.
  if ((b.right - b.left) % 2 == 0) return;
  if (b.right < width)
    ++b.right;
  else if (b.left > 0)
    --b.left;
  else
    ++b.right;
}

// The part of the working picture as a BMP file: 16-bit pictures as 5-5-5,
// others in their own depth.
std::vector<uint8_t> cutPicture(const TBitmap& work, const Box& b) {
  TBitmap part;
  part.SetPixelFormat(work.PixelFormat());
  part.SetSize(b.right - b.left, b.bottom - b.top);
  if (work.PixelFormat() == pf8bit) part.Palette() = work.Palette();
  const int bytesPerPixel = work.BitsPerPixel() / 8;
  // Columns of the box that lie inside the picture. For a box grown one column past an odd-width
  // picture this is one less than the part's width, and that last column keeps the zero from the
  // memset.
  const int inside = std::min(b.right, int32_t(work.Width())) - b.left;
  for (int y = 0; y < part.Height(); ++y) {
    uint8_t* row = part.ScanLine(y);
    // Zeroing the whole row, padding included, is what leaves any column past the picture black.
    std::memset(row, 0, std::size_t(part.Stride()));
    std::memcpy(row, work.ScanLine(b.top + y) + std::size_t(b.left) * bytesPerPixel,
                std::size_t(inside) * bytesPerPixel);
  }
  // The 16-bit picture is converted only after the copy, so the BMP is saved as 5-5-5.
  if (part.PixelFormat() == pf16bit) part.SetPixelFormat(pf15bit);
  TMemoryStream m;
  part.SaveToStream(m);
  return m.Bytes();
}

void writeCursorBlock(Out& out, const ExeFrame& f) {
  out.i32(f.cursorX);
  out.i32(f.cursorY);
  // 2102 bytes: a 54-byte BMP header, 256 four-byte palette entries (1024) and 32 x 32 one-byte
  // indices (1024).
  uint8_t bitmap[kFlashCursorBitmapSize];
  // A damaged icon is written as "unchanged" rather than as a wrong picture.
  if (f.icon.empty() || !cursorToIndexedBitmap(f.icon.data(), f.icon.size(), bitmap)) {
    out.i32(0);
    return;
  }
  // A non-zero size tells the reader a cursor picture follows, while 0 alone means the cursor is
  // unchanged.
  out.i32(int32_t(kFlashCursorBitmapSize));
  out.bytes(bitmap, sizeof bitmap);
}

// The regions of a frame whose updates were drawn onto work.
int writeRegions(Out& out, int32_t n, TBitmap& work, TBitmap& previous) {
  std::vector<ChangedRect> found;
  const int W = work.Width(), H = work.Height();
  // A negative verdict stands for the whole picture as one changed rectangle.
  const int verdict = findChangedBounds(work, previous, found);
  if (verdict < 0) found.assign(1, ChangedRect{0, 0, W, H});
  // previous takes this frame before any region is cut, so the next frame is compared with this
  // one even when nothing is written.
  previous.Assign(work);
  int written = 0;
  for (const ChangedRect& c : found) {
    // Rectangles reaching past the picture are clamped, and empty ones are then skipped.
    Box b{std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, W), std::min(c.bottom, H)};
    if (b.right <= b.left || b.bottom <= b.top) continue;
    makeEven(b, W);
    std::vector<uint8_t> bmp = cutPicture(work, b);
    // A region whose pixels pack below 60 bytes grows 20 pixels on every side (clamped) until it
    // packs to 60 or more or covers the whole picture. Example: (100, 100)-(102, 102) grows to
    // (80, 80)-(122, 122), then (60, 60)-(142, 142). A damaged cut returns 10,000 and ends the
    // loop.
    while (regionPackedSize(bmp, true) < 60) {
      if (b.left == 0 && b.top == 0 && b.right >= W && b.bottom >= H) break;
      b.left = std::max(b.left - 20, 0);
      b.top = std::max(b.top - 20, 0);
      b.right = std::min(b.right + 20, W);
      b.bottom = std::min(b.bottom + 20, H);
      makeEven(b, W);
      bmp = cutPicture(work, b);
    }
    // Each region record is the frame number, the four box edges, the BMP's size and the BMP.
    out.i32(n);
    for (int32_t v : {b.left, b.top, b.right, b.bottom}) out.i32(v);
    out.i32(int32_t(bmp.size()));
    out.bytes(bmp);
    ++written;
  }
  return written;
}

// The number at the start of the line; text with no leading digits reads as 0.
int32_t leadingNumber(const std::string& line) {
  return int32_t(std::strtol(line.c_str(), nullptr, 10));
}

void writeMouseEvents(Out& out, const std::string& list) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Splits on '\n' and drops a trailing '\r', so both line endings work. A text ending in '\n'
  // yields no empty last line.
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  // Each event takes 8 lines, and a partial group at the end is dropped. Only the first 6 lines of
  // a group are read as numbers.
  const std::size_t events = lines.size() / 8;
  for (std::size_t e = 0; e < events; ++e) {
    for (int k = 0; k < 6; ++k) out.i32(leadingNumber(lines[e * 8 + k]));
    // The two remaining int32 of each 8-int32 (32-byte) event record are written as 0.
    out.i32(0);
    out.i32(0);
  }
  // The byte count closes the list: 8 int32 per event, 32 bytes; 3 events give 96.
  out.i32(int32_t(events * 32));
}

}  // namespace

// ---- pictures -----------------------------------------------------------------------

void flipRowsBigEndian(int bitsPerPixel, uint8_t* pixels, std::size_t size, int width, int height) {
  if (bitsPerPixel <= 0 || width <= 0 || height <= 0) return;
  // BMP row size rounded up to four bytes. Example: 16 bits, width 3 gives (48 + 31) / 32 = 2,
  // then x4 = 8 bytes.
  const std::size_t stride = ((std::size_t(bitsPerPixel) * std::size_t(width) + 31) / 32) * 4;
  if (stride * std::size_t(height) > size) return;
  std::vector<uint8_t> row(stride);
  // Swaps row y with row height-1-y through the spare row. With an odd height the middle row stays
  // put.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = pixels + stride * std::size_t(y);
    uint8_t* b = pixels + stride * std::size_t(height - 1 - y);
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
  if (bitsPerPixel != 16 && bitsPerPixel != 32) return;
  const std::size_t unit = std::size_t(bitsPerPixel) / 8;
  for (int y = 0; y < height; ++y) {
    uint8_t* r = pixels + stride * std::size_t(y);
    // Reverses each pixel's 2 or 4 bytes. Padding at the row's end is left as it is.
    for (int x = 0; x < width; ++x) std::reverse(r + unit * std::size_t(x), r + unit * std::size_t(x + 1));
  }
}

int regionPackedSize(const std::vector<uint8_t>& bmp, bool flip) {
  constexpr int kFailed = 10000;
  if (bmp.size() < 54) return kFailed;
  // BMP file-header field at byte 10: where the pixel data starts. It must lie between the 54-byte
  // headers and the end.
  const uint32_t offset = getU32(bmp.data() + 10);
  if (offset < 54 || offset > bmp.size()) return kFailed;
  std::vector<uint8_t> pixels(bmp.begin() + offset, bmp.end());
  // Bit count at byte 28, width at 18 and height at 22 of the BMP info header.
  if (flip)
    flipRowsBigEndian(getU16(bmp.data() + 28), pixels.data(), pixels.size(), getI32(bmp.data() + 18),
                      getI32(bmp.data() + 22));
  // The output buffer is at least compressBound, so compress2 cannot run out of room; length comes
  // back as the packed size.
  uLongf length = std::max<uLongf>(uLongf((pixels.size() + 12) * 1.2), compressBound(uLong(pixels.size())));
  std::vector<uint8_t> packed(length);
  if (compress2(packed.data(), &length, pixels.data(), uLong(pixels.size()), 9) != Z_OK) return kFailed;
  return int(length);
}

void indexedCursorBitmap(const bool* transparent, const TBitmap& colour, uint8_t* out) {
  TMemoryStream m;
  colour.SaveToStream(m);
  // The 54 header bytes are taken from the 8-bit picture as the framework saves it. The palette
  // and indices that follow are written here.
  std::memcpy(out, m.Bytes().data(), 54);
  std::vector<uint32_t> palette = colour.Palette();
  // A shorter palette is padded with zeros, so the padding counts as black entries too.
  palette.resize(256, 0);
  int clear = -1, black = -1;
  for (int i = 0; i < 256; ++i) {
    // clear ends as the first black entry. black ends as the last black entry after it, since each
    // further black entry overwrites it.
    if ((palette[i] & 0xFFFFFF) != 0) continue;
    if (clear < 0)
      clear = i;
    else
      black = i;
  }
  bool used[256] = {};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) used[colour.ScanLine(y)[x]] = true;
  // With a single black entry, an opaque black pixel needs an index distinct from the transparent
  // one. The first index no pixel uses is recoloured to (1, 1, 1), so it is not black by the test
  // above.
  if (black < 0) {
    black = 111;
    for (int i = 0; i < 256; ++i)
      if (!used[i]) {
        black = i;
        break;
      }
    palette[black] = 0x010101;
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t* e = out + 54 + 4 * i;
    e[0] = uint8_t(palette[i]);
    e[1] = uint8_t(palette[i] >> 8);
    e[2] = uint8_t(palette[i] >> 16);
    // With no black entry at all, clear stays -1 and no entry gets alpha 0.
    e[3] = i == clear ? 0 : 255;
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      uint8_t index = colour.ScanLine(y)[x];
      // Only opaque pixels are moved off the transparent index; transparent ones keep whatever
      // index they have.
      if (!transparent[y * 32 + x] && index == clear) index = uint8_t(black);
      // 1078 = 54 + 256 x 4. Rows are 32 bytes, already a multiple of four, so no padding is
      // needed.
      out[1078 + y * 32 + x] = index;
    }
}

bool cursorToIndexedBitmap(const uint8_t* ico, std::size_t size, uint8_t* out) {
  IconImage icon;
  if (!readIconImage(ico, size, icon)) return false;

  // Every pixel starts transparent and black, and only pixels of the icon that read as opaque
  // change that.
  bool transparent[1024];
  std::fill(transparent, transparent + 1024, true);
  TBitmap colour;
  colour.SetSize(32, 32);
  colour.SetPixelFormat(pf32bit);
  for (int y = 0; y < 32; ++y) std::memset(colour.ScanLine(y), 0, std::size_t(colour.Stride()));
  for (int y = 0; y < std::min(icon.h, 32); ++y) {
    uint8_t* row = colour.ScanLine(y);
    for (int x = 0; x < std::min(icon.w, 32); ++x) {
      uint8_t r, g, b, a;
      if (!icon.colour(x, y, r, g, b, a)) continue;
      // With an alpha channel, alpha below 128 is transparent; otherwise the icon's mask decides.
      const bool clear = icon.alpha ? a < 128 : icon.masked(x, y);
      transparent[y * 32 + x] = clear;
      if (clear) continue;
      row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r;
    }
  }
  // The 32-bit picture is reduced to the framework's 8-bit palette only after all pixels are
  // drawn.
  colour.SetPixelFormat(pf8bit);
  indexedCursorBitmap(transparent, colour, out);
  return true;
}

FlashPicturesResult writeFlashPictures(ByteSource& src, ByteSink& sink, FormatsHost& host,
                                       const std::function<bool(int)>& progress) {
  FlashPicturesResult r;
  ExeRecording rec;
  if (!rec.open(src)) return r;
  std::vector<uint8_t> lead, settings, trailer;
  const int64_t end = src.size();
  // The trailer is the file's last kSize bytes, and the play settings the kSize bytes just before
  // it.
  if (!src.readVec(rec.pictureStart, 160, lead) ||
      !src.readVec(end - int64_t(ExeTrailer::kSize) - int64_t(ExePlaySettings::kSize), ExePlaySettings::kSize,
                   settings) ||
      !src.readVec(end - int64_t(ExeTrailer::kSize), ExeTrailer::kSize, trailer))
    return r;
  Out out{sink};
  out.i32(rec.dataStartWord);
  out.bytes(lead);

  ExeFrameReplay replay(rec, host);
  // Frame 0 must come first and decode; any failure returns with status still 0.
  if (!replay.read() || replay.frame().number != 0 || !replay.apply()) return r;
  TBitmap& work = replay.picture();
  // The picture is promoted to at least 16 bits before frame 0 is cut, so later frames are drawn
  // onto the same depth.
  if (work.BitsPerPixel() < 16) work.SetPixelFormat(pf16bit);
  if (replay.frame().hasCursorBlock) writeCursorBlock(out, replay.frame());
  const std::vector<uint8_t> first = cutPicture(work, Box{0, 0, work.Width(), work.Height()});
  out.i32(int32_t(first.size()));
  out.bytes(first);
  // Frame 0 is closed by 0 and frame n by -n, so the reader can tell where each frame ends.
  out.i32(0);
  r.pictures = 1;
  TBitmap previous;
  previous.Assign(work);

  for (int32_t n = 1; n < rec.header.frameCount; ++n) {
    if (progress && !progress(n)) {
      r.status = -1;
      return r;
    }
    // Frames must arrive numbered in order; a gap or a decode failure stops the output as damaged.
    if (!replay.read() || replay.frame().number != n || !replay.apply()) return r;
    if (replay.frame().hasCursorBlock) writeCursorBlock(out, replay.frame());
    // A frame without updates still writes its cursor block and end marker, but no regions.
    if (!replay.frame().updates.empty()) r.pictures += writeRegions(out, n, work, previous);
    out.i32(-n);
    // Stopping at the first failed write avoids decoding the rest of the recording.
    if (!out.ok) return r;
  }
  if (rec.settings.hasMouseList == 1) writeMouseEvents(out, rec.mouseList);
  // The int32 at byte 80 of the settings is capped at 1; 0 and 1 pass unchanged.
  if (getI32(settings.data() + 80) > 1) putI32(settings.data() + 80, 1);
  out.bytes(settings);
  out.bytes(trailer);
  r.status = out.ok ? 1 : 0;
  return r;
}

// ---- lsflash.set ----------------------------------------------------------------------

std::vector<uint8_t> flashCaptionBlock(const CustomCaption& caption, CaptionRenderer& renderer) {
  std::vector<uint8_t> block(4, 0);
  if (caption.text.empty()) return block;
  // The font colour as a pixel: TColor keeps red in its low byte.
  const uint32_t c = uint32_t(caption.fontColour);
  // Example: TColor 0x0000FF (red) becomes the pixel 0xFF0000.
  const uint32_t key = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  // White is used only for a font of exactly 0x000000; any other colour gets a black background.
  const uint32_t background = key == 0 ? 0xFFFFFF : 0;
  CaptionPicture pic;
  // The picture is rejected unless it is non-empty, within kMaxPictureSide on each side and holds
  // exactly width x height pixels; the block then stays the 4-byte "no caption".
  if (!renderer.render(caption, background, pic) || pic.width <= 0 || pic.height <= 0 ||
      pic.width > kMaxPictureSide || pic.height > kMaxPictureSide ||
      pic.pixels.size() != std::size_t(pic.width) * std::size_t(pic.height))
    return block;
  const std::size_t pixelBytes = pic.pixels.size() * 4;
  // The byte count must fit the int32 field at byte 20.
  if (pixelBytes > 0x7FFFFFFF) return block;
  block.resize(24 + pixelBytes);
  putI32(block.data(), 1);
  putI32(block.data() + 4, caption.x);
  putI32(block.data() + 8, caption.y);
  // The right and bottom edges are summed in 64 bits before the cast to int32.
  putI32(block.data() + 12, int32_t(int64_t(caption.x) + pic.width));
  putI32(block.data() + 16, int32_t(int64_t(caption.y) + pic.height));
  putI32(block.data() + 20, int32_t(pixelBytes));
  uint8_t* p = block.data() + 24;
  // Rows are written bottom row first.
  for (int y = pic.height - 1; y >= 0; --y)
    for (int x = 0; x < pic.width; ++x, p += 4) {
      const uint32_t v = pic.pixels[std::size_t(y) * pic.width + x] & 0xFFFFFF;
      p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
      // Exactly the font colour gets 255 and exactly the background 0; blended edge pixels get
      // 128.
      p[3] = v == key ? 255 : v == background ? 0 : 128;
    }
  return block;
}

bool flashJobSettingsBytes(const FlashJobSettings& s, const std::vector<uint8_t>& captionBlock,
                           std::vector<uint8_t>& out) {
  // At most 1023 bytes per text, so each 1024-byte field keeps at least one zero byte after its
  // text.
  if (s.tempFolder.Length() > 1023 || s.outputPath.Length() > 1023) return false;
  out.assign(2072, 0);
  std::memcpy(out.data(), s.tempFolder.c_str(), std::size_t(s.tempFolder.Length()));
  std::memcpy(out.data() + 1024, s.outputPath.c_str(), std::size_t(s.outputPath.Length()));
  const int32_t fields[6] = {s.soundMode, s.autoExpand, s.expandFactor, s.notOriginalSize, s.loop, s.bars};
  // The six int32 take bytes 2048 to 2071, which closes the 2072 bytes.
  for (int i = 0; i < 6; ++i) putI32(out.data() + 2048 + 4 * i, fields[i]);
  out.insert(out.end(), captionBlock.begin(), captionBlock.end());
  return true;
}

namespace {

// Writes the file whole through the framework's save (a temporary beside it
// moved into place); false, and no file, when that fails.
bool writeWhole(const AnsiString& path, const std::vector<uint8_t>& bytes) {
  // The old file is deleted first, so a failed save leaves no earlier file behind.
  DeleteFile(path);
  TMemoryStream m;
  if (!bytes.empty()) m.Write(bytes.data(), int(bytes.size()));
  try {
    m.SaveToFile(path);
  } catch (const Exception&) {
    return false;
  }
  // Success is judged by the file being there after the save.
  return FileExists(path);
}

}  // namespace

bool writeFlashJobSettings(const AnsiString& path, const FlashJobSettings& s,
                           const std::vector<uint8_t>& captionBlock) {
  std::vector<uint8_t> bytes;
  if (!flashJobSettingsBytes(s, captionBlock, bytes)) {
    // An earlier export's file is removed even when the new one cannot be built.
    DeleteFile(path);
    return false;
  }
  return writeWhole(path, bytes);
}

// ---- lsflashkzt.set -------------------------------------------------------------------

static_assert(sizeof kLoadingBarRun == kLoadingBarRunSize, "the loading bar's run");
// These asserts check that the arrays from FlashControlBars.inc match the run sizes the header
// declares.
static_assert(sizeof kControlBarRun == kControlBarRunSize, "the control bar's run");

std::vector<uint8_t> controlBarRun(int kind, int percent) {
  std::vector<uint8_t> run;
  if (kind == 1)
    run.assign(kLoadingBarRun, kLoadingBarRun + sizeof kLoadingBarRun);
  else if (kind == 2)
    run.assign(kControlBarRun, kControlBarRun + sizeof kControlBarRun);
  else
    return run;
  // Only the percent's low byte is stored; 300 gives 44. Both offsets lie inside either run, the
  // larger at 1211 below 1241.
  for (std::size_t at : kBarPercentOffsets) run[at] = uint8_t(percent);
  return run;
}

int writeControlBarFile(const AnsiString& path, int kind, int percent) {
  const std::vector<uint8_t> run = controlBarRun(kind, percent);
  if (run.empty()) return 0;
  std::vector<uint8_t> bytes(4);
  // Example: kind 1 writes 4 + 1241 = 1245 bytes.
  putI32(bytes.data(), int32_t(run.size()));
  bytes.insert(bytes.end(), run.begin(), run.end());
  return writeWhole(path, bytes) ? 1 : 0;
}

int controlBarKind(bool loadingBar, bool controlBar) {
  // A control bar without the loading bar gives kind 0, no bars.
  if (loadingBar && controlBar) return 2;
  return loadingBar ? 1 : 0;
}

// ---- clean-up -------------------------------------------------------------------------

void deleteFlashTempFiles(const AnsiString& folder) {
  DeleteFile(folder + "lsflash.wav");
  deleteEventSoundFiles(folder);
}
