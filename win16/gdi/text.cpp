// Text output, extents and metrics of the selected font; text and background
// colours and the background mode.
#include "gdi_internal.h"
#include "win16host/text.h"

namespace win16::gdi {

// Draws and measures strings in the font selected into a device context, and keeps the colours and
// background mode that drawing uses. Calls here look the context up from its handle first and
// return a failure value when there is none. The setters store state in the context and hand back
// the previous value; TextOut reads that state when it draws. Extents, metrics and drawing share
// the font that Realise returns, so they agree on size.
uint32_t AnsiToUnicode(uint8_t ch) {
  // The code page's undefined bytes draw as a bullet.
  const char32_t cp = text::AnsiCodePoint(ch);
  return cp >= 0x80 && cp < 0xA0 ? 0x2022 : cp;
}

}  // namespace win16::gdi

using namespace win16::gdi;

COLORREF SetTextColor(HDC hdc, COLORREF clrref) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->textColour;
  // Keeps the low 24 bits, so 0x02123456 is stored as 0x123456.
  dc->textColour = clrref & 0xFFFFFF;
  return previous;
}

COLORREF GetTextColor(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  return dc ? dc->textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF clrref) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF previous = dc->bkColour;
  dc->bkColour = clrref & 0xFFFFFF;
  return previous;
}

COLORREF GetBkColor(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  return dc ? dc->bkColour : CLR_INVALID;
}

int16_t SetBkMode(HDC hdc, int16_t fnBkMode) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc || (fnBkMode != TRANSPARENT && fnBkMode != OPAQUE)) return 0;
  int16_t previous = dc->bkMode;
  dc->bkMode = fnBkMode;
  return previous;
}

int16_t GetBkMode(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  return dc ? dc->bkMode : 0;
}

DWORD GetTextExtent(HDC hdc, LPCSTR lpszString, int16_t cbString) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return 0;
  RealFont* font = Realise(dc->font);
  int width = 0;
  // A null string measures 0 wide but still reports the font's height. The cast keeps bytes from
  // 0x80 up from turning negative.
  for (int i = 0; lpszString && i < cbString; ++i) width += font->Advance(uint8_t(lpszString[i]));
  // Keeps the low word positive as a signed 16-bit value: 40000 would read back as -25536.
  if (width > 0x7FFF) width = 0x7FFF;
  return MAKELONG(width, font->tm.tmHeight);
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* lptm) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc || !lptm) return FALSE;
  *lptm = Realise(dc->font)->tm;
  return TRUE;
}

BOOL TextOut(HDC hdc, int16_t nXStart, int16_t nYStart, LPCSTR lpszString, int16_t cbString) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc || (!lpszString && cbString > 0)) return FALSE;
  if (cbString <= 0) return TRUE;
  RealFont* font = Realise(dc->font);
  if (dc->bkMode == OPAQUE) {
    int width = 0;
    for (int i = 0; i < cbString; ++i) width += font->Advance(uint8_t(lpszString[i]));
    // Must come before Draw, or the fill would cover the glyphs.
    FillLogical(*dc, nXStart, nYStart, nXStart + width, nYStart + font->tm.tmHeight, dc->bkColour);
  }
  font->Draw(*dc->surface, dc->clip, nXStart + dc->originX, nYStart + dc->originY, lpszString, cbString,
             dc->textColour);
  return TRUE;
}
