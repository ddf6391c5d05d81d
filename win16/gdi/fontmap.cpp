// The font mapper: a CreateFont request is matched to one of the machine's
// fonts through fontconfig (family by the pitch-and-family byte, bold from
// weight 600 up, italic) and rendered with FreeType, antialiased. Cell height,
// ascent and leading follow from the face's Windows ascent and descent, so a
// positive request height is the realised cell height.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "gdi_internal.h"

namespace win16 {
namespace {
// Set by SetFontMode; while it holds a value it overrides the machine's setting, until
// ResetFontMode clears it.
std::optional<FontMode> explicitMode;
}

void SetFontMode(FontMode mode) { explicitMode = mode; }
void ResetFontMode() { explicitMode.reset(); }
FontMode GetFontMode() {
  if (explicitMode) return *explicitMode;
  return gdi::MachineFontMode();
}

// Gives an empty string for a handle that is not a font. A font whose deletion is still pending is
// found too, and one not yet realised is realised by this call.
std::string DescribeFont(HFONT font) {
  if (!gdi::HeldObj(font, gdi::ObjType::Font)) return "";
  return gdi::Realise(font)->description;
}

}  // namespace win16

namespace win16::gdi {
namespace {

// Initialised once, on first use. A failure is remembered as null, which Open checks before
// loading a face.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// One rendered character: coverage holds width * rows bytes without padding, left is measured from
// the pen position and top upwards from the baseline.
struct Glyph {
  bool loaded = false;
  int advance = 0;
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<uint8_t> coverage;
};

// Owns the FreeType face and releases it in the destructor. Glyphs are rendered on first use and
// kept per character code, so the face's size must be set before the first Load.
class OutlineFont : public RealFont {
 public:
  OutlineFont(FT_Face face, bool embolden, bool oblique) : face_(face), embolden_(embolden), oblique_(oblique) {}
  ~OutlineFont() override { FT_Done_Face(face_); }

  int Advance(uint8_t ch) override { return Load(ch).advance; }

  void Draw(Surface& s, const Clip& clip, int x, int y, const char* text, int n, COLORREF colour) override {
    const int baseline = y + tm.tmAscent;
    for (int i = 0; i < n; ++i) {
      const Glyph& g = Load(uint8_t(text[i]));
      for (int row = 0; row < g.rows; ++row)
        for (int col = 0; col < g.width; ++col) {
          // top counts upwards while picture rows count down: with y 10, ascent 13 and top 9 the
          // first glyph row lands on 10 + 13 - 9 = 14.
          int px = x + g.left + col, py = baseline - g.top + row;
          if (clip.Contains(px, py)) s.Blend(px, py, colour, g.coverage[size_t(row) * size_t(g.width) + size_t(col)]);
        }
      x += g.advance;
    }
  }

 private:
  const Glyph& Load(uint8_t ch) {
    Glyph& g = glyphs_[ch];
    if (g.loaded) return g;
    // Marked before loading, so a failed character is not tried again. It stays blank, with
    // advance 0 if loading failed or its real advance if only rendering did.
    g.loaded = true;
    FT_UInt index = FT_Get_Char_Index(face_, AnsiToUnicode(ch));
    if (ch < 0x20) index = FT_Get_Char_Index(face_, 0x20);  // control characters draw as blanks
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_LIGHT) != 0) return g;
    FT_GlyphSlot slot = face_->glyph;
    // Both effects work on the outline, so they must come before rendering; the advance is read
    // after them because emboldening can change it.
    if (embolden_) FT_GlyphSlot_Embolden(slot);
    if (oblique_) FT_GlyphSlot_Oblique(slot);
    // FreeType advances are in 64ths of a pixel; adding 32 rounds to nearest, so 500 (7.8 pixels)
    // becomes 8.
    g.advance = int((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    // The slot's bitmap is overwritten by the next load, so it is copied. Source rows are pitch
    // bytes apart, which may exceed the width.
    g.coverage.resize(size_t(g.width) * size_t(g.rows));
    for (int row = 0; row < g.rows; ++row)
      for (int col = 0; col < g.width; ++col)
        g.coverage[size_t(row) * size_t(g.width) + size_t(col)] = bm.buffer[row * bm.pitch + col];
    return g;
  }

  FT_Face face_;
  bool embolden_, oblique_;
  Glyph glyphs_[256];
};

// The high four bits name the family. Without a known one, the low two bits decide between a fixed
// and a proportional face.
const char* FamilyFor(BYTE pitchAndFamily) {
  switch (pitchAndFamily & 0xF0) {
    case FF_ROMAN: return "serif";
    case FF_SWISS: return "sans-serif";
    case FF_MODERN: return "monospace";
    case FF_SCRIPT: return "cursive";
    case FF_DECORATIVE: return "fantasy";
    default: return (pitchAndFamily & 0x03) == FIXED_PITCH ? "monospace" : "sans-serif";
  }
}

struct Match {
  std::string file;
  int index = 0;
};

std::optional<Match> FindFace(const LOGFONT& lf) {
  // fontconfig's caches are released at exit so that leak checkers see none.
  static const bool ready = [] {
    bool ok = FcInit();
    if (ok) std::atexit([] { FcFini(); });
    return ok;
  }();
  if (!ready) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  // A requested face name comes first, with the generic family added below as second choice;
  // without a name the generic family stands alone.
  const char* family = lf.lfFaceName[0] ? lf.lfFaceName : FamilyFor(lf.lfPitchAndFamily);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (lf.lfFaceName[0])
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(FamilyFor(lf.lfPitchAndFamily)));
  if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
  FcPatternAddInteger(pattern, FC_WEIGHT, lf.lfWeight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must run before FcFontMatch: they apply the configuration's rules and fill
  // in the properties left unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return std::nullopt;
  std::optional<Match> match;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
    // The string belongs to found, so it is copied into the match before the pattern is destroyed.
    match = Match{reinterpret_cast<const char*>(file), 0};
    FcPatternGetInteger(found, FC_INDEX, 0, &match->index);
  }
  FcPatternDestroy(found);
  return match;
}

int Round(double v) { return int(std::lround(v)); }

// Returns null if no usable scalable face is found or sized, releasing the face on those paths;
// the caller then falls back to the fixed font.
std::shared_ptr<RealFont> Open(const LOGFONT& lf) {
  auto match = FindFace(lf);
  if (!match || !Library()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), match->file.c_str(), match->index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  const double upem = face->units_per_EM;
  // FreeType gives the descender as a negative number, hence the sign change. These values serve
  // only when the OS/2 table has no Windows ascent and descent.
  double winAscent = face->ascender, winDescent = -face->descender;
  double lineGap = face->height - (face->ascender - face->descender);
  double aveWidth = 0;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
    }
    aveWidth = os2->xAvgCharWidth;
  }
  // Keeps the divisor of the size computation below positive.
  if (winAscent + winDescent <= 0) winAscent = upem, winDescent = 0;
  // External leading: the line gap the face asks for beyond its Windows cell.
  double extLeading = std::max(0.0, lineGap - ((winAscent + winDescent) - (face->ascender - face->descender)));

  int requested = lf.lfHeight;
  if (requested == 0) requested = 16;
  requested = std::clamp(requested, -1000, 1000);
  // A positive height is the whole cell, a negative one the em size. With 2048 units per em and
  // ascent plus descent of 2288, height 16 gives an em of 14.3 pixels in a cell of 16, while -16
  // gives an em of 16 in a cell of 18.
  double ppem = requested > 0 ? requested * upem / (winAscent + winDescent) : -requested;
  int cell = requested > 0 ? requested : Round((winAscent + winDescent) * ppem / upem);
  double scale = ppem / upem;
  double xppem = ppem;
  // Stretches horizontally until the average character is lfWidth wide: if it would naturally be 6
  // pixels, a request for 9 makes the horizontal size 1.5 times the vertical one.
  if (lf.lfWidth > 0 && aveWidth > 0) xppem = ppem * lf.lfWidth / (aveWidth * scale);
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, FT_Long(std::lround(xppem * 64)),
                             FT_Long(std::lround(ppem * 64)), 0, 0};
  if (FT_Request_Size(face, &request) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  const bool wantBold = lf.lfWeight >= FW_SEMIBOLD, wantItalic = lf.lfItalic != 0;
  // Bold and slant are synthesised only when the matched face lacks them, so they are not applied
  // twice.
  const bool embolden = wantBold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  const bool oblique = wantItalic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  // From here on the font object owns the face, so it must not be released separately.
  auto font = std::make_shared<OutlineFont>(face, embolden, oblique);
  TEXTMETRIC& tm = font->tm;
  tm.tmHeight = int16_t(cell);
  // The ascent is capped at the cell and the descent takes the remainder, so rounding cannot make
  // their sum differ from the height.
  tm.tmAscent = int16_t(std::min(cell, Round(winAscent * scale)));
  tm.tmDescent = int16_t(cell - tm.tmAscent);
  // The part of the cell beyond the em: a cell of 18 with an em of 16 has a leading of 2.
  tm.tmInternalLeading = int16_t(std::max(0, cell - Round(ppem)));
  tm.tmExternalLeading = int16_t(Round(extLeading * scale));
  double xscale = xppem / upem;
  tm.tmAveCharWidth = int16_t(aveWidth > 0 ? Round(aveWidth * xscale) : font->Advance('x'));
  tm.tmMaxCharWidth = int16_t(Round(face->max_advance_width * xscale));
  if (tm.tmAveCharWidth < 1) tm.tmAveCharWidth = 1;
  tm.tmWeight = wantBold ? FW_BOLD : FW_NORMAL;
  tm.tmItalic = wantItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  // In TEXTMETRIC bit 0 has the reverse of the sense its name suggests: it is set for variable
  // pitch and clear for a fixed-width face.
  tm.tmPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0xF0) | (FT_IS_FIXED_WIDTH(face) ? 0 : 1) | 4);
  font->description = std::string(face->family_name ? face->family_name : "?") + " " +
                      (face->style_name ? face->style_name : "") + (embolden ? " +bold" : "") +
                      (oblique ? " +oblique" : "") + " " + std::to_string(cell);
  return font;
}

}  // namespace

std::shared_ptr<RealFont> RealiseOutlineFont(const LOGFONT& lf) {
  // Fonts with equal requests share one realisation, as the platform's font cache does.
  using Key = std::tuple<int, int, bool, bool, int, std::string>;
  // The map is never destroyed, so cached fonts and their faces stay alive until the process ends.
  static auto* cache = new std::map<Key, std::shared_ptr<RealFont>>;
  // Weight enters only as bold or not, so requests for 400 and 500 share a font. strnlen bounds
  // the read of a face name that fills its array without a NUL.
  Key key{lf.lfHeight,      lf.lfWidth,          lf.lfWeight >= FW_SEMIBOLD,
          lf.lfItalic != 0, lf.lfPitchAndFamily, std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE))};
  auto it = cache->find(key);
  if (it != cache->end()) return it->second;
  std::shared_ptr<RealFont> font = Open(lf);
  // The fallback is cached under the same key, so a failed search is not repeated for each equal
  // request.
  if (!font) font = RealiseFixedFont(lf);
  cache->emplace(key, font);
  return font;
}

}  // namespace win16::gdi
