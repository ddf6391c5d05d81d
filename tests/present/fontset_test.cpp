// The font set: heights scaled from the system font, measured metrics, lifecycle.
#include "fixture.h"

namespace {

using FontSetTest = PresentTest;

TEST_F(FontSetTest, MeasuresEveryFaceAndSize) {
  ASSERT_EQ(fFontSetCreated, 1);
  EXPECT_EQ(GetSystemFontHeight(), 16);
  // Size 1 is the system font's own height, so this entry borrows the stock font instead of
  // creating one.
  EXPECT_EQ(FontSet.hFont[FONT_INDEX(0, 1)], GetStockObject(SYSTEM_FONT));
  for (int face = 0; face < FONT_FACES; ++face)
    for (int size = 0; size < FONT_SIZES; ++size) {
      int i = FONT_INDEX(face, size);
      ASSERT_NE(FontSet.hFont[i], 0);
      EXPECT_EQ(FontSet.cyCell[i], kCell[size]) << face << "/" << size;
      EXPECT_EQ(FontSet.cxAveChar[i], kAdvance[size]) << face << "/" << size;
      EXPECT_EQ(FontSet.cyLeading[i], kLeading[size]) << face << "/" << size;
      // The other faces also have a size 1 of the same height, but each needs a font of its own.
      if (i != FONT_INDEX(0, 1)) {
        EXPECT_NE(FontSet.hFont[i], GetStockObject(SYSTEM_FONT));
      }
    }
}

// The sizes scale with whatever the system font is: 5h/6, h, 5h/4, 5h/3, 2h,
// 3h, 4h, 11h/2 and 7h, each division truncated.
TEST_F(FontSetTest, HeightsFollowAnotherSystemFont) {
  struct Case {
    int16_t h;
    int16_t cells[FONT_SIZES];
  } cases[] = {{20, {16, 20, 25, 33, 40, 60, 80, 110, 140}}, {13, {10, 13, 16, 21, 26, 39, 52, 71, 91}}};
  for (const Case& c : cases) {
    // CreateFontSet changes nothing while a set exists, so the old one must go first.
    DeleteFontSet();
    win16::SetSystemFontHeight(c.h);
    CreateFontSet(0);
    // Put back before the checks, so GetSystemFontHeight must report the height the set was built
    // from, not the current one. Height 13 shows the truncation: 65 / 6 = 10 and 143 / 2 = 71.
    win16::SetSystemFontHeight(16);
    EXPECT_EQ(GetSystemFontHeight(), c.h);
    for (int face = 0; face < FONT_FACES; ++face)
      for (int size = 0; size < FONT_SIZES; ++size)
        EXPECT_EQ(FontSet.cyCell[FONT_INDEX(face, size)], c.cells[size]) << "h " << c.h << ", " << face << "/" << size;
  }
}

TEST_F(FontSetTest, FacesAskForTheirFamilyWeightAndSlant) {
  struct Face {
    BYTE family;
    int16_t weight;
    BYTE italic;
  } faces[FONT_FACES] = {{FF_SWISS, FW_SEMIBOLD, 0}, {FF_SWISS, FW_BOLD, 0}, {FF_SWISS, FW_BOLD, 1},
                         {FF_ROMAN, FW_SEMIBOLD, 0}, {FF_ROMAN, FW_BOLD, 0}, {FF_ROMAN, FW_BOLD, 1}};
  for (int face = 0; face < FONT_FACES; ++face)
    for (int size : {0, 8}) {
      TEXTMETRIC tm{};
      SelectObject(hdc, FontSet.hFont[FONT_INDEX(face, size)]);
      ASSERT_TRUE(GetTextMetrics(hdc, &tm));
      // The high four bits hold the family; the low four describe the pitch and are masked out.
      EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, faces[face].family) << face << "/" << size;
      EXPECT_EQ(tm.tmWeight, faces[face].weight) << face << "/" << size;
      EXPECT_EQ(tm.tmItalic, faces[face].italic) << face << "/" << size;
    }
}

TEST_F(FontSetTest, SecondCreateChangesNothing) {
  // Handles are compared as well as heights, since a rebuilt set could measure the same with new
  // fonts.
  FONTSET before = FontSet;
  EXPECT_EQ(CreateFontSet(0), 0);
  for (int i = 0; i < FONT_FACES * FONT_SIZES; ++i) {
    EXPECT_EQ(FontSet.hFont[i], before.hFont[i]);
    EXPECT_EQ(FontSet.cyCell[i], before.cyCell[i]);
  }
}

// Entry (face 0, size 1) is never deleted. The stock font it holds would
// survive a deletion anyway, so a font the test owns stands in for it here.
TEST_F(FontSetTest, DeleteKeepsTheStockFontAndReleasesTheRest) {
  HFONT standIn = CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, FF_SWISS, nullptr);
  FontSet.hFont[FONT_INDEX(0, 1)] = standIn;
  // Taken after the swap, so it includes the test's own font and keeps the handles for probing
  // once the set is deleted.
  FONTSET before = FontSet;
  DeleteFontSet();
  EXPECT_EQ(fFontSetCreated, 0);
  for (int i = 0; i < FONT_FACES * FONT_SIZES; ++i) {
    // Selecting a deleted font fails and returns 0, while a live one returns the font selected
    // before.
    HGDIOBJ old = SelectObject(hdc, before.hFont[i]);
    if (i == FONT_INDEX(0, 1)) {
      EXPECT_NE(old, 0) << "entry (0, 1) was deleted";
    } else {
      EXPECT_EQ(old, 0) << "font " << i << " is still alive";
    }
  }
  // The failed selections left the test's own font in the context, and it must be deselected
  // before it is deleted.
  SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  EXPECT_TRUE(DeleteObject(standIn));
  DeleteFontSet();  // absent: changes nothing
  EXPECT_EQ(fFontSetCreated, 0);
}

// With no device context for the window nothing can be measured. The call returns 0, yet the set
// counts as created, so it still has to be deleted before another can be made.
TEST_F(FontSetTest, WindowWithoutAContextLeavesZeroMetrics) {
  DeleteFontSet();
  EXPECT_EQ(CreateFontSet(HWND(0x7777)), 0);
  EXPECT_EQ(fFontSetCreated, 1);
  EXPECT_EQ(GetSystemFontHeight(), 0);
  for (int i = 0; i < FONT_FACES * FONT_SIZES; ++i) {
    EXPECT_EQ(FontSet.cyCell[i], 0) << i;
    EXPECT_EQ(FontSet.cxAveChar[i], 0) << i;
    EXPECT_EQ(FontSet.cyLeading[i], 0) << i;
  }
  // The text operations still run on such a set.
  std::string text = "some words\r\nto wrap";
  RECT box{10, 10, 200, 100}, result{};
  int16_t anchor = 0;
  // The check is that each layout mode returns at all when cells have no height or width.
  for (BYTE mode : {0, 1, 2}) DrawWrappedText(hdc, 1, mode, 0, 8, 4, text.data(), &box, &result, &anchor);
}

TEST_F(FontSetTest, LastTextHeightIsMinusOneAfterAnEarlyFailure) {
  RECT box{10, 10, 300, 0}, result{};
  ASSERT_EQ(DrawFittedText(hdc, 1, 0, 0, 8, 0, "Abc", &box, &result), 1);
  EXPECT_EQ(GetLastTextHeight(), kCell[8] - kLeading[8]);
  EXPECT_EQ(DrawFittedText(hdc, 1, 0, 0, 8, 0, "", &box, &result), 0);
  EXPECT_EQ(GetLastTextHeight(), -1);
  RECT narrow{10, 10, 15, 0};
  // Brings the height back to 98, so the -1 below must come from the narrow box and not from the
  // empty text above. That box is 5 pixels wide, and anything under 6 is refused.
  DrawFittedText(hdc, 1, 0, 0, 8, 0, "Abc", &box, &result);
  EXPECT_EQ(DrawFittedText(hdc, 1, 0, 0, 8, 0, "Abc", &narrow, &result), 0);
  EXPECT_EQ(GetLastTextHeight(), -1);
}

// The fixture would switch to the fixed font, so this test does its own setup and cleanup. The
// system font is 16 high here too, so the same table of heights applies.
TEST(RealFontSet, HeightsFollowTheSystemFont) {
  win16::SetFontMode(win16::FontMode::Real);
  win16::AttachScreen();
  CreateFontSet(0);
  EXPECT_EQ(GetSystemFontHeight(), 16);
  for (int face = 0; face < FONT_FACES; ++face)
    for (int size = 0; size < FONT_SIZES; ++size)
      EXPECT_EQ(FontSet.cyCell[FONT_INDEX(face, size)], kCell[size]) << face << "/" << size;
  // Serif faces are not the sans faces, italic faces are not upright.
  EXPECT_NE(win16::DescribeFont(FontSet.hFont[FONT_INDEX(3, 4)]), win16::DescribeFont(FontSet.hFont[FONT_INDEX(0, 4)]));
  EXPECT_NE(win16::DescribeFont(FontSet.hFont[FONT_INDEX(2, 4)]), win16::DescribeFont(FontSet.hFont[FONT_INDEX(1, 4)]));
  DeleteFontSet();
  win16::ResetFontMode();
}

}  // namespace
