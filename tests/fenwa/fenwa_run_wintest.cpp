// fenwa.exe itself, once: started hidden with no arguments in a folder of
// its own that holds lsflash.set, over a temporary folder of hand-over
// fixtures; the test plays the progress window it reports to. The stages
// arrive in order with 5 last, the SWF is whole, and every hand-over file
// is still there.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "SysUtils.h"
#include "flash_fixture.h"
#include "swf_walker.h"

namespace {

std::string narrow(const std::wstring& w) { return WideToCp936(w).str(); }

// CMake gives Linux paths; under Wine they are on drive Z:.
std::wstring winePath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (auto& c : p)
    if (c == '/') c = '\\';
  return Cp936ToWide(p);
}

TEST(FenwaProgram, MakesTheMovieAndReportsToTheProgressWindow) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring root = std::wstring(tmp) + L"fenwa-run-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  const std::wstring program = root + L"prog\\", temp = root + L"temp\\";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(program.c_str(), nullptr);
  CreateDirectoryW(temp.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(winePath(FENWA_EXE).c_str(), (program + L"fenwa.exe").c_str(), FALSE));

  fixture::Fixture f = fixture::basic(8);
  f.autoExpand = 1;
  f.expandFactor = 2;
  f.bars = 2;
  f.soundMode = 1;
  fixture::Segment s = fixture::segment(2);
  s.data.assign(4000, 7);
  f.segments = {s};
  const std::string swf = narrow(root) + "movie.swf";
  fixture::writeAll(f, narrow(program), narrow(temp), swf);

  // The progress window: a plain top-level window with the caption; what is
  // posted to it is taken from the queue before it is dispatched.
  HWND window = CreateWindowExW(0, L"STATIC", L"正在处理生成FLASH动画", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_TRUE(window) << GetLastError();
  std::vector<std::pair<WPARAM, LPARAM>> posted;
  ShowWindow(window, SW_SHOWNOACTIVATE);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = program + L"fenwa.exe";
  ASSERT_TRUE(CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, program.c_str(), &si, &pi));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_USER + 18 && msg.hwnd == window) {
        posted.emplace_back(msg.wParam, msg.lParam);
        continue;
      }
      DispatchMessageW(&msg);
    }
    if (!posted.empty() && posted.back().first == 5 &&
        WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 50, QS_ALLINPUT);
  }
  DWORD code = 99;
  if (!ended) TerminateProcess(pi.hProcess, 99);
  WaitForSingleObject(pi.hProcess, 10000);
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  DestroyWindow(window);
  ASSERT_TRUE(ended);
  EXPECT_EQ(code, 0u);

  // 2 then 3 with the frames done, 4, and 5 last.
  ASSERT_GE(posted.size(), 4u);
  WPARAM stage = 0;
  for (auto& p : posted) {
    EXPECT_GE(p.first, stage);
    stage = p.first;
  }
  EXPECT_EQ(posted.front(), std::make_pair(WPARAM(2), LPARAM(1)));
  EXPECT_EQ(posted[posted.size() - 3], std::make_pair(WPARAM(3), LPARAM(8)));
  EXPECT_EQ(posted[posted.size() - 2].first, WPARAM(4));
  EXPECT_EQ(posted.back().first, WPARAM(5));

  const auto bytes = fixture::readFile(swf);
  const walker::Movie m = walker::read(bytes);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.length, bytes.size());
  EXPECT_EQ(m.frameCount, 2 + 8 * 2);
  EXPECT_EQ(m.frames.size(), std::size_t(2 + 8 * 2));
  EXPECT_FALSE(fixture::exists(swf + ".~tmp"));
  for (const char* name : {"lsflash.tmp", "lsflashqz.set", "lsflashqz0.wav"})
    EXPECT_TRUE(fixture::exists(narrow(temp) + name)) << name;
  for (const char* name : {"lsflash.set", "lsflashkzt.set"}) EXPECT_TRUE(fixture::exists(narrow(program) + name)) << name;
}

}  // namespace
