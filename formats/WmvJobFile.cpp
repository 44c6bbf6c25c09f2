// lsasf.set and the encoder's clock (see WmvJobFile.h).
#include "WmvJobFile.h"

#include <algorithm>
#include <cstdint>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "ExeContainer.h"
#include "FieldTable.h"
#include "SysUtils.h"

namespace jf = wmvexport::jobfile;

// ---- lsasf.set ------------------------------------------------------------------------

namespace {

// The int32 fields after the header, as the record lays them out.
constexpr Int32Field<WmvJobSettings> kJobFields[] = {
    {jf::kSoundFlag, &WmvJobSettings::soundFlag},
    {jf::kUseVideoCodec, &WmvJobSettings::useVideoCodec},
    {jf::kBitRate, &WmvJobSettings::bitRate},
    {jf::kFrameWidth, &WmvJobSettings::frameWidth},
    {jf::kFrameHeight, &WmvJobSettings::frameHeight},
    {jf::kOutputWidth, &WmvJobSettings::outputWidth},
    {jf::kOutputHeight, &WmvJobSettings::outputHeight},
    {jf::kFrameMultiplier, &WmvJobSettings::frameMultiplier},
    {jf::kFollowMouse, &WmvJobSettings::followMouse},
    {jf::kSpeechCodec, &WmvJobSettings::speechCodec},
};
// Every field of kJobFields must lie inside the 80-byte record, or the build fails.
static_assert(fieldsInside(kJobFields, jf::kRecordSize));
// The record splits into the 40-byte header and the 40 bytes of the ten int32 fields from offset
// 40 (10 × 4 = 40).
constexpr FieldSpan kJobLayout[] = {{jf::kHeader, jf::kHeaderSize}, {jf::kSoundFlag, 40}};
// Checked at compile time against the record size, so a field added without widening the layout or
// kRecordSize does not build.
static_assert(tiles(kJobLayout, jf::kRecordSize));

bool flag(int32_t v) { return v == 0 || v == 1; }
// An even side from 2 to kMaxPictureSide; 0, 1 and any odd size are refused.
bool evenSide(int32_t v) { return v >= 2 && v <= kMaxPictureSide && v % 2 == 0; }

}  // namespace

// Checks run in a fixed order (path, header, switches, bit rate, output size, mapping size,
// multiplier), and only the first problem found is returned.
std::string wmvJobSettingsProblem(const WmvJobSettings& job) {
  const std::string& path = job.outputPath;
  // The file stores the path without a NUL, so a path holding one cannot be written or read back
  // as it was.
  if (path.empty() || path.size() > std::size_t(kWmvJobMaxPath) || path.find('\0') != std::string::npos)
    return "lsasf.set 中的输出文件名无效";
  const LxHeader& h = job.header;
  if (!evenSide(h.width) || !evenSide(h.height) || h.frameCount < 1 || h.msPerFrame < 1 || !flag(h.hasCursor))
    return "lsasf.set 中的录像文件头无效";
  if (!flag(job.soundFlag) || !flag(job.useVideoCodec) || !flag(job.followMouse) || !flag(job.speechCodec))
    return "lsasf.set 中的开关无效";
  if (job.bitRate < 0) return "lsasf.set 中的比特率无效";
  if (!evenSide(job.outputWidth) || !evenSide(job.outputHeight)) return "lsasf.set 中的输出尺寸无效";
  // When following the mouse, the pictures are the output-sized window, otherwise the whole
  // recording; e.g. a 1024×768 recording following the mouse at 640×480 needs frameWidth 640 and
  // frameHeight 480.
  const int32_t w = job.followMouse ? job.outputWidth : h.width;
  const int32_t ht = job.followMouse ? job.outputHeight : h.height;
  if (job.frameWidth != w || job.frameHeight != ht) return "lsasf.set 中的图像尺寸与录像不符";
  if (job.frameMultiplier < 1 || job.frameMultiplier > kWmvMaxMultiplier) return "lsasf.set 中的扩帧倍数无效";
  return std::string();
}

bool wmvJobSettingsBytes(const WmvJobSettings& job, std::vector<uint8_t>& out) {
  out.clear();
  // The job is refused before anything is written, so out stays empty on false.
  if (!wmvJobSettingsProblem(job).empty()) return false;
  ByteWriter w(out);
  w.length(job.outputPath.size()).bytes(job.outputPath);
  uint8_t record[jf::kRecordSize] = {};
  writeLxHeader(job.header, record + jf::kHeader);
  storeInt32Fields(job, record, kJobFields);
  w.bytes(record, sizeof record);
  // On a writer failure, out is emptied so no partial file is ever handed back.
  if (!w.ok()) out.clear();
  return w.ok();
}

bool writeWmvJobSettings(const AnsiString& path, const WmvJobSettings& job) {
  // The old file goes first, so a refused job or a failed save leaves no file rather than the
  // previous job.
  DeleteFile(path);
  std::vector<uint8_t> bytes;
  if (!wmvJobSettingsBytes(job, bytes)) return false;
  TMemoryStream m;
  m.Write(bytes.data(), int(bytes.size()));
  try {
    m.SaveToFile(path);  // through a temporary moved into place when complete
  } catch (const Exception&) {
    return false;
  }
  // The result rests on the file being there after the save, not only on the absence of an
  // exception.
  return FileExists(path);
}

bool readWmvJobSettings(ByteSource& src, WmvJobSettings& out, std::string& why) {
  // Resetting first means every false return leaves a default job in out.
  out = WmvJobSettings();
  const int64_t size = src.size();
  uint8_t lead[4];
  if (!src.readAt(jf::kPathLengthOffset, lead, sizeof lead)) {
    why = "lsasf.set 不完整";
    return false;
  }
  const int32_t n = getI32(lead);
  // The length is checked before anything is sized from it.
  if (n < 1 || n > kWmvJobMaxPath) {
    why = "lsasf.set 中的输出文件名无效";
    return false;
  }
  // E.g. n = 20 needs exactly 4 + 20 + 80 = 104 bytes.
  const int64_t whole = int64_t(jf::kPathOffset) + n + jf::kRecordSize;
  if (size != whole) {
    // A short file is reported as incomplete, a longer one as a length mismatch.
    why = size < whole ? "lsasf.set 不完整" : "lsasf.set 的长度与内容不符";
    return false;
  }
  std::vector<uint8_t> path, record;
  if (!src.readVec(jf::kPathOffset, std::size_t(n), path) ||
      !src.readVec(jf::kPathOffset + n, jf::kRecordSize, record)) {
    why = "lsasf.set 不完整";
    return false;
  }
  // The job is built in a local and copied out only after it passes wmvJobSettingsProblem.
  WmvJobSettings job;
  job.outputPath.assign(path.begin(), path.end());
  readLxHeader(record.data() + jf::kHeader, job.header);
  loadInt32Fields(job, record.data(), kJobFields);
  why = wmvJobSettingsProblem(job);
  if (!why.empty()) return false;
  out = job;
  return true;
}

// ---- the encoder's clock ----------------------------------------------------------------

int64_t wmvPictureTime(int64_t k, int32_t msPerFrame, int32_t frameMultiplier) {
  if (msPerFrame < 1 || frameMultiplier < 1 || k < 0) return 0;
  // Whole recorded frames, then the part of one: exact, and no overflow
  // for any frame count and frame time a job file can hold.
  const int64_t unit = int64_t(msPerFrame) * 10000;
  // E.g. msPerFrame 66 and multiplier 4 give unit 660000; k = 5 gives q = 1, r = 1, so 660000 +
  // 165000 = 825000 (82.5 ms).
  const int64_t q = k / frameMultiplier, r = k % frameMultiplier;
  // Beyond this the result saturates at INT64_MAX instead of wrapping.
  if (q > INT64_MAX / unit / 2) return INT64_MAX;
  return q * unit + r * unit / frameMultiplier;
}

int64_t wmvPictureDuration(int32_t msPerFrame, int32_t frameMultiplier) {
  // Picture 1's time, as picture 0 is at 0; e.g. 66 ms with multiplier 4 gives 165000.
  return wmvPictureTime(1, msPerFrame, frameMultiplier);
}
