// The main function and the installer's initialisation.
#include <cstring>

#include "install/install.h"
#include "resfiles/resfiles.h"
#include "shellint/shellint.h"

static const char szClassName[] = "HCXINSTL";
static const char szCaption[] = "Halcyra Viewer Installer (C) 2026 The Halcyras Installer Team";

// Every return after the brush exists comes through here. Marking the run as
// reported keeps a WM_DESTROY that arrives once the program is ending (the
// message strings freed or never loaded) from producing a report.
static int16_t LeaveWinMain(void) {
  fRunReported = 1;
  DeleteObject(hbrBackground);
  return 0;
}

int16_t WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t nCmdShow) {
  WNDCLASS wc;
  MSG msg;

  (void)lpszCmdLine;
  hInst = hInstance;
  hwndMain = 0;

  hbrBackground = CreateSolidBrush(RGB(127, 127, 127));

  if (!hPrevInstance) {
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = hInst;
    wc.hIcon = LoadIcon(hInst, "INSTALL_ICO");
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = hbrBackground;
    wc.lpszMenuName = "HCINST";
    wc.lpszClassName = szClassName;
    if (!RegisterClass(&wc)) return LeaveWinMain();
  }

  hwndMain = CreateWindow(szClassName, szCaption, WS_OVERLAPPEDWINDOW | WS_MAXIMIZE | WS_CLIPCHILDREN, 0, 0,
                          CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, hInst, NULL);
  if (!hwndMain) return LeaveWinMain();

  ShowWindow(hwndMain, nCmdShow);

  if (InitInstaller()) return LeaveWinMain();

  GetModuleFileName(hInst, szModulePath, PATH_BUFFER_SIZE);
  szModulePath[PATH_BUFFER_SIZE - 1] = '\0';

  PostMessage(hwndMain, WM_COMMAND, 1, 0L);

  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }

  FreeMessageTable();
  return LeaveWinMain();
}

int16_t InitInstaller(void) {
  lpMessageTable = LoadMessageTable(hInst, MAKEINTRESOURCE(1), &hMessageTable);
  if (lpMessageTable == NULL) return 1;
  // Damaged strings would be read past their block: as good as none.
  if (!MessageTableIsSound(lpMessageTable, GlobalSize(hMessageTable))) {
    FreeMessageTable();
    return 1;
  }

  SetErrorMode(SEM_FAILCRITICALERRORS);

  strcpy(szInstallDir, "C:\\DAZARUZI");
  FindPreviousInstallDir();
  return 0;
}
