// Shell integration: the document-type association in WIN.INI and the
// Program Manager DDE conversation.
#pragma once

#include "win16/windows.h"

void FindPreviousInstallDir(void);
void WriteAssociation(void);

extern HWND hwndProgman;
extern HGLOBAL hDdeCommands;
void RequestProgmanIcon(void);
void OnDdeAck(HWND hwndSender);
