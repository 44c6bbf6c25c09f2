/* A stand-in for the mirror driver's installer, for the installation
   dialog's test: a window titled "pinst" that ends by itself after the
   milliseconds in the environment variable PINST_MS (1500 when unset), as an
   installer does once the user has answered it. Windows only. */
#include <windows.h>
#include <stdlib.h>

static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_TIMER) {
    KillTimer(w, 1);
    DestroyWindow(w);
    return 0;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

int WINAPI WinMain(HINSTANCE self, HINSTANCE prev, LPSTR cmd, int show) {
  char text[32];
  DWORD n = GetEnvironmentVariableA("PINST_MS", text, sizeof text);
  UINT ms = n > 0 && n < sizeof text ? (UINT)atoi(text) : 1500;
  WNDCLASSW c = {0};
  c.lpfnWndProc = proc;
  c.hInstance = self;
  c.lpszClassName = L"PinstStandIn";
  RegisterClassW(&c);
  HWND w = CreateWindowW(L"PinstStandIn", L"pinst", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 80, NULL, NULL,
                         self, NULL);
  SetTimer(w, 1, ms, NULL);
  MSG msg;
  while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
