// Fitted text line: the largest size of a face that fits a box's height and
// the text's width, cut when even the smallest is too wide, aligned, drawn on
// a transparent background with an optional shadow or relief.
#include "present.h"
#include "textlayout.h"

// Settles size, cut and position of one line before anything is drawn, so a call with fDraw 0
// yields the same rectangle as a drawing call. DrawFittedText works in a fixed order: height,
// width, cutting, alignment, then the effect underneath the text. The block layouts reach it
// through PlaceFittedLine, which gathers the placed edges into one extent. Fonts and heights come
// from FontSet, which must have been created first, and cyLastText keeps the height of the last
// size chosen.
static char szFitUpper[TEXT_BUFFER_SIZE];

int16_t TextWidth(HDC hdc, LPCSTR lpsz, int16_t cch) { return (int16_t)LOWORD(GetTextExtent(hdc, lpsz, cch)); }

// Pixel offset of a drop shadow; size 0 gives 0, which DrawFittedText takes as no effect at all.
static int16_t EffectDepth(int16_t size) {
  if (size <= 0) return 0;
  if (size <= 4) return 1;
  if (size <= 6) return 2;
  return 3;
}

void CopyUpper(char* lpszDest, LPCSTR lpszSrc, BYTE fUpper) {
  int16_t i;

  // Text beyond the buffer is cut at its limit.
  for (i = 0; i < TEXT_BUFFER_SIZE - 1 && lpszSrc[i]; i++) {
    char ch = lpszSrc[i];
    if (fUpper && ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
    lpszDest[i] = ch;
  }
  lpszDest[i] = '\0';
}

int16_t DrawFittedText(HDC hdc, BYTE fDraw, BYTE fUpper, BYTE bStyle, BYTE bSize, BYTE bAlign, LPCSTR lpszText,
                       const RECT* lprcBox, RECT* lprcResult) {
  int16_t effect, face, size, left, top, right, bottom, n, w, count, yLine, depth;
  COLORREF crText;

  cyLastText = -1;
  if (lpszText == NULL || lpszText[0] == '\0') return 0;
  effect = (int16_t)(bStyle >> 4);
  face = (int16_t)(bStyle & 0x0F);
  size = (int16_t)(bSize & 0x7F);
  if (lprcBox->right <= lprcBox->left + 5) return 0;
  if (face >= FONT_FACES) face = 0;
  if (size >= FONT_SIZES) size = FONT_SIZES - 1;
  if (fUpper) {
    CopyUpper(szFitUpper, lpszText, 1);
    lpszText = szFitUpper;
  }
  left = lprcBox->left;
  top = lprcBox->top;
  right = lprcBox->right;
  bottom = lprcBox->bottom;

  // The height counts only when both edges are positive. PlaceFittedLine passes bottom 0 and so
  // keeps its size unless the width forces a smaller one.
  if (top > 0 && bottom > 0) {
    while (FontSet.cyCell[FONT_INDEX(face, size)] > bottom - top) {
      if (size == 0) return 0;
      size--;
    }
  }

  // The line ends at the first control character, so a pointer into a longer text needs no NUL
  // behind the line; the BYTE cast keeps characters from 0x80 up.
  for (n = 0; n < 0x7FFF && (BYTE)lpszText[n] >= 0x20; n++) {}

  for (;;) {
    SelectObject(hdc, FontSet.hFont[FONT_INDEX(face, size)]);
    w = TextWidth(hdc, lpszText, n);
    if (right - left >= w || size == 0) break;
    size--;
  }
  cyLastText = (int16_t)(FontSet.cyCell[FONT_INDEX(face, size)] - FontSet.cyLeading[FONT_INDEX(face, size)]);

  count = n;
  // Characters are added until the right edge is reached, then the last is taken back. With left
  // 10, right 50 and 16-pixel characters the third reaches 58, so two remain and w is 32.
  if (left + w > right) {
    count = 0;
    w = 0;
    while (w + left < right && count < n) {
      count++;
      w = TextWidth(hdc, lpszText, count);
    }
    count--;
    w = TextWidth(hdc, lpszText, count);
  }

  // Set before the test for an empty result, so bottom is valid even when no character fits;
  // LayoutLines steps down by it.
  if (top > 0) {
    lprcResult->top = top;
    lprcResult->bottom = (int16_t)(top + FontSet.cyCell[FONT_INDEX(face, size)]);
    yLine = top;
  } else if (bottom > 0) {
    yLine = (int16_t)(bottom - FontSet.cyCell[FONT_INDEX(face, size)]);
    lprcResult->top = yLine;
    lprcResult->bottom = bottom;
  } else {
    yLine = top;
  }

  if (count <= 0 || left + w > right) return 0;

  if (bAlign == 1 || bAlign == 4 || bAlign == 7)
    left = (int16_t)((right + left - w) / 2);
  else if (bAlign == 2 || bAlign == 5 || bAlign == 8)
    left = (int16_t)(right - w);
  lprcResult->left = left;
  lprcResult->right = (int16_t)(left + w);
  if (!fDraw) return 1;

  SetBkMode(hdc, TRANSPARENT);
  depth = EffectDepth(size);
  if (effect >= 1 && effect <= 6 && depth >= 1) {
    static const COLORREF crShadow[4] = {RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)};
    crText = GetTextColor(hdc);
    if (effect <= 4) {
      SetTextColor(hdc, crShadow[effect - 1]);
      TextOut(hdc, (int16_t)(left + depth), (int16_t)(yLine + depth), lpszText, count);
    } else {
      // Relief: a light copy up and to the left, two dark ones below and to the right, and the
      // text itself over them.
      SetTextColor(hdc, effect == 5 ? RGB(192, 192, 192) : RGB(255, 255, 255));
      TextOut(hdc, (int16_t)(left - 1), (int16_t)(yLine - 1), lpszText, count);
      SetTextColor(hdc, effect == 5 ? RGB(128, 128, 128) : RGB(0, 0, 0));
      TextOut(hdc, left, (int16_t)(yLine + 1), lpszText, count);
      TextOut(hdc, (int16_t)(left + 1), yLine, lpszText, count);
    }
    SetTextColor(hdc, crText);
  }
  TextOut(hdc, left, yLine, lpszText, count);
  SetBkMode(hdc, OPAQUE);
  return 1;
}

void PlaceFittedLine(HDC hdc, BYTE fDraw, BYTE bStyle, BYTE bSize, BYTE bAlign, LPCSTR lpszText, int16_t left,
                     int16_t top, int16_t right, RECT* lprcResult, RECT* lprcPlaced) {
  RECT rcLine;

  rcLine.left = left;
  rcLine.top = top;
  rcLine.right = right;
  rcLine.bottom = 0;
  *lprcPlaced = rcLine;
  if (DrawFittedText(hdc, fDraw, 0, bStyle, bSize, bAlign, lpszText, &rcLine, lprcPlaced)) {
    if (lprcPlaced->left < lprcResult->left) lprcResult->left = lprcPlaced->left;
    if (lprcPlaced->right > lprcResult->right) lprcResult->right = lprcPlaced->right;
  }
}
