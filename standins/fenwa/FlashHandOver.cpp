/*
 * Reads the hand-over files of a Flash export: the settings file, a run of SWF tags, a
 * stream-sound file, a list of event start frames, WAV clips, and the recording lsflash.tmp frame
 * by frame. Each reader resets its output first, checks every length and range against the source
 * size, and on failure fills why and returns false. TmpReader::open must run first: it reads the
 * header and trailer, fixes the byte range of the frames, collects the optional mouse events, and
 * rewinds. next then decodes frames in order, painting the first full picture and the later
 * regions into a BGR Picture, and finished checks that every frame and every frame byte was used.
 */
#include "FlashHandOver.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"

namespace fenwa {

namespace {

// v is left unchanged when the four bytes cannot be read.
bool readI32(ByteSource& src, int64_t at, int32_t& v) {
  uint8_t b[4];
  if (!src.readAt(at, b, 4)) return false;
  v = getI32(b);
  return true;
}

// Setting why and returning false together lets every check end in a single return fail(...).
bool fail(std::string& why, const char* text) {
  why = text;
  return false;
}

// Walks a run of tags: each whole, none of them End; counts ShowFrame and
// notes the depths that placing and removing tags use.
bool walkTags(const uint8_t* p, std::size_t n, BarRun& out) {
  ByteReader r(p, n);
  while (!r.atEnd()) {
    uint16_t head;
    if (!r.u16(head)) return false;
    // The SWF tag header: the upper ten bits are the code and the lower six the length, where 0x3F
    // means a 32-bit length follows. For example, 0x0040 is code 1 with length 0.
    const uint16_t code = head >> 6;
    uint32_t len = head & 0x3F;
    if (len == 0x3F && !r.u32(len)) return false;
    // An End tag (code 0) or a body longer than the remaining bytes rejects the whole run.
    if (code == 0 || len > r.left()) return false;
    const uint8_t* body = r.here();
    // Code 1 (ShowFrame) marks the end of each frame in the run.
    if (code == 1) ++out.frames;
    // PlaceObject, RemoveObject, PlaceObject3: depth after two bytes; PlaceObject2 after one; RemoveObject2 first.
    int depthAt = -1;
    if (code == 4 || code == 5 || code == 70) depthAt = 2;
    if (code == 26) depthAt = 1;
    if (code == 28) depthAt = 0;
    // A depth is recorded only when the body holds both of its bytes.
    if (depthAt >= 0 && len >= uint32_t(depthAt + 2)) out.depths.push_back(getU16(body + depthAt));
    r.skip(len);
  }
  return r.ok();
}

}  // namespace

bool readJobSettings(ByteSource& src, JobSettings& out, std::string& why) {
  out = JobSettings();
  std::vector<uint8_t> head;
  // The fixed head is 2076 bytes: two 1024-byte texts (temp folder, then output path) and seven
  // 32-bit fields from 2048 to 2075.
  if (!src.readVec(0, 2076, head)) return fail(why, "lsflash.set 不完整");
  out.tempFolder = loadFixedText(head.data(), 1024);
  out.outputPath = loadFixedText(head.data() + 1024, 1024);
  const uint8_t* f = head.data() + 2048;
  out.soundMode = getI32(f);
  out.autoExpand = getI32(f + 4);
  out.expandFactor = getI32(f + 8);
  out.notOriginalSize = getI32(f + 12);
  out.loop = getI32(f + 16);
  out.bars = getI32(f + 20);
  const int32_t hasCaption = getI32(f + 24);
  if (out.outputPath.empty()) return fail(why, "lsflash.set 中没有输出文件名");
  // Only these fields are range-checked; autoExpand, notOriginalSize and loop are taken as read.
  if (out.soundMode < 0 || out.soundMode > 2 || out.bars < 0 || out.bars > 2 || out.expandFactor < 1 ||
      out.expandFactor > kMaxExpandFactor || hasCaption < 0 || hasCaption > 1)
    return fail(why, "lsflash.set 中的设置无效");
  // Without a caption, the caption fields keep their defaults.
  if (hasCaption == 0) return true;
  std::vector<uint8_t> rect;
  if (!src.readVec(2076, 20, rect)) return fail(why, "lsflash.set 中的字幕不完整");
  const int64_t left = getI32(rect.data()), top = getI32(rect.data() + 4);
  // The rectangle is stored as left, top, right, bottom. Width and height are taken in 64 bits so
  // the subtraction cannot overflow; for example, left 10 and right 110 give 100.
  const int64_t w = int64_t(getI32(rect.data() + 8)) - left, h = int64_t(getI32(rect.data() + 12)) - top;
  const int64_t bytes = getI32(rect.data() + 16);
  // The pixel bytes must be exactly four per pixel: 100x20 needs 8000.
  if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide || bytes != w * h * 4)
    return fail(why, "lsflash.set 中的字幕无效");
  // The pixels follow the 20-byte rectangle, starting at 2076+20.
  if (!src.readVec(2096, std::size_t(bytes), out.captionPixels)) return fail(why, "lsflash.set 中的字幕不完整");
  out.hasCaption = true;
  out.captionLeft = int32_t(left);
  out.captionTop = int32_t(top);
  out.captionWidth = int32_t(w);
  out.captionHeight = int32_t(h);
  return true;
}

bool readBarRun(ByteSource& src, BarRun& out, std::string& why) {
  out = BarRun();
  int32_t len;
  if (!readI32(src, 0, len)) return fail(why, "lsflashkzt.set 不完整");
  // A 32-bit length, then that many tag bytes; 2 is the smallest tag header, and runs over 1 MiB
  // are refused.
  if (len < 2 || len > (1 << 20) || !src.readVec(4, std::size_t(len), out.tags))
    return fail(why, "lsflashkzt.set 不完整");
  if (!walkTags(out.tags.data(), out.tags.size(), out)) return fail(why, "lsflashkzt.set 中的标签已损坏");
  return true;
}

bool readStreamSound(ByteSource& src, StreamSound& out, std::string& why) {
  out = StreamSound();
  std::vector<uint8_t> head;
  if (!src.readVec(0, 16, head)) return fail(why, "lsflash.mp3 不完整");
  // The first 32-bit word must be 8: a short tag header of code 45 with a 6-byte body, which is
  // those eight bytes. They are kept as out.head, and a 32-bit block count follows.
  if (getI32(head.data()) != 8 || getU16(head.data() + 4) != (45 << 6 | 6))
    return fail(why, "lsflash.mp3 的声音流头无效");
  out.head.assign(head.begin() + 4, head.begin() + 12);
  const int32_t count = getI32(head.data() + 12);
  // Each block takes at least its 4-byte length, which bounds the count before reserve.
  if (count < 0 || int64_t(count) > (src.size() - 16) / 4) return fail(why, "lsflash.mp3 的块数无效");
  out.blocks.reserve(std::size_t(count));
  int64_t at = 16;
  for (int32_t i = 0; i < count; ++i) {
    int32_t len;
    if (!readI32(src, at, len) || len < 6 || int64_t(len) > src.size() - at - 4)
      return fail(why, "lsflash.mp3 不完整");
    std::vector<uint8_t> b;
    src.readVec(at + 4, std::size_t(len), b);
    // Each block is one whole SoundStreamBlock tag, sample count and seek included.
    const uint16_t h = getU16(b.data());
    uint32_t body = h & 0x3F, headSize = 2;
    if (body == 0x3F) {
      body = getU32(b.data() + 2);
      headSize = 6;
    }
    // Each block must be exactly one tag of code 19. A 40-byte block has the short header and a
    // 38-byte body; a body of 63 or more uses the 6-byte header, so body = len - 6.
    if ((h >> 6) != 19 || uint32_t(len) < headSize + 4 || body != uint32_t(len) - headSize)
      return fail(why, "lsflash.mp3 中的声音块无效");
    out.blocks.push_back(std::move(b));
    // The next block starts after this one's length word and bytes.
    at += 4 + len;
  }
  return true;
}

bool readEventStarts(ByteSource& src, std::vector<int32_t>& out, std::string& why) {
  out.clear();
  const int64_t n = src.size();
  // A flat array of 32-bit frame numbers of at most 16 MiB; an empty file yields an empty list.
  if (n % 4 != 0 || n > (int64_t(1) << 24)) return fail(why, "lsflashqz.set 的长度无效");
  std::vector<uint8_t> b;
  src.readVec(0, std::size_t(n), b);
  for (int64_t i = 0; i < n; i += 4) {
    const int32_t v = getI32(b.data() + i);
    if (v < 0) return fail(why, "lsflashqz.set 中的起始帧无效");
    out.push_back(v);
  }
  return true;
}

bool readEventSound(ByteSource& src, EventSound& out, std::string& why) {
  out = EventSound();
  std::vector<uint8_t> h;
  if (!src.readVec(0, 44, h) || std::memcmp(h.data(), "RIFF", 4) != 0 || std::memcmp(h.data() + 8, "WAVE", 4) != 0)
    return fail(why, "声音片段不是WAV文件");
  // The fields are read at the fixed offsets of a 44-byte header: format tag at 20 (1 is PCM),
  // channels 22, rate 24, bits 34, data size 40.
  const int channels = getU16(h.data() + 22), bits = getU16(h.data() + 34);
  const int32_t rate = getI32(h.data() + 24), dataSize = getI32(h.data() + 40);
  if (getU16(h.data() + 20) != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 1000 ||
      rate > 192000)
    return fail(why, "声音片段的格式不受支持");
  if (dataSize < 0 || int64_t(dataSize) > src.size() - 44) return fail(why, "声音片段不完整");
  const std::size_t frameBytes = std::size_t(channels * bits / 8);
  // Trims the data to whole sample frames: for 16-bit stereo (4 bytes), a size of 1001 gives 1000.
  const std::size_t n = std::size_t(dataSize) / frameBytes * frameBytes;
  std::vector<uint8_t> data;
  src.readVec(44, n, data);
  out.channels = channels;
  out.rate = rate;
  if (bits == 16) {
    out.samples.resize(n / 2);
    // 16-bit samples are kept signed; the channels stay interleaved as in the file.
    for (std::size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = int16_t(getU16(data.data() + 2 * i));
  } else {
    out.samples.resize(n);
    // 8-bit samples are unsigned around 128, so this scaling maps 255 to 32512 and 0 to -32768.
    for (std::size_t i = 0; i < n; ++i) out.samples[i] = int16_t((int(data[i]) - 128) * 256);
  }
  return true;
}

// --- lsflash.tmp -------------------------------------------------------------------

namespace {
constexpr int64_t kHeadSize = 4 + 160;  // dataStartWord, LxHeader, reserved and caption
constexpr int64_t kTailSize = 180 + 44;  // ExePlaySettings, ExeTrailer
// The only cursor-shape length accepted; a frame carrying a new shape holds exactly this many
// bytes.
constexpr int32_t kCursorBitmapSize = 2102;
}  // namespace

bool TmpReader::open(std::string& why) {
  const int64_t size = src_.size();
  std::vector<uint8_t> head, tail;
  if (size < kHeadSize + kTailSize || !src_.readVec(0, std::size_t(kHeadSize), head) ||
      !src_.readVec(size - kTailSize, std::size_t(kTailSize), tail))
    return fail(why, "lsflash.tmp 不完整");
  // The recording header starts after the 4-byte word; width, height, frame count, frame time and
  // cursor flag sit at fixed offsets within it.
  const uint8_t* lx = head.data() + 4;
  width_ = getI32(lx + 4);
  height_ = getI32(lx + 8);
  frameCount_ = getI32(lx + 12);
  msPerFrame_ = getI32(lx + 20);
  const int32_t cursor = getI32(lx + 36);
  // Compares the literal's ten bytes, its terminating zero included, at 32 bytes into the trailer
  // part that follows the 180 play-setting bytes.
  if (std::memcmp(tail.data() + 180 + 32, "qorvimdvq", 10) != 0) return fail(why, "lsflash.tmp 的结尾已损坏");
  if (width_ < 1 || height_ < 1 || width_ > kMaxPictureSide || height_ > kMaxPictureSide)
    return fail(why, "lsflash.tmp 的图像大小不受支持");
  // Each frame takes at least four bytes, so more frames than size/4 cannot fit.
  if (frameCount_ < 1 || int64_t(frameCount_) > size / 4 || msPerFrame_ < 1 || msPerFrame_ > 60000 ||
      (cursor != 0 && cursor != 1))
    return fail(why, "lsflash.tmp 的文件头已损坏");
  hasCursor_ = cursor == 1;
  const uint8_t* play = tail.data();
  clickReminder_ = getI32(play + 96) == 1;
  framesStart_ = kHeadSize;
  framesEnd_ = size - kTailSize;
  events_.clear();
  // When flag 92 of the play settings is 1, 32-byte event records sit just before the trailer,
  // followed by their byte count. With 64 bytes, framesEnd moves back 68 bytes and two events are
  // kept, each with its first six fields.
  if (getI32(play + 92) == 1) {
    int32_t bytes;
    if (!readI32(src_, framesEnd_ - 4, bytes) || bytes < 0 || bytes % 32 != 0 ||
        int64_t(bytes) > framesEnd_ - 4 - framesStart_)
      return fail(why, "lsflash.tmp 的鼠标事件已损坏");
    framesEnd_ -= 4 + bytes;
    std::vector<uint8_t> ev;
    src_.readVec(framesEnd_, std::size_t(bytes), ev);
    for (int32_t i = 0; i < bytes; i += 32) {
      const uint8_t* e = ev.data() + i;
      events_.push_back({getI32(e), getI32(e + 4), getI32(e + 8), getI32(e + 12), getI32(e + 16), getI32(e + 20)});
    }
  }
  // Rewinding here lets next begin at frame 0 right after open.
  rewind();
  return true;
}

void TmpReader::rewind() {
  pos_ = framesStart_;
  nextFrame_ = 0;
}

bool TmpReader::finished(std::string& why) const {
  // Fails on missing frames and on bytes left between the last frame and the events or trailer.
  if (nextFrame_ != frameCount_ || pos_ != framesEnd_) return fail(why, "lsflash.tmp 的帧数与内容不符");
  return true;
}

bool TmpReader::next(TmpFrame& frame, Picture* pic, std::string& why) {
  frame = TmpFrame();
  if (nextFrame_ >= frameCount_) return fail(why, "lsflash.tmp 的帧数与内容不符");
  const int32_t n = nextFrame_;
  // Limits reads to end before framesEnd, so a frame can never read into the events or the
  // trailer.
  WindowSource frames(src_, 0, framesEnd_);
  // pos_ advances only after a successful read.
  auto i32 = [&](int32_t& v) {
    if (!readI32(frames, pos_, v)) return false;
    pos_ += 4;
    return true;
  };
  // With a cursor, every frame begins with x, y and a length: 2102 means a new shape follows, 0 or
  // a negative value means none, and any other positive length is refused.
  if (hasCursor_) {
    int32_t len;
    if (!i32(frame.cursorX) || !i32(frame.cursorY) || !i32(len)) return fail(why, "lsflash.tmp 不完整");
    frame.hasCursorBlock = true;
    if (len == kCursorBitmapSize) {
      if (!frames.readVec(pos_, std::size_t(len), frame.cursorShape)) return fail(why, "lsflash.tmp 不完整");
      const uint8_t* b = frame.cursorShape.data();
      // The shape must be a BMP of 32x32 (either row order) at 8 bits.
      if (b[0] != 'B' || b[1] != 'M' || getI32(b + 18) != 32 || (getI32(b + 22) != 32 && getI32(b + 22) != -32) ||
          getU16(b + 28) != 8)
        return fail(why, "lsflash.tmp 中的光标图像无效");
      frame.newCursorShape = true;
      pos_ += len;
    } else if (len >= 1) {
      return fail(why, "lsflash.tmp 中的光标图像无效");
    }
  }
  if (n == 0) {
    int32_t len, end;
    if (!i32(len) || len < 54 || int64_t(len) > framesEnd_ - pos_) return fail(why, "lsflash.tmp 不完整");
    // A null pic only validates. Frame 0 resets the picture to black at full size, and later
    // frames only paint regions into it, so the same Picture must be passed from frame 0 on.
    if (pic) {
      pic->width = width_;
      pic->height = height_;
      pic->bgr.assign(std::size_t(width_) * std::size_t(height_) * 3, 0);
    }
    if (!bitmapAt(pos_, len, width_, height_, 0, 0, pic, why)) return false;
    pos_ += len;
    // The full picture must be followed by a 32-bit zero.
    if (!i32(end) || end != 0) return fail(why, "lsflash.tmp 第一帧的结尾已损坏");
  } else {
    for (;;) {
      int32_t v;
      if (!i32(v)) return fail(why, "lsflash.tmp 不完整");
      // Regions of frame n each begin with n, and -n ends the frame; for frame 5: 5, region, 5,
      // region, -5.
      if (v == -n) break;
      if (v != n) return fail(why, "lsflash.tmp 的帧序号已损坏");
      int32_t r[4], len;
      if (!i32(r[0]) || !i32(r[1]) || !i32(r[2]) || !i32(r[3]) || !i32(len)) return fail(why, "lsflash.tmp 不完整");
      // A region may pass the right or lower edge by the one column an odd width gains.
      if (r[0] < 0 || r[1] < 0 || r[0] >= width_ || r[1] >= height_ || r[2] <= r[0] || r[3] <= r[1] ||
          r[2] > width_ + 1 || r[3] > height_ + 1)
        return fail(why, "lsflash.tmp 中的区域超出画面");
      if (len < 54 || int64_t(len) > framesEnd_ - pos_) return fail(why, "lsflash.tmp 不完整");
      // The region's bitmap must have exactly the rectangle's size, with right and bottom
      // exclusive.
      if (!bitmapAt(pos_, len, r[2] - r[0], r[3] - r[1], r[0], r[1], pic, why)) return false;
      pos_ += len;
      ++frame.regions;
    }
  }
  // The frame counter advances only on success, so a failed frame is not counted.
  ++nextFrame_;
  return true;
}

bool TmpReader::bitmapAt(int64_t offset, int64_t length, int32_t w, int32_t h, int32_t x0, int32_t y0,
                         Picture* pic, std::string& why) {
  uint8_t hd[54];
  // The 14-byte file header is followed by the info header; offBits, infoSize, width, height
  // (negative means top-down), bits and compression are read at their fixed offsets.
  if (!src_.readAt(offset, hd, 54) || hd[0] != 'B' || hd[1] != 'M') return fail(why, "lsflash.tmp 中的图像无效");
  const int64_t offBits = getU32(hd + 10), infoSize = getU32(hd + 14);
  const int32_t bw = getI32(hd + 18), bhRaw = getI32(hd + 22);
  const int bits = getU16(hd + 28);
  const uint32_t compression = getU32(hd + 30);
  const bool topDown = bhRaw < 0;
  const int64_t bh = topDown ? -int64_t(bhRaw) : bhRaw;
  // Only uncompressed data, or bit-field data at 16 or 32 bits, is accepted.
  if (bw != w || bh != h || infoSize < 40 || (bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      !(compression == 0 || (compression == 3 && (bits == 16 || bits == 32))))
    return fail(why, "lsflash.tmp 中的图像与区域不符");
  // Rows are padded to four bytes: 3 pixels at 24 bits give (72+31)/32*4 = 12 bytes.
  const int64_t stride = (int64_t(bits) * w + 31) / 32 * 4;
  // All rows must fit between offBits and the block length passed in.
  if (offBits < 14 + infoSize || offBits > length || stride * h > length - offBits)
    return fail(why, "lsflash.tmp 中的图像不完整");
  // 16 bits: 5-5-5 unless the masks say 5-6-5.
  bool six = false;
  if (bits == 16 && compression == 3) {
    uint8_t m[4];
    // The masks follow the info header; only the red mask is read, and 0xF800 selects 5-6-5.
    if (14 + infoSize + 4 > offBits || !src_.readAt(offset + 14 + infoSize, m, 4)) return fail(why, "lsflash.tmp 中的图像无效");
    six = getU32(m) == 0xF800;
  }
  uint8_t palette[256 * 4] = {};
  if (bits == 8) {
    int64_t used = getU32(hd + 46);
    // A colour count of 0, or one above 256, reads the full 256-entry palette.
    if (used == 0 || used > 256) used = 256;
    if (14 + infoSize + used * 4 > offBits) return fail(why, "lsflash.tmp 中的图像无效");
    src_.readAt(offset + 14 + infoSize, palette, std::size_t(used * 4));
  }
  // Without a picture, only the headers and palette are checked, not the pixel rows.
  if (!pic) return true;
  std::vector<uint8_t> row(static_cast<std::size_t>(stride));
  for (int64_t r = 0; r < h; ++r) {
    // Bottom-up rows are flipped. A row that falls below the picture, such as the extra one an odd
    // size allows, is skipped.
    const int64_t y = (topDown ? r : h - 1 - r) + y0;
    if (y >= pic->height) continue;
    if (!src_.readAt(offset + offBits + r * stride, row.data(), row.size())) return fail(why, "lsflash.tmp 中的图像不完整");
    uint8_t* dst = pic->bgr.data() + (std::size_t(y) * std::size_t(pic->width) + std::size_t(x0)) * 3;
    // Columns past the picture's right edge are dropped: in a width of 5, a region from x0 4 with
    // w 2 paints only 1 column.
    const int32_t cols = std::min(w, pic->width - x0);
    for (int32_t c = 0; c < cols; ++c, dst += 3) {
      const uint8_t* s = row.data() + std::size_t(c) * std::size_t(bits / 8);
      switch (bits) {
        case 8: {
          const uint8_t* p = palette + 4 * s[0];
          dst[0] = p[0], dst[1] = p[1], dst[2] = p[2];
          break;
        }
        case 16: {
          const unsigned v = getU16(s);
          const unsigned b5 = v & 0x1F;
          const unsigned g = six ? (v >> 5) & 0x3F : (v >> 5) & 0x1F;
          const unsigned r5 = six ? (v >> 11) & 0x1F : (v >> 10) & 0x1F;
          // Expands 5 bits to 8 by repeating the top bits: 31 becomes 255 and 16 becomes 132.
          dst[0] = uint8_t(b5 << 3 | b5 >> 2);
          dst[1] = six ? uint8_t(g << 2 | g >> 4) : uint8_t(g << 3 | g >> 2);
          dst[2] = uint8_t(r5 << 3 | r5 >> 2);
          break;
        }
        default:
          // For 24 and 32 bits, the first three bytes are copied as B, G, R; a fourth byte and any
          // masks are not consulted.
          dst[0] = s[0], dst[1] = s[1], dst[2] = s[2];
      }
    }
  }
  return true;
}

}  // namespace fenwa
