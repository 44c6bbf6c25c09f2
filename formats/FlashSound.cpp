// The Flash export's MP3 sound stream.
#include "FlashSound.h"

#include <new>

#include "ByteSource.h"
#include "Classes.h"
#include "FlashMp3.h"
#include "SysUtils.h"

namespace {

// 44,100 Hz sound becomes 22,050 Hz with the same channels and width.
bool halveRate(AcmApi& api, PcmSound& sound) {
  const std::vector<uint8_t> from = pcmFormat(sound.channels, sound.rate, sound.bits);
  const std::vector<uint8_t> to = pcmFormat(sound.channels, 22050, sound.bits);
  uint32_t capacity = static_cast<uint32_t>(double(sound.data.size()) / 2 * 1.1);
  std::vector<uint8_t> out;
  try {
    out.resize(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (convertWithAcm(api, from.data(), to.data(), sound.data.data(), static_cast<uint32_t>(sound.data.size()),
                     out.data(), capacity) != 1)
    return false;
  out.resize(capacity);
  sound.data.swap(out);
  sound.rate = 22050;
  return true;
}

}  // namespace

int makeFlashSound(const AnsiString& wavPath, const AnsiString& outputPath, float msPerMovieFrame, AcmApi& api,
                   BitrateChooser& chooser, FormatsHost& host) {
  PcmSound sound;
  {
    bool read = false;
    try {
      TFileStream f(wavPath, fmOpenRead | fmShareDenyWrite);
      StreamSource src(f);
      read = readPcmWav(src, sound);
    } catch (const EStreamError&) {
    }
    if (!read) {
      host.showMessage(AnsiString("打开文件失败,") + wavPath);
      return 0;
    }
  }
  if (sound.rate == 44100 && !sound.data.empty() && !halveRate(api, sound)) {
    host.showMessage("转换声音失败");
    return 0;
  }
  std::vector<uint8_t> mp3;
  const int r = codeMp3Pcm(sound, api, chooser, host, mp3);
  if (r == -2) return -1;
  if (r != 1) return 0;

  DeleteFile(outputPath);
  myflashmp3 stream;
  stream.splitMp3(mp3.data(), mp3.size(), msPerMovieFrame);
  if (FileExists(outputPath) || !stream.writeFile(outputPath)) {
    host.showMessage(AnsiString("新建文件失败,") + outputPath);
    return 0;
  }
  return 1;
}
