// The dismissed once-only tips (see OnceTips.h).
#include "OnceTips.h"

#include <algorithm>
#include <string>
#include <vector>

#include "SysUtils.h"

// Clears the store before reading, so when the read fails or the file is empty no tip counts as
// dismissed and every tip shows.
void DismissedTips::loadFromFile(const AnsiString& path) {
  bytes_.Clear();
  std::vector<uint8_t> data;
  if (ReadSmallFile(path, kDismissedTipsMaxBytes, data) && !data.empty())
    bytes_.Write(data.data(), static_cast<int>(data.size()));
}

bool DismissedTips::shouldShow(const AnsiString& tip) const {
  const std::vector<uint8_t>& b = bytes_.Bytes();
  if (b.empty()) return true;
  const auto* t = reinterpret_cast<const uint8_t*>(tip.c_str());
  // A tip counts as dismissed when its bytes occur anywhere in the stored bytes; tips are stored
  // back to back with no separator between them.
  return std::search(b.begin(), b.end(), t, t + tip.Length()) == b.end();
}

bool DismissedTips::dismiss(const AnsiString& tip, const AnsiString& path) {
  // Seeks to the end so the new tip is appended after what loadFromFile or earlier dismissals
  // left.
  bytes_.Seek(0, soFromEnd);
  bytes_.Write(tip.c_str(), tip.Length());
  // The tip stays in memory even when saving throws, so shouldShow hides it for the rest of the
  // run; false only reports that the file was not written.
  try {
    bytes_.SaveToFile(path);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

const char* const TipText::kVistaColourScheme =
    "在VISTA/WIN7下运行本软件时,屏幕配色方案会自动暂时更改为Windows7 Basic,软件关闭时会自动恢复原来设置,这是为了减小录像的大小,不是软件兼容性问题,请不用担心。";
const char* const TipText::kUseCombinationKeys =
    "由于考虑要兼容旧版本的操作习惯,默认的快捷键未使用组合键。但我们强烈建议你设置使用组合键,因为如果不使用组合键,在录制时很可能会误按F2或F3,造成停止录像或暂停录像。使用组合键可以很好地解决此问题。具体操作方法可以在此页面上按F1键";
const char* const TipText::kVideoMayBeOpen =
    "    要录制的视频可能已经打开,这会造成录制不到图像。要录制视频时应该先打开本软件,然后再打开被录制的视频,这样才可以确保录制到视频。\r\n"
    "   软件打开试了后如果确实录不到视频的话,请把本软件和要录制的视频都先关闭,然后先打开本软件,再打开要录制的视频。\r\n"
    "    个别电脑上此提示可能会不准确,每次打开都出现,这种情况下请选中下面的选项让以后不要提示就可以了。";
const char* const TipText::kHighResolution =
    "你的屏幕分辨率比较高，如果录制的内容还是在本机播放，可以使用此分辨率录制。如果你是制作教程，会在其它很多电脑上播放的话，我们建议将分辨率设置到800*600或1024*768，这样在所有的各种分辨率的电脑上才能都比较容易地播放，而且文件也比较小。为什么呢，我们举个例子，比如你的电脑是宽屏的，1440*900的分辨率，录制好教程后，放到800*600分辨率的电脑上播放，这样画面就会显示不全，而缩放后效果也不好。所以，如果是宽屏的显示器，这种情况下建议将分辨率改成800*600，这样录制时虽然画面变形了，但是录制好后，将分辨率改回原来的，播放效果和在普通800*600显示器上录制的是一样的，而且到其他电脑上播放也有最好效果。";
const char* const TipText::kHighFrameRate =
    "如果你是录制软件操作教程,我们建议不要使用高于5帧/秒的录制频率。如果你是录制电影等视频，请使用窗体模式播放录制，具体见帮助中有关说明";

const char* const TipText::kAviSound =
    "提示：如果想将此AVI的声音进一步压缩(直接录制得到的声音是未压缩的),使文件更小,可以选中此文件,使用 工具/AVI转换 ,在弹出的 "
    "AVI转换 窗体中,选中 改变音频压缩方式,按 转换 按钮,在弹出的 声音选定 窗体中 格式 选 MPEG Layer-3 ";
const char* const TipText::kExeNext =
    "提示：1.使用 编辑/修改EXE播放设置 功能将声音压缩转成MP3压缩后可以使文件再减小一倍 2.如果要生成WMV格式的教程,可以选中此文件,"
    "使用 编辑/EXE转成WMV 3.如果要生成FLASH格式的教程,可以选中此文件,使用 编辑/EXE转成FLASH ";
const char* const TipText::kExeLooksLikeVideo =
    "您要录制的可能是视频等不适合用EXE格式压缩(EXE格式适合于制作软件教程)的内容，造成得到的EXE文件很大，强烈建议参考向导"
    "窗体(可以通过 文件/向导 菜单打开)进行正确的设置后再进行录制。已经得到的这个EXE文件，可以尝试使用“编辑/"
    "EXE转成WMV”功能进行转换得到小一些的文件";

// Limits are strict and the resolution advice comes first: 1440×900 at 10 frames per second gives
// both tips, while 1024×768 at 5 gives none.
std::vector<const char*> fullScreenAdvice(int screenWidth, int screenHeight, double framesPerSecond) {
  std::vector<const char*> advice;
  if (screenWidth > 1024 || screenHeight > 768) advice.push_back(TipText::kHighResolution);
  if (framesPerSecond > 5) advice.push_back(TipText::kHighFrameRate);
  return advice;
}

// Advice comes only after exactly one finished file, with no still notice and no guide showing;
// direct AVI is checked before direct EXE, so when both flags are set the AVI sound tip wins.
StopAdvice stopAdvice(const StopAdviceFacts& f) {
  if (f.finishedFiles != 1 || f.stillNoticeShown || f.guideVisible) return StopAdvice::None;
  if (f.directAvi) return StopAdvice::AviSound;
  if (f.directExe) return f.selectedCompressesPoorly ? StopAdvice::ExeLooksLikeVideo : StopAdvice::ExeNext;
  return StopAdvice::None;
}
