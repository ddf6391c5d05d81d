// CopyAttachedDocument: the bytes behind the installer's image, from the fixed
// start offset to the end of its file, copied into a file beside the installer
// with the installer's name and the extension .HCV.
#include <cstring>

#include "install/install.h"
#include "resfiles/resfiles.h"

#define COPY_BUFFER_SIZE 4048  // 0x0FD0

static BYTE CopyBuffer[COPY_BUFFER_SIZE];

// szModulePath with its extension replaced by .HCV. When no dot is found down
// to the second character, .HCV is written from the first. 1 when the result
// would not fit the buffer.
static int16_t MakeDocumentPath(void) {
  int16_t i;

  strcpy(szDocumentPath, szModulePath);
  i = (int16_t)strlen(szDocumentPath) - 1;
  while (i >= 1 && szDocumentPath[i] != '.') i--;
  if (i < 1) i = 0;
  if (i + 4 > PATH_BUFFER_SIZE - 1) {
    szDocumentPath[0] = '\0';
    return 1;
  }
  strcpy(szDocumentPath + i, ".HCV");
  return 0;
}

int16_t CopyAttachedDocument(void) {
  OFSTRUCT ofSource;
  OFSTRUCT ofDocument;
  HFILE hfSource;
  HFILE hfDocument;
  int32_t lSkipped;
  UINT cbWanted;
  UINT cbRead;
  UINT cbWritten;
  int16_t iResult = 0;

  cbDocumentCopied = 0;
  if (MakeDocumentPath()) return 1;

  hfSource = OpenFile(szModulePath, &ofSource, OF_READ | OF_SHARE_DENY_NONE);
  if (hfSource == HFILE_ERROR) return 1;
  hfDocument = OpenFile(szDocumentPath, &ofDocument, OF_CREATE | OF_WRITE);
  if (hfDocument == HFILE_ERROR) {
    _lclose(hfSource);
    return 1;
  }

  // Sequential reads from the first byte; the reads before the start offset
  // are cut so that the last of them ends exactly there.
  lSkipped = 0;
  for (;;) {
    cbWanted = COPY_BUFFER_SIZE;
    if (lSkipped < DOCUMENT_START_OFFSET && DOCUMENT_START_OFFSET - lSkipped < COPY_BUFFER_SIZE)
      cbWanted = (UINT)(DOCUMENT_START_OFFSET - lSkipped);

    cbRead = _lread(hfSource, CopyBuffer, cbWanted);
    if (cbRead == (UINT)HFILE_ERROR) {
      // A read error leaves the document incomplete.
      iResult = 1;
      break;
    }
    if (cbRead == 0) break;

    if (lSkipped < DOCUMENT_START_OFFSET) {
      lSkipped += cbRead;
      continue;
    }
    cbWritten = _lwrite(hfDocument, CopyBuffer, cbRead);
    if (cbWritten != cbRead) {
      iResult = 1;
      break;
    }
    cbDocumentCopied += cbWritten;
  }

  _lclose(hfSource);
  _lclose(hfDocument);
  return iResult;
}
