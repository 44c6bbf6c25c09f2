// The AVI merge's and the AVI conversion's writer over AVIFile: the new
// file's streams made with AVIFileCreateStreamW and AVIStreamSetFormat, the
// compressed pictures copied as stored with their key-frame flags, sound
// blocks written at the stream's end (the platform counts that end in
// samples on Windows and in written blocks under Wine, and takes no other
// place), and the sound header's length set as samples once the file is
// closed. The merge's whole join (writeAviJoin) and the conversion's sound
// compressed through the ACM (writeConvertedSound) are built of these.
// Under Wine a stream pasted into an editable stream hands out decompressed
// frames, and AVISave cannot compress sound: so these write the file
// themselves. Windows only.
#pragma once

#include <windows.h>
#include <vfw.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AviCut.h"
#include "AviJoin.h"
#include "System.h"

// The most one read of a picture or a sound block may take: more is a
// damaged index, not a recording.
constexpr LONG kMaxAviReadBytes = 256 << 20;

// One input, open while a job runs, released in order.
struct AviJoinSource {
  PAVIFILE file = nullptr;
  PAVISTREAM video = nullptr, audio = nullptr;
  AVISTREAMINFOW videoInfo{}, audioInfo{};
  AviJoinInput facts;
  AviKeyFrames keys;
  AviJoinSource() = default;
  AviJoinSource(const AviJoinSource&) = delete;
  AviJoinSource& operator=(const AviJoinSource&) = delete;
  ~AviJoinSource() { release(); }
  void release();
};

// Opens path (share-deny-write) with its first video and audio streams and
// their facts: "" or the message that stops a merge (path + "打开文件失败",
// "获取视频流失败", "获取视频流信息失败").
AnsiString openAviJoinSource(const AnsiString& path, AviJoinSource& in);

// The key frames of the video stream of the AVI at path: as the file's index
// flags them where it has one (the platform's reader under Wine takes every
// compressed picture of an FFmpeg AVI for a delta frame), else as the
// platform finds them.
AviKeyFrames aviKeyFrames(const AnsiString& path, PAVISTREAM video);

// A stream's format (at most 1 MiB), empty when it cannot be read.
std::vector<uint8_t> aviStreamFormat(PAVISTREAM s);

// A new stream of file with info (start and length cleared) and format;
// null on failure.
PAVISTREAM createAviStream(PAVIFILE file, AVISTREAMINFOW info, const std::vector<uint8_t>& format);

enum class AviCopy { Done, Failed, Cancelled };

// Frames 0 .. frames - 1 of in, each sample as stored and a key frame
// flagged as one, into out at at ..; progress(frames copied) every 25
// frames, false cancels.
AviCopy copyAviVideo(PAVISTREAM in, const AviKeyFrames& keys, int64_t frames, PAVISTREAM out, int64_t at,
                     const std::function<bool(int64_t)>& progress);

// The input's sound, about a second a block, at out's end; with pad, PCM
// shorter than its pictures gets silence up to their end. `written` is the
// samples put there; tick() after each block, false cancels.
AviCopy copyAviAudio(const AviJoinSource& in, PAVISTREAM out, bool pad, int64_t& written,
                     const std::function<bool()>& tick);

// After the file is closed: its sound header's length as samples.
bool setAviSoundLength(const AnsiString& path, int64_t samples);

// The merge's join of inputs into outPath as plan says (check and plan made
// by the caller): the pictures of every input, then the sound of the first
// plan.audioFiles. progress.video(frames so far) during the pictures;
// progress.soundBegins() once before the sound; progress.sound(percent)
// after each input's sound and between its blocks. A join that does not end
// with everything written deletes outPath.
struct AviJoinProgress {
  std::function<bool(int64_t frames)> video;
  std::function<void()> soundBegins;
  std::function<bool(int percent)> sound;
};
AviCopy writeAviJoin(const std::vector<AviJoinSource*>& inputs, const AviJoinPlan& plan, const AnsiString& outPath,
                     const AviJoinProgress& progress);

// The conversion's sound: in's samples (format inFormat) converted through
// the ACM to outFormat and written at the end of out, a second of source a
// block. `written` is the samples (blocks of outFormat) put there;
// progress(percent of the source read), false cancels. Failed when no ACM
// stream converts between the two formats.
AviCopy writeConvertedSound(PAVISTREAM in, const std::vector<uint8_t>& inFormat, PAVISTREAM out,
                            const std::vector<uint8_t>& outFormat, int64_t& written,
                            const std::function<bool(int)>& progress);
