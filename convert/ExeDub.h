// The EXE dubbing's new file: a single-section EXE recording given a new
// sound track (recorded while it played silently, or imported from a mono
// WAV). Behind a fresh copy of the player stub come the source's picture
// part copied unchanged, the WAV packed with the current EXE settings'
// packing, then the source's lists, its playback settings (that packing,
// noise removal 0) and its trailer (format tag, version and stub size of
// the main window's template). The old sound is dropped wherever it lay;
// the new one always follows the pictures. The source is read through the
// checked walker: a damaged recording writes nothing, and a failure or a
// cancel deletes the half-written output (NewExeFile). Portable.
#pragma once

#include <cstdint>
#include <functional>

#include "ExeLayout.h"
#include "ExeRewrite.h"
#include "Host.h"
#include "NewOutput.h"
#include "System.h"

namespace ExeDubText {
extern const char* const kBuilding;      // "正在生成"
extern const char* const kSound;         // "正在处理声音"
extern const char* const kPackFailed;    // "压缩声音文件失败"
extern const char* const kDubbed;        // "配音完成"
extern const char* const kStereo;        // "不能使用双声道的声音文件"
extern const char* const kNoWavInfo;     // "读取声音文件信息失败"
extern const char* const kWavCheck;      // "检查声音文件失败"
extern const char* const kDeleteFailed;  // "删除原文件失败"
}  // namespace ExeDubText

// The gate of "EXE后期配音": the message that refuses the recording, or ""
// when it can be dubbed. The probes are asked in the order of the checks
// (a file that cannot be opened is told once): the version (below 8 or -1:
// not the latest; above 100: multi-section), the protection, and the
// player stub's size against the template's (an older player must be
// upgraded first).
struct ExeDubProbes {
  std::function<int()> version, protection, playerSize;
};
AnsiString exeDubRefusal(const ExeDubProbes& probes, int templatePlayerSize);

// The working files, each the working folder's text (ending in a
// separator) followed by a fixed name.
AnsiString exeDubTempExe(const AnsiString& workFolder);  // "exepyls1.exe"
AnsiString exeDubTempWav(const AnsiString& workFolder);  // "exepyls11.wav"

struct ExeDubJob {
  AnsiString sourcePath, targetPath;
  AnsiString stubPath;  // play.dat in the program folder
  AnsiString wavPath;   // the new sound, a PCM WAV with its samples from byte 44
  int packing = 1;      // the current EXE settings' soundCodec
  ExeTrailer trailerTemplate;  // the main window's: formatTag, version
};

// Done; Cancelled (the progress window was closed); Damaged (after
// "此EXE文件格式不能识别," and the path); Failed (after "压缩声音文件失败"
// or the new file's own messages, or a write that failed). Only Done
// leaves the new file.
ExeRewriteStatus buildDubbedExe(const ExeDubJob& job, FormatsHost& host,
                                const ExeJobProgress& progress = ExeJobProgress(),
                                NewExeFiles& files = systemNewExeFiles());

// True when the file is a RIFF WAVE with a format chunk of a non-zero block
// alignment and a data chunk: the platform's WAV stream reader divides by
// the alignment without looking.
bool wavOpensAsStream(const AnsiString& path);

// What the tick of the dubbing's timer does: counts a tick and answers true
// exactly once, on the tick that reaches the frame count (the end is posted
// once however late the form handles it).
class DubTicks {
public:
  void start(int32_t frameCount) {
    frames_ = frameCount < 1 ? 1 : frameCount;
    ticks_ = 0;
  }
  bool tick() { return ++ticks_ == frames_; }

private:
  int32_t frames_ = 1;
  int32_t ticks_ = 0;
};
