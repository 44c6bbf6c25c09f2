// See MciDevice_win.h.
#include "MciDevice_win.h"

#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

// The most the stop waits for a driver's threads. Wine's waveaudio driver
// needs a few milliseconds after the stop (tens on the emulated machine).
constexpr DWORD kThreadsBoundMs = 10000;

// A device opened here: its driver and the threads its starts began.
struct Opened {
  HMODULE driver = nullptr;
  std::vector<HANDLE> started;
};
std::map<MCIDEVICEID, Opened> gOpened;

// The driver libraries loaded for good, each held once.
std::set<HMODULE> gPinned;

HMODULE pinDriver(const wchar_t* deviceType) {
  const std::wstring name = MciDevice::driverOf(deviceType);
  if (name.empty()) return nullptr;
  HMODULE m = LoadLibraryW(name.c_str());
  if (m && !gPinned.insert(m).second) FreeLibrary(m);
  return m;
}

// The other threads of this process, by id.
std::vector<DWORD> otherThreads() {
  std::vector<DWORD> ids;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 t = {};
  t.dwSize = sizeof t;
  const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t)) {
    if (t.th32OwnerProcessID == process && t.th32ThreadID != self) ids.push_back(t.th32ThreadID);
  }
  CloseHandle(snap);
  return ids;
}

// Where a thread began (the function given to CreateThread). Asked at the
// stop, not at the start: a thread that has not run yet has no start address.
const void* startAddress(HANDLE thread) {
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const Query query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  constexpr int kThreadQuerySetWin32StartAddress = 9;
  void* start = nullptr;
  if (!query || query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) != 0) return nullptr;
  return start;
}

bool inImage(HMODULE module, const void* address) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const auto* a = static_cast<const BYTE*>(address);
  return a >= base && a < base + nt->OptionalHeader.SizeOfImage;
}

void waitForDriverThreads(Opened& d) {
  std::vector<HANDLE> inDriver;
  for (HANDLE t : d.started) {
    if (d.driver && inImage(d.driver, startAddress(t))) inDriver.push_back(t);
  }
  // At most MAXIMUM_WAIT_OBJECTS a wait; a device starts one at a time.
  const DWORD until = GetTickCount() + kThreadsBoundMs;
  for (size_t i = 0; i < inDriver.size(); i += MAXIMUM_WAIT_OBJECTS) {
    const DWORD n = DWORD(std::min<size_t>(inDriver.size() - i, MAXIMUM_WAIT_OBJECTS));
    const LONG left = LONG(until - GetTickCount());
    WaitForMultipleObjects(n, &inDriver[i], TRUE, left > 0 ? DWORD(left) : 0);
  }
  for (HANDLE t : d.started) CloseHandle(t);
  d.started.clear();
}

}  // namespace

namespace MciDevice {

std::wstring driverOf(const wchar_t* deviceType) {
  wchar_t name[MAX_PATH] = {};
  DWORD size = sizeof name - sizeof name[0];
  HKEY key = nullptr;
  bool found = false;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\MCI32", 0,
                    KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    found = RegQueryValueExW(key, deviceType, nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == ERROR_SUCCESS &&
            (type == REG_SZ || type == REG_EXPAND_SZ);
    RegCloseKey(key);
  }
  // Where the registry has none, the [mci] section of system.ini, as MCI itself reads.
  if (!found) GetPrivateProfileStringW(L"mci", deviceType, L"", name, MAX_PATH, L"system.ini");
  std::wstring driver = name;
  // The driver's arguments follow its name.
  const size_t space = driver.find(L' ');
  if (space != std::wstring::npos) driver.resize(space);
  return driver;
}

MCIERROR open(MCI_OPEN_PARMSW& open, DWORD flags) {
  HMODULE driver = (flags & MCI_OPEN_TYPE) && !(flags & MCI_OPEN_TYPE_ID) ? pinDriver(open.lpstrDeviceType) : nullptr;
  const MCIERROR e = mciSendCommandW(0, MCI_OPEN, flags, reinterpret_cast<DWORD_PTR>(&open));
  if (e == 0) gOpened[open.wDeviceID].driver = driver;
  return e;
}

MCIERROR start(MCIDEVICEID device, UINT command, DWORD flags, DWORD_PTR params) {
  const std::vector<DWORD> before = otherThreads();
  const MCIERROR e = mciSendCommandW(device, command, flags, params);
  // Whatever began during the command; the stop keeps those begun inside the
  // driver (not the sound system's own threads, which live on).
  Opened& d = gOpened[device];
  for (DWORD id : otherThreads()) {
    if (std::find(before.begin(), before.end(), id) != before.end()) continue;
    if (HANDLE t = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id)) d.started.push_back(t);
  }
  return e;
}

MCIERROR stop(MCIDEVICEID device) {
  const MCIERROR e = mciSendCommandW(device, MCI_STOP, MCI_WAIT, 0);
  auto it = gOpened.find(device);
  if (it != gOpened.end()) waitForDriverThreads(it->second);
  return e;
}

void close(MCIDEVICEID device) {
  if (!device) return;
  auto it = gOpened.find(device);
  if (it != gOpened.end() && !it->second.started.empty()) stop(device);
  mciSendCommandW(device, MCI_CLOSE, MCI_WAIT, 0);
  if (it != gOpened.end()) gOpened.erase(it);
}

}  // namespace MciDevice
