// The rules of the Flash export's gate and options form; see the header.
#include "FlashExportRules.h"

#include "SysUtils.h"
#include "SystemHelpers.h"

const char kFlashLengthQuestion[] =
    "此EXE文件太长,转FLASH可能会失败.建议先使用 工具/EXE截取 功能将此文件截成几段再对各段转FLASH,每段小于6000帧.要继续对此文件进行"
    "转换吗?";
const char kFlashVideoQuestion[] =
    "此EXE中如果是电影等视频,不建议将其转换成FLASH,因为这样得到的FLASH文件会很大.要继续对此文件进行转换吗?";

AnsiString flashExportRefusal(const AnsiString& currentFile, FlashExeProbes& probes) {
  // The checks run in this order and the first to fail decides. For example, version 8, not
  // protected, sound packing 5 gives the lossy-sound refusal without asking the image codec.
  if (currentFile.IsEmpty() || ExtractFileExt(currentFile).LowerCase() != ".exe")
    return "请先在录像文件列表中选中一个EXE录像文件";
  const int version = probes.version();
  if (version <= 7) return "此EXE不是最新版的录像文件，不能使用此功能";
  if (version >= 101) return "此EXE是合成多节EXE，不能使用此功能";
  if (probes.protection() != 0) return "此EXE已经加密过，无法进行编辑";
  const int packing = probes.soundPacking();
  if (packing == 5 || packing == 6) return "声音是有损压缩的EXE不支持此操作";
  if (probes.imageCodec() == 0) return "图像是jpg压缩的EXE不支持此操作";
  return AnsiString();
}

// Exactly 6000 frames is not asked about; 6001 is.
bool flashAsksLength(int32_t frameCount) { return frameCount > 6000; }

bool flashLooksLikeVideo(int64_t fileSize, int32_t width, int32_t height, int32_t frameCount) {
  // Computed in doubles so the product cannot overflow int32. Example: 2,000,000 bytes less
  // 716,800 gives 1,283,200, and ten times that is 12,832,000. At 800×600×2×100 frames that is
  // 96,000,000, so the result is false.
  const double size = double(fileSize) - 716800.0;
  return size * 10.0 > double(width) * double(height) * 2.0 * double(frameCount);
}

FlashSoundChoices flashSoundChoices(bool withSound, bool mp3Available) {
  FlashSoundChoices c;
  // Without sound, all three fields stay false.
  if (!withSound) return c;
  c.streamEnabled = c.eventEnabled = true;
  if (!mp3Available) {
    c.streamEnabled = false;
    c.checkEvent = true;
  }
  return c;
}

FlashOptionsVerdict checkFlashOptions(const FlashOptionsInput& in) {
  FlashOptionsVerdict v;
  if (in.percentEnabled) {
    const AnsiString& t = in.percentText;
    // The default -1 makes non-numbers fail. The text must also pass isIntegerText before a value
    // from 0 to 100 is taken.
    const int percent = StrToIntDef(t, -1);
    if (!isIntegerText(t) || percent < 0 || percent > 100) {
      v.message = "请输入0到100之间的整数";
      v.focus = FlashOptionsField::Percent;
      return v;
    }
  }
  if (in.withSound && in.autoExpand) {
    const AnsiString& t = in.factorText;
    const int factor = StrToIntDef(t, 0);
    // Widened to 64 bits so the product cannot overflow. Example: a source of 10 fps with factor 3
    // gives 30 and is accepted, while factor 4 gives 40 and is refused.
    if (!isIntegerText(t) || factor <= 1 || int64_t(factor) * in.sourceFps > 30) {
      v.message = "扩帧后不能大于30帧/秒";
      v.focus = FlashOptionsField::Factor;
      return v;
    }
    v.expandFactor = factor;
  }
  v.accepted = true;
  return v;
}

AnsiString flashPagePath(const AnsiString& swfPath) {
  const std::string s = swfPath.str();
  // "movie.swf" becomes "movie.htm". A path shorter than three characters becomes just "htm".
  return AnsiString((s.size() >= 3 ? s.substr(0, s.size() - 3) : std::string()) + "htm");
}

std::string flashPageText(const AnsiString& swfPath, int32_t width, int32_t height) {
  const char* lines[] = {"<HTML>", "<P>", "<OBJECT", "  id=\"qorvflash\"",
                         "    classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\""};
  std::string page;
  for (const char* l : lines) page += std::string(l) + "\r\n";
  page += "    width=" + std::to_string(width) + "\r\n";
  page += "    height=" + std::to_string(height) + "\r\n";
  page += "    align=center\r\n    hspace=0\r\n    vspace=0\r\n>\r\n";
  // Only the file name is written, so the page finds the SWF in its own folder.
  page += "<param name= \"Movie\" value=\"" + ExtractFileName(swfPath).str() + "\">\r\n";
  page += "</OBJECT>\r\n</HTML>\r\n";
  return page;
}
