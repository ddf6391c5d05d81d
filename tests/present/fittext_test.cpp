// Fitted text line: size choice, cutting, placement, effects.
#include "fixture.h"

namespace {

using FitTest = PresentTest;

// Marks the result fields the call leaves alone; no expected coordinate reaches this value.
constexpr int16_t kUntouched = 777;

// The size asked for is an upper limit that shrinks until the line fits. In the first case the box
// is 40 high, so size 5 (48) is too tall and size 4 (32) is taken; three characters of 16 then
// reach from 10 to 58. With only a bottom the line stands on it: 100 - 20 = 80.
TEST_F(FitTest, FitsSizeCutsAndPlaces) {
  struct Case {
    const char* what;
    RECT box;
    // Only the low seven bits of the size count, and values above 8 become 8. Align 1 and 4
    // centre, 8 goes right, 0 and 3 stay left: 16 pixels centred in 101 start at 85 / 2 = 42.
    BYTE size, align;
    // A text too wide even at size 0 is cut to a prefix strictly narrower than the box, so 18
    // pixels hold two characters of 6, not three. A text that fits whole may equal the width, as
    // "A" does in 6 pixels.
    const char* text;
    int16_t ret;
    RECT result;  // kUntouched where the call leaves the field alone
    // The chosen cell height less its internal leading, such as 32 - 4 = 28. It is -1 when the
    // call gives up before choosing a size.
    int16_t lastText;
  } cases[] = {
      {"height fit picks size 4", {10, 20, 200, 60}, 8, 0, "ABC", 1, {10, 20, 58, 52}, 28},
      {"height fits exactly", {10, 20, 200, 52}, 8, 0, "ABC", 1, {10, 20, 58, 52}, 28},
      {"width fit with only a top", {10, 20, 50, 0}, 8, 0, "ABC", 1, {10, 20, 49, 46}, 23},
      {"only a bottom", {10, 0, 300, 100}, 2, 0, "AB", 1, {10, 80, 30, 100}, 18},
      {"neither top nor bottom", {10, 0, 300, -4}, 2, 0, "AB", 1, {10, kUntouched, 30, kUntouched}, 18},
      {"centred", {0, 10, 101, 0}, 1, 4, "AB", 1, {42, 10, 58, 26}, 14},
      {"right", {0, 10, 100, 0}, 1, 8, "AB", 1, {84, 10, 100, 26}, 14},
      {"code 3 is left", {0, 10, 100, 0}, 1, 3, "AB", 1, {0, 10, 16, 26}, 14},
      {"stops at a carriage return", {0, 10, 300, 0}, 1, 0, "AB\rCDEF", 1, {0, 10, 16, 26}, 14},
      {"cut to the longest narrower prefix", {0, 10, 20, 0}, 0, 0, "ABCDEF", 1, {0, 10, 18, 23}, 12},
      {"a prefix exactly as wide is cut", {0, 10, 18, 0}, 0, 0, "ABCDEF", 1, {0, 10, 12, 23}, 12},
      {"cut and centred", {0, 10, 20, 0}, 0, 1, "ABCDEF", 1, {1, 10, 19, 23}, 12},
      {"six pixels hold one character", {0, 10, 6, 0}, 0, 0, "A", 1, {0, 10, 6, 23}, 12},
      {"nothing fits", {0, 10, 6, 0}, 0, 0, "AB", 0, {kUntouched, 10, kUntouched, 23}, 12},
      {"narrower than 6", {0, 10, 5, 0}, 0, 0, "A", 0, {kUntouched, kUntouched, kUntouched, kUntouched}, -1},
      {"lower than size 0", {0, 10, 100, 22}, 8, 0, "A", 0, {kUntouched, kUntouched, kUntouched, kUntouched}, -1},
      {"empty", {0, 10, 100, 0}, 8, 0, "", 0, {kUntouched, kUntouched, kUntouched, kUntouched}, -1},
      {"size 9 to 127 means 8", {0, 10, 640, 0}, 0x7F, 0, "A", 1, {0, 10, 56, 122}, 98},
      {"bit 7 of the size is ignored", {0, 10, 640, 0}, 0x81, 0, "A", 1, {0, 10, 8, 26}, 14},
  };
  for (const Case& c : cases) {
    RECT result{kUntouched, kUntouched, kUntouched, kUntouched};
    RECT box = c.box;
    EXPECT_EQ(DrawFittedText(hdc, 1, 0, 0, c.size, c.align, c.text, &box, &result), c.ret) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(GetLastTextHeight(), c.lastText) << c.what;
    EXPECT_EQ(box, c.box) << c.what << ": the box changed";
  }
  RECT result{};
  RECT box{0, 10, 100, 0};
  EXPECT_EQ(DrawFittedText(hdc, 1, 0, 0, 8, 0, nullptr, &box, &result), 0);
}

TEST_F(FitTest, DrawsAtTheCellAndLeavesTheBackgroundOpaque) {
  SetTextColor(hdc, kRed);
  RECT box{10, 20, 200, 60}, result{};
  ASSERT_EQ(DrawFittedText(hdc, 1, 0, 0, 8, 0, "AB", &box, &result), 1);
  // Size 4: blocks 15 wide at x 10 and 26, rows 20+4 .. 20+23.
  EXPECT_EQ(Painted(0, 0, 640, 480), 2 * 15 * 20);
  EXPECT_EQ(At(10, 24), kRed);
  EXPECT_EQ(At(24, 43), kRed);
  EXPECT_EQ(At(25, 30), kWhite);
  EXPECT_EQ(At(26, 30), kRed);
  EXPECT_EQ(GetBkMode(hdc), OPAQUE);
  // SelectObject returns the font selected before, so this both reads and replaces it.
  EXPECT_EQ(SelectObject(hdc, GetStockObject(SYSTEM_FONT)), FontSet.hFont[FONT_INDEX(0, 4)])
      << "the chosen font stays selected";
}

// Draw flag 0 still chooses the size and fills the result: 32 pixels centred in 190 start at 10 +
// 79 = 89. The effect in style 0x16 does not widen the rectangle.
TEST_F(FitTest, MeasuringDrawsNothingAndKeepsTheMode) {
  SetBkMode(hdc, TRANSPARENT);
  RECT box{10, 20, 200, 60}, result{};
  ASSERT_EQ(DrawFittedText(hdc, 0, 0, 0x16, 8, 4, "AB", &box, &result), 1);
  EXPECT_EQ(result, (RECT{89, 20, 121, 52}));
  EXPECT_EQ(Painted(0, 0, 640, 480), 0);
  EXPECT_EQ(GetBkMode(hdc), TRANSPARENT);
}

// The high four bits of the style pick the effect: 1 to 3 put one copy below right of the text, 5
// and 6 put copies to the right and below, and 5 adds a highlight above left. Size 0 gets none. On
// the white context a white copy and no copy look alike.
TEST_F(FitTest, EffectsDrawCopiesBeforeTheText) {
  constexpr COLORREF kGrey = RGB(128, 128, 128), kSilver = RGB(192, 192, 192);
  struct Case {
    BYTE style, size;
    COLORREF shadow, highlight;  // kWhite where there is none
  } cases[] = {
      {0x10, 4, kBlack, kWhite}, {0x20, 4, kGrey, kWhite},  {0x30, 4, kSilver, kWhite}, {0x16, 4, kBlack, kWhite},
      {0x50, 4, kGrey, kSilver}, {0x60, 4, kBlack, kWhite}, {0x70, 4, kWhite, kWhite},  {0x00, 4, kWhite, kWhite},
      {0x10, 0, kWhite, kWhite}, {0x50, 0, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    HDC dc = win16::CreateMemoryDC(200, 100, kWhite);
    SetTextColor(dc, kRed);
    RECT box{20, 20, 200, 0}, result{};
    ASSERT_EQ(DrawFittedText(dc, 1, 0, c.style, c.size, 0, "A", &box, &result), 1);
    const int l = 20, t = 20, adv = kAdvance[c.size], il = kLeading[c.size], asc = Ascent(c.size);
    EXPECT_EQ(GetPixel(dc, int16_t(l), int16_t(t + il)), kRed) << int(c.style);
    if (c.style >> 4 <= 4) {
      // The shadow's bottom right corner lies one pixel outside the text.
      EXPECT_EQ(GetPixel(dc, int16_t(l + adv - 1), int16_t(t + asc)), c.shadow) << int(c.style);
    } else {
      EXPECT_EQ(GetPixel(dc, int16_t(l - 1), int16_t(t + il - 1)), c.highlight) << int(c.style);
      // This pixel lies on the text's top row and the next one in its left column; a single copy
      // moved diagonally would miss both.
      EXPECT_EQ(GetPixel(dc, int16_t(l + adv - 1), int16_t(t + il)), c.shadow) << "right copy " << int(c.style);
      EXPECT_EQ(GetPixel(dc, int16_t(l), int16_t(t + asc)), c.shadow) << "lower copy " << int(c.style);
    }
    EXPECT_EQ(GetTextColor(dc), kRed) << "text colour restored";
    DeleteDC(dc);
  }
}

TEST_F(FitTest, ShadowDepthGrowsWithSize) {
  for (auto [size, depth] : {std::pair{1, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {8, 3}}) {
    HDC dc = win16::CreateMemoryDC(200, 200, kWhite);
    SetTextColor(dc, kRed);
    RECT box{20, 20, 200, 0}, result{};
    DrawFittedText(dc, 1, 0, 0x10, BYTE(size), 0, "A", &box, &result);
    // The last painted column and row of the character. For size 8 they are 74 and 103, so with
    // depth 3 the shadow ends at (77, 106).
    const int right = 20 + kAdvance[size] - 2, bottom = 20 + Ascent(size) - 1;
    EXPECT_EQ(GetPixel(dc, int16_t(right + depth), int16_t(bottom + depth)), kBlack) << size;
    EXPECT_EQ(GetPixel(dc, int16_t(right + depth + 1), int16_t(bottom + depth + 1)), kWhite) << size;
    DeleteDC(dc);
  }
}

// Stays outside the fixture because the fixed font makes all letters equally wide, which would
// hide a change of case. The third argument, 1, asks for capitals.
TEST(FitRealFonts, UpperCaseChangesOnlyAtoZ) {
  win16::SetFontMode(win16::FontMode::Real);
  win16::AttachScreen();
  CreateFontSet(0);
  HDC dc = win16::CreateMemoryDC(640, 100, kWhite);
  RECT box{0, 10, 640, 0}, result{};
  ASSERT_EQ(DrawFittedText(dc, 0, 1, 0, 4, 0, "wave \xe4", &box, &result), 1);
  SelectObject(dc, FontSet.hFont[FONT_INDEX(0, 4)]);
  EXPECT_EQ(result.right - result.left, LOWORD(GetTextExtent(dc, "WAVE \xe4", 6)));
  // Guards the check above, which would prove nothing if both spellings were equally wide.
  EXPECT_NE(LOWORD(GetTextExtent(dc, "WAVE \xe4", 6)), LOWORD(GetTextExtent(dc, "wave \xe4", 6)));
  // Longer than the working copy: cut there, never overrun.
  std::string longText(5000, 'a');
  EXPECT_EQ(DrawFittedText(dc, 1, 1, 0, 0, 0, longText.c_str(), &box, &result), 1);
  DeleteDC(dc);
  DeleteFontSet();
  win16::ResetFontMode();
}

}  // namespace
