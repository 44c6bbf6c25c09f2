// A writer of self-playing EXE recordings for test fixtures, written from
// the container's layout tables without the formats library: a stub of any
// size, the sound block before or after the pictures (packing 1 or 2, zlib
// called straight), the picture part (header, reserved fields, the caption
// stored scrambled, frame records with cursor blocks and changed
// rectangles), the lists, the playback settings and the trailer; and
// multi-section EXEs joined from such recordings, each keeping the stub size
// it was written for. Frame images are made here too: the word layout of a
// 5-6-5 picture (types 1 to 3, through lx_writer.h), the colour-level
// layout, and JPEG through libjpeg called straight.
#pragma once

#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lx_writer.h"
#include "test_files.h"

namespace exewrite {

using Pixel565 = std::function<uint16_t(int x, int y)>;

inline uint32_t rgbOf565(uint16_t p) {
  const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// A frame image (the bytes after its int32 length) of a w x h picture in
// the word layout of codec type 1, 2 or 3.
inline Bytes wordImage(int codec, int w, int h, const Pixel565& pixel) {
  const Bytes bmp = lxwrite::bmp565(w, h, pixel);
  if (codec == 1) return lxwrite::wordTokens(bmp);
  const Bytes tokens = lxwrite::wordTokens(bmp);
  uLongf n = compressBound(tokens.size());
  Bytes z(n);
  compress2(z.data(), &n, tokens.data(), tokens.size(), codec == 2 ? 9 : 5);
  Bytes b;
  put32(b, uint32_t(tokens.size()));
  b.insert(b.end(), z.begin(), z.begin() + long(n));
  return b;
}

// The colour-level layout, mode 1: -1, -1, 1, the raw length, the payload
// length, then the word tokens of the picture.
inline Bytes colourLevelImage(int w, int h, const Pixel565& pixel) {
  const Bytes bmp = lxwrite::bmp565(w, h, pixel);
  const Bytes tokens = lxwrite::wordTokens(bmp);
  Bytes b;
  for (uint32_t v : {0xFFFFFFFFu, 0xFFFFFFFFu, 1u, uint32_t(bmp.size()), uint32_t(tokens.size())}) put32(b, v);
  b.insert(b.end(), tokens.begin(), tokens.end());
  return b;
}

// A baseline JPEG of the picture at quality 100.
inline Bytes jpegImage(int w, int h, const Pixel565& pixel) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(std::size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c8 = rgbOf565(pixel(x, y));
      row[3 * x] = uint8_t(c8 >> 16);
      row[3 * x + 1] = uint8_t(c8 >> 8);
      row[3 * x + 2] = uint8_t(c8);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes b(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return b;
}

struct Update {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Bytes image;  // after its int32 length
};

struct Frame {
  int32_t x = -1000, y = -1000;  // the cursor block (when the recording has cursors)
  Bytes icon;                    // empty: iconLength 0, the previous icon stays
  int32_t iconLength = -1;       // stored instead of icon.size() when not -1
  Bytes whole;                   // frame 0's image
  std::vector<Update> updates;   // frames 1 and on
  bool key = false;              // listed in the key-frame list
};

struct Caption {
  std::string text;  // clear; stored scrambled (40 bytes, no NUL when full)
  int32_t x = 0, y = 0, size = 9;
  std::string font = "Arial";
  uint32_t colour = 0;
  uint8_t bold = 0, italic = 0, underline = 0, strikeout = 0;
  bool scrambled = true;  // version 5 stored the text in clear
};

struct Recipe {
  int32_t width = 32, height = 24, msPerFrame = 100, pixelFormat = 5, hasCursor = 1, soundSource = 1;
  std::vector<Frame> frames;
  int32_t imageCodec = 3;
  int soundPacking = 0;     // 0 none, 1 raw, 2 zlib
  bool soundFirst = false;  // dataStartWord > 0 (the generator's order) instead of < 0
  Bytes wav;
  Caption caption;
  bool hasMouseList = true;
  std::string mouseList;  // eight CR LF lines per event
  int32_t version = 8, editKey = 0, playKey = 0;
  int32_t clickReminder = 0, denoise = 0;
  Bytes stub = Bytes(64, 'S');
  std::string title = "Fixture";
};

inline Bytes soundBlock(int packing, const Bytes& wav) {
  Bytes b;
  if (packing == 1) {
    put32(b, uint32_t(wav.size()));
    b.insert(b.end(), wav.begin(), wav.end());
    return b;
  }
  const std::size_t chunks = (wav.size() + 99999) / 100000;
  put32(b, uint32_t(chunks));
  for (std::size_t i = 0; i < chunks; ++i) {
    const std::size_t n = std::min<std::size_t>(100000, wav.size() - i * 100000);
    uLongf len = compressBound(uLong(n));
    Bytes z(len);
    compress2(z.data(), &len, wav.data() + i * 100000, uLong(n), 9);
    put32(b, uint32_t(len));
    b.insert(b.end(), z.begin(), z.begin() + long(len));
  }
  return b;
}

inline Bytes captionBytes(const Caption& c) {
  Bytes b(80, 0);
  std::memcpy(b.data(), c.text.data(), std::min<std::size_t>(40, c.text.size()));
  if (c.scrambled)
    for (int i = 0; i < 40; ++i) b[i] ^= uint8_t(100 - 4 * i);
  auto at32 = [&](std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  at32(40, uint32_t(c.x));
  at32(44, uint32_t(c.y));
  at32(48, uint32_t(c.size));
  std::memcpy(&b[52], c.font.data(), std::min<std::size_t>(19, c.font.size()));
  at32(72, c.colour);
  b[76] = c.bold;
  b[77] = c.italic;
  b[78] = c.underline;
  b[79] = c.strikeout;
  return b;
}

// The whole recording behind its stub.
inline Bytes build(const Recipe& r) {
  Bytes e = r.stub;
  const std::size_t S = e.size();
  put32(e, 0);  // dataStartWord
  const Bytes block = r.soundPacking ? soundBlock(r.soundPacking, r.wav) : Bytes();
  auto patch = [&](std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) e[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  if (!block.empty() && r.soundFirst) {
    e.insert(e.end(), block.begin(), block.end());
    patch(S, int32_t(e.size()));
  }
  const std::size_t H = e.size();
  for (int32_t v : {int32_t(1), r.width, r.height, int32_t(r.frames.size()), r.pixelFormat, r.msPerFrame,
                    int32_t(0), int32_t(0), r.soundSource, r.hasCursor})
    put32(e, uint32_t(v));
  e.insert(e.end(), 40, 0);
  const Bytes cap = captionBytes(r.caption);
  e.insert(e.end(), cap.begin(), cap.end());
  std::string keys;
  for (std::size_t n = 0; n < r.frames.size(); ++n) {
    const Frame& f = r.frames[n];
    if (n == 0 || f.key) keys += std::to_string(n) + "\r\n" + std::to_string(e.size() - H) + "\r\n";
    if (r.hasCursor == 1) {
      put32(e, uint32_t(f.x));
      put32(e, uint32_t(f.y));
      put32(e, uint32_t(f.iconLength != -1 ? f.iconLength : int32_t(f.icon.size())));
      e.insert(e.end(), f.icon.begin(), f.icon.end());
    }
    if (n == 0) {
      put32(e, uint32_t(f.whole.size()));
      e.insert(e.end(), f.whole.begin(), f.whole.end());
      put32(e, 0);
      continue;
    }
    for (const Update& u : f.updates) {
      put32(e, uint32_t(n));
      for (int32_t v : {u.left, u.top, u.right, u.bottom}) put32(e, uint32_t(v));
      put32(e, uint32_t(u.image.size()));
      e.insert(e.end(), u.image.begin(), u.image.end());
    }
    put32(e, uint32_t(-int32_t(n)));
  }
  if (!block.empty() && !r.soundFirst) {
    patch(S, -int32_t(e.size()));
    e.insert(e.end(), block.begin(), block.end());
  }
  if (r.hasMouseList) {
    e.insert(e.end(), r.mouseList.begin(), r.mouseList.end());
    put32(e, uint32_t(r.mouseList.size()));
  }
  e.insert(e.end(), keys.begin(), keys.end());
  put32(e, uint32_t(keys.size()));
  Bytes s(180, 0);
  std::memcpy(&s[56], r.title.data(), std::min<std::size_t>(23, r.title.size()));
  auto set = [&](std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  set(0, 0x00FFFFFF);                           // background
  set(80, r.imageCodec);
  set(84, r.soundPacking ? r.soundPacking : 1);  // soundCodec
  set(92, r.hasMouseList ? 1 : 0);
  set(96, r.clickReminder);
  set(100, r.denoise);
  e.insert(e.end(), s.begin(), s.end());
  Bytes t(44, 0);
  auto tset = [&](std::size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) t[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  };
  tset(0, r.editKey);
  tset(4, r.playKey);
  tset(20, 8);
  tset(24, r.version);
  tset(28, int32_t(S));
  std::memcpy(&t[32], "qorvimdvq", 9);
  e.insert(e.end(), t.begin(), t.end());
  return e;
}

// A multi-section EXE: the stub, each recording without its own stub (its
// offsets keep counting from the stub it was written for: stubSizes[i]),
// the 80-byte records and the 68-byte trailer.
inline Bytes buildMulti(const Bytes& stub, const std::vector<Bytes>& exes, const std::vector<std::size_t>& stubSizes,
                        int32_t version = 8, int32_t editKey = 0, int32_t playKey = 0) {
  Bytes m = stub;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (std::size_t i = 0; i < exes.size(); ++i) {
    const uint32_t start = uint32_t(m.size());
    m.insert(m.end(), exes[i].begin() + long(stubSizes[i]), exes[i].end());
    ranges.emplace_back(start, uint32_t(m.size()));
  }
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    std::string title = "Part " + std::to_string(i + 1);
    title.resize(52, '\0');
    m.insert(m.end(), title.begin(), title.end());
    put32(m, ranges[i].first);
    put32(m, ranges[i].second);
    m.insert(m.end(), 20, 0);
  }
  for (int32_t v : {int32_t(8), version, int32_t(stub.size()), int32_t(exes.size()), editKey, playKey})
    put32(m, uint32_t(v));
  m.insert(m.end(), 32, 0);
  std::string magic = "qorvimedj";
  magic.resize(12, '\0');
  m.insert(m.end(), magic.begin(), magic.end());
  return m;
}

// A 44-byte PCM WAV of n data bytes of a ramp.
inline Bytes wav(std::size_t n, int bits = 8, int rate = 11025) {
  Bytes b{'R', 'I', 'F', 'F'};
  put32(b, uint32_t(n + 36));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1);
  put16(b, 1);
  put32(b, uint32_t(rate));
  put32(b, uint32_t(rate * bits / 8));
  put16(b, uint16_t(bits / 8));
  put16(b, uint16_t(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, uint32_t(n));
  for (std::size_t i = 0; i < n; ++i) b.push_back(uint8_t(i * 7 + i / 251));
  return b;
}

}  // namespace exewrite
