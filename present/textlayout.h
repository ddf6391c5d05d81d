// Helpers shared by the text operations of the library.
#pragma once

#include "present.h"

#define CY(face, size) (FontSet.cyCell[FONT_INDEX(face, size)])

int16_t TextWidth(HDC hdc, LPCSTR lpsz, int16_t cch);
// Copies at most TEXT_BUFFER_SIZE - 1 characters and the NUL, upper-casing a-z when asked.
void CopyUpper(char* lpszDest, LPCSTR lpszSrc, BYTE fUpper);

// The table layout of DrawWrappedText, entered after its common first steps.
int16_t LayoutTable(HDC hdc, BYTE fDraw, BYTE bStyle, int16_t face, int16_t size, int16_t sizeRequested,
                    int16_t sizeFloor, BYTE bAlign, int16_t fPaging, LPCSTR lpszText, const RECT* lprcBox,
                    RECT* lprcResult);
