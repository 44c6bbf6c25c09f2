// The text lists the editors rewrite and the file lists their forms keep:
//   mouse lists  eight CR LF lines per event, the first its frame number;
//                a cut keeps the events of its range renumbered, a join
//                shifts each input's events by the frames before it;
//   index lines  decimal numbers, one a line, read without exceptions;
//   list moves   the "上移" / "下移" buttons of the merge forms.
// Portable.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "System.h"

// Every whole event of the mouse list (a trailing part of an event is
// dropped) whose frame number is a decimal integer, given to map with that
// number: map answers false to drop the event or sets the new number. The
// kept events, in their order, as CR LF lines.
std::string mapMouseEvents(const std::string& text, const std::function<bool(int64_t frame, int64_t& renumbered)>& map);

// The events of frames from .. to - 1, numbered from 0.
std::string cutMouseEvents(const std::string& text, int64_t from, int64_t to);
// Every event with its frame number moved by `by`.
std::string shiftMouseEvents(const std::string& text, int64_t by);

// The lines of a CR LF (or LF) list as non-negative decimal numbers; false
// when a line is anything else or above 2^40.
bool parseNumberLines(const std::string& text, std::vector<int64_t>& out);

// A move of the selected entry of a list of count entries: the message that
// refuses it ("请选中要移动的文件", "已经到顶", "已经到底") or "" and the
// index it swaps with.
struct ListMove {
  AnsiString refusal;
  int swapWith = -1;
};
ListMove moveListEntry(int count, int selected, bool up);
