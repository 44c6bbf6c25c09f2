// morlek.dll: the WMV helper library's twenty cdecl entries over the encoder
// core and the reader. Paths come in as CP936 and go to FFmpeg as UTF-8.
// The library keeps one reader, one merge list, one first frame and one
// direct recording, as the program uses them.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "DirectRecording.h"
#include "SysUtils.h"
#include "WmvCutMerge.h"
#include "WmvHelperLibrary.h"
#include "WmvReader.h"

// C linkage and a DLL export for the entries below.
#define MORLEK_EXPORT extern "C" __declspec(dllexport)

namespace {

// Both overloads route through Cp936ToUtf8. A null C string gives an empty path.
std::string utf8(const std::string& cp936) { return Cp936ToUtf8(AnsiString(cp936)); }
std::string utf8(const char* cp936) { return cp936 ? utf8(std::string(cp936)) : std::string(); }

// Function-local statics: each object is created on first use and lives until the DLL unloads.
WmvReader& reader() {
  static WmvReader r;
  return r;
}
DirectRecording& recording() {
  static DirectRecording d;
  return d;
}
WmvMergeFiles& mergeList() {
  static WmvMergeFiles m;
  return m;
}
// Holds the block handed out by getwmvfirstvideoframe. The caller's pointer stays valid until the
// next call or deletefirstvideoframecp.
std::vector<uint8_t>& firstFrame() {
  static std::vector<uint8_t> f;
  return f;
}

// The reader's lookups: each names the frame it wants from the position.
int readFrame(const uint8_t** pixels, int64_t* positionMs, int32_t (*pick)(const WmvReader&, int64_t)) {
  WmvReader& r = reader();
  if (!pixels || !positionMs) return kReaderNotOpen;
  if (!r.isOpen()) return kReaderNotOpen;
  int32_t i = pick(r, *positionMs);
  if (i < 0) return 0;
  int result = r.decode(i);
  if (result != 1) return result;
  *pixels = r.pixels();
  *positionMs = int64_t(i) * r.frameDurationMs();
  return 1;
}

int32_t frameAt(const WmvReader& r, int64_t ms) { return r.index().frameAt(ms, r.frameDurationMs()); }

}  // namespace

MORLEK_EXPORT int __cdecl wmvjqwmvjiequ(WmvProgressProc progress, const char* source, const char* output,
                                        int64_t startMs, int64_t endMs) {
  if (!source || !output) return kCutBadRange;
  return cutWmv(progress, utf8(source), utf8(output), startMs, endMs);
}

MORLEK_EXPORT int __cdecl createwmvgetframe(const char* path, uint8_t* info) {
  if (!path || !info) return kReaderNoFile;
  WmvReader& r = reader();
  int result = r.open(utf8(path));
  if (result != 1) return result;
  // info must hold at least kWmvHelperBufferBytes, since the whole buffer is zeroed.
  std::memset(info, 0, kWmvHelperBufferBytes);
  putI32(info + kWmvInfoFrameDuration, r.frameDurationMs());
  putI32(info + kWmvInfoFrameCount, r.index().count());
  r.bitmapHeader(info + kWmvInfoBitmapHeader);
  return 1;
}

MORLEK_EXPORT void __cdecl deletewmvgetframe() { reader().close(); }

MORLEK_EXPORT int __cdecl wmvgfgetmainframe(const uint8_t** pixels, int64_t* positionMs) {
  // The key frame at or before the frame at the position.
  return readFrame(pixels, positionMs, [](const WmvReader& r, int64_t ms) {
    int32_t i = frameAt(r, ms);
    return i < 0 ? -1 : r.index().keyAtOrBefore(i);
  });
}

MORLEK_EXPORT int __cdecl wmvgfgetframe(const uint8_t** pixels, int64_t* positionMs) {
  return readFrame(pixels, positionMs, frameAt);
}

MORLEK_EXPORT int __cdecl wmvgfgetnextframe(const uint8_t** pixels, int64_t* positionMs) {
  // Ignores the position and steps from the frame decoded last.
  return readFrame(pixels, positionMs, [](const WmvReader& r, int64_t) {
    int32_t next = r.current() + 1;
    return next < r.index().count() ? next : -1;
  });
}

// A key frame strictly before the frame at the position.
MORLEK_EXPORT int __cdecl wmvgfgetpremainframe(const uint8_t** pixels, int64_t* positionMs) {
  return readFrame(pixels, positionMs, [](const WmvReader& r, int64_t ms) {
    int32_t i = frameAt(r, ms);
    return i < 0 ? -1 : r.index().keyBefore(i);
  });
}

// A key frame strictly after the frame at the position.
MORLEK_EXPORT int __cdecl wmvgfgetnextmainframe(const uint8_t** pixels, int64_t* positionMs) {
  return readFrame(pixels, positionMs, [](const WmvReader& r, int64_t ms) {
    int32_t i = frameAt(r, ms);
    return i < 0 ? -1 : r.index().keyAfter(i);
  });
}

// Creating and deleting the merge both just empty the one list.
MORLEK_EXPORT void __cdecl createwmvhecheng() { mergeList().clear(); }
MORLEK_EXPORT void __cdecl deletewmvhecheng() { mergeList().clear(); }

MORLEK_EXPORT int __cdecl wmvhcwmvhecheng(WmvProgressProc progress, const char* output) {
  if (!output) return kMergeFailed;
  return mergeList().merge(progress, utf8(output));
}

MORLEK_EXPORT int __cdecl wmvhcaddfile(const char* path, char* reason) {
  if (!path) return 0;
  std::string why;
  if (mergeList().add(utf8(path), why)) return 1;
  // The reason is copied into the caller's buffer, which must hold kWmvHelperBufferBytes.
  if (reason) storeFixedText(reinterpret_cast<uint8_t*>(reason), kWmvHelperBufferBytes, why);
  return 0;
}

MORLEK_EXPORT int __cdecl wmvhcdeletefile(int index) { return mergeList().remove(index) ? 1 : 0; }
MORLEK_EXPORT void __cdecl wmvhcdeleteallfiles() { mergeList().clear(); }
MORLEK_EXPORT int __cdecl wmvhcchangefileposition(int from, int to) { return mergeList().move(from, to) ? 1 : 0; }

MORLEK_EXPORT int __cdecl getwmvfirstvideoframe(const char* path, const uint8_t** block, int32_t* frameDurationMs,
                                                int32_t* bitRate, int32_t* frameCount) {
  if (!path || !block || !frameDurationMs || !bitRate || !frameCount) return kReaderNoFile;
  // Its own reader: the program may hold the cut's reader open meanwhile.
  WmvReader r;
  int result = r.open(utf8(path));
  if (result == 1) result = r.decode(0);
  // A decode answering 0 means frame 0 was not found, which is reported as no video.
  if (result != 1) return result == 0 ? kReaderNoVideo : result;
  std::vector<uint8_t>& f = firstFrame();
  const std::size_t bits = std::size_t(r.rowBytes() * r.height());
  // The 40 bytes that bitmapHeader writes come first, then rowBytes × height bytes of pixels.
  f.assign(40 + bits, 0);
  r.bitmapHeader(f.data());
  std::memcpy(f.data() + 40, r.pixels(), bits);
  *block = f.data();
  *frameDurationMs = r.frameDurationMs();
  // Clamped to INT32_MAX so it fits the caller's 32-bit field.
  int64_t rate = r.bitRate();
  *bitRate = int32_t(rate > INT32_MAX ? INT32_MAX : rate);
  *frameCount = r.index().count();
  return 1;
}

// Swapping with an empty vector frees the storage, so the pointer from getwmvfirstvideoframe is
// invalid afterwards.
MORLEK_EXPORT void __cdecl deletefirstvideoframecp() { std::vector<uint8_t>().swap(firstFrame()); }

// Paths in the block reach FFmpeg through utf8.
MORLEK_EXPORT int __cdecl startlx(const uint8_t* block, int32_t blockBytes) {
  return recording().start(block, blockBytes, [](const std::string& s) { return utf8(s); });
}

MORLEK_EXPORT int __cdecl nowlx(int32_t frame, const uint8_t* bits) { return recording().add(frame, bits); }

MORLEK_EXPORT int __cdecl stoplx() { return recording().stop(); }
