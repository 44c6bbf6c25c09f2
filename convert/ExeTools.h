// The tools that read a self-playing EXE recording and write a new file, as
// whole jobs between two paths: EXE to .lx (with its sound side file), EXE
// to AVI (through an AVI output the platform implements), the protection
// and the player upgrade. Each job clears the way for its output first
// (never the recording it reads: a name that is the source's, in any case
// or spelling, is refused before anything is deleted), opens and checks the
// recording through the checked readers (a damaged file gets
// "此EXE文件格式不能识别," and its path, and no output is left), reports to
// the progress window through ExeJobProgress and tells the user through
// FormatsHost. No job leaves a half-written output behind: what failed or
// was cancelled is deleted, and so is every temporary file. Portable.
#pragma once

#include <cstdint>
#include <string>

#include "ExeProtect.h"
#include "ExeRewrite.h"
#include "ExeToAvi.h"
#include "Host.h"
#include "System.h"

// How a job ended.
enum class ExeJobResult {
  Done,
  Stopped,  // the progress window was closed: a complete output of what was done (.lx, AVI)
  Cancelled,  // nothing written (a dialog cancelled, or a rewrite stopped and deleted)
  Failed,     // a message was shown; no output
};

AnsiString exeDamagedText(const AnsiString& path);  // "此EXE文件格式不能识别," + path

// ---- EXE to .lx ---------------------------------------------------------------
// The .lx at lxPath (its old side files 1 to 3 go with a replaced one) and
// the sound, when the EXE has some, in side file 1, fitted to the frames
// written. A sound that cannot be unpacked gives "读取声音失败" and the
// recording goes on without.
ExeJobResult exeToLxJob(const AnsiString& exePath, const AnsiString& lxPath, FormatsHost& host,
                        const ExeJobProgress& progress = ExeJobProgress());

// ---- EXE to AVI -----------------------------------------------------------------
// What the AVI job needs of the platform's AVI writer.
class ExeAviOutput {
public:
  virtual ~ExeAviOutput() = default;
  enum class Start { Ready, Cancelled, Failed };
  // Creates the file with a video stream at the rate for samples like
  // `first` (after the codec choice), and a sound stream for the WAV when
  // one is given. Cancelled (the codec dialog) or Failed (after its own
  // message) leave no file.
  virtual Start begin(const AnsiString& path, const AviDib& first, const ExeAviRate& rate, int width, int height,
                      const AnsiString& wavPath) = 0;
  // Appends one sample; false (nothing shown) when the codec or the file
  // refused it.
  virtual bool write(const AviDib& sample) = 0;
  // Copies the WAV into its stream; Stopped when the progress window was
  // closed meanwhile, Failed after its own message.
  virtual ExeJobResult copySound() = 0;
  // Closes the file (kept); false when it could not be completed.
  virtual bool finish() = 0;
  // Closes and deletes the file.
  virtual void abandon() = 0;
};

struct ExeToAviOptions {
  int expansion = 1;    // 1, or 2 .. 10 with "自动扩帧" (a recording with cursors)
  bool eightBit = false;  // "256色"
  AnsiString tempWav;   // where the sound is unpacked for the copy: a name of this job's own
};

ExeJobResult exeToAviJob(const AnsiString& exePath, const AnsiString& aviPath, const ExeToAviOptions& options,
                         ExeAviOutput& output, ExeAviPainter* painter, FormatsHost& host,
                         const ExeJobProgress& progress = ExeJobProgress());

// ---- new EXEs from an EXE ---------------------------------------------------------
// Both write outPath behind a fresh copy of the stub at stubPath (NewExeFile);
// a copy that will not open gives "打开文件失败," + outPath. Protection: a
// stub that cannot be copied gives "复制文件失败".
ExeJobResult protectExeJob(const AnsiString& exePath, const AnsiString& outPath, const AnsiString& stubPath,
                           const ProtectionKey& key, const ExeTrailer& templ, FormatsHost& host,
                           const ExeJobProgress& progress = ExeJobProgress());
// The upgrade: a stub that cannot be copied gives "拷贝文件失败," + stubPath +
// "->" + outPath; a cancel deletes the output after "升级被中断".
ExeJobResult upgradeExeJob(const AnsiString& exePath, const AnsiString& outPath, const AnsiString& stubPath,
                           const ExeTrailer& templ, FormatsHost& host,
                           const ExeJobProgress& progress = ExeJobProgress());
