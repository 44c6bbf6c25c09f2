// Putting the current player in front of a recording (see PlayerUpgrade.h).
#include "PlayerUpgrade.h"

#include <vector>

#include "ByteReader.h"
#include "ExeContainer.h"
#include "NewOutput.h"

namespace {

// The copy reports one progress step per 10,000 bytes of data behind the old stub. For example, a
// 25,000-byte tail gives two whole chunks, so begin is told 3 steps.
constexpr int64_t kChunk = 10000;

// A patch of the output, at a position of the source (the output holds the
// source's bytes from oldStub on at newStub on).
struct Patch {
  // Offset in the source, at or past oldStub. It is written at at - oldStub + newStub, so a patch
  // at 5000 with oldStub 4000 and newStub 6000 lands at 7000.
  int64_t at;  // in the source
  std::vector<uint8_t> bytes;
};

// Collects every write as a Patch before any output exists, reading only from src. section rebases
// from each recording's own playerSize; oldStub is filled in later by upgradePlayer and used only
// for the copy and the patch positions.
struct Planner {
  ByteSource& src;
  int64_t oldStub, newStub;
  const ExeTrailer& templ;
  bool version5;
  std::vector<Patch> patches;

  // Queues a four-byte patch at source offset at, laid out by putI32.
  void i32(int64_t at, int32_t v) {
    Patch p{at, std::vector<uint8_t>(4)};
    putI32(p.bytes.data(), v);
    patches.push_back(std::move(p));
  }
  // One recording: its dataStartWord at word (in the source), rebased from
  // its own stub size; its trailer; its caption when it is of version 5.
  bool section(const ExeRecording& r, int64_t word, int64_t trailerAt) {
    // A section's dataStartWord counts from the stub size in its own trailer, which need not equal
    // the table's playerSize.
    const int64_t own = r.trailer.playerSize;
    int32_t k = 0;
    // A value that cannot be rebased fails the whole upgrade as Damaged before anything is
    // written.
    if (!rebaseStubOffset(r.dataStartWord, own, newStub, k)) return false;
    i32(word, k);
    uint8_t t[ExeTrailer::kSize];
    // The trailer is read whole, so bytes not overwritten below keep their source values.
    if (!src.readAt(trailerAt, t, sizeof t)) return false;
    if (version5) {
      ExeTrailer whole = templ;
      // Version 5 takes the template trailer whole with both keys zeroed; its 40-byte caption at
      // pictureStart + 80 is scrambled into its own patch.
      whole.editProtectKey = whole.playPasswordKey = 0;
      whole.playerSize = int32_t(newStub);
      whole.store(t);
      uint8_t caption[40];
      if (!src.readAt(r.pictureStart + 80, caption, sizeof caption)) return false;
      scrambleText40(caption);
      patches.push_back(Patch{r.pictureStart + 80, std::vector<uint8_t>(caption, caption + 40)});
    } else {
      // Other versions keep their trailer and change only the 32-bit fields at 20, 24 and 28:
      // format tag, version and the new stub size.
      putI32(t + 20, templ.formatTag);
      putI32(t + 24, templ.version);
      putI32(t + 28, int32_t(newStub));
    }
    // Patches are written in queue order, so where two overlap the later one wins.
    patches.push_back(Patch{trailerAt, std::vector<uint8_t>(t, t + sizeof t)});
    return true;
  }
};

}  // namespace

ExeRewriteStatus upgradePlayer(ByteSource& file, TStream& stream, int64_t newStub, int version,
                               const ExeTrailer& templ, const ExeJobProgress& progress) {
  // Versions above 100 carry a section table at the file's end; 5 and 105 are converted as version
  // 5.
  if (version != 5 && version != 8 && version != 105 && version != 108) return ExeRewriteStatus::Damaged;
  // newStub is stored in 32-bit fields, so it must fit in int32.
  if (newStub < 0 || newStub > INT32_MAX) return ExeRewriteStatus::Failed;
  CachedSource src(file);
  const int64_t size = src.size();
  const bool multi = version > 100;
  // oldStub starts at 0 and is replaced by the trailer's playerSize before any use.
  Planner plan{src, 0, newStub, templ, version == 5 || version == 105, {}};

  // The whole plan of patches first, over a source whose every frame reads:
  // a damaged one writes nothing.
  if (!exeReadsThrough(src)) return ExeRewriteStatus::Damaged;
  if (multi) {
    MultiExeTrailer mt;
    std::vector<SectionRecord> sections;
    if (!readMultiExeTail(src, mt, sections)) return ExeRewriteStatus::Damaged;
    plan.oldStub = mt.playerSize;
    // The section records and the multi trailer fill the file's last bytes, records first.
    const int64_t tableAt = size - int64_t(MultiExeTrailer::kSize) - int64_t(sections.size() * SectionRecord::kSize);
    std::vector<uint8_t> tail;
    // The whole tail is patched in memory and written back as one patch.
    if (!src.readVec(tableAt, std::size_t(size - tableAt), tail)) return ExeRewriteStatus::Damaged;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      ExeRecording r;
      if (!r.openSection(src, sections[i]) ||
          !plan.section(r, sections[i].sectionStart, int64_t(sections[i].sectionEnd) - int64_t(ExeTrailer::kSize)))
        return ExeRewriteStatus::Damaged;
      int32_t start, end;
      // Table bounds count from the table's playerSize (oldStub), unlike each section's
      // dataStartWord.
      if (!rebaseStubOffset(sections[i].sectionStart, plan.oldStub, newStub, start) ||
          !rebaseStubOffset(sections[i].sectionEnd, plan.oldStub, newStub, end))
        return ExeRewriteStatus::Damaged;
      // Bytes 52 and 56 of each record hold the section's start and end.
      putI32(&tail[i * SectionRecord::kSize + 52], start);
      putI32(&tail[i * SectionRecord::kSize + 56], end);
    }
    uint8_t* t = tail.data() + sections.size() * SectionRecord::kSize;
    putI32(t + 0, templ.formatTag);
    putI32(t + 4, templ.version);
    putI32(t + 8, int32_t(newStub));
    // For version 5, bytes 16 to 55 of the multi trailer are cleared.
    if (plan.version5)
      for (int i = 16; i < 56; ++i) t[i] = 0;
    plan.patches.push_back(Patch{tableAt, std::move(tail)});
  } else {
    ExeRecording r;
    if (!r.open(src)) return ExeRewriteStatus::Damaged;
    plan.oldStub = r.trailer.playerSize;
    // A single recording's dataStartWord word sits right at the stub's end, and its trailer fills
    // the file's last kSize bytes.
    if (!plan.section(r, plan.oldStub, size - int64_t(ExeTrailer::kSize))) return ExeRewriteStatus::Damaged;
  }
  const int64_t oldStub = plan.oldStub;
  // For example, size 1,000,000, oldStub 200,000 and newStub 300,000 give an output of 1,100,000
  // bytes, which fits.
  if (oldStub < 0 || oldStub > size || size - oldStub + newStub > INT32_MAX) return ExeRewriteStatus::Damaged;

  // The copy, then the patches over it.
  try {
    BufferedOut out(stream);
    const int64_t data = size - oldStub;
    const int64_t chunks = data / kChunk;
    progress.begin("正在升级EXE播放器", chunks + 1 > INT32_MAX ? INT32_MAX : int(chunks + 1));
    std::vector<uint8_t> block;
    constexpr int64_t kBlock = 100 * kChunk;  // progress every hundred chunks
    // The data is copied in blocks of a million bytes, with a cancel check before each block.
    for (int64_t at = oldStub; at < size;) {
      if (!progress.at(int((at - oldStub) / kChunk))) return ExeRewriteStatus::Cancelled;
      const std::size_t n = std::size_t(size - at < kBlock ? size - at : kBlock);
      if (!src.readVec(at, n, block)) return ExeRewriteStatus::Damaged;
      out.write(block.data(), n);
      at += int64_t(n);
    }
    // Buffered bytes must reach the stream before the patches seek over them.
    out.flush();
    for (const Patch& p : plan.patches) {
      if (p.at < oldStub) return ExeRewriteStatus::Damaged;
      stream.Seek(p.at - oldStub + newStub, soFromBeginning);
      stream.WriteBuffer(p.bytes.data(), int(p.bytes.size()));
    }
    // Leaves the stream at its end after the patches.
    stream.Seek(0, soFromEnd);
  } catch (const Exception&) {
    return ExeRewriteStatus::Failed;
  }
  return ExeRewriteStatus::Done;
}
