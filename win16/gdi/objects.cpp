// GDI objects: the handle table, stock objects, brushes, pens and fonts,
// selection into contexts and deletion.
#include <cstring>
#include <map>

#include "gdi_internal.h"

namespace win16::gdi {
namespace {

// One handle space for objects and contexts; handles are even 16-bit values,
// never 0, handed out in rising order so that a stale handle is rarely reused.
std::map<uint16_t, GdiObject>& Objects() {
  // A map keeps its nodes in place, so pointers from GetObj and HeldObj survive later insertions
  // and end only when that object is erased.
  static std::map<uint16_t, GdiObject> objects;
  return objects;
}
std::map<uint16_t, std::unique_ptr<DeviceContext>>& Contexts() {
  static std::map<uint16_t, std::unique_ptr<DeviceContext>> contexts;
  return contexts;
}
uint16_t nextHandle = 0x0100;
HGDIOBJ stockHandles[17] = {};

// Tries each even value from 0x0100 to 0xFFFE at least once before giving up with 0, which callers
// take as "no handle free".
uint16_t AllocHandle() {
  for (int tries = 0; tries < 0x8000; ++tries) {
    uint16_t h = nextHandle;
    nextHandle = static_cast<uint16_t>(nextHandle + 2);
    // After 0xFFFE the sum wraps to 0, which this moves back to 0x0100.
    if (nextHandle < 0x0100) nextHandle = 0x0100;
    if (!Objects().count(h) && !Contexts().count(h)) return h;
  }
  return 0;
}

// Takes the object over; when no handle is free it is dropped and 0 returned.
HGDIOBJ AddObject(GdiObject obj) {
  uint16_t h = AllocHandle();
  if (h != 0) Objects().emplace(h, std::move(obj));
  return h;
}

LOGFONT MakeLogFont(int16_t height, int16_t weight, BYTE pitchFamily) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfQuality = PROOF_QUALITY;
  lf.lfPitchAndFamily = pitchFamily;
  return lf;
}

// The stock flag is what makes DeleteObject leave the object in the table.
void AddStock(int index, GdiObject obj) {
  obj.stock = true;
  stockHandles[index] = AddObject(std::move(obj));
}

}  // namespace

void EnsureStockObjects() {
  // The system font's slot doubles as the mark that the table is filled, so later calls cost one
  // test.
  if (stockHandles[SYSTEM_FONT] != 0) return;
  auto brush = [](COLORREF c, bool hollow) {
    GdiObject o;
    o.type = ObjType::Brush;
    o.colour = c;
    o.hollow = hollow;
    return o;
  };
  auto pen = [](COLORREF c, bool hollow) {
    GdiObject o;
    o.type = ObjType::Pen;
    o.colour = c;
    o.hollow = hollow;
    return o;
  };
  auto font = [](LOGFONT lf) {
    GdiObject o;
    o.type = ObjType::Font;
    o.lf = lf;
    return o;
  };
  AddStock(WHITE_BRUSH, brush(0xFFFFFF, false));
  AddStock(LTGRAY_BRUSH, brush(0xC0C0C0, false));
  AddStock(GRAY_BRUSH, brush(0x808080, false));
  AddStock(DKGRAY_BRUSH, brush(0x404040, false));
  AddStock(BLACK_BRUSH, brush(0x000000, false));
  AddStock(NULL_BRUSH, brush(0, true));
  AddStock(WHITE_PEN, pen(0xFFFFFF, false));
  AddStock(BLACK_PEN, pen(0x000000, false));
  AddStock(NULL_PEN, pen(0, true));
  // The system font of a VGA display: bold, proportional, sans-serif, 16-pixel cells.
  AddStock(SYSTEM_FONT, font(MakeLogFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS)));
  // Both slots name one object, so SetSystemFontHeight changes the device default font too.
  stockHandles[DEVICE_DEFAULT_FONT] = stockHandles[SYSTEM_FONT];
  AddStock(OEM_FIXED_FONT, font(MakeLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN)));
  AddStock(ANSI_FIXED_FONT, font(MakeLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN)));
  AddStock(ANSI_VAR_FONT, font(MakeLogFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS)));
  AddStock(SYSTEM_FIXED_FONT, font(MakeLogFont(16, FW_BOLD, FIXED_PITCH | FF_MODERN)));
}

// Hides objects whose deletion is pending, so a deleted handle cannot be selected again even while
// a context still holds it.
GdiObject* GetObj(HGDIOBJ h) {
  auto it = Objects().find(h);
  if (it == Objects().end() || it->second.deletePending) return nullptr;
  return &it->second;
}

// Unlike GetObj, also finds objects pending deletion: a context goes on drawing with a deleted
// pen, brush or font until it lets go of it.
GdiObject* HeldObj(HGDIOBJ h, ObjType type) {
  auto it = Objects().find(h);
  return it != Objects().end() && it->second.type == type ? &it->second : nullptr;
}

GdiObject* GetObjOf(HGDIOBJ h, ObjType type) {
  GdiObject* o = GetObj(h);
  return o && o->type == type ? o : nullptr;
}

DeviceContext* GetDCPtr(HDC h) {
  auto it = Contexts().find(h);
  return it == Contexts().end() ? nullptr : it->second.get();
}

void HoldObject(HGDIOBJ h) {
  auto it = Objects().find(h);
  if (it != Objects().end()) ++it->second.selectCount;
}

// Undoes one HoldObject. When the last hold goes, this completes a deletion that DeleteObject put
// off.
void DropObject(HGDIOBJ h) {
  auto it = Objects().find(h);
  if (it == Objects().end()) return;
  if (--it->second.selectCount <= 0 && it->second.deletePending) Objects().erase(it);
}

// Takes ownership of the context and returns 0, destroying it, if no handle is free. The three
// holds taken here are given back by SelectObject or FreeDC.
HDC NewDC(std::unique_ptr<DeviceContext> dc) {
  EnsureStockObjects();
  uint16_t h = AllocHandle();
  if (h == 0) return 0;
  dc->pen = stockHandles[BLACK_PEN];
  dc->brush = stockHandles[WHITE_BRUSH];
  dc->font = stockHandles[SYSTEM_FONT];
  HoldObject(dc->pen);
  HoldObject(dc->brush);
  HoldObject(dc->font);
  Contexts().emplace(h, std::move(dc));
  return h;
}

void FreeDC(HDC h) {
  auto it = Contexts().find(h);
  if (it == Contexts().end()) return;
  // The context is moved out first, because erasing the entry would destroy it before its three
  // handles could be dropped.
  std::unique_ptr<DeviceContext> dc = std::move(it->second);
  Contexts().erase(it);
  DropObject(dc->pen);
  DropObject(dc->brush);
  DropObject(dc->font);
}

// Builds the font on first use and caches it in its object until the font mode changes or
// SetSystemFontHeight resets it. A handle that is no font falls back to the system font. The
// pointer is borrowed from the object, so callers must not free it.
RealFont* Realise(HFONT h) {
  GdiObject* o = HeldObj(h, ObjType::Font);
  if (!o) {
    EnsureStockObjects();
    o = GetObjOf(stockHandles[SYSTEM_FONT], ObjType::Font);
  }
  FontMode mode = GetFontMode();
  if (!o->real || o->realMode != mode) {
    o->real = mode == FontMode::Fixed ? RealiseFixedFont(o->lf) : RealiseOutlineFont(o->lf);
    o->realMode = mode;
  }
  return o->real.get();
}

}  // namespace win16::gdi

namespace win16 {

void SetSystemFontHeight(int16_t height) {
  gdi::EnsureStockObjects();
  gdi::GdiObject* o = gdi::HeldObj(gdi::stockHandles[SYSTEM_FONT], gdi::ObjType::Font);
  // An unchanged height keeps the realised font. Otherwise the handle stays the same, so contexts
  // that have it selected pick up the new size.
  if (!o || o->lf.lfHeight == height) return;
  o->lf.lfHeight = height;
  o->real.reset();  // realised afresh at the next use
}

}  // namespace win16

using namespace win16::gdi;

HGDIOBJ GetStockObject(int16_t fnObject) {
  EnsureStockObjects();
  // An index in range that EnsureStockObjects does not fill gives 0 as well.
  if (fnObject < 0 || fnObject > SYSTEM_FIXED_FONT) return 0;
  return stockHandles[fnObject];
}

HBRUSH CreateSolidBrush(COLORREF clrref) {
  GdiObject o;
  o.type = ObjType::Brush;
  // Keeps the low 24 bits only: 0x02FF0000 is stored as 0xFF0000.
  o.colour = clrref & 0xFFFFFF;
  return AddObject(std::move(o));
}

HPEN CreatePen(int16_t fnPenStyle, int16_t nWidth, COLORREF clrref) {
  if (fnPenStyle < PS_SOLID || fnPenStyle > PS_INSIDEFRAME) return 0;
  GdiObject o;
  o.type = ObjType::Pen;
  o.colour = clrref & 0xFFFFFF;
  o.hollow = fnPenStyle == PS_NULL;
  // Styled pens are drawn solid; wide pens are square brushes along the line.
  o.penWidth = nWidth < 1 ? 1 : nWidth;
  return AddObject(std::move(o));
}

HFONT CreateFontIndirect(const LOGFONT* lplf) {
  if (!lplf) return 0;
  GdiObject o;
  o.type = ObjType::Font;
  o.lf = *lplf;
  // Ends a face name that fills the whole array without a terminator.
  o.lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  return AddObject(std::move(o));
}

HFONT CreateFont(int16_t nHeight, int16_t nWidth, int16_t nEscapement, int16_t nOrientation, int16_t fnWeight,
                 BYTE fbItalic, BYTE fbUnderline, BYTE fbStrikeOut, BYTE fbCharSet, BYTE fbOutputPrecision,
                 BYTE fbClipPrecision, BYTE fbQuality, BYTE fbPitchAndFamily, LPCSTR lpszFace) {
  LOGFONT lf{};
  lf.lfHeight = nHeight;
  lf.lfWidth = nWidth;
  lf.lfEscapement = nEscapement;
  lf.lfOrientation = nOrientation;
  lf.lfWeight = fnWeight;
  lf.lfItalic = fbItalic;
  lf.lfUnderline = fbUnderline;
  lf.lfStrikeOut = fbStrikeOut;
  lf.lfCharSet = fbCharSet;
  lf.lfOutPrecision = fbOutputPrecision;
  lf.lfClipPrecision = fbClipPrecision;
  lf.lfQuality = fbQuality;
  lf.lfPitchAndFamily = fbPitchAndFamily;
  // The structure starts zeroed, so a null face leaves the name empty and a long one, cut to
  // LF_FACESIZE - 1 characters, stays terminated.
  if (lpszFace) std::strncpy(lf.lfFaceName, lpszFace, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// The object's own type picks the slot it replaces. Returns the handle it displaced, or 0 with
// nothing changed if either handle is unknown or the object is pending deletion.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hgdiobj) {
  DeviceContext* dc = GetDCPtr(hdc);
  GdiObject* o = GetObj(hgdiobj);
  if (!dc || !o) return 0;
  HGDIOBJ* slot = o->type == ObjType::Brush ? &dc->brush : o->type == ObjType::Pen ? &dc->pen : &dc->font;
  HGDIOBJ previous = *slot;
  // Selecting the same object again must not touch its count, since the context holds it once.
  if (previous == hgdiobj) return previous;
  HoldObject(hgdiobj);
  *slot = hgdiobj;
  // If the previous object was pending deletion and this was its last hold, it is erased here and
  // the returned handle no longer finds anything.
  DropObject(previous);
  return previous;
}

// A selected object is only marked: with a pen held by one context, the first call returns TRUE, a
// second returns FALSE, and selecting another pen there erases it.
BOOL DeleteObject(HGDIOBJ hgdiobj) {
  auto it = Objects().find(hgdiobj);
  if (it == Objects().end() || it->second.deletePending) return FALSE;
  // Stock objects report success but stay.
  if (it->second.stock) return TRUE;
  if (it->second.selectCount > 0) {
    it->second.deletePending = true;
    return TRUE;
  }
  Objects().erase(it);
  return TRUE;
}
