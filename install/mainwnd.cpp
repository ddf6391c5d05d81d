// The main window's procedure: the install command, the Program Manager
// acknowledgements and the three ways a run is ended from outside.
#include "install/install.h"
#include "shellint/shellint.h"

LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  PAINTSTRUCT ps;

  switch (msg) {
    case WM_PAINT:
      // The class brush erases the background; nothing else is drawn.
      BeginPaint(hwndMain, &ps);
      EndPaint(hwndMain, &ps);
      break;

    case WM_COMMAND:
      if (wParam == 1) {
        if (fAskInstallDir) {
          // The dialog runs the sequence itself, under its own hourglass.
          AskInstallDir();
        } else {
          BeginBusy();
          InstallViewer(szInstallDir);
          EndBusy();
        }
        if (!fDdeStarted) FinishInstall();
      }
      return 0;

    case WM_DDE_ACK: OnDdeAck((HWND)wParam, lParam); return 0;

    case WM_CLOSE:
      // Not passed on: the window stays until the program ends.
      FinishInstall();
      return 0;

    case WM_DESTROY: FinishInstall(); return 0;

    case WM_QUERYENDSESSION: FinishInstall(); return 1;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}
