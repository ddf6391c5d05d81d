// Lines with the current pen: every pixel from the current position up to,
// but not including, the end point.
#include <cstdlib>

#include "gdi_internal.h"

using namespace win16::gdi;

DWORD MoveTo(HDC hdc, int16_t nXPos, int16_t nYPos) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return 0;
  DWORD previous = MAKELONG(dc->curX, dc->curY);
  dc->curX = nXPos;
  dc->curY = nYPos;
  return previous;
}

DWORD GetCurrentPosition(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  return dc ? MAKELONG(dc->curX, dc->curY) : 0;
}

BOOL LineTo(HDC hdc, int16_t nXEnd, int16_t nYEnd) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return FALSE;
  GdiObject* pen = HeldObj(dc->pen, ObjType::Pen);
  int x = dc->curX, y = dc->curY;
  // The position moves even when nothing is drawn, so a hollow pen still advances it; x and y keep
  // the old start for the loop.
  dc->curX = nXEnd;
  dc->curY = nYEnd;
  if (!pen || pen->hollow) return TRUE;
  // Width 3 gives offsets -1 and 2, width 4 gives -2 and 2.
  const int w = pen->penWidth, lo = -(w / 2), hi = lo + w;
  const int dx = std::abs(nXEnd - x), dy = -std::abs(nYEnd - y);
  const int sx = x < nXEnd ? 1 : -1, sy = y < nYEnd ? 1 : -1;
  int err = dx + dy;
  while (x != nXEnd || y != nYEnd) {
    if (w == 1)
      PlotLogical(*dc, x, y, pen->colour);
    else
      FillLogical(*dc, x + lo, y + lo, x + hi, y + hi, pen->colour);
    // Both tests use the error from before this step, so one pass can move diagonally: from (0,0)
    // to (3,1) the pixels are (0,0), (1,0) and (2,1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return TRUE;
}
