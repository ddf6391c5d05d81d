// Resources and files: the message-string resource, writing a resource out as
// a file, and copying the document attached behind the installer's image.
#pragma once

#include "install/globals.h"
#include "win16/windows.h"

#define RT_INSTALLER MAKEINTRESOURCE(300)  // the installer's own resource type
#define DOCUMENT_START_OFFSET 99840L       // the image's length: the attached document starts here

// The message strings.
LPSTR LoadMessageTable(HINSTANCE hinst, LPCSTR lpszName, HGLOBAL* phRes);
#define MESSAGE_COUNT 11
LPSTR GetMessageText(LPSTR lpTable, int16_t k);
BOOL MessageTableIsSound(LPSTR lpTable, DWORD cbTable);
void ReleaseLockedResource(HGLOBAL hRes);
void FreeMessageTable(void);

// Writes resource `lpszName` of type 300 as lpszDir\lpszFile; the full path goes to lpszOutPath.
int16_t ExtractResourceFile(int16_t fCompressed, LPCSTR lpszName, LPCSTR lpszDir, LPCSTR lpszFile, int32_t cbLength,
                            LPSTR lpszOutPath);

// Copies the document behind the image into szDocumentPath; 0 on success.
int16_t CopyAttachedDocument(void);
