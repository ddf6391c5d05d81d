// Bevelled message panel: placement, bevel rings, inner rectangle, text.
#include "fixture.h"
#include "win16host/machine.h"

namespace {

// The blue context keeps untouched pixels apart from the white panel, its silver upper left bevel
// and its dark lower right one.
constexpr COLORREF kSilver = RGB(192, 192, 192), kDark = RGB(127, 127, 127), kBlue = RGB(0, 0, 255);

class PanelTest : public PresentTest {
 protected:
  void SetUp() override {
    // The base goes first because it makes the fonts and a white context. The blue context
    // replaces that one in hdc, where the base's TearDown finds and deletes it.
    PresentTest::SetUp();
    win16::SetClockStep(5);
    hbrBackground = CreateSolidBrush(RGB(127, 127, 127));
    DeleteDC(hdc);
    hdc = win16::CreateMemoryDC(640, 480, kBlue);
  }
  void TearDown() override {
    DeleteObject(hbrBackground);
    ResetInstallerState();
    win16::SetClockStep(0);
    PresentTest::TearDown();
  }
};

TEST_F(PanelTest, OneLineMessage) {
  char text[] = "HELLO";
  RECT area{0, 0, 640, 480}, inner{};
  ASSERT_EQ(DrawMessagePanel(text, hdc, &area, &inner, 0), 1);
  // Size 8: the line is 280 x 112 at (180, 183); the panel 40 larger each way.
  const RECT panel{160, 163, 480, 315};
  // The rings cover columns 160 to 167 on the left and 473 to 480 on the right. The panel's right
  // edge is itself painted while inner.right is exclusive, hence 7 and not 8.
  EXPECT_EQ(inner, (RECT{168, 171, 473, 308})) << "8 in on the left and top, 7 on the right and bottom";
  EXPECT_EQ(At(panel.left - 1, 200), kBlue) << "fill flag 0 leaves the area";
  EXPECT_EQ(At(5, 5), kBlue);
  for (int ring = 0; ring < 8; ++ring) {
    EXPECT_EQ(At(panel.left + ring, 200), kSilver) << "left, ring " << ring;
    EXPECT_EQ(At(300, panel.top + ring), kSilver) << "top, ring " << ring;
    COLORREF dark = ring == 0 ? kBlack : kDark;
    EXPECT_EQ(At(panel.right - ring, 200), dark) << "right, ring " << ring;
    EXPECT_EQ(At(300, panel.bottom - ring), dark) << "bottom, ring " << ring;
  }
  EXPECT_EQ(At(panel.right, panel.top), kSilver) << "top right corner";
  EXPECT_EQ(At(panel.left, panel.bottom), kSilver) << "bottom left corner";
  EXPECT_EQ(At(inner.left, inner.top), kWhite);
  EXPECT_EQ(At(inner.right - 1, inner.bottom - 1), kWhite);
  // Red text with a black shadow 3 pixels down and right.
  EXPECT_EQ(At(180, 183 + 14), kRed);
  // The last pixel of the first character, column 180 + 56 - 2 and row 183 + 84 - 1, moved by the
  // shadow's depth.
  EXPECT_EQ(At(180 + 54 + 3, 183 + 83 + 3), kBlack);
  EXPECT_EQ(At(180, 183 + 13), kWhite);
  EXPECT_EQ(GetTextColor(hdc), kRed);
  EXPECT_EQ(GetBkColor(hdc), kWhite);
  // SelectObject returns the pen selected before, so this shows that no bevel pen stays in the
  // context.
  EXPECT_EQ(SelectObject(hdc, GetStockObject(WHITE_PEN)), GetStockObject(BLACK_PEN));
}

// The grey goes down first and the panel opens over it.
TEST_F(PanelTest, FillFlagPaintsTheAreaGrey) {
  char text[] = "A\r\nB";
  RECT area{20, 10, 620, 470}, inner{};
  EXPECT_EQ(DrawMessagePanel(text, hdc, &area, &inner, 1), 2);
  EXPECT_EQ(At(20, 10), RGB(127, 127, 127));
  // The area's right and bottom are exclusive, so this is the last grey pixel.
  EXPECT_EQ(At(619, 469), RGB(127, 127, 127));
  EXPECT_EQ(At(19, 10), kBlue);
  EXPECT_EQ(At(620, 469), kBlue);
  EXPECT_EQ(At(inner.left, inner.top), kWhite);
  EXPECT_EQ(At(inner.right - 1, inner.bottom - 1), kWhite);
  EXPECT_EQ(At(inner.left - 8, inner.top + 5), RGB(192, 192, 192)) << "the bevel on top of the grey";
}

TEST_F(PanelTest, EmptyTextAndNarrowAreaUseTheAreaInsetBy18) {
  struct Case {
    const char* text;
    RECT area;
    int16_t lines;
  } cases[] = {{"", {0, 0, 640, 480}, 0}, {"AB", {100, 50, 179, 450}, 1}};
  for (const Case& c : cases) {
    DeleteDC(hdc);
    hdc = win16::CreateMemoryDC(640, 480, kBlue);
    std::string text = c.text;
    RECT inner{};
    EXPECT_EQ(DrawMessagePanel(text.data(), hdc, &c.area, &inner, 0), c.lines) << c.text;
    RECT panel{int16_t(c.area.left + 18), int16_t(c.area.top + 18), int16_t(c.area.right - 18),
               int16_t(c.area.bottom - 18)};
    EXPECT_EQ(inner, (RECT{int16_t(panel.left + 8), int16_t(panel.top + 8), int16_t(panel.right - 7),
                           int16_t(panel.bottom - 7)}))
        << c.text;
    EXPECT_EQ(At(panel.left, panel.top + 10), kSilver);
    EXPECT_EQ(At(panel.right, panel.top + 10), kBlack);
  }
}

TEST_F(PanelTest, TextBoxTooLowForAnyLineGivesAnInvertedPanelThatClosesOntoItsCentre) {
  // The text box (38, 38, 602, 50) is lower than a cell of size 0, so the
  // measured extent is (602, 38, 38, 50) and the panel (582, 18, 58, 70); the
  // zoom from its centre narrows it to the line x = 320, where the rings go.
  char text[] = "HELLO";
  RECT area{0, 0, 640, 88}, inner{};
  EXPECT_EQ(DrawMessagePanel(text, hdc, &area, &inner, 0), 0);
  // The panel has closed to left = right = 320 with rows 18 to 70; adding 8 and taking off 7 puts
  // the left, 328, beyond the right, 313.
  EXPECT_EQ(inner, (RECT{328, 26, 313, 63}));
  EXPECT_EQ(At(320, 18), kSilver);
  // Both side edges fall on column 320, and black shows that the right one is drawn over the left.
  EXPECT_EQ(At(320, 40), kBlack);
  EXPECT_EQ(At(582, 44), kBlue) << "no ring at the measured panel's edges";
  EXPECT_EQ(At(58, 44), kBlue);
  EXPECT_EQ(At(200, 18), kBlue);
}

}  // namespace
