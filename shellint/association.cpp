// The .HCV association in WIN.INI, section Extensions, key HCV: the viewer's
// full path, a blank and the pattern ^.HCV. Read back at start-up, the value's
// directory is where an earlier installation went.
#include <cstring>

#include "install/install.h"
#include "shellint/shellint.h"

#define ASSOCIATION_SIZE 200
#define SHORTEST_USABLE_VALUE 10

static const char szExtensions[] = "Extensions";
static const char szHcvKey[] = "HCV";

void FindPreviousInstallDir(void) {
  char szValue[ASSOCIATION_SIZE];
  int16_t cch;
  int16_t i;

  cch = GetProfileString(szExtensions, szHcvKey, "", szValue, ASSOCIATION_SIZE - 1);
  if (cch < SHORTEST_USABLE_VALUE) return;
  szValue[ASSOCIATION_SIZE - 1] = '\0';

  // The program path ends at the first blank; the pattern goes with the rest.
  for (i = 0; szValue[i] != '\0' && szValue[i] != ' '; i++)
    ;
  szValue[i] = '\0';

  // The last backslash, never at index 0, ends the directory.
  i--;
  while (i > 0 && szValue[i] != '\\') i--;
  if (i < 1 || szValue[i] != '\\') return;

  // A directory too long for szInstallDir is no usable record.
  if (i > PATH_BUFFER_SIZE - 1) return;
  szValue[i] = '\0';
  strcpy(szInstallDir, szValue);
}

void WriteAssociation(void) {
  char szValue[ASSOCIATION_SIZE];

  strcpy(szValue, szViewerPath);
  strcat(szValue, " ^.HCV");
  WriteProfileString(szExtensions, szHcvKey, szValue);
}
