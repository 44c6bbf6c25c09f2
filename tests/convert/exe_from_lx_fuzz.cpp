// libFuzzer target: the EXE generator over an arbitrary file read as an .lx
// recording. The first byte chooses the options (image codec in bits 0-1,
// 256 colours in bit 2, key interval 1 + bits 3-5, the mouse list in bit
// 6, a cancel at frame 3 in bit 7); the rest is the recording. Pictures
// above a megapixel are left out to keep the runs short.
//
// The generator refuses the recording (nothing after the sound head), or
// what it wrote is read through by the independent EXE checker: the
// container's parts where the layout puts them, one record per frame
// written with its end marker, a key-frame list that starts at frame 0's
// record and names frames at multiples of k, and (for runs of moderate
// size) every frame image decoded and replayed. A checker failure aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "exe_fixtures.h"

namespace {

// The checker reports through GoogleTest, which here runs no test: its
// findings are the run's ad-hoc results.
const ::testing::TestResult& findings() { return ::testing::UnitTest::GetInstance()->ad_hoc_test_result(); }

void abortOnFindings() {
  const ::testing::TestResult& r = findings();
  if (!r.Failed()) return;
  for (int i = 0; i < r.total_part_count(); ++i)
    if (r.GetTestPartResult(i).failed()) std::fprintf(stderr, "checker: %s\n", r.GetTestPartResult(i).message());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + static_cast<size_t>(kLxHeaderSize)) return 0;
  const uint8_t choice = data[0];
  const Bytes lx(data + 1, data + size);
  LxHeader header;
  readLxHeader(lx.data(), header);
  if (int64_t(header.width) * header.height > (1 << 20)) return 0;
  ExeFromLxOptions options;
  options.playSettings.imageCodec = choice & 3;
  options.workFormat = choice & 4 ? pf8bit : pf16bit;
  options.keyFrameInterval = 1 + (choice >> 3 & 7);
  options.playSettings.hasMouseList = choice >> 6 & 1;
  options.caption.text = "\xC4\xE3\xBA\xC3";
  const bool cancel = choice & 0x80;
  const exefix::Made made = exefix::make(lx, options, cancel ? 3 : -1);
  const std::size_t head = exefix::stub().size() + 4;
  if (made.result.status == ExeFromLxStatus::Failed) {
    if (made.file.size() != head) {
      std::fprintf(stderr, "a refused recording left %zu bytes after the sound head\n", made.file.size() - head);
      std::abort();
    }
    return 0;
  }

  const execheck::ParsedExe p = execheck::parseExe(made.file, false, false);
  abortOnFindings();
  const int written = made.result.framesWritten;
  if (!p.ok || p.header[3] != written || int(p.frames.size()) != written || p.imageCodec != (choice & 3)) {
    std::fprintf(stderr, "parsed %d of %d frames\n", int(p.frames.size()), written);
    std::abort();
  }
  const std::vector<std::string> keys = execheck::lines(p.frameListText);
  if (keys.size() < 2 || keys.size() % 2 != 0 || keys[0] != "0" || keys[1] != "160") std::abort();
  for (std::size_t i = 0; i < keys.size(); i += 2) {
    const long frame = std::strtol(keys[i].c_str(), nullptr, 10);
    const long at = std::strtol(keys[i + 1].c_str(), nullptr, 10);
    if (frame < 0 || frame >= written || std::size_t(at) != p.frames[std::size_t(frame)].offset - p.pictures ||
        (frame % options.keyFrameInterval != 0 && options.playSettings.imageCodec != 0))
      std::abort();
  }
  if (int64_t(header.width) * header.height * written <= (1 << 18)) {
    const std::vector<execheck::Picture> pictures = execheck::replay(p);
    abortOnFindings();
    if (int(pictures.size()) != written) std::abort();
  }
  return 0;
}
