// The EXE dubbing's new file; see ExeDub.h.
#include "ExeDub.h"

#include <memory>
#include <vector>

#include "ExeContainer.h"
#include "ExeTools.h"
#include "SoundTrack.h"
#include "SysUtils.h"
#include "WavHelpers.h"

namespace ExeDubText {
const char* const kBuilding = "正在生成";
const char* const kSound = "正在处理声音";
const char* const kPackFailed = "压缩声音文件失败";
const char* const kDubbed = "配音完成";
const char* const kStereo = "不能使用双声道的声音文件";
const char* const kNoWavInfo = "读取声音文件信息失败";
const char* const kWavCheck = "检查声音文件失败";
const char* const kDeleteFailed = "删除原文件失败";
}  // namespace ExeDubText

// The probes are called lazily in check order, and the first refusal returns, so later probes
// never run; a version of -1 falls under the first test.
AnsiString exeDubRefusal(const ExeDubProbes& probes, int templatePlayerSize) {
  const int version = probes.version();
  if (version < 8) return "此EXE不是最新版的录像文件，不能使用此功能";
  if (version > 100) return "此EXE是合成多节EXE，不能使用此功能";
  if (probes.protection() != 0) return "此EXE已经加密过，无法进行编辑";
  if (probes.playerSize() != templatePlayerSize)
    return "请先使用 升级EXE播放器 功能对此文件进行升级,再对升级后文件进行配音";
  return AnsiString();
}

AnsiString exeDubTempExe(const AnsiString& workFolder) { return workFolder + "exepyls1.exe"; }
AnsiString exeDubTempWav(const AnsiString& workFolder) { return workFolder + "exepyls11.wav"; }

bool wavOpensAsStream(const AnsiString& path) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    StreamSource stream(file);
    RiffWave wave;
    uint8_t align[2];
    // The block alignment sits 12 bytes into the format chunk, and formatSize >= 14 keeps both of
    // its bytes inside that chunk; a platform Exception thrown while opening or reading becomes
    // false.
    return walkRiffWave(stream, wave) && wave.hasFormat && wave.formatSize >= 14 &&
           stream.readAt(wave.formatOffset + 12, align, 2) && (align[0] | align[1]) != 0;
  } catch (const Exception&) {
    return false;
  }
}

namespace {

constexpr int64_t kCopyBlock = 10000;

}  // namespace

ExeRewriteStatus buildDubbedExe(const ExeDubJob& job, FormatsHost& host, const ExeJobProgress& progress,
                                NewExeFiles& files) {
  std::unique_ptr<TFileStream> file;
  try {
    file.reset(new TFileStream(job.sourcePath, fmOpenRead | fmShareDenyNone));
  } catch (const Exception&) {
    host.showMessage("failed4");
    return ExeRewriteStatus::Failed;
  }
  StreamSource stream(*file);
  CachedSource src(stream);
  ExeRecording rec;
  // A recording with no frames, or whose pictures start past their end, counts as damaged before
  // any output exists.
  if (!rec.open(src) || rec.header.frameCount < 1 || rec.pictureStart > rec.framesEnd) {
    host.showMessage(exeDamagedText(job.sourcePath));
    return ExeRewriteStatus::Damaged;
  }

  NewExeFile out(files);
  // Every return from here until out.keep() leaves the new file to be deleted.
  if (!out.create(job.stubPath, job.targetPath, host)) return ExeRewriteStatus::Failed;
  try {
    TStream& stream = out.stream();
    const int64_t stub = out.stubSize();
    {
      BufferedOut pictures(stream);
      pictures.i32(0);
      const int64_t length = rec.framesEnd - rec.pictureStart;
      // For example, a length of 25000 gives blocks = 2: reads of 10000, 10000 and 5000 on a scale
      // of 3, with the last pass not reported. An exact multiple ends with a 0-byte read.
      const int64_t blocks = length / kCopyBlock;
      progress.begin(ExeDubText::kBuilding, blocks + 1 > INT32_MAX ? INT32_MAX : int(blocks + 1));
      std::vector<uint8_t> block;
      int64_t at = rec.pictureStart;
      for (int64_t b = 0; b <= blocks; ++b) {
        const int64_t n = b < blocks ? kCopyBlock : rec.framesEnd - at;
        if (!src.readVec(at, std::size_t(n), block)) {
          host.showMessage(exeDamagedText(job.sourcePath));
          return ExeRewriteStatus::Damaged;
        }
        pictures.write(block.data(), block.size());
        at += n;
        if (b < blocks && !progress.at(int(std::min<int64_t>(b + 1, INT32_MAX)))) return ExeRewriteStatus::Cancelled;
      }
      // The new sound follows the pictures: a negative dataStartWord.
      const int64_t soundAt = pictures.position();
      // Keeps the negation within int32.
      if (soundAt > INT32_MAX) return ExeRewriteStatus::Failed;
      pictures.patchI32(stub, -int32_t(soundAt));
      pictures.flush();
    }
    progress.begin(ExeDubText::kSound, 100);
    // After the flush the packer appends at the end of the stream.
    stream.Seek(0, soFromEnd);
    const int packed = packSoundTrack(stream, job.wavPath, job.packing, host);
    // -2 is a cancel and is not reported; any other negative is shown as a packing failure.
    if (packed == -2) return ExeRewriteStatus::Cancelled;
    if (packed < 0) {
      host.showMessage(ExeDubText::kPackFailed);
      return ExeRewriteStatus::Failed;
    }
    stream.Seek(0, soFromEnd);
    ExePlaySettings settings = rec.settings;
    // The old codec and noise removal describe the dropped sound, so both are replaced.
    settings.soundCodec = job.packing;
    settings.denoise = 0;
    ExeTrailer trailer = rec.trailer;
    trailer.formatTag = job.trailerTemplate.formatTag;
    trailer.version = job.trailerTemplate.version;
    trailer.playerSize = int32_t(stub);
    StreamSink sink(stream);
    if (!writeExeTail(sink, rec.mouseList, rec.frameList, settings, trailer)) return ExeRewriteStatus::Failed;
  } catch (const Exception&) {
    return ExeRewriteStatus::Failed;
  }
  out.keep();
  return ExeRewriteStatus::Done;
}
