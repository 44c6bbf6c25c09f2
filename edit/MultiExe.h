// Multi-section EXEs: several single-section recordings joined behind one
// player stub with a table of titled sections (TDJExeForm), and a section
// written out again as a single-section recording (TDJExeTqForm).
//
// A section is a whole recording without its stub, its stub-relative
// offsets (dataStartWord, its trailer's playerSize) rewritten as if it
// followed the stub it now has (rebaseStubOffset): stub + section is again a
// playable EXE, so building and extracting with the same play.dat gives the
// input back byte for byte. The section table has room for 50 records;
// titles are cut to 51 bytes (never inside a double-byte character), and
// only the first 20 sections carry one.
//
// Both write through NewExeFile: the stub copied, the copy opened in ten
// attempts, and nothing left behind by a failure or a cancel. Inputs are
// checked as whole recordings first; the output is never an input.
// Portable.
#pragma once

#include <vector>

#include "EditJob.h"
#include "ExeLayout.h"
#include "System.h"

constexpr int kTitledSections = 20;

// The name after the last "\" or "/" up to its first ".": "C:\a\demo.part1.exe" gives "demo".
AnsiString sectionTitleFromPath(const AnsiString& path);
// "最多只能合成50节" when a list of count inputs has no room for one more.
AnsiString multiExeAddRefusal(int count);

struct MultiExeInput {
  AnsiString path;
  AnsiString title;
};
// The build: "保存的文件不能和被合成的EXE同名" for an output that is an input;
// "合成被中断" after a cancel; "合成成功" is the form's.
EditResult buildMultiExe(const std::vector<MultiExeInput>& inputs, const AnsiString& output, const AnsiString& stubPath,
                         const ExeTrailer& templ, FormatsHost& host, const ExeJobProgress& progress = ExeJobProgress());

// The titles of the sections; false after "打开文件失败," + path, or for a
// table that does not read (readMultiExeTail) after "此EXE文件格式不能识别,".
bool listMultiExeSections(const AnsiString& path, std::vector<AnsiString>& titles, FormatsHost& host);

// Section i's default name: the file's name without its last four
// characters, "-", i + 1, ".exe".
AnsiString sectionOutputName(const AnsiString& multiPath, int index);

// One section written to target behind a fresh stub: 1 extracted, 0 failed
// (reason set: "打开文件失败," + path, "节数超过上限", "拷贝文件失败:" + stub
// + "->" + target, "无法覆盖 " + target, "此EXE文件格式不能识别," + path), -1
// cancelled ("提取被中断"; no target left).
int extractExeSection(const AnsiString& multiPath, int index, const AnsiString& target, const AnsiString& stubPath,
                      const ExeTrailer& templ, AnsiString& reason, const ExeJobProgress& progress = ExeJobProgress());
