// File names and directories: path joining, the data-file names of the
// applications, base names of at most eight characters, the capped free space
// of the current drive and the open-file dialog with a remembered directory.
#include <cstring>

#include "util/util.h"
#include "win16/commdlg.h"

char szLastOpenDir[UTIL_PATH_SIZE];

#define FREE_SPACE_CAP 100000000UL
#define FILTER_SIZE 150

static int IsAsciiLetterOrDigit(BYTE c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

static int IsBaseNameChar(BYTE c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '-'; }

// JoinPath into a buffer of `size` bytes; false, with out untouched, when the
// result would not fit.
static bool JoinPathBounded(LPSTR out, size_t size, LPCSTR dir, LPCSTR name) {
  size_t cchDir = dir ? strlen(dir) : 0;
  size_t cchSep = (cchDir > 0 && dir[cchDir - 1] != '\\') ? 1 : 0;
  if (cchDir + cchSep + strlen(name) >= size) return false;
  JoinPath(out, dir, name);
  return true;
}

LPSTR JoinPath(LPSTR out, LPCSTR dir, LPCSTR name) {
  if (dir) {
    if (out != dir) memmove(out, dir, strlen(dir) + 1);
  } else {
    out[0] = 0;
  }
  size_t len = strlen(out);
  if (len > 0 && out[len - 1] != '\\') {
    out[len++] = '\\';
    out[len] = 0;
  }
  strcpy(out + len, name);
  return out;
}

int16_t MakeInsertsDir(LPCSTR name) {
  char path[UTIL_PATH_SIZE];
  if (!JoinPathBounded(path, sizeof path, "INSERTS", name)) return -1;
  return _mkdir(path);
}

static void Concat3(LPSTR out, LPCSTR a, LPCSTR b, LPCSTR c) {
  strcpy(out, a);
  strcat(out, b);
  strcat(out, c);
}

void MakeLayoutName(LPSTR out, LPCSTR name) { Concat3(out, "..\\_LAYOUTS\\", name, ".MS"); }
void MakeMsName(LPSTR out, LPCSTR base) { Concat3(out, "", base, ".MS"); }
void MakeBmpName(LPSTR out, LPCSTR base) { Concat3(out, "", base, ".BMP"); }
void MakeBmcName(LPSTR out, LPCSTR base) { Concat3(out, "", base, ".BMC"); }
void MakeWavName(LPSTR out, LPCSTR base) { Concat3(out, "", base, ".WAV"); }

void MakeCommonName(LPSTR name) {
  static const char prefix[] = "..\\_COMMON\\";
  char path[UTIL_PATH_SIZE];
  // A name that would not fit the path buffer with the prefix is left as it is.
  if (strlen(prefix) + strlen(name) >= sizeof path) return;
  Concat3(path, prefix, name, "");
  strcpy(name, path);
}

void DeleteDirFiles(LPCSTR dir) {
  char pattern[UTIL_PATH_SIZE];
  char path[UTIL_PATH_SIZE];
  struct find_t found;
  if (!JoinPathBounded(pattern, sizeof pattern, dir, "*.*")) return;
  for (uint16_t rc = _dos_findfirst(pattern, _A_NORMAL, &found); rc == 0; rc = _dos_findnext(&found)) {
    if (JoinPathBounded(path, sizeof path, dir, found.name)) _unlink(path);
  }
}

int16_t IsValidBaseName(LPCSTR name) {
  size_t len = strlen(name);
  if (len == 0 || len > 8) return 1;
  if (!IsAsciiLetterOrDigit((BYTE)name[0])) return 1;
  for (size_t i = 1; i < len; i++)
    if (!IsBaseNameChar((BYTE)name[i])) return 1;
  return 0;
}

void ExtractBaseName(LPSTR out, LPCSTR text) {
  memset(out, 0, 9);
  if (!text) return;
  const BYTE* p = (const BYTE*)text;
  while (*p >= 1 && *p <= 32) p++;
  for (int i = 0; i < 8 && IsBaseNameChar(*p); i++) out[i] = (char)*p++;
}

void ExtractBaseNameOrDefault(LPCSTR text, LPCSTR fallback, LPSTR out) {
  ExtractBaseName(out, text);
  if (out[0] == 0) ExtractBaseName(out, fallback);
}

// The exact free space when it is small, else the largest multiple of one
// sector-column (clusters x bytes per sector) that stays within the cap.
DWORD GetCappedFreeSpace(void) {
  struct diskfree_t df;
  if (_dos_getdiskfree(0, &df) != 0) return 0;
  DWORD p = (DWORD)df.avail_clusters * df.bytes_per_sector;
  if (p == 0) return 0;
  DWORD q = FREE_SPACE_CAP / p;
  DWORD s = df.sectors_per_cluster <= q ? df.sectors_per_cluster : q;
  return p * s;
}

static void AsciiLower(LPSTR s) {
  for (; *s; s++)
    if (*s >= 'A' && *s <= 'Z') *s = (char)(*s - 'A' + 'a');
}

static void AsciiUpper(LPSTR s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = (char)(*s - 'a' + 'A');
}

// Makes the drive of a "X:..." path current; DOS drive numbers count A: as 0.
static void SelectDriveOf(LPCSTR path) {
  int16_t drive = (int16_t)((BYTE)path[0] - 'A');
  _chdrive((int16_t)(drive + 1));
}

int16_t AskOpenFileName(HWND hwndOwner, LPCSTR title, LPCSTR filter, LPSTR out) {
  // Description and pattern lines become the NUL-separated pairs of the dialog;
  // the zero fill supplies the closing double NUL, so 148 characters at most.
  char szFilter[FILTER_SIZE];
  memset(szFilter, 0, sizeof szFilter);
  if (filter) strncpy(szFilter, filter, sizeof szFilter - 2);
  for (char* p = szFilter; *p; p++)
    if (*p == '\n') *p = 0;

  char szSavedDir[UTIL_PATH_SIZE];
  if (!_getcwd(szSavedDir, sizeof szSavedDir)) szSavedDir[0] = 0;
  if (szLastOpenDir[0]) {
    SelectDriveOf(szLastOpenDir);
    _chdir(szLastOpenDir);
  }

  char szFile[UTIL_PATH_SIZE];
  char szFileTitle[UTIL_PATH_SIZE];
  memset(szFile, 0, sizeof szFile);
  memset(szFileTitle, 0, sizeof szFileTitle);
  OPENFILENAME ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = OPENFILENAME_SIZE;
  ofn.hwndOwner = hwndOwner;
  ofn.lpstrFilter = szFilter;
  ofn.lpstrFile = szFile;
  ofn.nMaxFile = sizeof szFile;
  ofn.lpstrFileTitle = szFileTitle;
  ofn.nMaxFileTitle = sizeof szFileTitle;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_HIDEREADONLY;
  BOOL chosen = GetOpenFileName(&ofn);

  if (chosen) {
    char szDir[UTIL_PATH_SIZE];
    if (_getcwd(szDir, sizeof szDir)) {
      strcpy(szLastOpenDir, szDir);
      AsciiLower(szLastOpenDir);
      JoinPath(out, szLastOpenDir, szFileTitle);
      AsciiUpper(szLastOpenDir);
    } else {
      chosen = FALSE;
    }
  }

  if (szSavedDir[0]) {
    SelectDriveOf(szSavedDir);
    _chdir(szSavedDir);
  }
  return chosen;
}
