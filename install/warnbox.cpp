// The warning boxes, the busy cursor and the menu-item operations shared by the
// installer and the presentation library, and the formatting of a message with
// one path.
#include <cstring>

#include "install/install.h"
#include "resfiles/resfiles.h"

static const char szWarnCaption[] = "Halcyra";

int16_t WarnBox(LPCSTR lpszText) {
  return MessageBox(0, lpszText, szWarnCaption, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
}

BOOL WarnBoxOkCancel(LPCSTR lpszText) {
  return MessageBox(0, lpszText, szWarnCaption, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OKCANCEL) == IDCANCEL;
}

BOOL WarnBoxYesNo(LPCSTR lpszText) {
  return MessageBox(0, lpszText, szWarnCaption, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_YESNO) == IDNO;
}

// Nests two deep: the cursor from before the outer BeginBusy comes back at the
// outer EndBusy.
void BeginBusy(void) {
  hcurSavedOuter = hcurSaved;
  hcurSaved = SetCursor(LoadCursor(0, IDC_WAIT));
}

void EndBusy(void) {
  SetCursor(hcurSaved);
  hcurSaved = hcurSavedOuter;
}

BOOL CheckMainMenuItem(UINT idItem, int16_t fCheck) {
  return CheckMenuItem(hMenuMain, idItem, MF_BYCOMMAND | (fCheck ? MF_CHECKED : MF_UNCHECKED));
}

BOOL HiliteMainMenuItem(UINT idItem, int16_t fHilite) {
  return HiliteMenuItem(hwndMain, hMenuMain, idItem, MF_BYCOMMAND | (fHilite ? MF_HILITE : MF_UNHILITE));
}

BOOL EnableMainMenuItem(UINT idItem, int16_t fEnable) {
  return EnableMenuItem(hMenuMain, idItem, MF_BYCOMMAND | (fEnable ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
}

// Message k of the table as a format with one string argument: the first %s
// takes the path, %% gives a percent sign, and any other % is copied as it
// stands, so a message text can never make the formatting read an argument
// that is not there. The result is cut to fit the buffer and always ends in a
// NUL; the return value is 1 when it had to be cut.
int16_t FormatMessagePath(LPSTR lpszBuffer, int16_t cbBuffer, int16_t k, LPCSTR lpszPath) {
  LPCSTR lpszFormat;
  int16_t i = 0;
  int16_t fPathUsed = 0;
  int16_t fCut = 0;

  if (cbBuffer <= 0) return 1;
  lpszFormat = lpMessageTable ? GetMessageText(lpMessageTable, k) : NULL;
  if (lpszFormat == NULL) lpszFormat = "";

  while (*lpszFormat) {
    LPCSTR lpszPiece = lpszFormat;
    int16_t cchPiece = 1;
    if (lpszFormat[0] == '%' && lpszFormat[1] == 's' && !fPathUsed) {
      lpszPiece = lpszPath ? lpszPath : "";
      cchPiece = (int16_t)strlen(lpszPiece);
      fPathUsed = 1;
      lpszFormat += 2;
    } else if (lpszFormat[0] == '%' && lpszFormat[1] == '%') {
      lpszFormat += 2;
    } else {
      lpszFormat++;
    }
    while (cchPiece-- > 0) {
      if (i >= cbBuffer - 1) {
        fCut = 1;
        break;
      }
      lpszBuffer[i++] = *lpszPiece++;
    }
    if (fCut) break;
  }
  lpszBuffer[i] = '\0';
  return fCut;
}
