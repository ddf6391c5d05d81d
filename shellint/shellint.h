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
int16_t FormatAddItem(LPSTR lpszBuffer, int16_t cbBuffer, LPCSTR lpszPath);
