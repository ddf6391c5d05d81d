// The message strings: resource type 300, id 1, loaded and locked once at
// start-up and read by entry number. Layout: a 16-bit entry count N, then N
// 16-bit offsets (entry k's offset at byte 2k, counted from the start of the
// resource), then the NUL-terminated texts. Only the offsets locate a text.
#include <cstring>

#include "install/install.h"
#include "resfiles/resfiles.h"

LPSTR LoadMessageTable(HINSTANCE hinst, LPCSTR lpszName, HGLOBAL* phRes) {
  *phRes = FindResource(hinst, lpszName, RT_INSTALLER);
  if (*phRes) *phRes = LoadResource(hinst, *phRes);
  if (*phRes) return (LPSTR)LockResource(*phRes);
  return NULL;
}

LPSTR GetMessageText(LPSTR lpTable, int16_t k) {
  const BYTE* lpOffset = (const BYTE*)lpTable + 2 * (WORD)k;
  WORD wOffset = (WORD)(lpOffset[0] | (lpOffset[1] << 8));
  return lpTable + wOffset;
}

// Every entry the installer shows (1 to MESSAGE_COUNT) starts inside the
// cbTable bytes and ends with its NUL inside them, so no read leaves the block.
BOOL MessageTableIsSound(LPSTR lpTable, DWORD cbTable) {
  if (cbTable < 2 + 2 * MESSAGE_COUNT) return FALSE;
  for (int16_t k = 1; k <= MESSAGE_COUNT; k++) {
    DWORD dwOffset = (DWORD)(GetMessageText(lpTable, k) - lpTable);
    if (dwOffset >= cbTable || memchr(lpTable + dwOffset, 0, cbTable - dwOffset) == NULL) return FALSE;
  }
  return TRUE;
}

void ReleaseLockedResource(HGLOBAL hRes) {
  GlobalUnlock(hRes);
  FreeResource(hRes);
}

void FreeMessageTable(void) {
  ReleaseLockedResource(hMessageTable);
  hMessageTable = 0;
  lpMessageTable = NULL;
}
