// The installer's program-wide state: every global that more than one of its
// parts reads or writes, all of it zero at start and touched by the one thread
// of the program. The presentation library reads hbrBackground, hwndMain and
// hInst; the rest belongs to the shell, the message strings and the Program
// Manager conversation.
#pragma once

#include "win16/windows.h"

#define PATH_BUFFER_SIZE 150  // 149 characters and the NUL

// The shell.
extern HINSTANCE hInst;
extern HWND hwndMain;
extern HBRUSH hbrBackground;
extern char szInstallDir[PATH_BUFFER_SIZE];
extern char szViewerPath[PATH_BUFFER_SIZE];
extern char szModulePath[PATH_BUFFER_SIZE];
extern char szDocumentPath[PATH_BUFFER_SIZE];
extern int16_t InstallState;  // 0 nothing installed, 1 viewer written, 2 Program Manager sent its command
extern int16_t fDocumentCopied;
extern int32_t cbDocumentCopied;
extern HCURSOR hcurSaved;
extern HCURSOR hcurSavedOuter;
extern HMENU hMenuMain;
extern int16_t fRunReported;      // FinishInstall has reported, or the program is ending
extern int16_t fAskInstallDir;    // command 1 asks for the directory first (the directory dialog)
extern int16_t fInstallDeclined;  // the user chose Do Not Install in the directory dialog

// The message strings, loaded and locked from InitInstaller to the loop's end.
extern HGLOBAL hMessageTable;
extern LPSTR lpMessageTable;

// The Program Manager conversation.
extern HWND hwndProgman;
extern HGLOBAL hDdeCommands;
extern int16_t fDdeStarted;      // the command was posted and its acknowledgement is awaited
extern int16_t fProgmanRefused;  // the execute was acknowledged negatively
extern int16_t fDdeInitiating;   // inside the initiate broadcast

// Puts all of the above back to zero, as loading the program afresh would.
void ResetInstallerState(void);
