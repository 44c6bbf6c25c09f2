// Shared by the EXE generator's tests and benchmark: a small scene of
// colour indices drawn as 16-bit, 8-bit or 24-bit .lx recordings (written by
// lx_writer.h), and one run of the generator over such a recording, from
// the player stub to the trailer, in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ExeFromLx.h"
#include "exe_checker.h"
#include "lx_writer.h"

namespace exefix {

// Eight colours that every pixel format keeps exactly (each channel full or
// empty): 5-6-5 words and their 0xRRGGBB.
constexpr uint16_t k565[8] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0xFFE0, 0xF81F, 0x07FF};
constexpr uint32_t kRgb[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

enum class Depth { Bits16, Bits8, Bits24 };

// Picture t: a checkerboard, a red block that moves every picture, a green
// pixel in the bottom right corner on every fourth picture, a blue pixel in
// the top row's right third on every fifth.
struct Scene {
  int w = 40, h = 30;
  int at(int x, int y, int t) const {
    const int bx = t * 5 % (w - 6), by = 3 + t % 3;
    if (x >= bx && x < bx + 6 && y >= by && y < by + 4) return 2;
    if (t % 4 == 1 && x == w - 1 && y == h - 1) return 3;
    if (t % 5 == 2 && x == w - 4 && y == 0) return 4;
    return (x / 5 + y / 5) % 2;
  }
  execheck::Picture picture(int t) const {
    execheck::Picture p;
    p.w = w;
    p.h = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.px.push_back(k565[at(x, y, t)]);
    return p;
  }
  Bytes bmp(int t, Depth d) const {
    switch (d) {
      case Depth::Bits8:
        return lxwrite::bmp8(w, h, std::vector<uint32_t>(kRgb, kRgb + 8),
                             [&](int x, int y) { return uint8_t(at(x, y, t)); });
      case Depth::Bits24:
        return lxwrite::bmp24(w, h, [&](int x, int y) { return kRgb[at(x, y, t)]; });
      default:
        return lxwrite::bmp565(w, h, [&](int x, int y) { return k565[at(x, y, t)]; });
    }
  }
};

inline int32_t pixelFormatOf(Depth d) { return d == Depth::Bits8 ? 3 : d == Depth::Bits24 ? 6 : 5; }

inline Bytes stub() { return Bytes{'M', 'Z', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }

// The generator's run as the program makes it: stub, sound head, picture
// part and tail, all in one stream.
struct Made {
  ExeFromLxResult result;
  int soundHead = 0;
  Bytes file;
  std::vector<std::string> messages;
};

class RecordingHost : public FormatsHost {
public:
  void showMessage(const AnsiString& text) override { said.push_back(text.str()); }
  std::vector<std::string> said;
};

inline Made make(const Bytes& lx, ExeFromLxOptions options, int cancelAt = -1,
                 const AnsiString& wav = AnsiString(), int soundCodec = 1) {
  Made m;
  TMemoryStream in;
  if (!lx.empty()) in.WriteBuffer(lx.data(), int(lx.size()));
  LxHeader header{};
  TStringList index, mouse;
  if (lx.size() >= 40) readLxHeader(lx.data(), header);
  readLxFrameIndex(in, index);
  readLxMouseList(in, mouse);
  RecordingHost host;
  TMemoryStream out;
  const Bytes s = stub();
  out.WriteBuffer(s.data(), int(s.size()));
  options.trailer.playerSize = int32_t(s.size());
  int64_t h = 0;
  m.soundHead = writeExeSoundHead(out, wav, soundCodec, host, h);
  m.result = generateExeFromLx(in, header, index, mouse, options, out, host,
                               [&](int n, int) { return n != cancelAt; });
  m.file = out.Bytes();
  m.messages = host.said;
  return m;
}

}  // namespace exefix
