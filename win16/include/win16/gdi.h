// GDI: device contexts, pens, brushes, fonts, text, lines, colours.
//
// Coordinates are device pixels (the MM_TEXT mapping mode is the only one):
// x grows to the right, y downwards, from the top left corner of the window's
// client area or of the memory context. Rectangles exclude their right and
// bottom edges wherever the platform fills them.
#pragma once

#include "win16/types.h"

// --- Stock objects ----------------------------------------------------------
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16

HGDIOBJ GetStockObject(int16_t fnObject);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj);
// Stock objects are never deleted (the call succeeds and changes nothing). An
// object still selected into a context is released once no context holds it.
BOOL DeleteObject(HGDIOBJ hgdiobj);

// --- Brushes and pens -------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF clrref);

#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
HPEN CreatePen(int16_t fnPenStyle, int16_t nWidth, COLORREF clrref);

// --- Device contexts ----------------------------------------------------------
BOOL DeleteDC(HDC hdc);  // memory contexts only; window contexts go back through ReleaseDC
int16_t FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr);
// Outline with the current pen, inside with the current brush; right and bottom exclusive.
BOOL Rectangle(HDC hdc, int16_t nLeftRect, int16_t nTopRect, int16_t nRightRect, int16_t nBottomRect);
COLORREF GetPixel(HDC hdc, int16_t nXPos, int16_t nYPos);  // CLR_INVALID outside the context
COLORREF SetPixel(HDC hdc, int16_t nXPos, int16_t nYPos, COLORREF clrref);
#define CLR_INVALID 0xFFFFFFFFUL

// --- Lines ------------------------------------------------------------------
DWORD MoveTo(HDC hdc, int16_t nXPos, int16_t nYPos);  // previous position, MAKELONG(x, y)
BOOL LineTo(HDC hdc, int16_t nXEnd, int16_t nYEnd);   // the end point itself is not drawn
DWORD GetCurrentPosition(HDC hdc);

// --- Colours and background ---------------------------------------------------
#define TRANSPARENT 1
#define OPAQUE 2
COLORREF SetTextColor(HDC hdc, COLORREF clrref);  // previous colour
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF clrref);
COLORREF GetBkColor(HDC hdc);
int16_t SetBkMode(HDC hdc, int16_t fnBkMode);  // previous mode, 0 on error
int16_t GetBkMode(HDC hdc);

// --- Fonts --------------------------------------------------------------------
#define LF_FACESIZE 32
typedef struct tagLOGFONT {
  int16_t lfHeight;  // > 0: cell height; < 0: character height (cell less internal leading); 0: default
  int16_t lfWidth;   // average character width, 0 for the face's own proportions
  int16_t lfEscapement;
  int16_t lfOrientation;
  int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
} LOGFONT, *LPLOGFONT;

typedef struct tagTEXTMETRIC {
  int16_t tmHeight;
  int16_t tmAscent;
  int16_t tmDescent;
  int16_t tmInternalLeading;
  int16_t tmExternalLeading;
  int16_t tmAveCharWidth;
  int16_t tmMaxCharWidth;
  int16_t tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmPitchAndFamily;  // bit 0 set: variable pitch; bit 2: outline font
  BYTE tmCharSet;
  int16_t tmOverhang;
  int16_t tmDigitizedAspectX;
  int16_t tmDigitizedAspectY;
} TEXTMETRIC, *LPTEXTMETRIC;

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7

#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2

#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2

#define DEFAULT_PITCH 0x00
#define FIXED_PITCH 0x01
#define VARIABLE_PITCH 0x02
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

HFONT CreateFont(int16_t nHeight, int16_t nWidth, int16_t nEscapement, int16_t nOrientation, int16_t fnWeight,
                 BYTE fbItalic, BYTE fbUnderline, BYTE fbStrikeOut, BYTE fbCharSet, BYTE fbOutputPrecision,
                 BYTE fbClipPrecision, BYTE fbQuality, BYTE fbPitchAndFamily, LPCSTR lpszFace);
HFONT CreateFontIndirect(const LOGFONT* lplf);

// --- Text ---------------------------------------------------------------------
// The cell's top left corner is at (x, y); OPAQUE fills the cells with the
// background colour first.
BOOL TextOut(HDC hdc, int16_t nXStart, int16_t nYStart, LPCSTR lpszString, int16_t cbString);
DWORD GetTextExtent(HDC hdc, LPCSTR lpszString, int16_t cbString);  // MAKELONG(width, height)
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* lptm);
