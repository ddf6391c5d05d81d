// KERNEL: global memory, atoms, modules and resources, files, profile strings,
// error mode, tasks. Declared from the platform's documented interface.
#pragma once

#include "win16/types.h"

// --- Global memory --------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_DISCARDED 0x4000  // GlobalFlags: the block has no memory (a moveable block of 0 bytes)
#define GMEM_LOCKCOUNT 0x00FF  // GlobalFlags: the lock count
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT fuAlloc, DWORD cbAlloc);
LPVOID GlobalLock(HGLOBAL hglb);
BOOL GlobalUnlock(HGLOBAL hglb);
HGLOBAL GlobalFree(HGLOBAL hglb);  // 0 on success, the handle on failure
DWORD GlobalSize(HGLOBAL hglb);
UINT GlobalFlags(HGLOBAL hglb);  // low byte: lock count
// Resizes a block (contents kept); with GMEM_MODIFY only changes GMEM_DISCARDABLE.
HGLOBAL GlobalReAlloc(HGLOBAL hglb, DWORD cbNewSize, UINT fuAlloc);

// --- Atoms ----------------------------------------------------------------
// An integer atom (1 to 0xBFFF) given where an atom name is expected.
#define MAKEINTATOM(i) ((LPCSTR)(uintptr_t)(WORD)(i))
ATOM GlobalAddAtom(LPCSTR lpszString);
ATOM GlobalFindAtom(LPCSTR lpszString);
ATOM GlobalDeleteAtom(ATOM atom);  // 0 on success
UINT GlobalGetAtomName(ATOM atom, LPSTR lpszBuffer, int16_t cbBuffer);

// --- Modules and resources ------------------------------------------------
int16_t GetModuleFileName(HINSTANCE hinst, LPSTR lpszFilename, int16_t cbFileName);
HRSRC FindResource(HINSTANCE hinst, LPCSTR lpszName, LPCSTR lpszType);
HGLOBAL LoadResource(HINSTANCE hinst, HRSRC hrsrc);
LPVOID LockResource(HGLOBAL hglb);
BOOL FreeResource(HGLOBAL hglb);  // 0 on success
DWORD SizeofResource(HINSTANCE hinst, HRSRC hrsrc);

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

// --- Files ----------------------------------------------------------------
#define OFS_MAXPATHNAME 128
typedef struct tagOFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  UINT nErrCode;
  BYTE reserved[4];
  char szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;

#define HFILE_ERROR ((HFILE)-1)

#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define OF_PARSE 0x0100
#define OF_DELETE 0x0200
#define OF_VERIFY 0x0400
#define OF_CANCEL 0x0800
#define OF_CREATE 0x1000
#define OF_PROMPT 0x2000
#define OF_EXIST 0x4000
#define OF_REOPEN 0x8000

// A handle (5 and up), or HFILE_ERROR with the DOS error in nErrCode; OF_PARSE
// returns 0, OF_EXIST and OF_DELETE return 1 on success. szPathName receives
// the canonical DOS path.
HFILE OpenFile(LPCSTR lpszFileName, OFSTRUCT* lpOpenBuff, UINT fuMode);
// The byte count, or (UINT)HFILE_ERROR, 0xFFFF: compare with the cast, since an
// int16_t HFILE_ERROR is -1 and never equals a UINT.
UINT _lread(HFILE hf, void* hpvBuffer, UINT cbBuffer);
// HFILE_ERROR (0xFFFF) on error; fewer than cbBuffer when the disk is full;
// 0 bytes sets the file's length to the current position.
UINT _lwrite(HFILE hf, const void* hpvBuffer, UINT cbBuffer);
LONG _llseek(HFILE hf, LONG lOffset, int16_t nOrigin);
HFILE _lclose(HFILE hf);  // 0 on success
HFILE _lcreat(LPCSTR lpszFileName, int16_t fnAttribute);
HFILE _lopen(LPCSTR lpszFileName, int16_t fnOpenMode);

// --- Profile strings (WIN.INI) --------------------------------------------
int16_t GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                         int16_t cbReturnBuffer);
BOOL WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString);
UINT GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int16_t nDefault);
int16_t GetPrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault, LPSTR lpszReturnBuffer,
                                int16_t cbReturnBuffer, LPCSTR lpszFilename);
BOOL WritePrivateProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszString, LPCSTR lpszFilename);
UINT GetPrivateProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int16_t nDefault, LPCSTR lpszFilename);

// --- Error mode, tasks, programs ------------------------------------------
#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOGPFAULTERRORBOX 0x0002
#define SEM_NOOPENFILEERRORBOX 0x8000
UINT SetErrorMode(UINT fuErrorMode);

void Yield(void);
UINT WinExec(LPCSTR lpszCmdLine, UINT fuCmdShow);  // > 31 on success
DWORD GetTickCount(void);
