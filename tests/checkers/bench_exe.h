// The recordings the benchmarks of the EXE generator, the EXE tools and the
// editors read: an .lx of the benchmark screen's 16 pictures in turn (1024 x
// 768, 16-bit, a cursor block each), and the generator's own EXE of it (image
// codec 3, a whole picture every 100 frames, no sound, behind a 4 KB stub;
// empty when the generator fails).
#pragma once

#include <cstdint>
#include <vector>

#include "ExeFromLx.h"
#include "Host.h"
#include "bench_screen.h"
#include "lx_writer.h"

inline Bytes benchScreenLx(int frames) {
  constexpr int kPictures = 16, kW = 1024, kH = 768;
  std::vector<lxwrite::Record> records;
  TBitmap b;
  b.SetPixelFormat(pf16bit);
  b.SetSize(kW, kH);
  for (int t = 0; t < kPictures; ++t) {
    paintBenchScreen(b, t);
    lxwrite::Record r;
    r.bmp = lxwrite::bmp565(kW, kH, [&](int x, int y) { return getU16(b.ScanLine(y) + 2 * x); });
    r.cursorBlock = true;
    r.x = 100 + t;
    r.y = 200;
    r.icon = lxwrite::solidIcon(0x102030);
    records.push_back(std::move(r));
  }
  std::vector<int> lines;
  for (int i = 0; i < frames; ++i) lines.push_back(i % kPictures);
  lxwrite::Header h;
  h.width = kW;
  h.height = kH;
  h.hasCursor = 1;
  return lxwrite::build(h, records, lines);
}

inline Bytes benchScreenExe(int frames) {
  const Bytes lx = benchScreenLx(frames);
  TMemoryStream in;
  in.WriteBuffer(lx.data(), int(lx.size()));
  LxHeader header;
  readLxHeader(lx.data(), header);
  TStringList index, mouse;
  readLxFrameIndex(in, index);
  readLxMouseList(in, mouse);
  ExeFromLxOptions o;
  o.keyFrameInterval = 100;
  o.msPerFrame = 100;
  o.playSettings.imageCodec = 3;
  TMemoryStream out;
  const Bytes stub(4096, 'S');
  out.WriteBuffer(stub.data(), int(stub.size()));
  o.trailer.playerSize = int32_t(stub.size());
  SilentHost host;
  int64_t at = 0;
  writeExeSoundHead(out, AnsiString(), 1, host, at);
  if (generateExeFromLx(in, header, index, mouse, o, out, host).status != ExeFromLxStatus::Done) return Bytes();
  return out.Bytes();
}
