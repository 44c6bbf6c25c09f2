// A direct EXE recorded with sound from the sound device while that device
// runs in real time: the recorder follows the sound's clock, so its pictures
// and its sound track last as long as the recording did by the wall clock.
// The device is Wine's Pulse driver over the station's tone server
// (scripts/wine-ctest: the runtime folder's). A source that ran
// ahead of real time (ALSA's null device behind a file device made a
// recording five times too long) or fell far behind fails. Windows (Wine),
// a display.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "direct_run.h"
#include "exe_checker.h"

namespace {

using namespace directrun;

TEST(SoundClock, ADirectExeFromTheSoundDeviceLastsAsLongAsTheWallClock) {
  ProgramFolder folder;
  constexpr DWORD kRecordMs = 15000;
  const Recording r = RecordScene(folder, DirectSettings(folder, true, false), 0, kRecordMs, [] { return true; });
  ASSERT_TRUE(r.started) << "no sound device? scripts/wine-ctest starts a tone server";
  ASSERT_TRUE(r.stopped);
  for (const auto& b : r.boxes) std::printf("message: %s\n", b.c_str());

  const std::wstring exePath = RecordedExe(folder);
  ASSERT_FALSE(exePath.empty()) << "no EXE in the working folder";
  const Bytes file = readAll(exePath);
  const execheck::ParsedExe p = execheck::parseExe(file);
  ASSERT_TRUE(p.ok);
  const long long pictureMs = (long long)p.header[3] * p.header[5];
  const Bytes sound = execheck::unpackSound(file, p);
  ASSERT_GE(sound.size(), 44u);
  const int32_t byteRate = get32(sound, 28);
  ASSERT_GT(byteRate, 0);
  const long long soundMs = (long long)get32(sound, 40) * 1000 / byteRate;
  std::printf("recorded for %lu ms: pictures %lld ms, sound %lld ms\n", r.recordedMs, pictureMs, soundMs);
  // The sound device's start costs a slow machine a second or two of the
  // recording's beginning, which the pictures (counted by the sound) miss;
  // a clock five times too fast gives five times the length.
  const long long wall = r.recordedMs;
  EXPECT_GE(pictureMs, wall * 6 / 10) << "pictures against the wall clock";
  EXPECT_LE(pictureMs, wall * 3 / 2) << "pictures against the wall clock";
  EXPECT_LE(std::llabs(soundMs - pictureMs), p.header[5]) << "sound against the pictures";
  // The tone came through (not silence filled in).
  int peak = 0;
  for (std::size_t i = 44; i + 1 < sound.size() && i < 44 + 44100; i += 2)
    peak = std::max(peak, std::abs(int(int16_t(sound[i] | sound[i + 1] << 8))));
  EXPECT_GT(peak, 4000) << "the tone did not come through";
}

}  // namespace
