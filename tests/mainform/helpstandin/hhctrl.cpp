// A stand-in for HTML Help's hhctrl.ocx in a test's program folder, loaded
// in place of Wine's own through the prefix's DLL overrides (Wine's help
// viewer draws with Gecko, which the test prefix turns off). Each HtmlHelpW
// call appends one line to "htmlhelp.log" beside this library: the owner
// window (hex, 0 for none), the command, the file and topic as given
// (written as code page 936 bytes) and the data's text when a topic comes
// as data, tab-separated. A call of HtmlHelpA, which would take the text in
// whatever code page the system has, is logged as the bare line "A".
// Windows only.
#include <windows.h>

#include <string>

namespace {
std::string g_log;

void append(const std::string& line) {
  HANDLE h = CreateFileA(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(h);
}

std::string cp936(const wchar_t* w) {
  if (!w || !*w) return std::string();
  const int n = WideCharToMultiByte(936, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(936, 0, w, -1, &s[0], n, nullptr, nullptr);
  s.resize(s.size() - 1);
  return s;
}
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, MAX_PATH);
    g_log = path;
    g_log = g_log.substr(0, g_log.find_last_of('\\') + 1) + "htmlhelp.log";
  }
  return TRUE;
}

extern "C" __declspec(dllexport) HWND WINAPI HtmlHelpW(HWND owner, LPCWSTR file, UINT command, DWORD_PTR data) {
  char head[64];
  wsprintfA(head, "%lx\t%u\t", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(owner)), command);
  std::string line = head;
  line += cp936(file);
  line += "\t";
  // HH_DISPLAY_TOPIC may carry the topic as its data.
  if (command == 0 && data) line += cp936(reinterpret_cast<const wchar_t*>(data));
  append(line + "\r\n");
  return nullptr;
}

extern "C" __declspec(dllexport) HWND WINAPI HtmlHelpA(HWND, LPCSTR, UINT, DWORD_PTR) {
  append("A\r\n");
  return nullptr;
}
