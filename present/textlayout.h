// Helpers shared by the text operations of the library.
#pragma once

#include "present.h"

#define CY(face, size) (FontSet.cyCell[FONT_INDEX(face, size)])

int16_t TextWidth(HDC hdc, LPCSTR lpsz, int16_t cch);
// Copies at most TEXT_BUFFER_SIZE - 1 characters and the NUL, upper-casing a-z when asked.
void CopyUpper(char* lpszDest, LPCSTR lpszSrc, BYTE fUpper);

// One line or cell of a block: the text fitted into the band that starts at
// (left, top) and ends at right, placed in *lprcPlaced; a placed text widens
// lprcResult's left and right edges to its own.
void PlaceFittedLine(HDC hdc, BYTE fDraw, BYTE bStyle, BYTE bSize, BYTE bAlign, LPCSTR lpszText, int16_t left,
                     int16_t top, int16_t right, RECT* lprcResult, RECT* lprcPlaced);

// The table layout of DrawWrappedText, entered after its common first steps.
int16_t LayoutTable(HDC hdc, BYTE fDraw, BYTE bStyle, int16_t face, int16_t size, int16_t sizeRequested,
                    int16_t sizeFloor, BYTE bAlign, int16_t fPaging, LPCSTR lpszText, const RECT* lprcBox,
                    RECT* lprcResult);
