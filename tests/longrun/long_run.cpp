// A direct EXE of the whole screen at 10 frames a second for an hour
// ($VIDORRA_LONG_RUN_MINUTES, 60 unless set), run by hand through
// scripts/long-run. Vidorra.exe records the running test scene from the
// start/stop hot key to the stop key; the memory of its Wine process
// (VmRSS from /proc) is noted at the start, every ten minutes and at the
// end. The EXE is then read by the checker of the container's layout
// tables, its frames replayed one after another: the frame count against
// the wall-clock length (the drift), and each frame's scene time code against
// its own time (the regularity). Windows (Wine), a display and the sound
// server's stand-in are needed.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "direct_run.h"
#include "exe_checker.h"
#include "scene_frames.h"

namespace {

using namespace directrun;

constexpr int kMsPerFrame = 100;

// VmRSS and VmHWM of every Vidorra.exe process of the machine, as /proc
// gives them ("" when it could not be read).
std::string Memory(ProgramRun& run) {
  const std::string out = "/tmp/vidorra-long-run-" + std::to_string(GetCurrentProcessId());
  if (!UnixCommand(&run, "for p in $(pgrep -f '[V]idorra[.]exe'); do echo $p $(grep -E '^Vm(RSS|HWM)' /proc/$p/status); "
                         "done > " + out))
    return "";
  std::ifstream in(("Z:" + out).c_str());
  std::string all, line;
  while (std::getline(in, line)) all += line + "; ";
  in.close();
  DeleteFileA(("Z:" + out).c_str());
  return all;
}

TEST(LongRun, AnHourAtTenFramesASecond) {
  const char* asked = std::getenv("VIDORRA_LONG_RUN_MINUTES");
  const DWORD minutes = asked ? DWORD(std::atoi(asked)) : 60;
  ProgramFolder folder;
  std::vector<std::string> settings = DirectSettings(folder, true, false);
  settings[30] = "0";   // no sound
  settings[68] = "10";  // frames a second
  folder.WriteSettings(settings);
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr);
  scene::SceneWindow scene;
  ASSERT_TRUE(scene.StartFullScreen());
  HWND form = run.mainForm;
  PostMessageW(form, WM_HOTKEY, 0, 0);
  run.Pump(120000, [&] { return RecorderState(form) == 2; });
  const DWORD t0 = GetTickCount();
  ASSERT_EQ(RecorderState(form), 2) << "the recording did not start";
  scene.RecordingStarted();
  run.Pump(10000, [] { return false; });
  std::printf("memory 10 s in: %s\n", Memory(run).c_str());
  std::fflush(stdout);
  for (DWORD m = 10; m < minutes; m += 10) {
    const DWORD due = t0 + m * 60000;
    if (int(due - GetTickCount()) > 0) run.Pump(due - GetTickCount(), [] { return false; });
    std::printf("memory %lu min in: %s (recording: %d)\n", m, Memory(run).c_str(), int(RecorderState(form)));
    std::fflush(stdout);
  }
  const DWORD end = t0 + minutes * 60000 - 5000;
  if (int(end - GetTickCount()) > 0) run.Pump(end - GetTickCount(), [] { return false; });
  std::printf("memory at the end: %s\n", Memory(run).c_str());
  const DWORD stopAt = t0 + minutes * 60000;
  if (int(stopAt - GetTickCount()) > 0) run.Pump(stopAt - GetTickCount(), [] { return false; });
  EXPECT_EQ(RecorderState(form), 2) << "the recording ended early";
  PostMessageW(form, WM_HOTKEY, 0, 0);
  const DWORD wall = GetTickCount() - t0;
  run.Pump(1800000, [&] { return RecorderState(form) == 1; });
  std::printf("stopped and finished %lu ms after the stop key\n", GetTickCount() - t0 - wall);
  std::printf("memory after the finish: %s\n", Memory(run).c_str());
  for (const auto& b : run.boxes) std::printf("message: %s\n", b.c_str());
  std::fflush(stdout);

  const std::wstring exePath = RecordedExe(folder);
  ASSERT_FALSE(exePath.empty()) << "no EXE in the working folder";
  const Bytes file = readAll(exePath);
  const execheck::ParsedExe p = execheck::parseExe(file);
  ASSERT_TRUE(p.ok);
  const int count = p.header[3];
  std::printf("EXE: %lu bytes, %d frames of %d ms, %dx%d; recorded for %lu ms of wall clock\n", (unsigned long)file.size(), count,
              p.header[5], p.header[1], p.header[2], wall);
  std::printf("drift: %d frames x %d ms = %lld ms against %lu ms: %+lld ms\n", count, kMsPerFrame,
              (long long)count * kMsPerFrame, wall, (long long)count * kMsPerFrame - (long long)wall);

  // The frames replayed one by one (the whole list would not fit): each
  // one's scene time against its own time, from the first frame's.
  execheck::Picture canvas;
  int64_t first = -1, last = -1;
  long long worstAhead = 0, worstBehind = 0;
  int unreadable = 0;
  for (int n = 0; n < count; ++n) {
    execheck::drawFrame(canvas, p, std::size_t(n));
    const int64_t code = sceneframes::codeOf(canvas);
    if (code < 0) {
      ++unreadable;
      continue;
    }
    if (first < 0) first = code - int64_t(n) * kMsPerFrame / scene::kMsPerStep;
    const long long off = (code - first) * scene::kMsPerStep - (long long)n * kMsPerFrame;
    worstAhead = std::max(worstAhead, off), worstBehind = std::min(worstBehind, off);
    last = code;
  }
  std::printf("regularity: frame times against the scene's clock from %+lld to %+lld ms (%d frames unreadable); "
              "the scene ran %lld ms from the first frame to the last\n",
              worstBehind, worstAhead, unreadable, (long long)(last - first) * scene::kMsPerStep);
  scene.Close();
  PostMessageW(form, WM_CLOSE, 0, 0);
  run.PumpUntilExit(30000);
}

}  // namespace
