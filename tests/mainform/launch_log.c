/* A stand-in for the programs the sound page starts (the control panel
   through rundll32.exe, the volume program): copied into the program folder
   under their names, where the search for a program looks first, it appends
   its command line (UTF-8) as a line to launched.txt beside itself and
   ends. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  while (n > 0 && path[n - 1] != L'\\') --n;
  if (n + 13 >= MAX_PATH) return 1;
  lstrcpyW(path + n, L"launched.txt");
  const wchar_t* command = GetCommandLineW();
  char text[4096];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, command, -1, text, sizeof text - 2, NULL, NULL);
  if (bytes <= 0) return 1;
  text[bytes - 1] = '\n';
  HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS, 0, NULL);
  if (f == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(f, text, (DWORD)bytes, &written, NULL);
  CloseHandle(f);
  return 0;
}
