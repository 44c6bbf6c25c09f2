// The EXE recordings the tools' tests read, written by exe_writer.h from the
// layout tables: a small scene of a checkerboard with a block that moves
// every frame, its changed rectangle stored per frame (optionally reaching
// outside the picture, optionally a whole-picture key frame), a 2 x 2 solid
// cursor that moves and changes colour at frame 3 (its icon stored at
// frames 0 and 3 only; frame 2 hides it), mouse events, and sound before or
// after the pictures. What a tool must produce is worked out from the same
// recipe by the checker's replay (exe_checker.h), never by the formats
// library.
#pragma once

#include <string>
#include <vector>

#include "exe_checker.h"
#include "exe_writer.h"

namespace scene {

struct Recipe {
  int w = 40, h = 30, frames = 5;
  int codec = 3;  // 0 JPEG, 1 to 3 the word layout
  bool cursor = true;
  int soundPacking = 0;  // 0 none, 1 raw, 2 zlib
  bool soundFirst = false;
  std::size_t wavBytes = 3000;
  int msPerFrame = 100;
  int keyFrame = -1;     // a frame stored as a whole picture (in the key-frame list)
  bool outside = false;  // changed rectangles reaching past the picture's edges
  bool bigImages = false;  // noise in the background: images above 10,240 bytes
  bool colourLevel = false;  // frame 1's update in the colour-level layout
  int32_t version = 8;
  std::size_t stubSize = 64;
  std::string caption = "Hi";
  int32_t denoise = 0;  // the sound track marked as already freed of noise
  std::string mouse = "2\r\n5\r\n6\r\n1\r\n0\r\n0\r\n0\r\n0\r\n";  // an event at frame 2
};

inline uint16_t pixel(const Recipe& r, int x, int y, int t) {
  const int bx = (t * 5) % (r.w - 6), by = 3 + t % 3;
  if (x >= bx && x < bx + 6 && y >= by && y < by + 4) return 0xF800;
  if (r.bigImages) return uint16_t((x * 7919 + y * 104729 + (x * y) * 31) * 2654435761u >> 13);
  return ((x / 5 + y / 5) % 2) ? 0xFFFF : 0x001F;
}

inline Bytes image(const Recipe& r, int left, int top, int right, int bottom, int t) {
  auto at = [&](int x, int y) {
    const int px = left + x, py = top + y;
    // What lies outside the picture is stored but never shown.
    if (px < 0 || py < 0 || px >= r.w || py >= r.h) return uint16_t(0x07E0);
    return pixel(r, px, py, t);
  };
  const int w = right - left, h = bottom - top;
  if (r.codec == 0) return exewrite::jpegImage(w, h, at);
  return exewrite::wordImage(r.codec, w, h, at);
}

inline Bytes icon(int n) { return lxwrite::solidIcon(n < 3 ? 0xFFFFFF : 0x00FF00); }
inline int32_t cursorX(int n) { return n == 2 ? -1000 : (n * 7) % 36; }
inline int32_t cursorY(int n) { return n == 2 ? -1000 : (n * 3) % 26; }

inline exewrite::Recipe recipe(const Recipe& r) {
  exewrite::Recipe e;
  e.width = r.w;
  e.height = r.h;
  e.msPerFrame = r.msPerFrame;
  e.hasCursor = r.cursor ? 1 : 0;
  e.imageCodec = r.codec;
  e.soundPacking = r.soundPacking;
  e.soundFirst = r.soundFirst;
  if (r.soundPacking) e.wav = exewrite::wav(r.wavBytes);
  e.caption.text = r.caption;
  e.caption.x = 2;
  e.caption.y = 3;
  e.caption.scrambled = r.version != 5;
  e.mouseList = r.mouse;
  e.hasMouseList = !r.mouse.empty();
  e.version = r.version;
  e.denoise = r.denoise;
  e.stub = Bytes(r.stubSize, 'S');
  for (int n = 0; n < r.frames; ++n) {
    exewrite::Frame f;
    f.x = cursorX(n);
    f.y = cursorY(n);
    if (n == 0 || n == 3) f.icon = icon(n);
    if (n == 0) {
      f.whole = image(r, 0, 0, r.w, r.h, 0);
    } else if (n == r.keyFrame) {
      f.key = true;
      f.updates.push_back({0, 0, r.w, r.h, image(r, 0, 0, r.w, r.h, n)});
    } else {
      // The rows the block left and reached, across the picture.
      int top = r.h, bottom = 0;
      for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
          if (pixel(r, x, y, n) != pixel(r, x, y, n - 1)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
          }
      if (top < bottom) {
        int left = 0, right = r.w;
        if (r.outside) {
          left -= 3;
          top -= 2;
          right += 4;
          bottom += 1;
        }
        exewrite::Update u{left, top, right, bottom, image(r, left, top, right, bottom, n)};
        if (r.colourLevel && n == 1) {
          u.image = exewrite::colourLevelImage(right - left, bottom - top, [&](int x, int y) {
            const int px = left + x, py = top + y;
            return px < 0 || py < 0 || px >= r.w || py >= r.h ? uint16_t(0x07E0) : pixel(r, px, py, n);
          });
        }
        f.updates.push_back(u);
      }
    }
    e.frames.push_back(f);
  }
  return e;
}

inline Bytes build(const Recipe& r) { return exewrite::build(recipe(r)); }

// The same frames as an 8-bit recording: the pictures in a palette of their
// three colours.
inline Bytes buildEightBit(const Recipe& s) {
  exewrite::Recipe e = recipe(s);
  e.pixelFormat = 3;
  const std::vector<uint32_t> colours = {0x0000FF, 0xFFFFFF, 0xFF0000};
  auto image = [&](int left, int top, int right, int bottom, int t) {
    const Bytes bmp = lxwrite::bmp8(right - left, bottom - top, colours, [&](int x, int y) {
      const int px = left + x, py = top + y;
      if (px < 0 || py < 0 || px >= s.w || py >= s.h) return uint8_t(0);
      const uint16_t v = pixel(s, px, py, t);
      return uint8_t(v == 0x001F ? 0 : v == 0xFFFF ? 1 : 2);
    });
    return lxwrite::frameImage(bmp);
  };
  for (std::size_t n = 0; n < e.frames.size(); ++n) {
    exewrite::Frame& f = e.frames[n];
    if (n == 0) f.whole = image(0, 0, s.w, s.h, 0);
    for (exewrite::Update& u : f.updates) u.image = image(u.left, u.top, u.right, u.bottom, int(n));
  }
  return exewrite::build(e);
}

// The pictures every frame shows, replayed by the checker from the file.
inline std::vector<execheck::Picture> pictures(const Bytes& exe, bool soundFirst = false,
                                               const Bytes& keyText = Bytes()) {
  const execheck::ParsedExe p = execheck::parseExe(exe, false, !soundFirst);
  return execheck::replay(p, keyText);
}

}  // namespace scene
