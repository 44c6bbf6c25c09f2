// The video packets of a WMV file as the reader, the cut and the merge see
// them: each packet's time (ms) and key flag in file order, the frame
// duration measured over them, and the searches by frame index and by
// position (index x frame duration). Portable: no FFmpeg here.
#pragma once

#include <cstdint>
#include <vector>

struct WmvPacketEntry {
  int64_t ms = 0;
  bool key = false;
};

class WmvPacketIndex {
public:
  // False when a time does not follow the one before it (a damaged file).
  bool add(int64_t ms, bool key);
  int32_t count() const { return int32_t(entries_.size()); }
  const WmvPacketEntry& operator[](int32_t i) const { return entries_[std::size_t(i)]; }
  // The whole span over the frames between, rounded, at least 1 ms; the
  // fallback when there is only one frame.
  int32_t frameDurationMs(int32_t fallback) const;

  // The frame at positionMs for a frame duration, or -1 outside the file.
  int32_t frameAt(int64_t positionMs, int32_t durationMs) const;
  // Key frames: at or before i, strictly before i, strictly after i; -1 if none.
  int32_t keyAtOrBefore(int32_t i) const;
  int32_t keyBefore(int32_t i) const;
  int32_t keyAfter(int32_t i) const;
  // The frame whose time is ms, or -1.
  int32_t frameWithTime(int64_t ms) const;

private:
  std::vector<WmvPacketEntry> entries_;
  std::vector<int32_t> keys_;
};
