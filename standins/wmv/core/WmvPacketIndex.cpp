/*
 * Keeps each video packet's time and key flag in file order, together with a sorted list of key
 * frame indices. The searches use binary search over either list, and frame positions come from
 * index times the measured frame duration.
 */
#include "WmvPacketIndex.h"

#include <algorithm>

// Times must rise strictly. keys_ gets the new entry's index before the push, so it stays sorted.
bool WmvPacketIndex::add(int64_t ms, bool key) {
  if (!entries_.empty() && ms <= entries_.back().ms) return false;
  if (key) keys_.push_back(count());
  entries_.push_back(WmvPacketEntry{ms, key});
  return true;
}

int32_t WmvPacketIndex::frameDurationMs(int32_t fallback) const {
  if (entries_.size() < 2) return std::max(fallback, 1);
  int64_t span = entries_.back().ms - entries_.front().ms;
  int64_t gaps = int64_t(entries_.size()) - 1;
  // Rounded average gap. For example, times 0, 33, 67 and 100 give span 100 over 3 gaps: (100 + 1)
  // / 3 = 33.
  int64_t d = (span + gaps / 2) / gaps;
  return int32_t(std::clamp<int64_t>(d, 1, 1 << 30));
}

int32_t WmvPacketIndex::frameAt(int64_t positionMs, int32_t durationMs) const {
  if (positionMs < 0 || durationMs <= 0) return -1;
  // For example, position 130 with duration 40 gives frame 3.
  int64_t i = positionMs / durationMs;
  return i < count() ? int32_t(i) : -1;
}

int32_t WmvPacketIndex::keyAtOrBefore(int32_t i) const {
  if (i < 0) return -1;
  // For example, with keys 0, 30 and 60, i = 45 gives 30, and i = 30 gives 30.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), i);
  return it == keys_.begin() ? -1 : *(it - 1);
}

// keyBefore(30) with keys 0 and 30 gives 0.
int32_t WmvPacketIndex::keyBefore(int32_t i) const { return keyAtOrBefore(i - 1); }

int32_t WmvPacketIndex::keyAfter(int32_t i) const {
  auto it = std::upper_bound(keys_.begin(), keys_.end(), i);
  return it == keys_.end() ? -1 : *it;
}

// Exact match only. A time between two entries gives -1.
int32_t WmvPacketIndex::frameWithTime(int64_t ms) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), ms,
                             [](const WmvPacketEntry& e, int64_t t) { return e.ms < t; });
  return it != entries_.end() && it->ms == ms ? int32_t(it - entries_.begin()) : -1;
}
