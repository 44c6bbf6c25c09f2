// Probes, tail search and repair, and the frame reader of EXE recordings.
// The tail search and the version mapping (6 and 7 read as 8) follow what
// stored recordings and their players expect; everything else here only
// refuses what does not fit the file.
#include "ExeContainer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ByteReader.h"
#include "SysUtils.h"

namespace {

// findExeTail looks for a trailer only in the last 51200 bytes of the file, or in the whole file
// when it is shorter; a trailer further back is not found.
constexpr int64_t kTailWindow = 51200;
// Key-frame offsets are counted from the picture start and must point past these 160 bytes, so
// frame 0 is read from pictureStart + 160; the caption sits at +80 inside the lead.
constexpr int64_t kPictureLead = 160;  // header, two reserved fields, caption
// The play settings start here and the single-section trailer runs from their end to the end of
// the file, which is the order writeExeTail writes them in.
constexpr int64_t kSettingsFromEnd = 224;
// The int32 length of the frame list stands just before the settings, so the frame list ends 228
// bytes before the end.
constexpr int64_t kFrameListLengthFromEnd = 228;

// Stored versions 6 and 7 are reported as 8 and every other value passes through unchanged; for
// example 5 stays 5.
int mapVersion(int32_t v) { return v == 6 || v == 7 ? 8 : v; }

// Reads the last n bytes of the source; false when the source is shorter than n or the read fails.
bool readTail(ByteSource& src, std::size_t n, uint8_t* out) {
  int64_t size = src.size();
  return size >= int64_t(n) && src.readAt(size - int64_t(n), out, n);
}

// The trailer of the source: multi-section first (a multi-section EXE's last
// 44 bytes can look like a single-section trailer too).
struct Tail {
  // None when neither magic is found at the end of the source.
  enum Kind { None, Single, Multi } kind = None;
  ExeTrailer single;
  MultiExeTrailer multi;
};

// The single trailer is tried only when the multi magic is absent, which includes a source too
// short to hold a multi trailer.
Tail readTrailer(ByteSource& src) {
  Tail t;
  uint8_t m[MultiExeTrailer::kSize], s[ExeTrailer::kSize];
  if (readTail(src, sizeof m, m) && MultiExeTrailer::hasMagic(m)) {
    t.kind = Tail::Multi;
    t.multi = MultiExeTrailer::load(m);
  } else if (readTail(src, sizeof s, s) && ExeTrailer::hasMagic(s)) {
    t.kind = Tail::Single;
    t.single = ExeTrailer::load(s);
  }
  return t;
}

// fmShareDenyNone lets a file that another process holds open still be probed; only EStreamError
// becomes null, and any other exception propagates to the caller.
std::unique_ptr<TFileStream> openForReading(const AnsiString& path) {
  try {
    return std::unique_ptr<TFileStream>(new TFileStream(path, fmOpenRead | fmShareDenyNone));
  } catch (const EStreamError&) {
    return nullptr;
  }
}

// Shows "打开文件失败," and the path, then returns -1, when the file cannot be opened; otherwise it
// returns the probe's result while the stream is still alive.
template <class Probe>
int probeFile(const AnsiString& path, FormatsHost& host, Probe probe) {
  auto f = openForReading(path);
  if (!f) {
    host.showMessage(AnsiString("打开文件失败,") + path);
    return -1;
  }
  StreamSource src(*f);
  return probe(src);
}

// On a failed read v is left untouched and the result is false.
bool readI32At(ByteSource& src, int64_t at, int32_t& v) {
  uint8_t b[4];
  if (!src.readAt(at, b, 4)) return false;
  v = getI32(b);
  return true;
}

// Parses a key-frame list: pairs of decimal lines (frame number, offset).
bool parseKeyFrames(const std::string& text, std::vector<std::pair<int32_t, int64_t>>& out) {
  out.clear();
  std::vector<int64_t> values;
  std::size_t i = 0;
  // Each line ends at CR, LF or CRLF, and the last line may end without a break.
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(i, e - i);
    i = e;
    // A CRLF is consumed as one break, so "1\r\n2" gives two lines and not a blank line between
    // them.
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    std::size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
    // A blank or whitespace-only line anywhere fails the whole list; text ending in "\n\n" fails,
    // while a single trailing "\n" does not.
    if (a == std::string::npos) return false;
    line = line.substr(a, b - a + 1);
    std::size_t d = line[0] == '-' ? 1 : 0;
    // With at most 10 digits after an optional minus sign, stoll cannot overflow, since 9999999999
    // fits in an int64; a bare "-" is refused.
    if (d == line.size() || line.size() - d > 10) return false;
    for (std::size_t k = d; k < line.size(); ++k)
      if (line[k] < '0' || line[k] > '9') return false;
    values.push_back(std::stoll(line));
  }
  // Every frame number needs its offset, so "0\r\n160\r\n" gives the single pair (0, 160) while
  // three values fail.
  if (values.size() % 2 != 0) return false;
  for (std::size_t k = 0; k < values.size(); k += 2) {
    // Frame numbers must fit a non-negative int32; offsets are not bounded here but are checked
    // against the frame area by openRange.
    if (values[k] < 0 || values[k] > INT32_MAX) return false;
    out.emplace_back(static_cast<int32_t>(values[k]), values[k + 1]);
  }
  return true;
}

}  // namespace

// ---- probes -----------------------------------------------------------------------

int exeRecordingVersion(ByteSource& src) {
  Tail t = readTrailer(src);
  // A stored version past any real one would overflow the 100 added: no
  // recording of ours.
  if (t.kind == Tail::Multi) return t.multi.version > INT32_MAX - 100 ? -1 : 100 + mapVersion(t.multi.version);
  // A single-section version gets no 100 added; for example, a stored 6 is returned as 8.
  if (t.kind == Tail::Single) return mapVersion(t.single.version);
  return -1;
}

// Returns 1 when the edit-protect key is set, even if a play password is set too, 2 when only the
// play password key is set, 0 when neither is set, and -1 when there is no trailer.
int exeProtectionState(ByteSource& src) {
  Tail t = readTrailer(src);
  int32_t edit, play;
  if (t.kind == Tail::Multi) {
    edit = t.multi.editProtectKey;
    play = t.multi.playPasswordKey;
  } else if (t.kind == Tail::Single) {
    edit = t.single.editProtectKey;
    play = t.single.playPasswordKey;
  } else {
    return -1;
  }
  return edit != 0 ? 1 : play != 0 ? 2 : 0;
}

// The player size is returned as stored, without any check against the file size.
int exePlayerSize(ByteSource& src) {
  Tail t = readTrailer(src);
  if (t.kind == Tail::Multi) return t.multi.playerSize;
  if (t.kind == Tail::Single) return t.single.playerSize;
  return -1;
}

// Only a single-section file has a settings block at a fixed distance from the end; a
// multi-section file gives -1.
int exeSoundPacking(ByteSource& src) {
  if (readTrailer(src).kind != Tail::Single) return -1;
  uint8_t s[ExePlaySettings::kSize];
  int64_t size = src.size();
  if (size < kSettingsFromEnd || !src.readAt(size - kSettingsFromEnd, s, sizeof s)) return -1;
  return ExePlaySettings::load(s).soundCodec;
}

// Takes the image codec from the same settings block that exeSoundPacking reads.
int exeImageCodec(ByteSource& src) {
  if (readTrailer(src).kind != Tail::Single) return -1;
  uint8_t s[ExePlaySettings::kSize];
  int64_t size = src.size();
  if (!src.readAt(size - kSettingsFromEnd, s, sizeof s)) return -1;
  return ExePlaySettings::load(s).imageCodec;
}

namespace {
// The single-section trailer's dataStartWord, read within the file.
bool readDataStartWord(ByteSource& src, ExeTrailer& trailer, int32_t& word) {
  Tail t = readTrailer(src);
  if (t.kind != Tail::Single) return false;
  trailer = t.single;
  // The player size must not be negative, and the 4-byte word read at it must end before the
  // frame-list length field; for example, a 10000-byte file with a player size of 5000 passes
  // because 5004 <= 9772.
  return trailer.playerSize >= 0 && int64_t(trailer.playerSize) + 4 <= src.size() - kFrameListLengthFromEnd &&
         readI32At(src, trailer.playerSize, word);
}
}  // namespace

// A positive word is the picture's offset, with sound lying before it; otherwise the picture
// follows the word directly, the same choice openRange makes.
bool readExePictureHeader(ByteSource& src, LxHeader& header) {
  ExeTrailer t;
  int32_t k = 0;
  if (!readDataStartWord(src, t, k)) return false;
  const int64_t after = int64_t(t.playerSize) + 4;
  const int64_t at = k > 0 ? int64_t(k) : after;
  uint8_t h[kLxHeaderSize];
  // at < after refuses a word that points into the stub or at the word itself; the header must
  // also end before the frame-list length field.
  if (at < after || at + kLxHeaderSize > src.size() - kFrameListLengthFromEnd || !src.readAt(at, h, sizeof h))
    return false;
  readLxHeader(h, header);
  return true;
}

// Any non-zero word means there is a sound block, so 1 is returned; when the trailer or the word
// cannot be read, the result is 0.
int exeHasSound(ByteSource& src) {
  ExeTrailer t;
  int32_t k = 0;
  return readDataStartWord(src, t, k) && k != 0 ? 1 : 0;
}

// The path versions show the open-failure message; the five probe wrappers then return -1, while
// readExePictureHeader and exeHasSound return 0.
int exeRecordingVersion(const AnsiString& path, FormatsHost& host) {
  return probeFile(path, host, [](ByteSource& s) { return exeRecordingVersion(s); });
}
int exeProtectionState(const AnsiString& path, FormatsHost& host) {
  return probeFile(path, host, [](ByteSource& s) { return exeProtectionState(s); });
}
int exePlayerSize(const AnsiString& path, FormatsHost& host) {
  return probeFile(path, host, [](ByteSource& s) { return exePlayerSize(s); });
}
int exeSoundPacking(const AnsiString& path, FormatsHost& host) {
  return probeFile(path, host, [](ByteSource& s) { return exeSoundPacking(s); });
}
int exeImageCodec(const AnsiString& path, FormatsHost& host) {
  return probeFile(path, host, [](ByteSource& s) { return exeImageCodec(s); });
}
int readExePictureHeader(const AnsiString& path, LxHeader& header, FormatsHost& host) {
  auto f = openForReading(path);
  if (!f) {
    host.showMessage(AnsiString("打开文件失败,") + path);
    return 0;
  }
  StreamSource src(*f);
  return readExePictureHeader(src, header) ? 1 : 0;
}
int exeHasSound(const AnsiString& path, FormatsHost& host) {
  auto f = openForReading(path);
  if (!f) {
    host.showMessage(AnsiString("打开文件失败,") + path);
    return 0;
  }
  StreamSource src(*f);
  return exeHasSound(src);
}

// ---- damaged tails ------------------------------------------------------------------

ExeTailMatch findExeTail(ByteSource& src) {
  // Scans backward so that the last magic in the window wins; the trailer is taken to end 12 bytes
  // after where the magic starts. For example, with size 100000 and a match at p = 51000,
  // trailerEnd is 100000 - 51200 + 51000 + 12 = 99812.
  ExeTailMatch m;
  int64_t size = src.size();
  int64_t n = std::min(size, kTailWindow);
  std::vector<uint8_t> w;
  // A source of fewer than 14 bytes is not searched, and found stays false.
  if (n < 14 || !src.readVec(size - n, static_cast<std::size_t>(n), w)) return m;
  for (int64_t p = n - 13; p >= 1; --p) {
    const uint8_t* at = w.data() + p;
    // The single-section magic is compared without its NUL (the players force it).
    bool multi = std::memcmp(at, kMultiExeMagic, 9) == 0 && at[9] == 0;
    bool single = !multi && std::memcmp(at, kExeMagic, 9) == 0;
    if (!multi && !single) continue;
    m.found = true;
    m.multi = multi;
    m.trailerEnd = size - n + p + 12;
    // all_of over an empty range is true, so a trailer that ends exactly at the end of the file
    // counts as zerosAfter.
    m.zerosAfter = std::all_of(w.begin() + p + 12, w.end(), [](uint8_t b) { return b == 0; });
    return m;
  }
  return m;
}

// Returns 0 when no magic is in the window, 1 when only zeros or nothing follow the trailer (an
// intact file gives 1), and 2 when other bytes follow it.
int scanExeDamage(ByteSource& src) {
  ExeTailMatch m = findExeTail(src);
  return !m.found ? 0 : m.zerosAfter ? 1 : 2;
}

// An unopenable file returns 0, like a file with no trailer, and no message is shown.
int scanExeDamage(const AnsiString& path) {
  auto f = openForReading(path);
  if (!f) return 0;
  StreamSource src(*f);
  return scanExeDamage(src);
}

// Cuts only when the bytes after the trailer are all zeros, unless force is set, and then only
// when the cut result reads through; it returns 1 only when the file's size afterwards equals the
// cut point.
int repairExeTail(const AnsiString& path, bool force) {
  int64_t cut = 0;
  {
    auto f = openForReading(path);
    if (!f) return 0;
    StreamSource src(*f);
    ExeTailMatch m = findExeTail(src);
    if (!m.found || (!m.zerosAfter && !force)) return 0;
    // A trailer left inside a cut-off file (the last whole section of a
    // multi-section EXE, a stray copy in the data) does not make the bytes
    // before it a recording: cut only when the result reads through.
    WindowSource prefix(src, 0, m.trailerEnd);
    if (!exeReadsThrough(prefix)) return 0;
    cut = m.trailerEnd;
  }
  try {
    TFileStream f(path, fmOpenReadWrite | fmShareExclusive);
    // Truncates the file at trailerEnd, dropping everything that followed the trailer.
    f.SetSize(cut);
  } catch (const EStreamError&) {
    return 0;
  }
  return FileSizeOf(path) == cut ? 1 : 0;
}

// Any difference in length or in any byte counts as a change; two empty images compare equal.
bool cursorImageChanged(const std::vector<uint8_t>& current, const std::vector<uint8_t>& last) {
  return current != last;
}

// ---- multi-section EXE ------------------------------------------------------------------

bool readMultiExeTail(ByteSource& src, MultiExeTrailer& trailer,
                      std::vector<SectionRecord>& sections) {
  // After a failure inside the loop, sections holds the records that were accepted before it.
  sections.clear();
  Tail t = readTrailer(src);
  if (t.kind != Tail::Multi) return false;
  trailer = t.multi;
  int64_t size = src.size();
  int32_t n = trailer.sectionCount;
  if (n < 1 || n > kMaxSections || trailer.playerSize < 0) return false;
  // The section table lies just before the multi trailer, with n records; it must not reach back
  // into the player stub.
  int64_t table = size - int64_t(MultiExeTrailer::kSize) - int64_t(n) * int64_t(SectionRecord::kSize);
  if (table < int64_t(trailer.playerSize)) return false;
  std::vector<uint8_t> bytes;
  if (!src.readVec(table, static_cast<std::size_t>(n) * SectionRecord::kSize, bytes)) return false;
  // Sections must be in order and must not overlap: the first starts at or after the stub, and
  // each later one starts at or after the previous one's end.
  int64_t prevEnd = trailer.playerSize;
  for (int32_t i = 0; i < n; ++i) {
    SectionRecord r = SectionRecord::load(bytes.data() + std::size_t(i) * SectionRecord::kSize);
    // A section holds at least its dataStartWord and its trailer.
    if (r.sectionStart < prevEnd || int64_t(r.sectionEnd) - r.sectionStart < 48 || r.sectionEnd > table)
      return false;
    prevEnd = r.sectionEnd;
    sections.push_back(r);
  }
  return true;
}

// The written sectionCount comes from sections.size(), whatever count the given trailer holds; the
// table and trailer go out in one write.
bool writeMultiExeTail(ByteSink& out, const std::vector<SectionRecord>& sections,
                       const MultiExeTrailer& trailer) {
  std::vector<uint8_t> b(sections.size() * SectionRecord::kSize + MultiExeTrailer::kSize);
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i].store(b.data() + i * SectionRecord::kSize);
  MultiExeTrailer t = trailer;
  t.sectionCount = static_cast<int32_t>(sections.size());
  t.store(b.data() + sections.size() * SectionRecord::kSize);
  return out.write(b.data(), b.size());
}

// Writes the mouse list and its length (only when hasMouseList is 1), then the frame list, its
// length, the settings and the trailer, which is the order openRange reads back from the end.
bool writeExeTail(ByteSink& out, const std::string& mouseList, const std::string& frameList,
                  const ExePlaySettings& settings, const ExeTrailer& trailer) {
  uint8_t len[4];
  if (settings.hasMouseList == 1) {
    putI32(len, static_cast<int32_t>(mouseList.size()));
    if (!out.write(mouseList.data(), mouseList.size()) || !out.write(len, 4)) return false;
  }
  putI32(len, static_cast<int32_t>(frameList.size()));
  uint8_t tail[ExePlaySettings::kSize + ExeTrailer::kSize];
  settings.store(tail);
  trailer.store(tail + ExePlaySettings::kSize);
  return out.write(frameList.data(), frameList.size()) && out.write(len, 4) &&
         out.write(tail, sizeof tail);
}

bool writeExePictureLead(ByteSink& out, const LxHeader& header, const CustomCaption& caption) {
  // Zero-filled, so the reserved fields between the header and the caption are written as 0.
  uint8_t lead[kPictureLead] = {};
  writeLxHeader(header, lead);
  caption.store(lead + 80);
  return out.write(lead, sizeof lead);
}

bool readExwTail(ByteSource& src, ExwTail& tail) {
  uint8_t b[ExwTail::kSize];
  // The ExwTail is accepted by the single-section trailer's magic check.
  if (!readTail(src, sizeof b, b) || !ExeTrailer::hasMagic(b)) return false;
  tail = ExwTail::load(b);
  return true;
}

// ---- reading a recording ------------------------------------------------------------------

bool ExeRecording::open(ByteSource& src) { return openRange(src, -1, src.size(), 0); }

// The section's own trailer gives the stub size it was written with; the delta shifts its stored
// offsets to the section's place. For example, sectionStart 300000 with a stub of 200000 gives
// delta 100000, and the word then lands at 300000.
bool ExeRecording::openSection(ByteSource& src, const SectionRecord& s) {
  if (s.sectionStart < 0 || s.sectionEnd <= s.sectionStart || s.sectionEnd > src.size()) return false;
  uint8_t t[ExeTrailer::kSize];
  if (!src.readAt(int64_t(s.sectionEnd) - int64_t(ExeTrailer::kSize), t, sizeof t) || !ExeTrailer::hasMagic(t))
    return false;
  int64_t stub = ExeTrailer::load(t).playerSize;
  return openRange(src, s.sectionStart, s.sectionEnd, int64_t(s.sectionStart) - stub);
}

// src_ and the lists are cleared first, so after a failed open seekKeyFrame and readFrame refuse;
// begin is -1 when a whole file is opened.
bool ExeRecording::openRange(ByteSource& src, int64_t begin, int64_t end, int64_t delta) {
  src_ = nullptr;
  keyFrames.clear();
  mouseList.clear();
  frameList.clear();
  uint8_t tail[kSettingsFromEnd + 4];
  // 228 bytes are needed for the frame-list length, the settings and the trailer.
  if (end - std::max<int64_t>(begin, 0) < int64_t(sizeof tail) || !src.readAt(end - int64_t(sizeof tail), tail, sizeof tail))
    return false;
  if (!ExeTrailer::hasMagic(tail + 4 + ExePlaySettings::kSize)) return false;
  trailer = ExeTrailer::load(tail + 4 + ExePlaySettings::kSize);
  settings = ExePlaySettings::load(tail + 4);
  int32_t f = getI32(tail);

  // dataStartWord stands at the stub's end; a section begins with it.
  int64_t word = int64_t(trailer.playerSize) + delta;
  // For a section, the word must stand exactly at the section's start.
  if ((begin >= 0 && word != begin) || word < 0 || !readI32At(src, word, dataStartWord)) return false;
  int64_t listsEnd = end - kFrameListLengthFromEnd;  // the key-frame list ends here
  // The frame list must fit between the end of the word and the end of the lists.
  if (f < 0 || f > listsEnd - (word + 4)) return false;
  int64_t frameListAt = listsEnd - f;
  int64_t mouseEnd = frameListAt;  // the frames (or a trailing sound track) end here
  if (settings.hasMouseList == 1) {
    int32_t m;
    // The mouse list's int32 length stands just before the frame list, and the list must fit after
    // the word.
    if (frameListAt - 4 < word + 4 || !readI32At(src, frameListAt - 4, m)) return false;
    if (m < 0 || m > frameListAt - 4 - (word + 4)) return false;
    mouseEnd = frameListAt - 4 - m;
    std::vector<uint8_t> b;
    if (!src.readVec(mouseEnd, static_cast<std::size_t>(m), b)) return false;
    mouseList.assign(b.begin(), b.end());
  }
  std::vector<uint8_t> b;
  if (!src.readVec(frameListAt, static_cast<std::size_t>(f), b)) return false;
  frameList.assign(b.begin(), b.end());

  // A positive word puts sound between the word and the picture at k + delta; a negative word puts
  // sound after the frames, from -k + delta to mouseEnd; 0 means no sound. For example, with the
  // word at 5000, k = 20000 and delta 0, the sound runs from 5004 to 20000.
  int64_t k = dataStartWord;
  if (k > 0) {
    pictureStart = k + delta;
    soundStart = word + 4;
    soundEnd = pictureStart;
    framesEnd = mouseEnd;
    if (pictureStart < soundStart + 4) return false;  // the block holds at least its count
  } else if (k < 0) {
    pictureStart = word + 4;
    soundStart = -k + delta;
    soundEnd = mouseEnd;
    framesEnd = soundStart;
    // A trailing sound block must hold at least 4 bytes.
    if (soundStart > soundEnd - 4) return false;
  } else {
    pictureStart = word + 4;
    soundStart = soundEnd = -1;
    framesEnd = mouseEnd;
  }
  // The frame area must at least hold the 160-byte lead.
  if (pictureStart < word + 4 || framesEnd - pictureStart < kPictureLead) return false;

  uint8_t lead[kPictureLead];
  if (!src.readAt(pictureStart, lead, sizeof lead)) return false;
  readLxHeader(lead, header);
  caption = CustomCaption::load(lead + 80);
  // A frameCount of 0 is accepted, and readFrame then returns false at once.
  if (header.width < 1 || header.height < 1 || header.width > kMaxPictureSide ||
      header.height > kMaxPictureSide || header.frameCount < 0)
    return false;

  if (!parseKeyFrames(frameList, keyFrames)) return false;
  // Each key-frame offset, counted from pictureStart, must point past the lead and inside the
  // frame area.
  for (const auto& kf : keyFrames)
    if (kf.second < kPictureLead || kf.second >= framesEnd - pictureStart) return false;

  src_ = &src;
  pos_ = pictureStart + kPictureLead;
  next_ = 0;
  return true;
}

// The next readFrame returns this key frame's number, continuing from its offset.
bool ExeRecording::seekKeyFrame(std::size_t i) {
  if (!src_ || i >= keyFrames.size()) return false;
  pos_ = pictureStart + keyFrames[i].second;
  next_ = keyFrames[i].first;
  return true;
}

// Reads through the local pos and commits pos_ and next_ only on success, so a failed read leaves
// the reader where it was.
bool ExeRecording::readFrame(ExeFrame& frame, bool withImages) {
  if (!src_ || next_ >= header.frameCount) return false;
  ByteSource& src = *src_;
  int64_t pos = pos_;
  auto i32 = [&](int32_t& v) {
    if (framesEnd - pos < 4 || !readI32At(src, pos, v)) return false;
    pos += 4;
    return true;
  };
  // The image's int32 length and its bytes, all inside the frame area.
  auto image = [&](std::vector<uint8_t>* out) {
    int32_t n;
    if (!i32(n) || n < 0 || n > framesEnd - pos) return false;
    if (out && !src.readVec(pos, static_cast<std::size_t>(n), *out)) return false;
    pos += n;
    return true;
  };

  frame = ExeFrame();
  frame.number = next_;
  // The cursor block is x, y and the icon's length, followed by the icon's bytes when the length
  // is above 0.
  if (header.hasCursor == 1) {
    int32_t iconLength;
    if (!i32(frame.cursorX) || !i32(frame.cursorY) || !i32(iconLength)) return false;
    frame.hasCursorBlock = true;
    if (iconLength > 0) {  // 0 or less: the previous icon stays
      if (std::size_t(iconLength) > kMaxCursorIcon || iconLength > framesEnd - pos ||
          !src.readVec(pos, static_cast<std::size_t>(iconLength), frame.icon))
        return false;
      pos += iconLength;
    }
  }
  // Frame 0 is one full-picture image, followed by an int32 end marker that must be 0 or below.
  if (next_ == 0) {
    ExeFrameUpdate u;
    u.rect = u.stored = ExeFrameRect{0, 0, header.width, header.height};
    int32_t end;
    if (!image(withImages ? &u.image : nullptr) || !i32(end) || end > 0) return false;
    frame.updates.push_back(std::move(u));
  } else {
    // Each later frame is a run of positive markers, each followed by a rectangle and its image,
    // until a marker of 0 or below.
    for (;;) {
      int32_t v;
      if (!i32(v)) return false;
      if (v <= 0) break;  // -n ends the frame
      uint8_t r[ExeFrameRect::kSize];
      if (framesEnd - pos < int64_t(sizeof r) || !src.readAt(pos, r, sizeof r)) return false;
      pos += int64_t(sizeof r);
      ExeFrameUpdate u;
      u.stored = u.rect = ExeFrameRect::load(r);
      // When clipping leaves nothing inside the picture, the image bytes are still stepped over so
      // that the next field lines up, but no update is kept.
      bool inside = u.rect.clipTo(header.width, header.height);
      if (!image(withImages && inside ? &u.image : nullptr)) return false;
      if (inside) frame.updates.push_back(std::move(u));
    }
  }
  pos_ = pos;
  ++next_;
  return true;
}

bool exeReadsThrough(ByteSource& src) {
  // The last frame must end exactly where the frames' area ends: a tail
  // borrowed from another recording (a section's trailer inside a cut-off
  // multi-section file) does not line up with the frames before it.
  auto readsThrough = [](ExeRecording& r) {
    ExeFrame f;
    while (r.nextFrameNumber() < r.header.frameCount)
      if (!r.readFrame(f, false)) return false;
    return r.framePosition() == r.framesEnd;
  };
  // A single-section file must read through as a whole; for a multi-section file, every listed
  // section must; a source with no trailer gives false.
  Tail t = readTrailer(src);
  if (t.kind == Tail::Single) {
    ExeRecording r;
    return r.open(src) && readsThrough(r);
  }
  if (t.kind == Tail::Multi) {
    MultiExeTrailer mt;
    std::vector<SectionRecord> sections;
    if (!readMultiExeTail(src, mt, sections)) return false;
    for (const auto& s : sections) {
      ExeRecording r;
      if (!r.openSection(src, s) || !readsThrough(r)) return false;
    }
    return true;
  }
  return false;
}
