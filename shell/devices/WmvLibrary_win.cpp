// The WMV runtime probe and the helper library's loading; see the header.
// The entry points are bound by name in the library's order and called
// through the signatures of protocol/WmvHelperLibrary.h.
#include "WmvLibrary_win.h"

#include <windows.h>

#include "Forms.h"
#include "SysUtils.h"
#include "WmvHelperLibrary.h"

namespace {
// Non-null only after every entry point was bound; entry() checks this, so a stale or partly
// filled bound table is never called through.
HMODULE wmvLibrary = nullptr;
FARPROC bound[kWmvHelperEntryCount] = {};

// The entries by their place in kWmvHelperEntries.
enum Entry {
  kCut,
  kOpenReader,
  kCloseReader,
  kKeyAtOrBefore,
  kFrameAt,
  kNextFrame,
  kKeyBefore,
  kKeyAfter,
  kCreateMergeList,
  kDeleteMergeList,
  kMerge,
  kAddFile,
  kDeleteFile,
  kDeleteAllFiles,
  kMoveFile,
  kFirstFrame,
  kFreeFirstFrame,
  kStartDirect,
  kAddDirectFrame,
  kStopDirect,
};
static_assert(kStopDirect + 1 == kWmvHelperEntryCount, "one name for each entry");

// Through a plain function pointer: the bound FARPROC's type says nothing
// of the entry's.
template <typename Proc>
Proc entry(Entry e) {
  // FARPROC cannot be cast straight to an arbitrary function pointer type cleanly, so it goes
  // through the generic void (*)() first; null while no library is loaded.
  return wmvLibrary ? reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(bound[e])) : nullptr;
}

// The library's progress callback carries no context: the job in hand is
// kept here for the one call that runs it.
const WmvHelper::Progress* jobProgress = nullptr;
// With no job registered the library is told to continue; otherwise the job's callback decides,
// false asking the library to stop.
bool WMV_HELPER_CALL progressOfJob(int percent) { return !jobProgress || (*jobProgress)(percent); }

// Sets the shared pointer for the duration of one library call and clears it on return or
// exception, so the callback never sees a finished job's progress.
struct JobProgressScope {
  explicit JobProgressScope(const WmvHelper::Progress& p) { jobProgress = &p; }
  ~JobProgressScope() { jobProgress = nullptr; }
};

class LoadedWmvHelper : public WmvHelper {
public:
  int cut(const Progress& progress, const AnsiString& source, const AnsiString& output, int64_t startMs,
          int64_t endMs) override {
    auto f = entry<WmvCutProc>(kCut);
    if (!f) return 0;
    JobProgressScope scope(progress);
    return f(progressOfJob, source.c_str(), output.c_str(), startMs, endMs);
  }
  int openReader(const AnsiString& path, uint8_t* info) override {
    auto f = entry<WmvOpenReaderProc>(kOpenReader);
    return f ? f(path.c_str(), info) : 0;
  }
  void closeReader() override {
    if (auto f = entry<WmvCloseReaderProc>(kCloseReader)) f();
  }
  int readFrame(WmvRead read, const uint8_t*& pixels, int64_t& positionMs) override {
    // kFrameAt is the fallback for a WmvRead value outside the listed cases.
    Entry e = kFrameAt;
    switch (read) {
      case WmvRead::KeyAtOrBefore: e = kKeyAtOrBefore; break;
      case WmvRead::At: e = kFrameAt; break;
      case WmvRead::Next: e = kNextFrame; break;
      case WmvRead::KeyBefore: e = kKeyBefore; break;
      case WmvRead::KeyAfter: e = kKeyAfter; break;
    }
    auto f = entry<WmvReadFrameProc>(e);
    // Cleared first so the caller sees null pixels when the library is not loaded and nothing is
    // read.
    pixels = nullptr;
    return f ? f(&pixels, &positionMs) : 0;
  }
  void createMergeList() override {
    if (auto f = entry<WmvMergeListProc>(kCreateMergeList)) f();
  }
  void deleteMergeList() override {
    if (auto f = entry<WmvMergeListProc>(kDeleteMergeList)) f();
  }
  int merge(const Progress& progress, const AnsiString& output) override {
    auto f = entry<WmvMergeProc>(kMerge);
    if (!f) return 0;
    JobProgressScope scope(progress);
    return f(progressOfJob, output.c_str());
  }
  int addFile(const AnsiString& path, char* reason) override {
    auto f = entry<WmvAddFileProc>(kAddFile);
    return f ? f(path.c_str(), reason) : 0;
  }
  int removeFile(int index) override {
    auto f = entry<WmvDeleteFileProc>(kDeleteFile);
    return f ? f(index) : 0;
  }
  void removeAllFiles() override {
    if (auto f = entry<WmvDeleteAllFilesProc>(kDeleteAllFiles)) f();
  }
  int moveFile(int from, int to) override {
    auto f = entry<WmvMoveFileProc>(kMoveFile);
    return f ? f(from, to) : 0;
  }
};
}  // namespace

bool probeWmvRuntime() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  std::wstring path = std::wstring(dir) + L"\\wmvcore.dll";
  // Checked before LoadLibraryW so a missing file is rejected without a load attempt.
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  HMODULE m = LoadLibraryW(path.c_str());
  if (!m) return false;
  // Only the export's presence is tested; the module is freed at once and nothing is kept loaded.
  bool ok = GetProcAddress(m, "WMCreateWriter") != nullptr;
  FreeLibrary(m);
  return ok;
}

bool loadWmvLibrary(const AnsiString& path) {
  // Any previously loaded helper is freed first, so a failed reload leaves no library loaded.
  unloadWmvLibrary();
  HMODULE m = LoadLibraryW(Cp936ToWide(path).c_str());
  if (!m) return false;
  for (int i = 0; i < kWmvHelperEntryCount; ++i) {
    bound[i] = GetProcAddress(m, kWmvHelperEntries[i]);
    if (!bound[i]) {
      ShowMessage("Load dll error");
      FreeLibrary(m);
      return false;
    }
  }
  // Published only after the loop, so wmvLibraryLoaded() never reports a library with unbound
  // entries.
  wmvLibrary = m;
  return true;
}

void unloadWmvLibrary() {
  if (wmvLibrary) FreeLibrary(wmvLibrary);
  wmvLibrary = nullptr;
}

bool wmvLibraryLoaded() { return wmvLibrary != nullptr; }

WmvHelper& wmvHelper() {
  // One instance, created on first call; it holds no state, all calls going through the current
  // binding.
  static LoadedWmvHelper helper;
  return helper;
}

int wmvGetFirstVideoFrame(const AnsiString& path, WmvFirstFrame& out) {
  // Reset first so a failure, or an unloaded library, leaves a null frame and zero figures.
  out = WmvFirstFrame();
  auto get = entry<WmvFirstFrameProc>(kFirstFrame);
  if (!get) return 0;
  const uint8_t* frame = nullptr;
  // Read through int32_t locals because the entry takes int32_t pointers, then stored in the
  // struct's int fields.
  int32_t msPerFrame = 0, bitRate = 0, frameCount = 0;
  const int r = get(path.c_str(), &frame, &msPerFrame, &bitRate, &frameCount);
  out.frame = frame;
  out.msPerFrame = msPerFrame;
  out.bitRate = bitRate;
  out.frameCount = frameCount;
  return r;
}

void wmvFreeFirstVideoFrame() {
  if (auto release = entry<WmvFreeFirstFrameProc>(kFreeFirstFrame)) release();
}

int wmvStartDirect(const uint8_t* block, int32_t blockBytes) {
  auto f = entry<WmvStartDirectProc>(kStartDirect);
  return f ? f(block, blockBytes) : 0;
}

int wmvAddDirectFrame(int32_t frame, const uint8_t* bits) {
  auto f = entry<WmvAddDirectFrameProc>(kAddDirectFrame);
  return f ? f(frame, bits) : 0;
}

int wmvStopDirect() {
  auto f = entry<WmvStopDirectProc>(kStopDirect);
  return f ? f() : 0;
}

int LoadedWmvRecording::startlx(const std::vector<uint8_t>& block) {
  // Changes the process-wide current directory and leaves it changed; an empty folder keeps the
  // current one.
  if (!folder_.IsEmpty()) SetCurrentDirectoryW(Cp936ToWide(folder_).c_str());
  return wmvStartDirect(block.data(), static_cast<int32_t>(block.size()));
}
