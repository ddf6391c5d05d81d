// The presentation library: a font set scaled to the system font, fitted,
// wrapped and tabular text, the zoom-rectangle animation with its timing, and
// the bevelled message panel.
//
// Style byte: low four bits the face (0-5, larger means 0), high four bits the
// effect (0 none, 1-4 drop shadow in black, grey, silver, white; 5, 6 relief).
// Size byte: low seven bits the largest size index (0-8, larger means 8); bit 7
// asks DrawWrappedText for capitals. Alignment code 0-8: code % 3 horizontal
// (left, centre, right), code / 3 vertical (top, middle, bottom).
#pragma once

#include "install/globals.h"  // hbrBackground, the grey brush the message panel paints with
#include "win16/windows.h"

#define FONT_FACES 6
#define FONT_SIZES 9
#define FONT_INDEX(face, size) ((face)*FONT_SIZES + (size))

#define TEXT_BUFFER_SIZE 2500  // working copies, the wrap buffer, the cell buffer
#define MAX_TEXT_LINES 250
#define PAGING_MARGIN 24

// The font set: 6 faces in 9 sizes, face-major, measured once when created.
typedef struct tagFONTSET {
  HFONT hFont[FONT_FACES * FONT_SIZES];
  int16_t cyCell[FONT_FACES * FONT_SIZES];     // tmHeight
  int16_t cxAveChar[FONT_FACES * FONT_SIZES];  // tmAveCharWidth
  int16_t cyLeading[FONT_FACES * FONT_SIZES];  // tmInternalLeading + tmExternalLeading
} FONTSET;

extern int16_t fFontSetCreated;
extern FONTSET FontSet;
extern int16_t cyLastText;

extern int16_t fPagingRequested;
extern int16_t fTextContinues;
extern int16_t iPageStartLine;
extern int16_t cLinesPlaced;

// Font set
int16_t CreateFontSet(HWND hwnd);
void DeleteFontSet(void);
int16_t GetSystemFontHeight(void);
int16_t GetLastTextHeight(void);

// Fitted text line: 1 when the line was placed, 0 when not.
int16_t DrawFittedText(HDC hdc, BYTE fDraw, BYTE fUpper, BYTE bStyle, BYTE bSize, BYTE bAlign, LPCSTR lpszText,
                       const RECT* lprcBox, RECT* lprcResult);

// Wrapped text block: mode 0 lines as written, 1 word-wrapped, 2 table. Returns
// the line (row) count. Control characters other than CR and LF in lpszText
// become blanks in place.
int16_t DrawWrappedText(HDC hdc, BYTE fDraw, BYTE bMode, BYTE bStyle, BYTE bSize, BYTE bAlign, LPSTR lpszText,
                        const RECT* lprcBox, RECT* lprcResult, int16_t* lpyAnchor);
int16_t BeginPagedText(int16_t iFirstLine);
int16_t EndPagedText(int16_t* lpcLines);

// Zoom-rectangle animation and timing.
int32_t GetTimeHundredths(void);
void WaitHundredths(int16_t n);
// Called once per polling pass of WaitHundredths and once per step of ZoomRect.
// It runs the application's idle procedure when one is set and returns its
// result; without one (the installer sets none) it returns 0 at once.
int16_t IdleHook(void);
typedef int16_t (*IDLEPROC)(void);
extern IDLEPROC lpfnIdleProc;
void FillBand(HDC hdc, HBRUSH hbr, int16_t left, int16_t right, int16_t top, int16_t bottom);
void ZoomRect(int16_t fShrink, HDC hdc, HBRUSH hbr, const RECT* lprcFrom, RECT* lprcTo);
// Grows from lprc's centre point to lprc, which is adjusted in place as ZoomRect
// adjusts its to-rectangle (an inverted rectangle closes onto its centre).
void ZoomRectFromCenter(HDC hdc, HBRUSH hbr, RECT* lprc);

// Bevelled message panel: returns the line count of the text drawn.
int16_t DrawMessagePanel(LPSTR lpszText, HDC hdc, const RECT* lprcArea, RECT* lprcInner, int16_t fFill);
