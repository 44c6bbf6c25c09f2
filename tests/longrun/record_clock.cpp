// One direct EXE with sound from the sound device, recorded for a fixed time
// of the wall clock ($VIDORRA_RECORD_SECONDS, 20 unless set), run by
// `scripts/run --record`: it reports how long the program says the
// recording is (the status line after the stop), how long its frames and
// its sound track are, and how long it was recorded for. A sound input that
// runs faster than real time shows as a recording much longer than the wall
// clock, since the recorder follows the sound's clock. Windows (Wine), a
// display and a sound input are needed; it fails when the pictures and the
// sound differ by more than a frame, the pictures and the scene's clock in
// them by more than two, or the pictures and the wall clock after the first
// picture by more than three.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "direct_run.h"
#include "exe_checker.h"
#include "scene_frames.h"

namespace {

using namespace directrun;

TEST(RecordClock, LengthsAgainstTheWallClock) {
  const char* asked = std::getenv("VIDORRA_RECORD_SECONDS");
  const DWORD seconds = asked ? DWORD(std::atoi(asked)) : 20;
  ProgramFolder folder;
  folder.WriteSettings(DirectSettings(folder, true, false));
  ProgramRun run;
  ASSERT_TRUE(run.Start(folder));
  ASSERT_NE(run.mainForm, nullptr) << (run.boxes.empty() ? "" : run.boxes.back());
  scene::SceneWindow scene;
  ASSERT_TRUE(scene.StartFullScreen());
  HWND form = run.mainForm;
  PostMessageW(form, WM_HOTKEY, 0, 0);
  run.Pump(120000, [&] { return RecorderState(form) == 2; });
  const DWORD t0 = GetTickCount();
  ASSERT_EQ(RecorderState(form), 2) << "the recording did not start";
  scene.RecordingStarted();
  const int64_t startCode = scene.CodeOnScreen();
  const DWORD end = t0 + seconds * 1000;
  run.Pump(end - GetTickCount(), [] { return false; });
  EXPECT_EQ(RecorderState(form), 2) << "the recording ended early";
  PostMessageW(form, WM_HOTKEY, 0, 0);
  const DWORD wall = GetTickCount() - t0;
  // The answer is kept when first seen: once idle, the program goes on to
  // show the new file and may be too busy to answer a second question.
  bool finished = false;
  run.Pump(300000, [&] { return finished = RecorderState(form) == 1; });
  EXPECT_TRUE(finished) << "the recording did not finish";
  // Once finished, the new recording is selected and its properties shown.
  HWND status = ControlNamed(form, L"StatusBar1");
  std::string line;
  run.Pump(30000, [&] {
    line = Utf8(TextOf(status));
    return line.find(u8"录像长度") != std::string::npos;
  });
  for (const auto& b : run.boxes) std::printf("message: %s\n", b.c_str());
  std::printf("wall clock: %lu ms\n", wall);
  std::printf("status line: %s\n", line.c_str());

  const std::wstring exePath = RecordedExe(folder);
  ASSERT_FALSE(exePath.empty()) << "no EXE in the working folder";
  const Bytes file = readAll(exePath);
  const execheck::ParsedExe p = execheck::parseExe(file);
  ASSERT_TRUE(p.ok);
  const int frames = p.header[3], msPerFrame = p.header[5];
  const long long pictureMs = (long long)frames * msPerFrame;
  std::printf("pictures: %d frames of %d ms = %lld ms\n", frames, msPerFrame, pictureMs);
  const Bytes sound = execheck::unpackSound(file, p);
  ASSERT_GE(sound.size(), 44u);
  const int32_t byteRate = get32(sound, 28), data = get32(sound, 40);
  ASSERT_GT(byteRate, 0);
  const long long soundMs = (long long)data * 1000 / byteRate;
  std::printf("sound track: %d bytes at %d bytes a second = %lld ms\n", data, byteRate, soundMs);
  // The scene's own clock in the first and the last picture: how much of
  // the wall clock the pictures cover, whatever their count says.
  execheck::Picture canvas;
  int64_t firstCode = -1, lastCode = -1;
  for (int n = 0; n < frames; ++n) {
    execheck::drawFrame(canvas, p, std::size_t(n));
    const int64_t code = sceneframes::codeOf(canvas);
    if (code < 0) continue;
    if (firstCode < 0) firstCode = code;
    lastCode = code;
  }
  ASSERT_GE(firstCode, 0) << "no picture shows the scene's time code";
  const long long spanMs = (long long)(lastCode - firstCode) * scene::kMsPerStep;
  std::printf("scene: %lld ms from the first picture to the last\n", spanMs);
  // What the recording misses of the wall clock at its start: the sound
  // device's start, which a slow machine takes seconds over (the recorder
  // counts its pictures by the sound).
  const long long lateMs = startCode >= 0 ? (long long)(firstCode - startCode) * scene::kMsPerStep : 0;
  std::printf("first picture: %lld ms after the recorder said it records\n", lateMs);
  // Bounds that hold at the Wine machine's speed too, where a sound block
  // or two may come late or be lost under load.
  EXPECT_LE(std::llabs(pictureMs - soundMs), msPerFrame) << "pictures against the sound";
  EXPECT_LE(std::llabs(pictureMs - (spanMs + msPerFrame)), 2 * msPerFrame) << "pictures against the scene's clock";
  EXPECT_LE(std::llabs(pictureMs - ((long long)wall - lateMs)), 3 * msPerFrame)
      << "pictures against the wall clock from the first picture";
  std::fflush(stdout);
  scene.Close();
  PostMessageW(form, WM_CLOSE, 0, 0);
  run.PumpUntilExit(30000);
}

}  // namespace
