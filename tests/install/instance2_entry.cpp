// The second instance's way in: its two entry points under names of their own
// with C linkage. Linked with a private copy of the installer, these two are
// all of that copy that stays visible (see CMakeLists.txt).
#include "install/install.h"

extern "C" int16_t Instance2WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t nCmdShow) {
  return WinMain(hInstance, hPrevInstance, lpszCmdLine, nCmdShow);
}

extern "C" LRESULT Instance2MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return MainWndProc(hwnd, msg, wParam, lParam);
}
