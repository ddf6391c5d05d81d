// Table text block: rows ended by CR (and an optional LF), cells separated by
// semicolons, each column as wide as its widest cell, the columns spread
// evenly across the block.
#include "present.h"
#include "textlayout.h"

// Measures the table before placing any cell, since a column's width depends on all rows.
// LayoutTable, called by DrawWrappedText, first lowers the size until the rows fit the height,
// then walks the text to fill ColumnWidth, going one size smaller whenever the columns are too
// wide. A second walk places the cells through PlaceFittedLine. Both walks use ReadCell, NextCell
// and EndRow in that order on one position, and szCell holds a cell only until the next is read.
#define MAX_COLUMNS 20
#define LAST_COLUMN (MAX_COLUMNS - 1)

static char szCell[TEXT_BUFFER_SIZE];
static int16_t ColumnWidth[MAX_COLUMNS];

static int IsRowEnd(char ch) { return ch == '\r' || ch == '\0'; }
static int EndsCell(char ch) { return ch == ';' || ch == '\r' || ch == '\n' || ch == '\0'; }

// Copies the cell at *lpi into szCell (cut at the buffer's limit) and moves *lpi to the character that ends it.
static int16_t ReadCell(LPCSTR lpszText, int16_t* lpi) {
  int16_t i = *lpi, n = 0;

  while (!EndsCell(lpszText[i])) {
    if ((BYTE)lpszText[i] >= 0x20 && n < TEXT_BUFFER_SIZE - 1) szCell[n++] = lpszText[i];
    i++;
  }
  szCell[n] = '\0';
  *lpi = i;
  return n;
}

// Steps over a cell's separator; returns 0 when the row has no further cell.
// A line feed that follows no carriage return separates cells like a semicolon.
static int NextCell(LPCSTR lpszText, int16_t* lpi) {
  // A separator right before the row's end opens no further cell: a;b; has two cells, while a;;b
  // has three with an empty middle one.
  if (IsRowEnd(lpszText[*lpi])) return 0;
  (*lpi)++;
  return !IsRowEnd(lpszText[*lpi]);
}

static void EndRow(LPCSTR lpszText, int16_t* lpi) {
  if (lpszText[*lpi] == '\r') {
    (*lpi)++;
    if (lpszText[*lpi] == '\n') (*lpi)++;
  }
}

int16_t LayoutTable(HDC hdc, BYTE fDraw, BYTE bStyle, int16_t face, int16_t size, int16_t sizeRequested,
                    int16_t sizeFloor, BYTE bAlign, int16_t fPaging, LPCSTR lpszText, const RECT* lprcBox,
                    RECT* lprcResult) {
  int16_t cRows = 1, cyBox, cxBox, cxAvail, cColumns, col, i, g, tableWidth, slack, gap, blockTop, blockRight, runTop,
          cy, colLeft, rightBound, sumWidths, fTooWide, k;
  BYTE cellAlign;
  RECT rcPlaced;

  cyBox = (int16_t)(lprcBox->bottom - lprcBox->top);
  cxBox = (int16_t)(lprcBox->right - lprcBox->left);
  for (i = 0; lpszText[i]; i++)
    if (lpszText[i] == '\r') cRows++;

  // With paging the shrinking stops at sizeFloor as long as three rows fit the box. The product is
  // 32-bit because 300 rows of 112 pixels already give 33600.
  while (size > 0 && (int32_t)cRows * CY(face, size) > cyBox) {
    if (fPaging && 3 * CY(face, size) <= cyBox && size <= sizeFloor) break;
    size--;
  }
  if (fPaging && size == 1 && sizeRequested >= 2 && 3 * CY(face, 2) < cyBox) size = 2;

  for (;;) {
    cxAvail = (int16_t)(fTextContinues ? cxBox - PAGING_MARGIN : cxBox);
    cColumns = 1;
    for (k = 0; k < MAX_COLUMNS; k++) ColumnWidth[k] = 0;
    SelectObject(hdc, FontSet.hFont[FONT_INDEX(face, size)]);
    g = TextWidth(hdc, "999", 3);
    fTooWide = 0;
    i = 0;
    for (;;) {
      col = 0;
      do {
        int16_t n = ReadCell(lpszText, &i);
        int16_t e = (int16_t)(TextWidth(hdc, szCell, n) + 1);
        if (e > ColumnWidth[col]) ColumnWidth[col] = e;
        // Cells past the last column share its index instead of running off ColumnWidth.
        if (col < LAST_COLUMN) col++;
      } while (NextCell(lpszText, &i));
      if (col > cColumns) cColumns = col;
      EndRow(lpszText, &i);
      // Size 0 is accepted at any width, as nothing smaller exists. Columns of 40, 60 and 50 with
      // two gaps of 21 need 192 pixels, which must be less than cxAvail.
      if (size > 0) {
        tableWidth = (int16_t)((cColumns - 1) * g);
        for (k = 0; k < cColumns; k++) tableWidth = (int16_t)(tableWidth + ColumnWidth[k]);
        if (tableWidth >= cxAvail) {
          fTooWide = 1;
          break;
        }
      }
      if (lpszText[i] == '\0') break;
    }
    if (fTooWide) {
      size--;
      continue;
    }
    // Rows that overflow the box take the paging margin off the width, so the columns are measured
    // once more.
    if (fPaging && !fTextContinues && (int32_t)cRows * CY(face, size) > cyBox) {
      fTextContinues = 1;
      continue;
    }
    break;
  }
  cy = CY(face, size);
  // Decided anew, as a size lowered for the narrower width may let all rows fit.
  if (fPaging) fTextContinues = (int16_t)((int32_t)cRows * cy > cyBox);

  SelectObject(hdc, FontSet.hFont[FONT_INDEX(face, size)]);
  blockTop = lprcBox->top;
  slack = (int16_t)(cyBox - (int32_t)cRows * cy - 1);
  if (slack < 0 || fTextContinues) slack = 0;
  if (bAlign >= 3 && bAlign <= 5)
    blockTop = (int16_t)(blockTop + slack / 2);
  else if (bAlign >= 6 && bAlign <= 8)
    blockTop = (int16_t)(blockTop + slack);

  cxAvail = (int16_t)(fTextContinues ? cxBox - PAGING_MARGIN : cxBox);
  sumWidths = 0;
  for (k = 0; k < cColumns; k++) sumWidths = (int16_t)(sumWidths + ColumnWidth[k]);
  // Spreads the spare width: 300 pixels less 150 of columns leaves gaps of 75 between three
  // columns. Three blanks are the least.
  gap = (int16_t)(cxAvail - sumWidths);
  if (cColumns > 1) gap = (int16_t)(gap / (cColumns - 1));
  if (gap < TextWidth(hdc, "   ", 3)) gap = TextWidth(hdc, "   ", 3);

  blockRight = lprcBox->right;
  if (fTextContinues) blockRight = (int16_t)(blockRight - PAGING_MARGIN);
  lprcResult->top = blockTop;
  lprcResult->bottom = lprcBox->bottom;
  // Starts inverted so that the first placed cell sets both edges.
  lprcResult->left = blockRight;
  lprcResult->right = lprcBox->left;

  i = 0;
  if (fTextContinues) {
    for (k = 0; k < iPageStartLine && lpszText[i]; k++) {
      while (lpszText[i] && lpszText[i] != '\r') i++;
      EndRow(lpszText, &i);
    }
  }

  runTop = blockTop;
  while (lpszText[i] != '\0') {
    if (runTop + cy > lprcBox->bottom) break;
    colLeft = lprcBox->left;
    col = 0;
    do {
      ReadCell(lpszText, &i);
      // The first column is always left-aligned. Centred and right-aligned cells are held to their
      // column's width, while left-aligned ones may run on to the block's edge.
      cellAlign = col == 0 ? 0 : bAlign;
      if (cellAlign != 0 && cellAlign != 3 && cellAlign != 6) {
        rightBound = (int16_t)(colLeft + ColumnWidth[col]);
        if (rightBound > blockRight) rightBound = blockRight;
      } else {
        rightBound = blockRight;
      }
      PlaceFittedLine(hdc, fDraw, bStyle, (BYTE)size, cellAlign, szCell, colLeft, runTop, rightBound, lprcResult,
                      &rcPlaced);
      if (col < LAST_COLUMN) {
        colLeft = (int16_t)(colLeft + ColumnWidth[col] + gap);
        col++;
      }
    } while (NextCell(lpszText, &i));
    EndRow(lpszText, &i);
    cLinesPlaced++;
    runTop = (int16_t)(runTop + cy);
  }
  return cRows;
}
