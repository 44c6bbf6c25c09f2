// Fuzz target: the noise engine on any file with random hand edits. The
// input is a count of edits, eight bytes per edit, then the WAV itself.
// After every step the stretches stay sorted, apart and inside the data,
// the working copy's file holds what the editor shows, and outside every
// stretch and its ramps the copy is the source byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NoiseView.h"
#include "noise_memory_files.h"

namespace {

// A canvas whose every drawing call does nothing, so NoiseView::draw can run inside the fuzz
// target without producing any output.
class NullCanvas : public NoiseCanvas {
public:
  void fillRect(int, int, int, int, uint32_t) override {}
  void rectangle(int, int, int, int, uint32_t, uint32_t) override {}
  void line(int, int, int, int, uint32_t, int) override {}
  void polyline(const std::vector<std::pair<int, int>>&, uint32_t) override {}
  void text(int, int, const AnsiString&, uint32_t) override {}
};

// Returns at once while the editor's work() buffer is empty; otherwise the in-memory work.wav must
// equal that buffer. Stretches must be ascending with each start strictly after the previous end,
// so two stretches may not even touch. Every data byte outside [start - 300, end + 250) samples of
// some stretch must match the source.
void check(const NoiseEditor& e, const MemoryNoiseFiles& files, const uint8_t* source) {
  const auto* work = files.get("work.wav");
  if (e.work().empty()) return;
  if (!work || *work != e.work()) __builtin_trap();
  const int64_t b = e.bytesPerSample();
  // One flag per data byte. For 16-bit data (b = 2), a stretch at bytes [1000, 5000) marks bytes
  // 400 to 5499.
  std::vector<char> covered(size_t(e.dataLength), 0);
  int64_t last = -1;
  for (const NoiseInterval& iv : e.intervals()) {
    if (iv.start < 0 || iv.end <= iv.start || iv.end > e.dataLength || iv.start <= last) __builtin_trap();
    last = iv.end;
    for (int64_t p = std::max<int64_t>(0, iv.start - 300 * b); p < std::min<int64_t>(e.dataLength, iv.end + 250 * b); ++p)
      covered[size_t(p)] = 1;
  }
  // Both buffers are read from offset 44, so the data is taken to start right after a 44-byte
  // header.
  for (int64_t p = 0; p < e.dataLength; ++p)
    if (!covered[size_t(p)] && e.work()[size_t(44 + p)] != source[44 + p]) __builtin_trap();
}

// Reads an unsigned 32-bit value, least significant byte first.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Allows 0 to 15 edits. For example, data[0] = 35 gives 3 edits, which take the 24 bytes after
  // the count byte, and the WAV starts at byte 25.
  const std::size_t edits = data[0] % 16;
  // An input too short for its edit records is ignored rather than treated as a failure.
  if (size < 1 + 8 * edits) return 0;
  const uint8_t* ops = data + 1;
  const uint8_t* wav = ops + 8 * edits;
  const std::size_t wavSize = size - 1 - 8 * edits;

  MemoryNoiseFiles files;
  files.put("in.wav", wav, wavSize);
  NoiseEditor e("in.wav", "work.wav", files);
  NoiseProgress progress;
  // An unusable file must make detection return 0 and leave no work.wav in memory.
  if (!e.usable()) {
    if (e.detectNoiseIntervals(progress) != 0 || files.get("work.wav")) __builtin_trap();
    return 0;
  }
  if (e.detectNoiseIntervals(progress) != 1) __builtin_trap();
  check(e, files, wav);
  // Taking a position modulo span keeps it within 0 to dataLength inclusive, so an edge can land
  // exactly on the end.
  const int64_t span = e.dataLength + 1;
  for (std::size_t i = 0; i < edits; ++i) {
    const uint8_t* op = ops + 8 * i;
    const int count = int(e.intervals().size());
    switch (op[0] % 5) {
      case 0:
        // The start may be any data position; the end adds up to 24 bits of length and is clamped
        // to dataLength.
        e.selStart = int32_t(u32(op + 1) % uint32_t(span));
        e.selEnd = int32_t(std::min<int64_t>(e.dataLength, e.selStart + int64_t(u32(op + 4) & 0xFFFFFF)));
        e.markNoise();
        break;
      case 1: {
        if (count == 0) break;
        const int index = op[1] % count;
        const bool start = op[2] & 1;
        const int32_t origin = start ? e.intervals()[size_t(index)].start : e.intervals()[size_t(index)].end;
        e.dragIntervalEdge(index, start, int64_t(u32(op + 3) % uint32_t(span)));
        // The drag is applied with the edge's position from before the drag, as on a mouse
        // release.
        e.applyIntervalEdge(index, start, origin);
        break;
      }
      case 2:
        // With no stretches, index 0 is passed anyway, so removal is also tried on an empty list.
        e.removeNoiseIntervalAt(count ? op[1] % count : 0);
        break;
      case 3:
        // The ranges are threshold -0.05 to 1.225, noise minimum -0.2 to 4.9 s and voice minimum
        // -0.1 to 2.45 s. Some of these are refused, so the return value is not checked here.
        e.threshold = (int(op[1]) - 10) / 200.0f;
        e.noiseMinSeconds = (int(op[2]) - 10) / 50.0f;
        e.voiceMinSeconds = (int(op[3]) - 10) / 100.0f;
        e.detectNoiseIntervals(progress);
        break;
      case 4: {
        NoiseView v(e, 200, 120);
        v.setHorizontalZoom(op[1] % 100 + 1);
        v.scrolled(int(u32(op + 4) % 100000));
        v.mouseDown(op[2] % 200, op[3] % 120, op[1] & 0x80);
        bool redraw;
        // The x coordinate can reach 219 on a 200-pixel view, so moves outside the view are tried
        // too.
        v.mouseMove(op[4] % 220, op[5] % 120, redraw);
        v.mouseUp();
        NullCanvas c;
        v.draw(c);
        v.startPreview();
        v.previewTick();
        break;
      }
    }
    // The invariants must hold after every edit, including refused ones.
    check(e, files, wav);
  }
  return 0;
}
