// The font mapper (real faces) and the fixed test font; text output and extents.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "win16host/machine.h"
#include "win16host/screen.h"

namespace {

// Measures and draws text in two font modes: a fixed test font whose metrics and pixels can be
// predicted exactly, and real faces, for which only names, proportions and edges are checked.
// Fonts are made by one helper and measured on temporary contexts. The font mode is global, so the
// tests choose it first and reset it at the end. The last tests check how the machine's ini
// setting and the host-side setter decide the mode, and that the character range is the same in
// both.
struct Dc {
  HDC h;
  explicit Dc(int w = 64, int hgt = 32, COLORREF fill = RGB(255, 255, 255)) : h(win16::CreateMemoryDC(w, hgt, fill)) {}
  ~Dc() { DeleteDC(h); }
};

// No face name is given, so height, weight, slant and family are all the mapper has to go on.
HFONT MakeFont(int16_t height, int16_t weight, BYTE italic, BYTE pitchFamily) {
  return CreateFont(height, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    PROOF_QUALITY, pitchFamily, nullptr);
}

// The system font is selected again before returning, so the caller, who still owns the font, may
// delete it at once.
TEXTMETRIC MetricsOf(HFONT font) {
  Dc dc;
  SelectObject(dc.h, font);
  TEXTMETRIC tm{};
  EXPECT_TRUE(GetTextMetrics(dc.h, &tm));
  SelectObject(dc.h, GetStockObject(SYSTEM_FONT));
  return tm;
}

// Resetting in TearDown runs even when an assertion ends the test early, so the fixed mode does
// not reach later tests.
class FixedFonts : public ::testing::Test {
 protected:
  void SetUp() override { win16::SetFontMode(win16::FontMode::Fixed); }
  void TearDown() override { win16::ResetFontMode(); }
};

TEST_F(FixedFonts, MetricsFollowTheRequestedHeight) {
  // The rows follow simple fractions of the height: ascent is three quarters rounded to nearest
  // with halves up, internal leading an eighth and average width a half, both rounded down. Height
  // 26 gives 19.5, so 20, then 3 and 13, which leaves 6 for the descent.
  struct Row {
    int16_t height, ascent, internal, ave;
  } rows[] = {{13, 10, 1, 6},  {16, 12, 2, 8},  {20, 15, 2, 10},  {26, 20, 3, 13},  {32, 24, 4, 16},
              {48, 36, 6, 24}, {64, 48, 8, 32}, {88, 66, 11, 44}, {112, 84, 14, 56}};
  for (const Row& r : rows) {
    HFONT font = MakeFont(r.height, FW_BOLD, 1, VARIABLE_PITCH | FF_ROMAN);
    TEXTMETRIC tm = MetricsOf(font);
    EXPECT_EQ(tm.tmHeight, r.height);
    EXPECT_EQ(tm.tmAscent, r.ascent) << r.height;
    EXPECT_EQ(tm.tmDescent, r.height - r.ascent) << r.height;
    EXPECT_EQ(tm.tmInternalLeading, r.internal) << r.height;
    EXPECT_EQ(tm.tmExternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, r.ave) << r.height;
    Dc dc;
    SelectObject(dc.h, font);
    // Every character has the same width, so five of them at height 26 measure 65 by 26, width in
    // the low word.
    EXPECT_EQ(GetTextExtent(dc.h, "Hello", 5), DWORD(MAKELONG(5 * r.ave, r.height)));
    // This context lives until the end of the loop body, so the font must be taken out of it
    // before being deleted.
    SelectObject(dc.h, GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
  }
  EXPECT_EQ(MetricsOf(GetStockObject(SYSTEM_FONT)).tmHeight, 16);
  // A height of zero or below falls back to the system font's 16 pixels; -14 is not taken as a
  // character height here.
  EXPECT_EQ(MetricsOf(MakeFont(0, 0, 0, 0)).tmHeight, 16);
  EXPECT_EQ(MetricsOf(MakeFont(-14, 0, 0, 0)).tmHeight, 16);
}

TEST_F(FixedFonts, GlyphBlocksAtDocumentedPixels) {
  Dc dc(40, 20);
  // Without transparent mode the cells would be filled with the background colour as well.
  SetBkMode(dc.h, TRANSPARENT);
  SetTextColor(dc.h, RGB(255, 0, 0));
  ASSERT_TRUE(TextOut(dc.h, 3, 1, "A B", 3));
  // "A" at x 3..9, the blank draws nothing, "B" at 19..25; rows 1+2 .. 1+11.
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 20; ++y) {
      // Cells are 8 wide and blocks 7, which leaves column 10 empty after A. The blank takes 11 to
      // 18, so B starts at 19.
      bool inA = x >= 3 && x <= 9, inB = x >= 19 && x <= 25;
      bool expected = (inA || inB) && y >= 3 && y <= 12;
      ASSERT_EQ(GetPixel(dc.h, int16_t(x), int16_t(y)) == RGB(255, 0, 0), expected) << x << "," << y;
    }
}

TEST_F(FixedFonts, OpaqueModeFillsTheCells) {
  Dc dc(40, 20, RGB(0, 0, 255));
  // No mode is set, so the context's default, opaque, is what fills the cells. Two 8 by 16 cells
  // cover x 0 to 15 and y 0 to 15.
  SetBkColor(dc.h, RGB(0, 255, 0));
  TextOut(dc.h, 0, 0, "a ", 2);
  EXPECT_EQ(GetPixel(dc.h, 0, 0), RGB(0, 255, 0)) << "cell top, above the glyph";
  EXPECT_EQ(GetPixel(dc.h, 7, 5), RGB(0, 255, 0)) << "gap column";
  EXPECT_EQ(GetPixel(dc.h, 15, 15), RGB(0, 255, 0)) << "blank's cell, last row";
  EXPECT_EQ(GetPixel(dc.h, 16, 0), RGB(0, 0, 255)) << "right of the text";
  EXPECT_EQ(GetPixel(dc.h, 0, 16), RGB(0, 0, 255)) << "below the cell";
  EXPECT_EQ(GetPixel(dc.h, 2, 5), RGB(0, 0, 0));
  // With a count of zero the text pointer is not needed; with a count above zero a null pointer
  // makes the call fail.
  EXPECT_TRUE(TextOut(dc.h, 0, 0, nullptr, 0));
  EXPECT_FALSE(TextOut(dc.h, 0, 0, nullptr, 3));
}

TEST(RealFonts, SystemFontIsBoldSansWithSixteenPixelCells) {
  win16::SetFontMode(win16::FontMode::Real);
  HFONT system = GetStockObject(SYSTEM_FONT);
  TEXTMETRIC tm = MetricsOf(system);
  EXPECT_EQ(tm.tmHeight, 16);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, 16);
  EXPECT_GT(tm.tmInternalLeading, 0);
  // This bit is set for variable pitch, the opposite of what its usual constant name suggests.
  EXPECT_TRUE(tm.tmPitchAndFamily & 1) << "variable pitch";
  std::string face = win16::DescribeFont(system);
  EXPECT_NE(face.find("Sans"), std::string::npos) << face;
  EXPECT_NE(face.find("Bold"), std::string::npos) << face;
  win16::ResetFontMode();
}

TEST(RealFonts, RequestsMapToFamilyWeightAndSlant) {
  win16::SetFontMode(win16::FontMode::Real);
  // Family names are checked both ways, so a face containing both Sans and Serif would fail. The
  // last row asks for normal weight, which has no style word to look for: it repeats Serif and
  // forbids Bold instead.
  struct Case {
    int16_t weight;
    BYTE italic, pitchFamily;
    const char *family, *notFamily, *style;
  } cases[] = {
      {FW_SEMIBOLD, 0, VARIABLE_PITCH | FF_SWISS, "Sans", "Serif", "Bold"},
      {FW_BOLD, 1, VARIABLE_PITCH | FF_SWISS, "Sans", "Serif", "Oblique"},
      {FW_SEMIBOLD, 0, VARIABLE_PITCH | FF_ROMAN, "Serif", "Sans", "Bold"},
      {FW_BOLD, 1, VARIABLE_PITCH | FF_ROMAN, "Serif", "Sans", "Italic"},
      {FW_NORMAL, 0, DEFAULT_PITCH | FF_ROMAN, "Serif", "Bold", "Serif"},
  };
  for (const Case& c : cases) {
    HFONT font = MakeFont(26, c.weight, c.italic, c.pitchFamily);
    std::string face = win16::DescribeFont(font);
    EXPECT_NE(face.find(c.family), std::string::npos) << face;
    EXPECT_EQ(face.find(c.notFamily), std::string::npos) << face;
    EXPECT_NE(face.find(c.style), std::string::npos) << face;
    DeleteObject(font);
  }
  win16::ResetFontMode();
}

TEST(RealFonts, PositiveHeightIsTheRealisedCellAndTextIsAntialiased) {
  win16::SetFontMode(win16::FontMode::Real);
  int previousWidth = 0;
  for (int16_t h : {13, 16, 20, 26, 32, 48, 64, 88, 112}) {
    HFONT font = MakeFont(h, FW_BOLD, 0, FF_SWISS);
    TEXTMETRIC tm = MetricsOf(font);
    EXPECT_EQ(tm.tmHeight, h);
    // The width has to grow at every step, so two heights that shared one realised size would
    // fail.
    EXPECT_GT(tm.tmAveCharWidth, previousWidth) << h;
    previousWidth = tm.tmAveCharWidth;
    DeleteObject(font);
  }
  Dc dc(80, 40);
  HFONT font = MakeFont(32, FW_NORMAL, 0, FF_ROMAN);
  SelectObject(dc.h, font);
  SetBkMode(dc.h, TRANSPARENT);
  TextOut(dc.h, 2, 2, "Rag", 3);
  DWORD extent = GetTextExtent(dc.h, "Rag", 3);
  EXPECT_GT(LOWORD(extent), 20);
  EXPECT_EQ(HIWORD(extent), 32);
  // Black text on white leaves only those two colours if edges are hard; other pixels are blended
  // edges. The thresholds are low because the exact counts depend on the face.
  int black = 0, partial = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      COLORREF c = GetPixel(dc.h, int16_t(x), int16_t(y));
      if (c == RGB(0, 0, 0))
        ++black;
      else if (c != RGB(255, 255, 255))
        ++partial;
    }
  EXPECT_GT(black, 40);
  EXPECT_GT(partial, 20) << "edges should be antialiased";
  SelectObject(dc.h, GetStockObject(SYSTEM_FONT));
  DeleteObject(font);
  win16::ResetFontMode();
}

// Glyphs sit on the baseline, tmAscent below the top of the cell: a capital
// ends on the row above it, a descender goes below it and stays in the cell.
TEST(RealFonts, GlyphsSitOnTheBaseline) {
  win16::SetFontMode(win16::FontMode::Real);
  for (int16_t h : {16, 32, 64}) {
    // Height 16 uses the stock font, which is not the test's to delete; the check at the end of
    // the loop leaves it alone.
    HFONT font = h == 16 ? HFONT(GetStockObject(SYSTEM_FONT)) : MakeFont(h, FW_BOLD, 0, VARIABLE_PITCH | FF_SWISS);
    TEXTMETRIC tm = MetricsOf(font);
    // Rows holding ink (darker than mid-grey) of one character drawn at y = 5.
    auto inkRows = [&](const char* text) {
      Dc dc(160, 100);
      SelectObject(dc.h, font);
      SetBkMode(dc.h, TRANSPARENT);
      TextOut(dc.h, 5, 5, text, 1);
      SelectObject(dc.h, GetStockObject(SYSTEM_FONT));
      int first = -1, last = -1;
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x)
          if (GetRValue(GetPixel(dc.h, int16_t(x), int16_t(y))) < 128) {
            if (first < 0) first = y;
            last = y;
          }
      return std::pair<int, int>{first, last};
    };
    // The text starts at row 5, so this is the first row below the baseline; with an ascent of 12
    // it would be 17 and a capital would end on row 16.
    const int baseline = 5 + tm.tmAscent;
    auto [capTop, capBottom] = inkRows("H");
    EXPECT_EQ(capBottom, baseline - 1) << "H, height " << h;
    // One row of tolerance is allowed above the internal leading.
    EXPECT_GE(capTop, 5 + tm.tmInternalLeading - 1) << "H, height " << h;
    auto [gTop, gBottom] = inkRows("g");
    EXPECT_GT(gBottom, baseline) << "g, height " << h;
    EXPECT_LT(gBottom, 5 + tm.tmHeight) << "g, height " << h;
    if (h != 16) DeleteObject(font);
  }
  win16::ResetFontMode();
}

}  // namespace

namespace {

TEST(FontMode, MachineSettingChoosesTheFixedFont) {
  namespace fs = std::filesystem;
  // The setting is read without regard to case, and an empty value means real fonts.
  for (auto [setting, mode] : {std::pair{"fixed", win16::FontMode::Fixed},
                               {"FIXED", win16::FontMode::Fixed},
                               {"real", win16::FontMode::Real},
                               {"", win16::FontMode::Real}}) {
    fs::path dir = fs::path(HC_BINARY_DIR) / "fontmode_machine";
    fs::remove_all(dir);
    fs::create_directories(dir / "C");
    std::ofstream(dir / "machine.ini") << "[Display]\nFonts=" << setting << "\n";
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir, &error)) << error;
    // A mode set earlier by the host would hide the machine's setting, so it is dropped before the
    // mode is read.
    win16::ResetFontMode();
    EXPECT_EQ(win16::GetFontMode(), mode) << setting;
    HFONT font = MakeFont(20, FW_BOLD, 0, FF_SWISS);
    std::string face = win16::DescribeFont(font);
    EXPECT_EQ(face == "fixed 20", mode == win16::FontMode::Fixed) << face;
    // The host-side setter wins over the machine.
    win16::SetFontMode(win16::FontMode::Fixed);
    // The font was created before the mode changed, yet it is described as fixed, so the mode is
    // applied when a font is used, not when it is made.
    EXPECT_EQ(win16::DescribeFont(font), "fixed 20");
    win16::ResetFontMode();
    DeleteObject(font);
    win16::CloseMachine();
  }
  EXPECT_EQ(win16::GetFontMode(), win16::FontMode::Real) << "no machine: real fonts";
}

// Both kinds of font cover the code page alike.
TEST(FontMode, EveryFontHasTheCodePagesRange) {
  for (win16::FontMode mode : {win16::FontMode::Fixed, win16::FontMode::Real}) {
    // The mode is set before the font is made and measured, so each pass checks the same limits on
    // a different kind of font.
    win16::SetFontMode(mode);
    HFONT font = MakeFont(20, FW_NORMAL, 0, FF_SWISS);
    const TEXTMETRIC tm = MetricsOf(font);
    EXPECT_EQ(tm.tmFirstChar, 0x20);
    EXPECT_EQ(tm.tmLastChar, 0xFF);
    EXPECT_EQ(tm.tmDefaultChar, 0x80);
    EXPECT_EQ(tm.tmBreakChar, 0x20);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
    EXPECT_EQ(tm.tmDigitizedAspectX, 96);
    EXPECT_EQ(tm.tmDigitizedAspectY, 96);
    DeleteObject(font);
  }
  win16::ResetFontMode();
}

}  // namespace
