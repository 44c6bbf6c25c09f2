// The WMV cut and merge: packets copied into a new ASF file with their times
// shifted, never decoded and encoded again, except a cut's head that is not
// a key frame: the frames from it to the next key frame are encoded again,
// which is done only where our encoder writes the stream's own codec header
// (files this library made). Both jobs write under a temporary name and
// leave no output when they fail or are cancelled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "WmvHelperLibrary.h"

enum CutMergeResult : int {
  kCutBadRange = -31,       // no frame at the head, or the tail before it
  kCutNoSource = -32,       // the source cannot be read as a WMV
  kCutHeadNotEncodable = -33,  // a non-key head in a stream our encoder cannot continue
  kCutWriteFailed = -34,    // the output could not be written
  kMergeTooFew = -41,       // fewer than two files listed
  kMergeNoSource = -42,     // a listed file can no longer be read or no longer matches
  kMergeWriteFailed = -43,
  kMergeFailed = -44,       // no output path
};

int cutWmv(WmvProgressProc progress, const std::string& source, const std::string& output, int64_t startMs,
           int64_t endMs);

class WmvMergeFiles {
public:
  // Appends path when it can be opened and, after the first file, matches
  // it: video codec, codec header, picture size and sound. why (CP936 text
  // for the user) says what differs.
  bool add(const std::string& path, std::string& why);
  bool remove(int index);
  bool move(int from, int to);
  void clear() { paths_.clear(); }
  int count() const { return int(paths_.size()); }
  int merge(WmvProgressProc progress, const std::string& output);

private:
  std::vector<std::string> paths_;
};
