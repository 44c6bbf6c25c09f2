// zorbel.exe driven the way the program drives it: registered with
// /regserver, reached through CoCreateInstance across processes, recording
// the paced ramp into WAV files that this test reads back byte by byte with
// its own header parser. The ramp makes every sample predictable, so a lost,
// doubled or misplaced block shows as a wrong sample, and a continued file
// must carry the ramp on exactly where it stopped.
#include <gtest/gtest.h>

#include <windows.h>

#include "Irecorder.h"
#include "ZorbelNames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The build gives Unix paths; Wine shows the Unix root as drive Z:.
std::wstring fromUnix(const std::string& unix) {
  std::wstring w = L"Z:";
  for (char c : unix) w += c == '/' ? L'\\' : wchar_t(c);
  return w;
}

std::wstring serverExe() { return fromUnix(ZORBEL_EXE); }

// Runs zorbel.exe with one argument; its exit code, or -1 when it did not
// end within 30 s (the program waits without limit, so this must never hang).
int runServer(const wchar_t* arg) {
  std::wstring cmd = L"\"" + serverExe() + L"\" " + arg;
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(serverExe().c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -2;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return int(code);
}

bool keyExists(const std::wstring& sub) {
  HKEY h;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, sub.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

std::wstring defaultValue(const std::wstring& sub) {
  wchar_t buf[1024];
  DWORD bytes = sizeof buf;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, sub.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buf, &bytes) != ERROR_SUCCESS)
    return L"";
  return buf;
}

double seconds() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

std::vector<uint8_t> readFile(const std::wstring& path) {
  std::vector<uint8_t> bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return bytes;
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD got = 0;
  if (!bytes.empty()) ReadFile(h, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  bytes.resize(got);
  CloseHandle(h);
  return bytes;
}

void writeFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  if (!bytes.empty()) WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
  CloseHandle(h);
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

// The canonical 44-byte header, built from the field table rather than by
// the server's own code.
std::vector<uint8_t> wavHeader(uint32_t rate, uint16_t bits, uint16_t channels, uint32_t dataBytes) {
  std::vector<uint8_t> h(44);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h[at + i] = uint8_t(v >> (8 * i));
  };
  std::memcpy(&h[0], "RIFF", 4);
  put(4, dataBytes + 36, 4);
  std::memcpy(&h[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);
  put(22, channels, 2);
  put(24, rate, 4);
  put(28, rate * channels * bits / 8, 4);
  put(32, channels * bits / 8, 2);
  put(34, bits, 2);
  std::memcpy(&h[36], "data", 4);
  put(40, dataBytes, 4);
  return h;
}

// A finished mono PCM file of this format: header fields and final sizes.
void expectFinishedWav(const std::vector<uint8_t>& f, uint32_t rate, uint16_t bits) {
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(0, std::memcmp(&f[0], "RIFF", 4));
  EXPECT_EQ(le(f, 4, 4), f.size() - 8) << "RIFF size";
  EXPECT_EQ(0, std::memcmp(&f[8], "WAVEfmt ", 8));
  EXPECT_EQ(le(f, 16, 4), 16u);
  EXPECT_EQ(le(f, 20, 2), 1u) << "PCM";
  EXPECT_EQ(le(f, 22, 2), 1u) << "mono";
  EXPECT_EQ(le(f, 24, 4), rate);
  EXPECT_EQ(le(f, 28, 4), rate * bits / 8) << "byte rate";
  EXPECT_EQ(le(f, 32, 2), bits / 8u) << "block align";
  EXPECT_EQ(le(f, 34, 2), bits);
  EXPECT_EQ(0, std::memcmp(&f[36], "data", 4));
  EXPECT_EQ(le(f, 40, 4), f.size() - 44) << "data size";
  EXPECT_EQ((f.size() - 44) % (bits / 8), 0u) << "whole samples";
}

// Index of the first sample that breaks the ramp k mod 2^bits, or -1.
long firstRampError(const std::vector<uint8_t>& f, uint16_t bits) {
  size_t width = bits / 8, samples = (f.size() - 44) / width;
  for (size_t k = 0; k < samples; ++k) {
    uint32_t want = bits == 8 ? (k & 0xFF) : (k & 0xFFFF);
    if (le(f, 44 + k * width, int(width)) != want) return long(k);
  }
  return -1;
}

void removeTree(const std::wstring& dir) {  // dir ends in a backslash
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir + L"*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(dir + name + L"\\");
      else
        DeleteFileW((dir + name).c_str());
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}

class Bstr {
public:
  explicit Bstr(const std::wstring& s) : b_(SysAllocString(s.c_str())) {}
  ~Bstr() { SysFreeString(b_); }
  operator BSTR() const { return b_; }

private:
  BSTR b_;
};

int prop(Irecorder* r, HRESULT (STDMETHODCALLTYPE Irecorder::*get)(int*)) {
  int v = -12345;
  EXPECT_EQ(S_OK, (r->*get)(&v));
  return v;
}

// The server ends itself once the last object is released; a next test must
// not reach a server that is on its way out.
bool serverGoneWithin(DWORD ms) {
  for (DWORD waited = 0; waited <= ms; waited += 50) {
    if (!FindWindowW(nullptr, zorbel::kWindowTitle)) return true;
    Sleep(50);
  }
  return false;
}

class ZorbelServer : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    CoInitialize(nullptr);
    ASSERT_EQ(0, runServer(L"/regserver"));
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    dir_ = std::wstring(tmp) + L"zorbel_wintest_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(dir_.c_str(), nullptr);
    // Created by the program in the same way; the server sets it after a stop.
    stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, zorbel::kStopEventName);
  }
  static void TearDownTestSuite() {
    CloseHandle(stopEvent_);
    removeTree(dir_);
    runServer(L"/unregserver");
    CoUninitialize();
  }

  void SetUp() override { SetEnvironmentVariableW(zorbel::kSourceVariable, L"ramp"); }
  void TearDown() override {
    if (rec_) rec_->Release();
    rec_ = nullptr;
    EXPECT_TRUE(serverGoneWithin(5000)) << "server still running after the last release";
  }

  void create() {
    HRESULT hr = CoCreateInstance(CLSID_recorder, nullptr, CLSCTX_LOCAL_SERVER, IID_Irecorder,
                                  reinterpret_cast<void**>(&rec_));
    // An immediate RPC_S_SERVER_UNAVAILABLE means this wineserver's rpcss still
    // holds the class registration of a server that was killed while serving
    // several clients; it clears only when the wineserver is restarted.
    ASSERT_EQ(S_OK, hr) << (hr == HRESULT(0x800706BA) ? "stale class registration in rpcss" : "");
  }

  // stop, and the event it promises within a bounded wait.
  void stopAndWait() {
    ASSERT_EQ(WAIT_TIMEOUT, WaitForSingleObject(stopEvent_, 0)) << "event set before the stop";
    ASSERT_EQ(S_OK, rec_->stop());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopEvent_, 2000)) << "ZORBELSTOPEVENT not set";
  }

  // Records for `secs` and checks the sample count against the clock: no
  // fewer than the time between the start's return and the stop's call, no
  // more than from the start's call to the stop's return, give or take one
  // block of the source (50 ms).
  uint32_t recordFor(const std::wstring& path, int rate, int bits, double secs, int wantResult,
                     const std::function<void()>& whileRecording = nullptr) {
    const size_t width = bits / 8;
    size_t before = readFile(path).size();
    before = before > 44 ? before - 44 : 0;
    before -= before % width;  // a trailing half sample is cut by the server
    double t0 = seconds();
    EXPECT_EQ(S_OK, rec_->start(Bstr(path), rate, bits));
    double t1 = seconds();
    EXPECT_EQ(wantResult, prop(rec_, &Irecorder::get_startreturn));
    if (whileRecording) whileRecording();
    double left = secs - (seconds() - t1);
    if (left > 0) Sleep(DWORD(left * 1000));
    double t2 = seconds();
    stopAndWait();
    double t3 = seconds();
    double samples = double((readFile(path).size() - 44 - before) / width);
    double slack = rate * 0.05;
    EXPECT_GE(samples, rate * (t2 - t1) - slack);
    EXPECT_LE(samples, rate * (t3 - t0) + slack);
    return uint32_t(samples);
  }

  static std::wstring dir_;
  static HANDLE stopEvent_;
  Irecorder* rec_ = nullptr;
};

std::wstring ZorbelServer::dir_;
HANDLE ZorbelServer::stopEvent_;

TEST_F(ZorbelServer, RecordsTheRampThenContinuesTheSameFile) {
  ASSERT_NO_FATAL_FAILURE(create());
  const std::wstring path = dir_ + L"lx0001.wav";
  const int rate = 11025;
  // While recording: the clock of get_nowtime moves, and the ramp's level
  // shows as sound coming in (the program's tray tests level > 5).
  auto watch = [&] {
    int last = prop(rec_, &Irecorder::get_nowtime);
    for (int i = 0; i < 3; ++i) {
      Sleep(400);
      int now = prop(rec_, &Irecorder::get_nowtime);
      EXPECT_GT(now, last) << "get_nowtime stands still at step " << i;
      last = now;
    }
    EXPECT_GT(prop(rec_, &Irecorder::get_yinliangv), 5);
  };
  uint32_t first = recordFor(path, rate, 8, 3.0, zorbel::kStartedNewFile, watch);
  std::vector<uint8_t> f = readFile(path);
  expectFinishedWav(f, rate, 8);
  EXPECT_EQ(-1, firstRampError(f, 8));
  EXPECT_EQ(int(uint64_t(first) * 1000 / rate), prop(rec_, &Irecorder::get_nowtime));

  // Continue after a pause: same file, same format, the ramp goes on.
  uint32_t second = recordFor(path, rate, 8, 1.0, zorbel::kStartedAppending);
  f = readFile(path);
  expectFinishedWav(f, rate, 8);
  EXPECT_EQ(f.size() - 44, size_t(first) + second);
  EXPECT_EQ(-1, firstRampError(f, 8));
  EXPECT_EQ(int(uint64_t(first + second) * 1000 / rate), prop(rec_, &Irecorder::get_nowtime));
}

// The direct-WMV output makes the sound file itself (a bare 22050 Hz 16-bit
// header with zero sizes) and starts the server on it; a file fitted to
// length may also end in half a sample.
TEST_F(ZorbelServer, ContinuesHeaderOnlyAndOddLengthSixteenBitFiles) {
  ASSERT_NO_FATAL_FAILURE(create());
  const std::wstring path = dir_ + L"wmv0001.wav";
  std::vector<uint8_t> bare = wavHeader(22050, 16, 1, 0);
  std::memset(&bare[4], 0, 4);
  writeFile(path, bare);
  uint32_t got = recordFor(path, 22050, 16, 0.5, zorbel::kStartedAppending);
  std::vector<uint8_t> f = readFile(path);
  expectFinishedWav(f, 22050, 16);
  EXPECT_EQ(-1, firstRampError(f, 16));

  f.push_back(0x55);  // half a sample
  writeFile(path, f);
  uint32_t more = recordFor(path, 22050, 16, 0.3, zorbel::kStartedAppending);
  f = readFile(path);
  expectFinishedWav(f, 22050, 16);
  EXPECT_EQ(f.size() - 44, size_t(got + more) * 2);
  EXPECT_EQ(-1, firstRampError(f, 16));
}

// A start the server cannot honour answers 0 and leaves an existing file as
// it was; the stop that may follow still sets the event (the program waits
// for it without limit).
TEST_F(ZorbelServer, RefusesWhatItCannotRecordAndLeavesFilesAlone) {
  ASSERT_NO_FATAL_FAILURE(create());
  std::vector<uint8_t> stereo = wavHeader(11025, 8, 2, 4);
  stereo.insert(stereo.end(), {1, 2, 3, 4});
  std::vector<uint8_t> notRiff = wavHeader(11025, 8, 1, 0);
  std::memcpy(&notRiff[0], "RIFX", 4);
  std::vector<uint8_t> extensible = wavHeader(11025, 8, 1, 0);
  extensible[20] = 0xFE;
  extensible[21] = 0xFF;
  std::vector<uint8_t> listFirst = wavHeader(11025, 8, 1, 0);
  std::memcpy(&listFirst[36], "LIST", 4);
  std::vector<uint8_t> shortFile = wavHeader(11025, 8, 1, 0);
  shortFile.resize(30);
  struct Case {
    const char* what;
    std::vector<uint8_t> existing;  // empty: no file beforehand
    int rate, bits;
  } cases[] = {
      {"other rate", wavHeader(22050, 8, 1, 0), 11025, 8},
      {"other width", wavHeader(11025, 16, 1, 0), 11025, 8},
      {"stereo", stereo, 11025, 8},
      {"not RIFF", notRiff, 11025, 8},
      {"not PCM", extensible, 11025, 8},
      {"chunk before data", listFirst, 11025, 8},
      {"shorter than a header", shortFile, 11025, 8},
      {"12-bit samples", {}, 11025, 12},
      {"no rate", {}, 0, 8},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = dir_ + L"refused" + std::to_wstring(n++) + L".wav";
    if (!c.existing.empty()) writeFile(path, c.existing);
    rec_->start(Bstr(path), c.rate, c.bits);
    EXPECT_EQ(zorbel::kStartFailed, prop(rec_, &Irecorder::get_startreturn));
    if (c.existing.empty())
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str())) << "file left behind";
    else
      EXPECT_EQ(c.existing, readFile(path));
  }
  rec_->start(Bstr(dir_ + L"no such folder\\x.wav"), 11025, 8);
  EXPECT_EQ(zorbel::kStartFailed, prop(rec_, &Irecorder::get_startreturn));
  stopAndWait();
}

// The program finds a stale server by its window title, and a server whose
// last client has gone must not linger (TearDown waits for it to end).
// Late-bound callers reach the same methods through IDispatch by name.
TEST_F(ZorbelServer, ShowsItsWindowAndAnswersLateBoundCalls) {
  ASSERT_NO_FATAL_FAILURE(create());
  EXPECT_NE(nullptr, FindWindowW(nullptr, zorbel::kWindowTitle));

  auto invoke = [&](const wchar_t* name, WORD kind, VARIANT* result) {
    DISPID id = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(S_OK, rec_->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id)) << name;
    DISPPARAMS none = {};
    return rec_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, kind, &none, result, nullptr, nullptr);
  };
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(S_OK, invoke(L"startreturn", DISPATCH_PROPERTYGET, &v));
  ASSERT_EQ(S_OK, VariantChangeType(&v, &v, 0, VT_I4));
  EXPECT_EQ(zorbel::kStartFailed, v.lVal);
  ASSERT_EQ(S_OK, invoke(L"stop", DISPATCH_METHOD, nullptr));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopEvent_, 2000)) << "stop by name did not reach stop";
}

// The program ends a server left over from a crashed run (found by its
// window) and creates its object right afterwards; that must reach a fresh
// server, not the dead one.
TEST_F(ZorbelServer, ServesAgainAfterAStaleServerWasKilled) {
  ASSERT_NO_FATAL_FAILURE(create());
  DWORD pid = 0;
  GetWindowThreadProcessId(FindWindowW(nullptr, zorbel::kWindowTitle), &pid);
  HANDLE p = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
  ASSERT_NE(nullptr, p);
  ASSERT_TRUE(TerminateProcess(p, 1));
  WaitForSingleObject(p, 5000);
  CloseHandle(p);
  rec_->Release();
  rec_ = nullptr;
  ASSERT_NO_FATAL_FAILURE(create());
  EXPECT_EQ(zorbel::kStartFailed, prop(rec_, &Irecorder::get_startreturn));
}

// A client that lets go in the middle of a recording still leaves a
// finished file behind.
TEST_F(ZorbelServer, ReleaseWhileRecordingFinishesTheFile) {
  ASSERT_NO_FATAL_FAILURE(create());
  const std::wstring path = dir_ + L"released.wav";
  rec_->start(Bstr(path), 8000, 8);
  ASSERT_EQ(zorbel::kStartedNewFile, prop(rec_, &Irecorder::get_startreturn));
  Sleep(300);
  rec_->Release();
  rec_ = nullptr;
  ASSERT_TRUE(serverGoneWithin(5000));
  std::vector<uint8_t> f = readFile(path);
  expectFinishedWav(f, 8000, 8);
  EXPECT_GT(f.size(), 44u + 8000 / 10);
  EXPECT_EQ(-1, firstRampError(f, 8));
}

// A client killed while recording (a program that crashed or was ended):
// the server it told its process to watches it, closes the file within a
// second, and ends. The client is this test program run again as
// ZorbelChild.RecordsUntilKilled.
constexpr const wchar_t* kChildWavVariable = L"ZORBEL_CHILD_WAV";
constexpr const wchar_t* kChildReadyEvent = L"ZorbelWintestChildReady";

TEST_F(ZorbelServer, EndsTheRecordingOfAClientThatDied) {
  const double testStart = seconds();
  const std::wstring path = dir_ + L"orphan.wav";
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kChildReadyEvent);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_filter=ZorbelChild.RecordsUntilKilled";
  SetEnvironmentVariableW(kChildWavVariable, path.c_str());
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  const bool started = CreateProcessW(self, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(kChildWavVariable, nullptr);
  ASSERT_TRUE(started);
  const bool recording = WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0;
  CloseHandle(ready);
  // Some sound in the file first, so that a server still writing shows.
  for (int i = 0; i < 100 && recording && readFile(path).size() < 44 + 4000; ++i) Sleep(50);
  TerminateProcess(pi.hProcess, 9);
  WaitForSingleObject(pi.hProcess, 10000);
  const double killed = seconds();
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  ASSERT_TRUE(recording) << "the child never started recording";

  // The last growth of the file comes within a second of the kill.
  size_t size = readFile(path).size();
  double lastGrowth = killed;
  while (seconds() - killed < 3.0) {
    Sleep(50);
    const size_t now = readFile(path).size();
    if (now != size) size = now, lastGrowth = seconds();
  }
  std::cout << "[          ] sound file last grew " << int((lastGrowth - killed) * 1000)
            << " ms after the client was killed\n";
  EXPECT_LT(lastGrowth - killed, 1.0) << "the server went on writing the dead client's sound";
  EXPECT_TRUE(serverGoneWithin(5000)) << "the server outlived its dead client";
  std::vector<uint8_t> f = readFile(path);
  expectFinishedWav(f, 8000, 8);
  EXPECT_EQ(-1, firstRampError(f, 8));
  std::cout << "[          ] the client's death took " << int(seconds() - testStart) << " s to test\n";
}

TEST(ZorbelChild, RecordsUntilKilled) {
  wchar_t path[MAX_PATH] = L"";
  if (!GetEnvironmentVariableW(kChildWavVariable, path, MAX_PATH)) GTEST_SKIP() << "run by the test above";
  CoInitialize(nullptr);
  Irecorder* r = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_recorder, nullptr, CLSCTX_LOCAL_SERVER, IID_Irecorder,
                                   reinterpret_cast<void**>(&r)));
  // As the program does at its start: by dispatch id.
  VARIANT pid;
  VariantInit(&pid);
  pid.vt = VT_I4;
  pid.lVal = LONG(GetCurrentProcessId());
  DISPPARAMS params = {&pid, nullptr, 1, 0};
  ASSERT_EQ(S_OK, r->Invoke(zorbel::kDispWatchClient, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                            nullptr, nullptr, nullptr));
  ASSERT_EQ(S_OK, r->start(Bstr(path), 8000, 8));
  ASSERT_EQ(zorbel::kStartedNewFile, prop(r, &Irecorder::get_startreturn));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kChildReadyEvent);
  ASSERT_NE(nullptr, ready);
  SetEvent(ready);
  CloseHandle(ready);
  for (;;) Sleep(1000);  // until killed
}

// The real wave-in path: start and stop must come back in bounded time
// whatever the device does. Under ctest, Wine's sound driver records from
// an ALSA file plugin (see CMakeLists.txt) that reads a loud square wave
// written here; then the tone must arrive in a finished file. Run by hand
// without that HOME, only the bounded return is checked.
TEST_F(ZorbelServer, RecordsFromTheWaveInDevice) {
  wchar_t home[MAX_PATH] = L"";
  GetEnvironmentVariableW(L"WINEHOMEDIR", home, MAX_PATH);
  const bool fed = std::wstring(home).find(fromUnix(ZORBEL_ALSA_HOME)) != std::wstring::npos;
  if (fed) {
    std::vector<uint8_t> tone;
    for (int i = 0; i < 48000 * 2 * 5; ++i) {  // loud in any 16-bit layout
      int16_t v = (i / 50) % 2 ? 16000 : -16000;
      tone.push_back(uint8_t(v));
      tone.push_back(uint8_t(v >> 8));
    }
    writeFile(fromUnix(ZORBEL_ALSA_HOME "/tone.raw"), tone);
  }
  SetEnvironmentVariableW(zorbel::kSourceVariable, L"device");

  // On a thread of its own, so that a hang fails the test instead of
  // blocking it.
  const std::wstring path = dir_ + L"device.wav";
  int started = -1, level = -1;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread client([&] {
    CoInitialize(nullptr);
    Irecorder* r = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_recorder, nullptr, CLSCTX_LOCAL_SERVER, IID_Irecorder,
                                   reinterpret_cast<void**>(&r)))) {
      r->start(Bstr(path), 11025, 16);
      r->get_startreturn(&started);
      // The level follows the first buffers, which a slow machine fills late.
      for (int i = 0; i < 100 && level <= 5; ++i) {
        Sleep(100);
        r->get_yinliangv(&level);
      }
      r->stop();
      r->Release();
    }
    CoUninitialize();
    SetEvent(done);
  });
  DWORD waited = WaitForSingleObject(done, 40000);
  if (waited != WAIT_OBJECT_0) {
    // Unblock the client by ending the server before failing.
    DWORD pid = 0;
    GetWindowThreadProcessId(FindWindowW(nullptr, zorbel::kWindowTitle), &pid);
    HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (p) TerminateProcess(p, 1), CloseHandle(p);
  }
  client.join();
  CloseHandle(done);
  ASSERT_EQ(WAIT_OBJECT_0, waited) << "start/stop with the device hung";
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopEvent_, 0));
  std::cout << "[          ] wave-in start result " << started << (fed ? " (tone fed)" : "") << "\n";
  if (!fed) return;
  ASSERT_EQ(zorbel::kStartedNewFile, started);
  EXPECT_GT(level, 5);
  std::vector<uint8_t> f = readFile(path);
  expectFinishedWav(f, 11025, 16);
  int peak = 0;
  for (size_t i = 44; i + 1 < f.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(le(f, i, 2)))));
  EXPECT_GT(f.size(), 44u + 11025 * 2 / 10);
  EXPECT_GT(peak, 8000) << "the tone did not come through";
}

// Registration writes what COM and the program look for, and unregistering
// leaves none of it, the program's own "zorbelv2" mark included.
TEST(ZorbelRegistration, UnregisterRemovesEveryKey) {
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsid = classes + L"CLSID\\" + zorbel::kClsidText;
  const std::wstring keys[] = {clsid, classes + zorbel::kProgId, classes + L"Interface\\" + zorbel::kIidText,
                               classes + L"TypeLib\\" + zorbel::kLibidText};
  ASSERT_EQ(0, runServer(L"/regserver"));
  for (const std::wstring& k : keys) EXPECT_TRUE(keyExists(k)) << std::string(k.begin(), k.end());
  EXPECT_NE(std::wstring::npos, defaultValue(clsid + L"\\LocalServer32").find(serverExe()));
  EXPECT_EQ(std::wstring(zorbel::kClsidText), defaultValue(classes + zorbel::kProgId + L"\\CLSID"));
  EXPECT_EQ(L"{00020424-0000-0000-C000-000000000046}",
            defaultValue(classes + L"Interface\\" + zorbel::kIidText + L"\\ProxyStubClsid32"));

  HKEY h;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, clsid.c_str(), 0, KEY_WRITE, &h));
  DWORD one = 1;
  RegSetValueExW(h, zorbel::kRegisteredValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
  RegCloseKey(h);

  ASSERT_EQ(0, runServer(L"/unregserver"));
  for (const std::wstring& k : keys) EXPECT_FALSE(keyExists(k)) << std::string(k.begin(), k.end());
}

}  // namespace
