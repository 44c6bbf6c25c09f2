// The EXE tools as whole jobs between two paths (see ExeTools.h).
#include "ExeTools.h"

#include <memory>

#include "ExeContainer.h"
#include "ExeSound.h"
#include "ExeToLx.h"
#include "LxFile.h"
#include "LxToAviPlan.h"
#include "NewOutput.h"
#include "PlayerUpgrade.h"
#include "SoundFitting.h"
#include "SysUtils.h"

namespace {

// The message for an output that names the recording being read.
const char kSameFile[] = "不能覆盖原文件";

std::unique_ptr<TFileStream> openSource(const AnsiString& path, FormatsHost& host) {
  try {
    // Others may read the recording while the job does, but may not write it; a failure to open
    // gives a message and null.
    return std::unique_ptr<TFileStream>(new TFileStream(path, fmOpenRead | fmShareDenyWrite));
  } catch (const Exception&) {
    host.showMessage(AnsiString("打开文件失败,") + path);
    return nullptr;
  }
}

// A file of the job's own that goes on every path.
struct TempFile {
  AnsiString path;
  ~TempFile() {
    // Every return deletes the file when a path is set; clearing the path leaves nothing to
    // delete.
    if (!path.IsEmpty()) DeleteFile(path);
  }
};

// An output named as the recording it is made of, in any case or spelling:
// refused before anything is touched.
bool namesTheSource(const AnsiString& out, const AnsiString& source, FormatsHost& host) {
  // Compared before anything is deleted, so the recording itself can never be cleared away as an
  // output.
  if (!sameFilePath(out, source)) return false;
  host.showMessage(kSameFile);
  return true;
}

// The way cleared for an output (see replaceOutputFile); a file that stays
// is told with `stays` (and the path).
bool clearOutput(const AnsiString& out, const AnsiString& source, const AnsiString& stays, FormatsHost& host,
                 bool withPath = true) {
  if (namesTheSource(out, source, host)) return false;
  // The source is passed so that replacing the output leaves it alone; on refusal the message is
  // stays followed by the path, or stays alone.
  if (!replaceOutputFile(out, {source})) {
    host.showMessage(withPath ? stays + out : stays);
    return false;
  }
  return true;
}

}  // namespace

AnsiString exeDamagedText(const AnsiString& path) { return AnsiString("此EXE文件格式不能识别,") + path; }

// ---- EXE to .lx -------------------------------------------------------------------

ExeJobResult exeToLxJob(const AnsiString& exePath, const AnsiString& lxPath, FormatsHost& host,
                        const ExeJobProgress& progress) {
  // This check comes before the recording is even opened, so a refused name touches nothing.
  if (namesTheSource(lxPath, exePath, host)) return ExeJobResult::Failed;
  auto file = openSource(exePath, host);
  if (!file) return ExeJobResult::Failed;
  StreamSource stream(*file);
  CachedSource src(stream);
  ExeRecording recording;
  // A recording that opens but has no frames is treated as damaged.
  if (!recording.open(src) || recording.header.frameCount < 1) {
    host.showMessage(exeDamagedText(exePath));
    return ExeJobResult::Failed;
  }
  // The recording replaced goes with its sound side files: the new one
  // would play them otherwise.
  if (!clearOutput(lxPath, exePath, "无法覆盖 ", host)) return ExeJobResult::Failed;
  // Side files 1 to 3 are cleared as well, so the new .lx never picks up an old sound.
  for (int kind = 1; kind <= 3; ++kind) {
    const AnsiString side = lxSoundSideFileName(lxPath, kind);
    if (!clearOutput(side, exePath, "无法覆盖 ", host)) return ExeJobResult::Failed;
  }

  const AnsiString wav = lxSoundSideFileName(lxPath, 1);
  bool withSound = false;
  if (recording.soundStart >= 0) {
    progress.begin("正在解压缩声音", 100);
    // A sound that fails does not stop the job: withSound stays false and the .lx is made without
    // it.
    if (unpackRecordingSound(src, recording, wav, host) == 1) {
      withSound = true;
    } else {
      host.showMessage("读取声音失败");
    }
  }
  std::unique_ptr<TFileStream> out;
  try {
    out.reset(new TFileStream(lxPath, fmCreate));
  } catch (const Exception&) {
    // The unpacked sound is removed when the .lx itself cannot be created, so no orphan side file
    // remains.
    if (withSound) DeleteFile(wav);
    host.showMessage(AnsiString("创建文件失败,") + lxPath);
    return ExeJobResult::Failed;
  }

  const int frames = recording.header.frameCount;
  progress.begin(lxAviFramesLabel(frames), frames);
  // The callback shows frame n of count and stops the run when the progress window returns false.
  const ExeConversionResult made = writeLxFromExe(recording, *out, host, [&](int n, int count) {
    progress.label(lxAviFrameLabel(count, n));
    return progress.at(n);
  });
  // The .lx is closed before it is deleted, or before the WAV is fitted to it.
  out.reset();
  if (made.status == ExeConversionStatus::Failed) {
    DeleteFile(lxPath);
    if (withSound) DeleteFile(wav);
    host.showMessage(exeDamagedText(exePath));
    return ExeJobResult::Failed;
  }
  // A run stopped early: its sound ends with its frames.
  if (withSound && made.status == ExeConversionStatus::Stopped)
    fitWaveLength(wav, int64_t(made.framesWritten) * recording.header.msPerFrame);
  return made.status == ExeConversionStatus::Done ? ExeJobResult::Done : ExeJobResult::Stopped;
}

// ---- EXE to AVI -------------------------------------------------------------------

ExeJobResult exeToAviJob(const AnsiString& exePath, const AnsiString& aviPath, const ExeToAviOptions& options,
                         ExeAviOutput& output, ExeAviPainter* painter, FormatsHost& host,
                         const ExeJobProgress& progress) {
  if (namesTheSource(aviPath, exePath, host)) return ExeJobResult::Failed;
  auto file = openSource(exePath, host);
  if (!file) return ExeJobResult::Failed;
  StreamSource stream(*file);
  CachedSource src(stream);
  ExeRecording recording;
  ExeAviRate rate;
  // Frames are expanded only to move a cursor; a msPerFrame of 0 would
  // divide by zero in the stream's rate.
  const int expansion = options.expansion;
  if (!recording.open(src) || recording.header.frameCount < 1 ||
      !exeAviRate(recording.header.msPerFrame, recording.header.hasCursor == 1 ? expansion : 1, rate)) {
    host.showMessage(exeDamagedText(exePath));
    return ExeJobResult::Failed;
  }
  if (!clearOutput(aviPath, exePath, "无法覆盖 ", host)) return ExeJobResult::Failed;

  TempFile wav;
  // The sound is unpacked only when the caller gave a temporary name. On failure the path is
  // cleared, so begin gets no WAV and TempFile has nothing to delete.
  if (recording.soundStart >= 0 && !options.tempWav.IsEmpty()) {
    progress.begin("正在解压缩声音", 100);
    wav.path = options.tempWav;
    if (unpackRecordingSound(src, recording, wav.path, host) != 1) {
      host.showMessage("读取声音失败");
      wav.path = AnsiString();
    }
  }

  TStringList mouse;
  // The mouse list is split into lines for the cursor holds.
  mouse.SetText(AnsiString(recording.mouseList.c_str()));
  if (painter) painter->prepare(recording.caption);
  ExeAviSamples samples(recording, recording.header.hasCursor == 1 ? expansion : 1, mouse, painter, host);
  AviDib dib;
  const int bits = options.eightBit ? 8 : 16;
  // Frame 0's sample is made before begin, which needs a sample to set the stream up and choose
  // the codec.
  if (!samples.first() || !makeAviDib(samples.output(), bits, dib)) {
    host.showMessage(exeDamagedText(exePath));
    return ExeJobResult::Failed;
  }
  // Cancelled and Failed return without a message here; begin shows its own.
  switch (output.begin(aviPath, dib, rate, recording.header.width, recording.header.height, wav.path)) {
    case ExeAviOutput::Start::Ready: break;
    case ExeAviOutput::Start::Cancelled: return ExeJobResult::Cancelled;
    case ExeAviOutput::Start::Failed: return ExeJobResult::Failed;
  }
  // Frame 0 goes out separately; the loop starts at frame 1.
  if (!output.write(dib)) {
    output.abandon();
    host.showMessage("生成AVI失败");
    return ExeJobResult::Failed;
  }

  const int frames = recording.header.frameCount;
  progress.begin(lxAviFramesLabel(frames), frames);
  bool stopped = false, damaged = false, refused = false;
  for (int d = 1; d < frames; ++d) {
    progress.label(lxAviFrameLabel(frames, d));
    if (!progress.at(d)) {
      stopped = true;
      break;
    }
    // refused marks a write the output rejected; any other false, from replay or makeAviDib,
    // counts as damage.
    const bool ok = samples.frame(d, [&](TBitmap& picture) {
      if (!makeAviDib(picture, bits, dib)) return false;
      if (!output.write(dib)) {
        refused = true;
        return false;
      }
      return true;
    });
    if (!ok) {
      damaged = !refused;
      break;
    }
  }
  if (damaged || refused) {
    output.abandon();
    host.showMessage(refused ? AnsiString("生成AVI失败") : exeDamagedText(exePath));
    return ExeJobResult::Failed;
  }
  ExeJobResult result = stopped ? ExeJobResult::Stopped : ExeJobResult::Done;
  // Sound is copied only for a complete run; copySound may itself return Stopped, which becomes
  // the job's result.
  if (!stopped && !wav.path.IsEmpty()) {
    result = output.copySound();
    if (result == ExeJobResult::Failed) {
      output.abandon();
      return result;
    }
  }
  // A stopped run is still finished, so it keeps a complete AVI of the frames written.
  if (!output.finish()) {
    output.abandon();
    host.showMessage("生成AVI失败");
    return ExeJobResult::Failed;
  }
  return result;
}

// ---- new EXEs from an EXE ------------------------------------------------------------

namespace {

using Rewrite = std::function<ExeRewriteStatus(ByteSource& src, TStream& out, int64_t newStub)>;

// Shared by protection and the upgrade: rewrite receives the source, the new file's stream and the
// size of the stub copied in front of it.
ExeJobResult rewriteJob(const AnsiString& exePath, const AnsiString& outPath, const AnsiString& stubPath,
                        FormatsHost& host, const NewExeTexts& texts, const Rewrite& rewrite,
                        const char* cancelText) {
  auto file = openSource(exePath, host);
  if (!file) return ExeJobResult::Failed;
  StreamSource src(*file);
  // A protected recording is never rewritten: its images are scrambled.
  if (exeProtectionState(src) > 0) {
    host.showMessage("此EXE已经加密过，无法进行编辑");
    return ExeJobResult::Failed;
  }
  NewExeFile exe;
  if (!exe.create(stubPath, outPath, host, texts)) return ExeJobResult::Failed;
  const ExeRewriteStatus status = rewrite(src, exe.stream(), exe.stubSize());
  switch (status) {
    // Only Done keeps the file; every other status discards it.
    case ExeRewriteStatus::Done: exe.keep(); return ExeJobResult::Done;
    case ExeRewriteStatus::Cancelled:
      exe.discard();
      if (cancelText) host.showMessage(cancelText);
      return ExeJobResult::Cancelled;
    case ExeRewriteStatus::Damaged:
      exe.discard();
      host.showMessage(exeDamagedText(exePath));
      return ExeJobResult::Failed;
    // Failed falls through to the write-failure message after the switch.
    case ExeRewriteStatus::Failed: break;
  }
  exe.discard();
  host.showMessage(AnsiString("写文件失败,") + outPath);
  return ExeJobResult::Failed;
}

}  // namespace

ExeJobResult protectExeJob(const AnsiString& exePath, const AnsiString& outPath, const AnsiString& stubPath,
                           const ProtectionKey& key, const ExeTrailer& templ, FormatsHost& host,
                           const ExeJobProgress& progress) {
  // The output is cleared before the source is opened, which rewriteJob does next.
  if (!clearOutput(outPath, exePath, "无法覆盖 ", host)) return ExeJobResult::Failed;
  NewExeTexts texts;
  texts.copyFailed = "复制文件失败";
  texts.openFailed = "打开文件失败," + outPath;
  return rewriteJob(exePath, outPath, stubPath, host, texts, [&](ByteSource& src, TStream& out, int64_t newStub) {
    return protectExe(src, out, newStub, key, templ, progress);
  }, nullptr);
}

ExeJobResult upgradeExeJob(const AnsiString& exePath, const AnsiString& outPath, const AnsiString& stubPath,
                           const ExeTrailer& templ, FormatsHost& host, const ExeJobProgress& progress) {
  if (!clearOutput(outPath, exePath, "此文件无法覆盖", host, false)) return ExeJobResult::Failed;
  // The version is read in its own scope, so the source is closed again before rewriteJob reopens
  // it.
  int version = -1;
  {
    auto file = openSource(exePath, host);
    if (!file) return ExeJobResult::Failed;
    StreamSource src(*file);
    version = exeRecordingVersion(src);
  }
  NewExeTexts texts;
  texts.copyFailed = "拷贝文件失败," + stubPath + "->" + outPath;
  texts.openFailed = "打开文件失败," + outPath;
  // The version found above is handed to upgradePlayer; -1 remains only if the version could not
  // be read.
  return rewriteJob(exePath, outPath, stubPath, host, texts, [&](ByteSource& src, TStream& out, int64_t newStub) {
    return upgradePlayer(src, out, newStub, version, templ, progress);
  }, "升级被中断");
}
