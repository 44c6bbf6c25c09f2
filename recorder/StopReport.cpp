// The messages after a stop.
#include "StopReport.h"

#include "SoundFitting.h"

const char* const kRecordingErrorText = "录制过程发生错误，已停止录制";

namespace {

// A direct output's unfinished file (".exw", ".avw"): its name ends in "w".
bool unfinishedName(const AnsiString& path) {
  const std::string& s = path.str();
  return !s.empty() && (s.back() == 'w' || s.back() == 'W');
}

AnsiString diskFullText(const StopFacts& f) {
  const AnsiString head = "磁盘空间已满,录制已停止。";
  const bool later = f.kind != OutputKind::Lx && unfinishedName(f.path);
  if (f.clean && !later) return head + "已录下的内容都已保存在:" + f.path;
  if (f.kind == OutputKind::Lx) return head + "录像文件未能完成:" + f.path;
  if (f.needsRepair)
    return head + "未完成的录像保存在:" + f.path +
           "\r\n腾出磁盘空间后,在录像列表中选中这个文件并按提示修复,修复的录像另存为新的EXE文件,这个文件保留不变。";
  return head + "未完成的录像保存在:" + f.path +
         "\r\n腾出磁盘空间后,在录像列表中选中这个文件,就可以完成它。";
}

}  // namespace

std::vector<AnsiString> stopMessages(const StopFacts& f) {
  std::vector<AnsiString> out;
  auto say = [&](const AnsiString& text) {
    if (text.IsEmpty()) return;
    for (const AnsiString& t : out)
      if (t == text) return;
    out.push_back(text);
  };
  say(f.aviReport);
  say(f.stillNotice);
  if (f.diskFull) {
    // The raw write error and the general error text say less than this.
    if (f.stopMessage != kRecordingErrorText) say(f.stopMessage);
    say(diskFullText(f));
  } else {
    say(f.stopMessage);
    if (!f.failureText.IsEmpty())
      say(f.failureText);
    else if (!f.clean)
      say(kRecordingErrorText);
  }
  say(soundShortfallText(f.soundMissingMs));
  return out;
}
