// The installer shell: start-up, main window, completion, warning boxes, busy
// cursor, menu-item operations, the install sequence and the directory dialog.
#pragma once

#include "install/globals.h"
#include "win16/windows.h"

// Start-up, main window and completion.
int16_t WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdLine, int16_t nCmdShow);
int16_t InitInstaller(void);
LRESULT MainWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void FinishInstall(void);

int16_t WarnBox(LPCSTR lpszText);
BOOL WarnBoxOkCancel(LPCSTR lpszText);  // TRUE when the user chose Cancel
BOOL WarnBoxYesNo(LPCSTR lpszText);     // TRUE when the user chose No
void BeginBusy(void);
void EndBusy(void);
// Message k formatted with one path (its first %s) into the buffer, cut to fit; 1 when cut.
int16_t FormatMessagePath(LPSTR lpszBuffer, int16_t cbBuffer, int16_t k, LPCSTR lpszPath);
BOOL CheckMainMenuItem(UINT idItem, int16_t fCheck);
BOOL HiliteMainMenuItem(UINT idItem, int16_t fHilite);
BOOL EnableMainMenuItem(UINT idItem, int16_t fEnable);

// The install sequence.
int16_t InstallViewer(LPCSTR lpszDir);  // 0 when the viewer program was written

// The installation directory dialog and its window helpers.
#define PLACE_BOTTOMLEFT 0
#define PLACE_BOTTOMRIGHT 1
#define PLACE_BOTTOMRIGHT_INSET 2
#define PLACE_BOTTOMCENTER_INSET 3
void AskInstallDir(void);
void InstallAskingFirst(void);  // AskInstallDir, then FinishInstall unless Program Manager will
BOOL InstallDirDlgProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam);
void CenterOnMainWindow(HWND hwnd);
void PlaceOnMainWindow(HWND hwnd, int16_t code);
void SetEditText(HWND hDlg, int16_t idItem, LPCSTR lpszText, int16_t cchMax);
void GetEditText(HWND hDlg, int16_t idItem, LPSTR lpszBuffer, int16_t cchMax);
