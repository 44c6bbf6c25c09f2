// The startlx parameter block: built by the recorder, read back by the WMV
// helper library through the checked cursor.
#include "WmvParams.h"

#include <cstring>

#include "ByteReader.h"
#include "ByteWriter.h"

namespace {

// Sets the reason and returns false, so each refusal in the parser is a single return.
bool fail(std::string& why, const char* text) {
  why = text;
  return false;
}

// A length-prefixed path: 1..left bytes without a NUL (the library hands it on
// as C text, where a NUL would name another file).
enum class PathRead { ok, cut, badLength, hasNul };
PathRead readPath(ByteReader& r, AnsiString& out) {
  int32_t n = 0;
  if (!r.i32(n)) return PathRead::cut;
  // The length is measured against the bytes left before any are touched; e.g. n = 10 with 6 bytes
  // left gives badLength, not a read outside the block.
  if (n <= 0 || std::size_t(n) > r.left()) return PathRead::badLength;
  const auto* p = reinterpret_cast<const char*>(r.here());
  if (std::memchr(p, 0, std::size_t(n))) return PathRead::hasNul;
  out = AnsiString(p, std::size_t(n));
  // The cursor moves past the path only once it is accepted.
  r.skip(std::size_t(n));
  return PathRead::ok;
}

bool isFlag(int32_t v) { return v == 0 || v == 1; }

}  // namespace

// Fields are written in the order parseWmvStartBlock reads them; the sound path's length and bytes
// appear only when withSound is set.
bool buildWmvStartBlock(const WmvStartParams& p, std::vector<uint8_t>& block) {
  block.clear();
  uint8_t header[kLxHeaderSize];
  writeLxHeader(p.header, header);
  ByteWriter w(block);
  w.length(p.path.str().size()).bytes(p.path.str()).bytes(header, sizeof header);
  w.i32(p.withSound ? 1 : 0);
  if (p.withSound) w.length(p.soundPath.str().size()).bytes(p.soundPath.str());
  w.i32(p.contentType).i32(p.bitRate).i32(p.outputWidth).i32(p.outputHeight);
  w.i32(p.bitsPerPixel).i32(p.speechCodec);
  // On any writer failure, the block is emptied so the caller never sends half a block.
  if (!w.ok()) block.clear();
  return w.ok();
}

// The result is built in a local p, and out is assigned only once every check has passed.
bool parseWmvStartBlock(const uint8_t* data, std::size_t size, WmvStartParams& out,
                        std::string& why) {
  ByteReader r(data, size);
  WmvStartParams p;
  const char* const cut = "WMV参数块不完整";

  switch (readPath(r, p.path)) {
    case PathRead::ok: break;
    case PathRead::cut: return fail(why, cut);
    case PathRead::badLength: return fail(why, "WMV参数块中的输出文件名长度无效");
    case PathRead::hasNul: return fail(why, "WMV参数块中的输出文件名含有空字符");
  }
  uint8_t header[kLxHeaderSize];
  if (!r.read(header, sizeof header)) return fail(why, cut);
  readLxHeader(header, p.header);
  // Only size and frame time are checked here; the frame count is not.
  if (p.header.width <= 0 || p.header.height <= 0 || p.header.msPerFrame <= 0)
    return fail(why, "WMV参数块中的录像头无效");

  int32_t withSound = 0;
  if (!r.i32(withSound)) return fail(why, cut);
  if (!isFlag(withSound)) return fail(why, "WMV参数块中的声音标志无效");
  p.withSound = withSound == 1;
  if (p.withSound) {
    switch (readPath(r, p.soundPath)) {
      case PathRead::ok: break;
      case PathRead::cut: return fail(why, cut);
      case PathRead::badLength: return fail(why, "WMV参数块中的声音文件名长度无效");
      case PathRead::hasNul: return fail(why, "WMV参数块中的声音文件名含有空字符");
    }
  }

  // All six fields are read before any is checked, so a cut block is reported as incomplete before
  // any value is judged.
  if (!r.i32(p.contentType) || !r.i32(p.bitRate) || !r.i32(p.outputWidth) ||
      !r.i32(p.outputHeight) || !r.i32(p.bitsPerPixel) || !r.i32(p.speechCodec))
    return fail(why, cut);
  if (!r.atEnd()) return fail(why, "WMV参数块末尾有多余的数据");
  if (!isFlag(p.contentType)) return fail(why, "WMV参数块中的内容类型无效");
  if (p.bitRate < 0) return fail(why, "WMV参数块中的比特率无效");
  if (p.outputWidth <= 0 || p.outputHeight <= 0 || p.outputWidth % 2 || p.outputHeight % 2)
    return fail(why, "WMV参数块中的输出尺寸无效");
  if (p.bitsPerPixel != 16 && p.bitsPerPixel != 24 && p.bitsPerPixel != 32)
    return fail(why, "WMV参数块中的颜色位数无效");
  if (!isFlag(p.speechCodec)) return fail(why, "WMV参数块中的语音编码标志无效");
  // The library sizes its frame copies from the header: a frame must count in an int32.
  if (wmvFrameRowBytes(p.header.width, p.bitsPerPixel) > INT32_MAX / p.header.height)
    return fail(why, "WMV参数块中的录像头无效");

  out = p;
  return true;
}

int64_t wmvFrameRowBytes(int64_t width, int bitsPerPixel) {
  // Integer division of the depth, then rounding up to four; e.g. width 101 at 24 bits: 303 + 3 =
  // 306, cleared to 304.
  return (width * (bitsPerPixel / 8) + 3) & ~int64_t(3);
}

int64_t wmvFrameBytes(int64_t width, int64_t height, int bitsPerPixel) {
  // Both factors are 64-bit, so the product does not overflow for any recording size.
  return wmvFrameRowBytes(width, bitsPerPixel) * height;
}
