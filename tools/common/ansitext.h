// The simulated machine's text is Windows code page 1252 (its "ANSI" bytes);
// terminals and JSON readers expect UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace hctool {

// The code point of ANSI byte `c`; 0 for the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
char32_t AnsiCodePoint(unsigned char c);

// ANSI text as UTF-8 for a terminal: line feeds and tabs as they are, every
// other control byte and the undefined ones spelled out as \xNN.
std::string AnsiForDisplay(std::string_view ansi);

}  // namespace hctool
