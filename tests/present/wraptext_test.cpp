// Wrapped text block: lines as written, word wrapping, sizing, paging.
#include <string>

#include "fixture.h"

namespace {

using WrapTest = PresentTest;

struct Layout {
  int16_t lines;
  RECT result;
  int16_t anchor;
};

Layout Wrap(HDC hdc, BYTE draw, BYTE mode, BYTE size, BYTE align, std::string& text, RECT box, BYTE style = 0) {
  Layout out{};
  out.lines = DrawWrappedText(hdc, draw, mode, style, size, align, text.data(), &box, &out.result, &out.anchor);
  return out;
}

TEST_F(WrapTest, ShortLinesAreCentredBothWays) {
  std::string text = "ab\r\ncdef\r\ngh";
  Layout l = Wrap(hdc, 1, 0, 2, 4, text, {20, 40, 420, 440});
  // Size 2 (cells of 20): slack (400 - 60 - 1) / 2 = 169 above the block.
  EXPECT_EQ(l.lines, 3);
  EXPECT_EQ(l.result, (RECT{200, 209, 240, 269}));
  EXPECT_EQ(l.anchor, 209 + kLeading[2]);
  EXPECT_EQ(At(210, 209 + kLeading[2]), kBlack) << "first line, centred";
  EXPECT_EQ(At(200, 229 + kLeading[2]), kBlack) << "second line";
  EXPECT_EQ(At(239, 229 + kLeading[2]), kWhite) << "gap column of the last character";
  EXPECT_EQ(Painted(0, 0, 640, 209), 0);
  EXPECT_EQ(Painted(0, 269, 640, 480), 0);
}

TEST_F(WrapTest, VerticalAlignmentAndAnchor) {
  struct Case {
    BYTE size, align;
    int16_t top, anchor;
  } cases[] = {
      {2, 0, 40, 40 + 2},              // top
      {2, 7, 40 + 339, 40 + 339 + 2},  // bottom: the whole slack
      {4, 1, 40, 40 + 4},              // sizes up to 4: top plus leading
      {5, 0, 40, 40 + 48 / 2 - 16},    // from size 5: half a cell less the system font
      {8, 3, 40 + (400 - 3 * 112 - 1) / 2, 40 + (400 - 3 * 112 - 1) / 2 + 56 - 16},
  };
  for (const Case& c : cases) {
    std::string text = "a\r\nb\r\nc";
    HDC dc = win16::CreateMemoryDC(640, 480, kWhite);
    Layout l = Wrap(dc, 1, 0, c.size, c.align, text, {20, 40, 420, 440});
    EXPECT_EQ(l.result.top, c.top) << int(c.size) << "/" << int(c.align);
    EXPECT_EQ(l.anchor, c.anchor) << int(c.size) << "/" << int(c.align);
    DeleteDC(dc);
  }
}

TEST_F(WrapTest, ControlCharactersBecomeBlanksInTheCallersText) {
  std::string text =
      "a\tb\x01"
      "c\r\nd\ne";
  Wrap(hdc, 0, 0, 2, 0, text, {20, 40, 420, 440});
  EXPECT_EQ(text, "a b c\r\nd\ne");
  std::string narrow = "a\tb";
  Layout l = Wrap(hdc, 1, 0, 2, 0, narrow, {20, 40, 23, 440});
  EXPECT_EQ(l.lines, 0);
  EXPECT_EQ(l.result, (RECT{20, 40, 23, 440}));
  EXPECT_EQ(l.anchor, 40);
  EXPECT_EQ(narrow, "a\tb") << "a refused call leaves the text alone";
}

TEST_F(WrapTest, LineBreaksAsWritten) {
  struct Case {
    const char* text;
    int16_t lines;
    int16_t bottom;  // of the result: the last placed line's
  } cases[] = {
      {"one\r\n\r\ntwo", 3, 40 + 3 * 20},
      {"one\n\ntwo", 2, 40 + 2 * 20},
      {"one\r\r\r\ntwo", 3, 40 + 3 * 20},
      {"one\r\n", 1, 40 + 20},
      {"\r\none", 2, 40 + 2 * 20},
      {"", 0, 440},
      {"one\r\n\r\n\r\ntwo", 4, 40 + 4 * 20},  // two break characters at a time: two empty lines
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    Layout l = Wrap(hdc, 0, 0, 2, 0, text, {20, 40, 420, 440});
    EXPECT_EQ(l.lines, c.lines) << c.text;
    EXPECT_EQ(l.result.bottom, c.bottom) << c.text;
  }
}

TEST_F(WrapTest, WrapsAtBlanksAndShrinksForLongWords) {
  struct Case {
    const char* text;
    RECT box;
    BYTE size;
    int16_t lines, width, height;  // the result's extent
  } cases[] = {
      {"aaa bbb ccc ddd", {20, 40, 120, 440}, 2, 2, 70, 40},     // 7 characters of 10 fit 100
      {"aaa  bbb", {20, 40, 120, 440}, 2, 1, 80, 20},            // inner blanks stay
      {"aaa bbb\r\n\r\nccc", {20, 40, 120, 440}, 2, 3, 70, 60},  // a paragraph break keeps its empty line
      {"   aaa bbb ccc", {20, 40, 120, 440}, 2, 2, 100, 40},     // leading blanks of the text stay
      {"abcdefghijkl", {20, 40, 120, 440}, 2, 1, 96, 16},        // 120 wide at size 2: size 1
      {"abcdefgh ab", {20, 40, 50, 440}, 3, 2, 24, 26},          // at size 0 the word is cut when drawn
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    Layout l = Wrap(hdc, 1, 1, c.size, 0, text, c.box);
    EXPECT_EQ(l.lines, c.lines) << c.text;
    EXPECT_EQ(l.result.right - l.result.left, c.width) << c.text;
    EXPECT_EQ(l.result.bottom - l.result.top, c.height) << c.text;
  }
  std::string text = "a";
  Layout l = Wrap(hdc, 1, 1, 2, 0, text, {20, 40, 25, 440});
  EXPECT_EQ(l.lines, 0) << "one character wider than the box at size 0";
  EXPECT_EQ(l.result, (RECT{20, 40, 25, 440}));
}

// A line exactly as wide as the box fits: "aaaa bbbb" is 72 pixels at size 1.
TEST_F(WrapTest, ALineAsWideAsTheBoxFits) {
  struct Case {
    BYTE mode;
    int16_t width, lines, height;
  } cases[] = {{1, 72, 1, 16}, {1, 71, 2, 32}, {0, 72, 1, 16}, {0, 71, 1, 13}};
  for (const Case& c : cases) {
    std::string text = "aaaa bbbb";
    Layout l = Wrap(hdc, 0, c.mode, 1, 0, text, {20, 40, int16_t(20 + c.width), 440});
    EXPECT_EQ(l.lines, c.lines) << int(c.mode) << "/" << c.width;
    EXPECT_EQ(l.result.bottom - l.result.top, c.height) << int(c.mode) << "/" << c.width;
  }
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(size_t(i + 1), 'x') + (i + 1 < count ? "\r\n" : "");
  return text;
}

TEST_F(WrapTest, PagingStopsAtTheFloorAndShowsAPage) {
  // 20 lines of 1..20 characters in a box 200 high: requested size 8 stops at 3.
  for (int16_t first : {0, 10}) {
    std::string text = NumberedLines(20);
    BeginPagedText(first);
    Layout l = Wrap(hdc, 1, 0, 8, 0, text, {10, 10, 610, 210});
    int16_t shown = -1;
    EXPECT_EQ(EndPagedText(&shown), 1);
    EXPECT_EQ(l.lines, 20);
    EXPECT_EQ(shown, 7) << "7 cells of 26 fit 200";
    // The widest placed line is line first + 6, of first + 7 characters.
    EXPECT_EQ(l.result.right, 10 + 13 * (first + 7)) << first;
    EXPECT_EQ(l.result.bottom, 10 + 7 * 26);
    EXPECT_EQ(fTextContinues, 0);
    EXPECT_EQ(fPagingRequested, 0);
  }
  // Right-aligned, the block keeps the margin free.
  std::string text = NumberedLines(20);
  BeginPagedText(0);
  Layout l = Wrap(hdc, 0, 0, 8, 2, text, {10, 10, 610, 210});
  int16_t shown = 0;
  EndPagedText(&shown);
  EXPECT_EQ(l.result.right, 610 - PAGING_MARGIN);
  // Without paging the same text goes down to size 0.
  std::string unpaged = NumberedLines(20);
  l = Wrap(hdc, 0, 0, 8, 0, unpaged, {10, 10, 610, 210});
  EXPECT_EQ(l.result.bottom, 10 + 15 * 13);
}

TEST_F(WrapTest, PagingStartLineAppliesOnlyWhenTheTextContinues) {
  std::string text = NumberedLines(3);
  BeginPagedText(10);
  Layout l = Wrap(hdc, 1, 0, 2, 0, text, {10, 10, 610, 210});
  int16_t shown = 0;
  EXPECT_EQ(EndPagedText(&shown), 0);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(l.result, (RECT{10, 10, 40, 70}));
  // Only the first call after BeginPagedText is paged; measuring calls count too.
  BeginPagedText(0);
  std::string a = NumberedLines(3), b = NumberedLines(20);
  Wrap(hdc, 0, 0, 2, 0, a, {10, 10, 610, 210});
  Layout unpaged = Wrap(hdc, 0, 0, 8, 0, b, {10, 10, 610, 210});
  EXPECT_EQ(EndPagedText(&shown), 0);
  EXPECT_EQ(shown, 3 + 15);
  EXPECT_EQ(unpaged.result.bottom, 10 + 15 * 13);
}

TEST_F(WrapTest, MeasuringMatchesDrawing) {
  for (BYTE mode : {0, 1, 2}) {
    std::string t1 = "Several words that wrap;in;cells\r\nand a second line of text here\r\nthird", t2 = t1;
    BeginPagedText(1);
    Layout measured = Wrap(hdc, 0, mode, 8, 4, t1, {30, 30, 330, 130});
    int16_t m = 0, d = 0;
    int16_t mc = EndPagedText(&m);
    BeginPagedText(1);
    Layout drawn = Wrap(hdc, 1, mode, 8, 4, t2, {30, 30, 330, 130});
    int16_t dc = EndPagedText(&d);
    EXPECT_EQ(measured.lines, drawn.lines) << int(mode);
    EXPECT_EQ(measured.result, drawn.result) << int(mode);
    EXPECT_EQ(measured.anchor, drawn.anchor) << int(mode);
    EXPECT_EQ(m, d) << int(mode);
    EXPECT_EQ(mc, dc) << int(mode);
  }
}

TEST_F(WrapTest, WrappedPagingShrinksTextThatFillsSixBoxes) {
  // Box 80 high, requested size 4 (floor 3, cells of 26): 19 lines of 26 fill
  // 494 / 80 = 6 boxes, so size 2 (cells of 20) is used; 12 lines stay at 3.
  struct Case {
    int lines;
    int16_t placedHeight;
  } cases[] = {{19, 4 * 20}, {12, 3 * 26}};
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "x\r\n";
    BeginPagedText(0);
    Layout l = Wrap(hdc, 0, 1, 4, 0, text, {10, 10, 610, 90});
    int16_t shown = 0;
    EXPECT_EQ(EndPagedText(&shown), 1) << c.lines;
    EXPECT_EQ(l.result.bottom - l.result.top, c.placedHeight) << c.lines;
  }
}

// Paged text that continues keeps the paging margin free: wrapping then works
// to the box's width less 24, and lines as written must fit that width too.
TEST_F(WrapTest, PagedTextThatContinuesKeepsTheMarginWhenWrappingAndFitting) {
  // 30 words "aa" at size 1 (cells of 16, characters of 8) in a box 100 wide
  // and 50 high: four words (88 pixels) fit 100, but only three (64) fit 76.
  std::string words;
  for (int i = 0; i < 30; ++i) words += i ? " aa" : "aa";
  BeginPagedText(0);
  Layout l = Wrap(hdc, 1, 1, 2, 0, words, {10, 10, 110, 60});
  int16_t shown = 0;
  EXPECT_EQ(EndPagedText(&shown), 1);
  EXPECT_EQ(l.lines, 10);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(l.result.right, 10 + 64);
  // Lines as written: the widest of 20 lines (20 characters, 260 pixels at
  // size 3) fits 280 but not 256, so size 2 is used: 10 lines of 20 in 200.
  std::string lines = NumberedLines(20);
  BeginPagedText(0);
  l = Wrap(hdc, 1, 0, 8, 0, lines, {10, 10, 290, 210});
  EXPECT_EQ(EndPagedText(&shown), 1);
  EXPECT_EQ(shown, 10);
  EXPECT_EQ(GetLastTextHeight(), 20 - 2);
}

// The sizes wrapped paging settles on. At the paging floor it still goes
// smaller when three lines do not fit, and for six boxes of text only while
// the size is 2 or more.
TEST_F(WrapTest, WrappedPagingSizeRules) {
  struct Case {
    const char* why;
    BYTE size;
    int16_t height;  // of the box
    int lines;       // of "x"
    int16_t shown, placedHeight;
  } cases[] = {
      {"floor 3, but 3 x 26 > 70: size 2", 4, 70, 12, 3, 3 * 20},
      {"floor 1, 25 lines fill 8 boxes at size 1: no smaller", 2, 50, 25, 3, 3 * 16},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.lines; ++i) text += "x\r\n";
    BeginPagedText(0);
    Layout l = Wrap(hdc, 1, 1, c.size, 0, text, {10, 10, 610, int16_t(10 + c.height)});
    int16_t shown = 0;
    EXPECT_EQ(EndPagedText(&shown), 1) << c.why;
    EXPECT_EQ(shown, c.shown) << c.why;
    EXPECT_EQ(l.result.bottom - l.result.top, c.placedHeight) << c.why;
  }
}

TEST_F(WrapTest, OverLongTextIsCutAtTheBufferLimits) {
  std::string words;
  while (words.size() < 6000) words += "word ";
  for (BYTE mode : {0, 1, 2}) {
    std::string text = words;
    Layout l = Wrap(hdc, 1, mode, 0x88, 0, text, {0, 10, 640, 470});
    EXPECT_GT(l.lines, 0) << int(mode);
  }
  std::string many;
  for (int i = 0; i < 400; ++i) many += "x\r\n";
  Layout l = Wrap(hdc, 1, 0, 8, 0, many, {0, 10, 640, 470});
  EXPECT_EQ(l.lines, MAX_TEXT_LINES);
  std::string longLine(40000, 'y');
  l = Wrap(hdc, 1, 0, 8, 0, longLine, {0, 10, 640, 470});
  EXPECT_EQ(l.lines, 1);
  EXPECT_EQ(l.result.right, 636) << "cut to 106 characters of 6";
}

}  // namespace

namespace {

TEST(WrapRealFonts, CapitalsAreSetInTheCopyNotInTheCallersText) {
  win16::SetFontMode(win16::FontMode::Real);
  win16::AttachScreen();
  CreateFontSet(0);
  HDC dc = win16::CreateMemoryDC(640, 200, kWhite);
  for (BYTE mode : {0, 1, 2}) {
    std::string text = "wave\tit";
    RECT box{0, 10, 640, 190}, result{};
    int16_t anchor = 0;
    ASSERT_EQ(DrawWrappedText(dc, 0, mode, 0, 0x80 | 4, 0, text.data(), &box, &result, &anchor), 1);
    EXPECT_EQ(text, "wave it") << "only the tab changed in the caller's text";
    SelectObject(dc, FontSet.hFont[FONT_INDEX(0, 4)]);
    EXPECT_EQ(result.right - result.left, LOWORD(GetTextExtent(dc, "WAVE IT", 7))) << int(mode);
  }
  DeleteDC(dc);
  DeleteFontSet();
  win16::ResetFontMode();
}

}  // namespace
