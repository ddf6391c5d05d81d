// Table text block: columns, gaps, alignment, sizing and paging.
#include <string>

#include "fixture.h"

namespace {

using TableTest = PresentTest;

struct Table {
  int16_t rows;
  RECT result;
  int16_t anchor;
};

Table Lay(HDC hdc, BYTE draw, BYTE size, BYTE align, std::string text, RECT box) {
  Table t{};
  t.rows = DrawWrappedText(hdc, draw, 2, 0, size, align, text.data(), &box, &t.result, &t.anchor);
  return t;
}

// Left edges of the black runs on one pixel row, from x0 up.
std::vector<int> RunStarts(HDC hdc, int y, int x0 = 0, int x1 = 640) {
  std::vector<int> starts;
  bool inside = false;
  for (int x = x0; x < x1; ++x) {
    bool black = GetPixel(hdc, int16_t(x), int16_t(y)) == kBlack;
    if (black && !inside) starts.push_back(x);
    inside = black;
  }
  return starts;
}

TEST_F(TableTest, EmptyTextIsOneRowWithNothingPlaced) {
  BeginPagedText(0);
  Table t = Lay(hdc, 1, 2, 0, "", {20, 40, 420, 440});
  int16_t placed = -1;
  EndPagedText(&placed);
  EXPECT_EQ(t.rows, 1);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(t.result, (RECT{420, 40, 20, 440}));
  EXPECT_EQ(t.anchor, 40);
  EXPECT_EQ(Painted(0, 0, 640, 480), 0);
}

TEST_F(TableTest, NarrowColumnsSpreadAcrossTheWidth) {
  // Size 1 (characters of 8): columns 9, 17 and 9 wide; gap (600 - 35) / 2 = 282.
  Table t = Lay(hdc, 1, 1, 0, "a;bb;c", {0, 10, 600, 200});
  EXPECT_EQ(t.rows, 1);
  EXPECT_EQ(t.result, (RECT{0, 10, 598, 200}));
  EXPECT_EQ(RunStarts(hdc, 10 + kLeading[1]), (std::vector<int>{0, 291, 299, 590}));
}

TEST_F(TableTest, ColumnsWithTwoDigitGapsReachingTheWidthShrink) {
  // At size 1: 35 + 2 x 24 = 83. A box 84 wide keeps size 1, 83 wide takes size 0.
  for (auto [width, glyph] : {std::pair{84, 16 - 2}, {83, 13 - 1}}) {
    HDC dc = win16::CreateMemoryDC(200, 100, kWhite);
    Lay(dc, 1, 1, 0, "a;bb;c", {0, 10, int16_t(width), 90});
    EXPECT_EQ(GetLastTextHeight(), glyph) << width;
    DeleteDC(dc);
  }
}

TEST_F(TableTest, OtherColumnsTakeTheAlignmentTheFirstStaysLeft) {
  // Size 1: columns 25, 17, 25 wide; gap (400 - 67) / 2 = 166.
  Table t = Lay(hdc, 1, 1, 2, "a;bb;c\r\nccc;d;eee", {0, 10, 400, 200});
  EXPECT_EQ(t.rows, 2);
  const int row1 = 10 + kLeading[1], row2 = 26 + kLeading[1];
  EXPECT_EQ(RunStarts(hdc, row1), (std::vector<int>{0, 191 + 17 - 16, 199 + 17 - 16, 374 + 25 - 8}));
  EXPECT_EQ(RunStarts(hdc, row2),
            (std::vector<int>{0, 8, 16, 191 + 17 - 8, 374 + 25 - 24, 382 + 25 - 24, 390 + 25 - 24}));
  EXPECT_EQ(t.result.right, 374 + 25);
}

// A right-aligned cell ends at its column's right edge but never beyond the
// block. 22 cells at size 0 in a box 320 wide: columns 7 wide with the
// three-blank gap of 18, so columns 0 to 12 fit and columns 13 to 19 (column
// 19 taking the twentieth to twenty-second cells) lie past the block, where
// the picture would show them and nothing is drawn.
TEST_F(TableTest, RightBoundsStopAtTheBlock) {
  std::string row;
  for (int i = 0; i < 22; ++i) row += std::string(i == 0 ? "a" : ";a");
  Table t = Lay(hdc, 1, 0, 2, row, {0, 10, 320, 200});
  EXPECT_EQ(t.rows, 1);
  EXPECT_EQ(Painted(320, 0, 640, 480), 0);
  EXPECT_LE(t.result.right, 320);
  EXPECT_EQ(RunStarts(hdc, 10 + kLeading[0]),
            (std::vector<int>{0, 26, 51, 76, 101, 126, 151, 176, 201, 226, 251, 276, 301}));
}

// At size 0 a table wider than the box keeps at least three blanks (18
// pixels) between its columns: columns 61 wide, the second one at 61 + 18.
TEST_F(TableTest, ColumnsKeepAThreeBlankGap) {
  Lay(hdc, 1, 0, 0, "aaaaaaaaaa;bbbbbbbbbb", {0, 10, 100, 200});
  EXPECT_EQ(RunStarts(hdc, 10 + kLeading[0], 60, 100), (std::vector<int>{79, 85, 91}));
}

TEST_F(TableTest, CellsBeyondTwentyShareTheLastColumn) {
  // 22 cells in the first row: 19 columns take part in the spacing, and the
  // second row's cells still land in their columns.
  std::string row1;
  for (int i = 0; i < 22; ++i) row1 += std::string(i == 0 ? "a" : ";a");
  Table t = Lay(hdc, 1, 0, 0, row1 + "\r\nb;c", {0, 10, 640, 200});
  EXPECT_EQ(t.rows, 2);
  const int gap = (640 - 19 * 7) / 18;  // columns of 6 + 1
  EXPECT_EQ(RunStarts(hdc, 23 + kLeading[0]), (std::vector<int>{0, 7 + gap}));
  EXPECT_EQ(RunStarts(hdc, 10 + kLeading[0]).size(), 19u) << "column 19 lies beyond the block";
}

TEST_F(TableTest, SemicolonsAndEmptyCells) {
  Table t = Lay(hdc, 1, 1, 0, "a;;c;\r\n;b", {0, 10, 600, 200});
  EXPECT_EQ(t.rows, 2);
  // Columns 9, 9 (the second row's "b"), 9; gap (600 - 27) / 2 = 286.
  EXPECT_EQ(RunStarts(hdc, 10 + kLeading[1]), (std::vector<int>{0, 590}));
  EXPECT_EQ(RunStarts(hdc, 26 + kLeading[1]), (std::vector<int>{295}));
  EXPECT_EQ(t.result.left, 0);
}

TEST_F(TableTest, TrailingCarriageReturnCountsARowNotPlaced) {
  BeginPagedText(0);
  Table t = Lay(hdc, 0, 1, 0, "a\r\nb\r\n", {0, 10, 600, 200});
  int16_t placed = 0;
  EndPagedText(&placed);
  EXPECT_EQ(t.rows, 3);
  EXPECT_EQ(placed, 2);
  // A line feed without a carriage return separates cells and the layout moves on.
  t = Lay(hdc, 1, 1, 0, "a\nb;c\r\nd", {0, 100, 600, 300});
  EXPECT_EQ(t.rows, 2);
  // Three columns 9 wide, gap (600 - 27) / 2 = 286.
  EXPECT_EQ(RunStarts(hdc, 100 + kLeading[1]), (std::vector<int>{0, 295, 590}));
  EXPECT_EQ(RunStarts(hdc, 116 + kLeading[1]), (std::vector<int>{0}));
}

TEST_F(TableTest, HeightFitAndVerticalAlignment) {
  // Three rows in 100 pixels: size 8 down to size 4 (cells of 32); bottom alignment.
  Table t = Lay(hdc, 1, 8, 6, "a\r\nb\r\nc", {0, 10, 600, 110});
  EXPECT_EQ(t.result.top, 10 + (100 - 96 - 1));
  EXPECT_EQ(GetLastTextHeight(), 32 - 4);
  EXPECT_EQ(t.anchor, 10) << "the anchor stays the box's top";
}

TEST_F(TableTest, PagingStopsAtTheFloorSkipsRowsAndKeepsTheMargin) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += std::string(size_t(i + 1), 'r') + ";x\r\n";
  text.resize(text.size() - 2);
  for (int16_t first : {0, 5}) {
    HDC dc = win16::CreateMemoryDC(640, 480, kWhite);
    BeginPagedText(first);
    Table t = Lay(dc, 1, 8, 2, text, {0, 10, 640, 110});
    int16_t placed = 0;
    EXPECT_EQ(EndPagedText(&placed), 1);
    EXPECT_EQ(t.rows, 20);
    EXPECT_EQ(placed, 3) << "three cells of 26 in 100";
    EXPECT_EQ(GetLastTextHeight(), 26 - 3);
    EXPECT_EQ(t.result.right, 640 - PAGING_MARGIN) << "the right-aligned column ends at the margin";
    // The first placed row's first cell has first + 1 characters of 13.
    std::vector<int> starts = RunStarts(dc, 10 + 3, 0, 320);
    EXPECT_EQ(starts.size(), size_t(first + 1)) << first;
    DeleteDC(dc);
  }
}

TEST_F(TableTest, PagingRaisesSizeOneToTwoWhenThreeRowsFit) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "a;b\r\n";
  BeginPagedText(0);
  Table t = Lay(hdc, 1, 2, 0, text, {0, 10, 600, 71});
  int16_t placed = 0;
  EndPagedText(&placed);
  EXPECT_EQ(GetLastTextHeight(), 20 - 2);
  EXPECT_EQ(placed, 3);
  (void)t;
}

// The size a paged table that continues settles on: at the floor only once
// three rows fit, and raised from 1 to 2 only for a request of 2 or more when
// three rows of size 2 fit with room to spare.
TEST_F(TableTest, PagedHeightRules) {
  struct Case {
    const char* why;
    BYTE size;
    int16_t height;
    int16_t placed, glyph;
  } cases[] = {
      {"floor 3, but 3 x 26 > 70: size 2", 4, 70, 3, 20 - 2},
      {"requested 1: stays 1", 1, 70, 4, 16 - 2},
      {"3 x 20 = 60 is no room to spare: stays 1", 2, 60, 3, 16 - 2},
  };
  std::string text;
  for (int i = 0; i < 10; ++i) text += "a;b\r\n";
  for (const Case& c : cases) {
    BeginPagedText(0);
    Lay(hdc, 0, c.size, 0, text, {0, 10, 600, int16_t(10 + c.height)});
    int16_t placed = 0;
    EXPECT_EQ(EndPagedText(&placed), 1) << c.why;
    EXPECT_EQ(placed, c.placed) << c.why;
    EXPECT_EQ(GetLastTextHeight(), c.glyph) << c.why;
  }
}

// A table that continues is measured against the box's width less the
// paging margin: 53 + 39 + 53 = 145 pixels at size 3 fit 160 but not 136.
TEST_F(TableTest, PagedTableIsMeasuredWithinTheMargin) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "aaaa;bbbb\r\n";
  BeginPagedText(0);
  Lay(hdc, 0, 4, 0, text, {0, 10, 160, 110});
  int16_t placed = 0;
  EXPECT_EQ(EndPagedText(&placed), 1);
  EXPECT_EQ(GetLastTextHeight(), 20 - 2);
  EXPECT_EQ(placed, 5);
}

}  // namespace
