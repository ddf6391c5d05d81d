// Bevelled message panel: a white panel zoomed open from the centre of the
// space the message needs, an eight-ring bevel, red text with a black shadow.
#include "present.h"

// Lays the message out twice: a first pass without drawing finds its extent, from which the panel
// is sized, and a second draws the text inside the finished bevel. In between, the panel is zoomed
// open and the rings are drawn inward, each moving the four edges by one pixel. The caller gets
// back the area inside the bevel, and the device context keeps the red text and white background
// colours.
#define PANEL_TEXT_COLOUR RGB(255, 0, 0)
#define PANEL_BK_COLOUR RGB(255, 255, 255)
#define PANEL_TEXT_INSET 38
#define PANEL_MARGIN 20
#define BEVEL_RINGS 8
#define BEVEL_LIGHT RGB(192, 192, 192)
#define BEVEL_DARK RGB(127, 127, 127)
#define PANEL_STYLE 0x12  // face 2, black drop shadow
#define PANEL_SIZE 8
#define PANEL_ALIGN 4  // centred both ways

int16_t DrawMessagePanel(LPSTR lpszText, HDC hdc, const RECT* lprcArea, RECT* lprcInner, int16_t fFill) {
  RECT rcText, rcExtent, rcPanel, rcDrawn;
  int16_t yAnchor, ring, l, t, r, b;
  HPEN hpenLight, hpenDark;

  SetTextColor(hdc, PANEL_TEXT_COLOUR);
  SetBkColor(hdc, PANEL_BK_COLOUR);
  rcText.left = (int16_t)(lprcArea->left + PANEL_TEXT_INSET);
  rcText.top = (int16_t)(lprcArea->top + PANEL_TEXT_INSET);
  rcText.right = (int16_t)(lprcArea->right - PANEL_TEXT_INSET);
  rcText.bottom = (int16_t)(lprcArea->bottom - PANEL_TEXT_INSET);
  DrawWrappedText(hdc, 0, 0, PANEL_STYLE, PANEL_SIZE, PANEL_ALIGN, lpszText, &rcText, &rcExtent, &yAnchor);
  // With the area's left edge at 0, text that fills its box starts at 38 and the panel at 18.
  rcPanel.left = (int16_t)(rcExtent.left - PANEL_MARGIN);
  rcPanel.top = (int16_t)(rcExtent.top - PANEL_MARGIN);
  rcPanel.right = (int16_t)(rcExtent.right + PANEL_MARGIN);
  rcPanel.bottom = (int16_t)(rcExtent.bottom + PANEL_MARGIN);
  if (fFill) FillRect(hdc, lprcArea, hbrBackground);
  ZoomRectFromCenter(hdc, GetStockObject(WHITE_BRUSH), &rcPanel);

  hpenLight = CreatePen(PS_SOLID, 1, BEVEL_LIGHT);
  hpenDark = CreatePen(PS_SOLID, 1, BEVEL_DARK);
  // Read only after the zoom, which may adjust rcPanel in place.
  l = rcPanel.left;
  t = rcPanel.top;
  r = rcPanel.right;
  b = rcPanel.bottom;
  for (ring = 0; ring < BEVEL_RINGS; ring++) {
    SelectObject(hdc, hpenLight);
    MoveTo(hdc, l, b);
    LineTo(hdc, l, t);
    // LineTo stops short of its end point, so r + 1 is needed to light the corner at r.
    LineTo(hdc, (int16_t)(r + 1), t);
    MoveTo(hdc, r, (int16_t)(t + 1));
    SelectObject(hdc, ring == 0 ? GetStockObject(BLACK_PEN) : hpenDark);
    LineTo(hdc, r, b);
    LineTo(hdc, l, b);
    l++;
    t++;
    r--;
    b--;
  }
  // A pen must not be deleted while it is selected.
  SelectObject(hdc, GetStockObject(BLACK_PEN));
  DeleteObject(hpenLight);
  DeleteObject(hpenDark);

  lprcInner->left = l;
  lprcInner->top = t;
  lprcInner->right = (int16_t)(r + 1);
  lprcInner->bottom = (int16_t)(b + 1);
  return DrawWrappedText(hdc, 1, 0, PANEL_STYLE, PANEL_SIZE, PANEL_ALIGN, lpszText, lprcInner, &rcDrawn, &yAnchor);
}
