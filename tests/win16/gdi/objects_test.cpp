// Stock objects, selection and deletion.
#include <gtest/gtest.h>

#include "win16host/screen.h"

namespace {

// Owns one memory context for a scope and deletes it in the destructor, so copying a Dc would
// delete the same handle twice. The default fill is white, which is what the drawing tests compare
// against.
struct Dc {
  HDC h;
  explicit Dc(int w = 32, int hgt = 32, COLORREF fill = 0xFFFFFF) : h(win16::CreateMemoryDC(w, hgt, fill)) {}
  ~Dc() { DeleteDC(h); }
};

TEST(GdiObjects, StockObjectsSurviveDeletion) {
  for (int16_t id : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN, BLACK_PEN,
                     NULL_PEN, SYSTEM_FONT, ANSI_VAR_FONT, SYSTEM_FIXED_FONT}) {
    HGDIOBJ h = GetStockObject(id);
    ASSERT_NE(h, 0) << id;
    EXPECT_EQ(GetStockObject(id), h);
    // Deleting a stock object reports success but leaves it alive; the SelectObject on a fresh
    // context below proves the handle still works.
    EXPECT_TRUE(DeleteObject(h));
    Dc dc;
    EXPECT_NE(SelectObject(dc.h, h), 0) << "stock object " << id << " no longer selectable";
  }
  // 9 is the gap between the pens and the fonts, -1 lies below the range and 17 above it.
  EXPECT_EQ(GetStockObject(9), 0);
  EXPECT_EQ(GetStockObject(-1), 0);
  EXPECT_EQ(GetStockObject(17), 0);
}

TEST(GdiObjects, SelectReturnsPreviousOfSameKind) {
  Dc dc;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  // The first selection of each kind hands back the default of that kind, so a brush never
  // displaces a pen.
  EXPECT_EQ(SelectObject(dc.h, red), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(SelectObject(dc.h, pen), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(dc.h, GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(SelectObject(dc.h, GetStockObject(WHITE_BRUSH)), red);
  EXPECT_EQ(SelectObject(dc.h, GetStockObject(BLACK_PEN)), pen);
  // Both objects were selected out just above, so these deletions take effect at once and a second
  // one finds no handle.
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(red)) << "second deletion of the same handle";
  EXPECT_EQ(SelectObject(dc.h, red), 0) << "deleted handle";
  EXPECT_EQ(SelectObject(dc.h, 0x7776), 0) << "never a handle";
  EXPECT_EQ(SelectObject(0x7776, GetStockObject(WHITE_BRUSH)), 0) << "not a context";
}

TEST(GdiObjects, DeletingSelectedObjectWaitsForTheContext) {
  Dc dc(8, 8);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  SelectObject(dc.h, pen);
  EXPECT_TRUE(DeleteObject(pen));
  // The context keeps drawing with it until it lets go.
  MoveTo(dc.h, 0, 0);
  // LineTo leaves out its end point, so this draws pixels 0 to 3 of row 0, and pixel 1 must be
  // blue.
  LineTo(dc.h, 4, 0);
  EXPECT_EQ(GetPixel(dc.h, 1, 0), RGB(0, 0, 255));
  // The context still draws with the pen, yet the handle is already dead to new selections.
  EXPECT_EQ(SelectObject(dc.h, pen), 0);
  // Selecting another pen lets go of the deleted one; deleting it again then fails.
  SelectObject(dc.h, GetStockObject(BLACK_PEN));
  EXPECT_FALSE(DeleteObject(pen));
}

TEST(GdiObjects, CreatePenRejectsUnknownStyles) {
  EXPECT_EQ(CreatePen(7, 1, 0), 0);
  EXPECT_EQ(CreatePen(-1, 1, 0), 0);
  HPEN null = CreatePen(PS_NULL, 1, 0);
  ASSERT_NE(null, 0);
  Dc dc(8, 8);
  SelectObject(dc.h, null);
  MoveTo(dc.h, 0, 0);
  // A null pen draws nothing, so the white fill shows through.
  LineTo(dc.h, 8, 0);
  EXPECT_EQ(GetPixel(dc.h, 3, 0), RGB(255, 255, 255));
  SelectObject(dc.h, GetStockObject(BLACK_PEN));
  DeleteObject(null);
}

TEST(GdiObjects, ContextDefaults) {
  Dc dc;
  EXPECT_EQ(GetTextColor(dc.h), RGB(0, 0, 0));
  EXPECT_EQ(GetBkColor(dc.h), RGB(255, 255, 255));
  EXPECT_EQ(GetBkMode(dc.h), OPAQUE);
  EXPECT_EQ(SetBkMode(dc.h, TRANSPARENT), OPAQUE);
  // An unknown mode returns 0 and leaves TRANSPARENT in force, as the next check shows.
  EXPECT_EQ(SetBkMode(dc.h, 3), 0);
  EXPECT_EQ(GetBkMode(dc.h), TRANSPARENT);
  EXPECT_EQ(SetTextColor(dc.h, RGB(1, 2, 3)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc.h), RGB(1, 2, 3));
  EXPECT_EQ(win16::CreateMemoryDC(0, 10), 0);
  EXPECT_EQ(win16::CreateMemoryDC(10, 5000), 0);
  EXPECT_FALSE(DeleteDC(0));
}

}  // namespace
