// The AVIFile pieces the AVI writers share (see AviStreams_win.h).
#include "AviStreams_win.h"

#include "AvwFile.h"
#include "ByteSource.h"
#include "Classes.h"
#include "SysUtils.h"
#include "WaitForm_win.h"

AviFiles::AviFiles() {
  AVIFileInit();
  // Recorded so release() calls AVIFileExit exactly once per AVIFileInit, however often release()
  // runs.
  initialised = true;
}

void AviFiles::release() {
  // Streams are released before the file and the file before AVIFileExit; each pointer is nulled,
  // so the destructor's second release() does nothing more.
  for (PAVISTREAM* s : {&video, &sound, &wav})
    if (*s) {
      AVIStreamRelease(*s);
      *s = nullptr;
    }
  if (file) AVIFileRelease(file);
  file = nullptr;
  if (initialised) AVIFileExit();
  initialised = false;
}

void AviSoundCopy::open(const AnsiString& wavPath, AviFiles& files) {
  if (!FileExists(wavPath)) {
    state_ = Missing;
    return;
  }
  // Every early return below leaves the state Unreadable; only the final step sets Ready.
  state_ = Unreadable;
  // A 0 block alignment ends the program under Wine: the header is read first.
  try {
    // The stream closes at the end of this block, before the platform opens the same WAV.
    TFileStream wav(wavPath, fmOpenRead | fmShareDenyWrite);
    StreamSource source(wav);
    if (!lxAviSoundFileUsable(source)) return;
  } catch (const Exception&) {
    return;
  }
  if (AVIStreamOpenFromFileW(&files.wav, Cp936ToWide(wavPath).c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) !=
      0) {
    files.wav = nullptr;
    return;
  }
  // In and out: the buffer's size going in, the format's actual size coming back, which must be 1
  // to kAviSoundBlockBytes.
  LONG formatSize = kAviSoundBlockBytes;
  format_.assign(std::size_t(kAviSoundBlockBytes), 0);
  if (AVIStreamInfoW(files.wav, &info_, sizeof info_) != 0 ||
      AVIStreamReadFormat(files.wav, 0, format_.data(), &formatSize) != 0 || formatSize <= 0 ||
      formatSize > kAviSoundBlockBytes)
    return;
  format_.resize(std::size_t(formatSize));
  // The size of one sample: a read of one sample without a buffer. A broken
  // file reads 0 here, and nothing can be copied in whole samples then.
  LONG sampleSize = 0;
  if (AVIStreamRead(files.wav, 0, 1, nullptr, 0, &sampleSize, nullptr) != 0) return;
  const LONG length = AVIStreamLength(files.wav);
  // A length or sample size the plan cannot use keeps the state Unreadable.
  if (!planAviSoundCopy(length, sampleSize, plan_)) return;
  state_ = Ready;
}

bool AviSoundCopy::createStream(AviFiles& files) {
  // Missing or unreadable sound means no audio stream, which is not an error.
  if (state_ != Ready) return true;
  if (AVIFileCreateStreamW(files.file, &files.sound, &info_) != 0) {
    files.sound = nullptr;
    return false;
  }
  return AVIStreamSetFormat(files.sound, 0, format_.data(), LONG(format_.size())) == 0;
}

AviSoundCopy::Copied AviSoundCopy::copy(AviFiles& files) {
  // Without a Ready WAV there is nothing to copy, and the run goes on as if done.
  if (state_ != Ready) return Copied::Done;
  if (!WaitForm) return Copied::Stopped;
  WaitForm->Label1->SetCaption("正在处理声音");
  WaitForm->ProgressBar1->SetMax(plan_.progressMaximum);
  WaitForm->Repaint();
  std::vector<uint8_t> buffer(static_cast<std::size_t>(kAviSoundBlockBytes));
  auto one = [&](const AviSoundBlock& b) {
    // An empty block counts as copied, for example a rest of 0 samples.
    if (b.samples <= 0) return true;
    LONG bytes = 0, samples = 0;
    // Anything short of exactly the planned samples and bytes is a failure, so a partly read block
    // is never written.
    if (AVIStreamRead(files.wav, LONG(b.firstSample), b.samples, buffer.data(), kAviSoundBlockBytes, &bytes,
                      &samples) != 0 ||
        samples != b.samples || bytes != b.bytes)
      return false;
    Application->ProcessMessages();
    // At the stream's end as the platform counts it (Windows in samples,
    // Wine in blocks): the same place as the block's first sample.
    if (AVIStreamWrite(files.sound, AVIStreamLength(files.sound), samples, buffer.data(), bytes, AVIIF_KEYFRAME,
                       nullptr, nullptr) != 0)
      return false;
    // The samples written so far feed finishLength and dropUnfilled.
    written_ += samples;
    return true;
  };
  for (int64_t c = 0; c < plan_.fullBlocks; ++c) {
    // The progress step stays at the maximum once past it: with a maximum of 50 and 60 full
    // blocks, blocks 50 to 59 all report 50.
    if (!waitFormStep(int(c < plan_.progressMaximum ? c : plan_.progressMaximum))) return Copied::Stopped;
    if (!one(plan_.block(c))) return Copied::Failed;
  }
  Application->ProcessMessages();
  // A closed progress window between the full blocks and the rest stops the copy there.
  if (!WaitForm || !WaitForm->Visible()) return Copied::Stopped;
  return one(plan_.rest()) ? Copied::Done : Copied::Failed;
}

bool AviSoundCopy::finishLength(const AnsiString& aviPath) const {
  // Nothing written means no length to correct; dropUnfilled handles that case.
  if (written_ <= 0) return true;
  try {
    // Opened exclusively, which only works after files.release() has let go of the AVI.
    TFileStream out(aviPath, fmOpenReadWrite | fmShareExclusive);
    return setAviStreamLength(out, "auds", uint32_t(written_));
  } catch (const Exception&) {
    return false;
  }
}

bool AviSoundCopy::dropUnfilled(const AnsiString& aviPath) const {
  // Only a Ready WAV had a stream created; with samples written that stream is kept.
  if (state_ != Ready || written_ > 0) return true;
  try {
    TFileStream out(aviPath, fmOpenReadWrite | fmShareExclusive);
    return dropEmptyAviStream(out, "auds");
  } catch (const Exception&) {
    return false;
  }
}

AVICOMPRESSOPTIONS aviDialogOptions(const AviCompressValues& v) {
  // Value-initialised, so the format and state buffer pointers stay null with zero sizes.
  AVICOMPRESSOPTIONS o{};
  o.fccType = v.fccType;
  o.fccHandler = v.fccHandler;
  o.dwKeyFrameEvery = v.keyFrameEvery;
  o.dwQuality = static_cast<DWORD>(v.quality);
  o.dwBytesPerSecond = v.bytesPerSecond;
  o.dwFlags = v.flags;
  o.dwInterleaveEvery = v.interleaveEvery;
  return o;
}
