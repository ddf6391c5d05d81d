// The font set: six faces in nine sizes whose cell heights are multiples of
// the system font's, measured once when the set is created.
#include "present.h"

// Builds the FontSet table that the text operations index by face and size, together with the
// metrics they choose sizes by. CreateFontSet must run before text is laid out; it derives nine
// heights from the system font, creates the fonts and measures each through the window's context.
// fFontSetCreated makes a repeated call do nothing and tells DeleteFontSet whether there are fonts
// to delete.
int16_t fFontSetCreated = 0;
FONTSET FontSet;
int16_t cyLastText = -1;

// CreateFont gets no face name, so pitch, family, weight and italic are what the font mapper
// chooses by; the three tables share the face index.
static const BYTE FacePitchAndFamily[FONT_FACES] = {VARIABLE_PITCH | FF_SWISS, DEFAULT_PITCH | FF_SWISS,
                                                    VARIABLE_PITCH | FF_SWISS, VARIABLE_PITCH | FF_ROMAN,
                                                    DEFAULT_PITCH | FF_ROMAN,  VARIABLE_PITCH | FF_ROMAN};
static const int16_t FaceWeight[FONT_FACES] = {FW_SEMIBOLD, FW_BOLD, FW_BOLD, FW_SEMIBOLD, FW_BOLD, FW_BOLD};
static const BYTE FaceItalic[FONT_FACES] = {0, 0, 1, 0, 0, 1};

// Cell height of size k for a system font of height h (16-bit arithmetic).
static int16_t SizeHeight(int16_t k, int16_t h) {
  // For h = 16 the sizes come to 13, 16, 20, 26, 32, 48, 64, 88 and 112.
  switch (k) {
    case 0: return (int16_t)((int16_t)(5 * h) / 6);
    case 1: return h;
    case 2: return (int16_t)((int16_t)(5 * h) / 4);
    case 3: return (int16_t)((int16_t)(5 * h) / 3);
    case 4: return (int16_t)(2 * h);
    case 5: return (int16_t)(3 * h);
    case 6: return (int16_t)(4 * h);
    case 7: return (int16_t)((int16_t)(11 * h) / 2);
    default: return (int16_t)(7 * h);
  }
}

static HFONT CreateFaceFont(int16_t face, int16_t height) {
  return CreateFont(height, 0, 0, 0, FaceWeight[face], FaceItalic[face], 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FacePitchAndFamily[face], NULL);
}

int16_t CreateFontSet(HWND hwnd) {
  HDC hdc;
  TEXTMETRIC tm = {};  // what a failed measurement leaves (a window without a context)
  int16_t h, k, face, i;

  if (fFontSetCreated) return 0;
  hdc = GetDC(hwnd);
  SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  GetTextMetrics(hdc, &tm);
  h = tm.tmHeight;
  for (k = 0; k < FONT_SIZES; k++) {
    int16_t height = SizeHeight(k, h);
    for (face = 0; face < FONT_FACES; face++) {
      i = FONT_INDEX(face, k);
      if (face == 0 && k == 1)
        FontSet.hFont[i] = GetStockObject(SYSTEM_FONT);
      else
        FontSet.hFont[i] = CreateFaceFont(face, height);
    }
    for (face = 0; face < FONT_FACES; face++) {
      i = FONT_INDEX(face, k);
      SelectObject(hdc, FontSet.hFont[i]);
      GetTextMetrics(hdc, &tm);
      // Measured rather than taken from height, because the mapper may supply a font of another
      // height.
      FontSet.cyCell[i] = tm.tmHeight;
      FontSet.cxAveChar[i] = tm.tmAveCharWidth;
      FontSet.cyLeading[i] = (int16_t)(tm.tmInternalLeading + tm.tmExternalLeading);
    }
  }
  // Takes the last created font out of the context, since a font must not be deleted while
  // selected.
  SelectObject(hdc, GetStockObject(SYSTEM_FONT));
  ReleaseDC(hwnd, hdc);
  fFontSetCreated = 1;
  return 0;
}

void DeleteFontSet(void) {
  int16_t face, k;

  if (fFontSetCreated) {
    // Slot (0, 1) holds the stock system font, which was not created here.
    for (face = 0; face < FONT_FACES; face++)
      for (k = 0; k < FONT_SIZES; k++)
        if (!(face == 0 && k == 1)) DeleteObject(FontSet.hFont[FONT_INDEX(face, k)]);
  }
  fFontSetCreated = 0;
}

int16_t GetSystemFontHeight(void) { return FontSet.cyCell[FONT_INDEX(0, 1)]; }

int16_t GetLastTextHeight(void) { return cyLastText; }
