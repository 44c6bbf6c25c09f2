// libFuzzer target: the sections of an arbitrary file read as a
// multi-section EXE listed and one extracted. The first byte chooses the
// section (-1 .. 14) and the second the progress step that closes the
// window (from 1; 0: never); the rest is the file. An extraction that does not
// finish leaves no target; a finished one of a file the checkers read as a
// multi-section EXE reads through the EXE checker behind the new stub.
#include <cstddef>
#include <cstdint>

#include "MultiExe.h"
#include "edit_fuzz.h"
#include "exe_checker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int index = data[0] % 16 - 1, stopAt = data[1];
  static TempDir dir;
  writeAll(dir.file("multi.exe"), Bytes(data + 2, data + size));
  writeAll(dir.file("play.dat"), Bytes(48, 'Q'));
  std::filesystem::remove(dir.file("one.exe"));
  SilentHost host;
  std::vector<AnsiString> titles;
  const bool listed = listMultiExeSections(dir.path("multi.exe"), titles, host);
  editfuzz::abortIf(listed && (titles.empty() || titles.size() > 50), "a table of no room was listed");
  ExeTrailer templ;
  templ.playerSize = 48;
  ExeJobProgress progress;
  progress.step = [&](int position) { return stopAt == 0 || position != stopAt - 1; };
  AnsiString reason;
  const int r = extractExeSection(dir.path("multi.exe"), index, dir.path("one.exe"), dir.path("play.dat"), templ,
                                  reason, progress);
  if (r != 1) {
    editfuzz::abortIf(editfuzz::exists(dir.file("one.exe")), "an unfinished extraction left its target");
    return 0;
  }
  editfuzz::abortIf(!listed || index < 0 || index >= int(titles.size()), "a section not listed was extracted");
  const Bytes multi(data + 2, data + size);
  // The checker rebuilds each section behind a stub of the size its own
  // trailer names: sections that name more than 16 MiB are left out.
  if (multi.size() >= 68) {
    const std::size_t t = multi.size() - 68;
    const int32_t count = get32(multi, t + 12);
    for (int32_t i = 0; i < count && i < 50 && std::size_t(count) * 80 <= t; ++i) {
      const std::size_t end = uint32_t(get32(multi, t - std::size_t(count - i) * 80 + 56));
      if (end >= 44 && end <= multi.size() && uint32_t(get32(multi, end - 44 + 28)) > (1u << 24)) return 0;
    }
  }
  if (!editfuzz::passes([&] {
        const execheck::ParsedMulti m = execheck::parseMulti(multi);
        if (m.ok) execheck::parseExe(m.sections.at(std::size_t(index)).asSingle, false, false);
      }))
    return 0;
  execheck::ParsedExe p;
  editfuzz::mustPass([&] { p = execheck::parseExe(readAll(dir.file("one.exe")), false, false); });
  editfuzz::abortIf(!p.ok || p.stub != 48, "the section does not read behind its stub");
  return 0;
}
