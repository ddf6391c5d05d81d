// The installation directory dialog NAMEBOX, and the small window and
// edit-control helpers it shares with the date fields of the utility library.
#include <cstring>

#include "install/install.h"
#include "resfiles/resfiles.h"

#define IDC_INSTALLDIR 5
#define IDC_INSTALL 2
#define IDC_DONTINSTALL 3
#define MSG_BAD_DIRECTORY 11
#define PLACE_INSET 10

void AskInstallDir(void) {
  FARPROC lpProc = MakeProcInstance((FARPROC)InstallDirDlgProc, hInst);
  DialogBox(hInst, "NameBox", hwndMain, (DLGPROC)lpProc);
  FreeProcInstance(lpProc);
}

// For an application that asks before it installs: the dialog, then the run
// completes as the start command's does, unless Program Manager's
// acknowledgement will complete it.
void InstallAskingFirst(void) {
  AskInstallDir();
  if (!fDdeStarted) FinishInstall();
}

// Accepted: a drive character, a colon and a backslash, then at least one more
// character; the drive character itself is not checked.
static BOOL IsAcceptableDir(LPCSTR dir) { return dir[0] != 0 && dir[1] == ':' && dir[2] == '\\' && dir[3] != 0; }

BOOL InstallDirDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  (void)lParam;
  char szDir[PATH_BUFFER_SIZE];
  switch (msg) {
    case WM_INITDIALOG:
      CenterOnMainWindow(hDlg);
      SetEditText(hDlg, IDC_INSTALLDIR, szInstallDir, PATH_BUFFER_SIZE);
      SetFocus(GetDlgItem(hDlg, IDC_INSTALLDIR));
      return TRUE;
    case WM_COMMAND:
      if (wParam == IDC_INSTALL) {
        GetEditText(hDlg, IDC_INSTALLDIR, szDir, PATH_BUFFER_SIZE);
        if (!IsAcceptableDir(szDir)) {
          WarnBox(GetMessageText(lpMessageTable, MSG_BAD_DIRECTORY));
          return TRUE;
        }
        BeginBusy();
        InstallViewer(szDir);
        EndBusy();
        EndDialog(hDlg, 0);
        return TRUE;
      }
      if (wParam == IDC_DONTINSTALL) {
        fInstallDeclined = 1;
        EndDialog(hDlg, 0);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

static void MoveKeepingSize(HWND hwnd, int16_t x, int16_t y) {
  SetWindowPos(hwnd, (HWND)0, x, y, 0, 0, SWP_NOSIZE);  // to the top of the Z order
}

void CenterOnMainWindow(HWND hwnd) {
  RECT m, w;
  GetWindowRect(hwndMain, &m);
  GetWindowRect(hwnd, &w);
  int16_t cx = (int16_t)(w.right - w.left);
  int16_t cy = (int16_t)(w.bottom - w.top);
  int16_t x = (int16_t)(m.left + (int16_t)(m.right - m.left - cx) / 2);
  int16_t y = (int16_t)(m.top + (int16_t)(m.bottom - m.top - cy) / 2);
  if (x < m.left) x = m.left;
  if (y < m.top) y = m.top;
  MoveKeepingSize(hwnd, x, y);
}

void PlaceOnMainWindow(HWND hwnd, int16_t code) {
  RECT m, w;
  GetWindowRect(hwndMain, &m);
  GetWindowRect(hwnd, &w);
  int16_t cx = (int16_t)(w.right - w.left);
  int16_t cy = (int16_t)(w.bottom - w.top);
  if (code == PLACE_BOTTOMCENTER_INSET) {
    m.right = (int16_t)((int16_t)(m.right + m.left) / 2 + cx / 2);
    m.bottom = (int16_t)(m.bottom - PLACE_INSET);
  } else if (code == PLACE_BOTTOMRIGHT_INSET) {
    m.right = (int16_t)(m.right - PLACE_INSET);
    m.bottom = (int16_t)(m.bottom - PLACE_INSET);
  }
  int16_t x = code != PLACE_BOTTOMLEFT ? (int16_t)(m.right - cx) : m.left;
  int16_t y = (int16_t)(m.bottom - cy);
  if (x < m.left) x = m.left;
  if (y < m.top) y = m.top;
  MoveKeepingSize(hwnd, x, y);
}

void SetEditText(HWND hDlg, int16_t idItem, LPCSTR lpszText, int16_t cchMax) {
  if (!lpszText) return;
  SetDlgItemText(hDlg, idItem, lpszText);
  SendDlgItemMessage(hDlg, idItem, EM_LIMITTEXT, (WPARAM)(cchMax - 1), 0L);
}

void GetEditText(HWND hDlg, int16_t idItem, LPSTR lpszBuffer, int16_t cchMax) {
  if (cchMax <= 0) return;
  memset(lpszBuffer, 0, (size_t)cchMax);
  GetDlgItemText(hDlg, idItem, lpszBuffer, cchMax);
  lpszBuffer[cchMax - 1] = 0;
  for (int16_t i = (int16_t)(strlen(lpszBuffer) - 1); i >= 0 && lpszBuffer[i] == ' '; i--) lpszBuffer[i] = 0;
}
