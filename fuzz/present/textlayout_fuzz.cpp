// Fuzzes the text operations on arbitrary text, boxes and bytes: lines, wrapped
// text and tables, fitted lines, paging. Input: mode, style, size, align, a
// paging start line, then left, top, right, bottom as little-endian 16-bit
// values, then the text. Nothing may be read or written outside the buffers,
// the text may only lose its control characters, and the result must stay a
// pure function of the input (a measuring call agrees with a drawing call).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "present.h"
#include "win16host/screen.h"

namespace {

HDC Setup() {
  win16::SetFontMode(win16::FontMode::Fixed);
  win16::AttachScreen();
  CreateFontSet(0);
  return win16::CreateMemoryDC(640, 480, RGB(255, 255, 255));
}

int16_t Word(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HDC hdc = Setup();
  if (size < 13) return 0;
  const BYTE mode = data[0] % 3, style = data[1], bsize = data[2], align = data[3];
  const int16_t first = int16_t(data[4] % 40) - 2;
  RECT box{Word(data + 5), Word(data + 7), Word(data + 9), Word(data + 11)};
  std::string text(reinterpret_cast<const char*>(data + 13), size - 13);
  text = text.substr(0, std::strlen(text.c_str()));
  std::string measured = text, drawn = text;

  RECT r1{}, r2{};
  int16_t a1 = 0, a2 = 0, c1 = 0, c2 = 0;
  BeginPagedText(first);
  int16_t n1 = DrawWrappedText(hdc, 0, mode, style, bsize, align, measured.data(), &box, &r1, &a1);
  int16_t f1 = EndPagedText(&c1);
  BeginPagedText(first);
  int16_t n2 = DrawWrappedText(hdc, 1, mode, style, bsize, align, drawn.data(), &box, &r2, &a2);
  int16_t f2 = EndPagedText(&c2);
  if (n1 != n2 || f1 != f2 || c1 != c2 || a1 != a2 || std::memcmp(&r1, &r2, sizeof r1) != 0) std::abort();
  if (measured != drawn || measured.size() != text.size()) std::abort();
  // A box narrower than 4 pixels is refused before the text is touched.
  const bool refused = box.right < box.left + 4;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char was = static_cast<unsigned char>(text[i]), now = static_cast<unsigned char>(measured[i]);
    if (refused || was >= 0x20 || was == '\r' || was == '\n' ? now != was : now != ' ') std::abort();
  }
  if (n1 < 0 || n1 > 2500) std::abort();

  RECT fitted{};
  DrawFittedText(hdc, 1, data[4] & 1, style, bsize, align, text.c_str(), &box, &fitted);
  return 0;
}
