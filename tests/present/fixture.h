// A font set on the fixed test font (a system font of height 16, so size k has
// cells of 13, 16, 20, 26, 32, 48, 64, 88, 112 pixels, characters half as wide,
// internal leading an eighth) and a white 640x480 memory context.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "present.h"
#include "win16host/screen.h"

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

constexpr int16_t kCell[9] = {13, 16, 20, 26, 32, 48, 64, 88, 112};
constexpr int16_t kAdvance[9] = {6, 8, 10, 13, 16, 24, 32, 44, 56};
constexpr int16_t kLeading[9] = {1, 2, 2, 3, 4, 6, 8, 11, 14};
constexpr int16_t Ascent(int size) { return int16_t(kCell[size] - kCell[size] / 4); }

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::SetFontMode(win16::FontMode::Fixed);
    win16::AttachScreen();
    CreateFontSet(0);
    hdc = win16::CreateMemoryDC(640, 480, kWhite);
  }
  void TearDown() override {
    DeleteDC(hdc);
    DeleteFontSet();
    win16::ResetFontMode();
    lpfnIdleProc = nullptr;
  }
  COLORREF At(int x, int y) const { return GetPixel(hdc, int16_t(x), int16_t(y)); }
  // Pixels that are not white inside [l, r) x [t, b).
  int Painted(int l, int t, int r, int b) const {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        if (At(x, y) != kWhite) ++n;
    return n;
  }
  HDC hdc = 0;
};

inline std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) { return os << RectText(r); }
