// Painting: the update state of each window, WM_PAINT through the message
// loop, BeginPaint/EndPaint, and device contexts from the GDI hooks.
#include "internal.h"

namespace win16::user {

// The erase flag is sticky: a later call with erase false keeps an earlier request to erase.
// Handles that FindWnd no longer resolves are skipped.
void InvalidateTree(Window* w, bool erase) {
  w->updatePending = true;
  w->erasePending = w->erasePending || erase;
  for (HWND c : w->children)
    if (Window* cw = FindWnd(c)) InvalidateTree(cw, erase);
}

}  // namespace win16::user

using namespace win16::user;

namespace win16 {
void SetDcHooks(DcHooks hooks) { S().dcHooks = std::move(hooks); }
}  // namespace win16

HDC GetDC(HWND hwnd) {
  State& s = S();
  return s.dcHooks.getDC ? s.dcHooks.getDC(hwnd) : 0;
}

int16_t ReleaseDC(HWND hwnd, HDC hdc) {
  State& s = S();
  if (!hdc) return 0;
  if (s.dcHooks.releaseDC) s.dcHooks.releaseDC(hwnd, hdc);
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* lpps) {
  Window* w = FindWnd(hwnd);
  if (!w || !lpps) return 0;
  *lpps = PAINTSTRUCT{};
  // The erase request is read before the flags are cleared, and they are cleared before
  // WM_ERASEBKGND goes out, so an invalidation made by that handler is still pending afterwards.
  bool erase = w->erasePending;
  w->updatePending = false;
  w->erasePending = false;
  HDC hdc = GetDC(hwnd);
  lpps->hdc = hdc;
  GetClientRect(hwnd, &lpps->rcPaint);
  // A handler that returns 0 did not erase, so fErase becomes TRUE and the painting code must fill
  // the background itself.
  if (erase) lpps->fErase = SendMessage(hwnd, WM_ERASEBKGND, hdc, 0) ? FALSE : TRUE;
  return hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* lpps) {
  if (lpps && lpps->hdc) ReleaseDC(hwnd, lpps->hdc);
}

// The rectangle is ignored and the whole window is marked. Handle 0 marks every live window that
// is not a child, with its descendants; a real handle marks that window alone.
void InvalidateRect(HWND hwnd, const RECT*, BOOL fErase) {
  if (hwnd == 0) {
    for (auto& [_, w] : S().windows)
      if (!w->dead && !(w->style & WS_CHILD)) InvalidateTree(w.get(), fErase);
    return;
  }
  if (Window* w = FindWnd(hwnd)) {
    w->updatePending = true;
    w->erasePending = w->erasePending || fErase;
  }
}

void ValidateRect(HWND hwnd, const RECT*) {
  if (Window* w = FindWnd(hwnd)) w->updatePending = w->erasePending = false;
}

void UpdateWindow(HWND hwnd) {
  Window* w = FindWnd(hwnd);
  if (!w || !w->updatePending || !IsWindowVisible(hwnd)) return;
  SendMessage(hwnd, WM_PAINT, 0, 0);
  // Clears the flags even if the procedure handled WM_PAINT without calling BeginPaint. The lookup
  // is repeated because the handler may have destroyed the window.
  if ((w = FindWnd(hwnd))) w->updatePending = w->erasePending = false;
  for (HWND c : win16::ChildWindows(hwnd)) UpdateWindow(c);
}
