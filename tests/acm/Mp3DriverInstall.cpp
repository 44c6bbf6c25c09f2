// Installing and removing the MPEG Layer-3 ACM driver for the Wine tests (see
// Mp3DriverInstall.h). Compiled into every test of this folder; empty outside
// Windows.
#ifdef _WIN32
#include "Mp3DriverInstall.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "test_files.h"

namespace mp3driver {
namespace {

const wchar_t kDrivers32[] = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
const wchar_t kCache[] = L"Software\\Microsoft\\AudioCompressionManager\\DriverCache\\";

std::wstring systemCopy() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return std::wstring(dir, n) + L"\\" + kFileName;
}

void dropCache() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(kCache) + kValueName).c_str()); }

// Runs step until it succeeds. A prefix set up for the program already holds
// the driver, which a test running beside this one may have loaded through
// the ACM, and a loaded module can be neither written over nor deleted: a
// step refused so is tried again once that test lets go of it (its run takes
// seconds; the bound only ends a hold that never ends). Any other refusal,
// or the bound, is printed as what failed and its error.
template <class Step>
bool onceLetGo(Step step, const char* what) {
  for (int attempt = 1;; ++attempt) {
    if (step()) return true;
    const DWORD e = GetLastError();
    const bool held = e == ERROR_SHARING_VIOLATION || e == ERROR_ACCESS_DENIED || e == ERROR_USER_MAPPED_FILE;
    if (!held || attempt >= 1200) {
      std::fprintf(stderr, "%s: error %lu\n", what, e);
      return false;
    }
    Sleep(100);
  }
}

}  // namespace

std::wstring winePath(const std::string& hostPath) {
  std::wstring w = L"Z:";
  for (char c : hostPath) w += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return w;
}

bool install(const std::string& builtDriver) {
  // An equal copy in the system folder (the prefix's own, or one another
  // test put there meanwhile) stays as it is.
  const std::wstring built = winePath(builtDriver);
  const Bytes wanted = readAll(built);
  if (wanted.empty()) {
    std::fprintf(stderr, "the built driver could not be read\n");
    return false;
  }
  const auto copied = [&] {
    return readAll(systemCopy()) == wanted || CopyFileW(built.c_str(), systemCopy().c_str(), FALSE);
  };
  if (!onceLetGo(copied, "the driver could not be copied into the system folder")) return false;
  HKEY key;
  const LONG made =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
  if (made != ERROR_SUCCESS) {
    std::fprintf(stderr, "the Drivers32 key could not be opened: error %ld\n", made);
    return false;
  }
  const std::wstring data = kFileName;
  LONG r = RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          DWORD((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  dropCache();
  if (r != ERROR_SUCCESS) std::fprintf(stderr, "the driver could not be registered: error %ld\n", r);
  return r == ERROR_SUCCESS;
}

bool uninstall() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    RegDeleteValueW(key, kValueName);
    RegCloseKey(key);
  }
  dropCache();
  onceLetGo([] { return DeleteFileW(systemCopy().c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND; },
            "the driver could not be removed from the system folder");
  return GetFileAttributesW(systemCopy().c_str()) == INVALID_FILE_ATTRIBUTES;
}

bool installed() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDrivers32, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  const bool registered = RegQueryValueExW(key, kValueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return registered && GetFileAttributesW(systemCopy().c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string childMode(const char* childVariable) {
  char buf[32];
  DWORD n = GetEnvironmentVariableA(childVariable, buf, sizeof buf);
  return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

int runChild(const char* childVariable, const char* mode, const wchar_t* gtestFilter) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + gtestFilter + L" --gtest_brief=1";
  SetEnvironmentVariableA(childVariable, mode);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL ok = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA(childVariable, nullptr);
  if (!ok) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(code);
}

}  // namespace mp3driver
#endif
