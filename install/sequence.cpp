// The install sequence for one directory: the viewer program, the attached
// document, the WIN.INI association and the Program Manager request.
#include "install/install.h"
#include "resfiles/resfiles.h"
#include "shellint/shellint.h"
#include "win16/dos.h"

#define VIEWER_RESOURCE_ID 5
#define VIEWER_RESOURCE_LENGTH 53742L  // stored length; not used by a compressed extraction

int16_t InstallViewer(LPCSTR lpszDir) {
  // The directory may exist already; one that cannot be made fails the extraction.
  _mkdir(lpszDir);

  if (ExtractResourceFile(1, MAKEINTRESOURCE(VIEWER_RESOURCE_ID), lpszDir, "DAZARUZI.EXE", VIEWER_RESOURCE_LENGTH,
                          szViewerPath))
    return 1;

  if (InstallState < 1) InstallState = 1;

  if (CopyAttachedDocument() == 0) fDocumentCopied = 1;

  WriteAssociation();
  RequestProgmanIcon();
  return 0;
}
