// fenwa.exe, the SWF maker. The program starts it hidden, with no arguments,
// once it has written the hand-over files of a Flash export; everything the
// maker needs is in them (lsflash.set in its own folder names the rest). It
// reports to the progress window the program shows meanwhile, found by its
// caption, with WM_USER+18: 2 and 3 with the frames done, 4, and 5 last,
// also on failure, once every hand-over file is closed. A hidden progress
// window means the user cancelled. It deletes nothing; a failure is told in a
// message box and ends with a non-zero exit code, leaving no SWF.
#include <windows.h>

#include <string>

#include "SwfMaker.h"
#include "SysUtils.h"

namespace {

constexpr UINT kProgressMessage = WM_USER + 18;
constexpr const wchar_t* kProgressCaption = L"正在处理生成FLASH动画";

class WindowHost : public fenwa::MakerHost {
public:
  WindowHost() : window_(FindWindowW(nullptr, kProgressCaption)) {}
  void progress(int stage, int32_t value) override {
    if (window_ && IsWindow(window_)) PostMessageW(window_, kProgressMessage, WPARAM(stage), LPARAM(value));
  }
  // Without a progress window (the maker started by hand) nothing cancels.
  bool cancelled() override { return window_ && (!IsWindow(window_) || !IsWindowVisible(window_)); }

private:
  HWND window_;
};

AnsiString programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return ExtractFilePath(WideToCp936(path));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  WindowHost host;
  const fenwa::JobResult r = fenwa::runFlashJob(programFolder(), host);
  switch (r.result) {
    case fenwa::MakeResult::Done:
      return 0;
    case fenwa::MakeResult::Cancelled:
      return 2;
    case fenwa::MakeResult::Failed:
      break;
  }
  MessageBoxW(nullptr, Cp936ToWide(r.message).c_str(), L"Vidorra", MB_OK | MB_ICONERROR);
  return 1;
}
