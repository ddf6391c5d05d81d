// Shared state of the GDI layer: pictures, objects and contexts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win16/gdi.h"
#include "win16host/screen.h"

namespace win16::gdi {

// A 24-bit picture, three bytes per pixel in R, G, B order, rows top down.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  Surface(int w, int h, COLORREF fill);
  void Put(int x, int y, COLORREF c);
  // The pixels l..r-1 of rows t..b-1, cut to the picture.
  void Fill(int l, int t, int r, int b, COLORREF c);
  COLORREF Get(int x, int y) const;
  // Mixes `c` into the pixel with coverage a (0-255).
  void Blend(int x, int y, COLORREF c, int a);
};

// A clip rectangle in picture coordinates, exclusive right and bottom.
struct Clip {
  int left, top, right, bottom;
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A font as realised for one mode: its metrics, per-character advances and drawing.
class RealFont {
 public:
  // What every font has alike: the code page's characters from the blank up,
  // drawn for a 96-dpi display.
  RealFont() {
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x80;
    tm.tmBreakChar = 0x20;
    tm.tmCharSet = ANSI_CHARSET;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
  }
  virtual ~RealFont() = default;
  TEXTMETRIC tm{};
  std::string description;
  virtual int Advance(uint8_t ch) = 0;
  // Draws n characters with the cell's top left corner at (x, y) in picture coordinates.
  virtual void Draw(Surface& s, const Clip& clip, int x, int y, const char* text, int n, COLORREF colour) = 0;
};

std::shared_ptr<RealFont> RealiseFixedFont(const LOGFONT& lf);
// Falls back to the fixed font when no face can be loaded.
std::shared_ptr<RealFont> RealiseOutlineFont(const LOGFONT& lf);

enum class ObjType { Brush, Pen, Font };

struct GdiObject {
  ObjType type = ObjType::Brush;
  bool stock = false;
  bool deletePending = false;  // DeleteObject came while a context still held it
  int selectCount = 0;         // contexts holding it
  // Brush and pen
  COLORREF colour = 0;
  bool hollow = false;  // NULL_BRUSH, PS_NULL
  int penWidth = 1;
  // Font
  LOGFONT lf{};
  std::shared_ptr<RealFont> real;
  FontMode realMode = FontMode::Real;
};

struct DeviceContext {
  Surface* surface = nullptr;
  std::unique_ptr<Surface> own;  // memory contexts
  bool screen = false;
  int originX = 0, originY = 0;
  Clip clip{0, 0, 0, 0};
  HPEN pen = 0;
  HBRUSH brush = 0;
  HFONT font = 0;
  COLORREF textColour = 0x000000;
  COLORREF bkColour = 0xFFFFFF;
  int16_t bkMode = OPAQUE;
  int curX = 0, curY = 0;
};

GdiObject* GetObj(HGDIOBJ h);
GdiObject* GetObjOf(HGDIOBJ h, ObjType type);
// Like GetObjOf, but also finds an object whose deletion waits for its contexts.
GdiObject* HeldObj(HGDIOBJ h, ObjType type);
DeviceContext* GetDCPtr(HDC h);
HDC NewDC(std::unique_ptr<DeviceContext> dc);
void FreeDC(HDC h);
// Context bookkeeping of selections: the context takes or drops its hold on an object.
void HoldObject(HGDIOBJ h);
void DropObject(HGDIOBJ h);
void EnsureStockObjects();
// The realised font of a font handle (realised now in the current mode if needed).
RealFont* Realise(HFONT h);

Surface& ScreenSurface();

// The font mode the open machine's [Display] Fonts= setting asks for.
FontMode MachineFontMode();

// Rectangle fill and pixel plotting in logical coordinates, clipped.
void FillLogical(DeviceContext& dc, int l, int t, int r, int b, COLORREF c);
void PlotLogical(DeviceContext& dc, int x, int y, COLORREF c);

// Windows code page 1252 to Unicode.
uint32_t AnsiToUnicode(uint8_t ch);

}  // namespace win16::gdi
