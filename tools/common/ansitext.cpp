/*
 * Turns code page 1252 bytes into UTF-8 one at a time, escaping those that would act as controls.
 */
#include "common/ansitext.h"

#include <cstdint>
#include <cstdio>

#include "win16host/text.h"

namespace hctool {
namespace {

// Three bytes are the longest form needed, since code page 1252 stays below U+10000: the euro
// sign, U+20AC, becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string AnsiForDisplay(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (unsigned char c : ansi) {
    const char32_t cp = win16::text::AnsiCodePoint(c);
    // The undefined bytes come back as C1 controls.
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
      // Backslash, x, two digits and the NUL.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      AppendUtf8(out, cp);
    }
  }
  return out;
}

}  // namespace hctool
