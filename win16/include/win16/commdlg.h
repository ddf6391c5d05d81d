// COMMDLG: the common open-file dialog.
//
// OPENFILENAME carries the platform's fields in the platform's order. On the
// platform it is a packed 72-byte structure of 16-bit words and far pointers;
// here it is a host structure (pointers are host pointers, so it is larger),
// and lStructSize must still hold the platform's value OPENFILENAME_SIZE.
#pragma once

#include "win16/types.h"

typedef UINT (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFN {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of description and pattern, each NUL-ended; a double NUL ends the list
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // in: initial file name; out: the chosen full path
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;  // out: the chosen name without its directory
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;  // null: start in the current directory
  LPCSTR lpstrTitle;
  DWORD Flags;
  UINT nFileOffset;     // out: offset of the name in lpstrFile
  UINT nFileExtension;  // out: offset of the extension in lpstrFile (after the dot)
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
} OPENFILENAME, *LPOPENFILENAME;

#define OPENFILENAME_SIZE 72  // sizeof the platform's structure

#define OFN_READONLY 0x00000001L
#define OFN_OVERWRITEPROMPT 0x00000002L
#define OFN_HIDEREADONLY 0x00000004L
#define OFN_NOCHANGEDIR 0x00000008L
#define OFN_SHOWHELP 0x00000010L
#define OFN_ENABLEHOOK 0x00000020L
#define OFN_ENABLETEMPLATE 0x00000040L
#define OFN_ENABLETEMPLATEHANDLE 0x00000080L
#define OFN_NOVALIDATE 0x00000100L
#define OFN_ALLOWMULTISELECT 0x00000200L
#define OFN_EXTENSIONDIFFERENT 0x00000400L
#define OFN_PATHMUSTEXIST 0x00000800L
#define OFN_FILEMUSTEXIST 0x00001000L
#define OFN_CREATEPROMPT 0x00002000L
#define OFN_SHAREAWARE 0x00004000L
#define OFN_NOREADONLYRETURN 0x00008000L
#define OFN_NOTESTFILECREATE 0x00010000L

// Extended error codes.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_SUBCLASSFAILURE 0x3001
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

// Nonzero when a file was chosen; 0 when cancelled or on an error
// (CommDlgExtendedError tells which; 0 after a cancel).
BOOL GetOpenFileName(LPOPENFILENAME lpofn);
DWORD CommDlgExtendedError(void);
