// An existing EXE written again under new settings; see ExeSettingsRewrite.h.
#include "ExeSettingsRewrite.h"

#include <memory>

#include "ByteReader.h"
#include "ExeSound.h"
#include "ExeTools.h"
#include "FrameCodec.h"
#include "SoundTrack.h"
#include "SysUtils.h"

namespace ExeSettingsText {
const char* const kWorking = "正在处理";
const char* const kConvertingSound = "正在转换声音压缩方式";
const char* const kPackingCleaned = "正在压缩声音";
const char* const kSoundStage = "正在处理声音";
const char* const kSoundReadFailed = "读取声音失败";
const char* const kSoundFailed = "处理声音文件失败";
}  // namespace ExeSettingsText

namespace {

constexpr int64_t kCopyChunk = 1 << 20;
constexpr int kLowQualityLevel = 6;  // 64 colours
// The picture part's header, two reserved fields and the custom caption.
constexpr std::size_t kPictureLead = 160;

// Copies [from, to) of the source in 1 MiB chunks, the bar at the chunks
// copied: maximum size / 1 MiB + 1. Cancelled once the window is closed.
ExeRewriteStatus copyInChunks(ByteSource& src, int64_t from, int64_t to, BufferedOut& out,
                              const ExeJobProgress& progress) {
  const int64_t chunks = (to - from) / kCopyChunk;
  progress.begin(ExeSettingsText::kWorking, chunks + 1 > INT32_MAX ? INT32_MAX : int(chunks + 1));
  std::vector<uint8_t> block;
  int64_t at = from;
  for (int64_t c = 0; c < chunks; ++c) {
    if (!src.readVec(at, std::size_t(kCopyChunk), block)) return ExeRewriteStatus::Damaged;
    out.write(block.data(), block.size());
    at += kCopyChunk;
    if (!progress.at(int(std::min<int64_t>(c + 1, INT32_MAX)))) return ExeRewriteStatus::Cancelled;
  }
  if (!src.readVec(at, std::size_t(to - at), block)) return ExeRewriteStatus::Damaged;
  out.write(block.data(), block.size());
  return ExeRewriteStatus::Done;
}

// Removes a file of the job on every way out.
struct JobFile {
  NewExeFiles& files;
  AnsiString path;
  ~JobFile() {
    if (!path.IsEmpty()) files.deleteFile(path);
  }
};

}  // namespace

bool reencodeFrameImage(const uint8_t* payload, std::size_t length, BufferedOut& out, const ExePlaySettings& old,
                        const ExePlaySettings& now) {
  SilentHost quiet;  // a picture that does not decode is the job's failure, told once by the caller
  std::vector<uint8_t> bmp, image;
  if (decodeFrameImageBytes(payload, length, old.imageCodec, bmp, quiet) != 1) return false;
  int rc;
  if (now.lowQuality == 1) {
    BmpShape shape;
    if (!readBmpShape(bmp.data(), bmp.size(), shape) || shape.needed > bmp.size()) return false;
    rc = encodeReducedFrameBytes(bmp.data(), int(shape.pixelOffset), bmp.data() + shape.pixelOffset,
                                 now.imageCodec, true, kLowQualityLevel, image);
  } else {
    rc = encodeFrameImageBytes(bmp.data(), bmp.size(), now.imageCodec, image);
  }
  if (rc != 1) return false;
  out.write(image.data(), image.size());
  return true;
}

std::string moveKeyFrameOffsets(const std::string& text, const std::vector<int64_t>& offsets) {
  // The lines with the line ends that follow each.
  struct Line {
    std::string text, end;
  };
  std::vector<Line> lines;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) e = text.size();
    Line l{text.substr(i, e - i), ""};
    i = e;
    if (i < text.size() && text[i] == '\r') l.end += text[i++];
    if (i < text.size() && text[i] == '\n') l.end += text[i++];
    lines.push_back(std::move(l));
  }
  // The key frames after frame 0, in the list's order: a line that names
  // the frame being written gets the record's new offset on the line after.
  std::size_t j = 2;
  for (std::size_t frame = 1; frame < offsets.size(); ++frame) {
    if (j + 1 < lines.size() && StrToIntDef(Trim(lines[j].text), -1) == int(frame)) {
      lines[j + 1].text = std::to_string(offsets[frame]);
      if (j + 2 < lines.size()) j += 2;
    }
  }
  std::string out;
  for (const Line& l : lines) out += l.text + l.end;
  return out;
}

ExeRewriteStatus reencodePictures(ByteSource& src, ExeRecording& rec, BufferedOut& out, const ExePlaySettings& old,
                                  const ExePlaySettings& now, std::string& frameList, const ExeJobProgress& progress) {
  const int64_t h = out.position();
  std::vector<uint8_t> lead;
  if (!src.readVec(rec.pictureStart, kPictureLead, lead)) return ExeRewriteStatus::Damaged;
  out.write(lead.data(), lead.size());
  const int32_t frames = rec.header.frameCount;
  progress.begin(ExeSettingsText::kWorking, frames);
  // The header's count is only believed as far as records are read: the
  // list grows with them, never sized from the count up front.
  std::vector<int64_t> offsets;
  std::vector<uint8_t> record;
  ExeFrame checked;
  for (int32_t i = 0; i < frames; ++i) {
    if (i > 0 && !progress.at(i)) return ExeRewriteStatus::Cancelled;
    offsets.push_back(out.position() - h);
    // The walker checks the whole record first; its bytes are then taken
    // apart again to copy what stays and re-encode the images.
    const int64_t start = rec.framePosition();
    if (!rec.readFrame(checked, false)) return ExeRewriteStatus::Damaged;
    if (!src.readVec(start, std::size_t(rec.framePosition() - start), record)) return ExeRewriteStatus::Damaged;
    ByteReader r(record.data(), record.size());
    auto copy = [&](std::size_t n) {
      const uint8_t* p = r.here();
      if (!r.skip(n)) return false;
      out.write(p, n);
      return true;
    };
    auto image = [&]() {
      int32_t n;
      if (!r.i32(n) || n < 0 || std::size_t(n) > r.left()) return false;
      const uint8_t* p = r.here();
      r.skip(std::size_t(n));
      return reencodeFrameImage(p, std::size_t(n), out, old, now);
    };
    if (rec.header.hasCursor == 1) {
      int32_t icon;
      if (!copy(8) || !r.i32(icon)) return ExeRewriteStatus::Damaged;
      out.i32(icon);
      if (icon > 0 && !copy(std::size_t(icon))) return ExeRewriteStatus::Damaged;
    }
    if (i == 0) {
      if (!image() || !copy(4)) return ExeRewriteStatus::Damaged;
    } else {
      for (;;) {
        int32_t v;
        if (!r.i32(v)) return ExeRewriteStatus::Damaged;
        out.i32(v);
        if (v <= 0) break;
        if (!copy(ExeFrameRect::kSize) || !image()) return ExeRewriteStatus::Damaged;
      }
    }
  }
  frameList = moveKeyFrameOffsets(frameList, offsets);
  return ExeRewriteStatus::Done;
}

ExeRewriteStatus rewriteExeSettings(const ExeSettingsRewrite& job, FormatsHost& host, const ExeJobProgress& progress,
                                    NewExeFiles& files) {
  std::unique_ptr<TFileStream> file;
  try {
    // "修改EXE播放设置" holds the source open for update meanwhile.
    file.reset(new TFileStream(job.sourcePath, fmOpenRead | fmShareDenyNone));
  } catch (const Exception&) {
    host.showMessage(AnsiString("打开文件失败,") + job.sourcePath);
    return ExeRewriteStatus::Failed;
  }
  StreamSource stream(*file);
  CachedSource src(stream);
  ExeRecording rec;
  if (!rec.open(src) || rec.header.frameCount < 1) {
    host.showMessage(exeDamagedText(job.sourcePath));
    return ExeRewriteStatus::Damaged;
  }
  if (rec.trailer.editProtectKey != 0 || rec.trailer.playPasswordKey != 0) {
    host.showMessage("此EXE已经加密过，无法进行编辑");
    return ExeRewriteStatus::Failed;
  }
  const ExePlaySettings old = rec.settings;
  ExePlaySettings now = job.settings;
  now.hasMouseList = old.hasMouseList;  // the lists are copied as they are
  const bool reencode = now.imageCodec != old.imageCodec || now.lowQuality != old.lowQuality;
  // JPEG pictures are never re-encoded (the settings form locks them).
  if (reencode && (old.imageCodec < 1 || old.imageCodec > 3 || now.imageCodec < 1 || now.imageCodec > 3))
    return ExeRewriteStatus::Failed;

  NewExeFile out(files);
  if (!out.create(job.stubPath, job.targetPath, host)) return ExeRewriteStatus::Failed;
  JobFile wav{files, AnsiString()};
  auto damaged = [&]() {
    host.showMessage(exeDamagedText(job.sourcePath));
    return ExeRewriteStatus::Damaged;
  };
  try {
    TStream& stream = out.stream();
    const int64_t stub = out.stubSize();
    std::string frameList = rec.frameList;
    {
      BufferedOut pictures(stream);
      pictures.i32(0);
      const ExeRewriteStatus s =
          reencode ? reencodePictures(src, rec, pictures, old, now, frameList, progress)
                   : copyInChunks(src, rec.pictureStart, rec.framesEnd, pictures, progress);
      if (s == ExeRewriteStatus::Damaged) return damaged();
      if (s != ExeRewriteStatus::Done) return s;
      // Sound always follows the pictures: a negative dataStartWord.
      const int64_t soundAt = pictures.position();
      if (soundAt > INT32_MAX) return ExeRewriteStatus::Failed;
      pictures.patchI32(stub, rec.soundStart < 0 ? 0 : -int32_t(soundAt));
      if (rec.soundStart >= 0 && now.soundCodec == old.soundCodec && now.denoise == old.denoise) {
        const ExeRewriteStatus c = copyInChunks(src, rec.soundStart, rec.soundEnd, pictures, progress);
        if (c == ExeRewriteStatus::Damaged) return damaged();
        if (c != ExeRewriteStatus::Done) return c;
      }
      pictures.flush();
    }
    if (rec.soundStart >= 0 && (now.soundCodec != old.soundCodec || now.denoise != old.denoise)) {
      wav.path = job.tempWav;
      files.deleteFile(job.tempWav);
      progress.label(ExeSettingsText::kConvertingSound);
      if (unpackRecordingSound(src, rec, job.tempWav, host) != 1) {
        host.showMessage(ExeSettingsText::kSoundReadFailed);
        return ExeRewriteStatus::Failed;
      }
      const char* stage = ExeSettingsText::kConvertingSound;
      if (old.denoise == 0 && now.denoise == 1) {
        if (!job.removeNoise || !job.removeNoise(job.tempWav)) return ExeRewriteStatus::Cancelled;
        stage = ExeSettingsText::kPackingCleaned;
      }
      progress.begin(stage, 100);
      progress.label(ExeSettingsText::kSoundStage);
      stream.Seek(0, soFromEnd);
      const int packed = packSoundTrack(stream, job.tempWav, now.soundCodec, host);
      if (packed < 0) {
        if (packed == -1) host.showMessage(ExeSettingsText::kSoundFailed);
        return packed == -2 ? ExeRewriteStatus::Cancelled : ExeRewriteStatus::Failed;
      }
    }
    stream.Seek(0, soFromEnd);
    ExeTrailer trailer = rec.trailer;
    trailer.formatTag = job.trailerTemplate.formatTag;
    trailer.version = job.trailerTemplate.version;
    trailer.playerSize = int32_t(stub);
    StreamSink sink(stream);
    if (!writeExeTail(sink, rec.mouseList, frameList, now, trailer)) return ExeRewriteStatus::Failed;
  } catch (const Exception&) {
    return ExeRewriteStatus::Failed;
  }
  out.keep();
  return ExeRewriteStatus::Done;
}
