// The contract between the program and the WMV helper library morlek.dll:
// the twenty entry points in the order the program binds them, their
// signatures, and the layout of the buffers the library fills. The library
// does all WMV decoding, cutting, merging and direct encoding; the program
// never looks inside a WMV file itself.
//
// Every entry is exported undecorated and cdecl. Paths are NUL-terminated
// CP936 text. A position is a signed 64-bit count of milliseconds (frame
// index x frame duration). One reader and one merge list exist at a time.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define WMV_HELPER_CALL __cdecl
#else
#define WMV_HELPER_CALL
#endif

// The jobs' progress: percent 0..100; false cancels, and the job then
// returns kWmvJobCancelled.
typedef bool(WMV_HELPER_CALL* WmvProgressProc)(int percent);

constexpr int kWmvJobDone = 1;
constexpr int kWmvJobCancelled = -10000;

// createwmvgetframe's info and wmvhcaddfile's reason: buffers of this size
// that the program hands over zeroed.
constexpr int kWmvHelperBufferBytes = 1024;
// The reader's info: int32 frame duration (ms), an int32 the program does
// not read, int32 frame count, then the decoded frames' 40-byte
// BITMAPINFOHEADER.
constexpr int kWmvInfoFrameDuration = 0;
constexpr int kWmvInfoFrameCount = 8;
constexpr int kWmvInfoBitmapHeader = 12;

// The names, bound in this order; a library missing any of them is not used.
constexpr const char* kWmvHelperEntries[] = {
    "wmvjqwmvjiequ",           "createwmvgetframe",    "deletewmvgetframe",     "wmvgfgetmainframe",
    "wmvgfgetframe",           "wmvgfgetnextframe",    "wmvgfgetpremainframe",  "wmvgfgetnextmainframe",
    "createwmvhecheng",        "deletewmvhecheng",     "wmvhcwmvhecheng",       "wmvhcaddfile",
    "wmvhcdeletefile",         "wmvhcdeleteallfiles",  "wmvhcchangefileposition", "getwmvfirstvideoframe",
    "deletefirstvideoframecp", "startlx",              "nowlx",                 "stoplx",
};
constexpr int kWmvHelperEntryCount = sizeof kWmvHelperEntries / sizeof kWmvHelperEntries[0];
static_assert(kWmvHelperEntryCount == 20, "the library has twenty entries");

// 1 wmvjqwmvjiequ: the part of source from startMs to endMs written to
// output. kWmvJobDone, kWmvJobCancelled, else the library's error number.
typedef int(WMV_HELPER_CALL* WmvCutProc)(WmvProgressProc progress, const char* source, const char* output,
                                         int64_t startMs, int64_t endMs);
// 2 createwmvgetframe: opens the reader on path and fills info
// (kWmvHelperBufferBytes); 1 = open. 3 deletewmvgetframe closes it.
typedef int(WMV_HELPER_CALL* WmvOpenReaderProc)(const char* path, uint8_t* info);
typedef void(WMV_HELPER_CALL* WmvCloseReaderProc)();
// 4 wmvgfgetmainframe (the key frame at or before *positionMs),
// 5 wmvgfgetframe (the frame at it), 7 wmvgfgetpremainframe (the key frame
// before it), 8 wmvgfgetnextmainframe (the key frame after it), and
// 6 wmvgfgetnextframe (the frame after the last one read; *positionMs is
// only written). 1 = a frame: *pixels points at its bits, laid out as the
// info's header says and held by the library until its next reader call,
// and *positionMs is the frame's own; 0 = no such frame; else an error
// number.
typedef int(WMV_HELPER_CALL* WmvReadFrameProc)(const uint8_t** pixels, int64_t* positionMs);
// 9 createwmvhecheng makes the merge list, 10 deletewmvhecheng frees it.
typedef void(WMV_HELPER_CALL* WmvMergeListProc)();
// 11 wmvhcwmvhecheng: the listed files joined in list order into output;
// results as for the cut.
typedef int(WMV_HELPER_CALL* WmvMergeProc)(WmvProgressProc progress, const char* output);
// 12 wmvhcaddfile: 1 = path appended to the list; otherwise reason
// (kWmvHelperBufferBytes) holds why, as text for the user.
typedef int(WMV_HELPER_CALL* WmvAddFileProc)(const char* path, char* reason);
// 13 wmvhcdeletefile: nonzero = the entry at index removed.
typedef int(WMV_HELPER_CALL* WmvDeleteFileProc)(int index);
// 14 wmvhcdeleteallfiles empties the list.
typedef void(WMV_HELPER_CALL* WmvDeleteAllFilesProc)();
// 15 wmvhcchangefileposition: nonzero = the entry at from moved to to.
typedef int(WMV_HELPER_CALL* WmvMoveFileProc)(int from, int to);
// 16 getwmvfirstvideoframe: 1 = *block points at the file's first frame (a
// 40-byte BITMAPINFOHEADER, then the bits), held by the library until
// 17 deletefirstvideoframecp, with the file's frame duration (ms), bit rate
// (bit/s) and frame count.
typedef int(WMV_HELPER_CALL* WmvFirstFrameProc)(const char* path, const uint8_t** block, int32_t* frameDurationMs,
                                                int32_t* bitRate, int32_t* frameCount);
typedef void(WMV_HELPER_CALL* WmvFreeFirstFrameProc)();
// 18 startlx: a direct WMV recording started from the recorder's parameter
// block of blockBytes bytes; 1 = started. 19 nowlx: the frame's bottom-up
// bits added as frame number frame; 1 = taken. 20 stoplx finishes the file.
typedef int(WMV_HELPER_CALL* WmvStartDirectProc)(const uint8_t* block, int32_t blockBytes);
typedef int(WMV_HELPER_CALL* WmvAddDirectFrameProc)(int32_t frame, const uint8_t* bits);
typedef int(WMV_HELPER_CALL* WmvStopDirectProc)();
