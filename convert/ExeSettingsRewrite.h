// Rewriting an existing single-section EXE recording under new playback
// settings when its picture codec, picture quality, sound packing or noise
// removal change (the portable core of "修改EXE播放设置"'s new file): the
// fresh player stub, the picture part copied or re-encoded frame image by
// frame image (cursor blocks, rectangles and markers as they were, the
// key-frame offsets of the mainframelist moved with their records), the
// sound copied or unpacked, cleaned and packed again, then the lists, the
// new settings and the trailer. Sound always follows the pictures.
//
// The source is read through the checked walker (ExeRecording): a damaged
// recording writes nothing. Every failure and every cancel deletes the new
// file and the temporary WAV; only a finished file is kept. Portable: the
// noise-removal editor and the progress window are reached through the
// caller's hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ByteSource.h"
#include "ExeContainer.h"
#include "ExeLayout.h"
#include "ExeRewrite.h"
#include "Host.h"
#include "NewOutput.h"
#include "System.h"

namespace ExeSettingsText {
extern const char* const kWorking;         // "正在处理"
extern const char* const kConvertingSound; // "正在转换声音压缩方式"
extern const char* const kPackingCleaned;  // "正在压缩声音"
extern const char* const kSoundStage;      // "正在处理声音"
extern const char* const kSoundReadFailed; // "读取声音失败"
extern const char* const kSoundFailed;     // "处理声音文件失败"
}  // namespace ExeSettingsText

// A whole FrameImage payload (the bytes after its int32 length) decoded
// with the old picture codec and appended (int32 length first) with the new
// one, reduced to 64 colours when the new settings ask for low quality.
// False when the payload does not decode or the encoder fails.
bool reencodeFrameImage(const uint8_t* payload, std::size_t length, BufferedOut& out, const ExePlaySettings& old,
                        const ExePlaySettings& now);

// The picture part of the opened recording appended to out with its images
// re-encoded; frameList comes back with each key frame's offset moved to
// where its record now lies. Cancelled when progress.at answers false,
// Damaged when a frame does not read or an image does not decode.
ExeRewriteStatus reencodePictures(ByteSource& src, ExeRecording& recording, BufferedOut& out,
                                  const ExePlaySettings& old, const ExePlaySettings& now, std::string& frameList,
                                  const ExeJobProgress& progress);

// The mainframelist with the offset line of every key frame after frame 0
// replaced, in the list's order: offsets[i] for frame number i. Lines are
// kept with their own line ends.
std::string moveKeyFrameOffsets(const std::string& frameList, const std::vector<int64_t>& offsets);

struct ExeSettingsRewrite {
  AnsiString sourcePath, targetPath;
  AnsiString stubPath;   // play.dat in the program folder
  AnsiString tempWav;    // "qorvcw.wav" in the system's temporary folder
  ExePlaySettings settings;  // the new settings
  ExeTrailer trailerTemplate;  // the main window's: formatTag, version
  // Asked when the noise removal is switched on, with the unpacked sound:
  // true when the user accepted the cleaned WAV, false to abandon the job.
  std::function<bool(const AnsiString& wavPath)> removeNoise;
};

// Done, or Cancelled (the progress window was closed; no file), Damaged
// (after "此EXE文件格式不能识别," and the path), Failed (after the messages
// of the sound's steps, or a write that failed). Only Done leaves the new
// file; the temporary WAV never stays.
ExeRewriteStatus rewriteExeSettings(const ExeSettingsRewrite& job, FormatsHost& host,
                                    const ExeJobProgress& progress = ExeJobProgress(),
                                    NewExeFiles& files = systemNewExeFiles());
