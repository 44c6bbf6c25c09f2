// tarvex.exe itself: started hidden with no arguments from a program folder
// of its own and waited for until it is idle, as WinExec waits (an encoder
// that never looks at its message queue holds such a starter, and with it
// the answers to its first picture, until it gives up waiting for the
// second), with this test playing the program's part (lsasf.set written
// by the program's writer, the mapping and its event, a window captioned
// "EXE转成ASF" that counts WM_USER+21, 16-bit pictures and no-change
// markers put in one at a time). A table of jobs: finished files (the host
// check reads them with ffprobe), a job closed half-way (no file left), a
// damaged job file and a missing sound (wParam 3, never 38).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tarvex_program_win.h"

namespace {

bool exists(const std::wstring& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

void writeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr);
  CloseHandle(f);
}

// Mono 16-bit PCM at 22050 Hz: a quiet tone.
std::vector<uint8_t> wav(int ms) {
  const uint32_t samples = uint32_t(22050) * uint32_t(ms) / 1000, data = samples * 2;
  std::vector<uint8_t> b;
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(36 + data);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16), put16(1), put16(1), put32(22050), put32(44100), put16(2), put16(16);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(data);
  for (uint32_t i = 0; i < samples; ++i) put16(uint16_t(int16_t(((i / 25) % 2 ? 3000 : -3000))));
  return b;
}

// Recorded frame i: one grey (5-bit level) over the whole picture, 5-5-5.
uint8_t greyLevel(int i) { return uint8_t(4 + (i * 5) % 28); }
void putPicture(uint8_t* view, int w, int h, int i) {
  const uint16_t v = greyLevel(i);
  const uint16_t px = uint16_t(v << 10 | v << 5 | v);
  const int64_t row = wmvFrameRowBytes(w, 16);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(view + y * row + x * 2, &px, 2);
}

struct Job {
  const char* name;
  WmvJobSettings settings;
  bool damagedFile = false;  // lsasf.set cut short
  bool withoutWav = false;   // soundFlag 1 but no vorq.wav
  int closeAfter = -1;       // pictures taken before the program closes the job
  // What the encoder does.
  DWORD exitCode;
  bool finished;             // wParam 2 and the file
  bool failed;               // wParam 3
};

WmvJobSettings settings(const std::wstring& out, int w, int h, int frames, int ms, int multiplier) {
  WmvJobSettings j;
  j.outputPath = WideToCp936(out).str();
  j.header = LxHeader{0, w, h, frames, 5, ms, 0, 0, 0, 1};
  j.frameWidth = w, j.frameHeight = h;
  j.outputWidth = w, j.outputHeight = h;
  j.frameMultiplier = multiplier;
  return j;
}

tarvexrun::RunResult runJob(const std::wstring& program, const Job& job, HWND window) {
  const WmvJobSettings& s = job.settings;
  const int multiplier = s.frameMultiplier;
  // Sub-frame 0 of a recorded frame is its picture, the others the marker.
  auto source = [&](uint8_t* view, int k) {
    if (k % multiplier == 0)
      putPicture(view, s.frameWidth, s.frameHeight, k / multiplier);
    else
      std::memcpy(view, wmvexport::kNoNewPicture, wmvexport::kNoNewPictureSize);
  };
  tarvexrun::RunResult r = tarvexrun::runTarvex(program, s, window, source, job.closeAfter);
  if (!r.started) ADD_FAILURE() << job.name << ": not started " << GetLastError();
  return r;
}

TEST(TarvexProgram, EncodesTheJobsAndReportsToTheProgressWindow) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring root = std::wstring(tmp) + L"tarvex-run-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  const std::wstring program = root + L"prog\\";
  const std::wstring out = tarvexrun::winePath(TARVEX_OUT) + L"\\";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(program.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(tarvexrun::winePath(TARVEX_EXE).c_str(), (program + L"tarvex.exe").c_str(), FALSE));
  const std::wstring wavPath = std::wstring(tmp) + L"vorq.wav";

  HWND window = tarvexrun::createProgressWindow();
  ASSERT_TRUE(window) << GetLastError();

  std::vector<Job> jobs;
  {
    // Screen codec, fixed quality, tripled, scaled down, speech.
    Job j{"tripled_speech.wmv", settings(out + L"tripled_speech.wmv", 64, 48, 5, 100, 3), false, false, -1, 0,
          true, false};
    j.settings.outputWidth = 32, j.settings.outputHeight = 24;
    j.settings.soundFlag = 1, j.settings.speechCodec = 1;
    jobs.push_back(j);
  }
  {
    // Video codec at a bit rate, scaled up, without sound; 66 ms frames.
    Job j{"video_rate.asf", settings(out + L"video_rate.asf", 40, 30, 8, 66, 1), false, false, -1, 0, true, false};
    j.settings.useVideoCodec = 1, j.settings.bitRate = 200000;
    j.settings.outputWidth = 80, j.settings.outputHeight = 60;
    jobs.push_back(j);
  }
  {
    // A window following the cursor: the pictures are the output's size.
    Job j{"following.wmv", settings(out + L"following.wmv", 64, 48, 4, 200, 2), false, false, -1, 0, true, false};
    j.settings.followMouse = 1;
    j.settings.frameWidth = j.settings.outputWidth = 32;
    j.settings.frameHeight = j.settings.outputHeight = 24;
    j.settings.soundFlag = 1;
    jobs.push_back(j);
  }
  jobs.push_back(Job{"closed.wmv", settings(out + L"closed.wmv", 64, 48, 20, 100, 1), false, false, 3, 2, false, false});
  jobs.push_back(Job{"damaged.wmv", settings(out + L"damaged.wmv", 64, 48, 5, 100, 1), true, false, -1, 1, false, true});
  {
    Job j{"no_wav.wmv", settings(out + L"no_wav.wmv", 64, 48, 5, 100, 1), false, true, -1, 1, false, true};
    j.settings.soundFlag = 1;
    jobs.push_back(j);
  }

  std::ofstream manifest(std::string(TARVEX_OUT) + "/manifest.txt");
  for (const Job& job : jobs) {
    const WmvJobSettings& s = job.settings;
    const std::wstring output = Cp936ToWide(AnsiString(s.outputPath.c_str()));
    DeleteFileW(output.c_str());
    DeleteFileW(wavPath.c_str());
    if (s.soundFlag && !job.withoutWav) writeFile(wavPath, wav(s.header.frameCount * s.header.msPerFrame));
    ASSERT_TRUE(writeWmvJobSettings(WideToCp936(program + L"lsasf.set"), s)) << job.name;
    if (job.damagedFile) {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(wmvJobSettingsBytes(s, bytes));
      bytes.resize(bytes.size() - 4);
      writeFile(program + L"lsasf.set", bytes);
    }
    const tarvexrun::RunResult r = runJob(program, job, window);
    EXPECT_EQ(r.exitCode, job.exitCode) << job.name;
    int done = 0;
    std::vector<LPARAM> failures;
    for (auto& [w, l] : r.reports) {
      if (w == wmvexport::kEncodingDone) ++done;
      if (w == wmvexport::kEncodingFailed) failures.push_back(l);
    }
    EXPECT_EQ(done, job.finished ? 1 : 0) << job.name;
    EXPECT_EQ(!failures.empty(), job.failed) << job.name;
    for (LPARAM l : failures) EXPECT_NE(l, wmvexport::kMissingUpdateError) << job.name;
    if (job.finished) {
      EXPECT_EQ(r.taken, s.header.frameCount * s.frameMultiplier) << job.name;
      EXPECT_EQ(r.reports.back().first, WPARAM(wmvexport::kEncodingDone)) << job.name;
      EXPECT_TRUE(exists(output)) << job.name;
      // NAME FRAMES WIDTH HEIGHT MS-PER-FRAME MULTIPLIER SOUND-BIT-RATE (WMA2 for music, its
      // lowest for speech; 0 none) LEVELS (5-bit grey of each recorded frame)
      manifest << job.name << ' ' << s.header.frameCount * s.frameMultiplier << ' ' << s.outputWidth << ' '
               << s.outputHeight << ' ' << s.header.msPerFrame << ' ' << s.frameMultiplier << ' '
               << (s.soundFlag ? (s.speechCodec ? 24000 : 96000) : 0) << ' ';
      for (int i = 0; i < s.header.frameCount; ++i) manifest << (i ? "," : "") << int(greyLevel(i));
      manifest << '\n';
    } else {
      EXPECT_FALSE(exists(output)) << job.name;
    }
    // Nothing of the encoder's own is left beside the output.
    for (const wchar_t* side : {L".video", L".video.part", L".part"})
      EXPECT_FALSE(exists(output + side)) << job.name;
    if (s.soundFlag && !job.withoutWav) {
      EXPECT_TRUE(exists(wavPath)) << job.name << ": the sound is the program's";
    }
  }
  DestroyWindow(window);
  DeleteFileW(wavPath.c_str());
}

}  // namespace
