// The Windows Media runtime probe and the WMV helper library morlek.dll:
// whether wmvcore.dll can write WMV at all, and the loading and freeing of
// the helper with its twenty entry points bound (protocol/WmvHelperLibrary.h).
// The WMV cut and merge reach the library through wmvHelper(), the recording
// browser through the first-frame calls, the direct WMV recording through
// the three direct calls. Windows only.
#pragma once

#include <cstdint>

#include "System.h"
#include "WmvEdit.h"
#include "WmvOutput.h"

// True when wmvcore.dll in the system folder loads and exports WMCreateWriter.
bool probeWmvRuntime();
// True when the library loads with every entry point; a missing entry shows
// "Load dll error" and frees it again; a missing library says nothing.
bool loadWmvLibrary(const AnsiString& path);
void unloadWmvLibrary();
bool wmvLibraryLoaded();

// The library as the WMV cut and merge call it. Each call fails (0, or
// nothing done) while the library is not loaded. The jobs' progress runs on
// the calling thread, one job at a time.
WmvHelper& wmvHelper();

// The first video frame of a WMV file as the helper decodes it
// (getwmvfirstvideoframe): a 40-byte BITMAPINFOHEADER followed by the pixel
// bits, held by the library until wmvFreeFirstVideoFrame
// (deletefirstvideoframecp), with the file's milliseconds per frame, bit
// rate (bit/s) and frame count.
struct WmvFirstFrame {
  const uint8_t* frame = nullptr;
  int msPerFrame = 0, bitRate = 0, frameCount = 0;
};
// 1 on success; anything else (also when the library is not loaded) is a failure.
int wmvGetFirstVideoFrame(const AnsiString& path, WmvFirstFrame& out);
void wmvFreeFirstVideoFrame();

// The direct WMV recording: startlx with the recorder's parameter block (1 =
// started), nowlx with a frame's bottom-up bits (1 = taken), stoplx. 0 while
// the library is not loaded.
int wmvStartDirect(const uint8_t* block, int32_t blockBytes);
int wmvAddDirectFrame(int32_t frame, const uint8_t* bits);
int wmvStopDirect();

// The three direct calls as the direct WMV output takes them; startlx runs
// with programFolder as the current directory, where the library looks for
// its own files.
class LoadedWmvRecording : public WmvRecordingLibrary {
public:
  explicit LoadedWmvRecording(const AnsiString& programFolder) : folder_(programFolder) {}
  int startlx(const std::vector<uint8_t>& block) override;
  int nowlx(int32_t frame, const uint8_t* bits) override { return wmvAddDirectFrame(frame, bits); }
  void stoplx() override { wmvStopDirect(); }

private:
  AnsiString folder_;
};
