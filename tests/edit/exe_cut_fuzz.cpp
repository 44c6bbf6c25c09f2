// libFuzzer target: the EXE cut editor over an arbitrary file read as an
// EXE recording. The first two bytes choose the head and tail (-1 .. 62),
// the third whether the source's sound is there as a WAV (bit 0) and the
// progress step that closes the window (the rest, from 1; 0: never); the
// rest is the recording. Pictures above a quarter megapixel are left out to
// keep the runs short.
//
// The walker first: the opening frames stepped one after another and each
// rebuilt by showFrame from its key frame must be the same picture, and the
// last frame and the tail rebuilt at random must not fault. Then the cut: one
// that does not finish leaves neither the target nor the temporary WAV; a
// finished one of a small source that the EXE checker replays replays
// through it too, one frame a frame of the range.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ExeCut.h"
#include "ExeFrameViewer.h"
#include "edit_fuzz.h"
#include "exe_checker.h"
#include "exe_writer.h"

namespace {

bool samePicture(TBitmap& a, TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const int rowBytes = (a.Width() * a.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), std::size_t(rowBytes)) != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int head = data[0] % 64 - 1, tail = data[1] % 64 - 1, choice = data[2];
  SpanSource src(data + 3, size - 3);
  SilentHost host;
  ExeFrameViewer stepped(host), rebuilt(host);
  if (!stepped.open(src) || int64_t(stepped.recording().header.width) * stepped.recording().header.height > (1 << 18))
    return 0;
  editfuzz::abortIf(!rebuilt.open(src), "a recording opened once but not twice");
  const int frames = stepped.frameCount();
  bool walking = stepped.showFrame(0);
  for (int n = 0; n < frames && n < 8; ++n) {
    if (n > 0) walking = walking && stepped.stepFrame(n);
    if (walking && rebuilt.showFrame(n))
      editfuzz::abortIf(!samePicture(stepped.picture(), rebuilt.picture()), "showFrame differs from stepping");
  }
  rebuilt.showFrame(frames - 1);
  rebuilt.showFrame(tail);
  rebuilt.stepFrame(tail + 1);

  static TempDir dir;
  writeAll(dir.file("src.exe"), Bytes(data + 3, data + size));
  writeAll(dir.file("play.dat"), Bytes(64, 'P'));
  std::filesystem::remove(dir.file("cut.exe"));
  ExeCutRequest q;
  q.source = dir.path("src.exe");
  q.head = head;
  q.tail = tail;
  q.target = dir.path("cut.exe");
  q.stubPath = dir.path("play.dat");
  q.templ.playerSize = 64;
  if (choice & 1) {
    writeAll(dir.file("whole.wav"), exewrite::wav(3000));
    q.soundWav = dir.path("whole.wav");
  }
  q.cutWav = dir.path("exejqjqtmp.wav");
  ExeJobProgress progress;
  const int stopAt = choice >> 1;
  progress.step = [&](int position) { return stopAt == 0 || position != stopAt - 1; };
  const EditResult r = cutExeRecording(q, host, progress);
  editfuzz::abortIf(editfuzz::exists(dir.file("exejqjqtmp.wav")), "the temporary WAV stayed");
  if (r != EditResult::Done) {
    editfuzz::abortIf(editfuzz::exists(dir.file("cut.exe")), "an unfinished cut left its target");
    return 0;
  }
  editfuzz::abortIf(head < 0 || tail < head || tail >= frames, "a range outside the recording was cut");
  // Small sources only: the checker replays the whole recording.
  const Bytes source(data + 3, data + size);
  const bool small = int64_t(stepped.recording().header.width) * stepped.recording().header.height * frames <= (1 << 18);
  if (!small || !editfuzz::passes([&] { execheck::replay(execheck::parseExe(source, false, false)); })) return 0;
  execheck::ParsedExe p;
  std::vector<execheck::Picture> pictures;
  editfuzz::mustPass([&] {
    p = execheck::parseExe(readAll(dir.file("cut.exe")));
    pictures = execheck::replay(p);
  });
  editfuzz::abortIf(!p.ok || p.header[3] != tail - head + 1 || int(pictures.size()) != tail - head + 1,
                    "the cut's frames are not the range's");
  return 0;
}
