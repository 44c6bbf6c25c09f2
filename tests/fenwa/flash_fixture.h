// Hand-over files of a Flash export, written for the SWF maker's tests from
// the layout tables alone (lsflash.set, lsflash.tmp, lsflashkzt.set,
// lsflash.mp3, lsflashqz.set and lsflashqz<N>.wav), with none of the
// program's writers. Pictures are 5-5-5 words, the top row first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace fixture {

inline void put32(std::vector<uint8_t>& v, int32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}
inline void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void set32(std::vector<uint8_t>& v, std::size_t at, int32_t x) {
  for (int i = 0; i < 4; ++i) v[at + std::size_t(i)] = uint8_t(uint32_t(x) >> (8 * i));
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}
inline bool exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

using Words = std::vector<uint16_t>;  // 5-5-5 pixels, the top row first

// A BMP file of a w x h part of a picture at (x, y); columns beyond the
// picture (an odd width made even) are 0. bits 16 or 8 (8: a grey palette of
// 32 steps taken from the blue channel of each word).
inline std::vector<uint8_t> bmp(const Words& pic, int32_t picW, int32_t picH, int32_t x, int32_t y, int32_t w,
                                int32_t h, int bits = 16) {
  const int32_t stride = (bits * w + 31) / 32 * 4;
  const int32_t palette = bits == 8 ? 1024 : 0;
  const int32_t off = 54 + palette;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, off + stride * h);
  put32(b, 0);
  put32(b, off);
  put32(b, 40);
  put32(b, w);
  put32(b, h);
  put16(b, 1);
  put16(b, uint16_t(bits));
  put32(b, 0);
  put32(b, stride * h);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  if (bits == 8)
    for (int i = 0; i < 256; ++i) {
      const uint8_t g = uint8_t((i & 31) << 3 | (i & 31) >> 2);
      b.insert(b.end(), {g, g, g, 0});
    }
  for (int32_t r = h - 1; r >= 0; --r) {  // bottom-up
    std::vector<uint8_t> row(std::size_t(stride), 0);
    for (int32_t c = 0; c < w; ++c) {
      const int32_t px = x + c, py = y + r;
      const uint16_t v = px < picW && py < picH ? pic[std::size_t(py * picW + px)] : 0;
      if (bits == 16) {
        row[std::size_t(2 * c)] = uint8_t(v);
        row[std::size_t(2 * c + 1)] = uint8_t(v >> 8);
      } else {
        row[std::size_t(c)] = uint8_t(v & 31);
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

// The cursor bitmap: 32 x 32, palette entry 0 black and transparent, the
// others opaque; rows from the top. seed makes shapes differ.
inline std::vector<uint8_t> cursorBitmap(int seed) {
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  put32(b, 2102);
  put32(b, 0);
  put32(b, 1078);
  put32(b, 40);
  put32(b, 32);
  put32(b, 32);
  put16(b, 1);
  put16(b, 8);
  put32(b, 0);
  put32(b, 1024);
  for (int i = 0; i < 4; ++i) put32(b, 0);
  for (int i = 0; i < 256; ++i) {
    if (i == 0) {
      b.insert(b.end(), {0, 0, 0, 0});
    } else {
      b.insert(b.end(), {uint8_t(i * 7 + seed), uint8_t(i * 3), uint8_t(255 - i), 255});
    }
  }
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c) b.push_back(c <= r ? uint8_t(1 + (r + seed) % 200) : 0);
  return b;
}

struct Cursor {
  int32_t x = 0, y = 0;
  int shape = -1;  // a seed for a new shape, -1 unchanged
};
struct Event {
  int32_t frame, x, y, kind, hotX, hotY;
};
struct Segment {
  int32_t startFrame;
  int32_t rate = 22050, channels = 1, bits = 16;
  std::vector<uint8_t> data;  // the WAV's data bytes
  bool present = true;
};

inline Segment segment(int32_t startFrame) {
  Segment s;
  s.startFrame = startFrame;
  return s;
}

struct Fixture {
  int32_t width = 40, height = 30, msPerFrame = 100;
  bool hasCursor = true;
  int bits = 16;  // the depth of the stored pictures
  std::vector<Words> frames;
  std::vector<Cursor> cursors;
  bool hasMouseList = true, clickReminder = false;
  std::vector<Event> events;
  // lsflash.set
  int32_t soundMode = 0, autoExpand = 0, expandFactor = 1, loop = 0, bars = 0, percent = 30;
  bool caption = false;
  int32_t capX = 3, capY = 4, capW = 7, capH = 5;
  std::vector<uint8_t> capPixels;  // BGRA, bottom row first
  // sound
  std::vector<std::vector<uint8_t>> mp3Blocks;  // whole SoundStreamBlock tags
  std::vector<uint8_t> mp3Head;                 // the 8-byte SoundStreamHead2 tag
  std::vector<Segment> segments;
};

// A picture that changes a little from frame to frame.
inline Words picture(int32_t w, int32_t h, int n) {
  Words p(std::size_t(w * h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int box = (x >= 2 * n % w && x < 2 * n % w + 5 && y >= n % h && y < n % h + 3) ? 1 : 0;
      const uint16_t r = uint16_t((x * 31 / std::max(1, w - 1)) & 31), g = uint16_t((y * 31 / std::max(1, h - 1)) & 31);
      const uint16_t b = uint16_t(box ? 31 : (x + y) % 8);
      p[std::size_t(y * w + x)] = uint16_t(r << 10 | g << 5 | b);
    }
  return p;
}

inline Fixture basic(int frames) {
  Fixture f;
  for (int n = 0; n < frames; ++n) {
    // Every third frame stays as the one before: a frame without regions.
    f.frames.push_back(n % 3 == 2 ? f.frames.back() : picture(f.width, f.height, n));
    Cursor c;
    c.x = 5 + 3 * n;
    c.y = 20 - 2 * n;
    c.shape = n == 0 ? 1 : n == 4 ? 2 : -1;
    f.cursors.push_back(c);
  }
  return f;
}

// lsflash.tmp's head, for frames frames of the fixture's size.
inline std::vector<uint8_t> tmpHead(const Fixture& f, int32_t frames) {
  std::vector<uint8_t> t;
  put32(t, f.segments.empty() && f.mp3Blocks.empty() ? 0 : 1000);  // dataStartWord
  const int32_t lx[10] = {1, f.width, f.height, frames, 5, f.msPerFrame, 0, 0, 0, f.hasCursor ? 1 : 0};
  for (int32_t v : lx) put32(t, v);
  t.resize(t.size() + 120, 0);
  return t;
}

// lsflash.tmp's tail after the frames: the mouse list, the play settings and
// the trailer.
inline std::vector<uint8_t> tmpTail(const Fixture& f) {
  std::vector<uint8_t> t;
  if (f.hasMouseList) {
    for (const Event& e : f.events)
      for (int32_t v : {e.frame, e.x, e.y, e.kind, e.hotX, e.hotY, 0, 0}) put32(t, v);
    put32(t, int32_t(f.events.size() * 32));
  }
  std::vector<uint8_t> play(180, 0);
  set32(play, 80, 1);
  set32(play, 92, f.hasMouseList ? 1 : 0);
  set32(play, 96, f.clickReminder ? 1 : 0);
  t.insert(t.end(), play.begin(), play.end());
  std::vector<uint8_t> trailer(44, 0);
  set32(trailer, 20, 8);
  set32(trailer, 24, 8);
  set32(trailer, 28, 12345);
  std::memcpy(trailer.data() + 32, "qorvimdvq", 9);
  t.insert(t.end(), trailer.begin(), trailer.end());
  return t;
}

// lsflash.tmp
inline std::vector<uint8_t> tmpFile(const Fixture& f) {
  std::vector<uint8_t> t = tmpHead(f, int32_t(f.frames.size()));
  auto cursor = [&](std::size_t n) {
    if (!f.hasCursor) return;
    const Cursor& c = f.cursors[n];
    put32(t, c.x);
    put32(t, c.y);
    if (c.shape >= 0) {
      put32(t, 2102);
      const auto b = cursorBitmap(c.shape);
      t.insert(t.end(), b.begin(), b.end());
    } else {
      put32(t, n == 0 ? -1 : 0);
    }
  };
  for (std::size_t n = 0; n < f.frames.size(); ++n) {
    cursor(n);
    const Words& p = f.frames[n];
    if (n == 0) {
      const auto b = bmp(p, f.width, f.height, 0, 0, f.width, f.height, f.bits);
      put32(t, int32_t(b.size()));
      t.insert(t.end(), b.begin(), b.end());
      put32(t, 0);
      continue;
    }
    // One region: the bounds of what changed, its width made even to the right.
    const Words& q = f.frames[n - 1];
    int32_t l = f.width, tp = f.height, r = 0, bt = 0;
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        if (p[std::size_t(y * f.width + x)] != q[std::size_t(y * f.width + x)]) {
          l = std::min(l, x), tp = std::min(tp, y), r = std::max(r, x + 1), bt = std::max(bt, y + 1);
        }
    if (r > l) {
      if ((r - l) % 2) ++r;
      const auto b = bmp(p, f.width, f.height, l, tp, r - l, bt - tp, f.bits);
      put32(t, int32_t(n));
      for (int32_t v : {l, tp, r, bt}) put32(t, v);
      put32(t, int32_t(b.size()));
      t.insert(t.end(), b.begin(), b.end());
    }
    put32(t, -int32_t(n));
  }
  const auto tail = tmpTail(f);
  t.insert(t.end(), tail.begin(), tail.end());
  return t;
}

// lsflash.set
inline std::vector<uint8_t> setFile(const Fixture& f, const std::string& tempFolder, const std::string& output) {
  std::vector<uint8_t> s(2048, 0);
  std::memcpy(s.data(), tempFolder.data(), std::min<std::size_t>(tempFolder.size(), 1023));
  std::memcpy(s.data() + 1024, output.data(), std::min<std::size_t>(output.size(), 1023));
  for (int32_t v : {f.soundMode, f.autoExpand, f.expandFactor, 0, f.loop, f.bars}) put32(s, v);
  put32(s, f.caption ? 1 : 0);
  if (f.caption) {
    for (int32_t v : {f.capX, f.capY, f.capX + f.capW, f.capY + f.capH}) put32(s, v);
    put32(s, f.capW * f.capH * 4);
    s.insert(s.end(), f.capPixels.begin(), f.capPixels.end());
  }
  return s;
}

inline std::vector<uint8_t> tagBytes(uint16_t code, const std::vector<uint8_t>& body, bool longForm) {
  std::vector<uint8_t> t;
  if (longForm || body.size() >= 63) {
    put16(t, uint16_t(code << 6 | 63));
    put32(t, int32_t(body.size()));
  } else {
    put16(t, uint16_t(code << 6 | body.size()));
  }
  t.insert(t.end(), body.begin(), body.end());
  return t;
}

// A bar run of whole tags, 1241 bytes (kind 1) or 3247 (kind 2), two frames,
// using depths 1 and 2, with the percent at 723 and 1211.
inline std::vector<uint8_t> barRun(int kind, int percent) {
  std::vector<uint8_t> run;
  auto add = [&](const std::vector<uint8_t>& t) { run.insert(run.end(), t.begin(), t.end()); };
  add(tagBytes(12, std::vector<uint8_t>(900, 0x96), true));    // 0 .. 905
  add(tagBytes(1, {}, false));                                 // 906
  add(tagBytes(12, std::vector<uint8_t>(320, 0x96), true));    // 908 .. 1233
  add(tagBytes(26, {0x01, 0x01, 0x00}, false));                // PlaceObject2, depth 1 (move)
  add(tagBytes(1, {}, false));                                 // 1239 .. 1240
  if (kind == 2) {
    add(tagBytes(12, std::vector<uint8_t>(1992, 0x96), true));  // 1241 .. 3238
    add(tagBytes(26, {0x01, 0x02, 0x00}, false));              // depth 2
    add(tagBytes(28, {0x02, 0x00}, false));                    // RemoveObject2 depth 2
  }
  run[723] = uint8_t(percent);
  run[1211] = uint8_t(percent);
  return run;
}

// An MP3 stream head for the blocks given: MPEG-1 layer III at rate Hz.
inline std::vector<uint8_t> streamHead(int rateCode, bool stereo, uint16_t samplesPerBlock) {
  const uint8_t fmt = uint8_t((stereo ? 1 : 0) | 2 | rateCode << 2);
  std::vector<uint8_t> t;
  put16(t, uint16_t(45 << 6 | 6));
  t.push_back(fmt);
  t.push_back(uint8_t(fmt | 2 << 4));
  put16(t, samplesPerBlock);
  put16(t, 0);
  return t;
}
inline std::vector<uint8_t> streamBlock(const uint8_t* mp3, std::size_t n, uint16_t samples, int16_t seek) {
  std::vector<uint8_t> body;
  put16(body, samples);
  put16(body, uint16_t(seek));
  body.insert(body.end(), mp3, mp3 + n);
  return tagBytes(19, body, true);
}
inline std::vector<uint8_t> mp3File(const Fixture& f) {
  std::vector<uint8_t> m;
  put32(m, 8);
  m.insert(m.end(), f.mp3Head.begin(), f.mp3Head.end());
  put32(m, int32_t(f.mp3Blocks.size()));
  for (const auto& b : f.mp3Blocks) {
    put32(m, int32_t(b.size()));
    m.insert(m.end(), b.begin(), b.end());
  }
  return m;
}

inline std::vector<uint8_t> wavFile(const Segment& s) {
  std::vector<uint8_t> w;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  put32(w, int32_t(36 + s.data.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(w, 16);
  put16(w, 1);
  put16(w, uint16_t(s.channels));
  put32(w, s.rate);
  put32(w, s.rate * s.channels * s.bits / 8);
  put16(w, uint16_t(s.channels * s.bits / 8));
  put16(w, uint16_t(s.bits));
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(w, int32_t(s.data.size()));
  w.insert(w.end(), s.data.begin(), s.data.end());
  return w;
}

// Writes every file the fixture has: lsflash.set and lsflashkzt.set into
// program, the rest into temp (both with their trailing '/').
inline void writeAll(const Fixture& f, const std::string& program, const std::string& temp, const std::string& swf) {
  writeFile(program + "lsflash.set", setFile(f, temp, swf));
  if (f.bars) {
    std::vector<uint8_t> k;
    const auto run = barRun(f.bars, f.percent);
    put32(k, int32_t(run.size()));
    k.insert(k.end(), run.begin(), run.end());
    writeFile(program + "lsflashkzt.set", k);
  }
  writeFile(temp + "lsflash.tmp", tmpFile(f));
  if (f.soundMode == 2) writeFile(temp + "lsflash.mp3", mp3File(f));
  if (f.soundMode == 1) {
    std::vector<uint8_t> starts;
    for (std::size_t i = 0; i < f.segments.size(); ++i) {
      put32(starts, f.segments[i].startFrame);
      if (f.segments[i].present) writeFile(temp + "lsflashqz" + std::to_string(i) + ".wav", wavFile(f.segments[i]));
    }
    writeFile(temp + "lsflashqz.set", starts);
  }
}

}  // namespace fixture
