// Protecting an EXE recording (see ExeProtect.h).
#include "ExeProtect.h"

#include <vector>

#include "ByteReader.h"
#include "ExeContainer.h"

namespace {

constexpr int64_t kPictureLead = 160;

ExeRewriteStatus damaged() { return ExeRewriteStatus::Damaged; }

// One section copied: [start, end) of the source, a recording of its own
// whose offsets count as if it began right after a stub of oldStub bytes.
class SectionProtector {
public:
  SectionProtector(ByteSource& src, BufferedOut& out, int64_t newStub, const ProtectionKey& key,
                   const ExeTrailer& templ, const ExeJobProgress& progress)
      : src_(src), out_(out), newStub_(newStub), key_(key), templ_(templ), progress_(progress) {}

  ExeRewriteStatus write(const ExeRecording& r, int64_t trailerAt);

private:
  ExeRewriteStatus frames(const ExeRecording& r);
  bool i32(int64_t& pos, int64_t end, int32_t& v) {
    uint8_t b[4];
    if (end - pos < 4 || !src_.readAt(pos, b, 4)) return false;
    v = getI32(b);
    pos += 4;
    return true;
  }

  ByteSource& src_;
  BufferedOut& out_;
  int64_t newStub_;
  const ProtectionKey& key_;
  const ExeTrailer& templ_;
  const ExeJobProgress& progress_;
  std::vector<uint8_t> bytes_;
};

// Copies the frame records from the picture part's lead to the end of the
// frames, images scrambled. Every record must lie inside the frames' part
// and the last must end where it ends.
ExeRewriteStatus SectionProtector::frames(const ExeRecording& r) {
  int64_t pos = r.pictureStart + kPictureLead;
  const int64_t end = r.framesEnd;
  // Bytes [pos, pos + n) copied as they are.
  auto copy = [&](int64_t n) {
    if (n < 0 || end - pos < n || !src_.readVec(pos, std::size_t(n), bytes_)) return false;
    out_.write(bytes_.data(), bytes_.size());
    pos += n;
    return true;
  };
  // One frame image: its length, then its bytes scrambled.
  auto image = [&]() {
    int32_t n;
    if (!i32(pos, end, n) || n < 0 || end - pos < n || !src_.readVec(pos, std::size_t(n), bytes_) ||
        !scrambleFrameImage(bytes_, key_.text))
      return false;
    out_.i32(n);
    out_.write(bytes_.data(), bytes_.size());
    pos += n;
    return true;
  };
  auto peek = [&](int32_t& v) {
    int64_t at = pos;
    return i32(at, end, v);
  };
  const bool cursor = r.header.hasCursor == 1;
  progress_.begin("处理图象", r.header.frameCount);
  for (int32_t f = 0; f < r.header.frameCount; ++f) {
    if (cursor) {
      int32_t iconLength;
      int64_t at = pos + 8;
      if (!i32(at, end, iconLength) || !copy(12) ||
          (iconLength > 0 && (std::size_t(iconLength) > kMaxCursorIcon || !copy(iconLength))))
        return damaged();
    }
    int32_t v;
    if (f == 0) {
      if (!image() || !peek(v) || v > 0 || !copy(4)) return damaged();
    } else {
      for (;;) {
        if (!peek(v)) return damaged();
        if (v <= 0) break;
        if (!copy(4 + 16) || !image()) return damaged();
      }
      if (!copy(4)) return damaged();
    }
    if (f % 100 == 99 && !progress_.at(f)) return ExeRewriteStatus::Cancelled;
  }
  return pos == end ? ExeRewriteStatus::Done : damaged();
}

ExeRewriteStatus SectionProtector::write(const ExeRecording& r, int64_t trailerAt) {
  progress_.begin("处理声音", 100);
  const int64_t q = out_.position();
  out_.i32(0);  // dataStartWord: set once the sound has its place
  if (!copySourceRange(src_, r.pictureStart, r.pictureStart + kPictureLead, out_)) return damaged();
  const ExeRewriteStatus copied = frames(r);
  if (copied != ExeRewriteStatus::Done) return copied;
  if (r.soundStart >= 0) {
    const int64_t k = out_.position() - q + newStub_;
    if (k > INT32_MAX) return ExeRewriteStatus::Failed;
    out_.patchI32(q, -int32_t(k));
    if (!copySourceRange(src_, r.soundStart, r.soundEnd, out_)) return damaged();
  }
  // The lists and the playback settings, then the trailer with the key.
  const int64_t lists = r.soundStart >= 0 && r.dataStartWord < 0 ? r.soundEnd : r.framesEnd;
  if (!copySourceRange(src_, lists, trailerAt, out_)) return damaged();
  uint8_t t[ExeTrailer::kSize];
  if (!src_.readAt(trailerAt, t, sizeof t)) return damaged();
  putI32(t + 20, templ_.formatTag);
  putI32(t + 24, templ_.version);
  putI32(t + 28, int32_t(newStub_));
  putI32(t + 0, key_.mode == kProtectEditLock ? key_.value : 0);
  putI32(t + 4, key_.mode == kProtectEditLock ? 0 : key_.value);
  out_.write(t, sizeof t);
  return ExeRewriteStatus::Done;
}

}  // namespace

ProtectionKey editLockProtection(uint32_t random) {
  ProtectionKey k;
  k.mode = kProtectEditLock;
  k.value = editLockKey(random);
  k.text = editLockKeyText(k.value);
  return k;
}

ProtectionKey passwordProtection(const std::string& typed) {
  ProtectionKey k;
  k.mode = kProtectPassword;
  k.value = passwordValue(typed);
  k.text = passwordKeyText(typed);
  return k;
}

ExeRewriteStatus protectExe(ByteSource& file, TStream& stream, int64_t newStub, const ProtectionKey& key,
                            const ExeTrailer& templ, const ExeJobProgress& progress) {
  if (newStub < 0 || newStub > INT32_MAX) return ExeRewriteStatus::Failed;
  CachedSource src(file);
  BufferedOut out(stream);
  SectionProtector protector(src, out, newStub, key, templ, progress);

  // Every section's layout is checked before anything is written; its
  // frames as they are copied.
  MultiExeTrailer multi;
  std::vector<SectionRecord> sections;
  const bool isMulti = exeRecordingVersion(src) > 100;
  std::vector<ExeRecording> recordings;
  if (isMulti) {
    if (!readMultiExeTail(src, multi, sections)) return damaged();
    for (const SectionRecord& s : sections) {
      recordings.emplace_back();
      if (!recordings.back().openSection(src, s)) return damaged();
    }
  } else {
    recordings.emplace_back();
    if (!recordings.back().open(src)) return damaged();
  }

  progress.begin("开始转换", 100);
  try {
    for (std::size_t i = 0; i < recordings.size(); ++i) {
      const int64_t trailerAt = (isMulti ? int64_t(sections[i].sectionEnd) : src.size()) - int64_t(ExeTrailer::kSize);
      const int64_t p = out.position();
      const ExeRewriteStatus s = protector.write(recordings[i], trailerAt);
      if (s != ExeRewriteStatus::Done) return s;
      if (isMulti) {
        if (out.position() > INT32_MAX) return ExeRewriteStatus::Failed;
        sections[i].sectionStart = int32_t(p);
        sections[i].sectionEnd = int32_t(out.position());
      }
    }
    if (isMulti) {
      // The table as it was but for the bounds; the trailer as it was but
      // for the format, the stub's size and the key.
      const int64_t size = src.size();
      const int64_t tableAt = size - int64_t(MultiExeTrailer::kSize) - int64_t(sections.size() * SectionRecord::kSize);
      std::vector<uint8_t> tail;
      if (!src.readVec(tableAt, std::size_t(size - tableAt), tail)) return damaged();
      for (std::size_t i = 0; i < sections.size(); ++i) {
        putI32(&tail[i * SectionRecord::kSize + 52], sections[i].sectionStart);
        putI32(&tail[i * SectionRecord::kSize + 56], sections[i].sectionEnd);
      }
      uint8_t* t = tail.data() + sections.size() * SectionRecord::kSize;
      putI32(t + 0, templ.formatTag);
      putI32(t + 4, templ.version);
      putI32(t + 8, int32_t(newStub));
      putI32(t + 16, key.mode == kProtectEditLock ? key.value : 0);
      putI32(t + 20, key.mode == kProtectEditLock ? 0 : key.value);
      out.write(tail.data(), tail.size());
    }
    out.flush();
  } catch (const Exception&) {
    return ExeRewriteStatus::Failed;
  }
  return ExeRewriteStatus::Done;
}
