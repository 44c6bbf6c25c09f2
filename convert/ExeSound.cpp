// An EXE recording's sound as a fitted WAV (see ExeSound.h).
#include "ExeSound.h"

#include <memory>

#include "SoundFitting.h"
#include "SoundTrack.h"
#include "SysUtils.h"

namespace {

// Fitting is skipped when the playing time is zero or negative, so a recording with no frames or
// no frame length keeps its WAV exactly as unpacked.
void fitToPictures(const AnsiString& wavPath, int64_t ms) {
  if (ms > 0) fitWaveLength(wavPath, ms);
}

}  // namespace

int unpackExeSoundTrack(const AnsiString& wavPath, TStream& source, int packing, FormatsHost& host) {
  if (unpackSoundTrack(wavPath, source, packing, host) != 1) return -1;
  fitToPictures(wavPath, recordingDurationMs(source));
  return 1;
}

int unpackRecordingSound(ByteSource& src, const ExeRecording& recording, const AnsiString& wavPath,
                         FormatsHost& host) {
  // A negative soundStart marks a recording without sound: 0 comes back before any file is
  // created.
  if (recording.soundStart < 0) return 0;
  const SoundPacking* p = findSoundPacking(recording.settings.soundCodec);
  if (!p || !p->unpack) {
    host.showMessage("不支持的声音压缩方式");
    return -1;
  }
  int result;
  {
    // The stream lives in this inner scope so it is closed before the WAV is deleted on failure or
    // reopened for fitting.
    std::unique_ptr<TFileStream> wav;
    try {
      wav.reset(new TFileStream(wavPath, fmCreate));
    } catch (const Exception&) {
      host.showMessage("failed2");
      return -1;
    }
    StreamSink sink(*wav);
    int64_t pos = recording.soundStart;
    result = p->unpack(src, pos, recording.soundEnd, sink, host);
  }
  if (result != 1) {
    DeleteFile(wavPath);  // a half-unpacked WAV would play as a shorter, finished sound
    return -1;
  }
  // E.g. 300 frames at 40 ms fit the WAV to 12000 ms; the product is taken in 64 bits so a long
  // recording cannot overflow int.
  fitToPictures(wavPath, int64_t(recording.header.frameCount) * recording.header.msPerFrame);
  return 1;
}
