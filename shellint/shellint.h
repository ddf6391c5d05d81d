// Shell integration: the document-type association in WIN.INI and the
// Program Manager DDE conversation.
#pragma once

#include "install/globals.h"
#include "win16/windows.h"

void FindPreviousInstallDir(void);
void WriteAssociation(void);

void RequestProgmanIcon(void);
// The sender's window and the acknowledgement's lParam (status in the low word).
void OnDdeAck(HWND hwndSender, LPARAM lParam);
// [AddItem(path,Halcyra Viewer)], the path quoted when it holds a character of
// the command syntax; 1 when it cannot be sent safely or does not fit.
// ADDITEM_SIZE holds the command for the longest path a path buffer holds,
// quoted.
#define ADDITEM_SIZE (sizeof("[AddItem(\"\",Halcyra Viewer)]") + PATH_BUFFER_SIZE - 1)
int16_t FormatAddItem(LPSTR lpszBuffer, int16_t cbBuffer, LPCSTR lpszPath);
