// tarvex.exe itself: started hidden with no arguments from a program folder
// of its own, with this test playing the program's part (lsasf.set written
// by the program's writer, the mapping and its event, a window captioned
// "EXE转成ASF" that counts WM_USER+21, 16-bit pictures and no-change
// markers put in one at a time). A table of jobs: finished files (the host
// check reads them with ffprobe), a job closed half-way (no file left), a
// damaged job file and a missing sound (wParam 3, never 38).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SysUtils.h"
#include "WmvExportProtocol.h"
#include "WmvJobFile.h"
#include "WmvParams.h"

namespace {

// CMake gives Linux paths; under Wine they are on drive Z:.
std::wstring winePath(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (auto& c : p)
    if (c == '/') c = '\\';
  return Cp936ToWide(p);
}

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

struct RunResult {
  DWORD exitCode = 99;
  int taken = 0;
  std::vector<std::pair<WPARAM, LPARAM>> reports;
};

RunResult runJob(const std::wstring& program, const Job& job, HWND window) {
  RunResult r;
  const WmvJobSettings& s = job.settings;
  HANDLE closed = nullptr;
  // The program's side, as the export sets it up before it starts the encoder.
  const int64_t bytes = std::max<int64_t>(wmvFrameBytes(s.frameWidth, s.frameHeight, 16), 11);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(bytes),
                                      wmvexport::kPictureMapping);
  auto* view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, wmvexport::kPictureReadyEvent);
  const int multiplier = s.frameMultiplier;
  const int total = s.header.frameCount * multiplier;
  // Sub-frame 0 of a recorded frame is its picture, the others the marker.
  auto produce = [&](int k) {
    if (k % multiplier == 0)
      putPicture(view, s.frameWidth, s.frameHeight, k / multiplier);
    else
      std::memcpy(view, wmvexport::kNoNewPicture, wmvexport::kNoNewPictureSize);
    SetEvent(ready);
  };
  produce(0);

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi = {};
  std::wstring cmd = program + L"tarvex.exe";
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, program.c_str(), &si, &pi)) {
    ADD_FAILURE() << job.name << ": not started " << GetLastError();
    return r;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == wmvexport::kEncoderMessage && msg.hwnd == window) {
        r.reports.emplace_back(msg.wParam, msg.lParam);
        if (msg.wParam == wmvexport::kPictureTaken && !closed) {
          ++r.taken;
          if (r.taken == job.closeAfter) {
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
  if (closed) CloseHandle(closed);
  CloseHandle(ready);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return r;
}

TEST(TarvexProgram, EncodesTheJobsAndReportsToTheProgressWindow) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::wstring root = std::wstring(tmp) + L"tarvex-run-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  const std::wstring program = root + L"prog\\";
  const std::wstring out = winePath(TARVEX_OUT) + L"\\";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(program.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(winePath(TARVEX_EXE).c_str(), (program + L"tarvex.exe").c_str(), FALSE));
  const std::wstring wavPath = std::wstring(tmp) + L"vorq.wav";

  HWND window = CreateWindowExW(0, L"STATIC", wmvexport::kProgressCaption, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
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
    const RunResult r = runJob(program, job, window);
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
