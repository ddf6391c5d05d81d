// Zoom-rectangle animation and timing on a clock that steps on every reading.
#include "fixture.h"
#include <filesystem>
#include <fstream>

#include "win16host/machine.h"

namespace {

int idleCalls = 0;
int16_t CountIdle() {
  ++idleCalls;
  return 0;
}

class ZoomTest : public PresentTest {
 protected:
  void SetUp() override {
    PresentTest::SetUp();
    idleCalls = 0;
    lpfnIdleProc = CountIdle;
    win16::SetClockStep(1);
    grey = CreateSolidBrush(RGB(100, 100, 100));
  }
  void TearDown() override {
    DeleteObject(grey);
    win16::SetClockStep(0);
    PresentTest::TearDown();
  }
  // Checks the final picture: `outline` black on its edges inclusive, `filled`
  // (exclusive edges) in the brush, everything else `outside`.
  void ExpectPicture(const RECT& outline, const RECT& filled, const RECT& keep) {
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) {
        bool onOutline = x >= outline.left && x <= outline.right && y >= outline.top && y <= outline.bottom &&
                         (x == outline.left || x == outline.right || y == outline.top || y == outline.bottom);
        bool inKeep = x >= keep.left && x < keep.right && y >= keep.top && y < keep.bottom;
        bool inFill = x >= filled.left && x < filled.right && y >= filled.top && y < filled.bottom;
        COLORREF want = onOutline ? kBlack : inKeep ? kWhite : inFill ? RGB(100, 100, 100) : kWhite;
        ASSERT_EQ(At(x, y), want) << x << "," << y;
      }
  }
  HBRUSH grey = 0;
};

TEST_F(ZoomTest, GrowsFromTheCentreToAFilledOutlinedRectangle) {
  RECT rc{100, 100, 200, 140};
  ZoomRectFromCenter(hdc, grey, &rc);
  // N = 50; at one hundredth per reading the projection stays at 50: every step drawn.
  EXPECT_EQ(idleCalls, 51);
  ExpectPicture(rc, {101, 101, 200, 140}, {0, 0, 0, 0});
  EXPECT_EQ(SelectObject(hdc, GetStockObject(WHITE_PEN)), GetStockObject(BLACK_PEN));
}

TEST_F(ZoomTest, EqualRectanglesDrawNothing) {
  RECT from{50, 50, 80, 80}, to = from;
  ZoomRect(0, hdc, grey, &from, &to);
  ZoomRect(1, hdc, grey, &from, &to);
  EXPECT_EQ(Painted(0, 0, 640, 480), 0);
  EXPECT_EQ(idleCalls, 0);
}

TEST_F(ZoomTest, ToRectangleIsAdjustedInTheCallersVariable) {
  RECT from{50, 50, 100, 100};
  RECT grow{60, 40, 90, 120};
  ZoomRect(0, hdc, grey, &from, &grow);
  EXPECT_EQ(grow, (RECT{50, 40, 100, 120}));
  RECT shrink{40, 60, 120, 90};
  ZoomRect(1, hdc, grey, &from, &shrink);
  EXPECT_EQ(shrink, (RECT{50, 60, 100, 90}));
  // From the centre: an inverted rectangle closes onto its centre line.
  RECT inverted{300, 100, 100, 140};
  ZoomRectFromCenter(hdc, grey, &inverted);
  EXPECT_EQ(inverted, (RECT{200, 100, 200, 140}));
}

TEST_F(ZoomTest, ShrinkingFillsTheRingAndLeavesTheInside) {
  // One hundredth per reading draws every step; ten skip steps, so that each
  // band Prev loses is several pixels wide.
  for (int clockStep : {1, 10}) {
    SCOPED_TRACE(clockStep);
    win16::SetClockStep(clockStep);
    RECT white{0, 0, 640, 480};
    FillRect(hdc, &white, GetStockObject(WHITE_BRUSH));
    idleCalls = 0;
    RECT from{100, 100, 200, 160}, to{130, 120, 160, 140};
    ZoomRect(1, hdc, grey, &from, &to);
    if (clockStep == 10) {
      EXPECT_LT(idleCalls, 10) << "steps were skipped";
    }
    // The swept ring is brush; To's outline is black; To's inside untouched.
    ExpectPicture(to, {100, 100, 201, 161}, {131, 121, 160, 140});
  }
}

// At one hundredth per reading the projected duration is N at every step: N
// at a threshold is not beyond it, one more is.
TEST_F(ZoomTest, PacingThresholdsAreExact) {
  struct Case {
    int16_t n;
    bool everyStepOnce;  // no step skipped and no pause: N + 1 idle calls
  } cases[] = {{67, true}, {68, false}, {30, true}, {29, false}};
  for (const Case& c : cases) {
    idleCalls = 0;
    RECT from{100, 100, 100, 100}, to{100, 100, int16_t(100 + c.n), 100};
    ZoomRect(0, hdc, grey, &from, &to);
    if (c.everyStepOnce) {
      EXPECT_EQ(idleCalls, c.n + 1) << "N = " << c.n;
    } else {
      EXPECT_NE(idleCalls, c.n + 1) << "N = " << c.n;
    }
  }
}

// The centre divides the sums truncating toward zero: (-1 + 0) / 2 is 0, not
// -1, and (0 + 1) / 2 is 0, not 1. A rectangle one pixel high (or wide) grows
// along the centre line first, so the outline of its second step (N = 30: no
// step skipped, no pause) shows where the centre was.
TEST_F(ZoomTest, CentreTruncatesTowardZero) {
  struct Case {
    RECT rc;
    int x, y;  // the second step's outline lies on this column or row (-1: either)
  } cases[] = {{{100, -1, 160, 0}, -1, 0}, {{-1, 100, 0, 160}, 0, -1}, {{100, 0, 160, 1}, -1, 0}};
  static int calls;
  static HDC dc;
  static std::vector<std::pair<int, int>> secondStep;
  dc = hdc;
  lpfnIdleProc = [] {
    if (++calls == 3)
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
          if (GetPixel(dc, int16_t(x), int16_t(y)) == kBlack) secondStep.push_back({x, y});
    return int16_t(0);
  };
  for (Case& c : cases) {
    SCOPED_TRACE(RectText(c.rc));
    RECT white{0, 0, 640, 480};
    FillRect(hdc, &white, GetStockObject(WHITE_BRUSH));
    calls = 0;
    secondStep.clear();
    ZoomRectFromCenter(hdc, grey, &c.rc);
    ASSERT_FALSE(secondStep.empty());
    for (auto [x, y] : secondStep) {
      EXPECT_TRUE(c.x < 0 || x == c.x) << x << "," << y;
      EXPECT_TRUE(c.y < 0 || y == c.y) << x << "," << y;
    }
  }
}

TEST_F(ZoomTest, SlowDisplaySkipsSteps) {
  win16::SetClockStep(10);
  RECT rc{100, 100, 200, 140};
  ZoomRectFromCenter(hdc, grey, &rc);
  // Projections 500, 250, 166, 125, 100, 83, 71: the increment grows by 2 each
  // time, steps k = 0, 3, 8, 15, 24, 35, 48 and the last at 50.
  EXPECT_EQ(idleCalls, 8);
  ExpectPicture(rc, {101, 101, 200, 140}, {0, 0, 0, 0});
}

TEST_F(ZoomTest, FastDisplayPausesAfterEachStep) {
  RECT rc{100, 100, 110, 104};  // N = 5: projections below 30
  ZoomRectFromCenter(hdc, grey, &rc);
  EXPECT_GT(idleCalls, 6 + 6) << "each of the 6 steps waits at least one polling pass";
  ExpectPicture(rc, {101, 101, 110, 104}, {0, 0, 0, 0});
}

TEST_F(ZoomTest, ExtremeEdgesStillEndAtTheTarget) {
  // 65,535 pixels from the leftmost to the rightmost 16-bit edge.
  RECT from{-32768, 100, -32768, 100}, to{-32768, 100, 32767, 103};
  ZoomRect(0, hdc, grey, &from, &to);
  EXPECT_EQ(At(320, 100), kBlack);
  EXPECT_EQ(At(320, 103), kBlack);
  EXPECT_EQ(At(320, 101), RGB(100, 100, 100));
  EXPECT_EQ(At(320, 104), kWhite);
  // With no other edge moving, the step count is that distance alone.
  RECT point{-32768, 200, -32768, 200}, line{-32768, 200, 32767, 200};
  ZoomRect(0, hdc, grey, &point, &line);
  EXPECT_EQ(At(320, 200), kBlack);
}

TEST_F(ZoomTest, FillBandNeedsPositiveWidthAndHeight) {
  FillBand(hdc, grey, 10, 10, 0, 50);
  FillBand(hdc, grey, 0, 50, 20, 20);
  FillBand(hdc, grey, 50, 0, 0, 50);
  EXPECT_EQ(Painted(0, 0, 640, 480), 0);
  FillBand(hdc, grey, 10, 13, 20, 22);  // left, right, top, bottom
  EXPECT_EQ(Painted(0, 0, 640, 480), 6);
  EXPECT_EQ(At(12, 21), RGB(100, 100, 100));
}

TEST_F(ZoomTest, WaitReturnsOnceTheClockMovedMoreThanN) {
  struct Case {
    int step;
    int16_t n;
    int polls;
  } cases[] = {{1, 1, 2}, {5, 1, 1}, {6, 1, 1}, {3, 10, 4}, {1, 0, 1}};
  for (const Case& c : cases) {
    win16::SetClockStep(c.step);
    idleCalls = 0;
    WaitHundredths(c.n);
    EXPECT_EQ(idleCalls, c.polls) << c.step << "/" << c.n;
  }
  win16::SetClockStep(7);
  int32_t a = GetTimeHundredths(), b = GetTimeHundredths();
  EXPECT_EQ(b - a, 7);
}

}  // namespace

namespace {

// A machine whose clock starts at 23:59:59 and steps on every reading.
class MidnightTest : public ZoomTest {
 protected:
  void SetUp() override {
    ZoomTest::SetUp();
    dir = std::filesystem::path(HC_BINARY_DIR) / "midnight_machine" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "C");
    std::ofstream(dir / "machine.ini") << "[Machine]\nClock=2026-12-22 23:59:59\n";
    std::string error;
    ASSERT_TRUE(win16::OpenMachine(dir, &error)) << error;
  }
  void TearDown() override {
    win16::CloseMachine();
    ZoomTest::TearDown();
  }
  std::filesystem::path dir;
};

TEST_F(MidnightTest, WaitEndsWhenTheClockGoesBack) {
  win16::SetClockStep(30);
  // Readings 59.30 (start), 59.60, 59.90, then 00:00:00.20.
  WaitHundredths(100);
  EXPECT_EQ(idleCalls, 3);
  EXPECT_LT(GetTimeHundredths(), 100);
}

TEST_F(MidnightTest, AnimationAcrossMidnightSkipsSteps) {
  // One hundredth per reading: this animation draws all its 51 steps by day
  // (see GrowsFromTheCentre...). Start it 20 readings before midnight.
  win16::SetClockStep(1);
  while (GetTimeHundredths() < 8640000 - 20) {}
  RECT rc{100, 100, 200, 140};
  ZoomRectFromCenter(hdc, grey, &rc);
  // From midnight on the elapsed time is most of a day: every step grows the increment.
  EXPECT_GT(idleCalls, 19);
  EXPECT_LT(idleCalls, 30);
  ExpectPicture(rc, {101, 101, 200, 140}, {0, 0, 0, 0});
}

TEST_F(MidnightTest, LongAnimationAcrossMidnightStillHurries) {
  // N = 300: 300 x most of a day overflows 32 bits; the projection must still
  // read as slow, so the steps thin out instead of each one pausing.
  win16::SetClockStep(1);
  while (GetTimeHundredths() < 8640000 - 5) {}
  RECT rc{-20, -20, 580, 400};
  ZoomRectFromCenter(hdc, grey, &rc);
  EXPECT_LT(idleCalls, 60);
}

}  // namespace
