// The program's side of an EXE-to-WMV export, as the export sets it up
// around tarvex.exe: the picture mapping and its event, tarvex.exe started
// hidden from its program folder and waited for until it is idle, a
// picture put in for every WM_USER+21 wParam 1 posted to the progress
// window, and the job-closed event when the program closes the job.
// tarvex_wintest plays the program with it, and the WMV benchmark's driver
// (bench/tarvex_driver.cpp) too. Windows only, header-only: the folder's
// other .cpp files go into its native tests.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"
#include "WmvExportProtocol.h"
#include "WmvJobFile.h"
#include "WmvParams.h"

namespace tarvexrun {

// CMake gives Linux paths; under Wine they are on drive Z:.
inline std::wstring winePath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (auto& c : p)
    if (c == '/') c = '\\';
  return Cp936ToWide(p);
}

struct RunResult {
  bool started = false;
  DWORD exitCode = 99;
  int taken = 0;
  std::vector<std::pair<WPARAM, LPARAM>> reports;
};

// Puts picture k of the job (k counts sub-frames: frameCount x
// frameMultiplier of them) into the mapping's view: a picture or the
// no-change marker.
using PictureSource = std::function<void(uint8_t* view, int k)>;

// Runs tarvex.exe from the folder program (ending in a backslash, with
// lsasf.set written) for the job s, putting the pictures in from source as
// it takes them and reading its reports from the progress window's queue
// (window belongs to this thread) once the encoder is idle, as a program
// that starts it with WinExec does. closeAfter > 0: the program closes the
// job after that many pictures were taken. An encoder still running at the
// deadline is ended.
inline RunResult runTarvex(const std::wstring& program, const WmvJobSettings& s, HWND window,
                           const PictureSource& source, int closeAfter = -1,
                           std::chrono::steady_clock::duration limit = std::chrono::minutes(3)) {
  RunResult r;
  HANDLE closed = nullptr;
  // The program's side, as the export sets it up before it starts the encoder.
  const int64_t bytes = std::max<int64_t>(wmvFrameBytes(s.frameWidth, s.frameHeight, 16), 11);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(bytes),
                                      wmvexport::kPictureMapping);
  auto* view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, wmvexport::kPictureReadyEvent);
  const int total = s.header.frameCount * s.frameMultiplier;
  auto produce = [&](int k) {
    source(view, k);
    SetEvent(ready);
  };
  produce(0);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = program + L"tarvex.exe";
  if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, program.c_str(), &si, &pi)) {
    r.started = true;
    // As a program that starts it with WinExec: nothing is answered until
    // the encoder has looked at its message queue (or ended).
    WaitForInputIdle(pi.hProcess, INFINITE);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == wmvexport::kEncoderMessage && msg.hwnd == window) {
          r.reports.emplace_back(msg.wParam, msg.lParam);
          if (msg.wParam == wmvexport::kPictureTaken && !closed) {
            ++r.taken;
            if (r.taken == closeAfter) {
              // As the progress window does when it closes.
              closed = CreateEventW(nullptr, FALSE, FALSE, wmvexport::kJobClosedEvent);
              SetEvent(ready);
            } else if (r.taken < total) {
              produce(r.taken);
            }
          }
          continue;
        }
        DispatchMessageW(&msg);
      }
      ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
      if (!ended) MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 50, QS_ALLINPUT);
    }
    if (!ended) TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 10000);
    // Messages posted just before the end.
    MSG msg;
    while (PeekMessageW(&msg, window, wmvexport::kEncoderMessage, wmvexport::kEncoderMessage, PM_REMOVE)) {
      r.reports.emplace_back(msg.wParam, msg.lParam);
      if (msg.wParam == wmvexport::kPictureTaken) ++r.taken;
    }
    GetExitCodeProcess(pi.hProcess, &r.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  if (closed) CloseHandle(closed);
  CloseHandle(ready);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return r;
}

// The progress window the encoder reports to, captioned as the program's.
inline HWND createProgressWindow() {
  return CreateWindowExW(0, L"STATIC", wmvexport::kProgressCaption, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace tarvexrun
