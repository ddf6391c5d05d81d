// Device contexts on 24-bit pictures: the 640x480 screen, window contexts on
// it, memory contexts; rectangle fills and pixels.
#include <algorithm>

#include "gdi_internal.h"

namespace win16::gdi {

// The factors are widened to size_t before they are multiplied, so the byte count is not computed
// in int.
Surface::Surface(int w, int h, COLORREF fill) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3) {
  Fill(0, 0, w, h, fill);
}

// Fills one row pixel by pixel, then copies it into the rows below.
void Surface::Fill(int l, int t, int r, int b, COLORREF c) {
  // Cutting to the picture comes before any address is formed, which keeps the indexes below
  // within rgb. An empty or inverted rectangle draws nothing.
  l = std::max(l, 0);
  t = std::max(t, 0);
  r = std::min(r, width);
  b = std::min(b, height);
  if (l >= r || t >= b) return;
  const size_t stride = size_t(width) * 3;
  const size_t bytes = size_t(r - l) * 3;
  uint8_t* first = &rgb[size_t(t) * stride + size_t(l) * 3];
  for (size_t i = 0; i < bytes; i += 3) {
    first[i] = GetRValue(c);
    first[i + 1] = GetGValue(c);
    first[i + 2] = GetBValue(c);
  }
  for (int y = t + 1; y < b; ++y) std::copy(first, first + bytes, first + size_t(y - t) * stride);
}

// Pixels outside the picture are ignored, so callers may plot past the edges.
void Surface::Put(int x, int y, COLORREF c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  p[0] = GetRValue(c);
  p[1] = GetGValue(c);
  p[2] = GetBValue(c);
}

COLORREF Surface::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
  const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

// Weighted mean per channel, with 127 added to round to nearest: 200 mixed with 100 at coverage 64
// gives (38200 + 6400 + 127) / 255 = 175. Coverage of 0 or less changes nothing, and 255 or more
// replaces the pixel.
void Surface::Blend(int x, int y, COLORREF c, int a) {
  if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
  if (a >= 255) return Put(x, y, c);
  uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  const int src[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
  for (int i = 0; i < 3; ++i) p[i] = uint8_t((p[i] * (255 - a) + src[i] * a + 127) / 255);
}

// The desktop behind every window: the default scheme's light grey.
constexpr COLORREF kDesktopColour = 0xC0C0C0;

// Created on first use and shared by all screen contexts, which keep a plain pointer to it.
Surface& ScreenSurface() {
  static Surface screen(kScreenWidth, kScreenHeight, kDesktopColour);
  return screen;
}

// Shifts the rectangle by the context's origin, then intersects it with the clip, which is in
// picture coordinates. With origin 100 and clip left 105, a left edge of 0 becomes 105. An empty
// intersection leaves l >= r or t >= b, which Fill skips.
void FillLogical(DeviceContext& dc, int l, int t, int r, int b, COLORREF c) {
  l = std::max(l + dc.originX, dc.clip.left);
  t = std::max(t + dc.originY, dc.clip.top);
  r = std::min(r + dc.originX, dc.clip.right);
  b = std::min(b + dc.originY, dc.clip.bottom);
  dc.surface->Fill(l, t, r, b, c);
}

void PlotLogical(DeviceContext& dc, int x, int y, COLORREF c) {
  x += dc.originX;
  y += dc.originY;
  if (dc.clip.Contains(x, y)) dc.surface->Put(x, y, c);
}

}  // namespace win16::gdi

using namespace win16::gdi;

namespace win16 {

// Returns 0 for a side outside 1 to 4096. The context owns its picture, and the surface pointer
// stays valid when the context is moved into NewDC because only the owning pointer moves.
HDC CreateMemoryDC(int width, int height, COLORREF fill) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return 0;
  auto dc = std::make_unique<DeviceContext>();
  dc->own = std::make_unique<Surface>(width, height, fill & 0xFFFFFF);
  dc->surface = dc->own.get();
  dc->clip = {0, 0, width, height};
  return NewDC(std::move(dc));
}

// The clip is given in screen coordinates, not relative to the origin, and is cut to the screen
// here.
HDC CreateScreenDC(int originX, int originY, const RECT& clip) {
  auto dc = std::make_unique<DeviceContext>();
  dc->surface = &ScreenSurface();
  dc->screen = true;
  dc->originX = originX;
  dc->originY = originY;
  dc->clip = {std::max<int>(clip.left, 0), std::max<int>(clip.top, 0), std::min<int>(clip.right, kScreenWidth),
              std::min<int>(clip.bottom, kScreenHeight)};
  return NewDC(std::move(dc));
}

// Accepts screen contexts only; memory contexts go through DeleteDC, which in turn refuses screen
// ones.
bool ReleaseScreenDC(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc || !dc->screen) return false;
  FreeDC(hdc);
  return true;
}

// Returns a copy of the whole picture, ignoring origin and clip; for a window context that is the
// entire screen. An unknown handle gives an empty vector.
std::vector<uint8_t> DCPixels(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  return dc ? dc->surface->rgb : std::vector<uint8_t>();
}

bool IsDC(HDC hdc) { return GetDCPtr(hdc) != nullptr; }

bool GetDCSize(HDC hdc, int* width, int* height) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return false;
  *width = dc->surface->width;
  *height = dc->surface->height;
  return true;
}

// Assigns new contents to the same object, so the surface pointers held by open screen contexts
// remain valid.
void ResetScreen() { ScreenSurface() = Surface(kScreenWidth, kScreenHeight, kDesktopColour); }

COLORREF ScreenPixel(int x, int y) { return ScreenSurface().Get(x, y); }

// Paints straight on the screen without a context: no origin or window clip applies, only the
// picture's edges.
void FillScreenRect(const RECT& rc, COLORREF colour) {
  Surface& s = ScreenSurface();
  for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, s.height); ++y)
    for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, s.width); ++x) s.Put(x, y, colour);
}

}  // namespace win16

BOOL DeleteDC(HDC hdc) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc || dc->screen) return FALSE;
  FreeDC(hdc);
  return TRUE;
}

int16_t FillRect(HDC hdc, const RECT* lprc, HBRUSH hbr) {
  DeviceContext* dc = GetDCPtr(hdc);
  GdiObject* brush = GetObjOf(hbr, ObjType::Brush);
  if (!dc || !lprc || !brush) return 0;
  // A hollow brush paints nothing but still counts as success.
  if (!brush->hollow) FillLogical(*dc, lprc->left, lprc->top, lprc->right, lprc->bottom, brush->colour);
  return 1;
}

BOOL Rectangle(HDC hdc, int16_t nLeftRect, int16_t nTopRect, int16_t nRightRect, int16_t nBottomRect) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return FALSE;
  // The corners may come in either order; they are sorted so that right and bottom are the
  // exclusive edges.
  int l = std::min(nLeftRect, nRightRect), r = std::max(nLeftRect, nRightRect);
  int t = std::min(nTopRect, nBottomRect), b = std::max(nTopRect, nBottomRect);
  GdiObject* brush = HeldObj(dc->brush, ObjType::Brush);
  GdiObject* pen = HeldObj(dc->pen, ObjType::Pen);
  bool outline = pen && !pen->hollow;
  if (brush && !brush->hollow) {
    // With an outline the interior shrinks by one pixel on each side. For 0 to 10 the brush covers
    // 1 to 8 and the pen draws columns 0 and 9.
    int inset = outline ? 1 : 0;
    FillLogical(*dc, l + inset, t + inset, r - inset, b - inset, brush->colour);
  }
  if (outline && r > l && b > t) {
    FillLogical(*dc, l, t, r, t + 1, pen->colour);
    FillLogical(*dc, l, b - 1, r, b, pen->colour);
    FillLogical(*dc, l, t, l + 1, b, pen->colour);
    FillLogical(*dc, r - 1, t, r, b, pen->colour);
  }
  return TRUE;
}

// Takes logical coordinates; a point outside the clip yields CLR_INVALID even if the picture has a
// pixel there.
COLORREF GetPixel(HDC hdc, int16_t nXPos, int16_t nYPos) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return CLR_INVALID;
  int x = nXPos + dc->originX, y = nYPos + dc->originY;
  if (!dc->clip.Contains(x, y)) return CLR_INVALID;
  return dc->surface->Get(x, y);
}

COLORREF SetPixel(HDC hdc, int16_t nXPos, int16_t nYPos, COLORREF clrref) {
  DeviceContext* dc = GetDCPtr(hdc);
  if (!dc) return CLR_INVALID;
  int x = nXPos + dc->originX, y = nYPos + dc->originY;
  if (!dc->clip.Contains(x, y)) return CLR_INVALID;
  // Only the low three bytes are a colour here; the result is the masked value, so it can differ
  // from the argument.
  dc->surface->Put(x, y, clrref & 0xFFFFFF);
  return clrref & 0xFFFFFF;
}
