// The installer's program-wide state and its reset.
#include "install/globals.h"

#include <cstring>

HINSTANCE hInst;
HWND hwndMain;
HBRUSH hbrBackground;
char szInstallDir[PATH_BUFFER_SIZE];
char szViewerPath[PATH_BUFFER_SIZE];
char szModulePath[PATH_BUFFER_SIZE];
char szDocumentPath[PATH_BUFFER_SIZE];
// FinishInstall branches on this: 0 reports failure unless the install was declined, 1 reports
// message 9, other values go on to the document fields.
int16_t InstallState;
int16_t fDocumentCopied;
// Zero with fDocumentCopied set makes FinishInstall leave the marker instead of starting the
// viewer.
int32_t cbDocumentCopied;
HCURSOR hcurSaved;
HCURSOR hcurSavedOuter;
HMENU hMenuMain;
int16_t fRunReported;
int16_t fAskInstallDir;
int16_t fInstallDeclined;

HGLOBAL hMessageTable;
LPSTR lpMessageTable;

HWND hwndProgman;
HGLOBAL hDdeCommands;
int16_t fDdeStarted;
int16_t fProgmanRefused;
int16_t fDdeInitiating;

// Handles are only zeroed, not released, so release them before calling this.
void ResetInstallerState(void) {
  hInst = 0;
  hwndMain = 0;
  hbrBackground = 0;
  memset(szInstallDir, 0, sizeof szInstallDir);
  memset(szViewerPath, 0, sizeof szViewerPath);
  memset(szModulePath, 0, sizeof szModulePath);
  memset(szDocumentPath, 0, sizeof szDocumentPath);
  InstallState = 0;
  fDocumentCopied = 0;
  cbDocumentCopied = 0;
  hcurSaved = hcurSavedOuter = 0;
  hMenuMain = 0;
  // Left at 1, this would make the next run's FinishInstall post the quit message without
  // reporting.
  fRunReported = 0;
  fAskInstallDir = 0;
  fInstallDeclined = 0;

  hMessageTable = 0;
  lpMessageTable = NULL;

  hwndProgman = 0;
  hDdeCommands = 0;
  fDdeStarted = 0;
  fProgmanRefused = 0;
  fDdeInitiating = 0;
}
