// The hand-over files of scripts/flash-bench, written from the layout tables
// (flash_fixture.h): 1000 frames of a 1024 x 768 desktop in which little
// changes from frame to frame (a character typed into a window, a clock in
// the task bar), the cursor moving over it, no sound, no bars, no expansion.
//   flash_bench_frames frames DIR         DIR/lsflash.tmp, and DIR/frames.bgr:
//                                         the same pictures as FFmpeg takes
//                                         them (bgr24, the top row first, each
//                                         5-bit channel v as (v<<3)|(v>>2))
//   flash_bench_frames set FILE TEMP SWF  lsflash.set naming the temporary
//                                         folder TEMP and the movie SWF
//   flash_bench_frames run PROGRAM        the maker's whole job over PROGRAM's
//                                         lsflash.set, here (to profile it)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SwfMaker.h"
#include "SysUtils.h"
#include "flash_fixture.h"

namespace {

constexpr int32_t W = 1024, H = 768, kFrames = 1000;

uint16_t rgb(int r, int g, int b) { return uint16_t((r & 31) << 10 | (g & 31) << 5 | (b & 31)); }

void fill(fixture::Words& p, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t v) {
  for (int32_t r = y; r < y + h; ++r)
    for (int32_t c = x; c < x + w; ++c) p[std::size_t(r * W + c)] = v;
}

// A character cell of 7 x 13: strokes chosen by the code, as text looks from
// afar.
void glyph(fixture::Words& p, int32_t x, int32_t y, uint32_t code, uint16_t ink) {
  uint32_t h = code * 2654435761u;
  for (int32_t r = 2; r < 11; ++r) {
    h = h * 1103515245u + 12345u;
    for (int32_t c = 0; c < 6; ++c)
      if (h >> (8 + c) & 1 && (h >> 20 & 3) != 0) p[std::size_t((y + r) * W + x + c)] = ink;
  }
}

fixture::Words desktop() {
  fixture::Words p(std::size_t(W * H));
  fill(p, 0, 0, W, H, rgb(7, 13, 21));
  for (int i = 0; i < 6; ++i) {  // icons down the left
    fill(p, 12, 20 + 70 * i, 32, 32, rgb(31 - 4 * i, 20 + i, 6 * i));
    for (int k = 0; k < 5; ++k) glyph(p, 6 + 8 * k, 56 + 70 * i, uint32_t(i * 5 + k), rgb(31, 31, 31));
  }
  fill(p, 0, 738, W, 30, rgb(24, 24, 24));  // the task bar
  fill(p, 4, 742, 60, 22, rgb(0, 16, 0));
  // A second window behind the first, half covered.
  fill(p, 600, 300, 380, 400, rgb(26, 26, 25));
  fill(p, 600, 300, 380, 22, rgb(10, 10, 16));
  for (int32_t line = 0; line < 25; ++line)
    for (int32_t col = 0; col < 44; ++col) glyph(p, 620 + 8 * col, 330 + 14 * line, uint32_t(5000 + line * 44 + col), rgb(0, 0, 12));
  // A window of text, into which characters are typed.
  fill(p, 80, 40, 620, 470, rgb(31, 31, 31));
  fill(p, 80, 40, 620, 22, rgb(1, 4, 13));
  for (int k = 0; k < 12; ++k) glyph(p, 88 + 8 * k, 45, uint32_t(900 + k), rgb(31, 31, 31));
  for (int32_t line = 0; line < 16; ++line)
    for (int32_t col = 0; col < 74; ++col)
      if ((line * 7 + col * 3) % 11 != 0) glyph(p, 88 + 8 * col, 70 + 14 * line, uint32_t(line * 74 + col), 0);
  return p;
}

struct Region {
  int32_t x, y, w, h;  // w even
};

// Frame n's changes drawn on p: the n-th typed character and the clock.
std::vector<Region> change(fixture::Words& p, int32_t n) {
  std::vector<Region> r;
  const int32_t col = n % 74, line = 16 + n / 74 % 12;
  const int32_t gx = 88 + 8 * col, gy = 70 + 14 * line;
  if (col == 0) fill(p, 88, gy, 8 * 74, 14, rgb(31, 31, 31));  // a fresh line
  glyph(p, gx, gy, uint32_t(70000 + n), rgb(0, 0, 0));
  r.push_back(col == 0 ? Region{88, gy, 8 * 74, 14} : Region{gx, gy, 8, 14});
  for (int bit = 0; bit < 16; ++bit)  // the clock: the frame number's bits as squares
    fill(p, 1000 - bit * 8, 744, 6, 12, n >> bit & 1 ? rgb(0, 0, 0) : rgb(31, 31, 31));
  r.push_back(Region{880, 744, 126, 12});
  return r;
}

bool writeFrames(const std::string& dir) {
  fixture::Fixture f;
  f.width = W;
  f.height = H;
  FILE* tmp = std::fopen((dir + "/lsflash.tmp").c_str(), "wb");
  FILE* raw = std::fopen((dir + "/frames.bgr").c_str(), "wb");
  if (!tmp || !raw) return false;
  auto put = [&](const std::vector<uint8_t>& b) { std::fwrite(b.data(), 1, b.size(), tmp); };
  put(fixture::tmpHead(f, kFrames));
  fixture::Words p = desktop();
  std::vector<uint8_t> bgr(std::size_t(W * H * 3));
  for (int32_t n = 0; n < kFrames; ++n) {
    std::vector<uint8_t> t;
    fixture::put32(t, 200 + n * 7 % 600);  // the cursor
    fixture::put32(t, 150 + n * 3 % 400);
    if (n == 0 || n == 500) {
      fixture::put32(t, 2102);
      const auto b = fixture::cursorBitmap(n == 0 ? 1 : 2);
      t.insert(t.end(), b.begin(), b.end());
    } else {
      fixture::put32(t, 0);
    }
    if (n == 0) {
      const auto b = fixture::bmp(p, W, H, 0, 0, W, H);
      fixture::put32(t, int32_t(b.size()));
      t.insert(t.end(), b.begin(), b.end());
      fixture::put32(t, 0);
    } else {
      for (const Region& r : change(p, n)) {
        const auto b = fixture::bmp(p, W, H, r.x, r.y, r.w, r.h);
        fixture::put32(t, n);
        for (int32_t v : {r.x, r.y, r.x + r.w, r.y + r.h}) fixture::put32(t, v);
        fixture::put32(t, int32_t(b.size()));
        t.insert(t.end(), b.begin(), b.end());
      }
      fixture::put32(t, -n);
    }
    put(t);
    for (std::size_t i = 0; i < p.size(); ++i) {
      const uint16_t v = p[i];
      const unsigned b = v & 31, g = v >> 5 & 31, r = v >> 10 & 31;
      bgr[3 * i] = uint8_t(b << 3 | b >> 2);
      bgr[3 * i + 1] = uint8_t(g << 3 | g >> 2);
      bgr[3 * i + 2] = uint8_t(r << 3 | r >> 2);
    }
    std::fwrite(bgr.data(), 1, bgr.size(), raw);
  }
  put(fixture::tmpTail(f));
  const bool ok = !std::ferror(tmp) && !std::ferror(raw);
  return std::fclose(tmp) == 0 && std::fclose(raw) == 0 && ok;
}

class QuietHost : public fenwa::MakerHost {
public:
  void progress(int, int32_t) override {}
  bool cancelled() override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "frames" && argc == 3) {
    if (writeFrames(argv[2])) return 0;
    std::fprintf(stderr, "could not write the frames into %s\n", argv[2]);
    return 1;
  }
  if (cmd == "set" && argc == 5) {
    fixture::Fixture f;
    fixture::writeFile(argv[2], fixture::setFile(f, argv[3], argv[4]));
    return fixture::exists(argv[2]) ? 0 : 1;
  }
  if (cmd == "run" && argc == 3) {
    QuietHost host;
    const auto t0 = std::chrono::steady_clock::now();
    const fenwa::JobResult r = fenwa::runFlashJob(AnsiString(argv[2]), host);
    const auto t1 = std::chrono::steady_clock::now();
    if (r.result != fenwa::MakeResult::Done) {
      std::fprintf(stderr, "the maker failed: %s\n", r.message.c_str());
      return 1;
    }
    std::printf("job ms %.1f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
  }
  std::fprintf(stderr, "usage: flash_bench_frames frames DIR | set FILE TEMP SWF | run PROGRAM\n");
  return 2;
}
