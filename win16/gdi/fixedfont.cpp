// The built-in test font: metrics that follow from the requested height alone
// (see win16host/screen.h), and block glyphs, so that layouts have exact pixels.
#include <algorithm>

#include "gdi_internal.h"

namespace win16::gdi {
namespace {

class FixedFont : public RealFont {
 public:
  explicit FixedFont(int height) {
    // At least 1, so that a height of 1 still moves the pen. Height 16 gives advance 8, ascent 12,
    // descent 4 and internal leading 2, hence blocks on rows 2 to 11 and columns 0 to 6.
    advance_ = std::max(1, height / 2);
    tm.tmHeight = int16_t(height);
    tm.tmDescent = int16_t(height / 4);
    tm.tmAscent = int16_t(height - height / 4);
    tm.tmInternalLeading = int16_t(height / 8);
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = int16_t(advance_);
    tm.tmMaxCharWidth = int16_t(advance_);
    description = "fixed " + std::to_string(height);
  }

  int Advance(uint8_t) override { return advance_; }

  void Draw(Surface& s, const Clip& clip, int x, int y, const char* text, int n, COLORREF colour) override {
    for (int i = 0; i < n; ++i, x += advance_) {
      // Blanks and control characters leave no ink, but the loop header still advances x.
      if (uint8_t(text[i]) <= 0x20) continue;
      for (int row = tm.tmInternalLeading; row < tm.tmAscent; ++row)
        for (int col = 0; col < advance_ - 1; ++col)
          if (clip.Contains(x + col, y + row)) s.Put(x + col, y + row, colour);
    }
  }

 private:
  int advance_;
};

}  // namespace

std::shared_ptr<RealFont> RealiseFixedFont(const LOGFONT& lf) {
  int h = lf.lfHeight;
  if (h == 0) h = 16;
  // A negative height asks for the character height without leading, so a seventh is added for the
  // cell: -14 becomes 16, whose leading of 16 / 8 = 2 leaves 14 again.
  if (h < 0) h = -h + (-h) / 7;
  // The cap keeps the metrics within their 16-bit fields.
  h = std::min(h, 2000);
  auto font = std::make_shared<FixedFont>(h);
  font->tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  font->tm.tmItalic = lf.lfItalic ? 1 : 0;
  font->tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  font->tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  font->tm.tmPitchAndFamily = BYTE(lf.lfPitchAndFamily & 0xF0);  // bit 0 clear: fixed pitch
  return font;
}

}  // namespace win16::gdi
