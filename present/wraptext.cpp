// Wrapped text block: lines as written or word-wrapped, sized to fit the box,
// aligned, optionally paged, drawn line by line as fitted text.
#include "present.h"
#include "textlayout.h"

// Carries a block from raw text to placed lines. DrawWrappedText blanks control characters, copies
// the text where needed, and hands a table to LayoutTable; other text goes to LayoutLines, through
// WrapText first if it is to be wrapped. LayoutLines splits the lines, settles the size and places
// them through PlaceFittedLine. Paged output needs the order BeginPagedText, one DrawWrappedText,
// EndPagedText, with the four paging globals carrying the request in and the result out. The
// static buffers hold one block at a time.
int16_t fPagingRequested = 0;
int16_t fTextContinues = 0;
int16_t iPageStartLine = 0;
int16_t cLinesPlaced = 0;

static char szWorkCopy[TEXT_BUFFER_SIZE];
static char szWrapBuffer[TEXT_BUFFER_SIZE];
// 32-bit because a text laid out as written is used in place and may be longer than 32767
// characters.
static int32_t LineStart[MAX_TEXT_LINES];
static int16_t LineLength[MAX_TEXT_LINES];

int16_t BeginPagedText(int16_t iFirstLine) {
  fPagingRequested = 1;
  fTextContinues = 0;
  cLinesPlaced = 0;
  iPageStartLine = iFirstLine;
  return iFirstLine;
}

int16_t EndPagedText(int16_t* lpcLines) {
  // Says that the whole text is taller than the box, not that lines remain after this page; on the
  // last page it is still 1.
  int16_t fContinues = fTextContinues;

  *lpcLines = cLinesPlaced;
  fTextContinues = 0;
  fPagingRequested = 0;
  return fContinues;
}

// Word-wraps lpszText into szWrapBuffer, CR LF between lines; returns 0 when a
// single character does not fit at size 0. *lpSize is the size wrapped at.
static int16_t WrapText(HDC hdc, int16_t face, int16_t* lpSize, int16_t sizeFloor, int16_t fPaging, LPCSTR lpszText,
                        int16_t cxBox, int16_t cyBox) {
  int16_t size = *lpSize, cxWrap = cxBox;
  int16_t in, out, lineStart, breakOut, breakIn, cLines, e;
  BYTE ch;

restart:
  SelectObject(hdc, FontSet.hFont[FONT_INDEX(face, size)]);
  cLines = 0;
  out = 0;
  lineStart = 0;
  breakOut = -1;
  breakIn = -1;
  in = 0;
  for (;;) {
    ch = (BYTE)lpszText[in];
    if (ch > 0x20) {
      // The wrap buffer keeps room for a line break and the terminator; text beyond it is cut.
      if (out >= TEXT_BUFFER_SIZE - 3) {
        szWrapBuffer[out] = '\0';
        break;
      }
      szWrapBuffer[out++] = (char)ch;
      in++;
      continue;
    }
    e = TextWidth(hdc, szWrapBuffer + lineStart, (int16_t)(out - lineStart));
    // A word that fits makes the blank behind it the newest place to break.
    if (e <= cxWrap && ch == ' ') {
      if (out >= TEXT_BUFFER_SIZE - 3) {
        szWrapBuffer[out] = '\0';
        break;
      }
      breakOut = out;
      breakIn = (int16_t)(in + 1);
      szWrapBuffer[out++] = ' ';
      in++;
      continue;
    }
    // Goes back to the last blank that fitted. With room for ten equal characters, "red green
    // blue" overflows at its end, so out returns to 9 and in to 10: the line is "red green" and
    // "blue" starts the next.
    if (e > cxWrap && breakOut >= 0) {
      out = breakOut;
      in = breakIn;
    } else if (e > cxWrap) {
      // One word is wider than the line: a smaller size is tried, and at size 0 a word of two or
      // more characters stays whole for DrawFittedText to cut.
      if (out - lineStart < 2 && size == 0) return 0;
      if (size > 0) {
        size--;
        goto restart;
      }
    }

    // End of a line.
    breakOut = -1;
    cLines++;
    if ((int32_t)cLines * CY(face, size) > cyBox) {
      if (size > 0 && (!fPaging || size > sizeFloor || 3 * CY(face, size) > cyBox ||
                       (size >= 2 && cyBox > 0 && ((int32_t)cLines * CY(face, size)) / cyBox >= 6))) {
        size--;
        goto restart;
      }
      if (fPaging && !fTextContinues) {
        fTextContinues = 1;
        // cxWrap is initialised before the restart label, so the narrower width holds for all
        // later passes.
        cxWrap = (int16_t)(cxBox - PAGING_MARGIN);
        goto restart;
      }
    }
    while (lpszText[in] == ' ') in++;
    // Takes a CR LF pair as one break, so CR LF CR LF leaves one blank line.
    if (lpszText[in] == '\r' || lpszText[in] == '\n') in++;
    if (lpszText[in] == '\r' || lpszText[in] == '\n') in++;
    if (lpszText[in] == '\0' || out >= TEXT_BUFFER_SIZE - 3) {
      szWrapBuffer[out] = '\0';
      break;
    }
    szWrapBuffer[out++] = '\r';
    szWrapBuffer[out++] = '\n';
    lineStart = out;
  }
  *lpSize = size;
  return 1;
}

// Splits into lines: a run of characters from 0x20 up, and behind it at most
// two control characters as its break. Lines beyond the table are dropped.
static int16_t SplitLines(LPCSTR lpszText) {
  int32_t p = 0;
  int16_t cLines = 0, k;

  while (lpszText[p] != '\0' && cLines < MAX_TEXT_LINES) {
    LineStart[cLines] = p;
    while ((BYTE)lpszText[p] >= 0x20) p++;
    LineLength[cLines] = (int16_t)(p - LineStart[cLines] > 0x7FFF ? 0x7FFF : p - LineStart[cLines]);
    cLines++;
    for (k = 0; k < 2 && lpszText[p] != '\0' && (BYTE)lpszText[p] < 0x20; k++) p++;
  }
  return cLines;
}

static int16_t LayoutLines(HDC hdc, BYTE fDraw, BYTE bStyle, int16_t face, int16_t size, int16_t sizeFloor, BYTE bAlign,
                           int16_t fPaging, LPCSTR lpszText, const RECT* lprcBox, RECT* lprcResult,
                           int16_t* lpyAnchor) {
  int16_t cLines, cyBox, cxBox, widest, i, slack, blockTop, blockLeft, blockRight, runTop, cy;
  RECT rcPlaced;

  cyBox = (int16_t)(lprcBox->bottom - lprcBox->top);
  cxBox = (int16_t)(lprcBox->right - lprcBox->left);
  cLines = SplitLines(lpszText);
  if (cLines == 0) {
    *lprcResult = *lprcBox;
    return 0;
  }

  while (size > 0 && (int32_t)cLines * CY(face, size) > cyBox) {
    if (fPaging && size <= sizeFloor) {
      fTextContinues = 1;
      break;
    }
    size--;
  }

  for (;;) {
    SelectObject(hdc, FontSet.hFont[FONT_INDEX(face, size)]);
    if (size == 0) break;
    widest = 0;
    for (i = 0; i < cLines; i++) {
      int16_t w = LineLength[i] ? TextWidth(hdc, lpszText + LineStart[i], LineLength[i]) : 0;
      if (w > widest) widest = w;
    }
    // Worked out at each size, because a smaller one may fit the box and give back the margin.
    fTextContinues = (int16_t)(fPaging && (int32_t)cLines * CY(face, size) > cyBox);
    if (widest > cxBox - PAGING_MARGIN * fTextContinues)
      size--;
    else
      break;
  }
  cy = CY(face, size);

  blockTop = lprcBox->top;
  blockLeft = lprcBox->left;
  blockRight = lprcBox->right;
  // Three 32-pixel lines in a box of 200 leave 103: a middle block starts 51 lower, a bottom one
  // 103.
  slack = (int16_t)(cyBox - (int32_t)cLines * cy - 1);
  if (slack < 0) slack = 0;
  if (bAlign >= 3 && bAlign <= 5)
    blockTop = (int16_t)(blockTop + slack / 2);
  else if (bAlign >= 6 && bAlign <= 8)
    blockTop = (int16_t)(blockTop + slack);

  if (size <= 4)
    *lpyAnchor = (int16_t)(blockTop + FontSet.cyLeading[FONT_INDEX(face, size)]);
  else
    *lpyAnchor = (int16_t)(blockTop + cy / 2 - GetSystemFontHeight());

  lprcResult->top = blockTop;
  lprcResult->bottom = lprcBox->bottom;
  fTextContinues = (int16_t)(fPaging && (int32_t)cLines * cy > cyBox);
  if (fTextContinues) blockRight = (int16_t)(blockRight - PAGING_MARGIN);
  lprcResult->left = blockRight;
  lprcResult->right = blockLeft;

  runTop = blockTop;
  i = 0;
  // The start line counts only while the text is paged; text that fits is drawn from its first
  // line.
  if (fTextContinues && iPageStartLine > 0) i = iPageStartLine;
  for (; i < cLines; i++) {
    if (runTop + cy > lprcBox->bottom) break;
    cLinesPlaced++;
    if (LineLength[i] == 0) {
      runTop = (int16_t)(runTop + cy);
      continue;
    }
    PlaceFittedLine(hdc, fDraw, bStyle, (BYTE)size, bAlign, lpszText + LineStart[i], blockLeft, runTop, blockRight,
                    lprcResult, &rcPlaced);
    // DrawFittedText sets no bottom edge for a band whose top is not positive or that is too
    // narrow, and rcPlaced.bottom is then 0; the line height is used instead.
    if (runTop > 0 && blockRight > blockLeft + 5) {
      lprcResult->bottom = rcPlaced.bottom;
      runTop = rcPlaced.bottom;
    } else {
      runTop = (int16_t)(runTop + cy);
    }
  }
  return cLines;
}

int16_t DrawWrappedText(HDC hdc, BYTE fDraw, BYTE bMode, BYTE bStyle, BYTE bSize, BYTE bAlign, LPSTR lpszText,
                        const RECT* lprcBox, RECT* lprcResult, int16_t* lpyAnchor) {
  int16_t fPaging, fUpper, size, sizeRequested, sizeFloor, face;
  int32_t i;
  LPCSTR lpszLayout = lpszText;

  fPaging = fPagingRequested;
  // Cleared at once so that a request covers one block only.
  fPagingRequested = 0;
  fTextContinues = 0;
  fUpper = (int16_t)(bSize & 0x80);
  size = (int16_t)(bSize & 0x7F);
  sizeRequested = size;
  // One below the requested size, held between 1 and 3: size 8 gives 3, size 2 gives 1.
  sizeFloor = (int16_t)(size - 1);
  if (sizeFloor < 1) sizeFloor = 1;
  if (sizeFloor > 3) sizeFloor = 3;
  face = (int16_t)(bStyle & 0x0F);
  if (face >= FONT_FACES) face = 0;
  if (size >= FONT_SIZES) size = FONT_SIZES - 1;
  *lpyAnchor = lprcBox->top;
  *lprcResult = *lprcBox;
  if (lprcBox->right < lprcBox->left + 4 || lpszText == NULL) return 0;

  for (i = 0; lpszText[i]; i++)
    if ((BYTE)lpszText[i] < 0x20 && lpszText[i] != '\r' && lpszText[i] != '\n') lpszText[i] = ' ';
  // The copy cuts the text at 2499 characters, which keeps the 16-bit positions of WrapText and
  // LayoutTable in range.
  if (bMode != 0 || fUpper) {
    CopyUpper(szWorkCopy, lpszText, (BYTE)(fUpper != 0));
    lpszLayout = szWorkCopy;
  }

  if (bMode == 2)
    return LayoutTable(hdc, fDraw, bStyle, face, size, sizeRequested, sizeFloor, bAlign, fPaging, lpszLayout, lprcBox,
                       lprcResult);
  if (bMode == 1) {
    if (!WrapText(hdc, face, &size, sizeFloor, fPaging, lpszLayout, (int16_t)(lprcBox->right - lprcBox->left),
                  (int16_t)(lprcBox->bottom - lprcBox->top)))
      return 0;
    lpszLayout = szWrapBuffer;
  }
  return LayoutLines(hdc, fDraw, bStyle, face, size, sizeFloor, bAlign, fPaging, lpszLayout, lprcBox, lprcResult,
                     lpyAnchor);
}
