// The DDE conversation with Program Manager: one initiate broadcast for
// application and topic PROGMAN, one execute carrying the group and icon
// commands, and the end of the run on the execute's acknowledgement.
#include <cstring>

#include "install/install.h"
#include "shellint/shellint.h"

#define COMMANDS_SIZE 1000
#define DDE_ACK_POSITIVE 0x8000  // fAck in the status word of WM_DDE_ACK

static char szAddItem[ADDITEM_SIZE];
static char szCommands[COMMANDS_SIZE];

static const char szProgman[] = "PROGMAN";
static const char szItemTitle[] = "Halcyra Viewer";

// Characters that delimit commands or parameters in Program Manager's command
// syntax; a parameter holding one must be quoted. A quote or a control
// character cannot be carried safely in a quoted parameter either.
static int16_t NeedsQuotes(LPCSTR lpsz) {
  for (; *lpsz; lpsz++) {
    if (strchr("()[], ", *lpsz)) return 1;
  }
  return 0;
}

static int16_t CannotQuote(LPCSTR lpsz) {
  for (; *lpsz; lpsz++) {
    if (*lpsz == '"' || (BYTE)*lpsz < 0x20) return 1;
  }
  return 0;
}

// [AddItem(path,Halcyra Viewer)] into lpszBuffer; 1 when the path cannot be
// sent safely or the command does not fit.
int16_t FormatAddItem(LPSTR lpszBuffer, int16_t cbBuffer, LPCSTR lpszPath) {
  const char* lpszQuote;
  size_t cch;

  if (CannotQuote(lpszPath)) return 1;
  lpszQuote = NeedsQuotes(lpszPath) ? "\"" : "";
  cch =
      strlen("[AddItem(") + 2 * strlen(lpszQuote) + strlen(lpszPath) + strlen(",") + strlen(szItemTitle) + strlen(")]");
  if (cch > (size_t)(cbBuffer - 1)) return 1;
  strcpy(lpszBuffer, "[AddItem(");
  strcat(lpszBuffer, lpszQuote);
  strcat(lpszBuffer, lpszPath);
  strcat(lpszBuffer, lpszQuote);
  strcat(lpszBuffer, ",");
  strcat(lpszBuffer, szItemTitle);
  strcat(lpszBuffer, ")]");
  return 0;
}

void RequestProgmanIcon(void) {
  ATOM aApplication;
  ATOM aTopic;
  LPSTR lpCommands;

  aApplication = GlobalAddAtom(szProgman);
  aTopic = GlobalAddAtom(szProgman);

  // Every server that accepts sends its WM_DDE_ACK before this returns.
  fDdeInitiating = 1;
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, hwndMain, MAKELPARAM(aApplication, aTopic));
  fDdeInitiating = 0;

  GlobalDeleteAtom(aApplication);
  GlobalDeleteAtom(aTopic);

  if (!hwndProgman) return;

  if (FormatAddItem(szAddItem, (int16_t)ADDITEM_SIZE, szViewerPath)) return;
  szCommands[0] = '\0';
  strcat(szCommands, "[CreateGroup(Halcyras)]");
  strcat(szCommands, szAddItem);
  strcat(szCommands, "[ExitProgman(1)]");

  hDdeCommands = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE, (DWORD)strlen(szCommands) + 1);
  if (!hDdeCommands) return;
  lpCommands = (LPSTR)GlobalLock(hDdeCommands);
  if (lpCommands == NULL) {
    GlobalFree(hDdeCommands);
    hDdeCommands = 0;
    return;
  }
  strcpy(lpCommands, szCommands);
  GlobalUnlock(hDdeCommands);

  PostMessage(hwndProgman, WM_DDE_EXECUTE, hwndMain, MAKELPARAM(0, hDdeCommands));
  fDdeStarted = 1;
  InstallState = 2;
}

// The first server to answer the initiate is the conversation's partner; any
// further one is told to go away. The acknowledgement of the execute, from the
// partner only, ends the conversation and the run.
void OnDdeAck(HWND hwndSender, LPARAM lParam) {
  if (fDdeInitiating) {
    if (!hwndProgman)
      hwndProgman = hwndSender;
    else if (hwndSender != hwndProgman)
      PostMessage(hwndSender, WM_DDE_TERMINATE, hwndMain, 0L);
    return;
  }
  if (!fDdeStarted || !hDdeCommands || hwndSender != hwndProgman) return;

  if (!(LOWORD(lParam) & DDE_ACK_POSITIVE)) fProgmanRefused = 1;
  GlobalFree(hDdeCommands);
  hDdeCommands = 0;
  PostMessage(hwndProgman, WM_DDE_TERMINATE, hwndMain, 0L);
  FinishInstall();
}
