// Rectangle fills, pixels and lines on memory and screen contexts.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "win16host/screen.h"

namespace {

// Draws on small memory contexts and on the simulated screen, then reads pixels back to check
// exactly which were touched. The memory tests collect the painted positions by scanning a context
// that starts in one plain colour, so they can check counts as well as single points. The screen
// test works in window coordinates and compares them with absolute screen positions. The screen is
// shared state, so that test resets it before drawing.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The context is created and deleted with the object. A copy would delete the same handle a second
// time, so objects are not passed by value.
struct Dc {
  HDC h;
  explicit Dc(int w = 32, int hgt = 32, COLORREF fill = kWhite) : h(win16::CreateMemoryDC(w, hgt, fill)) {}
  ~Dc() { DeleteDC(h); }
  // A pixel counts as painted only if its colour differs from the background, so drawing in the
  // background colour goes unseen. The background has to be the fill the context was created with.
  std::set<std::pair<int, int>> Painted(COLORREF background = kWhite) const {
    int w, hgt;
    win16::GetDCSize(h, &w, &hgt);
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < hgt; ++y)
      for (int x = 0; x < w; ++x)
        if (GetPixel(h, int16_t(x), int16_t(y)) != background) out.insert({x, y});
    return out;
  }
};

TEST(GdiDrawing, FillRectExcludesRightAndBottom) {
  Dc dc(10, 10);
  HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  RECT rc{2, 3, 5, 7};
  EXPECT_EQ(FillRect(dc.h, &rc, brush), 1);
  auto painted = dc.Painted();
  EXPECT_EQ(painted.size(), 3u * 4u);
  EXPECT_TRUE(painted.count({2, 3}));
  EXPECT_TRUE(painted.count({4, 6}));
  EXPECT_FALSE(painted.count({5, 6}));
  EXPECT_FALSE(painted.count({4, 7}));
  EXPECT_EQ(GetPixel(dc.h, 2, 3), RGB(10, 20, 30));
  // Empty, inverted and off-picture rectangles paint nothing and do not fault.
  struct {
    RECT rc;
    size_t pixels;
  } clipped[] = {{{4, 4, 4, 8}, 0}, {{6, 6, 2, 2}, 0}, {{-100, -100, -50, -50}, 0}, {{-5, -5, 20000, 3}, 30}};
  for (const auto& c : clipped) {
    Dc other(10, 10);
    FillRect(other.h, &c.rc, brush);
    EXPECT_EQ(other.Painted().size(), c.pixels)
        << c.rc.left << "," << c.rc.top << "," << c.rc.right << "," << c.rc.bottom;
  }
  EXPECT_EQ(FillRect(dc.h, &rc, 0), 0);
  EXPECT_EQ(FillRect(dc.h, &rc, GetStockObject(BLACK_PEN)), 0) << "a pen is not a brush";
  DeleteObject(brush);
}

TEST(GdiDrawing, LineToLeavesTheEndPoint) {
  // A line draws as many pixels as the larger of its two distances: 0,0 to 9,3 gives 9. A line of
  // zero length draws none.
  struct Case {
    int x0, y0, x1, y1;
    size_t pixels;
  } cases[] = {
      {1, 1, 8, 1, 7}, {8, 1, 1, 1, 7},  // horizontal, both directions
      {2, 0, 2, 9, 9}, {2, 9, 2, 0, 9},  // vertical
      {0, 0, 5, 5, 5}, {5, 5, 0, 0, 5},  // diagonal
      {0, 0, 9, 3, 9}, {3, 3, 3, 3, 0},  // shallow; zero length
  };
  for (const Case& c : cases) {
    Dc dc(12, 12);
    MoveTo(dc.h, int16_t(c.x0), int16_t(c.y0));
    EXPECT_TRUE(LineTo(dc.h, int16_t(c.x1), int16_t(c.y1)));
    auto painted = dc.Painted();
    EXPECT_EQ(painted.size(), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    EXPECT_FALSE(painted.count({c.x1, c.y1})) << "end point drawn";
    if (c.pixels) {
      EXPECT_TRUE(painted.count({c.x0, c.y0})) << "start point missing";
    }
    // The position moves to the end point although that pixel is not drawn, so the next line can
    // start there. x is in the low word, y in the high word.
    EXPECT_EQ(GetCurrentPosition(dc.h), DWORD(MAKELONG(c.x1, c.y1)));
  }
}

TEST(GdiDrawing, ClosedOutlineCoversEveryCornerOnce) {
  // Four LineTo calls round a rectangle draw each edge pixel, corners included.
  Dc dc(20, 20);
  MoveTo(dc.h, 2, 3);
  LineTo(dc.h, 10, 3);
  LineTo(dc.h, 10, 8);
  LineTo(dc.h, 2, 8);
  LineTo(dc.h, 2, 3);
  auto painted = dc.Painted();
  // Each side starts on the pixel the one before left out, so the sides add up to 8 + 5 + 8 + 5 =
  // 26 with no gap.
  EXPECT_EQ(painted.size(), size_t(2 * 9 + 2 * 4));
  for (auto corner : {std::pair{2, 3}, {10, 3}, {10, 8}, {2, 8}}) EXPECT_TRUE(painted.count(corner));
  // MoveTo returns the previous position, here the corner where the outline closed.
  EXPECT_EQ(MoveTo(dc.h, 0, 0), DWORD(MAKELONG(2, 3)));
}

TEST(GdiDrawing, PenColourAndWidth) {
  Dc dc(12, 12);
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  SelectObject(dc.h, wide);
  MoveTo(dc.h, 2, 5);
  LineTo(dc.h, 9, 5);
  // Three pixels centred on row 5 cover rows 4 to 6, and row 7 stays white.
  EXPECT_EQ(GetPixel(dc.h, 3, 4), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc.h, 3, 6), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc.h, 3, 7), kWhite);
  // The pen has to be out of the context before it is deleted.
  SelectObject(dc.h, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
}

TEST(GdiDrawing, ScreenContextsTranslateAndClip) {
  win16::ResetScreen();
  RECT clip{100, 50, 110, 60};
  // Context coordinates start at screen 100,50, and the clip admits x 100 to 109 and y 50 to 59.
  HDC hdc = win16::CreateScreenDC(100, 50, clip);
  ASSERT_NE(hdc, 0);
  // On the screen this runs from 95,45 to 104,54; the clip removes everything left of 100 and
  // above 50.
  RECT rc{-5, -5, 5, 5};
  FillRect(hdc, &rc, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(win16::ScreenPixel(100, 50), kBlack);
  EXPECT_EQ(win16::ScreenPixel(104, 54), kBlack);
  EXPECT_NE(win16::ScreenPixel(99, 50), kBlack) << "drew outside the clip";
  EXPECT_NE(win16::ScreenPixel(105, 54), kBlack);
  EXPECT_EQ(GetPixel(hdc, 0, 0), kBlack);
  EXPECT_EQ(GetPixel(hdc, -1, 0), CLR_INVALID);
  // 9,9 is the last pixel inside the clip, screen 109,59. One column further is refused with
  // CLR_INVALID.
  EXPECT_EQ(SetPixel(hdc, 9, 9, RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(win16::ScreenPixel(109, 59), RGB(1, 2, 3));
  EXPECT_EQ(SetPixel(hdc, 10, 9, RGB(1, 2, 3)), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(hdc)) << "window contexts go back through ReleaseDC";
  EXPECT_TRUE(win16::ReleaseScreenDC(hdc));
  EXPECT_FALSE(win16::IsDC(hdc));
  EXPECT_EQ(win16::ScreenPixel(640, 0), CLR_INVALID);
}

TEST(GdiDrawing, RectangleOutlinesWithPenAndFillsWithBrush) {
  Dc dc(12, 12);
  SelectObject(dc.h, GetStockObject(GRAY_BRUSH));
  // Right and bottom are excluded, so the figure covers x 1 to 5 and y 1 to 4. No pen was
  // selected, so the outline comes from the context's default one.
  Rectangle(dc.h, 1, 1, 6, 5);
  EXPECT_EQ(GetPixel(dc.h, 1, 1), kBlack);
  EXPECT_EQ(GetPixel(dc.h, 5, 4), kBlack);
  EXPECT_EQ(GetPixel(dc.h, 2, 2), RGB(128, 128, 128));
  EXPECT_EQ(GetPixel(dc.h, 6, 4), kWhite);
  EXPECT_EQ(GetPixel(dc.h, 5, 5), kWhite);
}

}  // namespace
