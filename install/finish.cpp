// FinishInstall: the one place where a run ends. It reports the outcome, or
// starts the viewer on the copied document, or leaves the HCPARMS marker, and
// posts the quit message.
#include <cstring>

#include "install/install.h"
#include "shellint/shellint.h"

#define FINISH_TEXT_SIZE 2000

static char szFinishText[FINISH_TEXT_SIZE];

// The marker: HCPARMS, without extension, in the directory of the viewer.
static void CreateMarkerFile(void) {
  OFSTRUCT of;
  HFILE hf;
  int16_t i;

  strcpy(szFinishText, szViewerPath);
  i = (int16_t)strlen(szFinishText) - 1;
  while (i >= 1 && szFinishText[i] != '\\') i--;
  strcpy(szFinishText + (i >= 1 ? i + 1 : 0), "HCPARMS");

  hf = OpenFile(szFinishText, &of, OF_CREATE | OF_WRITE);
  if (hf != HFILE_ERROR) _lclose(hf);
}

static void ReportMessage(int16_t k, LPCSTR lpszPath) {
  FormatMessagePath(szFinishText, FINISH_TEXT_SIZE, k, lpszPath);
  WarnBox(szFinishText);
}

void FinishInstall(void) {
  // A run is reported once. A second call (WM_CLOSE while the acknowledgement
  // is awaited and then the acknowledgement itself, WM_QUERYENDSESSION while a
  // report is up, a WM_DESTROY after the strings are freed) only asks again
  // for the end of the message loop.
  if (fRunReported) {
    PostQuitMessage(0);
    return;
  }
  fRunReported = 1;

  if (InstallState == 0) {
    // Nothing was installed: a failure is reported, a declined install
    // ends without a word.
    if (!fInstallDeclined) ReportMessage(8, szModulePath);
  } else if (InstallState == 1) {
    ReportMessage(9, szViewerPath);
  } else if (!fDocumentCopied) {
    // A Program Manager that refused the commands placed no icon.
    ReportMessage(fProgmanRefused ? 9 : 10, szViewerPath);
  } else if (cbDocumentCopied != 0) {
    strcpy(szFinishText, szViewerPath);
    strcat(szFinishText, " ");
    strcat(szFinishText, szDocumentPath);
    WinExec(szFinishText, SW_SHOWMAXIMIZED);
  } else {
    CreateMarkerFile();
  }

  PostQuitMessage(0);
}
