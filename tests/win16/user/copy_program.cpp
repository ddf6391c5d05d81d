// A small program built as a loadable module, so that a test can load two
// copies of its code, each with its own globals, as two instances would have.
#include "win16/windows.h"

static HWND hwndMain;
static int cMessages;  // messages this copy's window procedure has seen

// Exported (not static), as a window procedure is: another copy finds it by name.
LRESULT CopyWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  cMessages++;
  if (msg == WM_COMMAND && wParam == 1) {
    MessageBox(0, "Running", "Copy", MB_OK | MB_TASKMODAL);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

extern "C" int16_t CopyWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR, int16_t nCmdShow) {
  WNDCLASS wc = {};
  MSG msg;

  if (!hPrevInstance) {
    wc.lpfnWndProc = CopyWndProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = "COPYPROG";
    if (!RegisterClass(&wc)) return 1;
  }
  hwndMain =
      CreateWindow("COPYPROG", "Copy", WS_OVERLAPPEDWINDOW, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, hInstance, NULL);
  if (!hwndMain) return 2;
  ShowWindow(hwndMain, nCmdShow);
  PostMessage(hwndMain, WM_COMMAND, 1, 0);
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 0;
}

extern "C" HWND CopyMainWindow(void) { return hwndMain; }
extern "C" int CopyMessageCount(void) { return cMessages; }
