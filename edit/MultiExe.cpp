// Building and taking apart multi-section EXEs (see MultiExe.h).
#include "MultiExe.h"

#include <memory>

#include "ByteReader.h"
#include "ExeContainer.h"
#include "NewOutput.h"
#include "SysUtils.h"

namespace {

// Writes v's bits as four little-endian bytes, negative values included.
void putLE32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// Seeks to `at` first; false on a short read, which leaves the stream wherever the read stopped.
bool readI32(TStream& s, int64_t at, int32_t& v) {
  uint8_t b[4];
  s.Seek(at, soFromBeginning);
  if (s.Read(b, 4) != 4) return false;
  v = getI32(b);
  return true;
}

void writeI32(TStream& s, int64_t at, int32_t v) {
  uint8_t b[4];
  putLE32(b, v);
  s.Seek(at, soFromBeginning);
  s.WriteBuffer(b, 4);
}

// Rewrites the dataStartWord at `word` of a section just copied, as if it
// followed a stub of newStub bytes instead of oldStub, and in its trailer
// (ending at `end`) the playerSize and, when given, the format tag and
// version; every other byte stays. False when the word does not rebase.
bool rebaseSection(TStream& out, int64_t word, int64_t end, int64_t oldStub, int64_t newStub,
                   const ExeTrailer* tagAndVersion = nullptr) {
  int32_t k = 0, rebased = 0;
  // A word of 0 passes the check but is left as it is; any other value is rewritten rebased.
  if (!readI32(out, word, k) || !rebaseStubOffset(k, oldStub, newStub, rebased)) return false;
  if (k != 0) writeI32(out, word, rebased);
  // The trailer's last ExeTrailer::kSize bytes end at `end`; the format tag sits at +20, the
  // version at +24 and the playerSize at +28.
  const int64_t trailer = end - int64_t(ExeTrailer::kSize);
  if (tagAndVersion) {
    writeI32(out, trailer + 20, tagAndVersion->formatTag);
    writeI32(out, trailer + 24, tagAndVersion->version);
  }
  writeI32(out, trailer + 28, int32_t(newStub));
  // Back to the end so that the next section or the table is appended after this one.
  out.Seek(0, soFromEnd);
  return true;
}

// A host that keeps what NewExeFile would say, for the extraction's reasons.
class KeptMessage : public FormatsHost {
public:
  AnsiString text;
  void showMessage(const AnsiString& t) override { text = t; }
};

}  // namespace

AnsiString sectionTitleFromPath(const AnsiString& path) {
  const std::string& s = path.str();
  // The last separator, never a trail byte of a double-byte character.
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const uint8_t c = uint8_t(s[i]);
    // A byte in 0x81..0xFE leads a double-byte character, so the byte after it is skipped and a
    // trail byte equal to '\\' is not taken as a separator.
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (c == '\\' || c == '/') nameStart = i + 1;
  }
  const std::string name = s.substr(nameStart);
  std::size_t dot = std::string::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const uint8_t c = uint8_t(name[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      ++i;
      continue;
    }
    // The first dot ends the title: "C:\\rec\\a.b.exe" gives "a", and a name with no dot is taken
    // whole.
    if (c == '.') {
      dot = i;
      break;
    }
  }
  return AnsiString(name.substr(0, dot));
}

AnsiString multiExeAddRefusal(int count) {
  // count is the list's current size, so adding is refused once it already holds kMaxSections.
  return count >= kMaxSections ? AnsiString("最多只能合成50节") : AnsiString();
}

EditResult buildMultiExe(const std::vector<MultiExeInput>& inputs, const AnsiString& output, const AnsiString& stubPath,
                         const ExeTrailer& templ, FormatsHost& host, const ExeJobProgress& progress) {
  // Every input is checked against the output before the new file is created.
  for (const MultiExeInput& in : inputs)
    if (sameFilePath(in.path, output)) {
      host.showMessage("保存的文件不能和被合成的EXE同名");
      return EditResult::Failed;
    }
  if (inputs.empty()) return EditResult::Failed;
  if (int(inputs.size()) > kMaxSections) {
    host.showMessage(multiExeAddRefusal(int(inputs.size())));
    return EditResult::Failed;
  }
  NewExeFile exe;
  if (!exe.create(stubPath, output, host)) return EditResult::Failed;
  const int64_t stub = exe.stubSize();
  const int n = int(inputs.size());
  const AnsiString count = AnsiString("共") + IntToStr(n) + "节";
  progress.begin(count, n);
  std::vector<SectionRecord> table;
  try {
    TStream& out = exe.stream();
    for (int k = 0; k < n; ++k) {
      // Cancel is asked before each section, and the bar then moves to k + 1 while that section is
      // copied.
      if (!progress.at(k)) {
        exe.discard();
        host.showMessage("合成被中断");
        return EditResult::Cancelled;
      }
      progress.label(count + ",正在处理第" + IntToStr(k + 1) + "节");
      progress.at(k + 1);
      const AnsiString& path = inputs[std::size_t(k)].path;
      auto in = openEditInput(path, host);
      if (!in) return EditResult::Failed;
      StreamSource src(*in);
      ExeRecording rec;
      if (!rec.open(src) || rec.trailer.playerSize < 0) {
        host.showMessage(exeDamagedEditText(path));
        return EditResult::Failed;
      }
      // Each input's section starts after its own stub of playerSize bytes and is copied without
      // it.
      const int64_t oldStub = rec.trailer.playerSize;
      SectionRecord r;
      const int64_t start = out.Seek(0, soFromEnd);
      const int64_t end = start + src.size() - oldStub;
      // Room is left below INT32_MAX for the full table and trailer, since section records hold
      // int32 positions.
      if (end > int64_t(INT32_MAX) - int64_t(kMaxSections * SectionRecord::kSize + MultiExeTrailer::kSize)) {
        host.showMessage(AnsiString("写文件失败,") + output);
        return EditResult::Failed;
      }
      copyStreamRange(*in, oldStub, src.size() - oldStub, out, nullptr);
      // The section's first int32 is its dataStartWord, rebased from the input's stub size to the
      // new stub's.
      if (!rebaseSection(out, start, end, oldStub, stub)) {
        host.showMessage(exeDamagedEditText(path));
        return EditResult::Failed;
      }
      r.sectionStart = int32_t(start);
      r.sectionEnd = int32_t(end);
      // Only the first kTitledSections sections get a title; later records keep the default.
      if (k < kTitledSections) r.title = inputs[std::size_t(k)].title.str();
      table.push_back(r);
    }
    MultiExeTrailer mt;
    mt.playerSize = int32_t(stub);
    StreamSink sink(out);
    // The table and trailer follow the last section, its playerSize being the new stub's size.
    if (!writeMultiExeTail(sink, table, mt)) throw EWriteError("table");
  } catch (const Exception&) {
    host.showMessage(AnsiString("写文件失败,") + output);
    return EditResult::Failed;
  }
  exe.keep();
  return EditResult::Done;
}

bool listMultiExeSections(const AnsiString& path, std::vector<AnsiString>& titles, FormatsHost& host) {
  titles.clear();
  auto in = openEditInput(path, host);
  if (!in) return false;
  StreamSource src(*in);
  MultiExeTrailer t;
  std::vector<SectionRecord> sections;
  if (!readMultiExeTail(src, t, sections)) {
    host.showMessage(exeDamagedEditText(path));
    return false;
  }
  for (const SectionRecord& s : sections) titles.push_back(AnsiString(s.title));
  return true;
}

AnsiString sectionOutputName(const AnsiString& multiPath, int index) {
  // The last four characters are dropped and "-" with the one-based number and ".exe" added:
  // "d:\\a.exe" with index 0 gives "d:\\a-1.exe".
  const int keep = multiPath.Length() >= 4 ? multiPath.Length() - 4 : 0;
  return multiPath.SubString(1, keep) + "-" + IntToStr(index + 1) + ".exe";
}

// Returns 1 when written, 0 with a reason on failure and -1 when cancelled.
int extractExeSection(const AnsiString& multiPath, int index, const AnsiString& target, const AnsiString& stubPath,
                      const ExeTrailer& templ, AnsiString& reason, const ExeJobProgress& progress) {
  KeptMessage said;
  if (sameFilePath(target, multiPath)) {
    reason = AnsiString("无法覆盖 ") + target;
    return 0;
  }
  auto in = openEditInput(multiPath, said);
  if (!in) {
    reason = said.text;
    return 0;
  }
  StreamSource src(*in);
  MultiExeTrailer mt;
  std::vector<SectionRecord> sections;
  if (!readMultiExeTail(src, mt, sections)) {
    reason = exeDamagedEditText(multiPath);
    return 0;
  }
  if (index < 0 || index >= int(sections.size())) {
    reason = "节数超过上限";
    return 0;
  }
  const SectionRecord& s = sections[std::size_t(index)];
  ExeRecording rec;
  if (!rec.openSection(src, s)) {
    reason = exeDamagedEditText(multiPath);
    return 0;
  }
  NewExeFile exe;
  if (!exe.create(stubPath, target, said)) {
    // The stub copy's failure and any other create failure get different reasons, both built from
    // what NewExeFile said.
    reason = said.text == "拷贝文件失败" ? "拷贝文件失败:" + stubPath + "->" + target
                                         : AnsiString("打开文件失败,") + target;
    return 0;
  }
  const int64_t stub = exe.stubSize();
  const int64_t length = int64_t(s.sectionEnd) - s.sectionStart;
  const int64_t pieces = length / 10000;
  const AnsiString label = AnsiString("正在提取第") + IntToStr(index + 1) + "节";
  // One step a hundred pieces: the bar's maximum stays an int.
  const int steps = int(pieces / 100) + 1;
  progress.begin(label, steps);
  try {
    TStream& out = exe.stream();
    const bool whole = copyStreamRange(*in, s.sectionStart, length, out, [&](int mib) {
      progress.label(label);
      return progress.at(std::min(steps, mib));
    });
    if (!whole) {
      exe.discard();
      reason = "提取被中断";
      return -1;
    }
    // The section now follows the new stub, so its word lies at stub and it ends at stub + length;
    // the tag and version come from the template.
    if (!rebaseSection(out, stub, stub + length, rec.trailer.playerSize, stub, &templ)) {
      reason = exeDamagedEditText(multiPath);
      return 0;
    }
  } catch (const Exception&) {
    reason = AnsiString("写文件失败,") + target;
    return 0;
  }
  exe.keep();
  return 1;
}
