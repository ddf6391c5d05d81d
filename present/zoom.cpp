// Zoom-rectangle animation: a black outline moving from one rectangle to
// another, painting the area it sweeps, paced by the time of day.
#include "win16/dos.h"

#include "present.h"

#define ZOOM_SLOW_LIMIT 67  // projected hundredths above which steps are skipped
#define ZOOM_FAST_LIMIT 30  // projected hundredths below which each step pauses

int32_t GetTimeHundredths(void) {
  struct dostime_t t;

  _dos_gettime(&t);
  return ((int32_t)t.hour * 3600 + (int32_t)t.minute * 60 + t.second) * 100 + t.hsecond;
}

IDLEPROC lpfnIdleProc = NULL;

int16_t IdleHook(void) { return lpfnIdleProc ? lpfnIdleProc() : 0; }

void WaitHundredths(int16_t n) {
  int32_t start = GetTimeHundredths(), t;

  // The second test ends the wait when the clock passes midnight.
  do {
    IdleHook();
    t = GetTimeHundredths();
  } while (!(t - start > n || start - t > n));
}

void FillBand(HDC hdc, HBRUSH hbr, int16_t left, int16_t right, int16_t top, int16_t bottom) {
  RECT rc;

  if (right > left && bottom > top) {
    rc.left = left;
    rc.top = top;
    rc.right = right;
    rc.bottom = bottom;
    FillRect(hdc, &rc, hbr);
  }
}

// Edge distances reach 65,535 between the extreme 16-bit edges, so the step
// count and the step are 32-bit and their product 64-bit.
static int32_t Distance(int16_t a, int16_t b) { return a > b ? (int32_t)a - b : (int32_t)b - a; }

static int16_t Between(int16_t from, int16_t to, int32_t k, int32_t n) {
  return (int16_t)(from + ((int64_t)k * ((int32_t)to - from)) / n);
}

void ZoomRect(int16_t fShrink, HDC hdc, HBRUSH hbr, const RECT* lprcFrom, RECT* lprcTo) {
  RECT from = *lprcFrom, cur, prev;
  int32_t n, k, increment;
  int32_t start, elapsed;
  int64_t projected;

  if (!fShrink) {
    if (from.left < lprcTo->left) lprcTo->left = from.left;
    if (from.top < lprcTo->top) lprcTo->top = from.top;
    if (from.right > lprcTo->right) lprcTo->right = from.right;
    if (from.bottom > lprcTo->bottom) lprcTo->bottom = from.bottom;
  } else {
    if (from.left > lprcTo->left) lprcTo->left = from.left;
    if (from.top > lprcTo->top) lprcTo->top = from.top;
    if (from.right < lprcTo->right) lprcTo->right = from.right;
    if (from.bottom < lprcTo->bottom) lprcTo->bottom = from.bottom;
  }
  n = Distance(lprcTo->left, from.left);
  if (Distance(lprcTo->right, from.right) > n) n = Distance(lprcTo->right, from.right);
  if (Distance(lprcTo->top, from.top) > n) n = Distance(lprcTo->top, from.top);
  if (Distance(lprcTo->bottom, from.bottom) > n) n = Distance(lprcTo->bottom, from.bottom);
  if (n == 0) return;

  start = GetTimeHundredths();
  k = 0;
  increment = 1;
  prev = from;
  for (;;) {
    IdleHook();
    if (k > 0) prev = cur;
    cur.left = Between(from.left, lprcTo->left, k, n);
    cur.top = Between(from.top, lprcTo->top, k, n);
    cur.right = Between(from.right, lprcTo->right, k, n);
    cur.bottom = Between(from.bottom, lprcTo->bottom, k, n);
    if (k > 0 && !fShrink) {
      if (cur.left != prev.left) FillBand(hdc, hbr, cur.left, prev.left, cur.top, cur.bottom);
      if (cur.right != prev.right) FillBand(hdc, hbr, prev.right, cur.right, cur.top, cur.bottom);
      if (cur.top != prev.top) FillBand(hdc, hbr, cur.left, cur.right, cur.top, prev.top);
      if (cur.bottom != prev.bottom) FillBand(hdc, hbr, cur.left, cur.right, prev.bottom, cur.bottom);
    }
    if (k > 0 && fShrink) {
      FillBand(hdc, hbr, prev.left, cur.left, prev.top, prev.bottom);
      FillBand(hdc, hbr, cur.right, prev.right, prev.top, prev.bottom);
      FillBand(hdc, hbr, prev.left, prev.right, prev.top, cur.top);
      FillBand(hdc, hbr, prev.left, prev.right, cur.bottom, prev.bottom);
    }
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    MoveTo(hdc, cur.left, cur.top);
    LineTo(hdc, cur.right, cur.top);
    LineTo(hdc, cur.right, cur.bottom);
    LineTo(hdc, cur.left, cur.bottom);
    LineTo(hdc, cur.left, cur.top);
    if (k > 0) {
      if (cur.top != prev.top)
        FillBand(hdc, hbr, prev.left, (int16_t)(prev.right + 1), prev.top, (int16_t)(prev.top + 1));
      if (cur.bottom != prev.bottom)
        FillBand(hdc, hbr, prev.left, (int16_t)(prev.right + 1), prev.bottom, (int16_t)(prev.bottom + 1));
      if (cur.left != prev.left)
        FillBand(hdc, hbr, prev.left, (int16_t)(prev.left + 1), prev.top, (int16_t)(prev.bottom + 1));
      if (cur.right != prev.right)
        FillBand(hdc, hbr, prev.right, (int16_t)(prev.right + 1), prev.top, (int16_t)(prev.bottom + 1));
    }
    elapsed = GetTimeHundredths() - start;
    if (elapsed < 0) elapsed = -elapsed;
    // In 64 bits: across midnight the elapsed time is most of a day, and a
    // 32-bit product would wrap for a long animation and read as a fast display.
    projected = (int64_t)n * elapsed / (k + 1);
    if (projected > ZOOM_SLOW_LIMIT) increment += 2;
    if (projected < ZOOM_FAST_LIMIT) WaitHundredths(1);
    if (k >= n) break;
    k = k + increment > n ? n : k + increment;
  }
}

void ZoomRectFromCenter(HDC hdc, HBRUSH hbr, RECT* lprc) {
  RECT from;

  from.left = from.right = (int16_t)((lprc->left + lprc->right) / 2);
  from.top = from.bottom = (int16_t)((lprc->top + lprc->bottom) / 2);
  ZoomRect(0, hdc, hbr, &from, lprc);
}
