// What an AVI's own chunks say where the platform's reader says otherwise:
// the sound's true length (the platform's writer under Wine counts written
// blocks in the sound header's length) and the video's key frames (the
// platform's reader under Wine takes every compressed chunk of a file that
// trusts its chunk types for a delta frame, whatever the index says, so an
// FFmpeg AVI shows one key frame). Every chunk size and index entry is
// checked against the file. Portable.
#pragma once

#include <cstdint>
#include <vector>

#include "Classes.h"

// The first audio stream of an AVI as its chunks hold it: the stream's
// number, its sample size (0: one sample a chunk), the bytes and chunks of
// its data in the movie list (inside "rec " lists too). Every chunk size is
// checked against the file; a walk ends at the first chunk that is not
// whole (a movie list cut off is not read). False when the file is no AVI, has no audio stream or no movie
// list. The platform's writer under Wine counts written blocks in the
// sound header's length, so a file it saved is measured here instead.
struct AviSoundChunks {
  int stream = -1;
  uint32_t sampleSize = 0;
  uint64_t bytes = 0, chunks = 0;
  // The length in samples these chunks make.
  uint64_t samples() const { return sampleSize ? bytes / sampleSize : chunks; }
};
bool readAviSoundChunks(TStream& s, AviSoundChunks& out);

// The first video stream's key frames as the file's index ("idx1") flags
// them: its picture chunks ("NNdb", "NNdc") in index order, one frame each,
// the key frames among the first length of them, ascending. False when the
// file is no AVI, has no video stream or no index (the caller then asks the
// platform).
bool readAviKeyFrames(TStream& s, int32_t length, std::vector<int32_t>& keys);
