// The AVI output of "EXE转成AVI" (see ExeToAvi_win.h).
#include "ExeToAvi_win.h"

#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <string>
#include <vector>

#include "Acm.h"
#include "AviStreams_win.h"
#include "OnceTipsForm_win.h"
#include "SysUtils.h"
#include "UpdateConfig.h"

// Fixed advice text followed by the codec page on the first site of the default update
// configuration.
AnsiString exeAviCodecTip() {
  const UpdateConfig& c = defaultUpdateConfig();
  return AnsiString(
             "接下来请选择视频压缩程序。不清楚该选哪一个时，保留对话框中已经选好的压缩程序即可。"
             "推荐使用MPEG-4压缩程序，如“Xvid MPEG-4 Codec”或“Microsoft MPEG-4”，"
             "生成的AVI文件小而清晰；电脑上没有这些压缩程序时，可以选择“Microsoft Video 1”。"
             "MPEG-4压缩程序可以到本软件网站下载：") +
         AnsiString((firstSiteBase(c) + c.codecPage).c_str());
}

namespace {

// Key-frame interval in frames, used both in the compression options and in the facts reported on
// a refusal.
constexpr DWORD kKeyFrameEvery = 100;

// A header of the first picture's size at another depth (BI_RGB; 8 bits
// with a colour table of 256 entries).
std::vector<uint8_t> atDepth(const BITMAPINFOHEADER& h, int bits) {
  std::vector<uint8_t> f(sizeof(BITMAPINFOHEADER) + (bits == 8 ? 256 * 4 : 0), 0);
  BITMAPINFOHEADER n = h;
  n.biSize = sizeof n;
  n.biBitCount = WORD(bits);
  n.biCompression = BI_RGB;
  n.biClrUsed = bits == 8 ? 256 : 0;
  n.biClrImportant = 0;
  const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
  // Rows are rounded up to 4 bytes and the height taken as absolute for top-down pictures: 101
  // pixels at 24 bits is (2424+31)/32×4 = 304 bytes per row.
  n.biSizeImage = DWORD((int64_t(h.biWidth) * bits + 31) / 32 * 4 * height);
  std::memcpy(f.data(), &n, sizeof n);
  return f;
}

// What the chosen compressor says to the first picture and to the same
// picture at other depths.
AviCompressorFacts compressorFacts(DWORD handler, const AviDib& first) {
  AviCompressorFacts f;
  f.name = Trim(videoCodecName(handler));
  if (f.name.IsEmpty()) f.name = AnsiString(std::string(reinterpret_cast<const char*>(&handler), 4).c_str());
  f.keyFrameEvery = int(kKeyFrameEvery);
  if (first.format.size() < sizeof(BITMAPINFOHEADER)) return f;
  BITMAPINFOHEADER h;
  std::memcpy(&h, first.format.data(), sizeof h);
  f.bitsPerPixel = h.biBitCount;
  const HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_COMPRESS);
  if (!hic) return f;
  f.takesPicture = ICCompressQuery(hic, first.format.data(), nullptr) == ICERR_OK;
  f.compresses = f.takesPicture;
  for (int bits : {8, 16, 24}) {
    std::vector<uint8_t> other = atDepth(h, bits);
    const bool takes = ICCompressQuery(hic, other.data(), nullptr) == ICERR_OK;
    f.compresses = f.compresses || takes;
    if (bits == 8) f.takes8Bit = takes;
  }
  ICClose(hic);
  return f;
}

}  // namespace

// created marks a file this output opened, so close(true) deletes only a file it made itself.
struct AviFileOutput::Impl {
  AviCompressValues kept;
  HWND owner;
  FormatsHost& host;
  AnsiString path;
  AviFiles* files = nullptr;
  AviSoundCopy sound;
  LONG sample = 0;
  bool created = false;
  Impl(const AviCompressValues& k, HWND o, FormatsHost& h) : kept(k), owner(o), host(h) {}
  void close(bool remove) {
    delete files;
    files = nullptr;
    if (remove && created) DeleteFile(path);
    created = false;
  }
};

AviFileOutput::AviFileOutput(const AviCompressValues& kept, void* ownerWindow, FormatsHost& host)
    : impl_(new Impl(kept, static_cast<HWND>(ownerWindow), host)) {}

AviFileOutput::~AviFileOutput() {
  impl_->close(true);  // a file neither finished nor abandoned is not kept
  delete impl_;
}

// Any previous unfinished file is removed first. Then the file and a plain video stream at
// rate/scale frames per second are made, the user picks options in the dialog, the compressed
// stream gets a key frame every 100 frames and the first picture's format, and the sound stream
// follows. Cancelling the dialog deletes the file and returns Cancelled.
ExeAviOutput::Start AviFileOutput::begin(const AnsiString& path, const AviDib& first, const ExeAviRate& rate,
                                         int width, int height, const AnsiString& wavPath) {
  Impl& m = *impl_;
  m.close(true);
  m.path = path;
  m.files = new AviFiles;
  AviFiles& f = *m.files;
  if (AVIFileOpenW(&f.file, Cp936ToWide(path).c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) != 0) {
    f.file = nullptr;
    m.close(false);
    m.host.showMessage("创建AVI文件失败");
    return Start::Failed;
  }
  // Set only after the open succeeds, so a failed open leaves any file already at path untouched.
  m.created = true;
  AVISTREAMINFOW info{};
  info.fccType = streamtypeVIDEO;
  info.dwScale = rate.scale;
  info.dwRate = rate.rate;
  info.dwSuggestedBufferSize = DWORD(first.bits.size());
  info.dwQuality = DWORD(-1);
  SetRect(&info.rcFrame, 0, 0, width, height);
  PAVISTREAM plain = nullptr;
  if (AVIFileCreateStreamW(f.file, &plain, &info) != 0) {
    m.close(true);
    m.host.showMessage("生成AVI失败");
    return Start::Failed;
  }
  // The kept options of direct recording, as a copy that is not written back.
  showOnceTip(exeAviCodecTip());
  AVICOMPRESSOPTIONS options = aviDialogOptions(m.kept);
  LPAVICOMPRESSOPTIONS list[1] = {&options};
  if (!AVISaveOptions(m.owner, 0, 1, &plain, list)) {
    AVISaveOptionsFree(1, list);
    AVIStreamRelease(plain);
    m.close(true);
    return Start::Cancelled;
  }
  options.dwKeyFrameEvery = kKeyFrameEvery;
  options.dwFlags = AVICOMPRESSF_KEYFRAMES;
  const DWORD handler = options.fccHandler;
  const bool made = AVIMakeCompressedStream(&f.video, plain, &options, nullptr) == 0;
  if (!made) f.video = nullptr;
  AVISaveOptionsFree(1, list);
  AVIStreamRelease(plain);  // the compressed stream holds its own reference
  // A compressor that will not make the stream or take its pictures is
  // named with its reason after the message.
  auto refused = [&](const char* message) {
    m.close(true);
    // A zero or 'DIB ' handler means no compression, so there is no compressor to ask for a
    // reason.
    const bool raw = handler == 0 || handler == mmioFOURCC('D', 'I', 'B', ' ');
    m.host.showMessage(raw ? AnsiString(message)
                           : AnsiString(message) + "," + aviCompressorRefusal(compressorFacts(handler, first)));
    return Start::Failed;
  };
  if (!made) return refused("未能创建压缩流,生成AVI失败");
  if (AVIStreamSetFormat(f.video, 0, const_cast<uint8_t*>(first.format.data()), LONG(first.format.size())) != 0)
    return refused("生成AVI失败");
  if (!wavPath.IsEmpty()) m.sound.open(wavPath, f);
  if (!m.sound.createStream(f)) {
    m.close(true);
    m.host.showMessage("生成AVI失败");
    return Start::Failed;
  }
  m.sample = 0;
  return Start::Ready;
}

// Samples are numbered from 0 in write order; the counter advances only when a write succeeds.
bool AviFileOutput::write(const AviDib& sample) {
  Impl& m = *impl_;
  if (!m.files || !m.files->video) return false;
  if (AVIStreamWrite(m.files->video, m.sample, 1, const_cast<uint8_t*>(sample.bits.data()), LONG(sample.bits.size()),
                     0, nullptr, nullptr) != 0)
    return false;
  ++m.sample;
  return true;
}

ExeJobResult AviFileOutput::copySound() {
  Impl& m = *impl_;
  if (!m.files) return ExeJobResult::Failed;
  if (m.sound.state() != AviSoundCopy::Ready) {
    // The WAV unpacked from the recording reads: anything else is the
    // platform's, and the AVI goes on without sound as the tool promises.
    if (m.sound.state() != AviSoundCopy::NotAsked) m.host.showMessage("读取声音失败");
    return ExeJobResult::Done;
  }
  // Each copy outcome maps to the same job result; a failed copy also shows a message.
  switch (m.sound.copy(*m.files)) {
    case AviSoundCopy::Copied::Done: return ExeJobResult::Done;
    case AviSoundCopy::Copied::Stopped: return ExeJobResult::Stopped;
    case AviSoundCopy::Copied::Failed: break;
  }
  m.host.showMessage("生成AVI失败");
  return ExeJobResult::Failed;
}

// Streams are released before finishLength fixes the file; if that fails the file is deleted.
bool AviFileOutput::finish() {
  Impl& m = *impl_;
  if (!m.files) return false;
  m.files->release();
  const bool ok = m.sound.finishLength(m.path);
  m.close(!ok);
  return ok;
}

void AviFileOutput::abandon() { impl_->close(true); }

// Custom information is drawn only when it has text.
void GdiCaptionPainter::caption(TBitmap& picture) {
  if (!info_.text.IsEmpty()) drawCustomInfo(picture, info_);
}
